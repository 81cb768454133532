// The engine component: one per process over the process's engine object,
// its writer rules while inactive and while active, activation with and
// without a server, the hooks it installs, and the session registry.
#include "engine/components/engine_component.h"

#include <functional>

#include "component_fixture.h"
#include "engine/components/database_component.h"
#include "engine/core/data_session.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {
namespace {

using testing::ComponentTest;
using testing::ErrorCodeOf;
using testing::ErrorOf;
using testing::TTempDir;

// The writer test compares this text in full, so a reworded refusal fails there even though the
// change is still refused.
constexpr const char* SEngineActive = "Cannot perform this operation when the engine is active";

// The address of the process engine is taken before the layer exists, so the checks after the
// inner block can show that the very same object is back, and that no session was ever left on it.
TEST(EngineComponentLife, StartUpTakesTheProcessEngineOverAndShutDownGivesItBack) {
    TDataEngine* before = &GetDataEngine();
    TTempDir dir;
    {
        // The scope object brings the component layer up here and takes it down at the closing
        // brace. The temporary directory is declared outside the block and so outlives it: the
        // database opened in it is closed before the directory goes.
        TComponentLayerScope layer;
        TVdbEngine* engine = vdbtb::GetEngineComponent();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(&GetDataEngine(), &engine->Engine()) << "the component and GetDataEngine name one engine";
        EXPECT_NE(&engine->Engine(), before);
        TVdbSession* session = vdbtb::GetDefaultSession();
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->SessionName(), "Default");
        EXPECT_FALSE(session->Active());
        EXPECT_FALSE(engine->Active());

        // Leave something open: shut-down must take it all down.
        TVdbSession* other = new TVdbSession(nullptr);
        // This session has no owner and the test never frees it, nor closes the database it opens,
        // so only the shut-down at the end of the block can.
        other->SetSessionName("Other");
        TVdbDatabase* database = other->OpenDatabase(dir.Path);
        EXPECT_TRUE(database->Connected());
        // The test opened just one session, yet the engine counts two: opening Other also opened
        // the default session, which was still inactive a few lines above.
        EXPECT_EQ(engine->Engine().SessionCount(), 2u) << "the default session opened first";
    }
    EXPECT_EQ(vdbtb::GetEngineComponent(), nullptr);
    EXPECT_EQ(vdbtb::GetDefaultSession(), nullptr);
    EXPECT_EQ(&GetDataEngine(), before);
    EXPECT_EQ(before->SessionCount(), 0u);
}

// Create hands out references to one object. The layer holds the first, the call here takes the
// second, and a third is refused with an error instead of being counted.
TEST(EngineComponentLife, ASecondReferenceIsTheSameObjectAndAThirdIsRefused) {
    TComponentLayerScope layer;
    TVdbEngine* first = vdbtb::GetEngineComponent();
    TVdbEngine* second = TVdbEngine::Create();
    EXPECT_EQ(second, first);
    EXPECT_EQ(ErrorOf([] { TVdbEngine::Create(); }), "An engine component already exists");
    // Both pointers name the same object, so this Free gives back one reference and the object
    // lives on. The refused call must not have been counted: with a count of 3, one Free would
    // leave 2 and the Create at the end of the test would be refused as well.
    second->Free();
    EXPECT_EQ(vdbtb::GetEngineComponent(), first) << "one reference is still held";
    // Only one reference left: another one may be taken again.
    TVdbEngine::Create()->Free();
}

// The values are read from a fresh layer before any writer runs. Other tests lean on some of them:
// the writer cases expect a read-lock count of 100 after an ignored write, and the server test
// expects main port 12005 without setting it.
TEST(EngineComponentLife, TheDefaultsAreThePublishedOnes) {
    TComponentLayerScope layer;
    TVdbEngine& engine = *vdbtb::GetEngineComponent();
    EXPECT_EQ(engine.EngineType(), TEngineType::etClient);
    EXPECT_EQ(engine.LockFileName(), "vdb.lck");
    EXPECT_TRUE(engine.FilterRecordCounts);
    EXPECT_EQ(engine.MaxTableIndexBufferSize(), 65536);
    EXPECT_EQ(engine.TableDataTempExtension(), ".dat");
    EXPECT_EQ(engine.TableBlobBackupExtension(), ".bbk");
    EXPECT_EQ(engine.TableReadLockRetryCount(), 32768);
    EXPECT_EQ(engine.TableMaxReadLockCount(), 100);
    EXPECT_EQ(engine.ServerName(), "DBSRVR");
    EXPECT_EQ(engine.ServerDescription(), "Vdb Database Server");
    EXPECT_EQ(engine.ServerMainPort(), 12005);
    EXPECT_EQ(engine.ServerAdminPort(), 12006);
    EXPECT_EQ(engine.ServerMainThreadCacheSize(), 10);
    EXPECT_EQ(engine.ServerAdminThreadCacheSize(), 1);
    EXPECT_FALSE(engine.ServerEncryptedOnly());
    EXPECT_EQ(engine.ServerEncryptionPassword(), "vivadoravoz");
    EXPECT_EQ(engine.ServerConfigPassword(), "vivadoravoz");
    EXPECT_EQ(engine.ServerConfigFileName(), "dbsrvr.scf");
    EXPECT_FALSE(engine.EngineVersion().empty());
}

