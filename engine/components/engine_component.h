// The engine component: the one object through which the application sets up
// the process's database engine (file extensions, lock file, caches, lock
// timing, signature, server settings) and plugs its own code into it (cipher,
// compression, full-text filters, custom functions, triggers, error events,
// server events). It also keeps the registry of session components.
//
// There is one per process. Create makes it (with a new engine object that
// becomes the process's engine through ReplaceDataEngine) or hands out the
// existing one with one more reference; a third reference is refused. Free
// drops a reference; the last one deactivates the engine, frees every session
// component it still knows, gives the process its previous engine object
// back and frees this one. The component layer's start-up holds the first
// reference (component_layer.h).
//
// Settings the engine fixes at start refuse a different value while the
// engine is active ("Cannot perform this operation when the engine is
// active"); an equal value is always accepted, and nothing is checked while
// the component is being loaded. Most settings live in the engine object and
// are forwarded at once; the lock-file name and the server settings are
// handed over when the engine is activated. Texts given to the engine are cut
// to 255 bytes on whole characters.
//
// Hooks: the cipher, compression, full-text and custom-function events
// install their engine hook while assigned, so that without them the
// engine's own cipher and zlib apply. The function-list, trigger, error and
// server hooks are installed for the component's whole life and do nothing
// while their events are empty. Handlers run on the thread of the engine
// session that needs them.
//
// The session list and the set of automatic session numbers are guarded by
// one critical section (sessions come and go from server threads too); it is
// never held while a session opens or closes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "platform/db/component.h"
#include "platform/db/db_types.h"
#include "platform/db/variant.h"
#include "platform/os/critical_section.h"

