// The engine object: one per process, reached through GetDataEngine. It holds
// the settings that shape files and locking, the limits and byte-range lock
// offsets derived from them at start-up, the engine signature and its digest,
// the context of the error being raised, the hooks, the session list and the
// two file registries.
//
// Settings change only while the engine is inactive; a change while it is
// active fails with "Cannot perform this operation when the engine is active"
// and leaves the engine unchanged. Out-of-range values are corrected, never
// refused. Settings, limits and offsets are read without locks.
//
// Five recursive critical sections guard disjoint things and are never nested
// by the engine object itself: EngineLock (the process-wide format settings
// while they are swapped), ErrorLock (the error context, from storing it to
// building the exception), FileListLock and MemoryFileListLock (the two file
// registries) and SessionListLock (the session list).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/cipher_context.h"
#include "engine/core/data_locale.h"
#include "engine/core/data_server.h"
#include "engine/core/digest.h"
#include "engine/core/engine_error.h"
#include "engine/core/engine_errors.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/file_primitives.h"
#include "engine/core/file_registry.h"
#include "engine/core/text_index_words.h"
#include "platform/os/critical_section.h"

namespace vesora {

class TDataSession;
class TDataCursor;
class TDataDirectory;
class TBaseFile;
class TPhysicalFile;
struct TPathLook;

enum class TEngineType : uint8_t { etClient = 0, etServer = 1 };

// The published settings, with their defaults.
struct TEngineSettings {
    TEngineType EngineType = TEngineType::etClient;
    bool LargeFileSupport = false;
    std::string TableDataExtension = ".dat";
    std::string TableIndexExtension = ".idx";
    std::string TableBlobExtension = ".blb";
    std::string TableDataBackupExtension = ".dbk";
    std::string TableIndexBackupExtension = ".ibk";
    std::string TableBlobBackupExtension = ".bbk";
    std::string TableDataUpgradeExtension = ".dup";
    std::string TableIndexUpgradeExtension = ".iup";
    std::string TableBlobUpgradeExtension = ".bup";
    std::string TableDataTempExtension = ".dat";
    std::string TableIndexTempExtension = ".idx";
    std::string TableBlobTempExtension = ".blb";
    bool CreateTempTablesInDatabase = false;
    int32_t MaxTableDataBufferSize = 32768;
    int32_t MaxTableDataBufferCount = 8192;
    int32_t MaxTableIndexBufferSize = 65536;
    int32_t MaxTableIndexBufferCount = 8192;
    int32_t MaxTableBlobBufferSize = 32768;
    int32_t MaxTableBlobBufferCount = 8192;
    uint8_t TableFilterIndexThreshhold = 1;
    uint16_t TableReadLockWaitTime = 3;
    uint16_t TableReadLockRetryCount = 32768;
    uint16_t TableWriteLockWaitTime = 3;
    uint16_t TableWriteLockRetryCount = 32768;
    uint16_t TableTransLockWaitTime = 3;
    uint16_t TableTransLockRetryCount = 32768;
    uint16_t TableMaxReadLockCount = 100;
};

// Smallest values of the cache settings; smaller ones are raised to these.
inline constexpr int32_t MinTableDataBufferSize = 8192;
inline constexpr int32_t MinTableDataBufferCount = 16;
inline constexpr int32_t MinTableIndexBufferSize = 32768;
inline constexpr int32_t MinTableIndexBufferCount = 8;
inline constexpr int32_t MinTableBlobBufferSize = 8192;
inline constexpr int32_t MinTableBlobBufferCount = 32;
inline constexpr std::size_t MaxSettingText = 255;
inline constexpr const char* DefaultLockFileName = "vdb.lck";
inline constexpr std::size_t DefaultHeldBlockBytes = std::size_t{8} << 20;
inline constexpr std::size_t DefaultKeptSlotBytes = std::size_t{32} << 20;
inline constexpr std::size_t DefaultKeptPageBytes = std::size_t{4} << 20;
inline constexpr std::size_t DefaultKeptScanBlockBytes = std::size_t{64} << 20;

// Size limits and byte-range lock offsets, computed at start-up from
// LargeFileSupport. Offsets are byte offsets into a file for operating-system
// byte-range locks; every value is 64-bit arithmetic.
struct TEngineLimits {
    int64_t MaxFileSize = 0;
    int32_t MaxRecordCount = 0;
    int64_t MaxLockOffset = 0;        // top of the lock file's lock space
    int64_t MaxRecordLockOffset = 0;  // top of a data file's lock space; record n at MaxRecordLockOffset - n
    int64_t DirectoryLockRange = 0;   // the lock file's own region, just below MaxLockOffset
    int64_t TableSlotCount = 0;
    int64_t ReadLockRange = 0;
    int64_t WriteLockRange = 0;
    int64_t AllTablesLockRange = 0;
    int64_t RecordLockRange = 0;
    int64_t TransLockOffset = 0;      // slot n's transaction byte is TransLockOffset - n
    int64_t ReadLockOffset = 0;       // slot n's read/write region starts at ReadLockOffset - n * ReadLockRange
    int64_t WriteLockOffset = 0;
    int64_t SemaphoreLockOffset = 0;  // semaphore n of a table is data-file byte SemaphoreLockOffset - n
    int64_t MaxSemaphoreCount = 0;

