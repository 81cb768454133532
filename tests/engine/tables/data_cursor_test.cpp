// The table cursor: names, open and close with the shared open table, the
// first position after opening and the rebuilt primary index, the
// field definitions, change detection against another process with strict
// detection on and off, exclusive and read-only cursors, the full-text index
// parameters in their page chain, and a remote cursor's requests (the
// index its open reply names, expression filters in each server's form).
#include "engine/tables/data_cursor.h"

#include <gtest/gtest.h>

#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_wire.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/scripted_client.h"
#include "tests/engine/core/temp_dir.h"
#include "tests/engine/expression/parse_helpers.h"
#include "tests/engine/tables/remote_replies.h"
#include "tests/engine/tables/table_fixture.h"

namespace vesora {
namespace {

using testing::AppendRaw;
using testing::Byte;
using testing::Bytes;
using testing::ErrorCodeOf;
using testing::Field;
using testing::CreateTable;
using testing::OpenReplyOfSmallTable;
using testing::QuickSession;
using testing::Shape;
using testing::SmallDefinition;
using testing::TableEngine;
using testing::TScriptedClient;
using testing::TTempDir;

class Cursors : public ::testing::Test {
protected:
    Cursors() : Engine(TableEngine()), Session(QuickSession(*Engine)) {
        Directory = Session.OpenDataDirectory("", Dir.Path);
        TTableDefinition definition = SmallDefinition();
        definition.Fields[0].Required = 1;
        definition.Fields[1].SetDefault("18");
        definition.Fields.push_back(Field(3, "Numero", TYPE_INTEGER, 0, SUBTYPE_AUTOINC));
        CreateTable(*Directory, "BdDirecc", definition);
    }
    std::unique_ptr<TDataCursor> OpenCursor(bool strict = false) {
        Session.SetStrictChangeDetection(strict);
        auto cursor = std::make_unique<TDataCursor>(*Directory);
        cursor->SetTableName("BdDirecc");
        cursor->OpenCursor();
        return cursor;
    }
    std::string File(const std::string& name) const { return Dir.File(name); }

    TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession& Session;
    TDataDirectory* Directory = nullptr;
};

TEST_F(Cursors, TableNamesAreTheFileNamePartCutTo60Characters) {
    TDataCursor cursor(*Directory);
    struct Case {
        const char* Given;
        std::string Kept;
    } cases[] = {{"BdDirecc", "BdDirecc"},
                 {"C:\\Datos\\BdDirecc.DAT", "BdDirecc"},
                 {"/srv/datos/BdDirecc.dat", "BdDirecc"},
                 {"BdDirecc.txt", "BdDirecc.txt"},
                 {"", ""}};
    for (const Case& c : cases) {
        cursor.SetTableName(c.Given);
        EXPECT_EQ(cursor.TableName(), c.Kept) << c.Given;
    }
    cursor.SetTableName(std::string(70, 'T'));
    EXPECT_EQ(cursor.TableName(), std::string(60, 'T'));
    // Characters, not bytes: an accented letter stays whole.
    cursor.SetTableName(std::string(59, 'T') + "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(cursor.TableName(), std::string(59, 'T') + "\xC3\xA9");
    cursor.SetDisplayName("Consulta (BdDirecc)");
    EXPECT_EQ(cursor.GetMessageTableName(), "Consulta (BdDirecc)");
}

TEST_F(Cursors, CursorsShareOneOpenTableAndLetGoOfIt) {
    auto first = OpenCursor();
    auto second = OpenCursor();
    ASSERT_EQ(first->Table(), second->Table());
    EXPECT_EQ(first->Table()->OpenCount(), 2);
    first->CloseCursor(false);
    EXPECT_FALSE(first->IsOpen());
    EXPECT_EQ(first->Table(), nullptr);
    EXPECT_EQ(second->Table()->OpenCount(), 1);
    first->OpenCursor();  // closed cursors open again
    EXPECT_TRUE(first->IsOpen());
    first.reset();
    second.reset();
    EXPECT_EQ(Directory->FindTable("BdDirecc"), nullptr);
    EXPECT_TRUE(Directory->Cursors().empty());
    // A failed open leaves the cursor closed and the catalogue empty.
    TDataCursor missing(*Directory);
    missing.SetTableName("BdNada");
    EXPECT_EQ(ErrorCodeOf([&] { missing.OpenCursor(); }), VDB_OSENOENT);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(Directory->Tables().empty());
}

TEST_F(Cursors, OpeningLoadsTheFieldsAndStandsAtTheBeginning) {
    auto cursor = OpenCursor();
    EXPECT_EQ(cursor->GetIndexNumber(), PrimaryIndex);
    EXPECT_EQ(cursor->GetKeySize(), 5);
    EXPECT_TRUE(cursor->IsBof());  // an empty table: no current record
    EXPECT_TRUE(cursor->IsEof());
    EXPECT_EQ(cursor->GetFieldCount(), 3);
    EXPECT_EQ(cursor->GetRecordSize(), cursor->Table()->GetRecordSize());
    EXPECT_EQ(cursor->GetRecordBuffer().size(), static_cast<std::size_t>(cursor->GetRecordSize()));
    EXPECT_TRUE(cursor->HasConstraints());
    EXPECT_TRUE(cursor->HasDefaults());
    EXPECT_TRUE(cursor->HasAutoInc());
    EXPECT_EQ(cursor->FieldOrigins()[1].Name, "BdDirecc.Edad");
    EXPECT_EQ(cursor->FieldOrigins()[1].FieldNo, 2);
    EXPECT_EQ(cursor->FieldOrigins()[1].Database, Directory->Path);
    cursor->CloseCursor(false);

    // A source table of an SQL statement opens in natural order; repair mode does not position.
    struct Case {
        bool SourceTable;
        bool RepairMode;
        int32_t Index;
        int32_t KeySize;
    } cases[] = {{true, false, NoIndex, 4}, {false, true, IndexNotChosen, 0}};
    for (const Case& c : cases) {
        TDataCursor sql(*Directory);
        sql.SetTableName("BdDirecc");
        sql.SourceTable = c.SourceTable;
        sql.RepairMode = c.RepairMode;
        sql.OpenCursor();
        EXPECT_EQ(sql.GetIndexNumber(), c.Index);
        EXPECT_EQ(sql.GetKeySize(), c.KeySize);
    }
}

TEST_F(Cursors, ALostIndexFileIsRebuiltByTheFirstCursor) {
    {
        auto cursor = OpenCursor();
        AppendRaw(*cursor->Table(), 40);
        AppendRaw(*cursor->Table(), 41);
    }
    std::filesystem::remove(File("BdDirecc.idx"));
    auto cursor = OpenCursor();
    EXPECT_FALSE(cursor->Table()->IndexFileRecreated());
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    // Both records are found through the primary index again.
    int32_t seen = 0;
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
    while (cursor->GetNextRecord(record.data()) == 0) ++seen;
    EXPECT_EQ(seen, 2);
}

TEST_F(Cursors, ChangesOfAnotherProcessAreSeenAtTheNextRead) {
    for (const bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "lazy");
        auto cursor = OpenCursor(strict);
        AppendRaw(*cursor->Table(), 1);
        AppendRaw(*cursor->Table(), 2);
        cursor->Resynchronize();
        // Only the first record is in the cache.
        cursor->DiscardTableBuffers(false, false, false);
        TRecord* record = nullptr;
        cursor->BeginRead();
        ASSERT_TRUE(cursor->GetRecordBlock(1, DirectionNone, record));
        cursor->ReleaseRecordBlock(record);
        cursor->ReadUnlock();
        EXPECT_EQ(cursor->GetRecordCount(), 2);

        ASSERT_TRUE(testing::AppendElsewhere(Dir.Path, "BdDirecc", 3));

        cursor->BeginRead();
        if (strict) {
            // The read lock of every read notices at once.
            EXPECT_EQ(cursor->GetRecordCount(), 3);
        } else {
            // Nothing is read from disk yet: nothing is noticed. The first
            // block that must come from disk takes the read lock, which finds
            // the change and drops the caches; the read starts over and syncs.
            EXPECT_EQ(cursor->GetRecordCount(), 2);
            EXPECT_FALSE(cursor->GetRecordBlock(2, DirectionNone, record));
            cursor->ReadUnlock();
            cursor->BeginRead();
            EXPECT_EQ(cursor->GetRecordCount(), 3);
        }
        EXPECT_EQ(cursor->Table()->GetRecordCount(), 3);
        ASSERT_TRUE(cursor->GetRecordBlock(3, DirectionNone, record));
        cursor->ReleaseRecordBlock(record);
        cursor->ReadUnlock();
        EXPECT_FALSE(cursor->HasTableChanged());
        cursor.reset();
        Directory->DeleteTable("BdDirecc");
        CreateTable(*Directory, "BdDirecc");
    }
}

// A walk in read runs under strict change detection: the run's first step
// takes the read lock and keeps it for the run, so that another process's
// writer waits, even while a second cursor of the table steps meanwhile;
// between runs the writer gets in and the next run's first step sees its
// record; once the walk ends nothing is held. The ages read are those of
// reading step by step. A session that looks for changes lazily takes no
// runs: the writer is never kept out.
TEST_F(Cursors, AWalkInReadRunsHoldsTheReadLockForEachRunAndSeesOthersAtTheNextRun) {
    const auto age = [](TDataCursor& cursor, const std::vector<uint8_t>& record) {
        int32_t value = 0;
        cursor.GetFieldValue(2, record.data(), reinterpret_cast<uint8_t*>(&value));
        return value;
    };
    for (const bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "lazy");
        auto cursor = OpenCursor(strict);
        for (int32_t n = 1; n <= 6; ++n) AppendRaw(*cursor->Table(), n);
        // Records appended raw have no index entries: the walk is in natural order.
        cursor->SetIndexNumber(NoIndex);
        cursor->Resynchronize();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
        std::vector<int32_t> stepByStep;
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == 0) stepByStep.push_back(age(*cursor, record));
        EXPECT_EQ(stepByStep, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

        auto other = OpenCursor(strict);
        other->SetIndexNumber(NoIndex);
        std::vector<int32_t> inRuns;
        cursor->SetToBegin();
        {
            TDataCursor::TReadRuns runs(*cursor, 3);
            EXPECT_EQ(cursor->InReadRuns(), strict);
            for (int step = 0; step < 2 && cursor->GetNextRecord(record.data()) == 0; ++step)
                inRuns.push_back(age(*cursor, record));
            other->SetToBegin();
            ASSERT_EQ(other->GetNextRecord(record.data()), 0);
            EXPECT_EQ(testing::AppendElsewhere(Dir.Path, "BdDirecc", 7), !strict);
            // The run's third step ends it: the lock goes.
            ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
            inRuns.push_back(age(*cursor, record));
            if (strict) EXPECT_TRUE(testing::AppendElsewhere(Dir.Path, "BdDirecc", 7));
            while (cursor->GetNextRecord(record.data()) == 0) inRuns.push_back(age(*cursor, record));
        }
        // A lazy session notices the record once a read must come from the
        // file, and the walk's blocks were fetched before it came.
        EXPECT_EQ(inRuns, strict ? (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}) : stepByStep);
        EXPECT_FALSE(cursor->InReadRuns());
        EXPECT_TRUE(testing::AppendElsewhere(Dir.Path, "BdDirecc", 8));
        other.reset();
        cursor.reset();
        Directory->DeleteTable("BdDirecc");
        CreateTable(*Directory, "BdDirecc");
    }
}

