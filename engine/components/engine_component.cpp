// The engine component: its single instance, its settings, activation and the
// session registry. The engine's hooks are in engine_relays.cpp.
#include "engine/components/engine_component.h"

#include <algorithm>
#include <mutex>

#include "engine/components/component_globals.h"
#include "engine/components/custom_functions.h"
#include "engine/components/session_component.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr const char* SEngineActive = "Cannot perform this operation when the engine is active";
constexpr const char* SEngineExists = "An engine component already exists";
constexpr const char* SInvalidSessionName = "Session name '%s' is not valid";
// Two calls of Create can share the instance; a third raises SEngineExists until Free gives a
// reference back.
constexpr int MaxEngineReferences = 2;

// The one engine component of the process and its reference count.
std::mutex InstanceLock;
// Both variables are read and written under InstanceLock. The pointer is null exactly while no
// component has been fully constructed or the last one has been destroyed.
TVdbEngine* TheInstance = nullptr;
int References = 0;

// Cuts text to the length the engine keeps. Setters that compare the cut form see no change when
// two values differ only past MaxSettingText.
std::string EngineText(const std::string& text) { return CutUtf8(text, MaxSettingText); }

}  // namespace

// --- The single instance -------------------------------------------------------------------------------

TVdbEngine* TVdbEngine::Create() {
    // The lock is held while the constructor runs, and std::mutex is not recursive: nothing called
    // from the constructor may use Create or Instance. If the constructor throws, both variables
    // keep their empty state and Create can be tried again.
    std::lock_guard guard(InstanceLock);
    if (TheInstance != nullptr) {
        if (References >= MaxEngineReferences) DatabaseError(SEngineExists);
        ++References;
        return TheInstance;
    }
    TheInstance = new TVdbEngine();
    References = 1;
    return TheInstance;
}

void TVdbEngine::Free() {
    {
        std::lock_guard guard(InstanceLock);
        if (--References > 0) return;
    }
    // Runs after the guard's scope has ended, because the destructor takes InstanceLock itself and
    // would otherwise deadlock.
    delete this;
}

TVdbEngine* TVdbEngine::Instance() {
    std::lock_guard guard(InstanceLock);
    return TheInstance;
}

TVdbEngine::TVdbEngine() : TComponent(nullptr) {
    auto engine = std::make_unique<TDataEngine>();
    // Engine_ is a plain pointer; ownership passes to ReplaceDataEngine on the next line. The
    // engine that was global before is kept in PreviousEngine, and the destructor puts it back.
    Engine_ = engine.get();
    PreviousEngine = ReplaceDataEngine(std::move(engine));
    Functions_ = std::make_unique<TVdbFunctions>(this);
    LockFileName_ = DefaultLockFileName;
    Server.ServerName = DefaultServerName;
    Server.Description = DefaultServerDescription;
    Server.MainPort = DefaultServerMainPort;
    Server.AdminPort = DefaultServerAdminPort;
    Server.MainThreadCacheSize = DefaultServerMainThreadCacheSize;
    Server.AdminThreadCacheSize = DefaultServerAdminThreadCacheSize;
    Server.EncryptionPassword = std::string(settings::kServerEncryptionPassword);
    Server.ConfigFileName = DefaultServerConfigFileName;
    Server.ConfigPassword = std::string(settings::kServerConfigPassword);
    InstallPermanentHooks();
}

TVdbEngine::~TVdbEngine() {
    Destroying();
    try {
        SetActive(false);
    } catch (...) {
        // The engine goes anyway; what it holds is freed with it.
    }
    // Frees the sessions that no engine session owns. The owned ones go with the engine object
    // below, so the two steps must keep this order.
    FreeAllSessions();
    // The engine object goes while the registry still stands: the session
    // components adopted for its engine sessions unregister as they go.
    std::unique_ptr<TDataEngine> mine = ReplaceDataEngine(std::move(PreviousEngine));
    mine.reset();
    // Cleared only now, since the sessions freed above may still reach the engine through this
    // component.
    Engine_ = nullptr;
    Functions_.reset();
    std::lock_guard guard(InstanceLock);
    // Done last, so that Instance() goes on returning this component while its sessions and engine
    // are torn down.
    TheInstance = nullptr;
    References = 0;
}

