// Requests a client builds by hand (the raw client of the harness): sizes,
// counts, offsets and names chosen to break the server are refused, nothing
// lands outside the server's folders, and the connection stays usable; a
// record's BLOB list as a client built to its layout sends it is stored.
// Also the procedure request and its parameter block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "engine/core/request_codes.h"
#include "engine/server/parameter_block.h"
#include "engine/server/request_support.h"
#include "engine/expression/expression_wire.h"
#include "tests/engine/server/main_port_fixture.h"
#include "tests/engine/expression/parse_helpers.h"

namespace vesora::testing {
namespace {

// Sends hand-built value lists through Raw.Exchange and judges the server twice: by the code of
// its reply, and by what is left behind, read through a separate local engine, a folder listing or
// a later request. The fixture's constructor logs in and leaves Clientes open, and the handles and
// sizes it stores feed the request builders. After a refusal StillServes asks again on the same
// connection, so the cases of a test share one session and run in order. Procedures registers a
// handler on the harness's engine instead, and the last test hands its frames straight to
// ReadParameterBlock with no server between.
class HostileRequests : public TMainPort {
protected:
    // Each step needs the handle the one before it returned: login, then the database, then a
    // cursor in it, then the table opened on that cursor. The checks are EXPECT because
    // googletest's ASSERT macros return from the function and cannot be used in a constructor. The
    // two sizes come last, from the table's files, and not from the server's replies.
    HostileRequests() {
        Raw.Connect();
        EXPECT_EQ(Raw.Login("ana", "secreta", Harness.EncryptionPassword()), 0);
        TWireFrame opened = Raw.Exchange(REQUEST_OPENDATADIR, {"Datos", Value<uint8_t>(0)});
        EXPECT_EQ(opened.Code, 0);
        Database = Int32Of(opened.Values.at(0));
        TWireFrame made = Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(Database)});
        Cursor = Int32Of(made.Values.at(0));
        TWireFrame open = Raw.Exchange(
            REQUEST_OPENCURSOR, {Value<int32_t>(Cursor), "Clientes", Value<uint8_t>(0), Value<uint8_t>(0)});
        EXPECT_EQ(open.Code, 0);
        RecordSize = FieldRecordSize();
        KeySize = LocalCursor()->GetKeySize();
    }

    // Copies at most four bytes over a zeroed number, so a value shorter than an int32 leaves the
    // remaining bytes zero and an empty one gives 0 instead of reading past its end.
    static int32_t Int32Of(const std::string& value) {
        int32_t number = 0;
        std::memcpy(&number, value.data(), std::min<std::size_t>(4, value.size()));
        return number;
    }
    // A local cursor over the table's files, opened as the server opens it.
    struct TLocalLook {
        // Declared before Cursor on purpose: members are destroyed in reverse order, so the cursor
        // goes while the engine, with the session and database it was opened through, still
        // exists.
        std::unique_ptr<TDataEngine> Engine = TableEngine();
        std::unique_ptr<TDataCursor> Cursor;
        TDataCursor* operator->() { return Cursor.get(); }
    };
    TLocalLook LocalCursor() {
        TLocalLook look;
        TDataSession& session = *look.Engine->CreateSession();
        // The cursor keeps working after the return because the session was created by the engine
        // that travels in the same TLocalLook; neither may be kept without the other.
        look.Cursor = std::make_unique<TDataCursor>(*session.OpenDataDirectory("", DatosFolder));
        look.Cursor->SetTableName("Clientes");
        look.Cursor->OpenCursor();
        return look;
    }
    // The table's record size, from a local look at its files.
    int32_t FieldRecordSize() { return LocalCursor()->GetRecordSize(); }
    // Where the note's field lies in the record buffer: its NULL byte, then the reference.
    int32_t NotaOffset() { return LocalCursor()->FieldDescs().at(NotaNo - 1).Offset; }
    // The position of a cursor at the beginning: a zero key of its index, BOF.
    std::vector<std::string> At(std::vector<std::string> rest) {
        // These four values go in front of whatever the request adds: cursor handle, index key,
        // BOF and EOF flags. The key has to be exactly KeySize bytes long; the "short bookmark"
        // case shows a two-byte one being refused.
        std::vector<std::string> values = {Value<int32_t>(Cursor),
                                           std::string(static_cast<std::size_t>(KeySize), '\0'),
                                           Value<uint8_t>(1), Value<uint8_t>(0)};
        values.insert(values.end(), rest.begin(), rest.end());
        return values;
    }
    // Asks for the server's name on the connection that was just refused something. A server that
    // had closed it, or lost its place between two frames, would fail here. The code is tested
    // first, since an error reply need not hold a value to look at.
    bool StillServes() {
        TWireFrame name = Raw.Exchange(REQUEST_GETSERVERNAME);
        return name.Code == 0 && name.Values.at(0) == "DBSRVR";
    }

    // Built from the port of Harness, a member of the base class, which is complete before this
    // initializer runs. The zeros below are replaced in the constructor's body.
    TRawClient Raw{Harness.Port()};
    int32_t Database = 0;
    int32_t Cursor = 0;
    int32_t RecordSize = 0;
    int32_t KeySize = 0;
};