namespace vesora {

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TVdbDatabase;
class TVdbFunctions;
class TVdbParams;
class TVdbRecord;
class TVdbSession;

// The version text this engine reports: the newest level of the wire
// protocol it speaks.
inline constexpr const char* EngineVersionText = "4.24";

inline constexpr const char* DefaultServerName = "DBSRVR";
inline constexpr const char* DefaultServerDescription = "Vdb Database Server";
inline constexpr int32_t DefaultServerMainPort = 12005;
inline constexpr int32_t DefaultServerAdminPort = 12006;
inline constexpr int32_t DefaultServerMainThreadCacheSize = 10;
inline constexpr int32_t DefaultServerAdminThreadCacheSize = 1;
inline constexpr const char* DefaultServerConfigFileName = "dbsrvr.scf";

// --- Events ------------------------------------------------------------------------
// The cipher-init handler allocates the context with std::malloc (the engine
// releases it with std::free) and returns it with its size.
using TCryptoInitEvent = std::function<void(TObject* Sender, const uint8_t* Key, int32_t KeyLen, void*& OutData,
                                            int32_t& OutDataBytes)>;
using TCryptoBlockEvent = std::function<void(TObject* Sender, void* Data, uint8_t* BlockBuffer)>;
using TCryptoResetEvent = std::function<void(TObject* Sender, void* Data)>;
using TCompressEvent = std::function<void(TObject* Sender, const uint8_t* InBuffer, std::size_t InBytes, uint8_t Level,
                                          std::vector<uint8_t>& OutBuffer)>;
// MaxOutBytes is what the engine accepts at most: a longer result is refused.
using TDecompressEvent = std::function<void(TObject* Sender, const uint8_t* InBuffer, std::size_t InBytes,
                                            std::size_t MaxOutBytes, std::vector<uint8_t>& OutBuffer)>;
using TTextIndexFilterEvent = std::function<void(TObject* Sender, const std::string& TableName,
                                                 const std::string& FieldName, std::string& TextToIndex)>;
using TTextIndexTokenFilterEvent =
    std::function<void(TObject* Sender, const std::string& TableName, const std::string& FieldName,
                       const std::string& TextIndexToken, bool& Include)>;
using TCustomFunctionEvent =
    std::function<void(TObject* Sender, const std::string& FunctionName, TVdbParams* FunctionParams, Variant& Result)>;
// CurrentRecord is nullptr while no trigger record is available (see
// SetTriggerRecordFactory).
using TTriggerEvent = std::function<void(TObject* Sender, TVdbSession* TriggerSession, TVdbDatabase* TriggerDatabase,
                                         const std::string& TableName, TVdbRecord* CurrentRecord)>;
using TErrorEvent =
    std::function<void(TObject* Sender, TVdbSession* ErrorSession, TVdbDatabase* ErrorDatabase,
                       const std::string& TableName, TVdbRecord* CurrentRecord, const std::exception& E,
                       TDataAction& Action)>;
using TServerLogEvent = std::function<void(TObject* Sender, const TServerLogRecord& LogRecord)>;
using TServerLogCountEvent = std::function<void(TObject* Sender, int32_t& LogCount)>;
using TServerLogRecordEvent = std::function<void(TObject* Sender, int32_t Number, TServerLogRecord& LogRecord)>;
using TServerConnectEvent =
    std::function<void(TObject* Sender, bool IsEncrypted, const std::string& ConnectAddress, void*& UserData)>;
using TServerReconnectEvent =
    std::function<void(TObject* Sender, bool IsEncrypted, const std::string& ConnectAddress, void* UserData)>;
using TServerLoginEvent = std::function<void(TObject* Sender, const std::string& UserName, void* UserData)>;
using TServerLogoutEvent = std::function<void(TObject* Sender, void*& UserData)>;
using TServerDisconnectEvent =
    std::function<void(TObject* Sender, void* UserData, const std::string& LastConnectAddress)>;
using TServerScheduledEvent = std::function<void(TObject* Sender, const std::string& EventName, bool& Completed)>;
using TServerProcedureEvent =
    std::function<void(TObject* Sender, TVdbSession* ServerSession, const std::string& ProcedureName)>;

// Makes the record object trigger and error handlers receive; installed by
// the layer that builds the record dataset.
using TTriggerRecordFactory = std::function<std::unique_ptr<TVdbRecord>()>;

class TVdbEngine : public TComponent {
public:
    // The process's engine component, made on the first call; each call adds
    // a reference. "An engine component already exists" when two are held.
    static TVdbEngine* Create();
    // Drops a reference; the last one frees the component.
    void Free();
    // The component, or nullptr when none exists.
    static TVdbEngine* Instance();

    // The engine object behind the component (the process's engine).
    TDataEngine& Engine() const { return *Engine_; }

    // --- State ---------------------------------------------------------------------------------
    // Activating fires OnStartup, then starts the engine with the lock-file
    // name and the server settings (a server engine also starts its admin
    // and main listeners); a failure leaves the engine inactive.
    // Deactivating closes every session, stops the engine, fires OnShutdown.
    bool Active() const { return Engine_->Active(); }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    // "Cannot perform this operation when the engine is active" while active
    // (never while loading).
    void CheckInactive() const;

    // --- Settings --------------------------------------------------------------------------------
    std::string EngineVersion() const { return EngineVersionText; }
    void SetEngineVersion(const std::string&) {}  // read-only in effect
    TEngineType EngineType() const { return Engine_->Settings().EngineType; }
    void SetEngineType(TEngineType Value);
    const std::string& EngineSignature() const { return Engine_->EngineSignature(); }
    void SetEngineSignature(const std::string& Value);
    TVdbFunctions* Functions() const { return Functions_.get(); }
    // Copies the given declarations into the component's own.
    void SetFunctions(TVdbFunctions* Value);
    bool LargeFileSupport() const { return Engine_->Settings().LargeFileSupport; }
    void SetLargeFileSupport(bool Value);
    // Read by datasets when they report their record count.
    bool FilterRecordCounts = true;
    const std::string& LockFileName() const { return LockFileName_; }
    void SetLockFileName(const std::string& Value);