// --- State ------------------------------------------------------------------------------------------------

void TVdbEngine::SetActive(bool Value) {
    // During loading the other properties may not have been read yet, so the wish is only noted;
    // Loaded carries it out.
    if (IsLoading()) {
        StreamedActive = Value;
        return;
    }
    // A repeated value ends here, so OnStartup and OnShutdown do not fire again for a state
    // already reached.
    if (Value == Active()) return;
    if (Value)
        Activate();
    else
        Deactivate();
}

void TVdbEngine::Activate() {
    // Called before the settings are copied, so a handler can still adjust the server settings for
    // this start. An exception from it stops the activation before the engine is touched.
    if (OnStartup) OnStartup(this);
    // Works on a copy: the engine gets the cut texts while the component's properties keep the
    // full ones.
    TServerSettings settings = Server;
    for (std::string* text : {&settings.ServerName, &settings.Description, &settings.MainAddress,
                              &settings.AdminAddress, &settings.EncryptionPassword, &settings.ConfigFileName,
                              &settings.ConfigPassword})
        *text = EngineText(*text);
    Engine_->StartEngine(LockFileName_, settings);
    if (Engine_->IsServerEngine()) {
        try {
            Engine_->StartAdminServer();
            Engine_->StartServer();
        } catch (...) {
            // The engine is already running at this point. It is stopped again so that a failed
            // server start does not leave it half active, and the caller gets the original error.
            Engine_->StopEngine();
            throw;
        }
    }
}

void TVdbEngine::Deactivate() {
    // Sessions are closed while the engine still runs. OnShutdown comes last and is skipped when
    // closing or stopping throws.
    CloseAllSessions();
    Engine_->StopEngine();
    if (OnShutdown) OnShutdown(this);
}

void TVdbEngine::Loaded() {
    // The base call has to come first: as long as IsLoading() holds, SetActive would only store
    // the value again.
    TComponent::Loaded();
    if (StreamedActive) {
        // Reset before activating, so a failed start does not leave the noted wish behind.
        StreamedActive = false;
        SetActive(true);
    }
}

void TVdbEngine::CheckInactive() const {
    if (!IsLoading() && Active()) DatabaseError(SEngineActive);
}

// Refuses only a real change: assigning the current value to a running engine passes. The engine's
// setter is then still called, with that same value.
void TVdbEngine::CheckChange(bool Changed) const {
    if (Changed) CheckInactive();
}

// --- Settings --------------------------------------------------------------------------------------------------

void TVdbEngine::SetEngineType(TEngineType Value) {
    CheckChange(Value != EngineType());
    Engine_->SetEngineType(Value);
}

void TVdbEngine::SetEngineSignature(const std::string& Value) {
    // The comparison uses the cut form, but the engine is handed the full value.
    CheckChange(EngineText(Value) != EngineSignature());
    Engine_->SetEngineSignature(Value);
}

void TVdbEngine::SetFunctions(TVdbFunctions* Value) { Functions_->Assign(Value); }

void TVdbEngine::SetLargeFileSupport(bool Value) {
    CheckChange(Value != LargeFileSupport());
    Engine_->SetLargeFileSupport(Value);
}

void TVdbEngine::SetLockFileName(const std::string& Value) {
    const std::string value = EngineText(Value);
    // Kept in the component and passed to the engine only by StartEngine, which is why a change
    // needs an inactive engine.
    if (value == LockFileName_) return;
    CheckInactive();
    LockFileName_ = value;
}