    static TEngineLimits For(bool largeFileSupport);
};

class TDataEngine {
public:
    TDataEngine();
    // Frees the sessions (their tables close their files), then stops the
    // engine and frees whatever the registries still hold.
    ~TDataEngine();
    TDataEngine(const TDataEngine&) = delete;
    TDataEngine& operator=(const TDataEngine&) = delete;

    // --- State, start and stop -------------------------------------------
    bool Active() const { return IsActive; }
    bool IsServerEngine() const { return Settings_.EngineType == TEngineType::etServer; }
    bool MapCaseViaCopy() const { return MapCaseViaCopy_; }

    // Seeds the random generator, computes the limits and lock offsets from
    // LargeFileSupport, loads the custom-function table and, for a server
    // engine, creates the server object. Any failure leaves the engine inactive.
    void StartEngine(const std::string& lockFileName, const TServerSettings& server = {});
    // Empties the function table, frees the server object, frees every file of
    // both registries (the in-memory database is gone) and makes the engine inactive.
    void StopEngine();
    // For a server engine: start the server's admin listener, then its main listener.
    void StartAdminServer();
    void StartServer();
    // Installs the routine that makes the server object of a server engine.
    void SetServerFactory(TDataServerFactory factory) { ServerFactory = std::move(factory); }
    TServerObject* Server() const { return ServerObject.get(); }

    // --- Settings ----------------------------------------------------------
    const TEngineSettings& Settings() const { return Settings_; }
    const std::string& LockFileName() const { return LockFileName_; }
    const std::string& EngineSignature() const { return EngineSignature_; }
    const TDigest& EngineSignatureDigest() const { return EngineSignatureDigest_; }
    const TEngineLimits& Limits() const { return Limits_; }
    // The bytes of changed blocks one table file keeps in memory while it
    // may not write them (inside a transaction); past them it moves the
    // oldest to a private spill file until the flush. Tests lower it.
    std::size_t HeldBlockBytes() const { return HeldBlockBytes_; }
    void SetHeldBlockBytes(std::size_t value) { HeldBlockBytes_ = value; }
    // The bytes of plain slot images an enciphered table file keeps, with
    // their tags (see TDataFile::DecipherSlot), and the images parked for
    // closed tables. Tests lower it.
    std::size_t KeptSlotBytes() const { return KeptSlotBytes_; }
    void SetKeptSlotBytes(std::size_t value) { KeptSlotBytes_ = value; }
    // The bytes of file pages a data file of small slots keeps as its reads
    // brought them (see TBufferedFile's kept pages). Tests lower it.
    std::size_t KeptPageBytes() const { return KeptPageBytes_; }
    void SetKeptPageBytes(std::size_t value) { KeptPageBytes_ = value; }
    // The bytes of plain blocks an enciphered data file keeps for scans
    // that read a few fields of every record (see TDataFile::UseScanBlocks).
    std::size_t KeptScanBlockBytes() const { return KeptScanBlockBytes_; }
    void SetKeptScanBlockBytes(std::size_t value) { KeptScanBlockBytes_ = value; }