    // Buffer sizes and counts: a value below the minimum is raised to it.
    int32_t MaxTableDataBufferSize() const { return Engine_->Settings().MaxTableDataBufferSize; }
    void SetMaxTableDataBufferSize(int32_t Value);
    int32_t MaxTableDataBufferCount() const { return Engine_->Settings().MaxTableDataBufferCount; }
    void SetMaxTableDataBufferCount(int32_t Value);
    int32_t MaxTableIndexBufferSize() const { return Engine_->Settings().MaxTableIndexBufferSize; }
    void SetMaxTableIndexBufferSize(int32_t Value);
    int32_t MaxTableIndexBufferCount() const { return Engine_->Settings().MaxTableIndexBufferCount; }
    void SetMaxTableIndexBufferCount(int32_t Value);
    int32_t MaxTableBlobBufferSize() const { return Engine_->Settings().MaxTableBlobBufferSize; }
    void SetMaxTableBlobBufferSize(int32_t Value);
    int32_t MaxTableBlobBufferCount() const { return Engine_->Settings().MaxTableBlobBufferCount; }
    void SetMaxTableBlobBufferCount(int32_t Value);

    // Extensions: a value not starting with "." gets one in front. An empty
    // text changes nothing.
    const std::string& TableDataExtension() const { return Engine_->Settings().TableDataExtension; }
    void SetTableDataExtension(const std::string& Value);
    const std::string& TableIndexExtension() const { return Engine_->Settings().TableIndexExtension; }
    void SetTableIndexExtension(const std::string& Value);
    const std::string& TableBlobExtension() const { return Engine_->Settings().TableBlobExtension; }
    void SetTableBlobExtension(const std::string& Value);
    const std::string& TableDataBackupExtension() const { return Engine_->Settings().TableDataBackupExtension; }
    void SetTableDataBackupExtension(const std::string& Value);
    const std::string& TableIndexBackupExtension() const { return Engine_->Settings().TableIndexBackupExtension; }
    void SetTableIndexBackupExtension(const std::string& Value);
    const std::string& TableBlobBackupExtension() const { return Engine_->Settings().TableBlobBackupExtension; }
    void SetTableBlobBackupExtension(const std::string& Value);
    const std::string& TableDataUpgradeExtension() const { return Engine_->Settings().TableDataUpgradeExtension; }
    void SetTableDataUpgradeExtension(const std::string& Value);
    const std::string& TableIndexUpgradeExtension() const { return Engine_->Settings().TableIndexUpgradeExtension; }
    void SetTableIndexUpgradeExtension(const std::string& Value);
    const std::string& TableBlobUpgradeExtension() const { return Engine_->Settings().TableBlobUpgradeExtension; }
    void SetTableBlobUpgradeExtension(const std::string& Value);
    const std::string& TableDataTempExtension() const { return Engine_->Settings().TableDataTempExtension; }
    void SetTableDataTempExtension(const std::string& Value);
    const std::string& TableIndexTempExtension() const { return Engine_->Settings().TableIndexTempExtension; }
    void SetTableIndexTempExtension(const std::string& Value);
    const std::string& TableBlobTempExtension() const { return Engine_->Settings().TableBlobTempExtension; }
    void SetTableBlobTempExtension(const std::string& Value);