void TVdbEngine::SetMaxTableDataBufferSize(int32_t Value) {
    CheckChange(Value != MaxTableDataBufferSize());
    Engine_->SetMaxTableDataBufferSize(Value);
}
void TVdbEngine::SetMaxTableDataBufferCount(int32_t Value) {
    CheckChange(Value != MaxTableDataBufferCount());
    Engine_->SetMaxTableDataBufferCount(Value);
}
void TVdbEngine::SetMaxTableIndexBufferSize(int32_t Value) {
    CheckChange(Value != MaxTableIndexBufferSize());
    Engine_->SetMaxTableIndexBufferSize(Value);
}
void TVdbEngine::SetMaxTableIndexBufferCount(int32_t Value) {
    CheckChange(Value != MaxTableIndexBufferCount());
    Engine_->SetMaxTableIndexBufferCount(Value);
}
void TVdbEngine::SetMaxTableBlobBufferSize(int32_t Value) {
    CheckChange(Value != MaxTableBlobBufferSize());
    Engine_->SetMaxTableBlobBufferSize(Value);
}
void TVdbEngine::SetMaxTableBlobBufferCount(int32_t Value) {
    CheckChange(Value != MaxTableBlobBufferCount());
    Engine_->SetMaxTableBlobBufferCount(Value);
}

// Shared by the extension properties: Setter is the engine method to call and Current the value
// now in force. A missing dot is added before the cut, so "dat" and ".dat" both give ".dat" and
// the dot counts towards the length limit.
void TVdbEngine::SetExtension(void (TDataEngine::*Setter)(const std::string&), const std::string& Current,
                              const std::string& Value) {
    // An empty value is ignored, so an extension cannot be blanked; the test also protects front()
    // below, which needs at least one character.
    if (Value.empty()) return;
    const std::string extension = EngineText(Value.front() == '.' ? Value : "." + Value);
    if (extension == Current) return;
    CheckInactive();
    (Engine_->*Setter)(extension);
}

void TVdbEngine::SetTableDataExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableDataExtension, TableDataExtension(), Value);
}
void TVdbEngine::SetTableIndexExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableIndexExtension, TableIndexExtension(), Value);
}
void TVdbEngine::SetTableBlobExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableBlobExtension, TableBlobExtension(), Value);
}
void TVdbEngine::SetTableDataBackupExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableDataBackupExtension, TableDataBackupExtension(), Value);
}
void TVdbEngine::SetTableIndexBackupExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableIndexBackupExtension, TableIndexBackupExtension(), Value);
}
void TVdbEngine::SetTableBlobBackupExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableBlobBackupExtension, TableBlobBackupExtension(), Value);
}
void TVdbEngine::SetTableDataUpgradeExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableDataUpgradeExtension, TableDataUpgradeExtension(), Value);
}
void TVdbEngine::SetTableIndexUpgradeExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableIndexUpgradeExtension, TableIndexUpgradeExtension(), Value);
}
void TVdbEngine::SetTableBlobUpgradeExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableBlobUpgradeExtension, TableBlobUpgradeExtension(), Value);
}
void TVdbEngine::SetTableDataTempExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableDataTempExtension, TableDataTempExtension(), Value);
}
void TVdbEngine::SetTableIndexTempExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableIndexTempExtension, TableIndexTempExtension(), Value);
}
void TVdbEngine::SetTableBlobTempExtension(const std::string& Value) {
    SetExtension(&TDataEngine::SetTableBlobTempExtension, TableBlobTempExtension(), Value);
}

void TVdbEngine::SetCreateTempTablesInDatabase(bool Value) {
    CheckChange(Value != CreateTempTablesInDatabase());
    Engine_->SetCreateTempTablesInDatabase(Value);
}

void TVdbEngine::SetTableFilterIndexThreshhold(uint8_t Value) {
    CheckChange(Value != TableFilterIndexThreshhold());
    Engine_->SetTableFilterIndexThreshhold(Value);
}

