// The database directory: its catalogue of open tables, table file
// operations, transactions, handlers and the registry of its cursors and
// statements.
#include "engine/core/data_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/directory_callback_answers.h"
#include "engine/core/field_types.h"
#include "engine/core/first_failure.h"
#include "engine/core/os_services.h"
#include "engine/core/statement_base.h"
#include "engine/core/text_routines.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// What a table leaves behind when CloseTable drops it from the catalogue, so that a later
// OpenTable of the same name can take it up again. ParkKeptSlots fills an entry by moving images
// out of the closing table, and OfferParkedSlots moves them on into the new one. There is at most
// one entry for a name.
struct TDataDirectory::TParkedSlots {
    std::string Name;
    TDataFile::TKeptSlots Slots;
    TIndexFile::TKeptPages Pages;
};

// The base name is taken out before the cut, so MaxTableNameLength limits the name itself and not
// a path in front of it.
std::string NormalTableName(const TDataEngine& engine, std::string_view name) {
    return Utf8Left(vdblb::ExtractBaseFileName(name, engine.Settings().TableDataExtension), MaxTableNameLength);
}

// --- Life ------------------------------------------------------------------------------------------

TDataDirectory::TDataDirectory(TDataSession& session, const std::string& databaseName, const std::string& path,
                               bool lockFileWhenNeeded)
    : Session(session), DatabaseName(Utf8Left(databaseName, MaxDatabaseNameLength)), Path(path) {
    // A longer path would name another directory once cut: refused.
    if (Path.size() > MaxDirectoryPathLength) {
        // No system call has failed here, so errno is set by hand for SetLastOSError to pick up
        // and turn into the code that is raised.
        errno = ENAMETOOLONG;
        TDataEngine& engine = Session.Engine();
        engine.RaiseError(engine.SetLastOSError(), {.DatabaseName = DatabaseName, .TableName = Path});
    }
    // Only a local directory gets past this point and has a lock file to wait for. With
    // lockFileWhenNeeded the file stays unopened until IsReadOnly or Locks first asks.
    if (IsRemote()) return;
    LockFileWaits_ = true;
    if (!lockFileWhenNeeded) OpenLockFile();
}

// The members change only after Open has succeeded. If it throws, the local pointer frees the
// half-made locks and LockFileWaits_ stays true, so the next caller tries again; after a success
// further calls return at once.
void TDataDirectory::OpenLockFile() {
    if (!LockFileWaits_) return;
    auto locks = std::make_unique<TDataDirectoryLocks>(*this, Session.Engine());
    locks->Open();
    ReadOnly_ = locks->NoLocking();
    Locks_ = std::move(locks);
    LockFileWaits_ = false;
}

// The alternative to OpenLockFile: whichever succeeds first clears LockFileWaits_ and turns the
// other into a no-op. It therefore has an effect only before the first call of IsReadOnly or
// Locks.
void TDataDirectory::OpenReadOnlyWithoutLockFile() {
    if (!LockFileWaits_) return;
    auto locks = std::make_unique<TDataDirectoryLocks>(*this, Session.Engine());
    locks->OpenWithoutLockFile();
    ReadOnly_ = true;
    Locks_ = std::move(locks);
    LockFileWaits_ = false;
}

// ReadOnly_ is settled by opening the lock file, so this question may do file work and may throw.
// Code that reads the member directly has to run after this has been called.
bool TDataDirectory::IsReadOnly() {
    OpenLockFile();
    return ReadOnly_;
}

TDataDirectoryLocks* TDataDirectory::Locks() {
    OpenLockFile();
    return Locks_.get();
}

