// Record blocks through the project's own client against the server: every
// block read gives what the same read gives on a local cursor over the same
// files; blocks add, update and delete under the database's rights; counts
// a client chooses to break the server are refused, the connection usable.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/request_codes.h"
#include "engine/server/request_support.h"
#include "engine/tables/record_block.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

// The constructor fills Clientes with seven records before each test, and the tests count on that:
// a total of 7 means nothing was added or lost. Run turns one block read into a comparable TBlock,
// TLocal gives the local cursor to compare with, and BookmarkOf finds a record by name and leaves
// the cursor on it.
class RecordBlockRequests : public TMainPort {
protected:
    RecordBlockRequests() {
        TServedClient ana(Harness, "ana");
        auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
        // Added out of name order, so a read that followed the order of insertion would not pass
        // for one that follows the index. Luis is the one record with a note; the others get an
        // empty one.
        for (const auto& [name, age] : std::vector<std::pair<std::string, int32_t>>{
                 {"Rosa", 30}, {"Ana", 41}, {"Luis", 25}, {"Marta", 52}, {"Pablo", 33}, {"Eva", 28}, {"Juan", 60}})
            Append(*cursor, name, age, name == "Luis" ? "nota de Luis" : "");
    }

    // A cursor of a local engine over the served files, in the same index.
    struct TLocal {
        // The index is set after the cursor is open. Without it the local cursor would not read by
        // name, and neither the expected names nor the record numbers could match.
        explicit TLocal(const std::string& folder) : Engine(TableEngine()) {
            TDataSession& session = *Engine->CreateSession();
            Cursor = std::make_unique<TDataCursor>(*session.OpenDataDirectory("", folder));
            Cursor->SetTableName("Clientes");
            Cursor->OpenCursor();
            Cursor->SetIndexName("IndNombre");
        }
        // Declared before Cursor so that it is destroyed after it: the cursor works on a session
        // and a directory that were reached through this engine.
        std::unique_ptr<TDataEngine> Engine;
        std::unique_ptr<TDataCursor> Cursor;
    };

    // What one block read gives: its result, the names read, their bookmarks.
    struct TBlock {
        int32_t Result = 0;
        std::vector<std::string> Names;
        std::vector<uint8_t> Bookmarks;
        // Compares result, names and bookmark bytes together, so two blocks with the same names
        // but other bookmarks are unequal.
        bool operator==(const TBlock&) const = default;
    };
    using TRead = std::function<int32_t(TDataCursor&, int32_t&, uint8_t*, uint8_t*)>;
    // The count goes in as the number of records wanted and comes back as the number read. The
    // buffers are sized for the wanted number, and what is reported follows the returned one: 3
    // wanted with 1 left gives one name and one bookmark.
    static TBlock Run(TDataCursor& cursor, int32_t wanted, const TRead& read) {
        std::vector<uint8_t> records(static_cast<std::size_t>(wanted * cursor.GetRecordSize()));
        std::vector<uint8_t> bookmarks(static_cast<std::size_t>(wanted * cursor.GetKeySize()));
        int32_t count = wanted;
        TBlock block;
        block.Result = read(cursor, count, records.data(), bookmarks.data());
        for (int32_t i = 0; i < count; ++i) {
            TRow row(cursor);
            // Record i starts i record sizes into the block. It is copied into a row so that the
            // fields can be read by name.
            std::memcpy(row.Data(), records.data() + i * cursor.GetRecordSize(), row.Bytes.size());
            block.Names.push_back(row.GetText("Nombre") + "/" + std::to_string(row.GetInt("Edad")));
        }
        // Cut to the records really read. The unused tail of the buffer would otherwise take part
        // in the comparison of two blocks.
        block.Bookmarks.assign(bookmarks.begin(), bookmarks.begin() + count * cursor.GetKeySize());
        return block;
    }
    // Leaves the cursor on the record found, and callers use this by reading the current record
    // straight afterwards. A name that is not found is reported with EXPECT, because ASSERT cannot
    // be used in a function that returns a value; the test then goes on.
    static std::vector<uint8_t> BookmarkOf(TDataCursor& cursor, const std::string& name) {
        TRow row(cursor);
        row.Text("Nombre", name);
        EXPECT_TRUE(cursor.FindKey(false, row.Data(), nullptr, 0, false, 1));
        std::vector<uint8_t> bookmark(static_cast<std::size_t>(cursor.GetKeySize()));
        cursor.GetBookmark(bookmark.data());
        return bookmark;
    }
};

