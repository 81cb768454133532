// A remote cursor's whole-table requests and record blocks, through the
// scripted stand-in for the server: each request's values in the order the
// server reads them (per server version where they differ), the callbacks
// answered on the way, what the reply gives back, and replies or value
// lists that do not fit refused before anything is copied or sent.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/scripted_client.h"
#include "tests/engine/tables/remote_replies.h"
#include "tests/engine/tables/table_fixture.h"

namespace vesora::testing {
namespace {

// The raw bytes of the descriptor struct, as the requests carry them. The length is given
// explicitly, so zero bytes inside the struct stay in the string instead of ending it, and a
// comparison covers the whole descriptor.
std::string Descriptor(const TFieldDesc& field) { return {reinterpret_cast<const char*>(&field), FieldDescSize}; }
std::string Descriptor(const TIndexDesc& index) { return {reinterpret_cast<const char*>(&index), IndexDescSize}; }

// Takes the head by value, so a braced list or a shared vector can be passed and the caller's copy
// stays as it was. Calls nest to build replies of several parts, such as result, cursor state,
// then arrays.
std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}


// Opens a remote cursor on "Clientes" against a scripted client. A test queues the replies first,
// then makes the call, then reads what the client recorded. Replies are taken in queue order, so
// each must be pushed before the call that consumes it, and one left over or lacking would shift
// the answers of the calls after it.
class RemoteTableRequests : public ::testing::Test {
protected:
    // The defaults let TEST_F build the fixture without arguments. The engine must be built before
    // the session, because the session is a reference to an object the engine creates.
    explicit RemoteTableRequests(int32_t version = 42600, TTableDefinition definition = SmallDefinition())
        : Engine(TableEngine()), Session(*Engine->CreateSession()) {
        // The session is made remote and given its client before the directory is opened, so that
        // opening it already takes its answer from the script.
        Session.SetRemote(true);
        auto client = std::make_unique<TScriptedClient>();
        // The plain pointer is taken before the move, since the session owns the client from then
        // on. It may be used only while the session keeps that client.
        Server = client.get();
        Session.SetRemoteClient(std::move(client));
        // The version is set by hand, with no reply scripted for it. It must agree with the
        // version passed to OpenReplyOfTable below, which adds one more value to the reply from
        // 41600 on.
        Session.RemoteEngineVersion = version;
        Server->Replies.push_back({0, 0, {Bytes<int32_t>(21), Byte(0)}});
        TDataDirectory* directory = Session.OpenDataDirectory("Datos", "");
        // The 33 answered here is the cursor's handle: it comes back as the first value of the
        // requests this cursor sends. Tests that make a second cursor answer 34, so a request sent
        // under the wrong handle shows.
        Server->Replies.push_back({0, 0, {Bytes<int32_t>(33)}});
        Cursor = std::make_unique<TDataCursor>(*directory);
        Cursor->SetTableName("Clientes");
        Server->Replies.push_back({0, 0, OpenReplyOfTable(version, definition)});
        Cursor->OpenCursor();
    }

    // The cast is to a reference, so a cursor that was opened with another backend throws
    // std::bad_cast and fails the test at once. Tests use this to call the backend directly
    // instead of going through TDataCursor.
    TRemoteCursor& Remote() { return dynamic_cast<TRemoteCursor&>(Cursor->Backend()); }
    // The latest request only. A callback that needs an answer adds a request of its own, so after
    // such an exchange this is the answer and the operation's request is the one before it.
    const TScriptedClient::TRequest& Last() const { return Server->Requests.back(); }
    // The handle, the cursor's key (natural order: the record number) and its
    // two flags: as opened, or as CursorState left them.
    static std::vector<std::string> Position() { return {Bytes<int32_t>(33), Bytes<int32_t>(0), Byte(1), Byte(1)}; }
    // Position(0) differs from Position() only in its flags: both carry key 0, but after
    // CursorState(0, 3) the flags are 0 and 0, where the opening reply left them 1 and 1.
    static std::vector<std::string> Position(int32_t record) {
        return {Bytes<int32_t>(33), Bytes<int32_t>(record), Byte(0), Byte(0)};
    }