// The order matters: the rollback needs the tables and locks still in place, statements and
// cursors go before the tables, and the locks go after the last table has closed. An exception
// must not leave a destructor, so a failing rollback is swallowed.
TDataDirectory::~TDataDirectory() {
    try {
        if (!IsRemote()) RollbackTrans(true);
    } catch (...) {
        // The tables drop their pending changes as they close.
    }
    while (!Statements_.empty()) {
        // The statement leaves the list and loses its Directory_ before the delete, so its
        // destructor does not call RemoveStatement on a directory that is being taken down.
        TStatementBase* statement = Statements_.back();
        Statements_.pop_back();
        statement->Directory_ = nullptr;
        delete statement;
    }
    while (!Cursors_.empty()) {
        // Taken off the list before the delete, so a RemoveCursor call made while the cursor goes
        // finds nothing to erase and the loop still moves on.
        TCursorServices* cursor = Cursors_.back();
        Cursors_.pop_back();
        delete cursor;
    }
    // These are plain pointers to tables that Tables_ owns, so they are cleared before the owners
    // are destroyed.
    TransactionTables_.clear();
    while (!Tables_.empty()) Tables_.pop_back();
    Locks_.reset();
    TriggerDatabase.reset();
}

// --- Names --------------------------------------------------------------------------------------------

std::string TDataDirectory::GetDatabaseName() const {
    // A remote or server session shows the name it was given; a local one shows its path without
    // one trailing separator, so "/data/shop/" becomes "/data/shop".
    if (IsRemote() || Session.IsServerSession()) return DatabaseName;
    std::string name = Path;
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    return name;
}

bool TDataDirectory::IsInMemory() const { return vdblb::IsInMemoryDatabase(DatabaseName); }

bool TDataDirectory::IsRemote() const { return Session.Remote(); }

// Path and file name are joined with nothing between them, so the path of a folder has to end in
// its own separator.
std::string TDataDirectory::TableFileName(const std::string& tableName, const std::string& extension) const {
    return Path + vdblb::ChangeOrAddFileExt(tableName, Session.Engine().Settings().TableDataExtension, extension);
}

void TDataDirectory::RaiseError(uint16_t code, const std::string& tableName) const {
    Session.Engine().RaiseError(code, {.DatabaseName = GetDatabaseName(), .TableName = tableName});
}

// --- Table files ----------------------------------------------------------------------------------------

void TDataDirectory::GetTableNames(std::vector<std::string>& list) {
    list.clear();
    if (IsRemote()) {
        // The answer is a count followed by that many texts, and it has to be read in that order.
        // The TCallbackAnswers object must outlive Execute, which is handed its address.
        TRemoteCall call(Session, REQUEST_GETTABLENAMES);
        call.AddInt32(RemoteHandle);
        TCallbackAnswers answers(*this);
        call.Execute(&answers);
        const int32_t count = call.ReadInt32();
        for (int32_t i = 0; i < count; ++i) list.push_back(call.ReadText());
        return;
    }
    const std::string& extension = Session.Engine().Settings().TableDataExtension;
    Session.Engine().ListFiles(IsInMemory(), Path + "*" + extension, list, false);
}

bool TDataDirectory::TableExists(const std::string& name, bool temporary) {
    if (IsRemote()) {
        TRemoteCall call(Session, REQUEST_TABLEEXISTS);
        call.AddInt32(RemoteHandle).AddText(name);
        TCallbackAnswers answers(*this);
        call.Execute(&answers);
        return call.ReadBool();
    }
    // A replacement of the table's files that was cut short is finished first, so that the check
    // below looks at the files as they stand afterwards.
    if (!temporary) FinishInterruptedReplacement(name);
    const TEngineSettings& s = Session.Engine().Settings();
    return Session.Engine().FileExists(TableFileName(name, temporary ? s.TableDataTempExtension : s.TableDataExtension),
                                       IsInMemory());
}

// The name is made of at most five leading digits of the thread id and a counter: thread 1234567
// tries "123450", then "123451", each with the table extension. Nothing is reserved, so the name
// counts as free only until someone creates it. In a remote session each try is a call to the
// server.
std::string TDataDirectory::GetTempTableName() {
    const std::string prefix = std::to_string(vdblb::GetThreadId()).substr(0, 5);
    const std::string& extension = Session.Engine().Settings().TableDataExtension;
    for (uint32_t n = 0;; ++n) {
        std::string candidate = prefix + std::to_string(n) + extension;
        if (!TableExists(candidate, true)) return candidate;
    }
}

