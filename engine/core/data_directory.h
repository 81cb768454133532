// A database as one session sees it: a directory on disk, or the in-memory
// database named "Memory". The directory object keeps the catalogue of the
// tables open in it (one TDataTable per table, shared by the cursors), the
// cursors and SQL statements working in it, the directory's lock file, the
// transaction state, and the handlers that receive progress and log texts.
// It offers the table-level file operations (create, delete, rename, exists,
// list, temporary name) and the transactions.
//
// Transactions are buffered: the changes of the tables in a transaction stay
// in their block caches until commit writes them under write locks, and
// rollback drops them. There is no journal. A commit writes the tables one
// after the other; when one fails, the tables written before it are
// committed and the others still hold their changes, so a commit is not
// atomic across tables. A whole-database transaction holds the lock file's
// whole-database transaction range; a restricted one holds the listed
// tables' transaction bytes, taken in ascending slot order.
//
// A directory of a remote session holds no files and no lock file: each
// operation is a request to the server, identified by the server's handle.
// The session creates, shares (UseCount) and frees directory objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/cursor_services.h"
#include "engine/core/directory_locks.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/safe_object.h"

namespace vesora {

class TDataEngine;
class TDataSession;
class TDataTable;
class TStatementBase;
struct TTableFileDefinition;

inline constexpr std::size_t MaxDatabaseNameLength = 60;
inline constexpr std::size_t MaxDirectoryPathLength = 255;
inline constexpr std::size_t MaxTableNameLength = 60;
// The mark a replacement of a table's files leaves beside them while it runs.
inline constexpr const char* ReplacementMarkExtension = ".rpl";

// A table name as the catalogue keeps it: the file name part without the
// data extension, at most 60 characters.
std::string NormalTableName(const TDataEngine& engine, std::string_view name);

// How a table is opened through the directory. ResultCursor and
// StatementCursor are the SQL layer's marks (a statement's result, a
// statement's source table); an internal open neither counts nor checks.
struct TTableOpenOptions {
    bool Exclusive = false;
    bool Temporary = false;  // the temporary-table extensions
    bool ResultCursor = false;
    bool StatementCursor = false;
    bool Internal = false;
    bool CheckHeaders = true;  // the open-time header checks (off for repair)
    // With them, the header's record count against the slots and the indexes
    // (cursors: they count, walk and append by it).
    bool CheckRecordCount = false;
};

// How a table is let go; the marks are those it was opened with.
struct TTableCloseOptions {
    bool Force = false;
    bool ResultCursor = false;
    bool StatementCursor = false;
    bool Internal = false;
};

// Progress of a long operation (a text and a percentage) and log lines.
using TDirectoryProgressRoutine = void(void* context, const std::string& text, int32_t percent);
using TDirectoryLogRoutine = void(void* context, const std::string& text);

class TDataDirectory : public TSafeObject, public TLockingDirectory {
public:
    // Keeps the first 60 characters of the database name and the path as
    // given (a path longer than 255 bytes raises VDB_OSUNKNOWN); a local directory
    // opens its lock file, and is read-only when the lock file cannot be used.
    // With lockFileWhenNeeded, a local directory opens its lock file, and
    // gives its read-only verdict, only when something first needs either
    // (see IsReadOnly and Locks): a folder that only holds nameless results
    // in memory is never touched on disk.
    TDataDirectory(TDataSession& session, const std::string& databaseName, const std::string& path,
                   bool lockFileWhenNeeded = false);
    // Rolls a local transaction back, then frees the statements, the cursors
    // (each unregisters itself), the tables and the lock file.
    ~TDataDirectory() override;

    TDataSession& Session;
    int32_t RemoteHandle = 0;
    std::string DatabaseName;
    std::string Path;  // with a trailing delimiter; empty for the in-memory database without an area
    bool KeepTablesOpen = false;
    // Inside a server: the rights (bit n = right n) of the session's user on
    // the database, set when the server opens it for a client; every right
    // for any other directory.
    uint32_t ServerRights = UINT32_MAX;