// A client built to the record requests' layout: the BLOB list is a count,
// then per BLOB its handle, an int32 the server's buffer takes as its
// internal flag, the new size and the bytes. An internal BLOB is let go
// with the post; one the client opened itself stays open for it.
TEST_F(HostileRequests, ABlobListLaidOutAsSpecifiedIsStored) {
    // Internal is what the request sends as the BLOB's flag; StaysOpen is whether the client's
    // handle must still answer once the record is posted.
    struct TCase {
        int32_t Internal;
        bool StaysOpen;
    };
    // Flag 0 keeps the BLOB open and flag 1 releases it. Each pass appends one record, which is
    // where the two notes counted at the end come from.
    for (const TCase& c : {TCase{0, true}, TCase{1, false}}) {
        SCOPED_TRACE(c.Internal);
        // A record of zero bytes has every NULL byte at 0, so the note starts out as NULL and the
        // BLOB opened for writing is a new one.
        const std::string empty(static_cast<std::size_t>(RecordSize), '\0');
        const TWireFrame opened =
            Raw.Exchange(REQUEST_OPENBLOB, {Value<int32_t>(Cursor), Value<int16_t>(NotaNo), empty,
                                            Value<uint8_t>(BlobWrite), Value<uint8_t>(0)});
        ASSERT_EQ(opened.Code, 0);
        // The server sends the record back with the open BLOB's reference written into it. This
        // copy, not the zeroed one, has to go into the later requests, because the reference is
        // how they find the BLOB.
        const std::string record = opened.Values.at(0);
        int32_t reference = 0;
        // The added 1 steps over the field's NULL byte to the reference itself.
        std::memcpy(&reference, record.data() + NotaOffset() + 1, 4);
        ASSERT_LT(reference, 0) << "the record names the open BLOB by its negated handle";
        // After the position come the record, a flag, the count of 1 and the single entry: handle,
        // internal flag, size 5 and the five bytes of "Notas". The handle is the reference with
        // its sign turned, so a reference of -1 is sent as handle 1. The flag is a full int32
        // here, as the layout has it.
        const TWireFrame appended =
            Raw.Exchange(REQUEST_APPENDRECORD,
                         At({record, Value<uint8_t>(0), Value<int32_t>(1), Value<int32_t>(-reference),
                             Value<int32_t>(c.Internal), Value<int32_t>(5), "Notas"}));
        ASSERT_EQ(appended.Code, 0) << appended.Values.at(5);
        // Asks through the same record, whose reference still names the handle. While the BLOB is
        // open the answer is its size, 5; once the post has let it go, the reference leads nowhere
        // and the request fails.
        const TWireFrame size = Raw.Exchange(
            REQUEST_GETBLOBSIZE, {Value<int32_t>(Cursor), Value<int16_t>(NotaNo), record, Value<uint8_t>(0)});
        if (c.StaysOpen) {
            EXPECT_EQ(size.Code, 0);
            EXPECT_EQ(size.Values.at(0), Value<int32_t>(5));
        } else {
            EXPECT_NE(size.Code, 0);
        }
        // Closes what the first case leaves open, so the second starts with no BLOB of this
        // cursor.
        ASSERT_EQ(Raw.Exchange(REQUEST_FREEALLBLOBS, {Value<int32_t>(Cursor), Value<uint8_t>(1)}).Code, 0);
    }
    // Both records hold their note in the table.
    TServedClient ana(Harness, "ana");
    // Reads back through an ordinary client with its own session, so the notes must come from the
    // stored table and not from BLOBs the raw client still held.
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes", "");
    int notes = 0;
    for (auto& bytes : WalkForward(*cursor)) {
        // Opening returns the size, which is checked before five bytes are read into a buffer of
        // exactly five. The BLOB is freed before the walk goes on to the next record.
        ASSERT_EQ(cursor->OpenBlob(NotaNo, bytes.data(), BlobRead), 5);
        std::string note(5, '\0');
        int32_t read = 0;
        cursor->ReadBlob(NotaNo, bytes.data(), false, 0, 5, reinterpret_cast<uint8_t*>(note.data()), read);
        cursor->FreeBlob(NotaNo, bytes.data());
        EXPECT_EQ(note, "Notas");
        ++notes;
    }
    EXPECT_EQ(notes, 2);
}