void TVdbEngine::SetTableReadLockWaitTime(uint16_t Value) {
    CheckChange(Value != TableReadLockWaitTime());
    Engine_->SetTableReadLockWaitTime(Value);
}
void TVdbEngine::SetTableReadLockRetryCount(uint16_t Value) {
    CheckChange(Value != TableReadLockRetryCount());
    Engine_->SetTableReadLockRetryCount(Value);
}
void TVdbEngine::SetTableWriteLockWaitTime(uint16_t Value) {
    CheckChange(Value != TableWriteLockWaitTime());
    Engine_->SetTableWriteLockWaitTime(Value);
}
void TVdbEngine::SetTableWriteLockRetryCount(uint16_t Value) {
    CheckChange(Value != TableWriteLockRetryCount());
    Engine_->SetTableWriteLockRetryCount(Value);
}
void TVdbEngine::SetTableTransLockWaitTime(uint16_t Value) {
    CheckChange(Value != TableTransLockWaitTime());
    Engine_->SetTableTransLockWaitTime(Value);
}
void TVdbEngine::SetTableTransLockRetryCount(uint16_t Value) {
    CheckChange(Value != TableTransLockRetryCount());
    Engine_->SetTableTransLockRetryCount(Value);
}
void TVdbEngine::SetTableMaxReadLockCount(uint16_t Value) {
    CheckChange(Value != TableMaxReadLockCount());
    Engine_->SetTableMaxReadLockCount(Value);
}

// --- Server settings ---------------------------------------------------------------------------------------------

template <typename T>
void TVdbEngine::SetServerValue(T& Setting, const T& Value) {
    if (Setting == Value) return;
    CheckInactive();
    Setting = Value;
}

void TVdbEngine::SetServerName(const std::string& Value) { SetServerValue(Server.ServerName, Value); }
void TVdbEngine::SetServerDescription(const std::string& Value) { SetServerValue(Server.Description, Value); }
void TVdbEngine::SetServerMainAddress(const std::string& Value) { SetServerValue(Server.MainAddress, Value); }
void TVdbEngine::SetServerMainPort(int32_t Value) { SetServerValue(Server.MainPort, Value); }
void TVdbEngine::SetServerMainThreadCacheSize(int32_t Value) { SetServerValue(Server.MainThreadCacheSize, Value); }
void TVdbEngine::SetServerAdminAddress(const std::string& Value) { SetServerValue(Server.AdminAddress, Value); }
void TVdbEngine::SetServerAdminPort(int32_t Value) { SetServerValue(Server.AdminPort, Value); }
void TVdbEngine::SetServerAdminThreadCacheSize(int32_t Value) { SetServerValue(Server.AdminThreadCacheSize, Value); }
void TVdbEngine::SetServerEncryptedOnly(bool Value) { SetServerValue(Server.EncryptedOnly, Value); }
void TVdbEngine::SetServerEncryptionPassword(const std::string& Value) {
    SetServerValue(Server.EncryptionPassword, Value);
}
void TVdbEngine::SetServerConfigFileName(const std::string& Value) { SetServerValue(Server.ConfigFileName, Value); }
void TVdbEngine::SetServerConfigPassword(const std::string& Value) { SetServerValue(Server.ConfigPassword, Value); }

// --- Session registry ------------------------------------------------------------------------------------------------

void TVdbEngine::AddSession(TVdbSession* Session) {
    TCriticalSectionGuard guard(SessionLock);
    SessionList.push_back(Session);
}

void TVdbEngine::RemoveSession(TVdbSession* Session) {
    TCriticalSectionGuard guard(SessionLock);
    const auto found = std::find(SessionList.begin(), SessionList.end(), Session);
    // A session that is not in the list is ignored, so removing one twice does no harm.
    if (found != SessionList.end()) SessionList.erase(found);
}