    // The order of these members matters. They are built from the top and destroyed from the
    // bottom, so the cursor goes first, while the engine that holds its session is still there.
    std::unique_ptr<TDataEngine> Engine;
    TDataSession& Session;
    TScriptedClient* Server = nullptr;
    std::unique_ptr<TDataCursor> Cursor;
};

// --- Whole-table requests ------------------------------------------------------------------------------

TEST_F(RemoteTableRequests, EachRequestCarriesItsValuesAndTakesItsReply) {
    std::vector<std::string> logged;
    Cursor->SetLogHandler(&logged, [](void* context, const std::string& text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    });
    struct Case {
        const char* Name;
        TRequestCode Code;
        std::function<void()> Run;
        std::vector<std::string> Sent;
        std::vector<std::string> Reply;
        int32_t Count = -1;  // the record count the reply's state leaves, when it has one
    };
    // Starts false, so that only the reply's Byte(1), returned by RepairTable, can turn it true.
    bool sound = false;
    // In this order: each state a reply gives is where the next request stands.
    const Case cases[] = {
        {"verify", REQUEST_REPAIRTABLE,
         [&] { sound = Remote().RepairTable({.VerifyOnly = true, .ForceIndexRebuild = true, .RecoverDeleted = true}); },
         // verify only, upgrade mode, step progress wanted, log wanted, force rebuild
         {Bytes<int32_t>(33), "Clientes", Byte(1), Byte(0), Byte(0), Byte(1), Byte(1)}, {Byte(1)}},
        {"upgrade", REQUEST_UPGRADETABLE, [&] { Remote().UpgradeTable(); },
         {Bytes<int32_t>(33), "Clientes", Byte(0), Byte(1)}, {}},
        {"empty", REQUEST_EMPTYTABLE, [&] { Remote().EmptyTable(); }, {Bytes<int32_t>(33)}, CursorState(0, 0), 0},
        {"optimize", REQUEST_OPTIMIZETABLE, [&] { Remote().OptimizeTable("PorNombre", true); },
         {Bytes<int32_t>(33), "Clientes", "PorNombre", Byte(1), Byte(0)}, {}},
        {"copy", REQUEST_COPYTABLE, [&] { Remote().CopyTable("Memory", "Copia", true); },
         {Bytes<int32_t>(33), "Memory", "Copia", Byte(1), Byte(0)}, CursorState(2, 7), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A log line on the way is answered without a word back.
        Server->Replies.push_back({VDB_REMOTECALLBACK, 5, {std::string("paso ") + c.Name}});
        // The final reply has to follow the log line in the queue: the one call reads both, first
        // the callback, then the outcome.
        Server->Replies.push_back({0, 0, c.Reply});
        const std::size_t before = Server->Requests.size();
        c.Run();
        // Exactly one new request, although two replies were read: this is what shows that the log
        // line was not answered. It is an ASSERT because the checks below read that request.
        ASSERT_EQ(Server->Requests.size(), before + 1);
        EXPECT_EQ(Last().Code, c.Code);
        EXPECT_EQ(Last().Values, c.Sent);
        EXPECT_EQ(logged.back(), std::string("paso ") + c.Name);
        // Verify, upgrade and optimize have no cursor state in their replies and keep the default
        // of -1, which skips this check. Empty must leave 0 records and copy 7, taken from the
        // state each reply carries.
        if (c.Count >= 0) {
            EXPECT_EQ(Cursor->GetRecordCount(), c.Count);
        }
    }
    EXPECT_TRUE(sound);
}

// RecoverDeleted is set in the options but has no place among the values sent. The cursor is never
// opened: the repair needs only its handle and the table's name.
TEST_F(RemoteTableRequests, RepairOfAClosedCursorIsTheServersAndKeepsRecoveryLocal) {
    Server->Replies.push_back({0, 0, {Bytes<int32_t>(34)}});
    TDataCursor closed(Cursor->Directory);
    closed.SetTableName("Clientes");
    closed.Exclusive = true;
    // A handler that does nothing, with a null context, is enough to set the "step progress
    // wanted" value to 1. No log handler is set, so the value after it is 0.
    closed.SetStepProgressHandler(nullptr, [](void*, const std::string&, int32_t) {});
    Server->Replies.push_back({0, 0, {Byte(0)}});
    const std::size_t before = Server->Requests.size();
    // The false result is the server's answer, Byte(0), and not an error: the call returns
    // normally.
    EXPECT_FALSE(closed.RepairTable({.UpgradeMode = true, .RecoverDeleted = true}));
    ASSERT_EQ(Server->Requests.size(), before + 1) << "nothing else is asked of the server";
    EXPECT_EQ(Last().Code, REQUEST_REPAIRTABLE);
    // verify only, upgrade mode, step progress wanted, log wanted, force rebuild
    EXPECT_EQ(Last().Values, (std::vector<std::string>{Bytes<int32_t>(34), "Clientes", Byte(0), Byte(1), Byte(1),
                                                       Byte(0), Byte(0)}));
    EXPECT_FALSE(closed.IsOpen());
}

// The upgrade of a remote table is the server's: one request from the
// closed exclusive cursor, its log lines answered on the way, and the
// cursor's handlers cleared afterwards as after a local upgrade.
TEST_F(RemoteTableRequests, UpgradeOfAClosedTableIsOneRequest) {
    Server->Replies.push_back({0, 0, {Bytes<int32_t>(34)}});
    auto cursor = std::make_unique<TDataCursor>(Cursor->Directory);
    cursor->SetTableName("Antigua");
    cursor->Exclusive = true;
    std::vector<std::string> logged;
    cursor->SetLogHandler(&logged, [](void* context, const std::string& text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    });
    Server->Replies.push_back({VDB_REMOTECALLBACK, 5, {std::string("Upgrade of table Antigua")}});
    Server->Replies.push_back({0, 0, {}});
    // Called on the cursor and not on its backend as in the test above, because the clearing of
    // the handlers afterwards is part of what is checked.
    cursor->UpgradeTable();
    EXPECT_EQ(Last().Code, REQUEST_UPGRADETABLE);
    EXPECT_EQ(Last().Values, (std::vector<std::string>{Bytes<int32_t>(34), "Antigua", Byte(0), Byte(1)}));
    EXPECT_EQ(logged, std::vector<std::string>{"Upgrade of table Antigua"});

    // Cleared: the next upgrade asks for no log lines.
    Server->Replies.push_back({0, 0, {}});
    // The same call as before, yet the last value goes from 1 to 0: the log handler set above is
    // gone after the first upgrade.
    cursor->UpgradeTable();
    EXPECT_EQ(Last().Values, (std::vector<std::string>{Bytes<int32_t>(34), "Antigua", Byte(0), Byte(0)}));
    // Queued before the cursor is destroyed, so that a request sent while it goes away finds an
    // answer.
    Server->Replies.push_back({0, 0, {}});
    cursor.reset();
}

// The fields changed here are given values that differ from one another, so that two values
// swapped in the request cannot pass unnoticed.
TEST_F(RemoteTableRequests, AlterTableSendsTheWholeDefinitionAndAnswersDataLoss) {
    TTableDefinition definition = SmallDefinition();
    definition.LocaleID = 1036;
    definition.UserMajorVersion = 3;
    definition.UserMinorVersion = 2;
    definition.Description = "Clientes del año";
    definition.IndexPageSize = 2048;
    definition.StopWords = std::vector<std::string>{"LE", "LA"};
    definition.Fields[1].SetName("Años");
    // This count decides how many index descriptors are sent. With 1, the request carries Byte(1),
    // then descriptors 0 and 1, and after them the one at TextIndex, which the count does not
    // include.
    definition.SecondaryIndexCount = 1;
    definition.Indexes[1].SetName("PorNombre");
    struct TAnswers {
        std::vector<std::string> Seen;
    } answers;
    // Turns both answers round: the callback arrives with go on 1 and stop 0, and the reply to it
    // must carry 0 and 1.
    Cursor->SetDataLostHandler(&answers, [](void* context, TDataLossCause, const std::string& info, bool& go, bool& stop) {
        static_cast<TAnswers*>(context)->Seen.push_back(info);
        go = false;
        stop = true;
    });
    Server->Replies.push_back({VDB_REMOTECALLBACK, 6, {Byte(dlFieldConversion), "Edad", Byte(1), Byte(0)}});
    Server->Replies.push_back({0, 0, {}});
    // The closing reply is empty here just as in the successful calls below, so the false result
    // comes from the handler's answer and not from the server's last reply.
    EXPECT_FALSE(Remote().AlterTable(definition, true)) << "the handler stopped it";

    ASSERT_GE(Server->Requests.size(), 2u);
    // Two requests were sent, the alteration and then the answer to the callback, so the
    // alteration is the last but one. The size is asserted first to keep the index from wrapping
    // below zero.
    const TScriptedClient::TRequest& alter = Server->Requests[Server->Requests.size() - 2];
    EXPECT_EQ(alter.Code, REQUEST_ALTERTABLE);
    std::vector<std::string> expected{Bytes<int32_t>(33), "Clientes", Bytes<int32_t>(1036), Bytes<int16_t>(3),
                                      Bytes<int16_t>(2), Byte(0), "", "Clientes del año", Bytes<int32_t>(2048),
                                      Bytes<int32_t>(512), Bytes<int32_t>(-1),
                                      // stop words, space and include characters
                                      Bytes<int32_t>(2), "LE", "LA", "", "",
                                      // suppress backups, progress wanted, data lost wanted
                                      Byte(1), Byte(0), Byte(1), Bytes<int16_t>(2), Descriptor(definition.Fields[0]),
                                      Descriptor(definition.Fields[1]), Byte(1), Descriptor(definition.Indexes[0]),
                                      Descriptor(definition.Indexes[1]), Descriptor(definition.Indexes[TextIndex])};
    EXPECT_EQ(alter.Values, expected);
    EXPECT_EQ(answers.Seen, std::vector<std::string>{"Edad"});
    EXPECT_EQ(Last().Code, REQUEST_CALLBACKRESPONSE);
    EXPECT_EQ(Last().Values, (std::vector<std::string>{Byte(0), Byte(1)}));

    // Without a question, or with one answered go on, the alteration went through.
    Server->Replies.push_back({0, 0, {}});
    EXPECT_TRUE(Remote().AlterTable(definition, true));
    // This handler touches neither flag, so the values that came with the question, go on and do
    // not stop, stand as the answer.
    Cursor->SetDataLostHandler(nullptr, [](void*, TDataLossCause, const std::string&, bool&, bool&) {});
    Server->Replies.push_back({VDB_REMOTECALLBACK, 6, {Byte(dlFieldDeletion), "Edad", Byte(1), Byte(0)}});
    Server->Replies.push_back({0, 0, {}});
    EXPECT_TRUE(Remote().AlterTable(definition, true));
}

// Streams: servers from 4.17 read the mode (and the load's last option).
TEST_F(RemoteTableRequests, StreamsCarryTheModeFromServersThatReadIt) {
    const std::string image = "VDBS image bytes";
    for (const int32_t version : {42600, 41700, 41600}) {
        SCOPED_TRACE(version);
        // Only the version the client consults is changed. The cursor stays open from the
        // constructor, so its position carries over from one pass to the next.
        Session.RemoteEngineVersion = version;
        const bool mode = version >= 41700;

        Server->Replies.push_back({0, 0, Join({Bytes<int32_t>(static_cast<int32_t>(image.size())), image}, CursorState(0, 3))});
        const std::vector<uint8_t> saved = Remote().SaveToStream(false, 2);
        EXPECT_EQ(std::string(saved.begin(), saved.end()), image);
        EXPECT_EQ(Last().Code, REQUEST_SAVETOSTREAM);
        // The first pass still stands where the opening reply left the cursor, with both flags 1.
        // The CursorState(0, 3) in each later reply clears them, so every request after the first
        // save expects Position(0). Version 41600 gets one byte after the position, the newer ones
        // two.
        EXPECT_EQ(Last().Values, Join(version == 42600 ? Position() : Position(0),
                                      mode ? std::vector<std::string>{Byte(2), Byte(0)} : std::vector<std::string>{Byte(0)}));

        Server->Replies.push_back({0, 0, CursorState(0, 3)});
        Remote().LoadFromStream(reinterpret_cast<const uint8_t*>(image.data()), image.size(), true, false, 1);
        EXPECT_EQ(Last().Code, REQUEST_LOADFROMSTREAM);
        std::vector<std::string> sent = Join(Position(0), {Bytes<int32_t>(static_cast<int32_t>(image.size())), image});
        // Servers from 41700 get three bytes after the image and 41600 only one: an older server
        // must not be sent values it does not read.
        sent = Join(sent, mode ? std::vector<std::string>{Byte(1), Byte(0), Byte(1)} : std::vector<std::string>{Byte(0)});
        EXPECT_EQ(Last().Values, sent);
    }
    // An image whose announced length is not its length is a damaged reply.
    for (const int32_t announced : {-1, 3, 17}) {
        // The image is 16 bytes long, so the three lengths are a negative one, one too short and
        // one a single byte too long.
        Server->Replies.push_back({0, 0, Join({Bytes<int32_t>(announced), image}, CursorState(0, 3))});
        EXPECT_EQ(ErrorCodeOf([&] { Remote().SaveToStream(false, 0); }), VDB_UNCOMPRESS) << announced;
    }
}

// --- Record blocks -----------------------------------------------------------------------------------

std::string Records(int32_t count, int32_t size, char first) {
    std::string bytes;
    // Each record is filled with its own letter: Records(2, size, 'a') is size times 'a', then
    // size times 'b'. A block copied to the wrong offset or in the wrong order therefore shows in
    // the comparison.
    for (int32_t i = 0; i < count; ++i) bytes += std::string(static_cast<std::size_t>(size), static_cast<char>(first + i));
    return bytes;
}

// The six reads share one reply layout: the result, the cursor's state, the number of records
// read, then the records and their bookmarks. They differ in the request code and in what is sent
// between the handle and the count.
TEST_F(RemoteTableRequests, BlockReadsFillWhatTheServerReadAndClearTheRest) {
    const int32_t size = Cursor->GetRecordSize();
    const int32_t key = Cursor->GetKeySize();
    std::vector<uint8_t> bookmark(static_cast<std::size_t>(key), 9);
    struct Case {
        TRequestCode Code;
        std::vector<std::string> Before;  // values between the handle and the count
        std::function<int32_t(int32_t&, uint8_t*, uint8_t*)> Read;
    };
    TRemoteCursor& remote = Remote();
    const Case cases[] = {
        {REQUEST_READFIRSTRECORDBLOCK, {}, [&](int32_t& n, uint8_t* r, uint8_t* b) { return remote.ReadFirstRecordBlock(n, r, b); }},
        {REQUEST_READNEXTRECORDBLOCK, {}, [&](int32_t& n, uint8_t* r, uint8_t* b) { return remote.ReadNextRecordBlock(n, r, b); }},
        {REQUEST_READPRIORRECORDBLOCK, {}, [&](int32_t& n, uint8_t* r, uint8_t* b) { return remote.ReadPriorRecordBlock(n, r, b); }},
        {REQUEST_READLASTRECORDBLOCK, {}, [&](int32_t& n, uint8_t* r, uint8_t* b) { return remote.ReadLastRecordBlock(n, r, b); }},
        {REQUEST_READABSOLUTERECORDBLOCK, {Bytes<int32_t>(40)},
         [&](int32_t& n, uint8_t* r, uint8_t* b) { return remote.ReadAbsoluteRecordBlock(40, n, r, b); }},
        {REQUEST_READBOOKMARKRECORDBLOCK, {Bytes<int32_t>(2), std::string(static_cast<std::size_t>(key), 9), Byte(1)},
         [&](int32_t& n, uint8_t* r, uint8_t* b) { return remote.ReadBookmarkRecordBlock(2, bookmark.data(), n, r, b, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        // Filled with 0xEE so that a slot the call cleared can be told from one it never touched.
        // Both arrays have room for the three records asked for.
        std::vector<uint8_t> records(static_cast<std::size_t>(3 * size), 0xEE);
        std::vector<uint8_t> bookmarks(static_cast<std::size_t>(3 * key), 0xEE);
        Server->Replies.push_back({0, 0, Join(Join({Bytes<int16_t>(8706)}, CursorState(5, 5)),
                                              {Bytes<int32_t>(2), Records(2, size, 'a'), Records(2, key, 'k')})});
        // The count goes in as the number of records wanted and comes out as the number read: 3 is
        // sent, 2 comes back.
        int32_t count = 3;
        EXPECT_EQ(c.Read(count, records.data(), bookmarks.data()), 8706);
        EXPECT_EQ(Last().Code, c.Code);
        EXPECT_EQ(Last().Values, Join(Join({Bytes<int32_t>(33)}, c.Before), {Bytes<int32_t>(3)}));
        EXPECT_EQ(count, 2);
        // The first two slots hold the server's records and the third is zeros, not 0xEE: the part
        // of the array beyond the records read is cleared.
        EXPECT_EQ(std::string(records.begin(), records.end()), Records(2, size, 'a') + std::string(static_cast<std::size_t>(size), '\0'));
        EXPECT_EQ(std::string(bookmarks.begin(), bookmarks.end()), Records(2, key, 'k') + std::string(static_cast<std::size_t>(key), '\0'));
        // The 5 comes from the CursorState inside the block reply, so the state is applied to the
        // cursor along with the records.
        EXPECT_EQ(Cursor->GetRecordCount(), 5);
    }

    // Replies that do not fit what was asked leave the caller's count and arrays as they were.
    struct Bad {
        const char* What;
        int32_t Count;
        std::string Records;
        std::string Keys;
    } bad[] = {{"more than asked", 4, Records(4, size, 'a'), Records(4, key, 'k')},
               {"a negative count", -1, "", ""},
               {"records short of the count", 2, Records(1, size, 'a'), Records(2, key, 'k')},
               {"keys beyond the count", 1, Records(1, size, 'a'), Records(2, key, 'k')}};
    for (const Bad& b : bad) {
        std::vector<uint8_t> records(static_cast<std::size_t>(3 * size), 0xEE);
        std::vector<uint8_t> bookmarks(static_cast<std::size_t>(3 * key), 0xEE);
        Server->Replies.push_back({0, 0, Join(Join({Bytes<int16_t>(0)}, CursorState(5, 5)),
                                              {Bytes<int32_t>(b.Count), b.Records, b.Keys})});
        int32_t count = 3;
        // Three records are asked for in each case. A count of 4 is above that and -1 is below
        // zero; a count of 2 with one record, or of 1 with two keys, disagrees with the arrays'
        // lengths.
        EXPECT_EQ(ErrorCodeOf([&] { remote.ReadNextRecordBlock(count, records.data(), bookmarks.data()); }),
                  VDB_UNCOMPRESS)
            << b.What;
        EXPECT_EQ(count, 3) << b.What;
        // Still all 0xEE: the lengths are checked before the first byte is copied, and the
        // clearing of unused slots does not happen either.
        EXPECT_EQ(records, std::vector<uint8_t>(static_cast<std::size_t>(3 * size), 0xEE)) << b.What;
        EXPECT_EQ(bookmarks, std::vector<uint8_t>(static_cast<std::size_t>(3 * key), 0xEE)) << b.What;
    }
}

// Both calls use the same buffers for sending and receiving, so what the refresh writes is what
// the delete then sends.
TEST_F(RemoteTableRequests, RefreshAndDeleteBlocksSendTheArraysAndTakeTheOutcomes) {
    const int32_t size = Cursor->GetRecordSize();
    const int32_t key = Cursor->GetKeySize();
    std::string records = Records(2, size, 'a');
    std::string bookmarks = Records(2, key, 'k');
    auto* r = reinterpret_cast<uint8_t*>(records.data());
    auto* b = reinterpret_cast<uint8_t*>(bookmarks.data());

    Server->Replies.push_back({0, 0, Join(CursorState(1, 2), {Records(2, size, 'x'), Records(2, key, 'y')})});
    Remote().RefreshRecordBlock(2, r, b);
    EXPECT_EQ(Last().Code, REQUEST_REFRESHRECORDBLOCK);
    // The recorded values still show 'a' and 'k' although the buffers have been overwritten by
    // now, since the request holds its own copy of the bytes.
    EXPECT_EQ(Last().Values, (std::vector<std::string>{Bytes<int32_t>(33), Bytes<int32_t>(2), Records(2, size, 'a'),
                                                       Records(2, key, 'k')}));
    EXPECT_EQ(records, Records(2, size, 'x'));
    EXPECT_EQ(bookmarks, Records(2, key, 'y'));

    int32_t deleted = -1;
    Server->Replies.push_back({0, 0, Join(CursorState(0, 1), {Bytes<int32_t>(1), Records(2, size, 'd')})});
    // The bookmarks come before the records in this call, the reverse of RefreshRecordBlock, while
    // the request carries the records first in both cases.
    Remote().DeleteRecordBlock(2, deleted, b, r);
    EXPECT_EQ(Last().Code, REQUEST_DELETERECORDBLOCK);
    EXPECT_EQ(Last().Values, (std::vector<std::string>{Bytes<int32_t>(33), Bytes<int32_t>(2), Records(2, size, 'x'),
                                                       Records(2, key, 'y')}));
    // One of the two was deleted, yet the reply returns both records: the array always matches the
    // number sent, not the number deleted.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(records, Records(2, size, 'd'));

    // More deleted than sent is a damaged reply.
    Server->Replies.push_back({0, 0, Join(CursorState(0, 1), {Bytes<int32_t>(3), Records(2, size, 'd')})});
    EXPECT_EQ(ErrorCodeOf([&] { Remote().DeleteRecordBlock(2, deleted, b, r); }), VDB_UNCOMPRESS);
    // Still the 1 of the call before: the 3 that was refused, above the 2 records sent, did not
    // reach the caller.
    EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace vesora::testing