// Every request here is well formed but for the value its name points at, and all of them go out
// on one connection with the fixture's cursor.
TEST_F(HostileRequests, CountsSizesAndOffsetsAreRefused) {
    const std::string record(static_cast<std::size_t>(RecordSize), '\0');
    struct TCase {
        const char* Name;
        uint16_t Code;
        std::vector<std::string> Values;
    };
    // Sizes and counts are set against what the body really carries: a BLOB size of 1 << 20, or
    // 1048576, is followed by three bytes, and a count of 2 by one entry. Handle 77 names no BLOB,
    // since this test opens none. In the locate case the bytes 00 10 are field number 4096 in
    // little-endian order; the string needs its explicit length of 2 because a literal starting
    // with a zero byte would otherwise come out empty.
    std::vector<TCase> cases = {
        {"next 2^31-1", REQUEST_GETNEXTRECORD, At({Value<int32_t>(INT32_MAX)})},
        {"next negative", REQUEST_GETNEXTRECORD, At({Value<int32_t>(-5)})},
        {"prior N x R past a frame", REQUEST_GETPRIORRECORD, At({Value<int32_t>(60000)})},
        {"blob size past the body", REQUEST_APPENDRECORD,
         At({record, Value<uint8_t>(1), Value<int32_t>(1), Value<int32_t>(1), Value<uint8_t>(0),
             Value<int32_t>(1 << 20), "abc"})},
        {"negative blob size", REQUEST_APPENDRECORD,
         At({record, Value<uint8_t>(1), Value<int32_t>(1), Value<int32_t>(1), Value<uint8_t>(0),
             Value<int32_t>(-2)})},
        {"blob handle of nothing", REQUEST_APPENDRECORD,
         At({record, Value<uint8_t>(1), Value<int32_t>(1), Value<int32_t>(77), Value<uint8_t>(0),
             Value<int32_t>(3), "abc"})},
        {"blob count 2^31-1", REQUEST_APPENDRECORD,
         At({record, Value<uint8_t>(1), Value<int32_t>(INT32_MAX)})},
        {"negative blob count", REQUEST_MODIFYRECORD,
         At({record, Value<uint8_t>(0), Value<uint8_t>(0), Value<int32_t>(-1)})},
        {"blob count beyond its entries", REQUEST_APPENDRECORD,
         At({record, Value<uint8_t>(1), Value<int32_t>(2), Value<int32_t>(1), Value<uint8_t>(0),
             Value<int32_t>(0)})},
        {"locate 1024 fields", REQUEST_LOCATE,
         At({Value<int16_t>(1024), std::string(256, '\0'), record, Value<uint8_t>(0), Value<int16_t>(0),
             Value<uint8_t>(0)})},
        {"locate a field that is not there", REQUEST_LOCATE,
         At({Value<int16_t>(1), std::string("\x00\x10", 2) + std::string(254, '\0'), record,
             Value<uint8_t>(0), Value<int16_t>(0), Value<uint8_t>(0)})},
        {"getblob negative offset",
         REQUEST_GETBLOB,
         {Value<int32_t>(Cursor), Value<int16_t>(NotaNo), record, Value<int32_t>(-1), Value<int32_t>(10),
          Value<uint8_t>(0)}},
        {"putblob count past the body",
         REQUEST_PUTBLOB,
         {Value<int32_t>(Cursor), Value<int16_t>(NotaNo), record, Value<int32_t>(0),
          Value<int32_t>(INT32_MAX), "abc", Value<uint8_t>(0)}},
        {"truncate negative",
         REQUEST_TRUNCATEBLOB,
         {Value<int32_t>(Cursor), Value<int16_t>(NotaNo), record, Value<int32_t>(-1), Value<uint8_t>(0)}},
        {"filter tree longer than the body",
         REQUEST_ADDEXPRFILTER,
         {Value<int32_t>(Cursor), Value<int32_t>(1 << 30), "xx"}},
        {"transaction tables 2^31-1",
         REQUEST_STARTTRANS,
         {Value<int32_t>(Database), Value<int32_t>(INT32_MAX)}},
        {"cursor handle of a database", REQUEST_SETTOBEGIN, {Value<int32_t>(Database)}},
        {"short bookmark",
         REQUEST_REFRESH,
         {Value<int32_t>(Cursor), "ab", Value<uint8_t>(0), Value<uint8_t>(0)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWireFrame reply = Raw.Exchange(c.Code, c.Values);
        // Either code counts as a refusal, as a bad length may be caught while the body is being
        // read or when the value is checked. The check that follows is an ASSERT: once the
        // connection is lost, the remaining cases would fail for that reason alone.
        EXPECT_TRUE(reply.Code == VDB_REMOTEINVREQUEST || reply.Code == VDB_UNCOMPRESS) << reply.Code;
        ASSERT_TRUE(StillServes());
    }
    // Nothing was appended by any of them.
    auto engine = TableEngine();
    // A second engine opens the files directly. Several refused requests were appends whose record
    // part was complete, so a count of 0 shows that the server did not store the record before it
    // had checked the BLOB list.
    TDataSession& session = *engine->CreateSession();
    TDataCursor cursor(*session.OpenDataDirectory("", DatosFolder));
    cursor.SetTableName("Clientes");
    cursor.OpenCursor();
    EXPECT_EQ(cursor.GetTableRecordCount(), 0);
}

// A filter tree framed whole but not holding a tree is refused as a bad
// filter; the same tree undamaged is taken.
TEST_F(HostileRequests, FilterTreesThatDoNotHoldATreeAreRefused) {
    // A real tree for a field of Clientes, serialized once. The damaged blocks are made from
    // copies of it, so each differs from a valid filter in one respect.
    TExpTree source = Parse("Edad = 1");
    std::vector<uint8_t> good;
    vdblb::SerializeExpressionTree(GetDataEngine(), source.get(), good);
    // The root record's left operand offset, set to a value: the record is
    // nineteen items, each its length and its bytes; the offset is the sixteenth.
    const auto withLeft = [&](int32_t value) {
        // Walks over fifteen items by their length prefixes, which leaves "at" on the prefix of
        // the sixteenth; 4 more bytes reach its value. If all the items were four bytes long, "at"
        // would be 15 x 8 = 120 and the value would go to byte 124. The prefix itself is left
        // alone, so the block can still be split into items.
        std::vector<uint8_t> block = good;
        std::size_t at = 0;
        for (int n = 0; n < 15; ++n) {
            uint32_t length = 0;
            std::memcpy(&length, block.data() + at, 4);
            at += 4 + length;
        }
        std::memcpy(block.data() + at + 4, &value, 4);
        return block;
    };
    // The size sent is always the tree's true size, so the request's framing holds and only the
    // content can be at fault. That is why the expected code is VDB_INVALIDFILTER and not the one
    // for a malformed request.
    const auto add = [&](const std::vector<uint8_t>& tree) {
        return Raw.Exchange(REQUEST_ADDEXPRFILTER,
                            {Value<int32_t>(Cursor), Value<int32_t>(static_cast<int32_t>(tree.size())),
                             std::string(tree.begin(), tree.end()), Value<uint8_t>(0), Value<uint8_t>(0),
                             Value<uint8_t>(0)});
    };
    // The offsets lie on both sides of the block: -5 is before its start, and the block's size
    // plus 100 is past its end. The empty tree is sent with a size of 0.
    for (const auto& [name, tree] : std::vector<std::pair<const char*, std::vector<uint8_t>>>{
             {"no tree", {}},
             {"cut inside its last record", std::vector<uint8_t>(good.begin(), good.end() - 3)},
             {"left operand before the block", withLeft(-5)},
             {"left operand past the block", withLeft(static_cast<int32_t>(good.size()) + 100)},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(add(tree).Code, VDB_INVALIDFILTER);
        ASSERT_TRUE(StillServes());
    }
    // Goes to the same cursor after four refusals, which shows that they left it able to take a
    // filter.
    EXPECT_EQ(add(good).Code, 0);
}

TEST_F(HostileRequests, TableNamesStayInsideTheDatabase) {
    // A real table outside the database, for "../outside/Ajena" to aim at, so that the refusal has
    // to come from the name and not from a file that is missing.
    const std::filesystem::path outside = Harness.Folder("outside");
    MakeServedTable(outside.string(), "Ajena");
    // Both kinds of slash, drive and host prefixes and climbing paths are tried on every platform.
    // "sub/Clientes" never leaves the folder and is still refused: a table name may hold no path
    // at all.
    for (const std::string name :
         {"/etc/x", "..\\x", "a/../../b", "C:\\x", "\\\\host\\x", "../outside/Ajena", "sub/Clientes"}) {
        SCOPED_TRACE(name);
        // Each name gets its own cursor, so no attempt depends on the state a failed open left
        // behind.
        TWireFrame made = Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(Database)});
        const int32_t cursor = Int32Of(made.Values.at(0));
        TWireFrame open = Raw.Exchange(REQUEST_OPENCURSOR,
                                       {Value<int32_t>(cursor), name, Value<uint8_t>(0), Value<uint8_t>(0)});
        EXPECT_EQ(open.Code, VDB_REMOTEINVREQUEST);
        // The question whether such a table exists is refused too. A plain "no" would not do, as a
        // "yes" for other names would tell a client which files exist outside the database.
        EXPECT_EQ(Raw.Exchange(REQUEST_TABLEEXISTS, {Value<int32_t>(Database), name}).Code,
                  VDB_REMOTEINVREQUEST);
        // A cursor whose open was refused is still a valid handle and must be freed without error.
        EXPECT_EQ(Raw.Exchange(REQUEST_FREECURSOR, {Value<int32_t>(cursor)}).Code, 0);
    }
    EXPECT_TRUE(StillServes());
}

// The CREATETABLE body of a table with the fields: no text index, primary index only.
std::vector<std::string> CreateTableValues(int32_t cursor, const std::string& name,
                                           const std::vector<TFieldDesc>& fields) {
    // The order is fixed, and StopWordAndIndexCountsAreRefused changes values by position: the
    // temporary flag is at 2, the stop-word count, here -1, at 12, the overwrite flag at 15 and
    // the field count at 16. The field descriptors start at 17. Inserting or removing a value
    // means adjusting those positions as well.
    std::vector<std::string> values = {Value<int32_t>(cursor), name, Value<uint8_t>(0), Value<int32_t>(0),
                                       Value<int16_t>(1), Value<int16_t>(0), Value<uint8_t>(0), "", "",
                                       Value<int32_t>(1024), Value<int32_t>(512), Value<int32_t>(0),
                                       Value<int32_t>(-1), "", "", Value<uint8_t>(0),
                                       Value<int16_t>(static_cast<int16_t>(fields.size()))};
    // A descriptor travels as the struct's own bytes, so TFieldDesc has to keep the layout of the
    // wire.
    for (const TFieldDesc& field : fields)
        values.emplace_back(reinterpret_cast<const char*>(&field), FieldDescSize);
    // The highest index number, at position 17 plus the number of fields. A value of 0 goes with
    // two descriptors, and each higher number needs one more.
    values.push_back(Value<uint8_t>(0));
    const TIndexDesc none = EmptyIndexDesc();
    const std::string index(reinterpret_cast<const char*>(&none), IndexDescSize);
    values.push_back(index);
    values.push_back(index);
    return values;
}

// Every file under the folder, by path.
std::set<std::string> FilesUnder(const std::filesystem::path& folder) {
    std::set<std::string> files;
    // Folders are entries as well, so a directory created by mistake shows up in a comparison.
    // Only paths are collected: a file whose content changed under the same name goes unnoticed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files.insert(entry.path().string());
    return files;
}

TEST_F(HostileRequests, NamedTableOperationsStayInsideTheDatabase) {
    // The folder above the database, so the listing also catches files that land beside Datos.
    const std::filesystem::path root = std::filesystem::path(DatosFolder).parent_path();
    const std::vector<TFieldDesc> fields = WithOffsets({Field(1, "Nombre", TYPE_STRING, 20)});
    const std::set<std::string> before = FilesUnder(root);
    // The last name is an absolute path right under the listed folder: a server that accepted it
    // would leave a file the comparison can see.
    for (const std::string& name : std::vector<std::string>{"/etc/x", "..\\x", "a/../../b", "C:\\x", "\\\\host\\x", "sub/Nueva",
                                   std::string(root / "fuera")}) {
        SCOPED_TRACE(name);
        const int32_t cursor = Int32Of(Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(Database)}).Values.at(0));
        EXPECT_EQ(Raw.Exchange(REQUEST_CREATETABLE, CreateTableValues(cursor, name, fields)).Code,
                  VDB_REMOTEINVREQUEST);
        // The old name is that of a real table, so only the new name can be the reason for the
        // refusal.
        EXPECT_EQ(Raw.Exchange(REQUEST_RENAMETABLE, {Value<int32_t>(cursor), "Clientes", name}).Code,
                  VDB_REMOTEINVREQUEST);
        EXPECT_EQ(Raw.Exchange(REQUEST_DELETETABLE, {Value<int32_t>(cursor), name}).Code, VDB_REMOTEINVREQUEST);
        // This request takes the database handle, where the three before it take the cursor.
        EXPECT_EQ(Raw.Exchange(REQUEST_GETDATAHEADER, {Value<int32_t>(Database), name}).Code,
                  VDB_REMOTEINVREQUEST);
        EXPECT_EQ(Raw.Exchange(REQUEST_FREECURSOR, {Value<int32_t>(cursor)}).Code, 0);
    }
    // Compared once after all the names, so a trace of any one of them fails here. "/etc/x" lies
    // outside the listed folder and needs the separate check below.
    EXPECT_EQ(FilesUnder(root), before);
    EXPECT_FALSE(std::filesystem::exists("/etc/x.dat"));
    EXPECT_TRUE(StillServes());
}