std::vector<TVdbSession*> TVdbEngine::SessionSnapshot() {
    TCriticalSectionGuard guard(SessionLock);
    // Returns a copy, so a caller can close sessions without holding the lock or walking a list
    // that changes under it. Its pointers can go stale; check them with IsRegistered before use.
    return SessionList;
}

bool TVdbEngine::IsRegistered(TVdbSession* Session) {
    TCriticalSectionGuard guard(SessionLock);
    return std::find(SessionList.begin(), SessionList.end(), Session) != SessionList.end();
}

void TVdbEngine::CloseAllSessions() {
    // Closing one session can free others (those adopted for its engine
    // session): each is looked up again before it is closed.
    const std::vector<TVdbSession*> sessions = SessionSnapshot();
    // Goes from the newest session to the oldest. IsRegistered only compares the pointer, so a
    // session freed meanwhile is never dereferenced.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
        if (IsRegistered(*it)) (*it)->SetActive(false);
}

// Searches afresh from the end on each round, because deleting one session can remove others. The
// loop ends only if a deleted session has left SessionList; otherwise the same pointer would be
// found again.
void TVdbEngine::FreeAllSessions() {
    for (;;) {
        TVdbSession* last = nullptr;
        {
            TCriticalSectionGuard guard(SessionLock);
            for (auto it = SessionList.rbegin(); it != SessionList.rend(); ++it)
                if (!(*it)->OwnedByEngineSession()) {
                    last = *it;
                    break;
                }
        }
        if (last == nullptr) return;
        // Deleted outside the guarded block, so the session's teardown does not run under
        // SessionLock.
        delete last;
    }
}

TVdbSession* TVdbEngine::FindSession(const std::string& Name) {
    // An empty name means the default session, looked up without taking SessionLock. Other names
    // are matched by SameText, which ignores case, and the first match in order of registration
    // wins.
    if (Name.empty()) return vdbtb::GetDefaultSession();
    TCriticalSectionGuard guard(SessionLock);
    for (TVdbSession* session : SessionList)
        if (SameText(session->SessionName(), Name)) return session;
    return nullptr;
}

TVdbSession* TVdbEngine::GetSession(const std::string& Name) {
    TVdbSession* session = FindSession(Name);
    // DatabaseError throws, so callers can use the result without a null check.
    if (session == nullptr) DatabaseError(Format(SInvalidSessionName, Name.c_str()));
    return session;
}

int TVdbEngine::SessionCount() {
    TCriticalSectionGuard guard(SessionLock);
    return static_cast<int>(SessionList.size());
}

TVdbSession* TVdbEngine::Sessions(int Index) {
    TCriticalSectionGuard guard(SessionLock);
    // at() throws std::out_of_range for a bad index. A negative one becomes a huge unsigned value
    // in the cast and is refused the same way.
    return SessionList.at(static_cast<std::size_t>(Index));
}

// Hands out the lowest free number, counting from 0. With slots true, false, true it returns 1;
// with true, true it appends a slot and returns 2.
int TVdbEngine::AcquireAutoSessionNumber() {
    TCriticalSectionGuard guard(SessionLock);
    const auto free = std::find(AutoSessionNumbers.begin(), AutoSessionNumbers.end(), false);
    // Computed before push_back, which may invalidate the iterator.
    const auto number = static_cast<int>(free - AutoSessionNumbers.begin());
    if (free == AutoSessionNumbers.end())
        AutoSessionNumbers.push_back(true);
    else
        *free = true;
    return number;
}

void TVdbEngine::ReleaseAutoSessionNumber(int Number) {
    // A negative number stands for none held. The slot stays in the list and is only marked free:
    // after 1 of 0 to 2 is released, the next acquire returns 1 again.
    if (Number < 0) return;
    TCriticalSectionGuard guard(SessionLock);
    if (static_cast<std::size_t>(Number) < AutoSessionNumbers.size())
        AutoSessionNumbers[static_cast<std::size_t>(Number)] = false;
}

}  // namespace vesora
