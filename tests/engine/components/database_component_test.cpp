// The database component: how names, directories and remote names are
// written, the uniqueness of names within a session, binding to sessions,
// connecting to a directory or the in-memory database, and transactions.
#include "engine/components/database_component.h"

#include "component_fixture.h"
#include "engine/core/data_directory.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {
namespace {

using testing::Backslashed;
using testing::ComponentTest;
using testing::ErrorCodeOf;
using testing::ErrorOf;
using testing::TTempDir;

// The refusal expected when a setting is changed on a connected database, compared as a whole
// text.
constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";

using Databases = ComponentTest;

TEST_F(Databases, DirectoriesAndRemoteNamesAreWrittenTheEngineWay) {
    TVdbDatabase database(nullptr);
    const struct {
        const char* Given;
        const char* Directory;
        const char* Remote;
    } cases[] = {
        {"C:/Data/Books//", "C:\\Data\\Books", "C:\\Data\\Books"},
        {"\\\\Main\\\\", "\\\\Main", "Main"},
        {"  /srv/base dir/ ", "\\srv\\base dir", "srv\\base dir"},
        {"Livres", "Livres", "Livres"},
    };
    // Both setters trim outer blanks, turn "/" into "\" and drop separators at the end. The
    // directory keeps those at the start and the remote name loses them, so "  /srv/base dir/ "
    // gives "\srv\base dir" and "srv\base dir".
    for (const auto& c : cases) {
        database.SetDirectory(c.Given);
        database.SetRemoteDatabase(c.Given);
        EXPECT_EQ(database.Directory(), c.Directory) << c.Given;
        EXPECT_EQ(database.RemoteDatabase(), c.Remote) << c.Given;
    }
}

TEST_F(Databases, NamesHoldingAPathAreForTemporaryDatabasesOnly) {
    TVdbDatabase database(nullptr);
    // The message quotes the name after conversion, with a backslash. The refused name isn't kept,
    // so the component still has none.
    EXPECT_EQ(ErrorOf([&] { database.SetDatabaseName("C:/Data"); }), "Database name 'C:\\Data' is not valid");
    EXPECT_EQ(database.DatabaseName(), "");
    database.SetDatabaseName("Livres");
    // Giving the component a name was enough to bind it to the default session.
    EXPECT_EQ(database.Session(), &Default);
    EXPECT_EQ(database.SessionName(), "Default");

    TTempDir dir;
    // Opening a path through the session makes a temporary database, and that kind may carry the
    // path as its name.
    TVdbDatabase* temporary = Default.OpenDatabase(dir.Path);
    EXPECT_EQ(temporary->DatabaseName(), Backslashed(dir.Path));
}

TEST_F(Databases, ADeclaredNameReplacesAnUnusedTemporaryDatabaseOnly) {
    // Set so that the temporary database stays connected after its last user closes it. The test
    // needs one that is connected but unused.
    Default.KeepConnections = true;
    TVdbDatabase* temporary = Default.OpenDatabase("Memory");
    TVdbDatabase declared(nullptr);
    EXPECT_EQ(ErrorOf([&] { declared.SetDatabaseName("MEMORY"); }), "Database name 'MEMORY' already exists")
        << "the temporary database is in use";
    Default.CloseDatabase(temporary);
    EXPECT_TRUE(temporary->Connected()) << "kept, and no longer used";
    // The same name now succeeds because nothing uses the temporary database any more. It is gone
    // from the session afterwards, so its pointer isn't touched again.
    declared.SetDatabaseName("MEMORY");
    EXPECT_EQ(Default.FindDatabase("Memory"), &declared) << "the unused temporary database gave way";
    EXPECT_EQ(Default.DatabaseCount(), 1);

    TVdbDatabase second(nullptr);
    EXPECT_EQ(ErrorOf([&] { second.SetDatabaseName("memory"); }), "Database name 'memory' already exists")
        << "a declared database never gives way";
    // Another spelling of its own name is no clash.
    declared.SetDatabaseName("Memory");
    // The new spelling is stored, although names are compared without regard to case.
    EXPECT_EQ(declared.DatabaseName(), "Memory");
}

TEST_F(Databases, ConnectingToADirectoryAndToTheInMemoryDatabase) {
    TTempDir dir;
    TVdbDatabase books(nullptr);
    EXPECT_EQ(ErrorOf([&] { books.Open(); }), "Database name is missing");
    books.SetDatabaseName("Livres");
    books.SetDirectory(dir.Path);
    books.Open();
    ASSERT_TRUE(books.Connected());
    EXPECT_TRUE(Default.Active()) << "connecting opens the session";
    // The engine's own path has "/" and one at the end, while the component shows its directory
    // with backslashes.
    EXPECT_EQ(books.Handle()->GetPath(), dir.Path + "/");
    EXPECT_FALSE(books.Handle()->IsInMemory());
    EXPECT_EQ(ErrorOf([&] { books.SetDirectory("/ailleurs"); }), SDatabaseOpen);
    EXPECT_EQ(ErrorOf([&] { books.SetKeepTablesOpen(false); }), SDatabaseOpen) << "even an equal value";
    // Setting the same directory again is no change and passes, unlike the option on the line
    // before, which is refused on an open database whatever the value.
    EXPECT_NO_THROW(books.SetDirectory(dir.Path));

    // The in-memory name, in any case, whatever the directory says.
    TVdbDatabase memory(nullptr);
    // The name alone decides. The directory set next is valid, yet the connection goes to memory.
    memory.SetDatabaseName("memory");
    memory.SetDirectory(dir.Path);
    memory.Open();
    EXPECT_TRUE(memory.Handle()->IsInMemory());

    books.Close();
    EXPECT_EQ(books.Handle(), nullptr);
    // Both databases had opened a directory in the session, and closing the first one released its
    // own.
    EXPECT_EQ(Default.EngineSession()->DataDirectories().size(), 1u) << "only the in-memory one is left";
}

TEST_F(Databases, KeepConnectionOffDisconnectsAnUnusedDatabase) {
    TTempDir dir;
    TVdbDatabase books(nullptr);
    books.SetDatabaseName("Livres");
    books.SetDirectory(dir.Path);
    books.Open();
    // Nothing uses the database at this moment, so switching the setting off disconnects it at
    // once, without a call to Close.
    books.SetKeepConnection(false);
    EXPECT_FALSE(books.Connected());
}

TEST_F(Databases, SessionBinding) {
    TVdbSession sales(nullptr);
    sales.SetSessionName("Sales");
    TVdbDatabase books(nullptr);
    books.SetDatabaseName("Livres");
    // Session names are found without regard to case, so "sales" binds to Sales.
    books.SetSessionName("sales");
    EXPECT_EQ(books.Session(), &sales);
    // The unknown name is accepted here and the old session stays bound. The mistake is reported
    // when the database is opened.
    books.SetSessionName("Inconnue");
    EXPECT_EQ(books.Session(), &sales) << "an unknown name leaves the binding";
    EXPECT_EQ(ErrorOf([&] { books.Open(); }), "Session name 'Inconnue' is not valid");

    // A session freed under its databases hands them to the default session.
    auto* temporary = new TVdbSession(nullptr);
    temporary->SetSessionName("Passagere");
    TTempDir dir;
    TVdbDatabase atlas(nullptr);
    atlas.SetDatabaseName("Atlas");
    atlas.SetDirectory(dir.Path);
    atlas.SetSessionName("Passagere");
    atlas.Open();
    // Deleting the session disconnects atlas before handing it over. The session name is left
    // empty, and atlas can be opened again straight away in the default session.
    delete temporary;
    EXPECT_FALSE(atlas.Connected());
    EXPECT_EQ(atlas.Session(), &Default);
    EXPECT_EQ(atlas.SessionName(), "");
    atlas.Open();
    EXPECT_TRUE(atlas.Connected());
}

TEST_F(Databases, Transactions) {
    TTempDir dir;
    TVdbDatabase books(nullptr);
    books.SetDatabaseName("Livres");
    books.SetDirectory(dir.Path);
    // On a closed database, starting a transaction complains about the closed state, while ending
    // one complains that none is active.
    EXPECT_EQ(ErrorOf([&] { books.StartTransaction(); }), "Cannot perform this operation on a closed database");
    EXPECT_EQ(ErrorOf([&] { books.EndTransaction(true, false); }), "Database 'Livres' has no active transaction");
    books.Open();
    EXPECT_EQ(ErrorOf([&] { books.Commit(); }), "Database 'Livres' has no active transaction");
    EXPECT_EQ(ErrorOf([&] { books.Rollback(); }), "Database 'Livres' has no active transaction");
    books.StartTransaction();
    EXPECT_TRUE(books.InTransaction());
    // Transactions don't nest. A second start is refused and the first one stays open to be
    // committed.
    EXPECT_EQ(ErrorOf([&] { books.StartTransaction(); }), "Database 'Livres' already has an active transaction");
    books.Commit(true);
    EXPECT_FALSE(books.InTransaction());
    // A commit leaves the database ready for a new transaction, which is ended here through the
    // general call instead of Commit.
    books.StartTransaction();
    books.EndTransaction(false, false);
    EXPECT_FALSE(books.InTransaction());
}

}  // namespace
}  // namespace vesora