TEST_F(HostileRequests, TablesOfTooManyFieldsAreRefused) {
    std::vector<TFieldDesc> fields;
    // Runs up to and including MaxFieldCount, so the table has exactly that many fields. The limit
    // is exclusive: this count is refused and the largest table allowed has one fewer.
    for (uint16_t number = 1; number <= MaxFieldCount; ++number)
        fields.push_back(Field(number, "C" + std::to_string(number), TYPE_BOOLEAN));
    fields = WithOffsets(std::move(fields));
    const int32_t cursor = Int32Of(Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(Database)}).Values.at(0));
    EXPECT_EQ(Raw.Exchange(REQUEST_CREATETABLE, CreateTableValues(cursor, "Ancha", fields)).Code,
              VDB_REMOTEINVREQUEST);
    // A refusal must come before any file is created; a leftover would also get in the way of the
    // second request, which uses the same name.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(DatosFolder) / "Ancha.dat"));
    // One field fewer is a table.
    fields.pop_back();
    // Same cursor and same name as the refused request. Dropping the last field leaves the offsets
    // of the others as they were, so the number of fields is the only difference between refusal
    // and success.
    EXPECT_EQ(Raw.Exchange(REQUEST_CREATETABLE, CreateTableValues(cursor, "Ancha", fields)).Code, 0);
    EXPECT_TRUE(StillServes());
}