TEST_F(Cursors, AnExclusiveCursorTakesNoLocksAndSeesNoChanges) {
    TDataCursor cursor(*Directory);
    cursor.SetTableName("BdDirecc");
    cursor.Exclusive = true;
    cursor.OpenCursor();
    EXPECT_EQ(cursor.Table()->LockEntry(), nullptr);
    EXPECT_FALSE(cursor.ReadLock());
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    cursor.ClearRecord(record.data());
    const char name[] = "Ana";
    cursor.SetFieldValue(1, record.data(), reinterpret_cast<const uint8_t*>(name));
    cursor.AppendRecord(record.data());
    EXPECT_FALSE(cursor.HasTableChanged());
    // Read-only files force read-only; the cursor's own flag comes back at close.
    cursor.CloseCursor(false);
    ASSERT_EQ(::chmod(File("BdDirecc.dat").c_str(), 0444), 0);
    cursor.Exclusive = false;
    cursor.OpenCursor();
    EXPECT_TRUE(cursor.ReadOnly);
    EXPECT_TRUE(cursor.NoLocking);
    EXPECT_EQ(ErrorCodeOf([&] { cursor.CheckNotReadOnly(); }), VDB_OSEACCES);
    cursor.CloseCursor(false);
    EXPECT_FALSE(cursor.ReadOnly);
    EXPECT_FALSE(cursor.NoLocking);
}

// --- Full-text index parameters ------------------------------------------------------------------------------

