// The engine object's file registries: creating, opening, closing, renaming,
// deleting and listing engine files. Disk files are filed under their path as
// resolved on disk, so every spelling of a name reaches one file object;
// memory files under their trimmed, case-folded name.
//
// A shared table's files are opened again by every statement. Their last
// close gives up the share lock and leaves the descriptor open; the next
// open of the name takes it back, with the share lock again, when resolving
// the name has just seen the very file it holds (the same device and inode,
// which the open descriptor keeps from being reused) with its attributes
// unchanged; any other open of the name first closes it. Without its share
// lock a descriptor left open is invisible to every other handle: another
// process opens the file exclusively, replaces, rebuilds or deletes it as if
// it were closed, and then the name no longer leads to the kept file.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <sys/stat.h>

#include "engine/core/base_file.h"
#include "engine/core/data_engine.h"
#include "engine/core/file_primitives.h"
#include "engine/core/os_services.h"
#include "platform/os/file_mask.h"
#include "platform/os/native_path.h"

namespace vesora {

namespace {

constexpr std::size_t ThreadDigits = 5;

// Descriptors left open at most, a few tables' worth: past that the oldest
// closes.
constexpr std::size_t LeftDescriptorLimit = 24;

// The forks this process came out of as the child: a descriptor the parent
// left shares its open file, and with it the share lock, with the parent.
std::atomic<uint32_t> ForkCount{0};

uint32_t ForksSeen() {
    static const bool counting = [] {
        ::pthread_atfork(nullptr, nullptr, [] { ForkCount.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)counting;
    return ForkCount.load(std::memory_order_relaxed);
}

std::string Trimmed(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return std::string(name);
}

std::string WithSlashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string MemoryKey(const std::string& name) { return FoldNameCase(WithSlashes(Trimmed(name))); }

std::string RegistryKey(const std::string& name, bool inMemory) {
    return inMemory ? MemoryKey(name) : ResolvePathNoCase(name);
}

// The same for a disk file, with what resolving it saw of the name.
std::string RegistryKey(const std::string& name, TPathLook& look) { return ResolvePathNoCase(name, look); }

// Whether a file, not a folder, is under the resolved name. What resolving
// it saw answers when it was nothing, a folder or a plain file; anything
// else (a link) is looked at through the file system.
bool IsDiskFile(const std::string& key, const TPathLook& look) {
    if (look.Looked && (look.Mode == 0 || S_ISREG(look.Mode) || S_ISDIR(look.Mode))) return S_ISREG(look.Mode);
    return vdblb::FileExists(key);
}

TBaseFile* AsFile(TRegisteredFile* file) { return dynamic_cast<TBaseFile*>(file); }

std::string WithoutExtension(std::string name) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Holds the list lock of one registry for a whole registry operation.
class TRegistryGuard {
public:
    TRegistryGuard(TDataEngine& engine, bool inMemory)
        : Section(inMemory ? engine.MemoryFileListSection() : engine.FileListSection()) {
        Section.Enter();
    }
    ~TRegistryGuard() { Section.Leave(); }
    TRegistryGuard(const TRegistryGuard&) = delete;
    TRegistryGuard& operator=(const TRegistryGuard&) = delete;

private:
    TCriticalSection& Section;
};

}  // namespace

void TDataEngine::KeepLeftDescriptor(const std::string& key, TPhysicalFile& file) {
    TLeftDescriptor left{.Key = key, .Forks = ForksSeen()};
    left.Descriptor = file.TakeLeftDescriptor(left.Identity, left.ReadOnly);
    if (!left.Descriptor.IsValid()) return;
    if (LeftDescriptors_.size() >= LeftDescriptorLimit) LeftDescriptors_.erase(LeftDescriptors_.begin());
    LeftDescriptors_.push_back(std::move(left));
}

void TDataEngine::OfferLeftDescriptor(const std::string& key, const TPathLook& look, TPhysicalFile& file) {
    const auto found = std::find_if(LeftDescriptors_.begin(), LeftDescriptors_.end(),
                                    [&](const TLeftDescriptor& left) { return left.Key == key; });
    if (found == LeftDescriptors_.end()) return;
    TLeftDescriptor left = std::move(*found);
    LeftDescriptors_.erase(found);
    const vdblb::TFileIdentity seen{.Device = look.Device,
                                    .Inode = look.Inode,
                                    .ChangeSeconds = look.ChangeSeconds,
                                    .ChangeNanoseconds = look.ChangeNanoseconds};
    if (look.Looked && S_ISREG(look.Mode) && seen == left.Identity && left.Forks == ForksSeen())
        file.OfferDescriptor(std::move(left.Descriptor), left.ReadOnly, seen);
}

void TDataEngine::DropLeftDescriptor(const std::string& key) {
    std::erase_if(LeftDescriptors_, [&](const TLeftDescriptor& left) { return left.Key == key; });
}

TBaseFile* TDataEngine::FindFile(const std::string& name, bool inMemory) {
    TRegistryGuard guard(*this, inMemory);
    return AsFile((inMemory ? MemoryFileRegistry : DiskFileRegistry).Find(RegistryKey(name, inMemory)));
}

bool TDataEngine::FileExists(const std::string& name, bool inMemory) {
    TRegistryGuard guard(*this, inMemory);
    if (inMemory) return MemoryFileRegistry.Find(RegistryKey(name, inMemory)) != nullptr;
    TPathLook look;
    const std::string key = RegistryKey(name, look);
    return DiskFileRegistry.Find(key) != nullptr || IsDiskFile(key, look);
}

int32_t TDataEngine::CreateFile(const std::string& name, bool inMemory, TBaseFile*& file, bool temporary,
                                bool hidden, int64_t holdBound, bool nameless) {
    TRegistryGuard guard(*this, inMemory);
    TFileRegistry& registry = inMemory ? MemoryFileRegistry : DiskFileRegistry;
    nameless = nameless && !inMemory && holdBound > 0;
    // A nameless file is filed under its name as given: nothing on disk is
    // looked at for it, nor reached through it.
    const std::string key = nameless ? NativePath(name) : RegistryKey(name, inMemory);
    if (!inMemory && !nameless) DropLeftDescriptor(key);
    file = AsFile(registry.Find(key));
    if (file != nullptr && file->HandleCount() > 0) {
        file = nullptr;
        return -static_cast<int32_t>(VDB_OSEACCES);
    }
    std::unique_ptr<TBaseFile> created;
    TBaseFile* target = file;
    if (target == nullptr) {
        if (inMemory)
            created = std::make_unique<TMemoryFile>(*this, Trimmed(name));
        else
            created = std::make_unique<TPhysicalFile>(*this, key);
        target = created.get();
    }
    target->Exclusive = true;
    target->Temporary = temporary;
    target->Hidden = hidden;
    if (auto* physical = dynamic_cast<TPhysicalFile*>(target)) {
        physical->HoldBound = holdBound;
        physical->Nameless = nameless;
    }
    const int32_t handle = target->CreateHandle();
    if (handle < 0) {
        file = nullptr;
        return handle;
    }
    if (created) {
        created->RegistryKey = key;
        registry.Add(key, std::move(created));
    }
    if (nameless) PromisedNamelessNames.erase(key);
    file = target;
    return handle;
}

int32_t TDataEngine::OpenFile(const std::string& name, bool inMemory, TBaseFile*& file, bool& readOnlyAttribute,
                              bool& readOnly, bool exclusive, bool temporary, bool hidden, bool mustExist,
                              bool mayKeepDescriptor) {
    TRegistryGuard guard(*this, inMemory);
    TFileRegistry& registry = inMemory ? MemoryFileRegistry : DiskFileRegistry;
    TPathLook look;
    const std::string key = inMemory ? RegistryKey(name, inMemory) : RegistryKey(name, look);
    TBaseFile* found = AsFile(registry.Find(key));
    file = nullptr;
    std::unique_ptr<TBaseFile> created;
    if (found != nullptr && found->HandleCount() > 0) {
        if (found->Exclusive || exclusive) return -static_cast<int32_t>(VDB_OSEACCES);
    } else if (found != nullptr) {
        found->Exclusive = exclusive;
        found->Temporary = temporary;
        found->Hidden = hidden;
        found->ReadOnly = readOnly;
    } else {
        if (inMemory || (mustExist && !IsDiskFile(key, look))) {
            if (!inMemory) DropLeftDescriptor(key);
            return -static_cast<int32_t>(VDB_OSENOENT);
        }
        auto physical = std::make_unique<TPhysicalFile>(*this, key);
        if (look.Looked && S_ISREG(look.Mode)) physical->SeenMode = look.Mode;
        physical->MayKeepDescriptor = mayKeepDescriptor;
        OfferLeftDescriptor(key, look, *physical);
        created = std::move(physical);
        found = created.get();
        found->Exclusive = exclusive;
        found->Temporary = temporary;
        found->Hidden = hidden;
        found->ReadOnly = readOnly;
    }
    const int32_t handle = found->OpenHandle();
    if (handle < 0) return handle;
    if (created) {
        created->RegistryKey = key;
        registry.Add(key, std::move(created));
    }
    readOnly = found->ReadOnly;
    readOnlyAttribute = found->ReadOnlyAttribute;
    file = found;
    return handle;
}

// A stale file pointer (its file freed with its last handle) is told from a
// live one by comparing it with the registered files, never by reading
// through it.
int32_t TDataEngine::CloseFile(TBaseFile* file, bool inMemory, int32_t handle) {
    TRegistryGuard guard(*this, inMemory);
    TFileRegistry& registry = inMemory ? MemoryFileRegistry : DiskFileRegistry;
    if (file == nullptr || !registry.Holds(file) || file->HandleCount() == 0)
        return -static_cast<int32_t>(VDB_OSENOENT);
    file->CloseHandle(handle);
    if (file->HandleCount() > 0) return 0;
    const auto* physical = dynamic_cast<const TPhysicalFile*>(file);
    if (file->Temporary || (physical != nullptr && physical->Nameless)) {
        file->Delete();
        registry.Remove(file->RegistryKey);
    } else if (!inMemory) {
        if (auto* physical = dynamic_cast<TPhysicalFile*>(file)) KeepLeftDescriptor(file->RegistryKey, *physical);
        registry.Remove(file->RegistryKey);
    }
    return 0;
}

int32_t TDataEngine::RenameFile(const std::string& name, bool inMemory, const std::string& newName) {
    TRegistryGuard guard(*this, inMemory);
    TFileRegistry& registry = inMemory ? MemoryFileRegistry : DiskFileRegistry;
    const std::string key = RegistryKey(name, inMemory);
    const std::string newKey = RegistryKey(newName, inMemory);
    if (!inMemory) {
        DropLeftDescriptor(key);
        DropLeftDescriptor(newKey);
    }
    TBaseFile* file = AsFile(registry.Find(key));
    if (newKey != key && registry.Find(newKey) != nullptr) return -static_cast<int32_t>(VDB_OSEACCES);
    if (file != nullptr) {
        if (file->HandleCount() > 0) return -static_cast<int32_t>(VDB_OSEACCES);
        const int32_t result = file->Rename(inMemory ? Trimmed(newName) : newName);
        if (result < 0) return result;
        std::unique_ptr<TRegisteredFile> entry = registry.Remove(key);
        const std::string filedKey = inMemory ? newKey : file->Name();
        file->RegistryKey = filedKey;
        registry.Add(filedKey, std::move(entry));
        return 0;
    }
    if (inMemory) return -static_cast<int32_t>(VDB_OSENOENT);
    TPhysicalFile mover(*this, key);
    return mover.Rename(newName);
}

int32_t TDataEngine::DeleteFile(const std::string& name, bool inMemory) {
    TRegistryGuard guard(*this, inMemory);
    TFileRegistry& registry = inMemory ? MemoryFileRegistry : DiskFileRegistry;
    const std::string key = RegistryKey(name, inMemory);
    if (!inMemory) DropLeftDescriptor(key);
    TBaseFile* file = AsFile(registry.Find(key));
    if (file != nullptr) {
        if (file->HandleCount() > 0) return -static_cast<int32_t>(VDB_OSEACCES);
        const int32_t result = file->Delete();
        if (result < 0) return result;
        registry.Remove(key);
        return 0;
    }
    if (inMemory) return -static_cast<int32_t>(VDB_OSENOENT);
    TPhysicalFile doomed(*this, key);
    return doomed.Delete();
}

void TDataEngine::ListFiles(bool inMemory, const std::string& pattern, std::vector<std::string>& list,
                            bool withExtension) {
    list.clear();
    const std::string native = WithSlashes(Trimmed(pattern));
    const std::size_t slash = native.rfind('/');
    if (!inMemory) {
        const std::string directory = slash == std::string::npos ? "." : native.substr(0, slash);
        const std::string mask = native.substr(slash == std::string::npos ? 0 : slash + 1);
        vdblb::ListFiles(ResolvePathNoCase(directory.empty() ? "/" : directory) + "/" + mask, list, withExtension);
        return;
    }
    TRegistryGuard guard(*this, inMemory);
    MemoryFileRegistry.ForEach([&](const std::string&, TRegisteredFile& entry) {
        const TBaseFile* file = AsFile(&entry);
        if (file == nullptr) return;
        const std::string full = WithSlashes(file->Name());
        if (!MatchesFileMask(full, native)) return;
        std::string name = full.substr(full.rfind('/') == std::string::npos ? 0 : full.rfind('/') + 1);
        list.push_back(withExtension ? name : WithoutExtension(name));
    });
}

std::string TDataEngine::GetUniqueFileName(const std::string& directory, const std::string& extension,
                                           bool inMemory) {
    std::string base = Trimmed(directory);
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '/';
    base += std::to_string(vdblb::GetThreadId()).substr(0, ThreadDigits);
    for (uint64_t counter = 0;; ++counter) {
        const std::string name = base + std::to_string(counter) + extension;
        if (FileExists(name, inMemory)) continue;
        if (inMemory) return name;
        if (vdblb::FileCreateNew(ResolveParentNoCase(name))) return name;
        // Taken by another process meanwhile: try the next one. Any other
        // failure is the caller's to meet when it creates the file.
        if (errno != EEXIST) return name;
    }
}

std::string TDataEngine::GetNamelessFileName(const std::string& directory, const std::string& extension) {
    std::string base = NativePath(Trimmed(directory));
    if (!base.empty() && base.back() != '/') base += '/';
    base += std::to_string(vdblb::GetThreadId()).substr(0, ThreadDigits);
    TRegistryGuard guard(*this, false);
    for (uint64_t counter = 0;; ++counter) {
        std::string name = base + std::to_string(counter) + extension;
        if (DiskFileRegistry.Find(name) == nullptr && PromisedNamelessNames.insert(name).second) return name;
    }
}

void TDataEngine::ReleaseNamelessFileName(const std::string& name) {
    TRegistryGuard guard(*this, false);
    PromisedNamelessNames.erase(name);
}

}  // namespace vesora