// The stop-word count and the highest index number of CREATETABLE and
// ALTERTABLE are bounded before anything is read by them.
TEST_F(HostileRequests, StopWordAndIndexCountsAreRefused) {
    const std::vector<TFieldDesc> fields = WithOffsets({Field(1, "Nombre", TYPE_STRING, 20)});
    // Positions in the list CreateTableValues builds. With the one field used here, the highest
    // index number is at 17 + 1 = 18.
    const std::size_t stopWords = 12;
    const std::size_t highest = 17 + fields.size();
    // ALTERTABLE carries no temporary flag and, in place of the overwrite
    // flag, the backups, progress and data-lost flags.
    const auto alterOf = [](std::vector<std::string> values) {
        // Erasing position 2 moves everything behind it down by one: the overwrite flag goes from
        // 15 to 14, where it becomes the first of the three flags, and the other two are inserted
        // after it at 15. The stop-word count moves from 12 to 11.
        values.erase(values.begin() + 2);
        values[14] = Value<uint8_t>(0);
        values.insert(values.begin() + 15, {Value<uint8_t>(0), Value<uint8_t>(0)});
        return values;
    };
    struct TCase {
        const char* Name;
        std::size_t At;
        std::string Value;
        int ExtraIndexes = 0;  // descriptors enough for the count, so only the bound refuses it
    };
    // For the stop words, -1 is the value an accepted request carries, so -2 is the nearest
    // negative number that must be refused.
    for (const TCase& c : std::vector<TCase>{
             {"stop words 2^31-1", stopWords, Value<int32_t>(INT32_MAX)},
             {"stop words -2", stopWords, Value<int32_t>(-2)},
             {"stop words past the limit", stopWords, Value<int32_t>(65537)},
             {"highest index 255", highest, Value<uint8_t>(255)},
             {"highest index one past the limit", highest, Value<uint8_t>(MaxSecondaryIndexes + 1),
              MaxSecondaryIndexes + 1},
         }) {
        SCOPED_TRACE(c.Name);
        const int32_t cursor =
            Int32Of(Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(Database)}).Values.at(0));
        std::vector<std::string> create = CreateTableValues(cursor, "Rara", fields);
        // Only this one value differs from a request that the end of the test shows to be
        // accepted.
        create[c.At] = c.Value;
        // The last value is an empty index descriptor, so repeating it makes the body long enough
        // for the number sent. Without the copies the request could fail merely for being too
        // short.
        create.insert(create.end(), static_cast<std::size_t>(c.ExtraIndexes), create.back());
        EXPECT_EQ(Raw.Exchange(REQUEST_CREATETABLE, create).Code, VDB_REMOTEINVREQUEST);
        std::vector<std::string> alter = alterOf(CreateTableValues(cursor, "Rara", fields));
        alter[c.At - 1] = c.Value;
        alter.insert(alter.end(), static_cast<std::size_t>(c.ExtraIndexes), alter.back());
        EXPECT_EQ(Raw.Exchange(REQUEST_ALTERTABLE, alter).Code, VDB_REMOTEINVREQUEST);
        EXPECT_EQ(Raw.Exchange(REQUEST_FREECURSOR, {Value<int32_t>(cursor)}).Code, 0);
        ASSERT_TRUE(StillServes());
    }
    // Nothing was created; the same requests with sound counts go through.
    EXPECT_EQ(Raw.Exchange(REQUEST_TABLEEXISTS, {Value<int32_t>(Database), "Rara"}).Values.at(0),
              Value<uint8_t>(0));
    // The creation has to come first, since the ALTERTABLE after it works on the table Rara that
    // this makes.
    const int32_t cursor = Int32Of(Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(Database)}).Values.at(0));
    EXPECT_EQ(Raw.Exchange(REQUEST_CREATETABLE, CreateTableValues(cursor, "Rara", fields)).Code, 0);
    EXPECT_EQ(Raw.Exchange(REQUEST_FREECURSOR, {Value<int32_t>(cursor)}).Code, 0);
    const int32_t alterer = Int32Of(Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(Database)}).Values.at(0));
    EXPECT_EQ(Raw.Exchange(REQUEST_ALTERTABLE, alterOf(CreateTableValues(alterer, "Rara", fields))).Code, 0);
}