    void SetEngineType(TEngineType value);
    void SetEngineSignature(const std::string& value);  // recomputes the digest at once
    void SetLargeFileSupport(bool value);                // takes effect at the next start-up
    void SetTableDataExtension(const std::string& value);
    void SetTableIndexExtension(const std::string& value);
    void SetTableBlobExtension(const std::string& value);
    void SetTableDataBackupExtension(const std::string& value);
    void SetTableIndexBackupExtension(const std::string& value);
    void SetTableBlobBackupExtension(const std::string& value);
    void SetTableDataUpgradeExtension(const std::string& value);
    void SetTableIndexUpgradeExtension(const std::string& value);
    void SetTableBlobUpgradeExtension(const std::string& value);
    void SetTableDataTempExtension(const std::string& value);
    void SetTableIndexTempExtension(const std::string& value);
    void SetTableBlobTempExtension(const std::string& value);
    void SetCreateTempTablesInDatabase(bool value);
    void SetMaxTableDataBufferSize(int32_t value);
    void SetMaxTableDataBufferCount(int32_t value);
    void SetMaxTableIndexBufferSize(int32_t value);
    void SetMaxTableIndexBufferCount(int32_t value);
    void SetMaxTableBlobBufferSize(int32_t value);
    void SetMaxTableBlobBufferCount(int32_t value);
    void SetTableFilterIndexThreshhold(uint8_t value);  // above 100: ignored
    void SetTableReadLockWaitTime(uint16_t value);
    void SetTableReadLockRetryCount(uint16_t value);
    void SetTableWriteLockWaitTime(uint16_t value);
    void SetTableWriteLockRetryCount(uint16_t value);
    void SetTableTransLockWaitTime(uint16_t value);
    void SetTableTransLockRetryCount(uint16_t value);
    void SetTableMaxReadLockCount(uint16_t value);  // 0: ignored

    // --- Critical sections ---------------------------------------------------
    void Lock() { EngineLock.Enter(); }
    void Unlock() { EngineLock.Leave(); }
    void LockFileList() { FileListLock.Enter(); }
    void UnlockFileList() { FileListLock.Leave(); }
    void LockMemoryFileList() { MemoryFileListLock.Enter(); }
    void UnlockMemoryFileList() { MemoryFileListLock.Leave(); }
    void LockSessions() { SessionListLock.Enter(); }
    void UnlockSessions() { SessionListLock.Leave(); }