    bool CreateTempTablesInDatabase() const { return Engine_->Settings().CreateTempTablesInDatabase; }
    void SetCreateTempTablesInDatabase(bool Value);
    // A percentage; a value above 100 is not stored.
    uint8_t TableFilterIndexThreshhold() const { return Engine_->Settings().TableFilterIndexThreshhold; }
    void SetTableFilterIndexThreshhold(uint8_t Value);
    uint16_t TableReadLockWaitTime() const { return Engine_->Settings().TableReadLockWaitTime; }
    void SetTableReadLockWaitTime(uint16_t Value);
    uint16_t TableReadLockRetryCount() const { return Engine_->Settings().TableReadLockRetryCount; }
    void SetTableReadLockRetryCount(uint16_t Value);
    uint16_t TableWriteLockWaitTime() const { return Engine_->Settings().TableWriteLockWaitTime; }
    void SetTableWriteLockWaitTime(uint16_t Value);
    uint16_t TableWriteLockRetryCount() const { return Engine_->Settings().TableWriteLockRetryCount; }
    void SetTableWriteLockRetryCount(uint16_t Value);
    uint16_t TableTransLockWaitTime() const { return Engine_->Settings().TableTransLockWaitTime; }
    void SetTableTransLockWaitTime(uint16_t Value);
    uint16_t TableTransLockRetryCount() const { return Engine_->Settings().TableTransLockRetryCount; }
    void SetTableTransLockRetryCount(uint16_t Value);
    // 0 is ignored.
    uint16_t TableMaxReadLockCount() const { return Engine_->Settings().TableMaxReadLockCount; }
    void SetTableMaxReadLockCount(uint16_t Value);

    // --- Server settings (handed to the engine at activation) ------------------------------------------
    const std::string& ServerName() const { return Server.ServerName; }
    void SetServerName(const std::string& Value);
    const std::string& ServerDescription() const { return Server.Description; }
    void SetServerDescription(const std::string& Value);
    const std::string& ServerMainAddress() const { return Server.MainAddress; }
    void SetServerMainAddress(const std::string& Value);
    int32_t ServerMainPort() const { return Server.MainPort; }
    void SetServerMainPort(int32_t Value);
    int32_t ServerMainThreadCacheSize() const { return Server.MainThreadCacheSize; }
    void SetServerMainThreadCacheSize(int32_t Value);
    const std::string& ServerAdminAddress() const { return Server.AdminAddress; }
    void SetServerAdminAddress(const std::string& Value);
    int32_t ServerAdminPort() const { return Server.AdminPort; }
    void SetServerAdminPort(int32_t Value);
    int32_t ServerAdminThreadCacheSize() const { return Server.AdminThreadCacheSize; }
    void SetServerAdminThreadCacheSize(int32_t Value);
    bool ServerEncryptedOnly() const { return Server.EncryptedOnly; }
    void SetServerEncryptedOnly(bool Value);
    const std::string& ServerEncryptionPassword() const { return Server.EncryptionPassword; }
    void SetServerEncryptionPassword(const std::string& Value);
    const std::string& ServerConfigFileName() const { return Server.ConfigFileName; }
    void SetServerConfigFileName(const std::string& Value);
    const std::string& ServerConfigPassword() const { return Server.ConfigPassword; }
    void SetServerConfigPassword(const std::string& Value);
    // What activation hands to the engine.
    const TServerSettings& ServerSettings() const { return Server; }

    // --- Events that install an engine hook while assigned ---------------------------------------------
    void SetOnCryptoInit(TCryptoInitEvent Value);
    void SetOnEncryptBlock(TCryptoBlockEvent Value);
    void SetOnDecryptBlock(TCryptoBlockEvent Value);
    void SetOnCryptoReset(TCryptoResetEvent Value);
    void SetOnCompress(TCompressEvent Value);
    void SetOnDecompress(TDecompressEvent Value);
    void SetOnTextIndexFilter(TTextIndexFilterEvent Value);
    void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value);
    void SetOnCustomFunction(TCustomFunctionEvent Value);
    const TCustomFunctionEvent& OnCustomFunction() const { return OnCustomFunction_; }

