// The engine session: private directory, passwords and their reuse, shared
// database directories, the component context, and the request steps of a
// remote session, driven through a scripted stand-in for the server
// connection (requests recorded, replies given, a connection that drops).
#include "engine/core/data_session.h"

#include <deque>
#include <gtest/gtest.h>

#include "engine/core/data_directory.h"
#include "engine/core/data_password.h"
#include "engine/core/os_services.h"
#include "engine_test_support.h"
#include "open_table_fixture.h"
#include "platform/os/exceptions.h"
#include "scripted_client.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::Bytes;
using testing::ErrorCodeOf;
using testing::TScriptedClient;
using testing::TableEngine;
using testing::TTempDir;

// --- Local sessions ------------------------------------------------------------------------------------

TEST(Session, PrivateDirectory) {
    TDataEngine engine;
    TDataSession& session = *engine.CreateSession();
    EXPECT_EQ(session.GetPrivateDir(), vdblb::GetTempDir());
    session.SetPrivateDir("");
    std::string current = vdblb::GetCurrentDir();
    // The session reports its directory with a closing slash, so the expected value needs one too;
    // a path that already ends in one, such as the root "/", is left as it is.
    if (current.back() != '/') current += '/';
    EXPECT_EQ(session.GetPrivateDir(), current);
    // Surrounding blanks are dropped before the slash is added: "  /srv/privado  " becomes
    // "/srv/privado/".
    session.SetPrivateDir("  /srv/privado  ");
    EXPECT_EQ(session.GetPrivateDir(), "/srv/privado/");
}

TEST(Session, PasswordsAreKeptOnceAndTakenBackAfterRemoval) {
    TDataEngine engine;
    TDataSession& session = *engine.CreateSession();
    // Three calls leave one password: the empty one is not stored and the second "Clave" finds the
    // first.
    session.AddPassword("");
    session.AddPassword("Clave");
    session.AddPassword("Clave");
    EXPECT_EQ(session.PasswordCount(), 1u);
    EXPECT_TRUE(session.HasPassword("Clave"));
    EXPECT_FALSE(session.HasPassword("clave"));
    TDataPassword* first = session.FindPassword("Clave");
    ASSERT_NE(first, nullptr);

    // The check block a table made with the password stores.
    TDigest check = first->PasswordDigest();
    // Encrypts the 16 digest bytes in place with the password's own cipher. "Otra" is added
    // afterwards so that the search has two candidates and must pick the one whose encrypted
    // digest equals the block.
    engine.EncryptBuffer(first->CipherContext(), check.data(), 16);
    session.AddPassword("Otra");
    EXPECT_EQ(session.FindMatchingPassword(check), first);

    // Removal takes the password out of both searches but keeps the object on a second list, so
    // the address in first can still be compared after "Clave" is added again.
    session.RemovePassword("Clave");
    EXPECT_EQ(session.FindPassword("Clave"), nullptr);
    EXPECT_EQ(session.FindMatchingPassword(check), nullptr);
    EXPECT_EQ(session.RemovedPasswordCount(), 1u);
    // The removed object comes back: a table that borrowed its cipher keeps working.
    session.AddPassword("Clave");
    EXPECT_EQ(session.FindPassword("Clave"), first);
    EXPECT_EQ(session.RemovedPasswordCount(), 0u);

    // "Clave" and "Otra" both move to the removed list, hence 0 in use and 2 removed.
    session.RemoveAllPasswords();
    EXPECT_EQ(session.PasswordCount(), 0u);
    EXPECT_EQ(session.RemovedPasswordCount(), 2u);
}

TEST(Session, ThePasswordHandlerOfTheOwnerComesBackAfterComponentCode) {
    TDataEngine engine;
    TDataSession& session = *engine.CreateSession();
    EXPECT_FALSE(session.RequestPassword());
    int asked = 0;
    // The lambda captures nothing, so it converts to a plain function pointer; the counter reaches
    // it through the context argument.
    session.SetPasswordHandler(&asked, [](void* context, TDataSession& s) {
        ++*static_cast<int*>(context);
        s.AddPassword("dada");
        return true;
    });
    // A handler set while the component context is on does not replace the owner's. Clearing it
    // here makes the request answer false, and leaving the context brings the first handler back.
    // The count ends at 1 because the request in between never reached it.
    session.SetComponentContext(true);
    session.SetPasswordHandler(nullptr, nullptr);
    EXPECT_FALSE(session.RequestPassword());
    session.SetComponentContext(false);
    EXPECT_TRUE(session.RequestPassword());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(session.HasPassword("dada"));
}

