// The session component: writer rules, opening and closing (local, remote,
// under a server engine), automatic names, passwords, and the databases a
// session opens for its datasets.
#include "engine/components/session_component.h"

#include <functional>

#include "component_fixture.h"
#include "engine/components/database_component.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/string_list.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/open_table_fixture.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {
namespace {

using testing::ComponentTest;
using testing::ErrorCodeOf;
using testing::ErrorOf;
using testing::TTempDir;

// Text that the session component gives when a guarded property is written while the session is
// open. It is compared as a whole string in the writer table and the naming test, so a change of
// wording in the component must be made here too.
constexpr const char* SSessionActive = "Cannot perform this operation on an active session";

using Sessions = ComponentTest;

// One row of the writer table. Write sets a fixed value and Read gives the property back as text,
// so that numbers and strings compare the same way. Write runs more than once per row, on the same
// session and on a second one, so it must give the same result each time.
struct TSessionWriterCase {
    const char* Name;
    std::function<void(TVdbSession&)> Write;
    std::function<std::string(TVdbSession&)> Read;
    std::string Inactive;  // what reading gives after writing while inactive
    // Written again while active: refused, or stored and forwarded.
    bool RefusedWhileActive;
};

// Each row is written to a closed session, read back, then written again on an open one.
// Out-of-range values are corrected rather than refused: a time-out of 10 reads back as 60, a ping
// interval of 5 as 30, and 101 progress steps as 20, not as 100.
TEST_F(Sessions, WriterRules) {
    auto n = [](auto value) { return std::to_string(value); };
    const TSessionWriterCase cases[] = {
        {"time-out below 60", [](TVdbSession& s) { s.SetRemoteTimeout(10); }, [&](TVdbSession& s) { return n(s.RemoteTimeout()); }, "60", false},
        {"ping interval below 30", [](TVdbSession& s) { s.SetRemotePingInterval(5); }, [&](TVdbSession& s) { return n(s.RemotePingInterval()); }, "30", false},
        {"progress steps above 100", [](TVdbSession& s) { s.SetProgressSteps(101); }, [&](TVdbSession& s) { return n(s.ProgressSteps()); }, "20", false},
        {"progress steps", [](TVdbSession& s) { s.SetProgressSteps(50); }, [&](TVdbSession& s) { return n(s.ProgressSteps()); }, "50", false},
        {"lock retries", [](TVdbSession& s) { s.SetLockRetryCount(3); }, [&](TVdbSession& s) { return n(s.LockRetryCount()); }, "3", false},
        {"remote host", [](TVdbSession& s) { s.SetRemoteHost("serveur"); }, [](TVdbSession& s) { return s.RemoteHost(); }, "serveur", true},
        {"remote port", [](TVdbSession& s) { s.SetRemotePort(13000); }, [&](TVdbSession& s) { return n(s.RemotePort()); }, "13000", true},
        {"remote user", [](TVdbSession& s) { s.SetRemoteUser("marie"); }, [](TVdbSession& s) { return s.RemoteUser(); }, "marie", true},
        {"encryption password", [](TVdbSession& s) { s.SetRemoteEncryptionPassword("x"); }, [](TVdbSession& s) { return s.RemoteEncryptionPassword(); }, "x", true},
    };
    for (const TSessionWriterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TVdbSession session(nullptr);
        session.SetSessionName("Essai");
        // Read before the first write, so it holds what an untouched session gives; the refusal
        // check further down compares a second untouched session with it.
        const std::string initial = c.Read(session);
        c.Write(session);
        EXPECT_EQ(c.Read(session), c.Inactive);
        if (c.RefusedWhileActive) {
            session.Open();
            // The session already holds this value from the write made while it was closed, so
            // nothing would change and the open session lets it through.
            EXPECT_NO_THROW(c.Write(session)) << "an equal value is accepted";
            // Only a session that never received the value can show the refusal. It needs a name
            // of its own because the first session is still alive and two sessions cannot share
            // one.
            TVdbSession fresh(nullptr);
            fresh.SetSessionName("Essai2");
            fresh.Open();
            EXPECT_EQ(ErrorOf([&] { c.Write(fresh); }), SSessionActive);
            // A refused write must leave the property as it was: the port still reads as on an
            // untouched session, not 13000.
            EXPECT_EQ(c.Read(fresh), initial);
        } else {
            session.Open();
            EXPECT_NO_THROW(c.Write(session));
            // The limits hold on an open session too: writing 10 again as the time-out still gives
            // 60.
            EXPECT_EQ(c.Read(session), c.Inactive);
        }
    }
}

// Covers both ways a setting gets to the engine: the wait time and the private directory are set
// before Open, which must hand them over, and the others are set afterwards and must arrive
// without reopening.
TEST_F(Sessions, LiveSettingsReachTheEngineSessionAtOnce) {
    TVdbSession session(nullptr);
    session.SetSessionName("Ventes");
    session.SetLockWaitTime(7);
    session.SetPrivateDir("/tmp");
    session.Open();
    TDataSession& engine = *session.EngineSession();
    EXPECT_EQ(engine.LockWaitTime(), 7);
    // The directory comes back with a closing separator that was not in the value given: "/tmp"
    // becomes "/tmp/".
    EXPECT_EQ(engine.GetPrivateDir(), "/tmp/");
    session.SetLockRetryCount(2);
    session.SetStrictChangeDetection(true);
    session.SetLockProtocol(TLockProtocol::lpOptimistic);
    session.SetProgressSteps(10);
    session.SetRemoteCompression(6);
    EXPECT_EQ(engine.LockRetryCount(), 2);
    EXPECT_TRUE(engine.StrictChangeDetection());
    EXPECT_EQ(engine.LockProtocol(), TLockProtocol::lpOptimistic);
    EXPECT_EQ(engine.ProgressSteps(), 10);
    EXPECT_EQ(engine.RemoteCompression, 6);
    EXPECT_TRUE(engine.ComponentContext()) << "sessions of components are driven by component code";
}

TEST_F(Sessions, OpeningNamesTheEngineSessionAfterTheComponentAndOpensTheDefaultFirst) {
    std::vector<std::string> events;
    TVdbSession sales(nullptr);
    sales.SetSessionName("Sales");
    // Both handlers put the state they see into the recorded text, so the single comparison at the
    // end checks the order of the events and also that the engine already runs at startup and that
    // the session is no longer active at shutdown.
    sales.OnStartup = [&](TObject*) { events.push_back(Engine.Active() ? "startup, engine active" : "startup"); };
    sales.OnShutdown = [&](TObject*) { events.push_back(sales.Active() ? "shutdown, active" : "shutdown"); };
    sales.Open();
    ASSERT_TRUE(sales.Active());
    EXPECT_TRUE(Default.Active());
    // rfind with position 0 can match only at the start, so this is a prefix test; what follows
    // "Sales_" is left open.
    EXPECT_EQ(sales.EngineSession()->Name().rfind("Sales_", 0), 0u) << sales.EngineSession()->Name();
    EXPECT_NE(sales.EngineSession()->Name(), Default.EngineSession()->Name());
    sales.Close();
    EXPECT_EQ(events, (std::vector<std::string>{"startup, engine active", "shutdown"}));
    // The one left belongs to the default session, which opening Sales also opened and closing
    // Sales leaves open.
    EXPECT_EQ(Engine.Engine().SessionCount(), 1u) << "the engine session is freed";
}

TEST_F(Sessions, OpeningFailures) {
    TVdbSession unnamed(nullptr);
    // A session without a name is refused by Open itself, and it stays closed.
    EXPECT_EQ(ErrorOf([&] { unnamed.Open(); }), "Session name is missing");
    EXPECT_FALSE(unnamed.Active());

    // Without a database server to reach, a remote session fails and stays
    // closed (an address that is not one fails at once).
    TVdbSession remote(nullptr);
    remote.SetSessionName("Distante");
    remote.SetSessionType(stRemote);
    remote.SetRemoteAddress("192.0.2.x");
    EXPECT_EQ(ErrorCodeOf([&] { remote.Open(); }), VDB_REMOTECONNECT);
    EXPECT_FALSE(remote.Active());
    EXPECT_EQ(Engine.Engine().SessionCount(), 1u) << "only the default session's engine session is left";

    // Under a server engine a remote session is refused before anything happens.
    Engine.SetActive(false);
    Default.Close();
    Engine.SetEngineType(TEngineType::etServer);
    EXPECT_EQ(ErrorOf([&] { remote.Open(); }), "Cannot activate a remote session with the server engine");
    // An accepted Open starts the engine, as the startup event shows elsewhere; finding it still
    // stopped proves that the refusal comes before that step.
    EXPECT_FALSE(Engine.Active());
}

TEST_F(Sessions, SessionNames) {
    TVdbSession sales(nullptr);
    sales.SetSessionName("Sales");
    TVdbSession other(nullptr);
    // Names are compared without regard to case, so "SALES" collides with "Sales". The message
    // quotes the name as it was asked for, and the refused name is not stored.
    EXPECT_EQ(ErrorOf([&] { other.SetSessionName("SALES"); }), "Session name 'SALES' already exists");
    EXPECT_EQ(other.SessionName(), "");
    other.SetSessionName("Achats");
    other.Open();
    EXPECT_EQ(ErrorOf([&] { other.SetSessionName("Autre"); }), SSessionActive);
    // The session is open, yet writing the name it already has is accepted, as with the other
    // guarded properties.
    EXPECT_NO_THROW(other.SetSessionName("Achats"));
}

TEST_F(Sessions, AutomaticNames) {
    TComponent form(nullptr);
    form.SetName("Fiche");
    auto* session = new TVdbSession(&form);
    session->SetName("Session");
    // This database exists before the automatic name is switched on and the one called later is
    // made after it, so both ways of joining the session are checked.
    auto* database = new TVdbDatabase(&form);
    session->SetAutoSessionName(true);
    EXPECT_EQ(session->SessionName(), "Session_1");
    EXPECT_EQ(database->SessionName(), "Session_1") << "the owner's databases follow";
    EXPECT_EQ(database->Session(), session);
    EXPECT_EQ(ErrorOf([&] { session->SetSessionName("Autre"); }),
              "Cannot perform this operation on the active auto-session");
    // Here the constructor throws: an owner that has an automatic session accepts no other one.
    // The opposite order, two sessions first and the automatic name second, is refused further
    // down by the writer.
    EXPECT_EQ(ErrorOf([&] { new TVdbSession(&form); }), "This auto-session already exists");
    // The automatic name is the component's name, an underscore and a number. Renaming the
    // component changes the first part, keeps the 1, and carries the new name to the databases
    // that follow the session.
    session->SetName("Caisse");
    EXPECT_EQ(session->SessionName(), "Caisse_1");
    EXPECT_EQ(database->SessionName(), "Caisse_1");
    auto* later = new TVdbDatabase(&form);
    EXPECT_EQ(later->Session(), session) << "a database made later joins the automatic session";

    // A second session under one owner forbids the automatic name.
    TComponent other(nullptr);
    auto* first = new TVdbSession(&other);
    new TVdbSession(&other);
    EXPECT_EQ(ErrorOf([&] { first->SetAutoSessionName(true); }),
              "The active auto-session can be the only active session");

    // Numbers go back when the name is no longer automatic.
    session->SetAutoSessionName(false);
    EXPECT_EQ(Engine.AcquireAutoSessionNumber(), 0);
}

TEST_F(Sessions, PasswordsNeedAnActiveSessionAndTheHandlerAsksTheEvent) {
    TVdbSession session(nullptr);
    session.SetSessionName("Cles");
    EXPECT_EQ(ErrorOf([&] { session.AddPassword("secret"); }),
              "Cannot perform this operation on an inactive session");
    session.Open();
    session.AddPassword("secret");
    EXPECT_TRUE(session.EngineSession()->HasPassword("secret"));
    // Emptying the list here matters for the end of the test: the password found there can only
    // have come from the event handler.
    session.RemoveAllPasswords();
    EXPECT_FALSE(session.EngineSession()->HasPassword("secret"));

    EXPECT_FALSE(session.EngineSession()->RequestPassword()) << "no event, no dialog: no";
    // The answer of RequestPassword is what the handler leaves in retry. It arrives as false, so a
    // handler that does nothing means no; this one adds the password through the sender, then sets
    // it to true.
    session.OnPassword = [&](TObject* sender, bool& retry) {
        EXPECT_FALSE(retry);
        static_cast<TVdbSession*>(sender)->AddPassword("secret");
        retry = true;
    };
    EXPECT_TRUE(session.EngineSession()->RequestPassword());
    EXPECT_TRUE(session.EngineSession()->HasPassword("secret"));
}

TEST_F(Sessions, TemporaryDatabasesComeAndGoWithTheirUses) {
    TTempDir dir;
    // With connections not kept, the last close frees the database, which the first half of the
    // test relies on.
    Default.KeepConnections = false;
    // No database component has this name, so the session makes a temporary one whose directory is
    // the name itself.
    TVdbDatabase* database = Default.OpenDatabase(dir.Path);
    ASSERT_TRUE(database->Connected());
    EXPECT_TRUE(database->Temporary());
    EXPECT_EQ(database->Directory(), testing::Backslashed(dir.Path));
    EXPECT_EQ(Default.OpenDatabase(dir.Path), database) << "the same name is the same database";
    EXPECT_EQ(database->UseCount(), 2);
    // Two opens gave a count of 2. This close brings it to 1 and the database is still found; the
    // next brings it to 0 and frees it, after which the pointer must not be used until it is
    // assigned again.
    Default.CloseDatabase(database);
    EXPECT_EQ(Default.FindDatabase(dir.Path), database);
    Default.CloseDatabase(database);
    EXPECT_EQ(Default.FindDatabase(dir.Path), nullptr) << "freed at the last close";

    // Kept connections: the database stays, connected, after its last use.
    Default.KeepConnections = true;
    database = Default.OpenDatabase(dir.Path);
    Default.CloseDatabase(database);
    EXPECT_EQ(Default.FindDatabase(dir.Path), database);
    EXPECT_TRUE(database->Connected());
    // Closing the session frees it.
    Default.Close();
    EXPECT_EQ(Default.FindDatabase(dir.Path), nullptr);

    // A database that cannot be opened leaves no temporary database behind.
    const std::string tooLong = "/" + std::string(300, 'x');
    // Connections are still kept here, but that applies only to databases that did open: the one
    // made for this 301-character path must be gone again, leaving a count of 0.
    EXPECT_NE(ErrorCodeOf([&] { Default.OpenDatabase(tooLong); }), 0);
    EXPECT_EQ(Default.DatabaseCount(), 0);
}

TEST_F(Sessions, TableNamesOfADatabase) {
    TTempDir dir;
    Default.Open();
    // The tables are made directly through the engine session and the directory is closed again,
    // so the only database counted at the end is the one that GetTableNames opened.
    TDataDirectory* directory = Default.EngineSession()->OpenDataDirectory("", dir.Path);
    testing::MakeTable(*directory, "BdDirecc");
    testing::MakeTable(*directory, "BdAvisos");
    Default.EngineSession()->CloseDataDirectory(directory);
    TStringList names;
    // An entry already in the list must disappear: a count of 2 rather than 3 shows that the names
    // replace the contents instead of being added to them.
    names.Add("ancien");
    Default.GetTableNames(dir.Path, &names);
    // Sorted so that the checks do not depend on the order in which the names are delivered.
    names.Sort();
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names[0], "BdAvisos");
    EXPECT_EQ(names[1], "BdDirecc");
    EXPECT_EQ(Default.DatabaseCount(), 1) << "kept: KeepConnections is on";
}

}  // namespace
}  // namespace vesora