    // --- Events the permanent hooks consult at call time -------------------------------------------------
    TTriggerEvent BeforeInsertTrigger, AfterInsertTrigger;
    TTriggerEvent BeforeUpdateTrigger, AfterUpdateTrigger;
    TTriggerEvent BeforeDeleteTrigger, AfterDeleteTrigger;
    TErrorEvent OnInsertError, OnUpdateError, OnDeleteError;
    TNotifyEvent OnServerStart, OnServerStop;
    TServerLogEvent OnServerLogEvent;
    TServerLogCountEvent OnServerLogCount;
    TServerLogRecordEvent OnServerLogRecord;
    TServerConnectEvent OnServerConnect;
    TServerReconnectEvent OnServerReconnect;
    TServerLoginEvent OnServerLogin;
    TServerLogoutEvent OnServerLogout;
    TServerDisconnectEvent OnServerDisconnect;
    TServerScheduledEvent OnServerScheduledEvent;
    TServerProcedureEvent OnServerProcedure;
    TNotifyEvent OnStartup, OnShutdown;

    // The maker of the record object handed to trigger and error handlers.
    void SetTriggerRecordFactory(TTriggerRecordFactory Factory) { RecordFactory = std::move(Factory); }

    // --- Session registry ----------------------------------------------------------------------------
    void AddSession(TVdbSession* Session);
    void RemoveSession(TVdbSession* Session);
    // Deactivates every registered session, last first.
    void CloseAllSessions();
    // Frees every registered session, last first, except those adopted for
    // engine sessions, which go with their engine session.
    void FreeAllSessions();
    // An empty name gives the default session; otherwise the first session
    // whose SessionName equals it without regard to case; nullptr when none.
    TVdbSession* FindSession(const std::string& Name);
    // The same; "Session name '%s' is not valid" when none.
    TVdbSession* GetSession(const std::string& Name);
    int SessionCount();
    TVdbSession* Sessions(int Index);
    // The lowest free automatic-name number (from 0), now in use.
    int AcquireAutoSessionNumber();
    // Gives a number back; a negative number is ignored.
    void ReleaseAutoSessionNumber(int Number);

protected:
    void Loaded() override;

private:
    TVdbEngine();
    ~TVdbEngine() override;
    friend struct TEngineRelays;

    // Refuses a change of a setting while the engine runs.
    void CheckChange(bool Changed) const;
    void SetExtension(void (TDataEngine::*Setter)(const std::string&), const std::string& Current,
                      const std::string& Value);
    template <typename T>
    void SetServerValue(T& Setting, const T& Value);
    void InstallPermanentHooks();
    void Activate();
    void Deactivate();
    std::vector<TVdbSession*> SessionSnapshot();
    bool IsRegistered(TVdbSession* Session);

    // The engine object, installed as the process's; the one it replaced is
    // handed back when the component goes.
    TDataEngine* Engine_ = nullptr;
    std::unique_ptr<TDataEngine> PreviousEngine;
    std::unique_ptr<TVdbFunctions> Functions_;
    std::string LockFileName_;
    TServerSettings Server;
    bool StreamedActive = false;

    TCryptoInitEvent OnCryptoInit_;
    TCryptoBlockEvent OnEncryptBlock_, OnDecryptBlock_;
    TCryptoResetEvent OnCryptoReset_;
    TCompressEvent OnCompress_;
    TDecompressEvent OnDecompress_;
    TTextIndexFilterEvent OnTextIndexFilter_;
    TTextIndexTokenFilterEvent OnTextIndexTokenFilter_;
    TCustomFunctionEvent OnCustomFunction_;
    TTriggerRecordFactory RecordFactory;

    TCriticalSection SessionLock;
    std::vector<TVdbSession*> SessionList;
    std::vector<bool> AutoSessionNumbers;
};

namespace vdbtb {

// The engine value of a custom function's result for the declared result
// type: none for Null or Unassigned; for a BLOB result a text and a zero
// byte (any other variant gives none); otherwise the variant's own engine
// value converted to the result type, none when the conversion fails or the
// value does not fit the 513-byte value buffer.
std::optional<std::vector<uint8_t>> CustomFunctionResult(const Variant& Result, uint8_t ResultType);

}  // namespace vdbtb

}  // namespace vesora