    // --- Files ------------------------------------------------------------------
    // Registry operations. Each holds the list lock of its registry (disk or
    // memory, by inMemory) for its whole run and never raises: failures come
    // back as negated engine errors (-VDB_OSENOENT no such file, -VDB_OSEACCES in use,
    // exclusive conflict or the new name exists, or the code of the system
    // error). Disk names resolve case-insensitively (either delimiter) and are
    // filed under their resolved path; memory names are compared trimmed and
    // without regard to case.
    //
    // The registered file of that name, or nullptr.
    TBaseFile* FindFile(const std::string& name, bool inMemory);
    // Memory: the registry holds the name; disk: the registry holds it or a
    // file (not a directory) of that name exists.
    bool FileExists(const std::string& name, bool inMemory);
    // Creates (or, for a registered file without handles, re-creates) the
    // file for this user alone; the handle number, or the negated error. A
    // disk file holds its bytes in memory up to holdBound (see TPhysicalFile).
    // A nameless disk file (see TPhysicalFile) takes no name on disk.
    int32_t CreateFile(const std::string& name, bool inMemory, TBaseFile*& file, bool temporary, bool hidden,
                       int64_t holdBound = 0, bool nameless = false);
    // Opens a handle on the file. readOnly goes in as the request and comes
    // back as granted; readOnlyAttribute comes back. A memory file must exist;
    // with mustExist, so must a disk file (a folder is none): -VDB_OSENOENT.
    // With mayKeepDescriptor, a disk file's descriptor outlives its last
    // close, its share lock given up, and the next open of the name takes it
    // back while the name still leads to that file, its attributes unchanged.
    int32_t OpenFile(const std::string& name, bool inMemory, TBaseFile*& file, bool& readOnlyAttribute,
                     bool& readOnly, bool exclusive, bool temporary, bool hidden, bool mustExist = false,
                     bool mayKeepDescriptor = false);
    // Closes the handle. With no handle left a temporary file is deleted and
    // freed, a disk file freed; a memory file keeps its contents registered.
    int32_t CloseFile(TBaseFile* file, bool inMemory, int32_t handle);
    // Renames a closed file; never replaces an existing one.
    int32_t RenameFile(const std::string& name, bool inMemory, const std::string& newName);
    int32_t DeleteFile(const std::string& name, bool inMemory);
    // Replaces the list with the names, without directory, of the files that
    // match the mask ("*", "?", letter case ignored), each with or without its
    // extension.
    void ListFiles(bool inMemory, const std::string& pattern, std::vector<std::string>& list, bool withExtension);
    // The directory + the first five digits of the thread id + a counter from
    // 0 up + the extension: the first such name no file has. On disk the name
    // is taken at once by creating it empty and exclusively, so no other
    // process obtains it; the caller then creates (replaces) it.
    std::string GetUniqueFileName(const std::string& directory, const std::string& extension, bool inMemory);
    // The same form of name for a nameless file: the first that no file of
    // this engine has or has been promised. Nothing on disk is looked at or
    // taken: a nameless file never reaches the disk under it. The promise
    // ends when a nameless file is created under the name, or with
    // ReleaseNamelessFileName.
    std::string GetNamelessFileName(const std::string& directory, const std::string& extension);
    void ReleaseNamelessFileName(const std::string& name);

    // --- Ciphers -----------------------------------------------------------------
    // A new cipher context keyed with the bytes: the cipher-init hook's, or a
    // 4184-byte Blowfish context with a zero IV.
    TCipherContext CryptoInit(const uint8_t* key, int32_t keyLength);
    // One 8-byte block in place: the hook, or Blowfish in CBC mode.
    void EncryptBlock(void* cipherContext, uint8_t* block);
    void DecryptBlock(void* cipherContext, uint8_t* block);
    // Returns the context's chain to its IV: the hook, or Blowfish's reset.
    void CryptoReset(void* cipherContext);
    // Ciphers every whole 8-byte block of the buffer in place, leaves the
    // tail plain and resets the chain, also when a block operation fails.
    void EncryptBuffer(void* cipherContext, uint8_t* buffer, int64_t length);
    void DecryptBuffer(void* cipherContext, uint8_t* buffer, int64_t length);
    // `count` buffers of `length` bytes one after the other, each enciphered
    // as EncryptBuffer would. False, and nothing done, when a hook stands in
    // for Blowfish.
    bool EncryptBuffers(void* cipherContext, uint8_t* area, int64_t length, int32_t count);
    // The whole blocks holding bytes [from, to) of a buffer enciphered by
    // EncryptBuffer, deciphered from `enciphered` into the same places of
    // `plain`. False, and nothing done, when a block hook stands in for
    // Blowfish: a hook's blocks may not be deciphered one without the others.
    bool DecryptBufferPart(void* cipherContext, const uint8_t* enciphered, int64_t from, int64_t to, uint8_t* plain);
    // Of buffers of `length` bytes one after the other, each enciphered by
    // EncryptBuffer, the whole blocks at the `count` byte offsets given,
    // deciphered from `enciphered` into the same places of `plain`. False,
    // and nothing done, when a hook stands in for Blowfish.
    bool DecryptBufferBlocks(void* cipherContext, const uint8_t* enciphered, int64_t length, const uint32_t* offsets,
                             std::size_t count, uint8_t* plain);