// --- Writer rules --------------------------------------------------------------------------------

struct TEngineWriterCase {
    // Goes into SCOPED_TRACE, so a failure inside the shared loop names its row.
    const char* Name;
    std::function<void(TVdbEngine&)> Write;    // while inactive
    // Gives the value as text, so that strings, numbers and flags fit one table and one
    // comparison.
    std::function<std::string(TVdbEngine&)> Read;
    std::string Stored;                         // what reading gives afterwards
    // The value must still read differently from Stored after the writer has corrected it.
    // Otherwise it would count as equal, be accepted while active, and fail the final check as
    // well.
    std::function<void(TVdbEngine&)> Change;   // a different value, refused while active
};

// Each row is driven through Write, Read and Change by the test below. The rows cover values that
// are completed, raised to a minimum, ignored or stored as given.
std::vector<TEngineWriterCase> EngineWriterCases() {
    // Turns a pointer to a getter into a reader for the table. The pointer is captured by copy
    // because the readers are returned with the table and outlive this function.
    auto text = [](auto getter) { return [getter](TVdbEngine& e) { return std::string((e.*getter)()); }; };
    // std::to_string shows a bool as 0 or 1, which is why the flag rows expect "1" for true.
    auto number = [](auto getter) { return [getter](TVdbEngine& e) { return std::to_string((e.*getter)()); }; };
    return {
        {"extension without a point", [](TVdbEngine& e) { e.SetTableDataExtension("dat"); },
         text(&TVdbEngine::TableDataExtension), ".dat", [](TVdbEngine& e) { e.SetTableDataExtension(".tbl"); }},
        {"extension kept as written", [](TVdbEngine& e) { e.SetTableIndexExtension(".IDX2"); },
         text(&TVdbEngine::TableIndexExtension), ".IDX2", [](TVdbEngine& e) { e.SetTableIndexExtension("ix"); }},
        {"empty extension ignored", [](TVdbEngine& e) { e.SetTableBlobExtension(""); },
         text(&TVdbEngine::TableBlobExtension), ".blb", [](TVdbEngine& e) { e.SetTableBlobExtension("b"); }},
        {"index buffer count raised to 8", [](TVdbEngine& e) { e.SetMaxTableIndexBufferCount(2); },
         number(&TVdbEngine::MaxTableIndexBufferCount), "8",
         [](TVdbEngine& e) { e.SetMaxTableIndexBufferCount(100); }},
        {"data buffer size raised to 8192", [](TVdbEngine& e) { e.SetMaxTableDataBufferSize(100); },
         number(&TVdbEngine::MaxTableDataBufferSize), "8192",
         [](TVdbEngine& e) { e.SetMaxTableDataBufferSize(65536); }},
        {"BLOB buffer count raised to 32", [](TVdbEngine& e) { e.SetMaxTableBlobBufferCount(1); },
         number(&TVdbEngine::MaxTableBlobBufferCount), "32", [](TVdbEngine& e) { e.SetMaxTableBlobBufferCount(64); }},
        {"threshold above 100 keeps the previous", [](TVdbEngine& e) { e.SetTableFilterIndexThreshhold(150); },
         number(&TVdbEngine::TableFilterIndexThreshhold), "1",
         [](TVdbEngine& e) { e.SetTableFilterIndexThreshhold(50); }},
        {"threshold of 100 stored", [](TVdbEngine& e) { e.SetTableFilterIndexThreshhold(100); },
         number(&TVdbEngine::TableFilterIndexThreshhold), "100",
         [](TVdbEngine& e) { e.SetTableFilterIndexThreshhold(2); }},
        {"read-lock count 0 ignored", [](TVdbEngine& e) { e.SetTableMaxReadLockCount(0); },
         number(&TVdbEngine::TableMaxReadLockCount), "100", [](TVdbEngine& e) { e.SetTableMaxReadLockCount(7); }},
        {"lock wait time", [](TVdbEngine& e) { e.SetTableWriteLockWaitTime(9); },
         number(&TVdbEngine::TableWriteLockWaitTime), "9", [](TVdbEngine& e) { e.SetTableWriteLockWaitTime(3); }},
        {"lock file name", [](TVdbEngine& e) { e.SetLockFileName("autre.lck"); }, text(&TVdbEngine::LockFileName),
         "autre.lck", [](TVdbEngine& e) { e.SetLockFileName("vdb.lck"); }},
        {"signature", [](TVdbEngine& e) { e.SetEngineSignature("Autre"); }, text(&TVdbEngine::EngineSignature),
         "Autre", [](TVdbEngine& e) { e.SetEngineSignature("Encore"); }},
        {"server name", [](TVdbEngine& e) { e.SetServerName("SRV2"); }, text(&TVdbEngine::ServerName), "SRV2",
         [](TVdbEngine& e) { e.SetServerName("SRV3"); }},
        {"server port", [](TVdbEngine& e) { e.SetServerMainPort(13000); }, number(&TVdbEngine::ServerMainPort),
         "13000", [](TVdbEngine& e) { e.SetServerMainPort(13001); }},
        {"server encrypted only", [](TVdbEngine& e) { e.SetServerEncryptedOnly(true); },
         number(&TVdbEngine::ServerEncryptedOnly), "1", [](TVdbEngine& e) { e.SetServerEncryptedOnly(false); }},
        {"large files", [](TVdbEngine& e) { e.SetLargeFileSupport(true); }, number(&TVdbEngine::LargeFileSupport),
         "1", [](TVdbEngine& e) { e.SetLargeFileSupport(false); }},
    };
}