TEST_F(RecordBlockRequests, BlockReadsMatchTheSameReadsOnALocalCursor) {
    TServedClient ana(Harness, "ana");
    auto remote = ana.Cursor(ana.Open("Datos"), "Clientes");
    TLocal local(DatosFolder);
    // Taken from the local cursor but used on both, so the served read must accept a bookmark made
    // by a local engine. It also moves the local cursor to Eva, which does no harm because the
    // first step starts from the first record.
    const std::vector<uint8_t> evaMark = BookmarkOf(*local.Cursor, "Eva");
    // Order by name: Ana Eva Juan Luis Marta Pablo Rosa. Each step starts
    // where the one before left the cursor.
    struct TStep {
        const char* Name;
        int32_t Wanted;
        TRead Read;
        std::vector<std::string> Expected;
        // Stays 0 for the steps that get all they ask for; a block cut short at either end names
        // VDB_EOF or VDB_BOF instead.
        int32_t ExpectedResult = 0;
    };
    // The order of the steps matters. After Pablo only Rosa is left, so the third step gets 1 of 3
    // and VDB_EOF. The last 2 begin at Pablo, so the prior 3 are Juan, Luis and Marta, given in
    // index order and not backwards. Before Juan there are just Ana and Eva, so 5 wanted gives 2
    // and VDB_BOF. Absolute 3 begins at Luis, the fourth name: three records are skipped.
    const std::vector<TStep> steps = {
        {"first 3", 3, [](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) { return c.ReadFirstRecordBlock(n, r, b); },
         {"Ana/41", "Eva/28", "Juan/60"}},
        {"next 3", 3, [](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) { return c.ReadNextRecordBlock(n, r, b); },
         {"Luis/25", "Marta/52", "Pablo/33"}},
        {"next 3 at the end", 3,
         [](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) { return c.ReadNextRecordBlock(n, r, b); },
         {"Rosa/30"}, VDB_EOF},
        {"last 2", 2, [](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) { return c.ReadLastRecordBlock(n, r, b); },
         {"Pablo/33", "Rosa/30"}},
        {"prior 3", 3, [](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) { return c.ReadPriorRecordBlock(n, r, b); },
         {"Juan/60", "Luis/25", "Marta/52"}},
        {"prior 5 past the beginning", 5,
         [](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) { return c.ReadPriorRecordBlock(n, r, b); },
         {"Ana/41", "Eva/28"}, VDB_BOF},
        {"absolute from 3", 2,
         [](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) { return c.ReadAbsoluteRecordBlock(3, n, r, b); },
         {"Luis/25", "Marta/52"}},
        // Offset 1 starts with the record after the bookmarked one.
        {"after Eva's bookmark", 3,
         [&](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) {
             return c.ReadBookmarkRecordBlock(1, evaMark.data(), n, r, b, true);
         },
         {"Juan/60", "Luis/25", "Marta/52"}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        // Both cursors take each step, even after a mismatch, since the next step starts from the
        // position this one leaves.
        const TBlock served = Run(*remote, step.Wanted, step.Read);
        const TBlock own = Run(*local.Cursor, step.Wanted, step.Read);
        // The literal names come first: comparing the two cursors alone would let an error shared
        // by both go unseen.
        EXPECT_EQ(served.Names, step.Expected);
        EXPECT_EQ(served.Result, step.ExpectedResult);
        EXPECT_EQ(served, own);
        // A block read must also leave the cursor where the local one stands, not just return the
        // same records.
        EXPECT_EQ(remote->GetRecNo(), local.Cursor->GetRecNo());
        EXPECT_EQ(remote->IsEof(), local.Cursor->IsEof());
    }
}

TEST_F(RecordBlockRequests, ABookmarkOfADeletedRecordReadsNothing) {
    TServedClient ana(Harness, "ana");
    auto remote = ana.Cursor(ana.Open("Datos"), "Clientes");
    // This also puts the cursor on Luis, so the next lines can read his record and delete it.
    const std::vector<uint8_t> mark = BookmarkOf(*remote, "Luis");
    std::vector<uint8_t> record(static_cast<std::size_t>(remote->GetRecordSize()));
    ASSERT_EQ(remote->GetCurRecord(record.data(), false), 0);
    remote->DeleteRecord(record.data());
    // Marta, Pablo and Rosa still follow the place where Luis was, and 4 records are asked for.
    // The read must not slide on to them: it gives VDB_EOF and no names.
    const TBlock block = Run(*remote, 4, [&](TDataCursor& c, int32_t& n, uint8_t* r, uint8_t* b) {
        return c.ReadBookmarkRecordBlock(1, mark.data(), n, r, b, false);
    });
    EXPECT_EQ(block.Result, VDB_EOF);
    EXPECT_TRUE(block.Names.empty());
}

TEST_F(RecordBlockRequests, BlocksAddUpdateRefreshAndDeleteWithTheirBlobs) {
    TServedClient ana(Harness, "ana");
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
    // Builds the values of one record in field order: name, age, note. The first member of each
    // entry says whether there is a value, so an empty note is sent as NULL. The name is padded
    // with zeros to the full size of its field and must fit in it.
    auto values = [&](const std::string& name, int32_t age, const std::string& note) {
        TRecordBlockValues list(3);
        std::vector<uint8_t> text(cursor->GetFieldDescByName("Nombre").DataSize, 0);
        std::memcpy(text.data(), name.data(), name.size());
        list[0] = {true, text};
        // The age travels as the four bytes it has in memory.
        const auto* a = reinterpret_cast<const uint8_t*>(&age);
        list[1] = {true, {a, a + 4}};
        list[2] = {!note.empty(), {note.begin(), note.end()}};
        return list;
    };
    const int32_t recordSize = cursor->GetRecordSize();
    std::vector<uint8_t> record(static_cast<std::size_t>(recordSize));
    std::vector<uint8_t> bookmark(static_cast<std::size_t>(cursor->GetKeySize()));
    // Starts at -1, a number no check expects, so a call that left the count alone would fail the
    // test.
    int32_t count = -1;
    // The call fills in the bookmark of the new record, which the test uses from here on to find
    // it, and puts the outcome in the record buffer, where GetRecordBlockStatus reads it.
    cursor->AddRecordBlock(count, values("Nadia", 19, "nota nueva"), bookmark.data(), record.data());
    ASSERT_EQ(count, 1);
    EXPECT_EQ(GetRecordBlockStatus(record.data()), RecordBlockDone);
    EXPECT_EQ(cursor->GetRecordCount(), 8);

    // The added record, its note included, as any reader finds it.
    ASSERT_TRUE(cursor->SetToBookmark(bookmark.data(), false, false));
    // A separate buffer, so the note is read through a record fetched anew and not through the
    // image the add handed back.
    std::vector<uint8_t> read(static_cast<std::size_t>(recordSize));
    ASSERT_EQ(cursor->GetCurRecord(read.data(), false), 0);
    // The BLOB is opened on this record buffer before its size and content are asked for, and
    // freed on the same buffer at the end.
    cursor->OpenBlob(NotaNo, read.data(), BlobRead);
    std::string note(static_cast<std::size_t>(cursor->GetBlobSize(NotaNo, read.data())), '\0');
    int32_t got = 0;
    cursor->ReadBlob(NotaNo, read.data(), false, 0, static_cast<int32_t>(note.size()),
                     reinterpret_cast<uint8_t*>(note.data()), got);
    cursor->FreeBlob(NotaNo, read.data());
    EXPECT_EQ(note, "nota nueva");

    // Updated in place; its note emptied.
    count = -1;
    cursor->UpdateRecordBlock(count, values("Nadia", 20, ""), bookmark.data(), read.data());
    ASSERT_EQ(count, 1);
    ASSERT_TRUE(cursor->SetToBookmark(bookmark.data(), false, false));
    // Read back through the bookmark, so the new age and the NULL note come from the stored
    // record, not from the buffer the update worked on.
    TRow row(*cursor);
    ASSERT_EQ(cursor->GetCurRecord(row.Data(), false), 0);
    EXPECT_EQ(row.GetInt("Edad"), 20);
    EXPECT_TRUE(row.IsNull("Nota"));

    // Refreshed, then deleted; a second delete of the same finds it gone.
    std::vector<uint8_t> refreshed = row.Bytes;
    // A copy, because the refresh and the deletes get a pointer they may write through, while the
    // original bookmark is needed once more for the last update.
    std::vector<uint8_t> marks = bookmark;
    cursor->RefreshRecordBlock(1, refreshed.data(), marks.data());
    EXPECT_EQ(GetRecordBlockStatus(refreshed.data()), RecordBlockDone);
    int32_t deleted = -1;
    std::vector<uint8_t> images = row.Bytes;
    cursor->DeleteRecordBlock(1, deleted, marks.data(), images.data());
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(cursor->GetRecordCount(), 7);
    // Puts the image back as it was before the first delete, so the status checked next can only
    // come from the second one.
    images = row.Bytes;
    // A record that is gone is not an error of the whole call: the count is 0 and the record's own
    // status tells why.
    cursor->DeleteRecordBlock(1, deleted, marks.data(), images.data());
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(GetRecordBlockStatus(images.data()), RecordBlockGone);

    // Updating what is gone stores nothing and says so.
    count = -1;
    cursor->UpdateRecordBlock(count, values("Otra", 1, ""), bookmark.data(), read.data());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetRecordBlockStatus(read.data()), RecordBlockGone);
    // Walks the table, so a new record stored under the name Otra would show here.
    EXPECT_EQ(Names(*cursor).size(), 7u);
}