    // --- Compression -------------------------------------------------------------
    // One whole buffer through the compress hook, or one zlib stream at the
    // level (0..9). Any failure raises 15001.
    std::vector<uint8_t> CompressBuffer(const uint8_t* input, std::size_t length, uint8_t level);
    // One whole buffer through the decompress hook, or zlib. Any failure
    // raises VDB_UNCOMPRESS: input that is not a complete stream, and output that would
    // pass maxOutput bytes (the caller's bound on what it expects); overLimit,
    // when given, tells the second case from the first.
    std::vector<uint8_t> DecompressBuffer(const uint8_t* input, std::size_t length, std::size_t maxOutput,
                                          bool* overLimit = nullptr);

    // The two registries; hold the matching list lock while using one.
    TFileRegistry& DiskFiles() { return DiskFileRegistry; }
    TFileRegistry& MemoryFiles() { return MemoryFileRegistry; }
    TCriticalSection& FileListSection() { return FileListLock; }
    TCriticalSection& MemoryFileListSection() { return MemoryFileListLock; }

    // --- Errors --------------------------------------------------------------
    // Records the code, the pending OS and socket error codes (which are then
    // cleared) and the context items (each cut to 255 bytes), and throws
    // EVdbEngineError built from them.
    [[noreturn]] void RaiseError(uint32_t errorCode, const TErrorItems& items = {});
    // The catalogue message of the code filled from the current error context,
    // at most 254 bytes; "An unknown error occurred" for codes without one.
    std::string GetErrorMessage(uint32_t errorCode);
    // Reads the calling thread's last system error, keeps it as the pending OS
    // error code for the next raise and returns the engine code it maps to.
    TErrorCode SetLastOSError();
    // Keeps a socket error of the remote connection for the next raise.
    void SetLastSocketError(int32_t socketError);
    int32_t PendingOSErrorCode() const { return PendingOSError; }
    int32_t PendingSocketErrorCode() const { return PendingSocketError; }

    static std::string FormatErrorMessage(uint32_t errorCode, const TErrorContext& context);
    // The code of an engine error; VDB_OSUNKNOWN for any other exception.
    static TErrorCode GetExceptionCode(const std::exception& error);
    static TErrorCode GetExceptionCode(const std::exception_ptr& error);
    static std::string GetErrorName(uint32_t errorCode);
    static std::string GetRequestName(uint32_t requestCode);
    static bool IsValidTableVersion(uint8_t version);
    static std::string GetTableVersionName(uint8_t version);

    // --- Locales ---------------------------------------------------------------
    // Builds the locale list; the constructor calls it, a later call builds it anew.
    void LoadLocales();
    const std::vector<std::unique_ptr<TDataLocale>>& Locales() const { return LocaleList; }
    // True for 0 and for every locale the engine can collate.
    bool IsValidLocale(uint32_t localeId) const;
    // Whether an entry has this name, letter case ignored.
    bool LocaleExists(std::string_view name) const;
    // The id of the first entry with this name (case ignored); 0 when none.
    uint32_t GetLocaleId(std::string_view name) const;
    // The character order of the first entry with this id; entry 0's (byte
    // order) when none has it.
    const TCharOrder& GetLocaleCharOrder(uint32_t localeId);
    // The locale's format settings: fixed ones for 0, else the locale's own,
    // with a default for each member the locale does not give.
    void GetLocaleSettings(uint32_t localeId, TLocaleSettings& settings) const;
    // Copy the process-wide format settings out and in. Code that swaps them
    // holds Lock() meanwhile (TLocaleFormatScope does both).
    void SaveFormatSettings(TLocaleSettings& settings) const;
    void RestoreFormatSettings(const TLocaleSettings& settings);

