// The engine object: construction, settings, start-up and shutdown, sessions,
// the custom-function table and the server notifications.
#include "engine/core/data_engine.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/core/data_session.h"
#include "engine/core/os_services.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/random.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr const char* EngineActiveMessage = "Cannot perform this operation when the engine is active";

// The four-iterator std::equal also compares the lengths, so a name never matches a mere prefix of
// another. Folding covers A to Z only: "Total" equals "TOTAL", while the bytes of accented UTF-8
// letters must match exactly.
bool SameNameNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The system release (4.0, as a currency value) whose in-place case mapping
// the locale routines work around by mapping through a copy.
constexpr int64_t CaseMappingBrokenVersion = 4 * 10000;

}  // namespace

// --- Limits ----------------------------------------------------------------------

TEngineLimits TEngineLimits::For(bool largeFileSupport) {
    TEngineLimits limits;
    // Both sets of limits keep the lock bytes of a data file above its largest size. Without large
    // files the lowest semaphore byte is 4294967295 - 200000000 - 1024 = 4094966271, still over
    // the 4000000000 bytes of data, so locking a byte never covers stored content.
    limits.MaxFileSize = largeFileSupport ? 128'000'000'000LL : 4'000'000'000LL;
    limits.MaxRecordCount = largeFileSupport ? 1'000'000'000 : 200'000'000;
    limits.MaxLockOffset = largeFileSupport ? 9'223'372'036'854'775'807LL : 4'294'967'295LL;
    limits.MaxRecordLockOffset = limits.MaxLockOffset;
    limits.DirectoryLockRange = 65535;
    limits.TableSlotCount = 4096;
    limits.ReadLockRange = 65535;
    limits.WriteLockRange = 65535;
    // The product is 4096 * 65535 = 268431360, one read/write region for each table slot.
    limits.AllTablesLockRange = limits.TableSlotCount * limits.WriteLockRange;
    limits.RecordLockRange = limits.MaxRecordCount;
    // The lock file's regions are stacked downwards from the top, so each offset depends on the
    // one before it. Without large files, 4294967295 - 65535 gives 4294901760 here, and taking off
    // the 4096 slot bytes gives 4294897664 for ReadLockOffset.
    limits.TransLockOffset = limits.MaxLockOffset - limits.DirectoryLockRange;
    limits.ReadLockOffset = limits.TransLockOffset - limits.TableSlotCount;
    // Read and write locks of a slot lie over the same bytes: the offsets are equal, and so are
    // the ranges above.
    limits.WriteLockOffset = limits.ReadLockOffset;
    // Record n locks byte MaxRecordLockOffset - n, so the highest record number falls exactly on
    // this offset. Semaphores numbered from 1 therefore lie just below all the record bytes.
    limits.SemaphoreLockOffset = limits.MaxRecordLockOffset - limits.RecordLockRange;
    limits.MaxSemaphoreCount = 1024;
    return limits;
}

// --- Construction -----------------------------------------------------------------

TDataEngine::TDataEngine() {
    // The signature and its digest form a pair: SetEngineSignature is the other place that writes
    // them, and it renews both as well.
    EngineSignature_ = std::string(settings::EngineSignature);
    EngineSignatureDigest_ = MD5OfString(EngineSignature_);
    LoadLocales();
}

TDataEngine::~TDataEngine() {
    // The server's threads drive sessions: it goes first.
    ServerObject.reset();
    {
        // Then the sessions: their open tables still use the registries' files.
        TCriticalSectionGuard guard(SessionListLock);
        std::vector<std::unique_ptr<TDataSession>> sessions;
        // The swap leaves SessionList empty before any session is destroyed. A call to FreeSession
        // or SessionCount from a session's destructor then finds an empty list instead of a vector
        // in the middle of being emptied, and the recursive lock lets the same thread in.
        sessions.swap(SessionList);
        // Newest first, the reverse of creation.
        while (!sessions.empty()) sessions.pop_back();
    }
    // An exception leaving a destructor would end the process, so one from StopEngine is swallowed
    // here.
    try {
        StopEngine();
    } catch (...) {
        // Destruction goes on: what is left is freed below.
    }
    {
        // After a complete StopEngine both registries have already been cleared. These two blocks
        // matter when it threw partway, for example before it reached the memory registry.
        TCriticalSectionGuard guard(FileListLock);
        DiskFileRegistry.Clear();
    }
    {
        TCriticalSectionGuard guard(MemoryFileListLock);
        MemoryFileRegistry.Clear();
    }
}