TEST(Session, DirectoriesAreSharedByPathAndFreedWithTheirLastUse) {
    TTempDir dir;
    auto engine = TableEngine();
    TDataSession& session = *engine->CreateSession();
    // The path decides which object is shared, not the database name: "Datos" and "Otros" get the
    // same one, and the closing slash on the second path makes no difference.
    TDataDirectory* first = session.OpenDataDirectory("Datos", dir.Path);
    TDataDirectory* second = session.OpenDataDirectory("Otros", dir.Path + "/");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->UseCount(), 2);
    EXPECT_EQ(first->Path, dir.Path + "/");
    EXPECT_EQ(first->GetDatabaseName(), dir.Path);
    // With the name to match, another database name makes another object.
    TDataDirectory* named = session.OpenDataDirectory("Otros", dir.Path, true);
    EXPECT_NE(named, first);
    session.CloseDataDirectory(named);

    session.CloseDataDirectory(first);
    // The use count was 2, so the first close only lowers it to 1 and the directory stays in the
    // list; the next close takes it out.
    ASSERT_EQ(session.DataDirectories().size(), 1u);
    session.CloseDataDirectory(first);
    EXPECT_TRUE(session.DataDirectories().empty());
    session.CloseDataDirectory(first);  // not the session's any more: ignored

    // An empty path stays empty, without the slash a real path gets. The second open uses the same
    // word in another case but gives a path, and that makes a separate directory.
    TDataDirectory* memory = session.OpenDataDirectory("memory", "");
    EXPECT_TRUE(memory->IsInMemory());
    EXPECT_EQ(memory->Path, "");
    TDataDirectory* area = session.OpenDataDirectory("Memory", "Temp");
    EXPECT_EQ(area->Path, "Temp/");
    EXPECT_NE(area, memory);
}

// --- Remote sessions --------------------------------------------------------------------------------------

class RemoteSession : public ::testing::Test {
protected:
    RemoteSession() : Session(*Engine->CreateSession()) {
        Session.SetRemote(true);
        auto client = std::make_unique<TScriptedClient>();
        // The raw pointer is taken before the move, because the session owns the client from then
        // on. The tests script replies and read requests through it, so it is valid only while the
        // session keeps that client.
        Client = client.get();
        Session.SetRemoteClient(std::move(client));
    }
    // Engine must stay declared above Session: members are initialised in declaration order, and
    // the constructor dereferences Engine to bind the reference.
    std::unique_ptr<TDataEngine> Engine = TableEngine();
    TDataSession& Session;
    TScriptedClient* Client = nullptr;
};

TEST_F(RemoteSession, WithoutAConnectionEveryRemoteOperationFailsAtItsFirstStep) {
    TDataSession& bare = *Engine->CreateSession();
    bare.SetRemote(true);
    EXPECT_EQ(ErrorCodeOf([&] { bare.AddPassword("x"); }), VDB_REMOTECONNECT);
    EXPECT_EQ(ErrorCodeOf([&] { bare.OpenDataDirectory("Datos", ""); }), VDB_REMOTECONNECT);
    // A failed open leaves no half-made directory behind in the session.
    EXPECT_TRUE(bare.DataDirectories().empty());
    // The remote settings no longer change while connected.
    Session.SetRemote(false);
    // The change is ignored without an error, so a caller has to read the setting back to notice.
    EXPECT_TRUE(Session.Remote());
    Session.SetRemoteEncryptionPassword("nueva");
    EXPECT_NE(Session.RemoteEncryptionPassword(), "nueva");
}

