// The process-wide registries of open engine files, one for disk files and one
// for the files of the in-memory database. A registry owns its files, kept in
// key order (the resolved path of a disk file, the name of a memory file); it
// has no lock of its own: callers hold the engine's list lock for it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace vesora {

// Base of every file object a registry owns.
class TRegisteredFile {
public:
    virtual ~TRegisteredFile() = default;
};

class TFileRegistry {
public:
    // The file registered under the key, or nullptr.
    TRegisteredFile* Find(const std::string& key) const;
    // Registers the file under the key and returns it; returns nullptr and
    // frees the given file when the key is already taken.
    TRegisteredFile* Add(const std::string& key, std::unique_ptr<TRegisteredFile> file);
    // Takes the file out of the registry and hands it to the caller; nullptr
    // when the key is not registered.
    std::unique_ptr<TRegisteredFile> Remove(const std::string& key);
    std::size_t Count() const { return Files.size(); }
    // Calls visit(key, file) for every file, in key order.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const auto& [key, file] : Files) visit(key, *file);
    }
    // Whether object is one of the files, as a T. The pointer is compared,
    // never read through, so a stale one is safely told from a live one.
    template <typename T>
    bool Holds(const T* object) const {
        for (const auto& entry : Files)
            if (dynamic_cast<const T*>(entry.second.get()) == object) return true;
        return false;
    }
    // Frees every file.
    void Clear();

private:
    std::map<std::string, std::unique_ptr<TRegisteredFile>> Files;
};

}  // namespace vesora