// Takes every row through the same cycle: write while inactive, refuse while active, accept once
// inactive again.
TEST(EngineWriters, InactiveStoreCorrectedValuesActiveRefuseChangesButNotEqualValues) {
    for (const TEngineWriterCase& c : EngineWriterCases()) {
        SCOPED_TRACE(c.Name);
        // A new layer for each row gives it an engine with default settings. The rows whose write
        // is ignored need this: a threshold of 150 must leave the default 1, not the value another
        // row stored.
        TComponentLayerScope layer;
        TVdbEngine& engine = *vdbtb::GetEngineComponent();
        c.Write(engine);
        // Reading before activation shows that the writer itself corrects the value, not the
        // activation.
        EXPECT_EQ(c.Read(engine), c.Stored);
        engine.SetActive(true);
        EXPECT_EQ(ErrorOf([&] { c.Change(engine); }), SEngineActive);
        EXPECT_EQ(c.Read(engine), c.Stored) << "a refused change keeps the value";
        const std::string stored = c.Read(engine);
        engine.SetActive(false);
        // This is the same call that was refused above, so the refusal hangs on the active state
        // and not on the value.
        c.Change(engine);
        // Checks only for a difference, since the table holds no expected text for the changed
        // value and the writer may correct it too: "ix" is written without its point.
        EXPECT_NE(c.Read(engine), stored) << "inactive again, the change is taken";
    }
}

// Equality is judged on the corrected value. With ".dat" stored, "dat" is completed to ".dat"
// first and then found equal; comparing the raw text would refuse it.
TEST_F(ComponentTest, EqualValuesAreAcceptedWhileActive) {
    Engine.SetTableDataExtension("dat");
    Engine.SetActive(true);
    EXPECT_NO_THROW(Engine.SetTableDataExtension("dat"));
    EXPECT_NO_THROW(Engine.SetTableDataExtension(".dat"));
    EXPECT_NO_THROW(Engine.SetMaxTableIndexBufferCount(Engine.MaxTableIndexBufferCount()));
    EXPECT_NO_THROW(Engine.SetServerName("DBSRVR"));
    EXPECT_NO_THROW(Engine.SetEngineType(TEngineType::etClient));
    Engine.FilterRecordCounts = false;  // a plain field, never refused
    EXPECT_FALSE(Engine.FilterRecordCounts);
    EXPECT_EQ(Engine.EngineVersion(), EngineVersionText);
    // The write is dropped silently, even while active: an exception here would fail the test.
    Engine.SetEngineVersion("9.99");
    EXPECT_EQ(Engine.EngineVersion(), EngineVersionText) << "the version cannot be written";
}