TEST_F(RemoteSession, DirectoriesAreOpenedByTheServerAndFoundByName) {
    struct Case {
        int32_t Version;
        std::vector<std::string> Sent;
    } cases[] = {{41600, {"Datos"}}, {41700, {"Datos", std::string(1, '\1')}}};
    for (const Case& c : cases) {
        // The version is set before the open because the request is built from it: 41600 sends the
        // name alone, 41700 adds one byte of value 1.
        Session.RemoteEngineVersion = c.Version;
        // The reply to an open is a four-byte handle and a flag byte. Here 77 becomes
        // RemoteHandle, which the close sends back, and the 1 makes the directory read-only.
        Client->Replies.push_back({0, 0, {Bytes<int32_t>(77), std::string(1, '\1')}});
        TDataDirectory* directory = Session.OpenDataDirectory("Datos", "", false, false, true);
        ASSERT_EQ(Client->Requests.back().Code, REQUEST_OPENDATADIR);
        EXPECT_EQ(Client->Requests.back().Values, c.Sent);
        EXPECT_EQ(directory->RemoteHandle, 77);
        EXPECT_TRUE(directory->IsReadOnly());
        EXPECT_EQ(directory->GetDatabaseName(), "Datos");
        // Closing it tells the server; a failure there is not the caller's.
        Client->Replies.push_back({VDB_OSEACCES, 0, {}});
        Session.CloseDataDirectory(directory);
        EXPECT_EQ(Client->Requests.back().Code, REQUEST_CLOSEDATADIR);
        EXPECT_EQ(Client->Requests.back().Values, std::vector<std::string>{Bytes<int32_t>(77)});
        // The directory leaves the list although the server answered with an error, so the next
        // case starts from an empty list.
        EXPECT_TRUE(Session.DataDirectories().empty());
    }
}

TEST_F(RemoteSession, ALostConnectionIsRestoredOnceAndTheSameRequestSentAgain) {
    Client->FailingSends = 1;
    Client->Replies.push_back({0, 0, {}});
    Session.AddPassword("clave");
    EXPECT_EQ(Client->Restores, 1);
    // Two sends were tried, but the scripted client records only the one that got through.
    ASSERT_EQ(Client->Requests.size(), 1u);
    EXPECT_EQ(Client->Requests[0].Code, REQUEST_ADDPASSWORD);
    EXPECT_EQ(Client->Requests[0].Values, std::vector<std::string>{"clave"});
    EXPECT_EQ(Session.PasswordCount(), 0u);  // the server holds it

    // The first send and its repeat both fail, so the error reaches the caller. Restores counts on
    // from the earlier 1 to 2, not 3: one request restores the connection once at most.
    Client->FailingSends = 2;
    EXPECT_THROW(Session.RemovePassword("clave"), Exception);
    EXPECT_EQ(Client->Restores, 2);
    // A refused reconnect aborts silently.
    Client->FailingSends = 1;
    Client->RefuseReconnect = true;
    EXPECT_THROW(Session.RemoveAllPasswords(), EAbort);
}

TEST_F(RemoteSession, AnErrorReplyIsRaisedWithTheServersContext) {
    // The version must be 4.09 or later, or the line and column in the reply would be read as 0.
    Session.RemoteEngineVersion = 42500;
    // The values of an error reply go by position: the third is the table name, the ninth and
    // tenth are line and column, so the empty texts between them must stay.
    Client->Replies.push_back({VDB_RECLOCKFAILED, 0, {"ana", "Datos", "BdDirecc", "", "", "", "", "",
                                                      Bytes<int32_t>(3), Bytes<int32_t>(9)}});
    try {
        Session.AddPassword("x");
        FAIL() << "no error raised";
    } catch (const EVdbEngineError& error) {
        EXPECT_EQ(error.ErrorCode, VDB_RECLOCKFAILED);
        EXPECT_EQ(error.ErrorTableName, "BdDirecc");
        // The reply does not contain this text; the address is filled in on the client's side.
        EXPECT_EQ(error.ErrorServerAddress, "servidor");
        EXPECT_EQ(error.ErrorLine, 3);
        EXPECT_EQ(error.ErrorColumn, 9);
    }
    // A reply shorter than the values read from it: 15002, never an overrun.
    Client->Replies.push_back({0, 0, {Bytes<int16_t>(5)}});
    // An open reads a four-byte handle first, and this reply holds two bytes.
    EXPECT_EQ(ErrorCodeOf([&] { Session.OpenDataDirectory("Datos", ""); }), VDB_UNCOMPRESS);
}