    // --- Sessions ------------------------------------------------------------
    // A new session owned by the engine.
    TDataSession* CreateSession();
    // Frees the session when it is in the list; otherwise nothing.
    void FreeSession(TDataSession* session);
    std::size_t SessionCount();

    // --- Custom functions ----------------------------------------------------
    // Fills the function table through the function-list hook (at most 1023
    // entries, names cut to 128 bytes, at most 64 parameters each).
    void LoadFunctions();
    void FreeFunctions();
    // The entry whose name equals the given one, letter case ignored; nullptr when none.
    const TCustomFunctionEntry* FindFunction(std::string_view name) const;
    std::size_t CustomFunctionCount() const { return CustomFunctionTable.size(); }

    // --- Triggers ------------------------------------------------------------
    // Kinds 0 .. 5: before and after insert, update and delete.
    static constexpr uint8_t TriggerBeforeInsert = 0;
    static constexpr uint8_t TriggerAfterInsert = 1;
    static constexpr uint8_t TriggerBeforeUpdate = 2;
    static constexpr uint8_t TriggerAfterUpdate = 3;
    static constexpr uint8_t TriggerBeforeDelete = 4;
    static constexpr uint8_t TriggerAfterDelete = 5;
    // Error-trigger kinds and the actions the error trigger may choose.
    static constexpr uint8_t ErrorTriggerInsert = 0;
    static constexpr uint8_t ErrorTriggerUpdate = 1;
    static constexpr uint8_t ErrorTriggerDelete = 3;
    static constexpr uint8_t ErrorActionFail = 0;
    static constexpr uint8_t ErrorActionAbort = 1;
    static constexpr uint8_t ErrorActionRetry = 2;
    // Calls the trigger hook, when installed, with the session marked as in
    // component context for the call (a mark it had before stays); the
    // routine's exception passes on after the mark is restored.
    void FireTrigger(uint8_t kind, TDataSession& session, uint8_t* oldRecord, uint8_t* newRecord,
                     int32_t recordNo, TDataCursor& cursor, TDataDirectory& directory);
    // The same for the error-trigger hook, which may change the action.
    void FireErrorTrigger(uint8_t kind, TDataSession& session, uint8_t& action, std::exception_ptr error,
                          uint8_t* record, int32_t recordNo, TDataCursor& cursor, TDataDirectory& directory);