// Statement parameters in blocks a client builds: a block that breaks its
// own layout is refused before the statement runs, and a sound one runs.
TEST_F(HostileRequests, ParameterBlocksAreReadWholeBeforeAStatementRuns) {
    // One prepared statement serves all the blocks, so a refused execution must also leave it
    // ready to run again.
    const int32_t statement =
        Int32Of(Raw.Exchange(REQUEST_CREATESTMT, {Value<int32_t>(Database)}).Values.at(0));
    // Two parameters, a string and a memo. The age is a constant, which is why the stored row
    // reads "Eva/30".
    const std::string sql = "INSERT INTO Clientes (Nombre, Edad, Nota) VALUES (?, 30, ?)";
    ASSERT_EQ(Raw.Exchange(REQUEST_PREPARESTMT,
                           {Value<int32_t>(statement), Value<int32_t>(static_cast<int32_t>(sql.size())), sql,
                            Value<uint8_t>(0), Value<int32_t>(-1), Value<int32_t>(1), Value<int32_t>(1)})
                  .Code,
              0);
    const std::vector<TFieldDesc> fields =
        WithOffsets({Field(1, "n", TYPE_STRING, 20), Field(2, "m", TYPE_BLOB, 0, SUBTYPE_MEMO)});
    auto descriptor = [](const TFieldDesc& field) {
        return std::string(reinterpret_cast<const char*>(&field), FieldDescSize);
    };
    // The value as it lies in the record: a byte of 1 for "not NULL", then 21 bytes for a string
    // of up to 20 characters and its terminator, 22 in all.
    const std::string name = std::string(1, '\1') + "Eva" + std::string(18, '\0');
    // A memo's slot is nine bytes: the NULL byte, the int32 size and an int32 left at 0. Its text
    // is not part of the slot and follows as a value of its own.
    auto memo = [](int32_t size) { return std::string(1, '\1') + Value<int32_t>(size) + Value<int32_t>(0); };
    // A value written over the memo's size and place.
    TFieldDesc over = fields[0];
    // With the memo's slot at m, its size occupies m+1 to m+4. This value begins at m+1 with its
    // NULL byte and puts its four data bytes at m+2 to m+5, so it would rewrite the size after
    // that had been checked against the text.
    over.Offset = static_cast<uint16_t>(fields[1].Offset + 1);
    over.DataSize = 4;
    TFieldDesc far = fields[0];
    far.Offset = 65535;
    // All 1024 descriptors are really sent, so the block is not refused for missing data but for
    // its count.
    std::vector<std::string> wide = {Value<int16_t>(1024)};
    for (int i = 0; i < 1024; ++i) wide.push_back(descriptor(fields[0]));
    struct TCase {
        const char* Name;
        std::vector<std::string> Block;
    };
    // Values follow the descriptors in the same order, and a memo's text comes directly after its
    // slot. In the overlap case the third value therefore arrives after "abc", when a size of 3
    // has already been accepted, and would turn it into roughly 1 << 30.
    const TCase cases[] = {
        {"1024 parameters", wide},
        {"count beyond the descriptors", {Value<int16_t>(3), descriptor(fields[0]), descriptor(fields[1])}},
        {"a value over the memo's place",
         {Value<int16_t>(3), descriptor(fields[0]), descriptor(fields[1]), descriptor(over), name, memo(3), "abc",
          std::string(1, '\1') + Value<int32_t>(1 << 30)}},
        {"memo size past its bytes",
         {Value<int16_t>(2), descriptor(fields[0]), descriptor(fields[1]), name, memo(1 << 20), "abc"}},
        {"a value longer than its descriptor",
         {Value<int16_t>(2), descriptor(fields[0]), descriptor(fields[1]), name + "xyz", memo(3), "abc"}},
        {"offset at the end of the widest buffer and nothing behind it",
         {Value<int16_t>(1), descriptor(far)}},
    };
    // Puts the statement's handle before the block and four zero flags after it, so only the block
    // varies. Even a block that stops early is followed by those flags, which a reader could take
    // for values.
    auto execute = [&](const std::vector<std::string>& block) {
        std::vector<std::string> values = {Value<int32_t>(statement)};
        values.insert(values.end(), block.begin(), block.end());
        for (int flag = 0; flag < 4; ++flag) values.push_back(Value<uint8_t>(0));
        return Raw.Exchange(REQUEST_EXECUTESTMT, values).Code;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const uint16_t code = execute(c.Block);
        EXPECT_TRUE(code == VDB_REMOTEINVREQUEST || code == VDB_UNCOMPRESS) << code;
        ASSERT_TRUE(StillServes());
    }
    // The sound block uses the same descriptors and values as the damaged ones, so their refusal
    // lies in what was changed.
    EXPECT_EQ(execute({Value<int16_t>(2), descriptor(fields[0]), descriptor(fields[1]), name, memo(3), "abc"}), 0);
    auto engine = TableEngine();
    TDataSession& session = *engine->CreateSession();
    TDataCursor cursor(*session.OpenDataDirectory("", DatosFolder));
    cursor.SetTableName("Clientes");
    cursor.OpenCursor();
    // Exactly one row: the accepted execution stored its values, and none of the refused ones had
    // inserted anything before failing.
    EXPECT_EQ(TMainPort::Names(cursor), std::vector<std::string>{"Eva/30"});
}

// Deletion is judged by which tables remain and not by the reply, as the request succeeds for
// every prefix tried.
TEST_F(HostileRequests, DeletingMemoryTablesStaysInTheSessionsFolder) {
    // Another client's in-memory table under another identity.
    TDataSession& other = *Harness.Engine().CreateSession();
    other.SetComponentContext(true);
    TDataDirectory* foreign = other.OpenDataDirectory("Memory", "poste99");
    CreateTable(*foreign, "Ajena");
    // Checked beforehand, because its survival at the end would mean nothing if it had never been
    // there.
    ASSERT_TRUE(foreign->TableExists("Ajena", false));
    // This client's own in-memory tables: one closed, one held open.
    TWireFrame opened = Raw.Exchange(REQUEST_OPENDATADIR, {"Memory", Value<uint8_t>(0)});
    ASSERT_EQ(opened.Code, 0);
    const int32_t memory = Int32Of(opened.Values.at(0));
    const std::vector<TFieldDesc> fields = WithOffsets({Field(1, "Nombre", TYPE_STRING, 20)});
    // A failed request is reported and then counts as "not there"; the code is tested again so
    // that an error reply is not searched for a value.
    const auto exists = [&](const std::string& name) {
        const TWireFrame reply = Raw.Exchange(REQUEST_TABLEEXISTS, {Value<int32_t>(memory), name});
        EXPECT_EQ(reply.Code, 0);
        return reply.Code == 0 && reply.Values.at(0) == Value<uint8_t>(1);
    };
    for (const std::string name : {"Propia", "Ouverte"}) {
        const int32_t cursor = Int32Of(Raw.Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(memory)}).Values.at(0));
        ASSERT_EQ(Raw.Exchange(REQUEST_CREATETABLE, CreateTableValues(cursor, name, fields)).Code, 0);
        ASSERT_TRUE(exists(name));
        // Only this table is opened, and its cursor is not freed, so it is in use while the
        // deletions run.
        if (name == "Ouverte") {
            const TWireFrame open = Raw.Exchange(
                REQUEST_OPENCURSOR, {Value<int32_t>(cursor), name, Value<uint8_t>(0), Value<uint8_t>(0)});
            ASSERT_EQ(open.Code, 0);
        }
    }
    // An empty prefix, a wildcard, the other client's folder name and two path forms. After all
    // five, the closed table must be gone while the open one and the other client's remain.
    for (const std::string prefix : {"", "*", "poste99", "..", "/"})
        EXPECT_EQ(Raw.Exchange(REQUEST_DELALLMEMTABLES, {prefix}).Code, 0);
    EXPECT_FALSE(exists("Propia"));
    EXPECT_TRUE(exists("Ouverte"));
    EXPECT_TRUE(foreign->TableExists("Ajena", false));
    // The session was created by hand on the harness's engine, so it is freed by hand, after the
    // last use of the directory obtained from it.
    Harness.Engine().FreeSession(&other);
}