TEST_F(RemoteSession, DirectoryRequestsAnswerProgressAndLogCallbacks) {
    // Handle 5 is the first value in the requests this directory sends below.
    Client->Replies.push_back({0, 0, {Bytes<int32_t>(5), std::string(1, '\0')}});
    TDataDirectory* directory = Session.OpenDataDirectory("Datos", "");
    std::vector<std::string> seen;
    // Both handlers write to the same vector, so the test also checks that the callbacks run in
    // the order they arrive.
    directory->SetProgressHandler(&seen, [](void* context, const std::string& text, int32_t percent) {
        static_cast<std::vector<std::string>*>(context)->push_back(text + "@" + std::to_string(percent));
    });
    directory->SetLogHandler(&seen, [](void* context, const std::string& text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    });
    // Three replies answer one request. The second number selects the callback: 4 carries a text
    // and a two-byte percentage, 5 a text alone. The wait goes on until a reply with another
    // status arrives, here the 0 with the table list.
    Client->Replies.push_back({VDB_REMOTECALLBACK, 4, {"Copia", Bytes<uint16_t>(40)}});
    Client->Replies.push_back({VDB_REMOTECALLBACK, 5, {"hecho"}});
    // The list starts with its count, 2, followed by that many names.
    Client->Replies.push_back({0, 0, {Bytes<int32_t>(2), "BdDirecc", "BdAvisos"}});
    std::vector<std::string> names;
    directory->GetTableNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"BdDirecc", "BdAvisos"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Copia@40", "hecho"}));
    EXPECT_EQ(Client->Requests.back().Values, std::vector<std::string>{Bytes<int32_t>(5)});

    // Transactions: the table list travels to servers of 4.06 and later.
    Session.RemoteEngineVersion = 40600;
    Client->Replies.push_back({0, 0, {}});
    directory->StartTrans(false, {});
    EXPECT_EQ(Client->Requests.back().Code, REQUEST_STARTTRANS);
    EXPECT_EQ(Client->Requests.back().Values, (std::vector<std::string>{Bytes<int32_t>(5), Bytes<int32_t>(0)}));
    EXPECT_TRUE(directory->InTransaction());
    Client->Replies.push_back({0, 0, {}});
    // Three flags go in and two bytes travel: (true, false, false) is sent as 0 and then 1, so the
    // bytes are not simply the arguments in order.
    directory->CommitTrans(true, false, false);
    EXPECT_EQ(Client->Requests.back().Values,
              (std::vector<std::string>{Bytes<int32_t>(5), std::string(1, '\0'), std::string(1, '\1')}));
    // An unknown callback ends the wait and fails at the status check.
    Client->Replies.push_back({VDB_REMOTECALLBACK, 9, {}});
    EXPECT_EQ(ErrorCodeOf([&] { directory->RollbackTrans(false); }), VDB_REMOTECALLBACK);
}