// --- Activation -----------------------------------------------------------------------------------

TEST_F(ComponentTest, ActivationFiresStartupFirstAndDeactivationClosesSessionsThenFiresShutdown) {
    // Each handler records the state it finds as well as its name. The two plain entries expected
    // at the end therefore prove that OnStartup runs before the engine counts as active, and
    // OnShutdown after the default session has closed.
    std::vector<std::string> events;
    Engine.OnStartup = [&](TObject*) { events.push_back(Engine.Active() ? "startup active" : "startup"); };
    Engine.OnShutdown = [&](TObject*) {
        events.push_back(std::string("shutdown") + (Default.Active() ? " with session" : ""));
    };
    // Written to the component while inactive; the underlying engine is checked for it only after
    // the activation that hands it over.
    Engine.SetLockFileName("autre.lck");
    Default.Open();  // opening a session activates the engine
    EXPECT_TRUE(Engine.Active());
    EXPECT_EQ(Engine.Engine().LockFileName(), "autre.lck") << "handed over at activation";
    Engine.SetActive(false);
    EXPECT_FALSE(Default.Active());
    EXPECT_EQ(events, (std::vector<std::string>{"startup", "shutdown"}));
}

// No server factory is installed here, so activation must raise an error, whose wording is left
// open, and the engine must not be left marked active.
TEST_F(ComponentTest, AServerEngineWithoutAServerStaysInactive) {
    Engine.SetEngineType(TEngineType::etServer);
    EXPECT_FALSE(ErrorOf([&] { Engine.SetActive(true); }).empty());
    EXPECT_FALSE(Engine.Active());
}

TEST_F(ComponentTest, AServerEngineHandsItsSettingsOverAndStartsBothListenersInOrder) {
    // Static because a local class cannot use the automatic variables of the function around it,
    // and the factory lambda captures nothing. Statics outlive the test body, so the list is
    // cleared before use in case the test is repeated in one process.
    static std::vector<std::string> calls;
    static TServerSettings given;
    calls.clear();
    struct TFakeServer : TServerObject {
        void StartAdminServer() override { calls.push_back("admin"); }
        void StartServer() override { calls.push_back("main"); }
    };
    // The factory must be in place before SetActive, because activation calls it and then starts
    // the listeners of the object it returns.
    Engine.Engine().SetServerFactory(
        [](TDataEngine&, const TServerSettings& settings) -> std::unique_ptr<TServerObject> {
            // Copied so that the settings can be checked after the factory has returned.
            given = settings;
            return std::make_unique<TFakeServer>();
        });
    Engine.SetEngineType(TEngineType::etServer);
    Engine.SetServerName("Bureau");
    Engine.SetServerAdminPort(14000);
    Engine.SetActive(true);
    EXPECT_TRUE(Engine.Active());
    EXPECT_EQ(calls, (std::vector<std::string>{"admin", "main"}));
    EXPECT_EQ(given.ServerName, "Bureau");
    EXPECT_EQ(given.AdminPort, 14000);
    // The main port was never written in this test, so its default arriving here shows that
    // untouched settings are handed over too.
    EXPECT_EQ(given.MainPort, 12005);
    EXPECT_EQ(given.EncryptionPassword, "vivadoravoz");
    // Server notifications reach the component's events.
    int started = 0;
    // The events are fired on the underlying engine object, with no client involved, and must
    // arrive with the component as their sender.
    Engine.OnServerStart = [&](TObject* sender) {
        EXPECT_EQ(sender, &Engine);
        ++started;
    };
    // The handler answers through the reference: what it leaves in count is what GetServerLogCount
    // returns.
    Engine.OnServerLogCount = [](TObject*, int32_t& count) { count = 42; };
    Engine.OnServerConnect = [](TObject*, bool encrypted, const std::string& address, void*& userData) {
        // The 7 is only a marker and is never dereferenced. It comes back only if both the
        // encryption flag and the address reached the handler unchanged; otherwise the result is
        // null.
        userData = encrypted && address == "10.0.0.2" ? reinterpret_cast<void*>(7) : nullptr;
    };
    Engine.Engine().FireServerStart();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(Engine.Engine().GetServerLogCount(), 42);
    EXPECT_EQ(Engine.Engine().FireServerConnect(true, "10.0.0.2"), reinterpret_cast<void*>(7));
    Engine.OnServerLogCount = nullptr;
    EXPECT_EQ(Engine.Engine().GetServerLogCount(), 0) << "an empty event does nothing";
}

