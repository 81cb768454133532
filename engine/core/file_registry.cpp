// The sorted registry of engine files.
#include "engine/core/file_registry.h"

namespace vesora {

TRegisteredFile* TFileRegistry::Find(const std::string& key) const {
    const auto found = Files.find(key);
    return found == Files.end() ? nullptr : found->second.get();
}

TRegisteredFile* TFileRegistry::Add(const std::string& key, std::unique_ptr<TRegisteredFile> file) {
    const auto [position, added] = Files.try_emplace(key, std::move(file));
    return added ? position->second.get() : nullptr;
}

std::unique_ptr<TRegisteredFile> TFileRegistry::Remove(const std::string& key) {
    const auto found = Files.find(key);
    if (found == Files.end()) return nullptr;
    std::unique_ptr<TRegisteredFile> file = std::move(found->second);
    Files.erase(found);
    return file;
}

void TFileRegistry::Clear() {
    // Files are freed outside the map so that a destructor that looks the
    // registry up finds it consistent.
    std::map<std::string, std::unique_ptr<TRegisteredFile>> files;
    files.swap(Files);
}

}  // namespace vesora