// --- Start and stop ----------------------------------------------------------------

void TDataEngine::StartEngine(const std::string& lockFileName, const TServerSettings& server) {
    Randomize();
    // The version is compared as a whole scaled number: 4.0 is 40000, so 4.1 (41000) does not
    // match. The platform test is needed because Windows 95 also reports version 4.0.
    MapCaseViaCopy_ = vdblb::GetOSVersion() == CaseMappingBrokenVersion &&
                      vdblb::GetOSPlatform() == vdblb::OSPlatformWin32NT;
    LockFileName_ = CutUtf8(lockFileName, MaxSettingText);
    // The limits are computed only here. They are all zero before the first start, and they keep
    // their last values after StopEngine.
    Limits_ = TEngineLimits::For(Settings_.LargeFileSupport);
    LoadFunctions();
    // A server object that already exists is kept, so starting again does not replace it or pass
    // it the new server settings.
    if (IsServerEngine() && !ServerObject) {
        try {
            // A missing factory is raised inside the try block so that it takes the same path as a
            // failing one: the function table loaded above is emptied again and the exception goes
            // on to the caller.
            if (!ServerFactory)
                throw EDatabaseError("Aucun serveur de données n'est disponible pour ce moteur");
            ServerObject = ServerFactory(*this, server);
        } catch (...) {
            FreeFunctions();
            throw;
        }
    }
    // Set last, after everything that can throw. From here on Changing refuses new setting values.
    IsActive = true;
}

// The sessions are left alone here; the destructor frees them before it calls this. The server
// object goes before the registries, so it is gone by the time the files are freed.
void TDataEngine::StopEngine() {
    FreeFunctions();
    // The engine type cannot change while the engine is active, so this test gives the same answer
    // as it did in StartEngine.
    if (IsServerEngine()) ServerObject.reset();
    {
        TCriticalSectionGuard guard(FileListLock);
        DiskFileRegistry.Clear();
    }
    {
        TCriticalSectionGuard guard(MemoryFileListLock);
        MemoryFileRegistry.Clear();
    }
    // Cleared only after both registries are empty, so settings stay locked until then, and also
    // when a step above throws.
    IsActive = false;
}

// Does nothing, and reports nothing, for a client engine or before StartEngine has created the
// server object.
void TDataEngine::StartAdminServer() {
    if (IsServerEngine() && ServerObject) ServerObject->StartAdminServer();
}

void TDataEngine::StartServer() {
    if (IsServerEngine() && ServerObject) ServerObject->StartServer();
}

// --- Settings -------------------------------------------------------------------------

template <typename T>
bool TDataEngine::Changing(const T& current, const T& value) {
    // Equality is tested before activity, so assigning the present value again is accepted even
    // while the engine runs. A true result means that the caller must store the value itself.
    if (current == value) return false;
    if (IsActive) throw EDatabaseError(EngineActiveMessage);
    return true;
}

// The value is compared as passed, before the dot is added. With ".dat" stored, "dat" counts as a
// change: it throws while active, and otherwise is stored as ".dat" again. An empty value becomes
// ".", and an added dot counts towards the 255 bytes.
void TDataEngine::ChangeExtension(std::string& setting, const std::string& value) {
    if (!Changing(setting, value)) return;
    setting = CutUtf8(value.starts_with('.') ? value : "." + value, MaxSettingText);
}

// The comparison uses the value before it is raised. A data buffer size of 1000 is stored as 8192,
// so passing 1000 again is still a change and throws while active. Zero and negative values also
// end at the minimum, and there is no upper bound.
void TDataEngine::ChangeCacheSetting(int32_t& setting, int32_t value, int32_t minimum) {
    if (!Changing(setting, value)) return;
    setting = std::max(value, minimum);
}

void TDataEngine::SetEngineType(TEngineType value) {
    if (Changing(Settings_.EngineType, value)) Settings_.EngineType = value;
}

void TDataEngine::SetEngineSignature(const std::string& value) {
    if (!Changing(EngineSignature_, value)) return;
    // The digest is taken from the stored, possibly cut, text and not from the argument, so the
    // two getters agree.
    EngineSignature_ = CutUtf8(value, MaxSettingText);
    EngineSignatureDigest_ = MD5OfString(EngineSignature_);
}