    // --- Names ---------------------------------------------------------------------------------
    // For messages: the database name for a remote or server-side session,
    // else the path without its trailing delimiter.
    std::string GetDatabaseName() const override;
    std::string GetPath() const override { return Path; }
    bool IsInMemory() const override;
    bool IsRemote() const;
    // Local: the lock file cannot be used (opened first when it waits to be
    // needed); remote: the server's answer at open.
    bool IsReadOnly();
    // A local directory whose lock file still waits to be needed becomes
    // read-only without one: nothing is written into the folder. Its tables
    // must be ones no other process changes (files shipped with the program).
    void OpenReadOnlyWithoutLockFile();
    void SetRemoteReadOnly(bool readOnly) { ReadOnly_ = readOnly; }
    // The file name of a table with an extension (the name's own data
    // extension replaced, any other kept and the extension appended).
    std::string TableFileName(const std::string& tableName, const std::string& extension) const;

    // --- Tables ---------------------------------------------------------------------------------
    // The data files of the directory, each name without its extension, in the order found.
    void GetTableNames(std::vector<std::string>& list) override;
    bool TableExists(const std::string& name, bool temporary);
    // The first free temporary name: five digits of the thread id, a
    // counter, the data extension.
    std::string GetTempTableName();
    // Opens (or shares) the table: VDB_OSEACCES for an exclusive conflict
    // with an open of this directory.
    TDataTable* OpenTable(const std::string& name, const std::string& displayName = {},
                          const TTableOpenOptions& options = {});
    // VDB_OSENOENT for a table outside the catalogue.
    void CloseTable(TDataTable& table, const TTableCloseOptions& options = {});
    // VDB_OSEACCES in a read-only database or for a table in use; the new table
    // comes back open, exclusive, with one reference. A nameless table asks
    // whether the directory may be written only when it first needs the disk.
    TDataTable* CreateTable(const std::string& name, bool temporary, const TTableFileDefinition& definition);
    void DeleteTable(const std::string& name);
    // Renames the table's files into the target under the new name (with
    // toBackup: under this name with the backup extensions, older backup
    // copies replaced). All or nothing: when one file cannot be renamed, the
    // files renamed before it get their names back.
    void RenameTable(const std::string& oldName, TDataDirectory& target, const std::string& newName, bool toBackup);
    // Puts the files of the rebuilt table of the work directory in place of
    // the files of the table of this directory; the two directories are local
    // and of one kind (both on disk or both in memory). The table's files
    // first become its backup copies (older copies replaced), then the
    // rebuilt files move in under the table's name, the data file last; only
    // then are the backups deleted, unless keepBackups. A failure before the
    // data file is in place puts everything back (the table whole under its
    // name, the rebuilt table whole in the work directory) and passes on;
    // afterwards the table is the new one, and a backup that cannot be
    // deleted stays. On disk a mark beside the table's files lives while the
    // files move, so that a crash half-way is finished by the next look at
    // the table (FinishInterruptedReplacement). VDB_OSEACCES when either
    // table is in use, here or in another process, or the database is
    // read-only.
    void ReplaceTable(const std::string& tableName, TDataDirectory& work, const std::string& rebuiltName,
                      bool keepBackups);
    // Completes a replacement of the table that a crash cut short (its mark
    // left and held by nobody): the original comes back whole when its data
    // file had left, and the mark goes. Nothing for a table without a mark.
    void FinishInterruptedReplacement(const std::string& tableName);
    // Binary search of the catalogue (names trimmed, without case): found,
    // and the place found or where the name would go.
    bool FindTable(const std::string& name, std::size_t& index) const;
    TDataTable* FindTable(const std::string& name) const;
    const std::vector<std::unique_ptr<TDataTable>>& Tables() const { return Tables_; }
    void CheckWritable(const std::string& tableName);
    void CloseUnusedTables();

    // --- Transactions ---------------------------------------------------------------------------
    // Nothing in a read-only database or while a transaction is active. With
    // tables listed, a restricted transaction on those tables; without, a
    // whole-database transaction (VDB_TRANSLOCK when it cannot be had). A failure
    // leaves no table in the transaction and no transaction lock held.
    void StartTrans(bool localOnly, const std::vector<std::string>& tables = {});
    // Writes the tables' changes under write locks; without endTransaction
    // the transaction stays active.
    void CommitTrans(bool forceFlush, bool endTransaction, bool localOnly);
    void RollbackTrans(bool localOnly);
    void CommitIfActive();
    bool InTransaction() const { return InTransaction_; }
    bool Restricted() const { return Restricted_; }
    const std::vector<TDataTable*>& TransactionTables() const { return TransactionTables_; }

