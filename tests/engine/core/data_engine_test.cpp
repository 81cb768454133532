// The engine object: settings with their defaults, corrections and refusals
// while active; limits and lock offsets of both modes; start, stop and
// restart; sessions; the custom-function table; hooks and server notifications.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <string>
#include <variant>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"

namespace vesora {
namespace {

using TValue = std::variant<bool, int64_t, std::string>;

// One row of the settings table. Default, Given and Stored share a variant, and Set and Get are
// type-erased, so a single loop can drive settings of different member types. Variants compare
// equal only when they hold the same alternative, so Get has to return the alternative that
// Default and Stored were built with.
struct TSettingCase {
    const char* Name;
    TValue Default;
    TValue Given;
    TValue Stored;  // what the engine keeps of Given
    std::function<void(TDataEngine&, const TValue&)> Set;
    std::function<TValue(const TDataEngine&)> Get;
};

// Builds a row for an integer setting. T is deduced from both the setter and the member, so the
// two must agree exactly on their type. Values travel as int64_t and are cast back to T just
// before the setter runs, so a row's numbers must fit T or the setter would see a different value.
template <typename T>
TSettingCase Numeric(const char* name, int64_t defaultValue, int64_t given, int64_t stored,
                     void (TDataEngine::*setter)(T), T TEngineSettings::*member) {
    return {name,
            defaultValue,
            given,
            stored,
            [setter](TDataEngine& e, const TValue& v) { (e.*setter)(static_cast<T>(std::get<int64_t>(v))); },
            [member](const TDataEngine& e) -> TValue { return static_cast<int64_t>(e.Settings().*member); }};
}

// Builds a row for a string setting. Taking the values as std::string turns the literals into
// strings before they reach the variant; a bare literal could select the bool alternative under
// older variant conversion rules.
TSettingCase Text(const char* name, std::string defaultValue, std::string given, std::string stored,
                  void (TDataEngine::*setter)(const std::string&), std::string TEngineSettings::*member) {
    return {name,
            defaultValue,
            given,
            stored,
            [setter](TDataEngine& e, const TValue& v) { (e.*setter)(std::get<std::string>(v)); },
            [member](const TDataEngine& e) -> TValue { return e.Settings().*member; }};
}

// Builds a row for a switch that is off by default. Turning it on is the only change there is, so
// given and stored are both true and no correction is involved.
TSettingCase Flag(const char* name, void (TDataEngine::*setter)(bool), bool TEngineSettings::*member) {
    return {name,
            false,
            true,
            true,
            [setter](TDataEngine& e, const TValue& v) { (e.*setter)(std::get<bool>(v)); },
            [member](const TDataEngine& e) -> TValue { return e.Settings().*member; }};
}

// Lists the settings with a value to give and the value expected back. Where Stored differs from
// Given, the row pins a correction: "tbl" gains a dot, an empty extension becomes ".", a buffer
// size of 1000 is raised to 8192 and a count of -3 to 8. The blob buffer row gives 8193 and
// expects 8193, so sizes above the minimum are not rounded.
std::vector<TSettingCase> SettingCases() {
    using E = TDataEngine;
    using S = TEngineSettings;
    // The first two rows are spelled out because their getters are methods of the engine, not
    // members of the settings struct, which the helpers need. The signature strings are wrapped in
    // std::string for the same reason that Text takes strings by value.
    return {
        {"EngineType", false, true, true,
         [](E& e, const TValue& v) { e.SetEngineType(std::get<bool>(v) ? TEngineType::etServer : TEngineType::etClient); },
         [](const E& e) -> TValue { return e.IsServerEngine(); }},
        {"EngineSignature", std::string("VesoraData"), std::string("Other"), std::string("Other"),
         [](E& e, const TValue& v) { e.SetEngineSignature(std::get<std::string>(v)); },
         [](const E& e) -> TValue { return e.EngineSignature(); }},
        Flag("LargeFileSupport", &E::SetLargeFileSupport, &S::LargeFileSupport),
        Text("TableDataExtension", ".dat", "tbl", ".tbl", &E::SetTableDataExtension, &S::TableDataExtension),
        Text("TableIndexExtension", ".idx", ".ndx", ".ndx", &E::SetTableIndexExtension, &S::TableIndexExtension),
        Text("TableBlobExtension", ".blb", "memo", ".memo", &E::SetTableBlobExtension, &S::TableBlobExtension),
        Text("TableDataBackupExtension", ".dbk", "x", ".x", &E::SetTableDataBackupExtension,
             &S::TableDataBackupExtension),
        Text("TableIndexBackupExtension", ".ibk", "x", ".x", &E::SetTableIndexBackupExtension,
             &S::TableIndexBackupExtension),
        Text("TableBlobBackupExtension", ".bbk", "x", ".x", &E::SetTableBlobBackupExtension,
             &S::TableBlobBackupExtension),
        Text("TableDataUpgradeExtension", ".dup", "x", ".x", &E::SetTableDataUpgradeExtension,
             &S::TableDataUpgradeExtension),
        Text("TableIndexUpgradeExtension", ".iup", "x", ".x", &E::SetTableIndexUpgradeExtension,
             &S::TableIndexUpgradeExtension),
        Text("TableBlobUpgradeExtension", ".bup", "x", ".x", &E::SetTableBlobUpgradeExtension,
             &S::TableBlobUpgradeExtension),
        Text("TableDataTempExtension", ".dat", "x", ".x", &E::SetTableDataTempExtension, &S::TableDataTempExtension),
        Text("TableIndexTempExtension", ".idx", "x", ".x", &E::SetTableIndexTempExtension,
             &S::TableIndexTempExtension),
        Text("TableBlobTempExtension", ".blb", "", ".", &E::SetTableBlobTempExtension, &S::TableBlobTempExtension),
        Flag("CreateTempTablesInDatabase", &E::SetCreateTempTablesInDatabase, &S::CreateTempTablesInDatabase),
        Numeric("MaxTableDataBufferSize", 32768, 1000, 8192, &E::SetMaxTableDataBufferSize,
                &S::MaxTableDataBufferSize),
        Numeric("MaxTableDataBufferCount", 8192, 15, 16, &E::SetMaxTableDataBufferCount, &S::MaxTableDataBufferCount),
        Numeric("MaxTableIndexBufferSize", 65536, 1000, 32768, &E::SetMaxTableIndexBufferSize,
                &S::MaxTableIndexBufferSize),
        Numeric("MaxTableIndexBufferCount", 8192, -3, 8, &E::SetMaxTableIndexBufferCount,
                &S::MaxTableIndexBufferCount),
        Numeric("MaxTableBlobBufferSize", 32768, 8193, 8193, &E::SetMaxTableBlobBufferSize,
                &S::MaxTableBlobBufferSize),
        Numeric("MaxTableBlobBufferCount", 8192, 5, 32, &E::SetMaxTableBlobBufferCount, &S::MaxTableBlobBufferCount),
        Numeric("TableFilterIndexThreshhold", 1, 150, 1, &E::SetTableFilterIndexThreshhold,
                &S::TableFilterIndexThreshhold),
        Numeric("TableFilterIndexThreshhold at the top", 1, 100, 100, &E::SetTableFilterIndexThreshhold,
                &S::TableFilterIndexThreshhold),
        Numeric("TableReadLockWaitTime", 3, 10, 10, &E::SetTableReadLockWaitTime, &S::TableReadLockWaitTime),
        Numeric("TableReadLockRetryCount", 32768, 65535, 65535, &E::SetTableReadLockRetryCount,
                &S::TableReadLockRetryCount),
        Numeric("TableWriteLockWaitTime", 3, 0, 0, &E::SetTableWriteLockWaitTime, &S::TableWriteLockWaitTime),
        Numeric("TableWriteLockRetryCount", 32768, 1, 1, &E::SetTableWriteLockRetryCount,
                &S::TableWriteLockRetryCount),
        Numeric("TableTransLockWaitTime", 3, 7, 7, &E::SetTableTransLockWaitTime, &S::TableTransLockWaitTime),
        Numeric("TableTransLockRetryCount", 32768, 2, 2, &E::SetTableTransLockRetryCount,
                &S::TableTransLockRetryCount),
        Numeric("TableMaxReadLockCount", 100, 0, 100, &E::SetTableMaxReadLockCount, &S::TableMaxReadLockCount),
        Numeric("TableMaxReadLockCount changed", 100, 250, 250, &E::SetTableMaxReadLockCount,
                &S::TableMaxReadLockCount),
    };
}

// Takes each row through default, correction, refusal while active and release after the stop. A
// new engine per row keeps one setting's change from affecting the next row's default.
TEST(EngineSettings, DefaultsCorrectionsAndRefusalWhileActive) {
    for (const TSettingCase& c : SettingCases()) {
        SCOPED_TRACE(c.Name);
        TDataEngine engine;
        EXPECT_EQ(c.Get(engine), c.Default);
        c.Set(engine, c.Given);
        EXPECT_EQ(c.Get(engine), c.Stored);

        // While active: the current value is accepted silently, a change is
        // refused and leaves the setting as it was.
        engine.SetEngineType(TEngineType::etClient);
        // The engine was put back to client just before this, because a server engine without a
        // server factory fails to start. For the EngineType row this also undoes the change made
        // above.
        engine.StartEngine("vdb.lck");
        // Read again instead of reusing Stored: for the EngineType row the current value is now
        // false, although Stored is true.
        const TValue before = c.Get(engine);
        EXPECT_NO_THROW(c.Set(engine, before));
        try {
            // Picks a value that differs from the current one. Usually that is the default, but
            // where the setting still equals its default, Given is used. For TableMaxReadLockCount
            // the current value is 100 and 0 is tried: it must be refused even though an inactive
            // engine would store it as 100, so the comparison has to use the value as given,
            // before correction.
            c.Set(engine, c.Default == before ? c.Given : c.Default);
            // Reached only when the setter did not throw, so a silently accepted change is
            // reported even if the value was left alone.
            ADD_FAILURE() << "change accepted while active";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message, "Cannot perform this operation when the engine is active");
        }
        EXPECT_EQ(c.Get(engine), before);
        engine.StopEngine();
        // The refusal must end with the stop, so the same setter works again on the stopped
        // engine.
        EXPECT_NO_THROW(c.Set(engine, c.Default));
    }
}

TEST(EngineSettings, SignatureDigestFollowsTheSignature) {
    TDataEngine engine;
    // MD5 of "abc" (RFC 1321, appendix A.5).
    const TDigest abc = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                         0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    // The digest of the default signature, kept to compare with after the signature has been
    // changed and set back.
    const TDigest builtIn = engine.EngineSignatureDigest();
    engine.SetEngineSignature("abc");
    EXPECT_EQ(engine.EngineSignatureDigest(), abc);
    // Setting the original text again must give the original digest, which shows that it depends
    // on the current signature and not on earlier ones.
    engine.SetEngineSignature("VesoraData");
    EXPECT_EQ(engine.EngineSignatureDigest(), builtIn);
    EXPECT_NE(builtIn, abc);
}

// Pins the state before any start or setter call. The lock file name already has a value here,
// while the server pointer is null and the lists are empty.
TEST(EngineObject, AFreshEngineIsInactiveWithEmptyHooksAndLists) {
    TDataEngine engine;
    EXPECT_FALSE(engine.Active());
    EXPECT_EQ(engine.LockFileName(), "vdb.lck");
    EXPECT_EQ(engine.SessionCount(), 0u);
    EXPECT_EQ(engine.CustomFunctionCount(), 0u);
    EXPECT_EQ(engine.DiskFiles().Count(), 0u);
    EXPECT_EQ(engine.MemoryFiles().Count(), 0u);
    EXPECT_EQ(engine.Server(), nullptr);
    const TEngineHooks& h = engine.Hooks();
    // Gathers the installed state of the hooks so that one loop can check them. The list is kept
    // by hand: a hook added to TEngineHooks is not covered until it is added here.
    const bool installed[] = {
        h.CryptoInit.Installed(),       h.EncryptBlock.Installed(),         h.DecryptBlock.Installed(),
        h.CryptoReset.Installed(),      h.Compress.Installed(),             h.Decompress.Installed(),
        h.TextIndexFilter.Installed(),  h.TextIndexTokenFilter.Installed(), h.CustomFunction.Installed(),
        h.FunctionList.Installed(),     h.Trigger.Installed(),              h.ErrorTrigger.Installed(),
        h.ServerStart.Installed(),      h.ServerStop.Installed(),           h.ServerLogEvent.Installed(),
        h.ServerLogCount.Installed(),   h.ServerLogRecord.Installed(),      h.ServerConnect.Installed(),
        h.ServerReconnect.Installed(),  h.ServerLogin.Installed(),          h.ServerLogout.Installed(),
        h.ServerDisconnect.Installed(), h.ServerScheduledEvent.Installed(), h.ServerProcedure.Installed(),
        h.ReplaceFileStep.Installed(),
    };
    for (bool hook : installed) EXPECT_FALSE(hook);
}

// Checks the limits as literal numbers, so a change in how the engine derives them shows up here.
// The figures are related: 4096 slots times 65535 gives AllTablesLockRange 268431360. In the small
// mode, MaxLockOffset 4294967295 less 65535 gives TransLockOffset 4294901760, less another 4096
// gives ReadLockOffset 4294897664, and MaxLockOffset less the 200000000 record locks gives
// SemaphoreLockOffset 4094967295. The large mode follows the same steps from the largest signed
// 64-bit number.
TEST(EngineLimits, BothModes) {
    struct Case {
        bool LargeFileSupport;
        TEngineLimits Expected;
    } cases[] = {
        {false,
         {.MaxFileSize = 4'000'000'000LL,
          .MaxRecordCount = 200'000'000,
          .MaxLockOffset = 4'294'967'295LL,
          .MaxRecordLockOffset = 4'294'967'295LL,
          .DirectoryLockRange = 65535,
          .TableSlotCount = 4096,
          .ReadLockRange = 65535,
          .WriteLockRange = 65535,
          .AllTablesLockRange = 268'431'360,
          .RecordLockRange = 200'000'000,
          .TransLockOffset = 4'294'901'760LL,
          .ReadLockOffset = 4'294'897'664LL,
          .WriteLockOffset = 4'294'897'664LL,
          .SemaphoreLockOffset = 4'094'967'295LL,
          .MaxSemaphoreCount = 1024}},
        {true,
         {.MaxFileSize = 128'000'000'000LL,
          .MaxRecordCount = 1'000'000'000,
          .MaxLockOffset = 9'223'372'036'854'775'807LL,
          .MaxRecordLockOffset = 9'223'372'036'854'775'807LL,
          .DirectoryLockRange = 65535,
          .TableSlotCount = 4096,
          .ReadLockRange = 65535,
          .WriteLockRange = 65535,
          .AllTablesLockRange = 268'431'360,
          .RecordLockRange = 1'000'000'000,
          .TransLockOffset = 9'223'372'036'854'710'272LL,
          .ReadLockOffset = 9'223'372'036'854'706'176LL,
          .WriteLockOffset = 9'223'372'036'854'706'176LL,
          .SemaphoreLockOffset = 9'223'372'035'854'775'807LL,
          .MaxSemaphoreCount = 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.LargeFileSupport);
        TDataEngine engine;
        // The mode has to be chosen before the start, since an active engine refuses the change.
        engine.SetLargeFileSupport(c.LargeFileSupport);
        engine.StartEngine("vdb.lck");
        const TEngineLimits& l = engine.Limits();
        const TEngineLimits& x = c.Expected;
        // The fields are compared one by one so that a failure names the limit that is wrong.
        EXPECT_EQ(l.MaxFileSize, x.MaxFileSize);
        EXPECT_EQ(l.MaxRecordCount, x.MaxRecordCount);
        EXPECT_EQ(l.MaxLockOffset, x.MaxLockOffset);
        EXPECT_EQ(l.MaxRecordLockOffset, x.MaxRecordLockOffset);
        EXPECT_EQ(l.DirectoryLockRange, x.DirectoryLockRange);
        EXPECT_EQ(l.TableSlotCount, x.TableSlotCount);
        EXPECT_EQ(l.ReadLockRange, x.ReadLockRange);
        EXPECT_EQ(l.WriteLockRange, x.WriteLockRange);
        EXPECT_EQ(l.AllTablesLockRange, x.AllTablesLockRange);
        EXPECT_EQ(l.RecordLockRange, x.RecordLockRange);
        EXPECT_EQ(l.TransLockOffset, x.TransLockOffset);
        EXPECT_EQ(l.ReadLockOffset, x.ReadLockOffset);
        EXPECT_EQ(l.WriteLockOffset, x.WriteLockOffset);
        EXPECT_EQ(l.SemaphoreLockOffset, x.SemaphoreLockOffset);
        EXPECT_EQ(l.MaxSemaphoreCount, x.MaxSemaphoreCount);
    }
}

// A registry entry that reports when it is freed.
class TCountedFile : public TRegisteredFile {
public:
    explicit TCountedFile(int& freed) : Freed(freed) {}
    ~TCountedFile() override { ++Freed; }

private:
    // Refers to a counter owned by the test. The destructor writes through it, so the counter must
    // still exist whenever an entry is freed.
    int& Freed;
};

// Follows the ownership of registered files: Add takes the entry over, a refused entry is freed at
// once, and StopEngine frees what is left in both lists.
TEST(EngineObject, StopFreesEveryRegisteredFileAndRestartBeginsEmpty) {
    TDataEngine engine;
    engine.StartEngine("first.lck");
    EXPECT_TRUE(engine.Active());
    EXPECT_EQ(engine.LockFileName(), "first.lck");
    int freed = 0;
    {
        // The list is changed while its critical section is held. The block ends before
        // StopEngine, so the section is not still held when the stop empties the lists.
        TCriticalSectionGuard guard(engine.FileListSection());
        ASSERT_NE(engine.DiskFiles().Add("/data/a.dat", std::make_unique<TCountedFile>(freed)), nullptr);
        ASSERT_NE(engine.DiskFiles().Add("/data/b.dat", std::make_unique<TCountedFile>(freed)), nullptr);
        // The key is already present, so Add returns null and leaves the first entry in place. The
        // new object was moved into the call and is destroyed, which is the one count checked
        // below.
        EXPECT_EQ(engine.DiskFiles().Add("/data/a.dat", std::make_unique<TCountedFile>(freed)), nullptr);
    }
    EXPECT_EQ(freed, 1);  // the refused duplicate
    {
        // The memory list has a critical section of its own, separate from the one for disk files.
        TCriticalSectionGuard guard(engine.MemoryFileListSection());
        engine.MemoryFiles().Add("temp\\t.dat", std::make_unique<TCountedFile>(freed));
    }
    engine.StopEngine();
    EXPECT_FALSE(engine.Active());
    // One refused duplicate, two disk files and one memory file make four, so each object was
    // freed exactly once.
    EXPECT_EQ(freed, 4);
    EXPECT_EQ(engine.DiskFiles().Count(), 0u);
    EXPECT_EQ(engine.MemoryFiles().Count(), 0u);
    engine.StartEngine("second.lck");
    EXPECT_EQ(engine.LockFileName(), "second.lck");
    // The restarted engine must not find an entry from the previous run.
    EXPECT_EQ(engine.MemoryFiles().Find("temp\\t.dat"), nullptr);
}

TEST(EngineObject, DestructionFreesSessionsAndFiles) {
    // Declared outside the block so that it outlives the engine, whose destruction still
    // increments it.
    int freed = 0;
    {
        TDataEngine engine;
        engine.CreateSession();
        engine.CreateSession();
        // The engine is neither started nor stopped here, so the entry has to be freed by
        // destruction alone.
        engine.DiskFiles().Add("k", std::make_unique<TCountedFile>(freed));
    }
    EXPECT_EQ(freed, 1);
}

TEST(Sessions, CreateAndFree) {
    TDataEngine engine;
    // The engine owns the session and hands out a plain pointer, which stays valid until
    // FreeSession or the end of the engine.
    TDataSession* first = engine.CreateSession();
    TDataSession* second = engine.CreateSession();
    ASSERT_NE(first, second);
    EXPECT_EQ(&first->Engine(), &engine);
    EXPECT_EQ(engine.SessionCount(), 2u);
    engine.FreeSession(first);
    EXPECT_EQ(engine.SessionCount(), 1u);
    // The pointer is stale by now, so FreeSession may only compare it with the list and must not
    // read through it.
    engine.FreeSession(first);  // no longer in the list: nothing happens
    EXPECT_EQ(engine.SessionCount(), 1u);
    TDataEngine other;
    TDataSession* foreign = other.CreateSession();
    // A session of another engine is not in this engine's list, so it is left alone; the counts of
    // both engines below confirm it. Null is ignored in the same way.
    engine.FreeSession(foreign);
    engine.FreeSession(nullptr);
    EXPECT_EQ(engine.SessionCount(), 1u);
    EXPECT_EQ(other.SessionCount(), 1u);
    EXPECT_EQ(second->LockRetryCount(), 15);  // still alive
}

// A session whose teardown takes long (its tables' last flush under a busy
// disk, a lock wait) keeps no other session from being made or counted
// meanwhile: a server's new connection would otherwise wait behind a
// previous connection's end. The session here ends slowly through what it
// owns, held until the test lets it go.
TEST(Sessions, ANewSessionDoesNotWaitForAnotherOnesTeardown) {
    TDataEngine engine;
    TDataSession* ending = engine.CreateSession();
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by the mutex: entered tells the test that the teardown has begun, and
    // released lets the teardown finish.
    bool entered = false;
    bool released = false;
    // The custom deleter runs when the session lets go of its component, so it blocks in the
    // middle of the teardown. The engine's address is only a value for the pointer to hold; the
    // deleter ignores it and deletes nothing.
    ending->SessionComponent = std::shared_ptr<void>(&engine, [&](void*) {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    // Runs on its own thread because FreeSession does not return until the deleter has been
    // released.
    std::thread teardown([&] { engine.FreeSession(ending); });
    {
        std::unique_lock lock(mutex);
        // Waits until the deleter is really running. Without this, the new session could be made
        // before the teardown began and the test would prove nothing.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }));
    }
    // Made on another thread so that a blocked CreateSession shows up as a timeout below instead
    // of hanging the test. The count is taken in the same task, while the teardown is normally
    // still held.
    auto made = std::async(std::launch::async, [&] {
        TDataSession* session = engine.CreateSession();
        return std::make_pair(session, engine.SessionCount());
    });
    // Only the outcome is stored here. The teardown must be released and joined before anything is
    // checked, because leaving the test with a joinable thread would end the process.
    const bool answered = made.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        // Set under the mutex so that the waiting deleter cannot miss the change between testing
        // its condition and going to sleep.
        released = true;
        changed.notify_all();
    }
    teardown.join();
    EXPECT_TRUE(answered) << "the new session waited for the other one's teardown";
    // The teardown is over by now, so even a session that had been waiting for it can complete and
    // get() does not block for good.
    const auto [session, count] = made.get();
    EXPECT_NE(session, nullptr);
    // Only the new session is counted, so the ending one must leave the list before its
    // destruction starts.
    EXPECT_EQ(count, 1u) << "the session being torn down is no longer counted";
    EXPECT_EQ(engine.SessionCount(), 1u);
}

TEST(Sessions, Settings) {
    TDataEngine engine;
    TDataSession& session = *engine.CreateSession();
    EXPECT_EQ(session.ProgressSteps(), 20);
    EXPECT_EQ(session.LockRetryCount(), 15);
    EXPECT_EQ(session.LockWaitTime(), 100);
    EXPECT_EQ(session.LockProtocol(), TLockProtocol::lpPessimistic);
    EXPECT_FALSE(session.StrictChangeDetection());
    EXPECT_FALSE(session.ForceBufferFlush());
    EXPECT_FALSE(session.Remote());
    EXPECT_FALSE(session.KeepAliveTimer.Enabled());
    // The directory is expected to end in a slash both by default and after a value without one is
    // set, so a file name can be appended directly.
    EXPECT_TRUE(session.GetPrivateDir().ends_with('/'));
    session.SetPrivateDir("/srv/private");
    EXPECT_EQ(session.GetPrivateDir(), "/srv/private/");

    // The percentage per step is 100 divided by the steps, cut to a whole number: 3 steps give 33,
    // and 200 steps give 0. Zero steps must not lead to a division by zero; they give 100, the
    // same as one step.
    struct Case {
        uint16_t Steps;
        int32_t Percent;
    } cases[] = {{20, 5}, {0, 100}, {1, 100}, {3, 33}, {200, 0}};
    for (const Case& c : cases) {
        session.SetProgressSteps(c.Steps);
        EXPECT_EQ(session.GetProgressStepPercent(), c.Percent) << c.Steps;
    }
}

// The answer is worked out when asked, not fixed at creation: the session is made under a client
// engine, follows the later change to a server engine, and turns false again once component code
// is marked as driving it.
TEST(Sessions, ServerSessionUnlessDrivenByComponentCode) {
    TDataEngine engine;
    TDataSession& session = *engine.CreateSession();
    EXPECT_FALSE(session.IsServerSession());
    engine.SetEngineType(TEngineType::etServer);
    EXPECT_TRUE(session.IsServerSession());
    session.SetComponentContext(true);
    EXPECT_FALSE(session.IsServerSession());
}

// --- Custom functions ----------------------------------------------------------

struct TFunctionSource {
    // Copied into the engine's list on each call, so a test can change it between two starts.
    std::vector<TCustomFunctionEntry> Entries;
    bool Fail = false;

    // A static function with a context pointer, so it fits the handler's plain signature and finds
    // its object through the context. The source must therefore stay alive while the engine can
    // still start. The capacity is only checked, not obeyed, which lets a test hand over too many
    // entries.
    static void List(void* context, std::vector<TCustomFunctionEntry>& entries, std::size_t capacity) {
        auto& self = *static_cast<TFunctionSource*>(context);
        EXPECT_EQ(capacity, 1023u);
        // Thrown before anything is written, as when a list cannot be built during start-up.
        if (self.Fail) throw EDatabaseError("No function result type for function 'F'");
        entries = self.Entries;
    }
};

TCustomFunctionEntry Function(std::string name, uint8_t resultType) {
    TCustomFunctionEntry entry;
    entry.Name = std::move(name);
    entry.ResultType = resultType;
    return entry;
}

TEST(CustomFunctions, LoadedAtStartAndGoneAtStop) {
    TDataEngine engine;
    TFunctionSource source{{Function("DaysBetween", 6), Function("Initials", 1)}};
    engine.SetFunctionListHandler(&source, &TFunctionSource::List);
    EXPECT_EQ(engine.FindFunction("INITIALS"), nullptr);  // only filled at start-up
    engine.StartEngine("vdb.lck");
    // Asserted, not just expected, because the next line reads through the result of the same kind
    // of lookup.
    ASSERT_NE(engine.FindFunction("INITIALS"), nullptr);
    EXPECT_EQ(engine.FindFunction("initials")->ResultType, 1);
    EXPECT_EQ(engine.FindFunction("DAYSBETWEEN")->ResultType, 6);
    // A mere prefix of a loaded name must not match, although differences in case are ignored.
    EXPECT_EQ(engine.FindFunction("Initial"), nullptr);
    engine.StopEngine();
    EXPECT_EQ(engine.CustomFunctionCount(), 0u);

    // The handler stays installed across the stop and is asked again at the next start, so the new
    // list replaces the old one instead of being added to it.
    source.Entries = {Function("Soundex", 1)};
    engine.StartEngine("vdb.lck");
    EXPECT_EQ(engine.CustomFunctionCount(), 1u);
    EXPECT_EQ(engine.FindFunction("Initials"), nullptr);
    EXPECT_NE(engine.FindFunction("soundex"), nullptr);
}

// The handler's exception has to come out of StartEngine, leaving the engine inactive with an
// empty table.
TEST(CustomFunctions, AFailingListStopsTheStartUp) {
    TDataEngine engine;
    TFunctionSource source{{Function("F", 1)}, true};
    engine.SetFunctionListHandler(&source, &TFunctionSource::List);
    EXPECT_THROW(engine.StartEngine("vdb.lck"), EDatabaseError);
    EXPECT_FALSE(engine.Active());
    EXPECT_EQ(engine.CustomFunctionCount(), 0u);
}

TEST(CustomFunctions, TheTableKeepsItsLimits) {
    TDataEngine engine;
    TFunctionSource source;
    // Creates F0 to F1099, more than the 1023 entries the table holds, so the surplus has to be
    // dropped without failing the start.
    for (int i = 0; i < 1100; ++i) source.Entries.push_back(Function("F" + std::to_string(i), 1));
    // The first two entries go over the limits for a single entry: the 200-character name is found
    // under its first 128 characters, and a parameter count of 200 comes back as 64.
    source.Entries[0].Name = std::string(200, 'n');
    source.Entries[1].ParamCount = 200;
    engine.SetFunctionListHandler(&source, &TFunctionSource::List);
    engine.StartEngine("vdb.lck");
    EXPECT_EQ(engine.CustomFunctionCount(), 1023u);
    EXPECT_NE(engine.FindFunction(std::string(128, 'N')), nullptr);
    EXPECT_EQ(engine.FindFunction("F1")->ParamCount, 64);
    EXPECT_EQ(engine.FindFunction("F1100"), nullptr);
}

// --- Hooks and the server ------------------------------------------------------

TEST(Hooks, AnEmptyRoutineRemovesTheHookAndItsContext) {
    TDataEngine engine;
    // Only its address matters, as a context that can be recognised.
    int context = 0;
    auto compress = [](void*, const uint8_t*, std::size_t, uint8_t) { return std::vector<uint8_t>{}; };
    engine.SetCompressHandler(&context, compress);
    EXPECT_TRUE(engine.Hooks().Compress.Installed());
    EXPECT_EQ(engine.Hooks().Compress.Context, &context);
    // The context is passed along with the empty routine on purpose: it must be cleared too, so
    // that no pointer to a caller's object stays behind.
    engine.SetCompressHandler(&context, nullptr);
    EXPECT_FALSE(engine.Hooks().Compress.Installed());
    EXPECT_EQ(engine.Hooks().Compress.Context, nullptr);
}

// Records what the server notifications reach.
struct TServerEvents {
    int Starts = 0;
    int Logins = 0;
    std::string LastUser;
    // Sampled inside the procedure, because the mark has been removed again by the time
    // CallServerProcedure returns.
    bool SessionMarkedDuringProcedure = false;
    bool ProcedureFails = false;

    // Registers this object as the context of each handler, so it must stay at the same address
    // while the engine can call them. The lambdas capture nothing, as they have to work through
    // the context alone.
    void Install(TDataEngine& engine) {
        engine.SetServerStartHandler(this, [](void* c) { ++static_cast<TServerEvents*>(c)->Starts; });
        engine.SetServerLoginHandler(this, [](void* c, const std::string& user, void*) {
            auto& self = *static_cast<TServerEvents*>(c);
            ++self.Logins;
            self.LastUser = user;
        });
        engine.SetServerLogCountHandler(this, [](void*) { return int32_t{42}; });
        // Returns its own context so that the test can recognise the value coming back through
        // FireServerConnect.
        engine.SetServerConnectHandler(this, [](void* c, bool, const std::string&) { return c; });
        engine.SetServerLogRecordHandler(this, [](void*, int32_t number, TServerLogRecord& record) {
            EXPECT_EQ(record, TServerLogRecord{});  // zero-filled before the call
            record[0] = static_cast<uint8_t>(number);
        });
        engine.SetServerScheduledEventHandler(this, [](void*, const std::string&, bool& completed) {
            completed = true;
        });
        engine.SetServerProcedureHandler(this, [](void* c, TDataSession& session, const std::string&,
                                                  const TServerProcedureData& input, TServerProcedureData& output) {
            auto& self = *static_cast<TServerEvents*>(c);
            self.SessionMarkedDuringProcedure = session.ComponentContext();
            EXPECT_TRUE(output.Values.empty());  // emptied before the call
            // Leaves by exception before the output is written, to test that the session is
            // unmarked on that path as well.
            if (self.ProcedureFails) throw EDatabaseError("procedure failed");
            output.Values = input.Values;
        });
    }
};

TEST(ServerHooks, NothingReachesTheHooksOfAClientEngine) {
    TDataEngine engine;
    TServerEvents events;
    // The handlers are installed in full, so the neutral results below come from the engine being
    // a client and not from missing hooks.
    events.Install(engine);
    engine.FireServerStart();
    engine.FireServerLogin("admin", nullptr);
    EXPECT_EQ(engine.GetServerLogCount(), 0);
    EXPECT_EQ(engine.FireServerConnect(true, "10.0.0.1"), nullptr);
    TServerLogRecord record;
    // Filled with a non-zero pattern so that the zeros found afterwards can only come from the
    // engine clearing the record. The output values further down are preset for the same reason.
    record.fill(0xAA);
    engine.GetServerLogRecord(3, record);
    EXPECT_EQ(record, TServerLogRecord{});
    bool completed = false;
    engine.FireServerScheduledEvent("nightly", completed);
    EXPECT_FALSE(completed);
    TDataSession& session = *engine.CreateSession();
    TServerProcedureData output;
    output.Values = {1, 2, 3};
    engine.CallServerProcedure(session, "p", TServerProcedureData{.Values = {9}}, output);
    EXPECT_TRUE(output.Values.empty());
    EXPECT_EQ(events.Starts, 0);
    EXPECT_EQ(events.Logins, 0);
}

TEST(ServerHooks, AServerEngineReachesThemAndUnmarksTheSessionAfterAProcedure) {
    TDataEngine engine;
    engine.SetEngineType(TEngineType::etServer);
    TServerEvents events;
    events.Install(engine);
    engine.FireServerStart();
    engine.FireServerLogin("admin", nullptr);
    EXPECT_EQ(events.Starts, 1);
    EXPECT_EQ(events.LastUser, "admin");
    EXPECT_EQ(engine.GetServerLogCount(), 42);
    EXPECT_EQ(engine.FireServerConnect(false, "10.0.0.1"), &events);
    TServerLogRecord record;
    record.fill(0xAA);
    engine.GetServerLogRecord(7, record);
    // The first byte is the record number passed through by the handler; the second is zero
    // because the engine cleared the 0xAA pattern before the call.
    EXPECT_EQ(record[0], 7);
    EXPECT_EQ(record[1], 0);
    bool completed = false;
    engine.FireServerScheduledEvent("nightly", completed);
    EXPECT_TRUE(completed);

    TDataSession& session = *engine.CreateSession();
    TServerProcedureData output;
    engine.CallServerProcedure(session, "p", TServerProcedureData{.Values = {9}}, output);
    EXPECT_TRUE(events.SessionMarkedDuringProcedure);
    EXPECT_EQ(output.Values, std::vector<uint8_t>{9});
    EXPECT_FALSE(session.ComponentContext());
    events.ProcedureFails = true;
    // The output still holds the 9 from the first call, so the handler's own check also shows that
    // it is emptied each time. The exception reaches the caller, and the session must be unmarked
    // all the same.
    EXPECT_THROW(engine.CallServerProcedure(session, "p", {}, output), EDatabaseError);
    EXPECT_FALSE(session.ComponentContext());
}

// A server object that records its calls.
struct TRecordingServer : TServerObject {
    // Static because the engine frees the server during the stop, and the record, including the
    // "free" entry, has to be readable afterwards.
    static inline std::vector<std::string> Calls;
    explicit TRecordingServer(const TServerSettings& settings) { Calls.push_back("create " + settings.ServerName); }
    ~TRecordingServer() override { Calls.push_back("free"); }
    void StartAdminServer() override { Calls.push_back("admin"); }
    void StartServer() override { Calls.push_back("main"); }
};

TEST(ServerEngine, StartCreatesTheServerAndStopFreesIt) {
    // The record is shared by all instances, so entries from an earlier run in the same process
    // would otherwise spoil the comparison.
    TRecordingServer::Calls.clear();
    TDataEngine engine;
    engine.SetEngineType(TEngineType::etServer);
    // Must be set before the start, since StartEngine asks the factory for the server object and
    // the engine then owns it.
    engine.SetServerFactory(
        [](TDataEngine&, const TServerSettings& s) -> std::unique_ptr<TServerObject> {
            return std::make_unique<TRecordingServer>(s);
        });
    engine.StartEngine("vdb.lck", TServerSettings{.ServerName = "DBSRVR"});
    engine.StartAdminServer();
    engine.StartServer();
    EXPECT_NE(engine.Server(), nullptr);
    engine.StopEngine();
    EXPECT_EQ(engine.Server(), nullptr);
    // The order shows that StartEngine only creates the server: the admin and main parts start on
    // their own calls, and the stop frees the object.
    EXPECT_EQ(TRecordingServer::Calls, (std::vector<std::string>{"create DBSRVR", "admin", "main", "free"}));
}

// No factory is set, so a server engine has nothing to create its server with; the start must
// throw and not leave the engine half active.
TEST(ServerEngine, WithoutAServerTheStartUpFailsAndTheEngineStaysInactive) {
    TDataEngine engine;
    engine.SetEngineType(TEngineType::etServer);
    EXPECT_THROW(engine.StartEngine("vdb.lck"), EDatabaseError);
    EXPECT_FALSE(engine.Active());
}

TEST(ProcessEngine, CreatedOnFirstUseAndReplaceable) {
    TDataEngine& first = GetDataEngine();
    EXPECT_EQ(&GetDataEngine(), &first);
    auto own = std::make_unique<TDataEngine>();
    // Taken before the move, since own is empty afterwards.
    TDataEngine* ownAddress = own.get();
    // The replaced engine is handed back to the caller, so the reference in first stays valid as
    // long as previous holds it.
    std::unique_ptr<TDataEngine> previous = ReplaceDataEngine(std::move(own));
    EXPECT_EQ(previous.get(), &first);
    EXPECT_EQ(&GetDataEngine(), ownAddress);
    // Errors raised through the process engine use its context.
    try {
        GetDataEngine().RaiseError(VDB_LOCKED, {.TableName = "Own"});
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorTableName, "Own");
    }
    // Puts the original engine back, so later tests in the same process see the one they would
    // have had. The test's own engine returns in back and is destroyed at the end of the scope.
    std::unique_ptr<TDataEngine> back = ReplaceDataEngine(std::move(previous));
    EXPECT_EQ(back.get(), ownAddress);
    EXPECT_EQ(&GetDataEngine(), &first);
}

}  // namespace
}  // namespace vesora