// --- Hooks -----------------------------------------------------------------------------------------

TEST_F(ComponentTest, CompressionEventsReplaceZlibWhileAssigned) {
    TDataEngine& engine = Engine.Engine();
    const std::vector<uint8_t> input = testing::SampleBytes(3000);
    // Packed before any handler is assigned, as the reference for the check that zlib is back
    // afterwards.
    const std::vector<uint8_t> zlib = engine.CompressBuffer(input.data(), input.size(), 6);
    int compressions = 0;
    Engine.SetOnCompress([&](TObject*, const uint8_t* in, std::size_t length, uint8_t, std::vector<uint8_t>& out) {
        ++compressions;
        // Output equal to the input is something a zlib stream, with its header and checksum,
        // cannot give, so the comparison below proves that the handler did the work.
        out.assign(in, in + length);  // stored as it is
    });
    Engine.SetOnDecompress(
        [&](TObject*, const uint8_t* in, std::size_t length, std::size_t, std::vector<uint8_t>& out) {
            out.assign(in, in + length);
        });
    EXPECT_EQ(engine.CompressBuffer(input.data(), input.size(), 6), input);
    EXPECT_EQ(engine.DecompressBuffer(input.data(), input.size(), input.size()), input);
    EXPECT_EQ(compressions, 1);
    // Both handlers have to go: with the decompress handler still assigned, the zlib bytes would
    // be copied out as they are instead of being inflated.
    Engine.SetOnCompress(nullptr);
    Engine.SetOnDecompress(nullptr);
    EXPECT_EQ(engine.CompressBuffer(input.data(), input.size(), 6), zlib) << "zlib again";
    EXPECT_EQ(engine.DecompressBuffer(zlib.data(), zlib.size(), input.size()), input);
}

// --- Sessions --------------------------------------------------------------------------------------

TEST_F(ComponentTest, SessionsAreFoundByNameWithoutCaseAndTheEmptyNameIsTheDefault) {
    // A session without an owner registers itself with the engine, which makes two with the
    // default one. As a local it is destroyed before the fixture is torn down.
    TVdbSession sales(nullptr);
    sales.SetSessionName("Sales");
    EXPECT_EQ(Engine.FindSession(""), &Default);
    EXPECT_EQ(Engine.FindSession("sALES"), &sales);
    EXPECT_EQ(Engine.FindSession("Achats"), nullptr);
    // GetSession raises an error for an unknown name, where FindSession above returns null.
    EXPECT_EQ(ErrorOf([&] { Engine.GetSession("Achats"); }), "Session name 'Achats' is not valid");
    EXPECT_EQ(Engine.SessionCount(), 2);
}

TEST_F(ComponentTest, AutomaticSessionNumbersAreTheLowestFreeOnes) {
    EXPECT_EQ(Engine.AcquireAutoSessionNumber(), 0);
    EXPECT_EQ(Engine.AcquireAutoSessionNumber(), 1);
    EXPECT_EQ(Engine.AcquireAutoSessionNumber(), 2);
    // With 0, 1 and 2 taken, giving back 1 makes it the lowest free number, so it is handed out
    // next. After that 0 to 2 are all taken again and the following one is 3.
    Engine.ReleaseAutoSessionNumber(1);
    Engine.ReleaseAutoSessionNumber(-1);  // ignored
    EXPECT_EQ(Engine.AcquireAutoSessionNumber(), 1);
    EXPECT_EQ(Engine.AcquireAutoSessionNumber(), 3);
}

TEST_F(ComponentTest, FreeingTheEngineFreesEverySessionComponent) {
    // Components nobody frees but the engine component: ASan's leak check
    // and the registry show they go.
    auto* owner = new TComponent(nullptr);
    auto* owned = new TVdbSession(owner);
    owned->SetSessionName("Owned");
    auto* loose = new TVdbSession(nullptr);
    loose->SetSessionName("Loose");
    loose->Open();
    EXPECT_EQ(Engine.SessionCount(), 3);
    // This frees the default session too, so neither it nor the two sessions made here may be
    // touched afterwards.
    Engine.FreeAllSessions();
    EXPECT_EQ(Engine.SessionCount(), 0);
    // Checked before the owner is deleted: a session still listed would leave the owner with a
    // pointer to a freed object.
    EXPECT_EQ(owner->ComponentCount(), 0) << "the owner no longer lists the freed session";
    delete owner;
}

}  // namespace
}  // namespace vesora