TEST_F(Cursors, TextIndexParametersTakeTheDefaultsAndSurviveAChainOfPages) {
    auto cursor = OpenCursor();
    // A new table holds the engine's defaults, stored at its creation.
    ASSERT_NE(cursor->GetDataRootPage(TextIndex), 0);
    EXPECT_EQ(cursor->GetStopWords().Count(), 22);
    EXPECT_EQ(cursor->GetStopWords()[0], "A");
    EXPECT_EQ(cursor->GetSpaceChars()[0], 0xFE);  // 1 .. 7, not 0
    EXPECT_EQ(cursor->GetIncludeChars()['A' / 8] & (1 << ('A' % 8)), 1 << ('A' % 8));

    // More words than one 1024-byte page holds, one longer than a page.
    std::vector<std::string> words;
    for (int i = 0; i < 150; ++i) words.push_back("palabra" + std::to_string(1000 + i));
    words.push_back(std::string(2000, 'L'));
    TCharSet space{};
    space[4] = 0x01;  // ' '
    TCharSet include{};
    include['z' / 8] = static_cast<uint8_t>(1 << ('z' % 8));
    cursor->SetTextIndexParams(&words, space, include);
    cursor->CloseCursor(false);

    cursor = OpenCursor();
    const TLocaleStringList& stored = cursor->GetStopWords();
    ASSERT_EQ(stored.Count(), 151);
    EXPECT_GE(stored.IndexOf("palabra1149"), 0);
    EXPECT_GE(stored.IndexOf(std::string(1024 - 13 - 4, 'L')), 0);  // cut to what a page holds
    EXPECT_EQ(cursor->GetSpaceChars(), space);
    EXPECT_EQ(cursor->GetIncludeChars(), include);
    TPage* page = nullptr;
    ASSERT_TRUE(cursor->GetIndexPage(TextIndex, cursor->GetDataRootPage(TextIndex), page));
    EXPECT_NE(page->GetNextPage(), 0);
    cursor->ReleaseIndexPage(page);
}