// --- Procedures ------------------------------------------------------------------------------------

struct TProcedureLog {
    // Names keeps every call in order; LastInput is overwritten by each call and must be checked
    // before another procedure runs.
    std::vector<std::string> Names;
    TServerProcedureData LastInput;
};

// Reports progress three times whatever the name, but hands its input back only for "Eco". For any
// other name the output is left as it came, which the client sees as a reply with no values.
void EchoProcedure(void* context, TDataSession& session, const std::string& name,
                   const TServerProcedureData& input, TServerProcedureData& output) {
    // The context is the pointer given when the handler was registered, here the fixture's Log.
    auto& log = *static_cast<TProcedureLog*>(context);
    log.Names.push_back(name);
    log.LastInput = input;
    for (const int16_t percent : {10, 50, 90}) {
        bool abort = false;
        session.ReportProcedureProgress("étape", static_cast<uint16_t>(percent), abort);
    }
    if (name == "Eco") output = input;
}

class Procedures : public TMainPort {
protected:
    // Three levels of access for "ana": execute on Eco and Vide, an entry with no rights on
    // Interdite, and none on names never added. prExecute is a bit number, so it is shifted to
    // make the mask.
    Procedures() {
        Harness.Engine().SetServerProcedureHandler(&Log, &EchoProcedure);
        EXPECT_TRUE(Harness.Configuration().AddProcedure("Eco", ""));
        EXPECT_TRUE(Harness.Configuration().AddProcedure("Vide", ""));
        EXPECT_TRUE(Harness.Configuration().AddProcedure("Interdite", ""));
        EXPECT_TRUE(Harness.Configuration().AddProcedureUser("Eco", "ana", 1 << prExecute));
        EXPECT_TRUE(Harness.Configuration().AddProcedureUser("Vide", "ana", 1 << prExecute));
        EXPECT_TRUE(Harness.Configuration().AddProcedureUser("Interdite", "ana", 0));
    }
    // A derived destructor's body runs before its members and base are destroyed, so the handler
    // is removed while both Log and the engine still exist. Later, a call could reach a log that
    // is gone.
    ~Procedures() override { Harness.Engine().SetServerProcedureHandler(nullptr, nullptr); }

    TProcedureLog Log;
};

// An integer and a memo as a parameter block: descriptors, values buffer, BLOB bytes.
TServerProcedureData TwoParameters(const std::string& memo) {
    std::vector<TFieldDesc> fields =
        WithOffsets({Field(1, "Cuenta", TYPE_INTEGER), Field(2, "Texto", TYPE_BLOB, 0, SUBTYPE_MEMO)});
    TServerProcedureData data;
    // Copies the descriptors as one run of bytes, which is right only while TFieldDesc is exactly
    // FieldDescSize bytes long.
    data.Descriptors.resize(fields.size() * FieldDescSize);
    std::memcpy(data.Descriptors.data(), fields.data(), data.Descriptors.size());
    // The buffer ends with the last field: its offset, one NULL byte and its data. For the memo
    // that is a slot of 1 + 8 = 9 bytes.
    data.Values.assign(fields[1].Offset + 1u + fields[1].DataSize, 0);
    const int32_t count = 42;
    // A 1 in the byte at the offset marks the value as present; the number starts one byte later.
    data.Values[fields[0].Offset] = 1;
    std::memcpy(&data.Values[fields[0].Offset + 1u], &count, 4);
    data.Values[fields[1].Offset] = 1;
    const auto size = static_cast<int32_t>(memo.size());
    // Only the memo's length goes into the values buffer. The four bytes after it stay 0, and the
    // text travels in BlobData.
    std::memcpy(&data.Values[fields[1].Offset + 1u], &size, 4);
    data.BlobData.assign(memo.begin(), memo.end());
    return data;
}