// Limits_ is not touched: StartEngine derives it from this flag, so until then Limits() still
// describes the earlier choice.
void TDataEngine::SetLargeFileSupport(bool value) {
    if (Changing(Settings_.LargeFileSupport, value)) Settings_.LargeFileSupport = value;
}

void TDataEngine::SetTableDataExtension(const std::string& v) { ChangeExtension(Settings_.TableDataExtension, v); }
void TDataEngine::SetTableIndexExtension(const std::string& v) { ChangeExtension(Settings_.TableIndexExtension, v); }
void TDataEngine::SetTableBlobExtension(const std::string& v) { ChangeExtension(Settings_.TableBlobExtension, v); }
void TDataEngine::SetTableDataBackupExtension(const std::string& v) {
    ChangeExtension(Settings_.TableDataBackupExtension, v);
}
void TDataEngine::SetTableIndexBackupExtension(const std::string& v) {
    ChangeExtension(Settings_.TableIndexBackupExtension, v);
}
void TDataEngine::SetTableBlobBackupExtension(const std::string& v) {
    ChangeExtension(Settings_.TableBlobBackupExtension, v);
}
void TDataEngine::SetTableDataUpgradeExtension(const std::string& v) {
    ChangeExtension(Settings_.TableDataUpgradeExtension, v);
}
void TDataEngine::SetTableIndexUpgradeExtension(const std::string& v) {
    ChangeExtension(Settings_.TableIndexUpgradeExtension, v);
}
void TDataEngine::SetTableBlobUpgradeExtension(const std::string& v) {
    ChangeExtension(Settings_.TableBlobUpgradeExtension, v);
}
// The temporary extensions start out equal to those of permanent tables (".dat", ".idx", ".blb"),
// but they are separate settings: changing one does not change the other.
void TDataEngine::SetTableDataTempExtension(const std::string& v) { ChangeExtension(Settings_.TableDataTempExtension, v); }
void TDataEngine::SetTableIndexTempExtension(const std::string& v) {
    ChangeExtension(Settings_.TableIndexTempExtension, v);
}
void TDataEngine::SetTableBlobTempExtension(const std::string& v) { ChangeExtension(Settings_.TableBlobTempExtension, v); }

void TDataEngine::SetCreateTempTablesInDatabase(bool value) {
    if (Changing(Settings_.CreateTempTablesInDatabase, value)) Settings_.CreateTempTablesInDatabase = value;
}

// Each of the six buffer settings has its own minimum. A count of 4, for example, becomes 16 for
// data, 8 for indexes and 32 for blobs.
void TDataEngine::SetMaxTableDataBufferSize(int32_t v) {
    ChangeCacheSetting(Settings_.MaxTableDataBufferSize, v, MinTableDataBufferSize);
}
void TDataEngine::SetMaxTableDataBufferCount(int32_t v) {
    ChangeCacheSetting(Settings_.MaxTableDataBufferCount, v, MinTableDataBufferCount);
}
void TDataEngine::SetMaxTableIndexBufferSize(int32_t v) {
    ChangeCacheSetting(Settings_.MaxTableIndexBufferSize, v, MinTableIndexBufferSize);
}
void TDataEngine::SetMaxTableIndexBufferCount(int32_t v) {
    ChangeCacheSetting(Settings_.MaxTableIndexBufferCount, v, MinTableIndexBufferCount);
}
void TDataEngine::SetMaxTableBlobBufferSize(int32_t v) {
    ChangeCacheSetting(Settings_.MaxTableBlobBufferSize, v, MinTableBlobBufferSize);
}
void TDataEngine::SetMaxTableBlobBufferCount(int32_t v) {
    ChangeCacheSetting(Settings_.MaxTableBlobBufferCount, v, MinTableBlobBufferCount);
}

void TDataEngine::SetTableFilterIndexThreshhold(uint8_t value) {
    // Changing runs first, so a value above 100 is ignored only on an inactive engine; on an
    // active one it throws like any other change.
    if (Changing(Settings_.TableFilterIndexThreshhold, value) && value <= 100)
        Settings_.TableFilterIndexThreshhold = value;
}