TEST_F(RemoteSession, OnlyRequestsThatCanRunTwiceAreSentAgainAfterALostConnection) {
    struct Case {
        TRequestCode Code;
        bool SentAgain;
    };
    // A request that changes data may have run on the server before the connection dropped, and
    // sending it again could apply the change twice. Reading, positioning, exporting and preparing
    // can be repeated.
    const Case cases[] = {
        {REQUEST_APPENDRECORD, false},      {REQUEST_MODIFYRECORD, false},      {REQUEST_DELETERECORD, false},
        {REQUEST_EXECUTESTMT, false},       {REQUEST_ADDRECORDBLOCK, false},    {REQUEST_UPDATERECORDBLOCK, false},
        {REQUEST_DELETERECORDBLOCK, false}, {REQUEST_IMPORTTABLE, false},       {REQUEST_LOADFROMSTREAM, false},
        {REQUEST_GETCURRECORD, true},       {REQUEST_SETRANGE, true},           {REQUEST_EXPORTTABLE, true},
        {REQUEST_PREPARESTMT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        // The checks below compare absolute counts, so each case has to start from zero.
        Client->Requests.clear();
        Client->Restores = 0;
        Client->FailingSends = 1;
        // Assigned, not appended: a request that is not sent again leaves its reply unused, and
        // the next case would otherwise inherit it.
        Client->Replies.assign({{0, 0, {}}});
        const TErrorCode error = ErrorCodeOf([&] {
            TRemoteCall call(Session, c.Code);
            call.AddInt32(1);
            call.Execute();
        });
        EXPECT_EQ(Client->Restores, 1) << "the connection is restored either way";
        // Traced for two cases: REQUEST_GETCURRECORD is recorded once and ends with 0, no error;
        // REQUEST_APPENDRECORD is never recorded and ends with VDB_REMOTECOMMLOST.
        EXPECT_EQ(Client->Requests.size(), c.SentAgain ? 1u : 0u);
        EXPECT_EQ(error, c.SentAgain ? 0 : VDB_REMOTECOMMLOST);
        EXPECT_TRUE(Session.IsConnected());
    }
}

TEST_F(RemoteSession, ValuesThatOlderServersDoNotKnowAreLeftOut) {
    Client->Replies.push_back({0, 0, {Bytes<int32_t>(5), std::string(1, '\0')}});
    TDataDirectory* directory = Session.OpenDataDirectory("Datos", "");
    struct Case {
        int32_t Version;
        std::vector<std::string> Sent;
    };
    // A transaction over all tables: the table count travels from 4.06 on.
    for (const Case& c : {Case{40500, {Bytes<int32_t>(5)}}, Case{40600, {Bytes<int32_t>(5), Bytes<int32_t>(0)}}}) {
        Session.RemoteEngineVersion = c.Version;
        Client->Replies.push_back({0, 0, {}});
        directory->StartTrans(false, {});
        EXPECT_EQ(Client->Requests.back().Code, REQUEST_STARTTRANS);
        EXPECT_EQ(Client->Requests.back().Values, c.Sent);
        // The rollback is a request of its own and needs its own reply; it ends the transaction so
        // that the next version can start one.
        Client->Replies.push_back({0, 0, {}});
        directory->RollbackTrans(false);
    }
    // Error replies carry a line and a column from 4.09 on.
    for (const auto& [version, line] : {std::pair{40800, 0}, std::pair{40900, 12}}) {
        Session.RemoteEngineVersion = version;
        // Both versions get the same ten values. At 40800 the last two are ignored and line and
        // column stay 0; at 40900 they are read as 12 and 4.
        Client->Replies.push_back({VDB_RECLOCKFAILED, 0, {"", "", "", "", "", "", "", "", Bytes<int32_t>(12),
                                                          Bytes<int32_t>(4)}});
        try {
            Session.AddPassword("x");
            ADD_FAILURE() << "no error raised";
        } catch (const EVdbEngineError& error) {
            EXPECT_EQ(error.ErrorLine, line);
            EXPECT_EQ(error.ErrorColumn, line == 0 ? 0 : 4);
        }
    }
    // An error text longer than a short text still reaches the caller, cut
    // on a whole character; a name that long is refused.
    Client->Replies.push_back({VDB_RECLOCKFAILED, 0, {"", "", std::string(254, 'x') + "\xc3\xa9"}});
    try {
        Session.AddPassword("x");
        ADD_FAILURE() << "no error raised";
    } catch (const EVdbEngineError& error) {
        // 254 letters and a two-byte character make 256 bytes. A cut at 255 would keep half of
        // that character, so it goes as a whole and 254 bytes remain.
        EXPECT_EQ(error.ErrorTableName, std::string(254, 'x'));
    }
    // One byte more than a short text holds. Unlike the error text above, a table name is not
    // shortened, since a cut name could stand for a different table.
    Client->Replies.push_back({0, 0, {Bytes<int32_t>(1), std::string(256, 'n')}});
    std::vector<std::string> names;
    EXPECT_EQ(ErrorCodeOf([&] { directory->GetTableNames(names); }), VDB_UNCOMPRESS);
}

}  // namespace
}  // namespace vesora