TEST_F(Procedures, RunsAllowedProceduresWithProgressAndValues) {
    TServedClient ana(Harness, "ana");
    int progress = 0;
    // A lambda without captures can be passed as a plain function pointer, so the counter reaches
    // it through the context argument.
    ana.Session().SetRemoteProcedureProgressHandler(
        &progress, [](void* context, TDataSession&, const std::string& status, uint16_t, bool& abort) {
            EXPECT_EQ(status, "étape");
            ++*static_cast<int*>(context);
            abort = false;
        });
    const TServerProcedureData input = TwoParameters("un texte assez long");
    // Returns the error code, 0 for success. A null output states that the reply must carry no
    // values; otherwise two parameters are expected and the memo's text is copied out.
    auto run = [&](const std::string& name, const TServerProcedureData& block, TServerProcedureData* output) {
        return ErrorCodeOf([&] {
            TRemoteCall call(ana.Session(), REQUEST_PROCEDURE);
            call.AddText(name);
            const std::span<const uint8_t> blob(input.BlobData);
            // The name has to be added before the block, and both before Execute, since the server
            // reads them in that order.
            ana.Session().AppendFieldDefsAndRecord(
                static_cast<int32_t>(block.Descriptors.size() / FieldDescSize), block.Descriptors,
                block.Values, std::span<const std::span<const uint8_t>>(&blob, 1));
            call.Execute();
            // The reply is read strictly in sequence: count, one descriptor per parameter, the
            // integer, the memo's slot and then its text. Skipping a read would shift all those
            // after it.
            const int16_t count = call.ReadInt16();
            if (output == nullptr) {
                EXPECT_EQ(count, 0);
                return;
            }
            ASSERT_EQ(count, 2);
            // C++ does not fix which of the two reads happens first; it makes no difference here
            // because only the total length is checked.
            std::string descriptors = call.ReadBytes() + call.ReadBytes();
            EXPECT_EQ(descriptors.size(), 2 * FieldDescSize);
            output->Values.assign(call.ReadBytes().size(), 0);
            const std::string memoSlot = call.ReadBytes();
            EXPECT_EQ(memoSlot.size(), 9u);
            const std::string memo = call.ReadBytes();
            output->BlobData.assign(memo.begin(), memo.end());
        });
    };
    TServerProcedureData echoed;
    EXPECT_EQ(run("Eco", input, &echoed), 0u);
    EXPECT_EQ(std::string(echoed.BlobData.begin(), echoed.BlobData.end()), "un texte assez long");
    // One for each of the procedure's three reports. This has to be checked before "Vide" runs,
    // which reports three more times.
    EXPECT_EQ(progress, 3);
    // What the procedure got: the values at their offsets, the memo's bytes apart.
    EXPECT_EQ(Log.LastInput.Values.size(), input.Values.size());
    EXPECT_EQ(Log.LastInput.BlobData, input.BlobData);

    EXPECT_EQ(run("Vide", TServerProcedureData{}, nullptr), 0u);
    // A procedure without the right to execute and one that does not exist give the same code, so
    // the reply does not reveal which names exist. The log below shows that the handler was called
    // for neither.
    EXPECT_EQ(run("Interdite", input, nullptr), VDB_REMOTENOPROC);
    EXPECT_EQ(run("Inconnue", input, nullptr), VDB_REMOTENOPROC);
    EXPECT_EQ(Log.Names, (std::vector<std::string>{"Eco", "Vide"}));
}

// The parameter block reader over blocks a client could send.
TEST(ParameterBlock, ReadsOnlyWholeConsistentBlocks) {
    TDataEngine engine;
    std::vector<TFieldDesc> fields =
        WithOffsets({Field(1, "A", TYPE_INTEGER), Field(2, "B", TYPE_BLOB, 0, SUBTYPE_MEMO)});
    auto descriptor = [&](const TFieldDesc& field) {
        return std::string(reinterpret_cast<const char*>(&field), FieldDescSize);
    };
    // Builds a frame as it would arrive: a zeroed header, then the packed values. The reader
    // starts behind the header and works on this buffer through a pointer, so the frame has to
    // outlive it.
    auto read = [&](const std::vector<std::string>& values) {
        std::vector<uint8_t> frame(FrameHeaderSize, 0);
        const std::vector<uint8_t> body = BodyOf(values);
        frame.insert(frame.end(), body.begin(), body.end());
        TFieldReader reader(engine);
        reader.Reset(&frame, FrameHeaderSize, frame.size());
        TServerProcedureData data;
        return ErrorCodeOf([&] { ReadParameterBlock(engine, reader, data); });
    };
    // Five bytes: 1 for "not NULL" and the number 7 as an int32.
    const std::string integer = std::string(1, '\1') + Value<int32_t>(7);
    auto memo = [](int32_t size) { return std::string(1, '\1') + Value<int32_t>(size) + Value<int32_t>(0); };
    TFieldDesc far = fields[0];
    // Offset and size both at 65535 put the end of the value at 65535 + 1 + 65535 = 131071, beyond
    // what 16 bits can hold. The block is valid, so the reader must compute the extent in a wider
    // type and accept it.
    far.Offset = 65535;
    far.DataSize = 65535;
    TFieldDesc overMemo = fields[0];
    // Starts on the first byte of the memo's size, so the two fields share bytes in the values
    // buffer.
    overMemo.Offset = static_cast<uint16_t>(fields[1].Offset + 1);
    struct TCase {
        const char* Name;
        std::vector<std::string> Values;
        uint32_t Error;
    };
    // An integer followed by "xxxx" is nine bytes where its descriptor allows five. The memo of
    // size 10 comes with three bytes, and the negative one with none. In the overlap case the memo
    // is read first, so its size has already been matched with "abc" when the integer would land
    // on it.
    const TCase cases[] = {
        {"empty", {Value<int16_t>(0)}, 0},
        {"two values",
         {Value<int16_t>(2), descriptor(fields[0]), descriptor(fields[1]), integer, memo(3), "abc"},
         0},
        {"negative count", {Value<int16_t>(-1)}, VDB_REMOTEINVREQUEST},
        {"1024 parameters", {Value<int16_t>(1024)}, VDB_REMOTEINVREQUEST},
        {"count beyond the descriptors", {Value<int16_t>(3), descriptor(fields[0])}, VDB_REMOTEINVREQUEST},
        {"value longer than its size",
         {Value<int16_t>(1), descriptor(fields[0]), integer + "xxxx"},
         VDB_REMOTEINVREQUEST},
        {"memo size unlike its bytes",
         {Value<int16_t>(1), descriptor(fields[1]), memo(10), "abc"},
         VDB_REMOTEINVREQUEST},
        {"negative memo size",
         {Value<int16_t>(1), descriptor(fields[1]), memo(-3), ""},
         VDB_REMOTEINVREQUEST},
        {"a value over a memo's size",
         {Value<int16_t>(2), descriptor(fields[1]), descriptor(overMemo), memo(3), "abc", integer},
         VDB_REMOTEINVREQUEST},
        {"value at the far end of its buffer",
         {Value<int16_t>(1), descriptor(far), std::string(65536, 'x')},
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const uint32_t error = read(c.Values);
        // A block that should be read must give exactly 0. A refusal may carry either of two
        // codes, since a block that ends too soon can fail in the reader before its values are
        // compared.
        if (c.Error == 0)
            EXPECT_EQ(error, 0u);
        else
            EXPECT_TRUE(error == c.Error || error == VDB_UNCOMPRESS) << error;
    }
}

}  // namespace
}  // namespace vesora::testing