// The wait times and retry counts take the whole 16-bit range, 0 included, without correction.
void TDataEngine::SetTableReadLockWaitTime(uint16_t v) {
    if (Changing(Settings_.TableReadLockWaitTime, v)) Settings_.TableReadLockWaitTime = v;
}
void TDataEngine::SetTableReadLockRetryCount(uint16_t v) {
    if (Changing(Settings_.TableReadLockRetryCount, v)) Settings_.TableReadLockRetryCount = v;
}
void TDataEngine::SetTableWriteLockWaitTime(uint16_t v) {
    if (Changing(Settings_.TableWriteLockWaitTime, v)) Settings_.TableWriteLockWaitTime = v;
}
void TDataEngine::SetTableWriteLockRetryCount(uint16_t v) {
    if (Changing(Settings_.TableWriteLockRetryCount, v)) Settings_.TableWriteLockRetryCount = v;
}
void TDataEngine::SetTableTransLockWaitTime(uint16_t v) {
    if (Changing(Settings_.TableTransLockWaitTime, v)) Settings_.TableTransLockWaitTime = v;
}
void TDataEngine::SetTableTransLockRetryCount(uint16_t v) {
    if (Changing(Settings_.TableTransLockRetryCount, v)) Settings_.TableTransLockRetryCount = v;
}

void TDataEngine::SetTableMaxReadLockCount(uint16_t value) {
    // Zero is dropped only after Changing has run, so it still throws while the engine is active.
    if (Changing(Settings_.TableMaxReadLockCount, value) && value != 0) Settings_.TableMaxReadLockCount = value;
}

// --- Sessions -------------------------------------------------------------------------

TDataSession* TDataEngine::CreateSession() {
    // The session is built before the lock is taken, so a slow or failing constructor neither
    // holds up other threads nor leaves an entry in the list.
    auto session = std::make_unique<TDataSession>(*this);
    TCriticalSectionGuard guard(SessionListLock);
    SessionList.push_back(std::move(session));
    // Read while the lock is still held, since another thread could otherwise add its own session
    // at the back. The pointer survives growth of the vector, because the list holds owning
    // pointers, and it stays valid until FreeSession or the engine's end.
    return SessionList.back().get();
}

void TDataEngine::FreeSession(TDataSession* session) {
    std::unique_ptr<TDataSession> freed;
    {
        TCriticalSectionGuard guard(SessionListLock);
        // The search compares addresses and never follows the pointer passed in, so null simply
        // matches no entry.
        const auto found = std::find_if(SessionList.begin(), SessionList.end(),
                                        [session](const auto& entry) { return entry.get() == session; });
        if (found == SessionList.end()) return;
        // Ownership moves out before the erase, which would otherwise destroy the session while
        // the lock is held.
        freed = std::move(*found);
        SessionList.erase(found);
    }
    // Closing its tables may take long (their last flush, a lock wait): the
    // list is let go first, so that the sessions of new connections are not
    // made to wait for it.
    freed.reset();
}

std::size_t TDataEngine::SessionCount() {
    TCriticalSectionGuard guard(SessionListLock);
    return SessionList.size();
}

// --- Custom functions ----------------------------------------------------------------

void TDataEngine::LoadFunctions() {
    // The old table goes first, so a missing hook or one that throws leaves an empty table rather
    // than outdated entries.
    FreeFunctions();
    if (!Hooks_.FunctionList.Installed()) return;
    std::vector<TCustomFunctionEntry> entries;
    Hooks_.FunctionList.Proc(Hooks_.FunctionList.Context, entries, MaxCustomFunctions);
    // The hook is told the maximum, but its result is checked all the same; the first entries are
    // kept.
    if (entries.size() > MaxCustomFunctions) entries.resize(MaxCustomFunctions);
    for (TCustomFunctionEntry& entry : entries) {
        // Names that differ only past the cut become equal here, and FindFunction then returns the
        // earlier entry.
        entry.Name = CutUtf8(entry.Name, MaxCustomFunctionName);
        if (entry.ParamCount > MaxCustomFunctionParams) entry.ParamCount = MaxCustomFunctionParams;
    }
    CustomFunctionTable = std::move(entries);
}

// Pointers handed out by FindFunction dangle after this call, and so also after LoadFunctions,
// StartEngine and StopEngine.
void TDataEngine::FreeFunctions() { CustomFunctionTable.clear(); }

// A linear search in table order, so the first of several equal names wins. It takes no lock: the
// table must not be reloaded during the search or while the result is in use.
const TCustomFunctionEntry* TDataEngine::FindFunction(std::string_view name) const {
    for (const TCustomFunctionEntry& entry : CustomFunctionTable)
        if (SameNameNoCase(entry.Name, name)) return &entry;
    return nullptr;
}

// --- Server notifications ----------------------------------------------------------

