// Engine files: opening, creating, renaming and deleting through the
// registry, and transfers that raise engine errors.
#include "engine/core/engine_file.h"

#include "engine/core/base_file.h"
#include "engine/core/data_engine.h"

namespace vesora {

TEngineFile::TEngineFile(TDataEngine& engine) : Engine_(engine) {}

TEngineFile::TEngineFile() : Engine_(GetDataEngine()) {}

TEngineFile::~TEngineFile() {
    try {
        // A destructor must not let an exception out, so whatever Close raises is swallowed. The
        // qualified name runs this class's Close: by now a derived part is already destroyed, and
        // its override could not run.
        TEngineFile::Close();
    } catch (...) {
        // Closing never raises; nothing is left to do on the way out.
    }
}

std::string TEngineFile::GetErrorName() const { return Name; }

// GetErrorName is virtual, so a derived file can put its own name into errors raised here.
void TEngineFile::RaiseFileError(uint32_t code) const { Engine_.RaiseError(code, {.TableName = GetErrorName()}); }

// Registry calls return a handle or zero on success and a negated code on failure: -11010 is
// raised as 11010, VDB_OSENOENT.
int32_t TEngineFile::Checked(int32_t result) const {
    if (result < 0) RaiseFileError(static_cast<uint32_t>(-result));
    return result;
}

void TEngineFile::Open() {
    // A missing file is VDB_OSENOENT from the registry, which looks for it
    // under the path it resolves once for both.
    ReadOnlyAttribute = false;
    // Locals take the results first, so when Checked raises, File_, Handle_ and Opened keep their
    // old values.
    TBaseFile* file = nullptr;
    const int32_t handle = Checked(
        Engine_.OpenFile(Name, InMemory, file, ReadOnlyAttribute, ReadOnly, Exclusive, Temporary, Hidden, true,
                         MayKeepDescriptor));
    File_ = file;
    Handle_ = handle;
    Opened = true;
}

void TEngineFile::Close() {
    // Handle 0 means not open, which makes a repeated Close harmless. The last close can destroy
    // the file object, so File_ must not outlive this call.
    if (Handle_ != 0) Engine_.CloseFile(File_, InMemory, Handle_);
    File_ = nullptr;
    Handle_ = 0;
    Opened = false;
}

void TEngineFile::CreateFile() {
    TBaseFile* file = nullptr;
    const int32_t handle = Checked(Engine_.CreateFile(Name, InMemory, file, Temporary, Hidden, HoldBound, Nameless));
    File_ = file;
    Handle_ = handle;
    Opened = true;
}

void TEngineFile::DeleteFile() { Checked(Engine_.DeleteFile(Name, InMemory)); }

void TEngineFile::RenameFile(const std::string& newName) {
    // The registry refuses with VDB_OSEACCES while any handle is open, this object's own included,
    // so Close comes first. Name changes only once the rename has succeeded.
    Checked(Engine_.RenameFile(Name, InMemory, newName));
    Name = newName;
}

int32_t TEngineFile::Read(void* buffer, int32_t count, bool allowShort) {
    if (File_ == nullptr) RaiseFileError(VDB_READERR);
    const int32_t done = File_->Read(Handle_, buffer, count);
    if (done < 0 || (done < count && !allowShort)) RaiseFileError(VDB_READERR);
    return done;
}

bool TEngineFile::ReadSpans(std::span<vdblb::TReadSpan> spans) {
    return File_ != nullptr && File_->ReadSpans(Handle_, spans);
}

bool TEngineFile::WriteSpans(std::span<vdblb::TWriteSpan> spans) {
    if (File_ == nullptr || !File_->WriteSpans(Handle_, spans)) return false;
    // Here the file has taken the request, so a short span raises instead of returning false,
    // which would tell the caller that nothing was written.
    for (const vdblb::TWriteSpan& span : spans)
        if (span.Done != span.Count) RaiseFileError(VDB_WRITEERR);
    return true;
}

void TEngineFile::Write(const void* buffer, int32_t count) {
    if (File_ == nullptr) RaiseFileError(VDB_WRITEERR);
    if (File_->Write(Handle_, buffer, count) != count) RaiseFileError(VDB_WRITEERR);
}

void TEngineFile::Flush() {
    if (File_ == nullptr) return;
    if (!File_->Flush(Handle_)) RaiseFileError(VDB_WRITEERR);
}

int64_t TEngineFile::Seek(int origin, int64_t offset) {
    if (File_ == nullptr) return -1;
    return File_->Seek(Handle_, origin, offset);
}

int64_t TEngineFile::GetSize() {
    if (File_ == nullptr) return 0;
    // Finding the size moves the position to the end and back, so the lock covers all three seeks.
    // At position 100 of a 4096-byte file they give 100, then 4096, then return to 100.
    TCriticalSectionGuard guard(File_->AccessLock());
    const int64_t position = File_->Seek(Handle_, SeekOriginCurrent, 0);
    const int64_t size = File_->Seek(Handle_, SeekOriginEnd, 0);
    if (position >= 0) File_->Seek(Handle_, SeekOriginStart, position);
    return size < 0 ? 0 : size;
}

int64_t TEngineFile::Reserve(int64_t current, int64_t size, int64_t ahead) {
    const int64_t end = File_ == nullptr ? -1 : File_->Reserve(Handle_, current, size, ahead);
    if (end < 0) RaiseFileError(VDB_WRITEERR);
    return end;
}

void TEngineFile::SetSize(int64_t size) {
    if (File_ == nullptr) RaiseFileError(VDB_WRITEERR);
    TCriticalSectionGuard guard(File_->AccessLock());
    // The zero-length write cuts the file at the position just set, which stays at size
    // afterwards. If the seek fails, the write is skipped, as it would cut at the old position.
    if (File_->Seek(Handle_, SeekOriginStart, size) < 0 || File_->Write(Handle_, nullptr, 0) != 0)
        RaiseFileError(VDB_WRITEERR);
}

bool TEngineFile::Exists() { return Engine_.FileExists(Name, InMemory); }

void TEngineFile::BeginAccess() {
    // Keep the file open until EndAccess: after a Close, File_ is null and the lock would never be
    // left.
    if (File_ != nullptr) File_->AccessLock().Enter();
}

void TEngineFile::EndAccess() {
    if (File_ != nullptr) File_->AccessLock().Leave();
}

bool TEngineFile::LockRange(bool lock, int64_t length, int64_t offset) {
    if (File_ == nullptr) return false;
    return lock ? File_->LockRange(length, offset) : File_->UnlockRange(length, offset);
}

TLockResult TEngineFile::TryLockRange(int64_t length, int64_t offset) {
    if (File_ == nullptr) return TLockResult::Failed;
    return File_->TryLockRange(length, offset);
}

// The section is remembered, so the destructor leaves the same lock that was entered. The file
// must stay open for the scope, because its last close can destroy the object holding the lock.
TFileAccessGuard::TFileAccessGuard(TEngineFile& file)
    : Section(file.File() != nullptr ? &file.File()->AccessLock() : nullptr) {
    if (Section != nullptr) Section->Enter();
}

TFileAccessGuard::~TFileAccessGuard() {
    if (Section != nullptr) Section->Leave();
}

}  // namespace vesora