    // --- Backup and restore (database_backup.cpp) ----------------------------------------------------
    // Copies the tables (names without the data extension) into one backup
    // file, compressed at the level (0: none), under the whole-database
    // transaction lock. Never raises: an error is logged and the answer is
    // false, and the previous file of that name stays as it was.
    bool Backup(const std::string& backupName, const std::string& description, uint8_t compression,
                const std::vector<std::string>& tables, bool wantProgress, bool wantLog);
    // The header of a backup file; false (tables empty) when it cannot be read.
    bool GetBackupInfo(const std::string& backupName, std::string& description, std::vector<std::string>& tables,
                       double& backupTime);
    // Copies the backup's tables named in tables (case ignored) into this
    // directory, under the whole-database transaction and write locks. Never
    // raises: an error is logged and the answer is false; a table is written
    // only once all its parts were read whole, and never under a name that is
    // not its own.
    bool Restore(const std::string& backupName, const std::vector<std::string>& tables, bool wantProgress,
                 bool wantLog);

    // --- Cursors, statements, uses ---------------------------------------------------------------
    // Cursors (of the table layer) register as the services the core asks of
    // them; the directory frees those still registered when it goes.
    void AddCursor(TCursorServices* cursor);
    void RemoveCursor(TCursorServices* cursor);
    const std::vector<TCursorServices*>& Cursors() const { return Cursors_; }
    void AddStatement(TStatementBase* statement);
    void RemoveStatement(TStatementBase* statement);
    const std::vector<TStatementBase*>& Statements() const { return Statements_; }
    void AddUse() { ++UseCount_; }
    void ReleaseUse() {
        if (UseCount_ > 0) --UseCount_;
    }
    int16_t UseCount() const { return UseCount_; }

    // --- Handlers ------------------------------------------------------------------------------------
    void SetProgressHandler(void* context, TDirectoryProgressRoutine* routine) { ProgressHandler.Set(context, routine); }
    void SetLogHandler(void* context, TDirectoryLogRoutine* routine) { LogHandler.Set(context, routine); }
    // Remote: the text and percentage as the server sent them. Local: the
    // text is a file name; its table name with " (data)", " (indexes)" or
    // " (BLOBs)" by its extension is reported, any other file not at all.
    void ReportProgress(const std::string& text, int32_t percent);
    void Log(const std::string& text);
    // Points the progress and log handlers, and the handlers of every cursor
    // and statement, at another context (a server session moving to
    // another serving thread).
    void SetServerThread(void* context);

    int32_t GetProgressStep() const;
    int32_t GetServerVersion() const;

    // The lock file of a local directory (opened first when it waits to be
    // needed); nullptr for a remote one.
    TDataDirectoryLocks* Locks();
    // The database component the component layer made to run triggers here (owned).
    std::shared_ptr<void> TriggerDatabase;

private:
    [[noreturn]] void RaiseError(uint16_t code, const std::string& tableName) const;
    // Takes a table that no cursor uses out of the catalogue, its files
    // closed (VDB_OSEACCES while it is in use or in a transaction).
    void ReleaseTableFiles(const std::string& name);
    // Answers the server's progress and log callbacks of a directory request.
    class TCallbackAnswers;
    // What encrypted tables closed here had deciphered (their slots, their
    // scans' blocks, their index's plain pages), kept for their next open
    // (see TDataFile::TKeptSlots, TIndexFile::TKeptPages), the oldest first.
    struct TParkedSlots;
    void ParkKeptSlots(TDataTable& table);
    void OfferParkedSlots(TDataTable& table);
    std::vector<std::unique_ptr<TParkedSlots>> Parked_;

    int16_t UseCount_ = 0;
    bool InTransaction_ = false;
    bool Restricted_ = false;
    bool ReadOnly_ = false;
    // Local and not yet opened: the lock file waits to be needed.
    bool LockFileWaits_ = false;
    std::unique_ptr<TDataDirectoryLocks> Locks_;
    void OpenLockFile();
    std::vector<std::unique_ptr<TDataTable>> Tables_;
    std::vector<TDataTable*> TransactionTables_;
    std::vector<TCursorServices*> Cursors_;
    std::vector<TStatementBase*> Statements_;
    THook<TDirectoryProgressRoutine> ProgressHandler;
    THook<TDirectoryLogRoutine> LogHandler;
};

}  // namespace vesora