void TDataEngine::FireServerStart() {
    // The test looks at the engine type and not at IsActive, so these notifications also reach
    // their hooks while the engine is inactive. The hook runs on the calling thread, and its
    // exceptions pass to the caller.
    if (IsServerEngine() && Hooks_.ServerStart.Installed()) Hooks_.ServerStart.Proc(Hooks_.ServerStart.Context);
}

void TDataEngine::FireServerStop() {
    if (IsServerEngine() && Hooks_.ServerStop.Installed()) Hooks_.ServerStop.Proc(Hooks_.ServerStop.Context);
}

void TDataEngine::FireServerLogEvent(const TServerLogRecord& record) {
    if (IsServerEngine() && Hooks_.ServerLogEvent.Installed())
        Hooks_.ServerLogEvent.Proc(Hooks_.ServerLogEvent.Context, record);
}

int32_t TDataEngine::GetServerLogCount() {
    if (IsServerEngine() && Hooks_.ServerLogCount.Installed())
        return Hooks_.ServerLogCount.Proc(Hooks_.ServerLogCount.Context);
    return 0;
}

void TDataEngine::GetServerLogRecord(int32_t number, TServerLogRecord& record) {
    // Cleared before the test, so a client engine or a missing hook yields zeros instead of the
    // caller's old bytes.
    record.fill(0);
    if (IsServerEngine() && Hooks_.ServerLogRecord.Installed())
        Hooks_.ServerLogRecord.Proc(Hooks_.ServerLogRecord.Context, number, record);
}

// The engine does not store the hook's pointer. The caller has to keep it and pass it back as
// userData in the later notifications for that connection.
void* TDataEngine::FireServerConnect(bool encrypted, const std::string& address) {
    if (IsServerEngine() && Hooks_.ServerConnect.Installed())
        return Hooks_.ServerConnect.Proc(Hooks_.ServerConnect.Context, encrypted, address);
    return nullptr;
}

void TDataEngine::FireServerReconnect(bool encrypted, const std::string& address, void* userData) {
    if (IsServerEngine() && Hooks_.ServerReconnect.Installed())
        Hooks_.ServerReconnect.Proc(Hooks_.ServerReconnect.Context, encrypted, address, userData);
}

void TDataEngine::FireServerLogin(const std::string& userName, void* userData) {
    if (IsServerEngine() && Hooks_.ServerLogin.Installed())
        Hooks_.ServerLogin.Proc(Hooks_.ServerLogin.Context, userName, userData);
}

// The pointer is taken by reference, unlike in the other notifications, so a hook can replace or
// clear the caller's copy before FireServerDisconnect is given it.
void TDataEngine::FireServerLogout(void*& userData) {
    if (IsServerEngine() && Hooks_.ServerLogout.Installed()) Hooks_.ServerLogout.Proc(Hooks_.ServerLogout.Context, userData);
}

void TDataEngine::FireServerDisconnect(void* userData, const std::string& lastAddress) {
    if (IsServerEngine() && Hooks_.ServerDisconnect.Installed())
        Hooks_.ServerDisconnect.Proc(Hooks_.ServerDisconnect.Context, userData, lastAddress);
}

void TDataEngine::FireServerScheduledEvent(const std::string& eventName, bool& completed) {
    if (IsServerEngine() && Hooks_.ServerScheduledEvent.Installed())
        Hooks_.ServerScheduledEvent.Proc(Hooks_.ServerScheduledEvent.Context, eventName, completed);
}

void TDataEngine::CallServerProcedure(TDataSession& session, const std::string& procedureName,
                                      const TServerProcedureData& input, TServerProcedureData& output) {
    // Emptied before the test, so no result of an earlier call remains when no hook runs. The
    // input must be a different object, or it would be emptied here too.
    output = TServerProcedureData{};
    if (!IsServerEngine() || !Hooks_.ServerProcedure.Installed()) return;
    struct TComponentContextMark {
        TDataSession& Session;
        explicit TComponentContextMark(TDataSession& s) : Session(s) { Session.SetComponentContext(true); }
        // Runs when the hook throws as well. It clears the mark whatever it was before the call,
        // whereas TComponentContextScope below keeps an earlier mark.
        ~TComponentContextMark() { Session.SetComponentContext(false); }
    } mark(session);
    Hooks_.ServerProcedure.Proc(Hooks_.ServerProcedure.Context, session, procedureName, input, output);
}

