// The shared open table: its files, their opening and closing, flushing,
// change detection, passwords and file maintenance. The locks and the
// per-table transactions are in data_table_locks.cpp.
#include "engine/core/data_table.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/core/base_file.h"
#include "engine/core/cursor_services.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/directory_locks.h"
#include "engine/core/engine_error.h"
#include "engine/core/field_types.h"
#include "engine/core/file_primitives.h"
#include "engine/core/first_failure.h"
#include "engine/core/text_routines.h"
#include "platform/os/exceptions.h"
#include "platform/os/file_handle.h"
#include "platform/os/native_path.h"

namespace vesora {

namespace {

constexpr int32_t DefaultSemaphoreCount = 1024;

TDataEngine& EngineOf(TDataDirectory& directory) { return directory.Session.Engine(); }

// A file on disk that another process or session holds open must not go
// away under it: an exclusive share lock is held on the file while it is
// deleted or renamed, refused (VDB_OSEACCES) while anyone has it open, and keeping
// new opens out meanwhile.
TFileHandle HoldAlone(TDataTable& table, const TEngineFile& file) {
    if (file.InMemory) return {};
    TFileHandle handle = vdblb::FileOpen(ResolvePathNoCase(file.Name), true, true);
    if (!handle.IsValid()) {
        TDataEngine& engine = table.GetSession().Engine();
        engine.RaiseError(engine.SetLastOSError(),
                          {.DatabaseName = table.GetDatabaseName(), .TableName = table.GetMessageTableName()});
    }
    return handle;
}

}  // namespace

TDataTable::TDataTable(TDataDirectory& directory)
    : Directory(directory),
      DataFile(std::make_unique<TDataFile>(this, EngineOf(directory))),
      Password(std::make_unique<TDataPassword>(directory.Session)) {
    LockedRecords.SetSize(InitialLockBitmapSize);
    DeferredUnlocks.SetSize(InitialLockBitmapSize);
    const int64_t semaphores = EngineOf(directory).Limits().MaxSemaphoreCount;
    LockedSemaphores.SetSize(semaphores > 0 ? static_cast<int32_t>(semaphores) : DefaultSemaphoreCount);
    IndexFile = std::make_unique<TIndexFile>(this, *DataFile, EngineOf(directory));
    BlobFile = std::make_unique<TBlobFile>(this, *DataFile, EngineOf(directory));
}

TDataTable::~TDataTable() {
    try {
        Close(true, false);
    } catch (...) {
        // The files close below all the same.
    }
    if (Opened_) {
        // Kept open by the directory's rule: the table goes anyway, and with
        // it every lock it holds.
        InTransaction_ = false;
        try {
            UnlockAll(false);
            UnlockAllSemaphores();
            ReadUnlock();
            WriteUnlock();
        } catch (...) {
        }
        CloseFiles();
    }
}

// --- Names ----------------------------------------------------------------------------------

TDataSession& TDataTable::GetSession() const { return Directory.Session; }

std::string TDataTable::DataFileName() const {
    const TEngineSettings& s = GetSession().Engine().Settings();
    return Directory.TableFileName(Name, Temporary ? s.TableDataTempExtension : s.TableDataExtension);
}

std::string TDataTable::IndexFileName() const {
    const TEngineSettings& s = GetSession().Engine().Settings();
    return Directory.TableFileName(Name, Temporary ? s.TableIndexTempExtension : s.TableIndexExtension);
}

std::string TDataTable::BlobFileName() const {
    const TEngineSettings& s = GetSession().Engine().Settings();
    return Directory.TableFileName(Name, Temporary ? s.TableBlobTempExtension : s.TableBlobExtension);
}

void TDataTable::AssignFileNames(bool temporaryAttribute) {
    const bool inMemory = Directory.IsInMemory();
    auto assign = [&](TEngineFile& file, std::string name) {
        file.Name = std::move(name);
        file.Exclusive = Exclusive;
        // A nameless table's files are made, never opened, and need no
        // verdict on the folder while they stay in memory.
        file.ReadOnly = !Nameless && Directory.IsReadOnly();
        file.InMemory = inMemory;
        file.Temporary = temporaryAttribute && Temporary;
        file.Hidden = false;
        // A shared table's files are opened again by the next statement:
        // their descriptors may outlive the close.
        file.MayKeepDescriptor = !Exclusive && !file.Temporary && !inMemory;
        // A private result's files are mostly small and gone with the
        // statement: they reach the disk only once they grow or outlive it.
        file.HoldBound = Temporary && !inMemory ? TemporaryTableHoldBound : 0;
        file.Nameless = Nameless && file.HoldBound > 0;
    };
    assign(*DataFile, DataFileName());
    assign(*IndexFile, IndexFileName());
    assign(*BlobFile, BlobFileName());
}

void TDataTable::TakeTemporaryAttribute() {
    for (TEngineFile* file : {static_cast<TEngineFile*>(DataFile.get()), static_cast<TEngineFile*>(IndexFile.get()),
                              static_cast<TEngineFile*>(BlobFile.get())}) {
        file->Temporary = Temporary;
        if (file->IsOpen() && file->File() != nullptr) file->File()->Temporary = Temporary;
    }
}

void TDataTable::RaiseTableError(uint16_t code) const {
    GetSession().Engine().RaiseError(code, {.DatabaseName = GetDatabaseName(), .TableName = GetMessageTableName()});
}

std::string TDataTable::GetDatabaseName() const { return Directory.GetDatabaseName(); }

bool TDataTable::IsRemote() const { return GetSession().Remote(); }

bool TDataTable::ForceBufferFlush() const { return GetSession().ForceBufferFlush(); }

bool TDataTable::StrictChangeDetection() const { return GetSession().StrictChangeDetection(); }

bool TDataTable::ReadLockForBlock(TCursorServices* /*cursor*/) { return ReadLock(); }

int32_t TDataTable::GetCursorReadAhead(TCursorServices* cursor, int32_t direction) {
    if (cursor == nullptr) return 1;
    return std::max(1, cursor->GetCursorReadAhead(DataFile->ReadAheadCount(), direction));
}

void TDataTable::LogMessage(TCursorServices* cursor, const std::string& text) {
    if (cursor != nullptr) cursor->Log(text);
}

void TDataTable::AddReference() { ++OpenCount_; }

void TDataTable::ReleaseReference() {
    if (OpenCount_ > 0) --OpenCount_;
}

void TDataTable::AddUser() { ++UserCount_; }

void TDataTable::ReleaseUser() {
    if (UserCount_ > 0) --UserCount_;
}

// --- Opening and closing ---------------------------------------------------------------------

void TDataTable::OpenIndexFile() {
    TBufferedFile& file = *IndexFile;
    try {
        file.Open();
        return;
    } catch (const EVdbEngineError& error) {
        if (error.ErrorCode != VDB_OSENOENT && error.ErrorCode != VDB_READERR) throw;
    }
    // A lost index file comes back empty: the first cursor rebuilds its indexes.
    IndexFileRecreated_ = true;
    const bool temporary = file.Temporary;
    file.Close();
    file.Temporary = false;  // a temporary file would go with the close below
    file.CreateFile();
    file.WriteHeader(true);
    IndexFile->WriteIndexDescriptors(true);
    file.Close();
    file.Temporary = temporary;
    file.Open();
}

void TDataTable::Open(bool noReference, bool checkHeaders, bool checkCount) {
    if (!noReference) AddReference();
    if (Opened_) return;
    if (IsRemote()) {
        Opened_ = true;
        return;
    }
    IndexFileRecreated_ = false;
    Opened_ = true;
    AssignFileNames(true);
    try {
        DataFile->Open();
        OpenIndexFile();
        if (HasBlobFields()) BlobFile->Open();
        const bool blobOpen = BlobFile->IsOpen();
        ReadOnlyAttribute_ = DataFile->ReadOnlyAttribute || IndexFile->ReadOnlyAttribute ||
                             (blobOpen && BlobFile->ReadOnlyAttribute);
        ReadOnly = Directory.IsReadOnly() || DataFile->ReadOnly || IndexFile->ReadOnly ||
                   (blobOpen && BlobFile->ReadOnly) || ReadOnlyAttribute_;
        LockEntry_ = nullptr;
        if (!Exclusive && !ReadOnlyAttribute_) LockEntry_ = Directory.Locks()->RegisterTable(Name);
        if (LockEntry_ != nullptr) {
            bool locked = LockEntry_->ReadLock();
            try {
                ReadHeaders();
                if (locked && WriterWasCut() && !ReadOnly) {
                    // Its last writer died in a flush: the table is put back
                    // as it was before that flush, then looked at again.
                    LockEntry_->ReadUnlock();
                    locked = false;
                    MendUnderWriteLock();
                    locked = LockEntry_->ReadLock();
                    ReadHeaders();
                }
                if (checkHeaders) CheckHeaders();
                if (checkHeaders && checkCount) CheckRecordCount();
            } catch (...) {
                try {
                    if (locked) LockEntry_->ReadUnlock();
                } catch (...) {
                }
                throw;
            }
            if (locked) LockEntry_->ReadUnlock();
        } else {
            // Open here alone: nobody else can be writing.
            if (WriterWasCut()) MendCutWrite();
            if (checkHeaders) {
                CheckHeaders();
                if (checkCount) CheckRecordCount();
            }
        }
    } catch (...) {
        // Whatever was opened closes again; the reference goes with it.
        CloseFiles();
        Opened_ = false;
        IndexFileRecreated_ = false;
        if (!noReference) ReleaseReference();
        throw;
    }
}

void TDataTable::CloseFiles() {
    if (Undo_) Undo_->Close();
    TBufferedFile& index = *IndexFile;
    if (index.IsOpen()) index.Close();
    if (BlobFile->IsOpen()) BlobFile->Close();
    if (DataFile->IsOpen()) DataFile->Close();
    IndexFileRecreated_ = false;
    Written = false;
    Opened_ = false;
}

void TDataTable::Close(bool force, bool noReference) {
    if (!Opened_) return;
    if (!noReference) ReleaseReference();
    if (InTransaction_ || OpenCount_ > 0 || (Directory.KeepTablesOpen && !noReference && !Exclusive)) return;
    if (KeptForReopen && !force) return;
    KeptForReopen = false;
    if (IsRemote()) {
        UnlockAll(false);
        Opened_ = false;
        return;
    }
    if (Exclusive && !ReadOnly) {
        // A failed write keeps the files open with their changes: the error
        // reaches the caller and a later close can try again.
        if (force && Temporary)
            DiscardBuffers(true, false, false);
        else
            FlushBuffers({.TrimCaches = true});
    }
    TFirstFailure failures;
    failures.Attempt([&] { UnlockAll(false); });
    failures.Attempt([&] { UnlockAllSemaphores(); });
    failures.Attempt([&] { ReadUnlock(); });
    failures.Attempt([&] { WriteUnlock(); });
    CloseFiles();
    failures.Raise();
}

// --- Making, deleting and renaming files ----------------------------------------------------------

void TDataTable::CreateFiles(const TTableFileDefinition& definition) {
    AddReference();
    Opened_ = true;
    if (IsRemote()) return;
    Nameless = definition.Nameless && Temporary;
    AssignFileNames(false);
    TBufferedFile& index = *IndexFile;
    bool dataMade = false;
    bool indexMade = false;
    bool blobMade = false;
    // A nameless file that outgrows memory needs the folder: the directory
    // gives its verdict then, as it would have for a file with a name.
    const auto make = [&](TEngineFile& file) {
        file.CreateFile();
        auto* physical = file.Nameless ? dynamic_cast<TPhysicalFile*>(file.File()) : nullptr;
        if (physical != nullptr) physical->BeforeDisk = [this] { Directory.CheckWritable(Name); };
    };
    try {
        make(*DataFile);
        dataMade = true;
        TDigest check{};
        if (definition.Encrypted) {
            GetSession().AddPassword(definition.Password);
            SetCreationPassword(definition.Password, check);
        }
        DataFile->SetHeaderInfo(definition.LocaleID, definition.UserMajorVersion, definition.UserMinorVersion,
                                definition.Encrypted, check, definition.Description, definition.IndexPageSize,
                                definition.BlobBlockSize, definition.LastAutoInc == -1 ? 0 : definition.LastAutoInc);
        DataFile->SetFieldDescs(definition.FieldCount, definition.Fields);
        // The cache's size and read-ahead follow from the record size, as
        // when the file is opened: a table made and used without being
        // opened again would otherwise read its records one at a time.
        DataFile->InitCache();
        DataFile->WriteHeader(true);
        DataFile->WriteFieldDescs();
        make(index);
        indexMade = true;
        IndexFile->InstallDefinitions(definition.Indexes, definition.SecondaryIndexCount);
        index.WriteHeader(true);
        IndexFile->WriteIndexDescriptors(true);
        if (HasBlobFields()) {
            make(*BlobFile);
            blobMade = true;
            BlobFile->WriteHeader(true);
        }
    } catch (...) {
        auto remove = [](TEngineFile& file, bool made) {
            if (!made) return;
            try {
                if (file.IsOpen()) file.Close();
                // A nameless file went with its close; its name is someone else's.
                if (!file.Nameless && file.Exists()) file.DeleteFile();
            } catch (...) {
            }
        };
        remove(*BlobFile, blobMade);
        remove(index, indexMade);
        remove(*DataFile, dataMade);
        CloseFiles();
        ReleaseReference();
        throw;
    }
}

void TDataTable::DeleteFiles() {
    if (IsRemote()) return;
    AssignFileNames(false);
    // A table whose index file was lost, or that has no BLOB field, has
    // fewer files: what is there goes. Every file must be free before any goes.
    std::vector<TEngineFile*> files{DataFile.get()};
    if (IndexFile->Exists()) files.push_back(IndexFile.get());
    if (BlobFile->Exists()) files.push_back(BlobFile.get());
    std::vector<TFileHandle> held;
    for (TEngineFile* file : files) held.push_back(HoldAlone(*this, *file));
    for (TEngineFile* file : files) file->DeleteFile();
    if (Undo_) Undo_->Close();
    if (!Directory.IsInMemory()) {
        std::error_code ignored;
        std::filesystem::remove(UndoFileName(), ignored);
    }
}

void TDataTable::RenameFiles(TDataDirectory& target, const std::string& newName, bool toBackup) {
    if (IsRemote()) return;
    AssignFileNames(false);
    std::vector<TFileHandle> held;
    for (TEngineFile* file : {static_cast<TEngineFile*>(DataFile.get()),
                              static_cast<TEngineFile*>(IndexFile.get()),
                              static_cast<TEngineFile*>(BlobFile.get())})
        if (file->Exists()) held.push_back(HoldAlone(*this, *file));
    const TEngineSettings& s = GetSession().Engine().Settings();
    const std::string base = vdblb::ExtractBaseFileName(newName, s.TableDataExtension);
    struct TTarget {
        TEngineFile& File;
        const std::string& Extension;
        const std::string& BackupExtension;
    } targets[] = {{*DataFile, s.TableDataExtension, s.TableDataBackupExtension},
                   {*IndexFile, s.TableIndexExtension, s.TableIndexBackupExtension},
                   {*BlobFile, s.TableBlobExtension, s.TableBlobBackupExtension}};
    // A table is never left with some files under the new name and some
    // under the old: a failure gives back the names already taken.
    std::vector<std::pair<TEngineFile*, std::string>> renamed;
    try {
        for (TTarget& t : targets) {
            const std::string name = target.Path + base + (toBackup ? t.BackupExtension : t.Extension);
            if (toBackup && GetSession().Engine().FileExists(name, t.File.InMemory)) {
                TEngineFile old(GetSession().Engine());
                old.Name = name;
                old.InMemory = t.File.InMemory;
                old.DeleteFile();
            }
            if (!t.File.Exists()) continue;
            std::string previous = t.File.Name;
            t.File.RenameFile(name);
            renamed.emplace_back(&t.File, std::move(previous));
        }
    } catch (...) {
        for (auto step = renamed.rbegin(); step != renamed.rend(); ++step) {
            try {
                step->first->RenameFile(step->second);
            } catch (...) {
                // It was just renamed the other way; nothing more can be done.
            }
        }
        throw;
    }
}

void TDataTable::EmptyTable() {
    if (DataFile->IsOpen()) DataFile->Empty();
    if (IndexFile->IsOpen()) IndexFile->Empty();
    if (HasBlobFields() && BlobFile->IsOpen()) BlobFile->Empty();
    DiscardBuffers(true, false, false);
}

void TDataTable::EmptyIndexFile() {
    IndexFile->Empty();
    IndexFile->DiscardBuffers();
}

void TDataTable::BackupIndexFile(TDataDirectory& target) {
    FlushBuffers();
    const std::string& extension = GetSession().Engine().Settings().TableIndexBackupExtension;
    IndexFile->CopyToNewFile(target.TableFileName(Name, extension), 0, {},
                                    static_cast<uint16_t>(GetSession().GetProgressStepPercent()));
}

void TDataTable::FinishIndexBackup(TDataDirectory& target, bool keepCurrent, bool deleteCopy) {
    TDataEngine& engine = GetSession().Engine();
    const std::string& extension = engine.Settings().TableIndexBackupExtension;
    const uint16_t step = static_cast<uint16_t>(GetSession().GetProgressStepPercent());
    TEngineFile copy(engine);
    copy.Name = target.TableFileName(Name, extension);
    copy.InMemory = IndexFile->InMemory;
    if (!keepCurrent) {
        TBufferedFile& index = *IndexFile;
        index.CopyFromFile(copy.Name, {}, step);
        // The cached pages and the header belong to the replaced contents.
        index.DiscardBuffers();
        index.ReadHeader();
        IndexFile->ReadIndexDescriptors();
    }
    if (deleteCopy) {
        if (copy.Exists()) copy.DeleteFile();
    } else if (&target != &Directory) {
        copy.Exclusive = true;
        copy.Open();
        try {
            copy.CopyToNewFile(Directory.TableFileName(Name, extension), 0, {}, step);
        } catch (...) {
            copy.Close();
            throw;
        }
        copy.Close();
        copy.DeleteFile();
    }
}

void TDataTable::LoadRemoteOpenInfo(TReplyReader& reply) {
    uint8_t readOnly = 0;
    uint8_t attribute = 0;
    if (reply.ReadReplyValue(&readOnly, 1) != 1 || reply.ReadReplyValue(&attribute, 1) != 1)
        RaiseTableError(VDB_UNCOMPRESS);
    ReadOnlyAttribute_ = attribute != 0;
    ReadOnly = readOnly != 0 || ReadOnlyAttribute_;
    const std::string password = DataFile->LoadRemoteHeader(reply, GetSession().RemoteEngineVersion);
    if (!password.empty()) Password->SetText(password);
    IndexFile->ReadFromReply(reply);
    if (HasBlobFields()) BlobFile->LoadRemoteHeader(reply);
}

// --- Buffers and change detection -------------------------------------------------------------

void TDataTable::FlushBuffers(const TFlushOptions& options) {
    const bool headerStands = options.DataHeaderStands && DataHeaderFlushed_;
    DataHeaderFlushed_ = false;
    if (ReadOnly) {
        // Changes that cannot reach the files are never passed off as written.
        const bool dirty = DataFile->IsOpen() && (DataFile->DirtyEnd() > 0 || DataFile->HeaderModified());
        if (dirty || (IndexFile->IsOpen() && IndexFile->DirtyEnd() > 0) ||
            (HasBlobFields() && BlobFile->IsOpen() && BlobFile->DirtyEnd() > 0))
            RaiseTableError(VDB_OSEACCES);
        return;
    }
    if (InTransaction_) {
        MarkHeadersChanged(options.ForceDataHeader, options.ForceIndexHeader, options.ForceBlobHeader);
        return;
    }
    // A shared table's flush under its write lock is recorded in the undo
    // file as it goes, so that a kill part way leaves the files as the next
    // locker can put back.
    const bool undoes = UndoesFlushes() && !(Undo_ && Undo_->Armed());
    if (undoes) Undo().Arm();
    try {
        WriteFlush(options, headerStands);
    } catch (...) {
        if (undoes) Undo_->Disarm(false);
        throw;
    }
    if (undoes) Undo_->Disarm(true);
}

void TDataTable::WriteFlush(const TFlushOptions& options, bool headerStands) {
    const bool flushToSystem = options.HardFlush || ForceBufferFlush();
    const bool trimCaches = options.TrimCaches;
    // One file: its dirty blocks, its descriptors, then its header (forced
    // when blocks went out); true when its header was written.
    auto flush = [&](TBufferedFile& file, bool forceHeader, auto writeDescriptors) {
        bool wrote = file.FlushBuffers(false);
        wrote = writeDescriptors() || wrote;
        const bool header = file.WriteHeader(forceHeader || wrote);
        if ((wrote || header) && flushToSystem) file.Flush();
        if (trimCaches) file.TrimBuffers();
        return header;
    };
    ReserveSpace();
    // The files go in the order that keeps a record whole through a kill at
    // any moment (there is no journal): the BLOB blocks a record refers to,
    // then the index pages, then the record slots, and last the data header,
    // whose counts make new slots part of the table and whose change counter
    // stands for all three files. A kill before the slot leaves blocks no
    // record names and index entries that repair takes out; blocks a write
    // gives back are given back by a flush of their own once the record no
    // longer names them.
    bool otherHeader = false;
    if (HasBlobFields() && BlobFile->IsOpen()) {
        if (flush(*BlobFile, options.ForceBlobHeader, [] { return false; })) otherHeader = true;
    }
    if (IndexFile->IsOpen()) {
        if (flush(*IndexFile, options.ForceIndexHeader, [&] {
                if (!IndexFile->DescriptorsModified()) return false;
                IndexFile->WriteIndexDescriptors(false);
                return true;
            }))
            otherHeader = true;
    }
    // Another file's header forces the data header, whose change counter is
    // the one other processes check at their next lock. One that the step's
    // previous flush wrote under the same write lock has not been seen by
    // anyone yet, and already tells them every file changed. The whole-table
    // lock keeps other writers out, not readers: under it, no header stands.
    if (DataFile->IsOpen()) {
        const bool written = flush(*DataFile, options.ForceDataHeader || (otherHeader && !headerStands), [&] {
            if (!DataFile->DescriptorsChanged()) return false;
            DataFile->WriteFieldDescs();
            return true;
        });
        DataHeaderFlushed_ =
            written && !TableLocked_ && LockEntry_ != nullptr && (LockEntry_->Flags & WriteLockHeld) != 0;
    }
}

bool TDataTable::UndoesFlushes() const {
    return !ReadOnly && !Temporary && !Nameless && !Directory.IsInMemory() && !TableLocked_ &&
           LockEntry_ != nullptr && (LockEntry_->Flags & WriteLockHeld) != 0 && DataFile->IsOpen();
}

// Beside the data file, under a name that folder masks of table files
// ("BD*.*") and listings leave out.
std::string TDataTable::UndoFileName() const {
    const std::filesystem::path data(DataFileName());
    return (data.parent_path() / ("." + data.stem().string() + UndoFileExtension)).string();
}

TWriteUndo& TDataTable::Undo() {
    if (!Undo_) {
        Undo_ = std::make_unique<TWriteUndo>(UndoFileName(),
                                             std::array<TBufferedFile*, 3>{DataFile.get(), IndexFile.get(), BlobFile.get()});
        DataFile->Undo = IndexFile->Undo = BlobFile->Undo = Undo_.get();
    }
    return *Undo_;
}

bool TDataTable::WriterWasCut() const { return DataFile->IsOpen() && DataFile->HeaderImage().WriterAtWork != 0; }

bool TDataTable::MendCutWrite() {
    if (ReadOnly || Directory.IsInMemory() || !Undo().PutBack(DataFile->HeaderImage().WriterRun)) return false;
    DiscardBuffers(true, true, IndexFile->IsOpen());
    // Every process drops what it cached of the flush's files.
    DataFile->MarkChanged();
    DataFile->WriteHeader(true);
    if (ForceBufferFlush()) FlushToDisk();
    DataHeaderFlushed_ = false;
    return true;
}

void TDataTable::MendUnderWriteLock() {
    const bool trans = LockEntry_->WriteLock(true);
    try {
        // Another process may have put the files back and written since
        // this one saw the mark: its change drops the caches here, as at
        // any lock. Reading the data header alone would take in the new
        // change counter and hide that change from the next look, which
        // would then serve stale blocks and a stale BLOB free list.
        CheckForChanges();
        if (WriterWasCut()) MendCutWrite();
    } catch (...) {
        try {
            LockEntry_->WriteUnlock(trans);
        } catch (...) {
        }
        throw;
    }
    LockEntry_->WriteUnlock(trans);
}

namespace {

// Room a file takes past what a flush needs, so that single appends ask the
// system for space once in many: a sixteenth of the file, between 64 KB and
// 1 MB, which is also the most a file holds unused past its end.
int64_t RoomAhead(int64_t needed) {
    constexpr int64_t least = int64_t{64} * 1024;
    constexpr int64_t most = int64_t{1024} * 1024;
    return needed + std::clamp(needed / 16, least, most);
}

}  // namespace

void TDataTable::ReserveSpace() {
    // Every file first gets the room its dirty blocks need, so that a full
    // disk stops the flush before anything is written; files reserved here
    // go back to their sizes (and give back their room) when another cannot
    // have its room. The room is taken ahead, past the file's end without
    // moving it, so that other processes see the length of what was
    // written and nothing more. A temporary table's files are no one
    // else's and go with it: a full disk fails its write as it comes, and
    // reserving room would only make removing them slow.
    if (Temporary) return;
    std::vector<std::pair<TBufferedFile*, int64_t>> grown;
    try {
        for (TBufferedFile* file : {static_cast<TBufferedFile*>(DataFile.get()), static_cast<TBufferedFile*>(IndexFile.get()),
                                    static_cast<TBufferedFile*>(BlobFile.get())}) {
            if (!file->IsOpen() || (file == BlobFile.get() && !HasBlobFields())) continue;
            const int64_t needed = file->DirtyEnd();
            if (needed == 0 || needed <= file->KnownLength() || needed <= file->ReservedEnd()) continue;
            const int64_t size = file->GetSize();
            file->SetKnownLength(size);
            if (needed > size) {
                grown.emplace_back(file, size);
                file->SetReservedEnd(file->Reserve(size, needed, RoomAhead(needed)));
            }
        }
    } catch (...) {
        for (auto& [file, size] : grown) {
            file->ForgetLength();
            try {
                file->SetSize(size);
            } catch (...) {
            }
        }
        throw;
    }
}

void TDataTable::MarkHeadersChanged(bool data, bool index, bool blob) {
    if (data && DataFile->IsOpen()) DataFile->MarkChanged();
    if (index && IndexFile->IsOpen()) IndexFile->MarkChanged();
    if (blob && HasBlobFields() && BlobFile->IsOpen()) BlobFile->MarkChanged();
}

void TDataTable::DiscardBuffers(bool trimCaches, bool rereadHeaders, bool rereadIndexDescriptors) {
    auto discard = [&](TBufferedFile& file) {
        file.DiscardBuffers();
        if (trimCaches) file.TrimBuffers();
        if (rereadHeaders) file.ReadHeader();
    };
    if (DataFile->IsOpen()) discard(*DataFile);
    if (IndexFile->IsOpen()) {
        discard(*IndexFile);
        if (rereadIndexDescriptors) IndexFile->ReadIndexDescriptors();
    }
    if (HasBlobFields() && BlobFile->IsOpen()) discard(*BlobFile);
}

void TDataTable::FlushToDisk() {
    if (ReadOnly || ForceBufferFlush()) return;
    if (DataFile->IsOpen()) DataFile->Flush();
    if (IndexFile->IsOpen()) IndexFile->Flush();
    if (HasBlobFields() && BlobFile->IsOpen()) BlobFile->Flush();
}

bool TDataTable::CheckForChanges() {
    DataHeaderFlushed_ = false;
    if (!DataFile->RefreshHeader()) return false;
    DataFile->DiscardBuffers();
    if (IndexFile->IsOpen()) {
        IndexFile->ReadHeader();
        IndexFile->DiscardBuffers();
    }
    if (HasBlobFields() && BlobFile->IsOpen()) {
        BlobFile->ReadHeader();
        BlobFile->DiscardBuffers();
    }
    return true;
}

void TDataTable::ReadHeaders() {
    DataFile->ReadHeader();
    IndexFile->ReadHeader();
    if (HasBlobFields()) BlobFile->ReadHeader();
}

void TDataTable::CheckHeaders() {
    DataFile->VerifyHeader();
    if (!IndexFileRecreated_) IndexFile->CheckHeader();
    if (HasBlobFields()) BlobFile->VerifyHeader();
}

void TDataTable::CheckRecordCount() {
    // Cursors count, walk and number records by the header's count: one the
    // slots or an index contradict would be an answer made up (a walk that
    // ends early, a count that wraps), so the table is damaged until repair
    // counts its records again. Every live record has a key in every index.
    const int32_t count = DataFile->GetRecordCount();
    if (count < 0 || count > DataFile->GetBlockCount()) DataFile->RaiseTableError(VDB_HEADERCORRUPT);
    if (IndexFileRecreated_) return;
    for (int32_t n = PrimaryIndex; n <= IndexFile->GetSecondaryIndexCount(); ++n) {
        const int32_t keys = IndexFile->RootKeyCount(n);
        if (keys >= 0 && keys != count) DataFile->RaiseTableError(VDB_HEADERCORRUPT);
    }
}

void TDataTable::VerifyFiles(TCursorServices* cursor, bool checkOnly, bool& dataOk, bool& indexOk,
                             bool& blobOk) {
    dataOk = DataFile->RepairHeader(cursor, checkOnly);
    // The header repair counted the BLOB fields from the descriptors: a BLOB
    // file that a wrong count kept closed opens now, and its block size is
    // settled before its own header is judged by it.
    if (HasBlobFields() && !BlobFile->IsOpen()) BlobFile->Open();
    if (HasBlobFields() && !RepairBlobBlockSize(cursor, checkOnly)) dataOk = false;
    indexOk = IndexFile->RepairHeader(cursor, checkOnly);
    blobOk = HasBlobFields() ? BlobFile->RepairHeader(cursor, checkOnly) : true;
}

bool TDataTable::RepairBlobBlockSize(TCursorServices* cursor, bool checkOnly) {
    const int32_t candidate = BlobFile->BlockSizeOfFile();
    if (candidate == 0) return true;
    // The BLOB file's length and NextBlock agree on another size than the
    // data header's. The records decide between the two: the size in which
    // more of their BLOB references lead to the first block of their value.
    const int32_t current = DataFile->GetBlobBlockSize();
    constexpr int32_t Sample = 64;
    int32_t forCurrent = 0;
    int32_t forCandidate = 0;
    int32_t looked = 0;
    const int32_t slots = std::min(DataFile->GetBlockCount(), DataFile->GetFileSlotCount());
    std::vector<uint8_t> record(static_cast<std::size_t>(DataFile->GetRecordSize()));
    for (int32_t n = 1; n <= slots && looked < Sample; ++n) {
        TBuffer* buffer = nullptr;
        if (!DataFile->GetBlock(cursor, 0, n, false, DirectionNone, buffer)) continue;
        std::memcpy(record.data(), buffer->Data(), record.size());
        DataFile->ReleaseBlock(buffer);
        if (record[0] == RecordFree) continue;
        for (int32_t position = 1; position <= DataFile->GetFieldCount(); ++position) {
            const TFieldDesc* field = DataFile->GetFieldDesc(position);
            if (field->DataType != TYPE_BLOB || field->Computed != 0 ||
                field->Offset + 9 > static_cast<int32_t>(record.size()))
                continue;
            int32_t reference = 0;
            int32_t revision = 0;
            std::memcpy(&reference, record.data() + field->Offset + 1, 4);
            std::memcpy(&revision, record.data() + field->Offset + 5, 4);
            if (reference <= 0) continue;
            ++looked;
            if (BlobFile->IsFirstBlockOfValue(current, reference, revision)) ++forCurrent;
            if (BlobFile->IsFirstBlockOfValue(candidate, reference, revision)) ++forCandidate;
        }
    }
    if (forCandidate <= forCurrent) return true;
    const std::string text = "Invalid BLOB block size in table header";
    LogMessage(cursor, checkOnly ? text : text + ", error fixed");
    // Verification reads the chains in the size found too; only repair writes it.
    DataFile->SetBlobBlockSize(candidate, !checkOnly);
    BlobFile->RetakeBlockSize();
    return false;
}

// --- Passwords ------------------------------------------------------------------------------------

void TDataTable::ResolvePassword(const TDigest& checkBlock) {
    TDataSession& session = GetSession();
    for (;;) {
        if (TDataPassword* found = session.FindMatchingPassword(checkBlock)) {
            Password->Assign(*found);
            return;
        }
        if (!session.RequestPassword()) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    }
}

void TDataTable::SetCreationPassword(const std::string& text, TDigest& checkBlock) {
    TDataSession& session = GetSession();
    for (;;) {
        if (TDataPassword* found = session.FindPassword(text)) {
            Password->Assign(*found);
            checkBlock = found->PasswordDigest();
            EncryptBuffer(checkBlock.data(), static_cast<int64_t>(checkBlock.size()));
            return;
        }
        if (!session.RequestPassword()) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    }
}

std::string TDataTable::GetPassword() const { return Password->Text(); }

void TDataTable::EncryptBuffer(uint8_t* buffer, int64_t length) {
    if (Password->CipherContext() == nullptr) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    GetSession().Engine().EncryptBuffer(Password->CipherContext(), buffer, length);
}

void TDataTable::DecryptBuffer(uint8_t* buffer, int64_t length) {
    if (Password->CipherContext() == nullptr) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    GetSession().Engine().DecryptBuffer(Password->CipherContext(), buffer, length);
}

bool TDataTable::EncryptBuffers(uint8_t* area, int64_t length, int32_t count) {
    if (Password->CipherContext() == nullptr) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    return GetSession().Engine().EncryptBuffers(Password->CipherContext(), area, length, count);
}

bool TDataTable::DecryptBufferPart(const uint8_t* enciphered, int64_t from, int64_t to, uint8_t* plain) {
    if (Password->CipherContext() == nullptr) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    return GetSession().Engine().DecryptBufferPart(Password->CipherContext(), enciphered, from, to, plain);
}

bool TDataTable::DecryptBufferBlocks(const uint8_t* enciphered, int64_t length, const uint32_t* offsets,
                                     std::size_t count, uint8_t* plain) {
    if (Password->CipherContext() == nullptr) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
    return GetSession().Engine().DecryptBufferBlocks(Password->CipherContext(), enciphered, length, offsets, count,
                                                     plain);
}

void TDataTable::SetDataHeaderInfo(int32_t localeID, uint16_t userMajorVersion, uint16_t userMinorVersion,
                                   bool encrypted, const std::string& password, const std::string& description,
                                   int32_t indexPageSize, int32_t blobBlockSize, int32_t lastAutoInc) {
    TDigest check{};
    if (encrypted) SetCreationPassword(password, check);
    DataFile->SetHeaderInfo(localeID, userMajorVersion, userMinorVersion, encrypted, check, description,
                            indexPageSize, blobBlockSize, lastAutoInc);
}

// --- Accessors --------------------------------------------------------------------------------------

void TDataTable::CopyBlobHeader(uint8_t* dest) const {
    if (HasBlobFields()) BlobFile->CopyHeader(dest);
}

void TDataTable::SetFreeBlobBlock(int32_t block) {
    if (HasBlobFields()) BlobFile->SetFreeBlock(block);
}

std::unique_ptr<TBuffer> TDataTable::NewRecordBuffer() {
    std::unique_ptr<TBuffer> record = DataFile->CreateBuffer();
    record->Clear(0);
    return record;
}

std::unique_ptr<TBuffer> TDataTable::NewPage(int32_t indexNumber) {
    std::unique_ptr<TBuffer> page = IndexFile->CreateBuffer();
    page->Clear(indexNumber);
    return page;
}

// The blocks a cursor reads lie inside their file: a number past the last
// one comes from damage (an index entry, a chain link, a header), and the
// cache would otherwise hand out the block after the last as a new, empty one.
bool TDataTable::GetRecordBlock(TCursorServices* cursor, int32_t recordNumber, int32_t direction,
                                bool readAhead, TRecord*& record) {
    TBuffer* buffer = nullptr;
    record = nullptr;
    if (recordNumber > DataFile->GetBlockCount()) DataFile->RaiseBufferError();
    if (!DataFile->GetBlock(cursor, 0, recordNumber, readAhead, direction, buffer)) return false;
    record = static_cast<TRecord*>(buffer);
    return true;
}

bool TDataTable::GetIndexPage(TCursorServices* cursor, int32_t indexNumber, int32_t pageNumber,
                              TBuffer*& page) {
    page = nullptr;
    if (pageNumber > IndexFile->GetBlockCount()) IndexFile->RaiseBufferError();
    return IndexFile->GetBlock(cursor, indexNumber, pageNumber, false, DirectionNone, page);
}

bool TDataTable::GetBlobBlock(TCursorServices* cursor, int32_t blockNumber, int32_t direction, bool readAhead,
                              TBlock*& block) {
    TBuffer* buffer = nullptr;
    block = nullptr;
    if (blockNumber > BlobFile->GetBlockCount()) BlobFile->RaiseBufferError();
    if (!BlobFile->GetBlock(cursor, 0, blockNumber, readAhead, direction, buffer)) return false;
    block = static_cast<TBlock*>(buffer);
    return true;
}

}  // namespace vesora