TEST_F(RecordBlockRequests, BlockWritesNeedTheirRights) {
    struct TCase {
        const char* Name;
        // The number of a bit, not a mask; the test shifts 1 by it.
        uint32_t Missing;
        std::function<void(TDataCursor&, uint8_t*, uint8_t*)> Write;
    };
    // Three entries without values are enough, since these calls are expected to be refused and
    // not to store anything.
    TRecordBlockValues noValues(3);
    const std::vector<TCase> cases = {
        {"add without insert", RightInsertData,
         [&](TDataCursor& c, uint8_t* record, uint8_t* mark) {
             int32_t n = 0;
             c.AddRecordBlock(n, noValues, mark, record);
         }},
        {"update without update", RightUpdateData,
         [&](TDataCursor& c, uint8_t* record, uint8_t* mark) {
             int32_t n = 0;
             c.UpdateRecordBlock(n, noValues, mark, record);
         }},
        {"delete without delete", RightDeleteData,
         [&](TDataCursor& c, uint8_t* record, uint8_t* mark) {
             int32_t n = 0;
             c.DeleteRecordBlock(1, n, mark, record);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Gives lector every right but the one under test, so a refusal can only be due to that
        // one. The client is made and the database opened after the change, in each round anew, so
        // that they work under the new rights.
        ASSERT_TRUE(
            Harness.Configuration().ModifyDatabaseUser("Datos", "lector", AllDatabaseRights & ~(1 << c.Missing)));
        TServedClient lector(Harness, "lector");
        auto cursor = lector.Cursor(lector.Open("Datos"), "Clientes");
        // Finding and reading Rosa shows that the missing right does not stop reads. It also gives
        // the update and the delete a record that exists, so they cannot fail for want of one.
        const std::vector<uint8_t> mark = BookmarkOf(*cursor, "Rosa");
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
        ASSERT_EQ(cursor->GetCurRecord(record.data(), false), 0);
        std::vector<uint8_t> bookmark = mark;
        EXPECT_EQ(ErrorCodeOf([&] { c.Write(*cursor, record.data(), bookmark.data()); }), VDB_REMOTENOTAUTH);
        // Seven names after each refusal: the add left nothing behind and the delete took nothing
        // away.
        EXPECT_EQ(Names(*cursor).size(), 7u);
    }
}

// Sends request frames built by hand, because the project's client would work out counts and sizes
// that agree with each other. The constructor goes through login, directory and cursor in that
// order, each request using the number the one before returned.
class HostileRecordBlocks : public RecordBlockRequests {
protected:
    HostileRecordBlocks() {
        Raw.Connect();
        EXPECT_EQ(Raw.Login("ana", "secreta", Harness.EncryptionPassword()), 0);
        const TWireFrame opened = Raw.Exchange(REQUEST_OPENDATADIR, {"Datos", Value<uint8_t>(0)});
        const int32_t database = Int32Of(opened.Values.at(0));
        Cursor = Int32Of(Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(database)}).Values.at(0));
        EXPECT_EQ(Raw.Exchange(REQUEST_OPENCURSOR,
                               {Value<int32_t>(Cursor), "Clientes", Value<uint8_t>(0), Value<uint8_t>(0)})
                      .Code,
                  0);
        // The local cursor lives just long enough to tell the record size and the size of the name
        // field, which the frames need in order to be right in all but the point under test.
        TLocal local(DatosFolder);
        RecordSize = local.Cursor->GetRecordSize();
        NameSize = local.Cursor->GetFieldDescByName("Nombre").DataSize;
    }
    // Copies at most four bytes, so a shorter value is not read past its end; the bytes it lacks
    // stay zero.
    static int32_t Int32Of(const std::string& value) {
        int32_t number = 0;
        std::memcpy(&number, value.data(), std::min<std::size_t>(4, value.size()));
        return number;
    }

    TRawClient Raw{Harness.Port()};
    int32_t Cursor = 0;
    int32_t RecordSize = 0;
    std::size_t NameSize = 0;
};