// --- The catalogue ------------------------------------------------------------------------------------------

bool TDataDirectory::FindTable(const std::string& name, std::size_t& index) const {
    // A binary search over the half-open range from low to high, which relies on Tables_ being
    // sorted by CompareTableEntryName. On a miss, index is the place where the name has to be
    // inserted to keep that order. With three entries and a name that belongs after the second,
    // middle is 1, low becomes 2, middle is 2, high becomes 2, and index is 2.
    std::size_t low = 0;
    std::size_t high = Tables_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int order = vdben::CompareTableEntryName(Tables_[middle]->Name, name);
        if (order == 0) {
            index = middle;
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    index = low;
    return false;
}

TDataTable* TDataDirectory::FindTable(const std::string& name) const {
    std::size_t index = 0;
    return FindTable(name, index) ? Tables_[index].get() : nullptr;
}

void TDataDirectory::CheckWritable(const std::string& tableName) {
    if (IsReadOnly()) RaiseError(VDB_OSEACCES, tableName);
}

// Serves three cases: an entry that is in use or kept open is shared, an idle entry is opened
// afresh under the new options, and an unknown name gets a new table. The pointer returned belongs
// to Tables_ and is good until the entry is erased.
TDataTable* TDataDirectory::OpenTable(const std::string& name, const std::string& displayName,
                                      const TTableOpenOptions& options) {
    const bool exclusive = options.Exclusive;
    const bool internal = options.Internal;
    const bool checkHeaders = options.CheckHeaders;
    const bool checkCount = options.CheckRecordCount;
    const bool resultCursor = options.ResultCursor;
    const bool statementCursor = options.StatementCursor;
    auto userRule = [&](TDataTable& table) {
        // A user is counted when the two flags are equal, that is when both or neither are set.
        // CloseTable releases the user by the same test, so the two have to change together or the
        // count drifts.
        if (resultCursor == statementCursor) table.AddUser();
    };
    auto joinTransaction = [&](TDataTable& table) {
        // Brings a table opened after StartTrans into a running transaction over the whole
        // database. A restricted transaction keeps to its list, and tables opened for a result
        // cursor or with exclusions stay out.
        if (InTransaction_ && !Restricted_ && !resultCursor && table.TransactionExclusions == 0)
            table.StartTransaction();
    };
    std::size_t index = 0;
    if (FindTable(name, index)) {
        TDataTable& table = *Tables_[index];
        // An internal caller gets the entry as it stands, with no further open and no user
        // counted.
        if (internal) return &table;
        // The mark is cleared as it is read, so it serves one reopening. A table so marked skips
        // the sharing branch even while its open count is above zero, and takes its Exclusive and
        // Temporary from this call.
        const bool justMade = std::exchange(table.KeptForReopen, false);
        if (!justMade && (table.OpenCount() > 0 || table.InTransaction() || KeepTablesOpen)) {
            // Exclusive use on either side refuses the open, with one exception: a table with no
            // opens left that only its transaction still holds can be opened again.
            if ((table.Exclusive || exclusive) && (table.OpenCount() > 0 || !table.InTransaction()))
                RaiseError(VDB_OSEACCES, name);
            table.Open(false, checkHeaders, checkCount);
            userRule(table);
            return &table;
        }
        table.Exclusive = exclusive;
        table.Temporary = options.Temporary;
        if (justMade) table.TakeTemporaryAttribute();
        table.Open(false, checkHeaders, checkCount);
        try {
            userRule(table);
            joinTransaction(table);
        } catch (...) {
            // The open is undone by force when a later step fails, so the caller does not leave a
            // count behind that nobody will give back. The entry itself stays in the catalogue.
            table.Close(true, false);
            throw;
        }
        return &table;
    }
    if (!options.Temporary) FinishInterruptedReplacement(name);
    auto table = std::make_unique<TDataTable>(*this);
    table->Name = name;
    table->DisplayName = displayName;
    table->Exclusive = exclusive;
    table->Temporary = options.Temporary;
    table->ReadOnly = IsReadOnly();
    // Has to come after Name is set, since parked images are matched by name, and before Open, so
    // that the files have the images at hand when they open.
    OfferParkedSlots(*table);
    table->Open(internal, checkHeaders, checkCount);
    if (!internal) userRule(*table);
    joinTransaction(*table);
    // The table enters the catalogue only after every step above has succeeded; on an exception
    // the local pointer frees it. The insertion moves the owning pointers and not the tables, so
    // pointers to other tables stay valid.
    Tables_.insert(Tables_.begin() + static_cast<std::ptrdiff_t>(index), std::move(table));
    return Tables_[index].get();
}

// Works in two stages: the open count goes down, then the entry is dropped if nothing holds it any
// more. The address is compared as well as the name, so a table object that is not the catalogue's
// own is refused.
void TDataDirectory::CloseTable(TDataTable& table, const TTableCloseOptions& options) {
    const bool force = options.Force;
    std::size_t index = 0;
    if (!FindTable(table.Name, index) || Tables_[index].get() != &table)
        RaiseError(VDB_OSENOENT, table.GetMessageTableName());
    if (options.Internal) {
        table.Close(force, true);
        if (table.OpenCount() > 0 || table.InTransaction()) return;
    } else {
        if (table.OpenCount() > 0) table.Close(force, false);
        // A table whose last cursor closes inside a transaction stays here with an open count of
        // 0, because its changes are still pending; CloseUnusedTables removes it when the
        // transaction ends. Exclusive tables are not held by KeepTablesOpen.
        if (table.OpenCount() > 0 || table.InTransaction() || (KeepTablesOpen && !table.Exclusive) ||
            table.KeptForReopen) {
            if (options.ResultCursor == options.StatementCursor) table.ReleaseUser();
            return;
        }
    }
    // The plain pointer goes first, and the images are taken while the table still lives. The last
    // line destroys the table, so the reference must not be used after it.
    std::erase(TransactionTables_, &table);
    ParkKeptSlots(table);
    Tables_.erase(Tables_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TDataDirectory::ParkKeptSlots(TDataTable& table) {
    if (IsRemote()) return;
    TDataFile::TKeptSlots slots = table.GetDataFile().TakeKeptSlots();
    TIndexFile::TKeptPages pages = table.GetIndexFile().TakeKeptPages();
    // The earlier entry of this name goes even when the table brings nothing new, so images older
    // than this close are not offered later. The new entry is added at the end, which makes it the
    // youngest.
    std::erase_if(Parked_, [&](const auto& parked) { return vdben::CompareTableEntryName(parked->Name, table.Name) == 0; });
    if (slots.Empty() && pages.Plain.Pages.empty()) return;
    Parked_.push_back(std::make_unique<TParkedSlots>(TParkedSlots{table.Name, std::move(slots), std::move(pages)}));
    // Parked images take no more than one open table may keep: its slots,
    // its scans' blocks, its index's plain pages. The oldest go first.
    const TDataEngine& engine = Session.Engine();
    std::size_t slotBytes = 0, scanBytes = 0, pageBytes = 0;
    for (const auto& parked : Parked_) {
        slotBytes += parked->Slots.Bytes;
        scanBytes += parked->Slots.ScanBytes();
        pageBytes += parked->Pages.Plain.Bytes;
    }
    // One total over its limit is enough to drop the oldest entry with all its images. With a slot
    // limit of 100 and entries of 60, 30 and 40, the sum is 130; the 60 goes and 70 remains. An
    // entry too large on its own is dropped too, even if it was just parked.
    while (!Parked_.empty() && (slotBytes > engine.KeptSlotBytes() || scanBytes > engine.KeptScanBlockBytes() ||
                                pageBytes > engine.KeptScanBlockBytes())) {
        const TParkedSlots& oldest = *Parked_.front();
        slotBytes -= oldest.Slots.Bytes;
        scanBytes -= oldest.Slots.ScanBytes();
        pageBytes -= oldest.Pages.Plain.Bytes;
        Parked_.erase(Parked_.begin());
    }
}

void TDataDirectory::OfferParkedSlots(TDataTable& table) {
    const auto found = std::find_if(Parked_.begin(), Parked_.end(), [&](const auto& parked) {
        return vdben::CompareTableEntryName(parked->Name, table.Name) == 0;
    });
    if (found == Parked_.end()) return;
    table.GetDataFile().OfferKeptSlots(std::move((*found)->Slots));
    table.GetIndexFile().OfferKeptPages(std::move((*found)->Pages));
    // The images have been moved out, so the entry is spent and must not be offered a second time.
    Parked_.erase(found);
}

namespace {

// Closes a table's files for a file operation, whatever the directory's
// rule of keeping tables open.
void CloseForFileOperation(TDataDirectory& directory, TDataTable& table) {
    // The flag is off only while Close runs and is put back on both ways out, so a failing close
    // does not change the directory's setting.
    const bool keep = directory.KeepTablesOpen;
    directory.KeepTablesOpen = false;
    try {
        table.Close(true, false);
    } catch (...) {
        directory.KeepTablesOpen = keep;
        throw;
    }
    directory.KeepTablesOpen = keep;
}

}  // namespace

TDataTable* TDataDirectory::CreateTable(const std::string& name, bool temporary,
                                        const TTableFileDefinition& definition) {
    // A nameless table needs the folder only once it outgrows memory: its
    // files ask for it then (TDataTable::CreateFiles), and until then a
    // folder that cannot be written is no reason to refuse it.
    const bool nameless = definition.Nameless && temporary && !IsRemote() && !IsInMemory();
    if (!nameless) CheckWritable(name);
    std::size_t index = 0;
    if (FindTable(name, index)) {
        TDataTable& table = *Tables_[index];
        if (table.OpenCount() > 0 || table.InTransaction()) RaiseError(VDB_OSEACCES, name);
        // A table kept open by the directory lets go of its files first.
        CloseForFileOperation(*this, table);
        table.Exclusive = true;
        table.Temporary = temporary;
        try {
            table.CreateFiles(definition);
        } catch (...) {
            // The previous files are already closed and the new ones did not come about, so the
            // entry is dropped rather than left for a later OpenTable to find.
            Tables_.erase(Tables_.begin() + static_cast<std::ptrdiff_t>(index));
            throw;
        }
        return &table;
    }
    if (!temporary) FinishInterruptedReplacement(name);
    auto table = std::make_unique<TDataTable>(*this);
    table->Name = name;
    table->Exclusive = true;
    table->Temporary = temporary;
    table->ReadOnly = false;  // the directory is writable, or the table nameless
    table->CreateFiles(definition);
    Tables_.insert(Tables_.begin() + static_cast<std::ptrdiff_t>(index), std::move(table));
    return Tables_[index].get();
}

void TDataDirectory::DeleteTable(const std::string& name) {
    CheckWritable(name);
    std::size_t index = 0;
    if (!FindTable(name, index)) {
        // A table outside the catalogue is deleted through a short-lived object that carries just
        // the name; it never enters Tables_.
        TDataTable table(*this);
        table.Name = name;
        table.DeleteFiles();
        return;
    }
    TDataTable& table = *Tables_[index];
    if (table.OpenCount() > 0 || table.InTransaction()) RaiseError(VDB_OSEACCES, name);
    CloseForFileOperation(*this, table);
    table.DeleteFiles();
    std::erase(TransactionTables_, &table);
    Tables_.erase(Tables_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TDataDirectory::RenameTable(const std::string& oldName, TDataDirectory& target, const std::string& newName,
                                 bool toBackup) {
    CheckWritable(oldName);
    std::size_t index = 0;
    if (!FindTable(oldName, index)) {
        TDataTable table(*this);
        table.Name = oldName;
        table.RenameFiles(target, newName, toBackup);
        return;
    }
    TDataTable& table = *Tables_[index];
    if (table.OpenCount() > 0 || table.InTransaction()) RaiseError(VDB_OSEACCES, oldName);
    CloseForFileOperation(*this, table);
    table.RenameFiles(target, newName, toBackup);
    // The table is taken out so that it survives the erase. This leaves a null entry, which has to
    // go before the next FindTable, since the search dereferences each entry it probes.
    std::unique_ptr<TDataTable> moved = std::move(Tables_[index]);
    Tables_.erase(Tables_.begin() + static_cast<std::ptrdiff_t>(index));
    std::erase(TransactionTables_, moved.get());
    // The closed table object follows its files when they stay in this
    // database under a table name; otherwise it goes.
    if (&target != this || toBackup) return;
    // A new name means a new place in the sorted catalogue, so the search is repeated. If the name
    // already has an entry, that one stays and the moved object is freed on return.
    moved->Name = NormalTableName(Session.Engine(), newName);
    std::size_t place = 0;
    if (FindTable(moved->Name, place)) return;
    Tables_.insert(Tables_.begin() + static_cast<std::ptrdiff_t>(place), std::move(moved));
}

// Makes the directory let go of a table's files so that the caller can work on them. A name not in
// the catalogue is no error, and unlike CloseTable this parks no images.
void TDataDirectory::ReleaseTableFiles(const std::string& name) {
    std::size_t index = 0;
    if (!FindTable(name, index)) return;
    TDataTable& table = *Tables_[index];
    if (table.OpenCount() > 0 || table.InTransaction()) RaiseError(VDB_OSEACCES, name);
    CloseForFileOperation(*this, table);
    std::erase(TransactionTables_, &table);
    Tables_.erase(Tables_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TDataDirectory::CloseUnusedTables() {
    // Runs backward because CloseTable may erase the entry: dropping entry 4 leaves 0 to 3 where
    // they were. The bounds check covers the case that more than one entry went during a close.
    for (std::size_t i = Tables_.size(); i-- > 0;) {
        if (i >= Tables_.size()) continue;
        TDataTable& table = *Tables_[i];
        if (table.OpenCount() == 0) CloseTable(table, {.Force = true});
    }
}

// --- Transactions -------------------------------------------------------------------------------------------

void TDataDirectory::StartTrans(bool localOnly, const std::vector<std::string>& tables) {
    // Transactions do not nest: a second start, like one on a read-only directory, returns
    // quietly. For a local directory this call of IsReadOnly also makes sure that Locks_ exists
    // before it is used below.
    if (InTransaction_ || IsReadOnly()) return;
    const bool local = !IsRemote();
    // The server starts first. If it refuses, the exception leaves before any local state has
    // changed.
    if (!local && !localOnly) {
        TRemoteCall call(Session, REQUEST_STARTTRANS);
        call.AddInt32(RemoteHandle);
        // The list is sent only to servers that know it, since an older one does not expect these
        // values in the request.
        if (GetServerVersion() >= ServerVersionTableLists) {
            call.AddInt32(static_cast<int32_t>(tables.size()));
            for (const std::string& name : tables) call.AddText(name);
        }
        TCallbackAnswers answers(*this);
        call.Execute(&answers);
    }
    if (!tables.empty()) {
        Restricted_ = true;
        TransactionTables_.clear();
        try {
            std::vector<std::string> names;
            for (const std::string& name : tables) {
                names.push_back(NormalTableName(Session.Engine(), name));
                // InTransaction_ is still false, so OpenTable does not start the table's
                // transaction. That is left to the loop after the sort, which does it in lock
                // order.
                OpenTable(name, "", {.Internal = true});
            }
            // Walking the catalogue instead of the names enters a table once even if the list has
            // it twice, say as "orders" and "ORDERS".
            for (const auto& table : Tables_) {
                const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
                    return vdblb::CompareNoCase(table->Name, name) == 0;
                });
                if (listed) TransactionTables_.push_back(table.get());
            }
            // Transaction bytes in ascending slot order, so that two
            // transactions never wait for each other crosswise.
            auto slot = [](const TDataTable* table) {
                return table->LockEntry() != nullptr ? static_cast<int64_t>(table->LockEntry()->Slot) : vdben::NoLockSlot;
            };
            // Slots 7, 2 and 5 are started as 2, 5, 7. The sort is stable, so tables without a
            // lock entry, which all compare as NoLockSlot, keep their catalogue order.
            std::stable_sort(TransactionTables_.begin(), TransactionTables_.end(),
                             [&](const TDataTable* a, const TDataTable* b) {
                                 return vdben::CompareTableLockSlots(slot(a), slot(b)) < 0;
                             });
            for (TDataTable* table : TransactionTables_) table->StartTransaction();
        } catch (...) {
            // Undone in reverse, including tables whose start was never reached. Each failure is
            // swallowed so that the others get their turn, and the first error is the one thrown
            // on.
            for (auto it = TransactionTables_.rbegin(); it != TransactionTables_.rend(); ++it) {
                try {
                    (*it)->RollbackTransaction();
                } catch (...) {
                }
            }
            TransactionTables_.clear();
            InTransaction_ = false;
            try {
                CloseUnusedTables();
            } catch (...) {
            }
            throw;
        }
        InTransaction_ = true;
        return;
    }
    Restricted_ = false;
    // Taken before any table starts and outside the try block: if the lock is refused, there is
    // nothing to undo.
    if (local) Locks_->TransLockAll();
    try {
        for (const auto& table : Tables_)
            if (table->TransactionExclusions == 0) table->StartTransaction();
    } catch (...) {
        for (const auto& table : Tables_) {
            try {
                table->RollbackTransaction();
            } catch (...) {
            }
        }
        if (local) {
            try {
                Locks_->TransUnlockAll();
            } catch (...) {
            }
        }
        InTransaction_ = false;
        throw;
    }
    InTransaction_ = true;
}

// With endTransaction false the changes are written but the transaction goes on: InTransaction_,
// the table list and the transaction locks all stay.
void TDataDirectory::CommitTrans(bool forceFlush, bool endTransaction, bool localOnly) {
    if (!InTransaction_ || ReadOnly_) return;
    const bool local = !IsRemote();
    if (!local && !localOnly) {
        TRemoteCall call(Session, REQUEST_COMMITTRANS);
        call.AddInt32(RemoteHandle).AddBool(endTransaction).AddBool(forceFlush);
        TCallbackAnswers answers(*this);
        call.Execute(&answers);
    }
    if (Restricted_) {
        // A restricted transaction took no lock on the whole database, so none is taken or
        // released here. The tables go in the reverse of the order they were started in.
        for (auto it = TransactionTables_.rbegin(); it != TransactionTables_.rend(); ++it)
            (*it)->CommitTransaction(forceFlush, endTransaction);
    } else {
        // No other process or session reads any table of the database while
        // the changes are written.
        if (local) Locks_->WriteLockAll();
        try {
            for (auto it = Tables_.rbegin(); it != Tables_.rend(); ++it)
                (*it)->CommitTransaction(forceFlush, endTransaction);
        } catch (...) {
            // Only the write lock is given back. InTransaction_ and the transaction lock stay, so
            // the caller can still call RollbackTrans after a failed commit.
            if (local) {
                try {
                    Locks_->WriteUnlockAll();
                } catch (...) {
                }
            }
            throw;
        }
        if (local) {
            Locks_->WriteUnlockAll();
            if (endTransaction) Locks_->TransUnlockAll();
        }
    }
    if (endTransaction) {
        InTransaction_ = false;
        // Cleared before CloseUnusedTables, which may destroy the tables these pointers lead to.
        TransactionTables_.clear();
        CloseUnusedTables();
    }
}

void TDataDirectory::RollbackTrans(bool localOnly) {
    if (!InTransaction_ || ReadOnly_) return;
    const bool local = !IsRemote();
    if (!local && !localOnly) {
        TRemoteCall call(Session, REQUEST_ROLLBACKTRANS);
        call.AddInt32(RemoteHandle);
        TCallbackAnswers answers(*this);
        call.Execute(&answers);
    }
    // Every table is rolled back even when one of them fails; the first
    // failure is reported afterwards.
    TFirstFailure failures;
    if (Restricted_) {
        for (auto it = TransactionTables_.rbegin(); it != TransactionTables_.rend(); ++it)
            failures.Attempt([&] { (*it)->RollbackTransaction(); });
    } else {
        for (auto it = Tables_.rbegin(); it != Tables_.rend(); ++it) failures.Attempt([&] { (*it)->RollbackTransaction(); });
        // Attempted whatever happened to the tables, so that a failed rollback does not leave
        // other users locked out.
        if (local) failures.Attempt([&] { Locks_->TransUnlockAll(); });
    }
    InTransaction_ = false;
    TransactionTables_.clear();
    failures.Attempt([&] { CloseUnusedTables(); });
    // Comes last, when the flag and the list are already cleared, so the directory can start a new
    // transaction even if this throws.
    failures.Raise();
}

void TDataDirectory::CommitIfActive() {
    if (InTransaction_) CommitTrans(true, true, false);
}

// --- Cursors, statements, handlers -----------------------------------------------------------------------

void TDataDirectory::AddCursor(TCursorServices* cursor) {
    // A cursor must not be listed twice, because the directory's destructor deletes each entry.
    if (std::find(Cursors_.begin(), Cursors_.end(), cursor) == Cursors_.end()) Cursors_.push_back(cursor);
}

void TDataDirectory::RemoveCursor(TCursorServices* cursor) { std::erase(Cursors_, cursor); }

void TDataDirectory::AddStatement(TStatementBase* statement) {
    if (std::find(Statements_.begin(), Statements_.end(), statement) == Statements_.end())
        Statements_.push_back(statement);
}

void TDataDirectory::RemoveStatement(TStatementBase* statement) { std::erase(Statements_, statement); }

void TDataDirectory::ReportProgress(const std::string& text, int32_t percent) {
    if (!ProgressHandler.Installed()) return;
    if (IsRemote()) {
        ProgressHandler.Proc(ProgressHandler.Context, text, percent);
        return;
    }
    const TEngineSettings& s = Session.Engine().Settings();
    // With ".dat" as the data extension, "/db/orders.dat" is cut to "orders.dat" and shown as
    // "orders (data)". A name without a dot, or with an extension other than these three, is not
    // reported at all.
    const std::size_t cut = text.find_last_of("\\/:");
    const std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return;
    const std::string extension = name.substr(dot);
    const std::string base = name.substr(0, dot);
    std::string shown;
    if (vdblb::CompareNoCase(extension, s.TableDataExtension) == 0)
        shown = base + " (data)";
    else if (vdblb::CompareNoCase(extension, s.TableIndexExtension) == 0)
        shown = base + " (indexes)";
    else if (vdblb::CompareNoCase(extension, s.TableBlobExtension) == 0)
        shown = base + " (BLOBs)";
    else
        return;
    ProgressHandler.Proc(ProgressHandler.Context, shown, percent);
}

void TDataDirectory::Log(const std::string& text) {
    if (LogHandler.Installed()) LogHandler.Proc(LogHandler.Context, text);
}

// Replaces the context in the directory's own handlers, where installed, and then in all its
// cursors and statements, so that none is left calling into the thread object used before.
void TDataDirectory::SetServerThread(void* context) {
    if (ProgressHandler.Installed()) ProgressHandler.Context = context;
    if (LogHandler.Installed()) LogHandler.Context = context;
    for (TCursorServices* cursor : Cursors_) cursor->SetHandlerContext(context);
    for (TStatementBase* statement : Statements_) statement->SetHandlerContext(context);
}

int32_t TDataDirectory::GetProgressStep() const { return Session.GetProgressStepPercent(); }

int32_t TDataDirectory::GetServerVersion() const { return Session.RemoteEngineVersion; }

// --- The statement base ----------------------------------------------------------------------------------

TStatementBase::TStatementBase(TDataDirectory& directory) : Directory_(&directory) { directory.AddStatement(this); }

TStatementBase::~TStatementBase() {
    // A null Directory_ means the directory itself is deleting this statement and has already
    // unlisted it. Otherwise the entry must go now, or the directory would delete the statement a
    // second time.
    if (Directory_ != nullptr) Directory_->RemoveStatement(this);
}

}  // namespace vesora