// --- Triggers ---------------------------------------------------------------------------

namespace {

// Marks the session as in component context for a call; a mark it had before stays.
class TComponentContextScope {
public:
    explicit TComponentContextScope(TDataSession& session)
        : Session(session), WasMarked(session.ComponentContext()) {
        Session.SetComponentContext(true);
    }
    ~TComponentContextScope() {
        // When trigger code causes a second trigger on the same session, the inner scope finds the
        // mark set and leaves it; only the outermost scope clears it. Clearing it in the inner one
        // would unmark the session while the outer trigger is still running.
        if (!WasMarked) Session.SetComponentContext(false);
    }
    // A copy would run the destructor a second time and could clear the mark too early.
    TComponentContextScope(const TComponentContextScope&) = delete;
    TComponentContextScope& operator=(const TComponentContextScope&) = delete;

private:
    TDataSession& Session;
    bool WasMarked;
};

}  // namespace

void TDataEngine::FireTrigger(uint8_t kind, TDataSession& session, uint8_t* oldRecord, uint8_t* newRecord,
                              int32_t recordNo, TDataCursor& cursor, TDataDirectory& directory) {
    // Triggers fire on client and server engines alike, unlike the server notifications. Without a
    // hook the session is not marked at all.
    if (!Hooks_.Trigger.Installed()) return;
    TComponentContextScope mark(session);
    Hooks_.Trigger.Proc(Hooks_.Trigger.Context, kind, session, oldRecord, newRecord, recordNo, cursor, directory);
}

void TDataEngine::FireErrorTrigger(uint8_t kind, TDataSession& session, uint8_t& action, std::exception_ptr error,
                                   uint8_t* record, int32_t recordNo, TDataCursor& cursor,
                                   TDataDirectory& directory) {
    // Without a hook the action stays as the caller set it, so the caller must give it a
    // meaningful value first.
    if (!Hooks_.ErrorTrigger.Installed()) return;
    TComponentContextScope mark(session);
    Hooks_.ErrorTrigger.Proc(Hooks_.ErrorTrigger.Context, kind, session, action, std::move(error), record, recordNo,
                             cursor, directory);
}

// --- The process's engine object ----------------------------------------------------

namespace {

// Owns the process's engine object; the pointer is cleared before the object
// goes, so nothing reaches a half-destroyed engine through GetDataEngine.
struct TEngineHolder {
    // Guards Owned and every change of Current apart from the destructor. Current repeats the
    // address in Owned so that GetDataEngine can usually answer without the lock; the two have to
    // change together.
    std::mutex Mutex;
    std::atomic<TDataEngine*> Current{nullptr};
    std::unique_ptr<TDataEngine> Owned;

    ~TEngineHolder() {
        Current.store(nullptr, std::memory_order_release);
        Owned.reset();
    }
};

TEngineHolder& Holder() {
    // A local static is built on the first call, safely even when several threads arrive at once,
    // so code that runs during static initialization can already use it.
    static TEngineHolder holder;
    return holder;
}

}  // namespace

TDataEngine& GetDataEngine() {
    TEngineHolder& holder = Holder();
    // The acquire load pairs with the release stores, so a thread that sees the pointer also sees
    // the fully constructed engine behind it.
    if (TDataEngine* engine = holder.Current.load(std::memory_order_acquire)) return *engine;
    std::lock_guard lock(holder.Mutex);
    // Tested again under the lock: of two threads that both read null above, the second finds the
    // first one's engine. The constructor runs with this non-recursive mutex held, so nothing it
    // calls may call GetDataEngine. If it throws, Owned stays empty and the next call tries again.
    if (!holder.Owned) holder.Owned = std::make_unique<TDataEngine>();
    holder.Current.store(holder.Owned.get(), std::memory_order_release);
    return *holder.Owned;
}

std::unique_ptr<TDataEngine> ReplaceDataEngine(std::unique_ptr<TDataEngine> engine) {
    TEngineHolder& holder = Holder();
    std::lock_guard lock(holder.Mutex);
    // Moved out first, so the assignment below does not destroy the old engine under the mutex.
    // References obtained earlier from GetDataEngine still lead to the old engine and last only as
    // long as the caller keeps it.
    std::unique_ptr<TDataEngine> previous = std::move(holder.Owned);
    holder.Owned = std::move(engine);
    holder.Current.store(holder.Owned.get(), std::memory_order_release);
    return previous;
}

}  // namespace vesora