TEST_F(HostileRecordBlocks, CountsAndSizesAreRefusedAndTheConnectionServesOn) {
    // The cursor is in natural order: its key is the 4-byte record number.
    const std::string record(static_cast<std::size_t>(RecordSize), '\0');
    const std::string key(4, '\0');
    // Each field's entry of the values block: a NULL byte, then the value.
    const std::string name = std::string(1, '\1') + std::string(NameSize, 'x');
    // Same layout for the age: one byte, then the four of the number, five in all.
    const std::string age = std::string(1, '\1') + Value<int32_t>(7);
    struct TCase {
        const char* Name;
        uint16_t Code;
        std::vector<std::string> Values;
    };
    // Each case breaks one thing. 2^30 keys of 4 bytes make 2^32, which is 0 in 32 bits, so a size
    // check done in 32 bits would let it through. The refresh of 2 records brings two keys but one
    // record. The short name has 3 bytes where NameSize + 1 belong. A BLOB entry is 9 bytes, a
    // NULL byte and two numbers: one case claims 1048576 bytes and sends 3, the last claims 3 and
    // leaves the content out.
    const std::vector<TCase> cases = {
        {"next block 2^31-1", REQUEST_READNEXTRECORDBLOCK, {Value<int32_t>(Cursor), Value<int32_t>(INT32_MAX)}},
        {"first block negative", REQUEST_READFIRSTRECORDBLOCK, {Value<int32_t>(Cursor), Value<int32_t>(-1)}},
        {"absolute block N x R past a frame",
         REQUEST_READABSOLUTERECORDBLOCK,
         {Value<int32_t>(Cursor), Value<int32_t>(1), Value<int32_t>(60000)}},
        {"refresh N x R overflowing 32 bits",
         REQUEST_REFRESHRECORDBLOCK,
         {Value<int32_t>(Cursor), Value<int32_t>(1 << 30), record, key}},
        {"refresh records shorter than N x R",
         REQUEST_REFRESHRECORDBLOCK,
         {Value<int32_t>(Cursor), Value<int32_t>(2), record, key + key}},
        {"delete negative count", REQUEST_DELETERECORDBLOCK, {Value<int32_t>(Cursor), Value<int32_t>(-3), "", ""}},
        {"add a short field value", REQUEST_ADDRECORDBLOCK,
         {Value<int32_t>(Cursor), record, key, std::string(3, '\1'), age,
          std::string(9, '\0'), ""}},
        {"add a BLOB size that is not its content's", REQUEST_ADDRECORDBLOCK,
         {Value<int32_t>(Cursor), record, key, name, age,
          std::string(1, '\1') + Value<int32_t>(1 << 20) + Value<int32_t>(0), "abc"}},
        {"add without the BLOB's content", REQUEST_ADDRECORDBLOCK,
         {Value<int32_t>(Cursor), record, key, name, age,
          std::string(1, '\1') + Value<int32_t>(3) + Value<int32_t>(0)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TWireFrame reply = Raw.Exchange(c.Code, c.Values);
        EXPECT_TRUE(reply.Code == VDB_REMOTEINVREQUEST || reply.Code == VDB_UNCOMPRESS) << reply.Code;
        // An ordinary request on the same connection must still get its answer. ASSERT ends the
        // test here, since the remaining cases mean nothing once the connection is lost.
        const TWireFrame name = Raw.Exchange(REQUEST_GETSERVERNAME);
        ASSERT_EQ(name.Code, 0);
    }
    // Counted through a client of its own, so the result does not depend on the state of the raw
    // connection.
    TServedClient ana(Harness, "ana");
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
    EXPECT_EQ(Names(*cursor).size(), 7u) << "nothing was added";
}

}  // namespace
}  // namespace vesora::testing