    // --- Hooks ---------------------------------------------------------------
    // Each installer stores the context and the routine; an empty routine removes the hook.
    const TEngineHooks& Hooks() const { return Hooks_; }
    void SetCryptoInitHandler(void* context, TCryptoInitRoutine* routine) { Hooks_.CryptoInit.Set(context, routine); }
    void SetEncryptBlockHandler(void* context, TCryptoBlockRoutine* routine) { Hooks_.EncryptBlock.Set(context, routine); }
    void SetDecryptBlockHandler(void* context, TCryptoBlockRoutine* routine) { Hooks_.DecryptBlock.Set(context, routine); }
    void SetCryptoResetHandler(void* context, TCryptoResetRoutine* routine) { Hooks_.CryptoReset.Set(context, routine); }
    void SetCompressHandler(void* context, TCompressRoutine* routine) { Hooks_.Compress.Set(context, routine); }
    void SetDecompressHandler(void* context, TDecompressRoutine* routine) { Hooks_.Decompress.Set(context, routine); }
    void SetTextIndexFilterHandler(void* context, TTextIndexFilterRoutine* routine) {
        Hooks_.TextIndexFilter.Set(context, routine);
    }
    void SetTextIndexTokenFilterHandler(void* context, TTextIndexTokenFilterRoutine* routine) {
        Hooks_.TextIndexTokenFilter.Set(context, routine);
    }
    // The text the text filter makes of a field's text (the text itself
    // without a filter, or when the filter raises).
    std::string ApplyTextIndexFilter(const std::string& tableName, const std::string& fieldName, std::string_view text);
    // Whether the token filter keeps the word (true without a filter, or when it raises).
    bool ApplyTextIndexTokenFilter(const std::string& tableName, const std::string& fieldName, const std::string& word);
    // Cuts the text into the list's words (text_index_words.h); with a
    // wildcard allowed, "*" builds words too.
    void SplitTextIndexWords(const std::string& tableName, const std::string& fieldName, bool allowWildcard,
                             bool countOccurrences, const TCharSet& includeChars, const TCharSet& spaceChars,
                             TTextWordList& words, std::string_view text);
    void SetCustomFunctionHandler(void* context, TCustomFunctionRoutine* routine) {
        Hooks_.CustomFunction.Set(context, routine);
    }
    void SetFunctionListHandler(void* context, TFunctionListRoutine* routine) { Hooks_.FunctionList.Set(context, routine); }
    void SetTriggerHandler(void* context, TTriggerRoutine* routine) { Hooks_.Trigger.Set(context, routine); }
    void SetErrorTriggerHandler(void* context, TErrorTriggerRoutine* routine) { Hooks_.ErrorTrigger.Set(context, routine); }
    void SetServerStartHandler(void* context, TServerNotifyRoutine* routine) { Hooks_.ServerStart.Set(context, routine); }
    void SetServerStopHandler(void* context, TServerNotifyRoutine* routine) { Hooks_.ServerStop.Set(context, routine); }
    void SetServerLogEventHandler(void* context, TServerLogEventRoutine* routine) {
        Hooks_.ServerLogEvent.Set(context, routine);
    }
    void SetServerLogCountHandler(void* context, TServerLogCountRoutine* routine) {
        Hooks_.ServerLogCount.Set(context, routine);
    }
    void SetServerLogRecordHandler(void* context, TServerLogRecordRoutine* routine) {
        Hooks_.ServerLogRecord.Set(context, routine);
    }
    void SetServerConnectHandler(void* context, TServerConnectRoutine* routine) {
        Hooks_.ServerConnect.Set(context, routine);
    }
    void SetServerReconnectHandler(void* context, TServerReconnectRoutine* routine) {
        Hooks_.ServerReconnect.Set(context, routine);
    }
    void SetServerLoginHandler(void* context, TServerLoginRoutine* routine) { Hooks_.ServerLogin.Set(context, routine); }
    void SetServerLogoutHandler(void* context, TServerLogoutRoutine* routine) { Hooks_.ServerLogout.Set(context, routine); }
    void SetServerDisconnectHandler(void* context, TServerDisconnectRoutine* routine) {
        Hooks_.ServerDisconnect.Set(context, routine);
    }
    void SetServerScheduledEventHandler(void* context, TServerScheduledEventRoutine* routine) {
        Hooks_.ServerScheduledEvent.Set(context, routine);
    }
    void SetServerProcedureHandler(void* context, TServerProcedureRoutine* routine) {
        Hooks_.ServerProcedure.Set(context, routine);
    }
    void SetReplaceFileStepHandler(void* context, TFileStepRoutine* routine) {
        Hooks_.ReplaceFileStep.Set(context, routine);
    }