TEST_F(Cursors, ATemporaryTableStoresOnlyTheTextIndexParametersItIsGiven) {
    // A temporary table leaves with its last user: the defaults are not
    // written into its index file, and read back all the same.
    TLocaleStringList defaultWords;
    TCharSet defaultSpace{};
    TCharSet defaultInclude{};
    GetDefaultTextIndexParams(defaultWords, defaultSpace, defaultInclude);
    TCharSet space{};
    space[4] = 0x01;  // ' '
    const struct {
        const char* Name;
        bool Words, Space;
    } cases[] = {{"Defaults", false, false}, {"Words", true, false}, {"Space", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableDefinition definition = SmallDefinition();
        if (c.Words) definition.StopWords = std::vector<std::string>{"LE", "LA"};
        if (c.Space) definition.SpaceChars = space;
        TDataCursor cursor(*Directory);
        cursor.SetTableName(c.Name);
        cursor.Exclusive = true;
        cursor.TemporaryTable = true;
        cursor.ResultSet = true;  // its files stay open for the cursor, as a result's do
        cursor.CreateTable(definition);
        cursor.OpenCursor();
        EXPECT_EQ(cursor.GetDataRootPage(TextIndex) != 0, c.Words || c.Space);
        const TLocaleStringList& words = cursor.GetStopWords();
        if (c.Words) {
            EXPECT_EQ(words.Count(), 2);
            EXPECT_GE(words.IndexOf("LE"), 0);
        } else {
            ASSERT_EQ(words.Count(), defaultWords.Count());
            for (int32_t i = 0; i < words.Count(); ++i) EXPECT_EQ(words[i], defaultWords[i]);
        }
        EXPECT_EQ(cursor.GetSpaceChars(), c.Space ? space : defaultSpace);
        EXPECT_EQ(cursor.GetIncludeChars(), defaultInclude);
        cursor.CloseCursor(false);
    }
}

TEST_F(Cursors, AChainThatIsNotDataPagesIsCorrupt) {
    auto cursor = OpenCursor();
    const int32_t head = cursor->GetDataRootPage(TextIndex);
    cursor->WriteLock();
    TPage* page = nullptr;
    ASSERT_TRUE(cursor->GetIndexPage(TextIndex, head, page));
    const int32_t negative = -1;
    std::memcpy(page->Data(), &negative, 4);
    page->Dirty = true;
    cursor->ReleaseIndexPage(page);
    cursor->Table()->FlushBuffers();
    cursor->WriteUnlock();
    cursor->CloseCursor(false);
    cursor = OpenCursor();
    EXPECT_EQ(ErrorCodeOf([&] { cursor->GetTextIndexParams(); }), VDB_INDEXCORRUPT);
}

// --- Remote cursors -------------------------------------------------------------------------------------------

TEST(RemoteCursors, EachStepIsOneRequestAndTheLastRequestIsKept) {
    auto engine = TableEngine();
    TDataSession& session = *engine->CreateSession();
    session.SetRemote(true);
    auto client = std::make_unique<TScriptedClient>();
    TScriptedClient& server = *client;
    session.SetRemoteClient(std::move(client));
    server.Replies.push_back({0, 0, {Bytes<int32_t>(21), std::string(1, '\0')}});
    TDataDirectory* directory = session.OpenDataDirectory("Datos", "");

    server.Replies.push_back({0, 0, {Bytes<int32_t>(33)}});
    auto cursor = std::make_unique<TDataCursor>(*directory);
    EXPECT_EQ(server.Requests.back().Code, REQUEST_CREATECURSOR);
    EXPECT_EQ(server.Requests.back().Values, std::vector<std::string>{Bytes<int32_t>(21)});
    EXPECT_EQ(cursor->GetRemoteHandle(), 33);
    EXPECT_EQ(cursor->GetLastRequestCode(), REQUEST_CREATECURSOR);

    // The text-index parameters do not count as the cursor's last request;
    // a progress callback on the way is answered.
    int32_t progress = -1;
    cursor->SetProgressHandler(&progress, [](void* context, int32_t percent) { *static_cast<int32_t*>(context) = percent; });
    server.Replies.push_back({VDB_REMOTECALLBACK, 2, {Bytes<uint16_t>(60)}});
    server.Replies.push_back({0, 0, {Bytes<int32_t>(1), "LE", " ", "abc"}});
    cursor->GetTextIndexParams();
    EXPECT_EQ(progress, 60);
    EXPECT_EQ(server.Requests.back().Code, REQUEST_TEXTINDEXPARAMS);
    EXPECT_EQ(cursor->GetLastRequestCode(), REQUEST_CREATECURSOR);
    EXPECT_EQ(cursor->GetStopWords()[0], "LE");
    EXPECT_EQ(cursor->GetSpaceChars()[4], 0x01);

    // A callback filter's question: the cursor has none and says so.
    server.Replies.push_back({VDB_REMOTECALLBACK, 1, {std::string(0, '\0'), Bytes<int32_t>(4)}});
    server.Replies.push_back({0, 0, {Bytes<int64_t>(123456)}});
    EXPECT_EQ(cursor->GetTableSize(), 123456);
    ASSERT_GE(server.Requests.size(), 2u);
    EXPECT_EQ(server.Requests[server.Requests.size() - 2].Code, REQUEST_TABLESIZE);
    EXPECT_EQ(server.Requests.back().Code, REQUEST_CALLBACKRESPONSE);
    EXPECT_EQ(server.Requests.back().Values, std::vector<std::string>{std::string(1, '\0')});
    EXPECT_EQ(cursor->GetLastRequestCode(), REQUEST_TABLESIZE);

    // Freeing the cursor tells the server, and a lost connection does not stop it.
    server.FailingSends = 2;
    cursor.reset();
    EXPECT_EQ(server.Restores, 1);
}

// A remote session on a scripted server of the given version, with the
// directory "Datos" open on it (handle 21).
class RemoteCursor : public ::testing::Test {
protected:
    RemoteCursor() : Engine(TableEngine()), Session(*Engine->CreateSession()) {
        Session.SetRemote(true);
        auto client = std::make_unique<TScriptedClient>();
        Server = client.get();
        Session.SetRemoteClient(std::move(client));
        Session.RemoteEngineVersion = 42600;
        Server->Replies.push_back({0, 0, {Bytes<int32_t>(21), Byte(0)}});
        Directory = Session.OpenDataDirectory("Datos", "");
    }

    // A cursor (handle 33) opened on "Clientes" with the given open reply.
    std::unique_ptr<TDataCursor> OpenClientes(const std::vector<std::string>& reply) {
        Server->Replies.push_back({0, 0, {Bytes<int32_t>(33)}});
        auto cursor = std::make_unique<TDataCursor>(*Directory);
        cursor->SetTableName("Clientes");
        Server->Replies.push_back({0, 0, reply});
        cursor->OpenCursor();
        return cursor;
    }

    const TScriptedClient::TRequest& Last() const { return Server->Requests.back(); }

    std::unique_ptr<TDataEngine> Engine;
    TDataSession& Session;
    TScriptedClient* Server = nullptr;
    TDataDirectory* Directory = nullptr;
};

TEST_F(RemoteCursor, TheOpenReplyNamesTheIndexInOneOrTwoBytes) {
    struct Case {
        std::string Index;
        int32_t Expected;  // -1: the reply is refused
    } cases[] = {{Bytes<int16_t>(NoIndex), NoIndex},
                 {Bytes<int16_t>(0), 0},
                 {Byte(NoIndex), NoIndex},
                 {Byte(0), 0},
                 {Bytes<int32_t>(0x01000000), -1},  // read as 4 bytes this was index 0
                 {"", -1}};
    for (const Case& c : cases) {
        std::vector<std::string> reply = OpenReplyOfSmallTable(42600);
        reply.back() = c.Index;
        if (c.Expected < 0) {
            Server->Replies.push_back({0, 0, {Bytes<int32_t>(33)}});
            TDataCursor cursor(*Directory);
            cursor.SetTableName("Clientes");
            Server->Replies.push_back({0, 0, reply});
            EXPECT_EQ(ErrorCodeOf([&] { cursor.OpenCursor(); }), VDB_UNCOMPRESS) << c.Index.size();
            EXPECT_FALSE(cursor.IsOpen());
            continue;
        }
        auto cursor = OpenClientes(reply);
        EXPECT_EQ(Server->Requests[Server->Requests.size() - 1].Code, REQUEST_OPENCURSOR);
        EXPECT_EQ(cursor->GetIndexNumber(), c.Expected) << c.Index.size();
        EXPECT_EQ(cursor->GetFieldCount(), 2);
    }
}

// The filter's tree travels in its wire form; servers before 4.11 read a
// zero byte more, servers up to 4.05 number the node kinds apart. The
// filter keeps its tree in the current kinds whatever was sent.
TEST_F(RemoteCursor, AnExpressionFilterSendsItsTreeInEachServersForm) {
    const std::string text = "UPPER(Nombre) = 'ANA' AND Edad > 30";
    struct Case {
        int32_t Version;
        bool ZeroByte;
        bool OldKinds;
    } cases[] = {{42600, false, false}, {41100, false, false}, {41000, true, false},
                 {40600, true, false},  {40500, true, true},   {40300, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        Session.RemoteEngineVersion = c.Version;
        auto cursor = OpenClientes(OpenReplyOfSmallTable(c.Version));
        Server->Replies.push_back({0, 0, {Bytes<int32_t>(7), Byte(OptimizePartial)}});
        TFilter* filter = cursor->AddFilter(text, {.EstimateCosts = true, .ChainToEarlier = true});
        ASSERT_EQ(Last().Code, REQUEST_ADDEXPRFILTER);
        const std::vector<std::string>& sent = Last().Values;
        ASSERT_EQ(sent.size(), c.ZeroByte ? 7u : 6u);
        EXPECT_EQ(sent[0], Bytes<int32_t>(33));
        EXPECT_EQ(sent[1], Bytes<int32_t>(static_cast<int32_t>(sent[2].size())));
        std::vector<std::string> options{Byte(1), Byte(1)};
        if (c.ZeroByte) options.push_back(Byte(0));
        options.push_back(Byte(1));
        EXPECT_EQ(std::vector<std::string>(sent.begin() + 3, sent.end()), options);
        EXPECT_EQ(filter->RemoteHandle, 7);
        EXPECT_EQ(filter->OptimizeLevel, OptimizePartial);

        // The server rebuilds the same tree, in its own numbering.
        const std::string expected = Shape(filter->Tree);
        EXPECT_EQ(expected, "AND(=(UPPER(Nombre),'ANA'),>(Edad,30))");
        TExpTree received;
        const std::vector<uint8_t> tree(sent[2].begin(), sent[2].end());
        ASSERT_EQ(vdblb::DeserializeExpressionTree(*Engine, tree, received), static_cast<int32_t>(tree.size()));
        if (c.OldKinds) {
            EXPECT_NE(Shape(received.get()), expected);
            vdblb::ConvertTokenKindsFromOld(received.get());
        }
        EXPECT_EQ(Shape(received.get()), expected);
    }
}

TEST_F(RemoteCursor, AFilterTheServerRefusesLeavesTheCursorWithoutIt) {
    auto cursor = OpenClientes(OpenReplyOfSmallTable(42600));
    Server->Replies.push_back({VDB_INVALIDFILTER, 0, {"Clientes"}});
    EXPECT_EQ(ErrorCodeOf([&] { cursor->AddFilter("Edad > 30"); }), VDB_INVALIDFILTER);
    EXPECT_TRUE(cursor->GetFilters().empty());
}

}  // namespace
}  // namespace vesora