    // --- Server notifications ----------------------------------------------------
    // Each reaches its hook only on a server engine with the hook installed;
    // otherwise nothing happens and results are 0 or empty.
    void FireServerStart();
    void FireServerStop();
    void FireServerLogEvent(const TServerLogRecord& record);
    int32_t GetServerLogCount();
    // The record is zero-filled first.
    void GetServerLogRecord(int32_t number, TServerLogRecord& record);
    void* FireServerConnect(bool encrypted, const std::string& address);
    void FireServerReconnect(bool encrypted, const std::string& address, void* userData);
    void FireServerLogin(const std::string& userName, void* userData);
    void FireServerLogout(void*& userData);
    void FireServerDisconnect(void* userData, const std::string& lastAddress);
    // Completed stays as the caller set it unless the hook sets it.
    void FireServerScheduledEvent(const std::string& eventName, bool& completed);
    // The outputs are emptied first; the session is marked as driven by
    // component code for the call and unmarked afterwards, also on failure.
    void CallServerProcedure(TDataSession& session, const std::string& procedureName,
                             const TServerProcedureData& input, TServerProcedureData& output);

private:
    friend class EVdbEngineError;

    // Applies a setting change: equal values are ignored, changes while active refused.
    template <typename T>
    bool Changing(const T& current, const T& value);
    void ChangeExtension(std::string& setting, const std::string& value);
    void ChangeCacheSetting(int32_t& setting, int32_t value, int32_t minimum);
    // Buffer ciphering with one block operation, the reset included.
    void CipherBuffer(void* cipherContext, uint8_t* buffer, int64_t length,
                      void (TDataEngine::*blockOperation)(void*, uint8_t*));

    bool IsActive = false;
    TCriticalSection EngineLock;
    bool MapCaseViaCopy_ = false;
    std::size_t HeldBlockBytes_ = DefaultHeldBlockBytes;
    std::size_t KeptSlotBytes_ = DefaultKeptSlotBytes;
    std::size_t KeptPageBytes_ = DefaultKeptPageBytes;
    std::size_t KeptScanBlockBytes_ = DefaultKeptScanBlockBytes;
    std::unique_ptr<TServerObject> ServerObject;
    TDataServerFactory ServerFactory;
    TCriticalSection ErrorLock;
    // Not per thread: a code recorded by one thread may go with another thread's raise.
    std::atomic<int32_t> PendingOSError{0};
    std::atomic<int32_t> PendingSocketError{0};
    TErrorContext ErrorContext;
    TEngineLimits Limits_;
    TFileRegistry DiskFileRegistry;
    // Descriptors of disk files closed by their last user and left open
    // without their share locks, oldest first, under FileListLock; see
    // engine_file_registry.cpp.
    struct TLeftDescriptor {
        std::string Key;
        TFileHandle Descriptor;
        vdblb::TFileIdentity Identity;
        bool ReadOnly = false;
        uint32_t Forks = 0;  // the forks seen when it was left: a child does not take its parent's
    };
    std::vector<TLeftDescriptor> LeftDescriptors_;
    void KeepLeftDescriptor(const std::string& key, TPhysicalFile& file);
    void OfferLeftDescriptor(const std::string& key, const TPathLook& look, TPhysicalFile& file);
    void DropLeftDescriptor(const std::string& key);
    std::set<std::string> PromisedNamelessNames;  // under FileListLock
    TCriticalSection FileListLock;
    TFileRegistry MemoryFileRegistry;
    TCriticalSection MemoryFileListLock;
    std::string EngineSignature_;
    TDigest EngineSignatureDigest_{};
    std::string LockFileName_ = DefaultLockFileName;
    TEngineSettings Settings_;
    std::vector<TCustomFunctionEntry> CustomFunctionTable;
    TEngineHooks Hooks_;
    std::vector<std::unique_ptr<TDataSession>> SessionList;
    TCriticalSection SessionListLock;
    std::vector<std::unique_ptr<TDataLocale>> LocaleList;
};

// The process's engine object. It is created on first use; the engine
// component, which owns the engine object, installs its own with
// ReplaceDataEngine and takes it back the same way when it goes.
TDataEngine& GetDataEngine();

// Makes `engine` the process's engine object and hands the previous one (or
// nullptr) to the caller. With nullptr the next GetDataEngine creates a fresh
// one. Call it only while no other thread uses the engine.
std::unique_ptr<TDataEngine> ReplaceDataEngine(std::unique_ptr<TDataEngine> engine);

}  // namespace vesora
