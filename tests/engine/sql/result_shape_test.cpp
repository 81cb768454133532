// The results preparation sets up: the canned result table as created (its
// fields, hidden fields, names and indexes), where an INTO result lands, and
// the choice between a live and a canned result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/core/base_file.h"
#include "engine/core/data_table.h"
#include "engine/core/engine_errors.h"
#include "execution_rig.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora::testing {
namespace {

// A(a, b, n, m) keyed on a, B(a, c) with an index on c; m is a memo.
class ResultShape : public ::testing::Test {
protected:
    void SetUp() override {
        Rig.Table("A", {{"a"}, {"b"}, {"n", TYPE_STRING, 10}, {"m", TYPE_BLOB, 0, SUBTYPE_MEMO}}, {1});
        Rig.Table("B", {{"a"}, {"c"}}, {}, {IndexDef("ByC", {2})});
    }

    // The fields of the result table: "name:type/size", "!" for a hidden one.
    static std::string Fields(const TDataCursor& cursor) {
        std::string text;
        for (const TFieldDesc& field : cursor.FieldDescs()) {
            if (!text.empty()) text += ' ';
            text += field.GetName() + ":" + std::to_string(field.DataType) + "/" + std::to_string(field.Size);
            if (field.IsHidden()) text += "!";
        }
        return text;
    }

    // An index: its name, then each key field by number ("-" when
    // descending, "id" RecordID, "hash" RecordHash) and its flags.
    static std::string Index(const TDataCursor& cursor, int32_t number) {
        const TIndexDesc& index = cursor.GetIndexDesc(number);
        std::string text = index.GetName() + "(";
        for (uint8_t i = 0; i < index.FieldCount; ++i) {
            if (i > 0) text += ",";
            if (index.FieldDescending[i] != 0) text += "-";
            const auto field = static_cast<uint16_t>(index.FieldNumbers[i]);
            text += field == 0xFFFF ? "id" : field == 0xFFFE ? "hash" : std::to_string(field);
        }
        text += ")";
        if (index.Unique != 0) text += " u";
        if (index.CaseInsensitive != 0) text += " nc";
        if (index.Descending != 0) text += " desc";
        text += " comp=" + std::to_string(index.Compression);
        return text;
    }

    TSqlRig Rig;
};

TEST_F(ResultShape, CannedTablesHaveTheirColumnsHiddenFieldsAndNames) {
    const std::string seventy(70, 'x');
    // 59 ASCII characters then a two-byte one: the last 60 bytes would cut it.
    const std::string accented = std::string(10, 'y') + "\xC3\xA9" + std::string(59, 'z');
    struct TCase {
        std::string Sql;
        std::string Fields;
    } cases[] = {
        {"SELECT a, a, a FROM A", "a:6/0 a_1:6/0 a_2:6/0"},
        {"SELECT a AS RecordID, b AS recordhash FROM A", "RecordID_1:6/0 recordhash_1:6/0"},
        {"SELECT SUM(a), SUM(b), SUM(a + b) FROM A", "Sum Of a:18/0 Sum Of b:18/0 Sum Of Expr:18/0"},
        {"SELECT a + b, b FROM A", "Expression:6/0 b:6/0"},
        {"SELECT SUM(a) / COUNT(*) FROM A", "Expression:7/0 Sum Of a:18/0! Count Of *:6/0!"},
        {"SELECT AVG(a), n, STDDEV(b) FROM A GROUP BY n",
         "Average Of a:18/0 n:1/10 StdDev Of b:7/0 Sys__Avg__Count4:6/0! Sys__StdDev__Count5:6/0! "
         "Sys__StdDev__Sum6:7/0!"},
        {"SELECT a FROM A INTERSECT SELECT a FROM B", "a:6/0 Sys__Intersect__Mark2:4/0!"},
        {"SELECT n || 'x' AS t, b FROM A", "t:1/11 b:6/0"},
        {"SELECT a AS " + seventy + " FROM A", std::string(60, 'x') + ":6/0"},
        {"SELECT a AS " + accented + " FROM A", std::string(59, 'z') + ":6/0"},
        {"SELECT a AS " + accented + ", b AS " + accented + " FROM A",
         std::string(59, 'z') + ":6/0 " + std::string(58, 'z') + "_1:6/0"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = Rig.Prepare(test.Sql);
        ASSERT_NE(statement.GetResultCursor(), nullptr);
        EXPECT_FALSE(statement.ResultIsLive());
        EXPECT_EQ(Fields(*statement.GetResultCursor()), test.Fields);
    }
}

TEST_F(ResultShape, StarListsTheTablesInTheOrderFromNamesThem) {
    Rig.Table("C", {{"x"}, {"y"}});
    TQueryStatement& statement = Rig.Prepare("SELECT * FROM A, B JOIN C ON B.a = C.x WHERE A.b = C.y");
    EXPECT_EQ(statement.GetQuery().DriverTable()->TableName, "B") << "the join order changed";
    EXPECT_EQ(Fields(*statement.GetResultCursor()), "a:6/0 b:6/0 n:1/10 m:3/0 a_1:6/0 c:6/0 x:6/0 y:6/0");
    TQueryStatement& qualified = Rig.Prepare("SELECT C.*, A.a FROM A, C");
    EXPECT_EQ(Fields(*qualified.GetResultCursor()), "x:6/0 y:6/0 a:6/0");
}

TEST_F(ResultShape, TheIndexesOrderGroupAndDistinguishTheRows) {
    struct TCase {
        const char* Sql;
        const char* Primary;
        const char* Secondary;  // "" when none
    } cases[] = {
        {"SELECT b, a FROM A", "(2,id) u comp=3", ""},
        {"SELECT b FROM A", "(id) u comp=3", ""},
        {"SELECT a, b FROM A ORDER BY b DESC, 1", "(-2,1,id) u comp=3", ""},
        {"SELECT a, b FROM A ORDER BY b DESC, a DESC", "(-2,-1,id) u desc comp=3", ""},
        {"SELECT n FROM A ORDER BY n NOCASE", "(1,id) u nc comp=3", ""},
        {"SELECT b, COUNT(*) FROM A GROUP BY b", "(1,id) u comp=3", "GroupBy(1) comp=3"},
        {"SELECT b, COUNT(*) FROM A GROUP BY b ORDER BY 2", "(2,id) u comp=3", "GroupBy(1) comp=3"},
        {"SELECT COUNT(*) FROM A", "(id) u comp=3", ""},
        {"SELECT DISTINCT b FROM A", "(id) u comp=3", "Distinct(hash) comp=1"},
        {"SELECT DISTINCT b, COUNT(*) FROM A GROUP BY b", "(1,id) u comp=3", "GroupBy(1) comp=3"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = Rig.Prepare(test.Sql);
        const TDataCursor& result = *statement.GetResultCursor();
        EXPECT_EQ(Index(result, 0), test.Primary);
        const int32_t secondary = result.Table()->GetIndexFile().GetSecondaryIndexCount();
        EXPECT_EQ(secondary == 0 ? std::string() : Index(result, 1), test.Secondary);
    }
}

TEST_F(ResultShape, AggregatesOfOneRowAreMarkedForTheShortcut) {
    TDataQuery& count = Rig.Prepare("SELECT COUNT(*) FROM A").GetQuery();
    EXPECT_TRUE(count.SingleGroupedRow);
    EXPECT_TRUE(count.AggregateShortcut);
    TDataQuery& max = Rig.Prepare("SELECT MAX(a) FROM A").GetQuery();
    EXPECT_TRUE(max.AggregateShortcut);
    EXPECT_EQ(max.ShortcutIndexNumber, 0);
    TDataQuery& unindexed = Rig.Prepare("SELECT MIN(b) FROM A").GetQuery();
    EXPECT_TRUE(unindexed.SingleGroupedRow);
    EXPECT_FALSE(unindexed.AggregateShortcut);
    EXPECT_FALSE(Rig.Prepare("SELECT SUM(a) / COUNT(*) FROM A").GetQuery().AggregateShortcut);
}

TEST_F(ResultShape, LiveWhenTheTableItselfCanShowTheRows) {
    struct TCase {
        const char* Sql;
        bool Live;
        int32_t Index;  // the live cursor's index
    } cases[] = {
        {"SELECT * FROM A", true, 0},
        {"SELECT a, n FROM A WHERE b > 1 ORDER BY a", true, 0},
        {"SELECT a, c FROM B ORDER BY c", true, 1},
        {"SELECT a, c FROM B ORDER BY c DESC", false, 0},
        {"SELECT * FROM A ORDER BY b", false, 0},
        {"SELECT * FROM A, B WHERE A.a = B.a", false, 0},
        {"SELECT DISTINCT b FROM A", false, 0},
        {"SELECT b, COUNT(*) FROM A GROUP BY b", false, 0},
        {"SELECT COUNT(*) FROM A", false, 0},
        {"SELECT * FROM A TOP 2", false, 0},
        {"SELECT a, m FROM A", true, 0},
        {"SELECT a, IF(a > 1, m, m) FROM A", false, 0},
        {"SELECT a FROM A UNION ALL SELECT a FROM B", false, 0},
        {"SELECT a FROM A WHERE a IN (SELECT a FROM B)", false, 0},
        {"SELECT a INTO Copy FROM A", false, 0},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = Rig.Prepare(test.Sql, true);
        EXPECT_EQ(statement.ResultIsLive(), test.Live);
        if (!test.Live) continue;
        TDataQuery& query = statement.GetQuery();
        EXPECT_EQ(statement.GetResultCursor(), query.DriverTable()->Cursor) << "the table's own cursor";
        EXPECT_EQ(statement.GetResultCursor()->GetIndexNumber(), test.Index);
    }
    EXPECT_FALSE(Rig.Prepare("SELECT * FROM A").ResultIsLive()) << "not asked for";
}

TEST_F(ResultShape, SubQueriesAreLiveUnlessTheyComputeOrReadTheirTarget) {
    const auto subQuery = [&](const std::string& sql) -> TDataQuery& {
        TQueryStatement& statement = *new TQueryStatement(*Rig.Directory);
        statement.ParseStmt(sql, 1, 1);
        TDataQuery& nested = *statement.GetQuery().SubQueries.front();
        nested.Prepare();
        return nested;
    };
    TDataQuery& in = subQuery("SELECT a FROM A WHERE a IN (SELECT c FROM B)");
    EXPECT_TRUE(in.ResultIsLive);
    EXPECT_EQ(in.ResultCursor->GetIndexNumber(), NoIndex) << "natural order";
    EXPECT_FALSE(subQuery("SELECT a FROM A WHERE a IN (SELECT c + 1 FROM B)").ResultIsLive);
    EXPECT_TRUE(subQuery("INSERT INTO B SELECT a, b FROM A").ResultIsLive);
    TQueryStatement& correlated = Rig.Prepare("SELECT n FROM A WHERE b IN (SELECT c FROM B WHERE B.a = A.a)");
    const TExpToken& outer = *correlated.GetQuery().SubQueries.front()->WhereExpression->Right;
    EXPECT_EQ(static_cast<TSourceTable*>(outer.SourceTable), correlated.GetQuery().DriverTable())
        << "a column of the enclosing statement";
    EXPECT_FALSE(subQuery("INSERT INTO A SELECT * FROM A").ResultIsLive) << "reads the table it fills";
}

TEST_F(ResultShape, TheLiveFieldMapShowsColumnsAndComputesExpressions) {
    Rig.Rows("A", {{1, 10}, {2, 20}});
    TQueryStatement& statement = Rig.Prepare("SELECT b, RecordID, a * 100 + b AS x FROM A", true);
    ASSERT_TRUE(statement.ResultIsLive());
    TDataCursor& cursor = *statement.GetResultCursor();
    ASSERT_EQ(cursor.GetFieldCount(), 3);
    EXPECT_EQ(cursor.GetFieldDescAt(1).GetName(), "b");
    EXPECT_EQ(cursor.GetFieldDescAt(2).GetName(), "RecordID_1") << "a result name never is RecordID";
    EXPECT_EQ(static_cast<int16_t>(cursor.GetFieldDescAt(2).FieldNo), -1) << "the system field";
    EXPECT_EQ(cursor.FieldOrigins()[0].Name, "A.b");
    std::vector<std::string> rows;
    for (const auto& record : WalkForward(cursor)) {
        int32_t b = 0;
        int32_t id = 0;
        int32_t x = 0;
        cursor.GetFieldValue(1, record.data(), reinterpret_cast<uint8_t*>(&b));
        cursor.GetFieldValue(2, record.data(), reinterpret_cast<uint8_t*>(&id));
        cursor.GetFieldValue(3, record.data(), reinterpret_cast<uint8_t*>(&x));
        rows.push_back(std::to_string(b) + "/" + std::to_string(id) + "/" + std::to_string(x));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"10/1/110", "20/2/220"}));
}

TEST_F(ResultShape, IntoLandsWhereItSays) {
    Rig.Rows("A", {{1, 10}});
    TDataDirectory& memory = *Rig.Session.OpenDataDirectory("Memory", "");
    const std::string other = Rig.Dir.File("other");
    std::filesystem::create_directory(other);
    struct TCase {
        std::string Sql;
        TDataDirectory* Directory;  // nullptr: the folder "other"
        const char* Table;
    } cases[] = {
        {"SELECT a INTO Work FROM A", Rig.Directory, "Work"},
        {"SELECT a INTO \"\\Memory\\Work\" FROM A", &memory, "Work"},
        {"SELECT a INTO \"" + other + "/Work.dat\" FROM A", nullptr, "Work"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = Rig.Prepare(test.Sql);
        const TDataCursor& result = *statement.GetResultCursor();
        EXPECT_EQ(result.TableName(), test.Table);
        if (test.Directory != nullptr) {
            EXPECT_EQ(&result.Directory, test.Directory);
            EXPECT_TRUE(test.Directory->TableExists(test.Table, false));
        } else {
            EXPECT_EQ(result.Directory.Path, other + "/");
        }
        EXPECT_FALSE(result.TemporaryTable);
    }
    EXPECT_TRUE(std::filesystem::exists(other + "/Work.dat"));
    EXPECT_EQ(Rig.Files(), std::vector<std::string>{}) << "nothing in the private folder";
    Rig.Session.CloseDataDirectory(&memory);
}

// A result table is opened by its cursor straight from its making, its files
// never closed between. In a folder that keeps its tables open too: the
// result (canned in the private folder, or an INTO table) is the cursor's
// alone while the statement lasts, a temporary one goes with the statement,
// and an INTO table is closed with it, for any other cursor to open alone.
TEST_F(ResultShape, AResultOpensFromItsMakingAndClosesWithItsStatement) {
    std::vector<std::vector<std::optional<int32_t>>> rows;
    for (int32_t a = 1; a <= 300; ++a) rows.push_back({a, 300 - a});
    Rig.Rows("A", rows);
    for (const bool keepOpen : {false, true}) {
        SCOPED_TRACE(keepOpen ? "the folder keeps its tables open" : "plain folder");
        Rig.Directory->KeepTablesOpen = keepOpen;
        const std::string into = keepOpen ? "Kept" : "Plain";
        TRun canned = RunSql(Rig, "SELECT a, b, m FROM A ORDER BY b");
        TRun target = RunSql(Rig, "SELECT a, b INTO " + into + " FROM A WHERE a <= 100 ORDER BY b");
        ASSERT_EQ(canned.Rows.size(), 300u);
        ASSERT_EQ(target.Rows.size(), 100u);
        EXPECT_EQ(canned.Rows.front().substr(0, 6), "300|0|");
        EXPECT_EQ(target.Rows.front(), "100|200");
        EXPECT_EQ(Rig.Files(), std::vector<std::string>{}) << "the canned result's files held in memory, under no name";

        TDataCursor other(*Rig.Directory);
        other.SetTableName(into);
        other.Exclusive = true;
        EXPECT_EQ(ErrorOf([&] { other.OpenCursor(); }).Code, VDB_OSEACCES) << "the INTO table is the statement's";

        delete canned.Statement;
        delete target.Statement;
        EXPECT_EQ(Rig.Files(), std::vector<std::string>{}) << "the temporary result went with its statement";
        other.OpenCursor();
        EXPECT_EQ(ResultRows(other).size(), 100u);
        other.CloseCursor(false);
    }
    Rig.Directory->KeepTablesOpen = false;
}

// A canned result's files stay in memory while they are small; one that
// grows past the bound goes on in files no name reaches and reads back
// whole, row for row what the same statement puts in a table file made on
// disk from the start. Whatever is in the private folder under the names the
// results take is someone else's and is left alone; two results live side
// by side, each read again after the other's statement ran.
TEST_F(ResultShape, ACannedResultIsHeldInMemoryUntilItOutgrowsTheBound) {
    constexpr int32_t Count = 4000;  // rows of about 450 bytes: past the bound
    std::vector<std::vector<std::optional<int32_t>>> rows;
    for (int32_t a = 1; a <= Count; ++a) rows.push_back({a, Count - a});
    Rig.Rows("A", rows);
    const std::string wide(400, 'w');
    const std::string select = "SELECT a, b, m, '" + wide + "' AS w";
    const std::string from = " FROM A ORDER BY b";
    TRun backed = RunSql(Rig, select + " INTO Backed" + from);
    ASSERT_TRUE(std::filesystem::exists(Rig.Dir.File("Backed.dat"))) << "a result named by the caller is a file at once";
    ASSERT_EQ(backed.Rows.size(), static_cast<std::size_t>(Count));
    delete backed.Statement;

    TRun small = RunSql(Rig, "SELECT a, b FROM A WHERE a <= 3 ORDER BY b");
    const std::vector<std::string> smallRows{"3|" + std::to_string(Count - 3), "2|" + std::to_string(Count - 2),
                                             "1|" + std::to_string(Count - 1)};
    EXPECT_EQ(small.Rows, smallRows);
    EXPECT_EQ(Rig.Files(), std::vector<std::string>{}) << "nothing of the small result on disk";
    // Another's files under the names the next result takes.
    const std::string next = small.Result.ResultCursor->TableName();
    ASSERT_FALSE(next.empty());
    const std::string taken = next.substr(0, next.size() - 1) + std::to_string(next.back() - '0' + 1);
    const TEngineSettings& settings = Rig.Session.Engine().Settings();
    const std::vector<std::string> others{taken + settings.TableDataTempExtension,
                                          taken + settings.TableIndexTempExtension,
                                          taken + settings.TableBlobTempExtension};
    const std::vector<uint8_t> theirs{'t', 'h', 'e', 'i', 'r', 's'};
    for (const std::string& name : others) WriteBytes(Rig.PrivatePath() + "/" + name, theirs);

    TRun large = RunSql(Rig, select + from);
    ASSERT_EQ(large.Result.ResultCursor->TableName(), taken);
    EXPECT_EQ(large.Rows, backed.Rows);
    // A flush that trims the caches sends the rows to the files, past the
    // bound: they go to disk, and the rows are read back from there.
    TDataCursor& cursor = *large.Result.ResultCursor;
    cursor.FlushBuffers({.Force = true, .TrimCaches = true, .IndexesChanged = true, .DataChanged = true});
    const auto* data = dynamic_cast<const TPhysicalFile*>(cursor.Table()->GetDataFile().File());
    ASSERT_NE(data, nullptr);
    struct stat seen {};
    ASSERT_EQ(::fstat(data->Descriptor(), &seen), 0) << "the data file is on disk";
    EXPECT_GT(seen.st_size, TemporaryTableHoldBound);
    EXPECT_EQ(seen.st_nlink, 0u) << "under no name";

    EXPECT_EQ(ResultRows(*small.Result.ResultCursor), smallRows) << "read again after the other statement";
    EXPECT_EQ(ResultRows(cursor), backed.Rows) << "nothing lost past the bound";
    delete large.Statement;
    EXPECT_EQ(ResultRows(*small.Result.ResultCursor), smallRows);
    delete small.Statement;
    std::vector<std::string> left = others;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Rig.Files(), left) << "nothing of the results left, the other files kept";
    for (const std::string& name : others)
        EXPECT_EQ(ReadBytes(Rig.PrivatePath() + "/" + name), theirs) << name;
}

// The private folder's lock file is opened, and the folder judged, only
// when a result first needs the folder on disk. A folder whose lock file
// cannot be used (read-only) or that is missing cannot be written: a result
// that stays in memory never asks, a result that outgrows memory and a
// result INTO the folder are refused with the engine's error there, and
// nothing is left in the folder either way.
TEST_F(ResultShape, APrivateFolderThatCannotBeWrittenRefusesOnlyTheResultsThatNeedIt) {
    constexpr int32_t Count = 12000;  // rows of about 450 bytes: past what the caches keep
    std::vector<std::vector<std::optional<int32_t>>> rows;
    for (int32_t a = 1; a <= Count; ++a) rows.push_back({a, Count - a});
    Rig.Rows("A", rows);
    const std::string large = "SELECT a, b, m, '" + std::string(400, 'w') + "' AS w FROM A ORDER BY b";
    const std::vector<std::string> smallRows{"3|" + std::to_string(Count - 3), "2|" + std::to_string(Count - 2),
                                             "1|" + std::to_string(Count - 1)};
    const auto listing = [](const std::string& folder) {
        std::vector<std::string> names;
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // A sound folder without a lock file: the small result leaves it as it
    // was; the large one makes the lock file when it first needs the disk,
    // and nothing else stays.
    const std::string sound = Rig.Dir.File("sound");
    std::filesystem::create_directory(sound);
    Rig.Session.SetPrivateDir(sound);
    TRun first = RunSql(Rig, "SELECT a, b FROM A WHERE a <= 3 ORDER BY b");
    EXPECT_EQ(first.Rows, smallRows);
    delete first.Statement;
    EXPECT_EQ(listing(sound), std::vector<std::string>{}) << "no lock file for a result in memory";
    TRun spilled = RunSql(Rig, large);
    EXPECT_EQ(spilled.Rows.size(), static_cast<std::size_t>(Count));
    delete spilled.Statement;
    EXPECT_EQ(listing(sound), std::vector<std::string>{"vdb.lck"});

    struct Case {
        const char* Name;
        std::function<std::string()> Break;  // the broken folder
    } cases[] = {
        {"read-only lock file",
         [&] {
             const std::string folder = Rig.Dir.File("locked");
             std::filesystem::create_directory(folder);
             WriteBytes(folder + "/vdb.lck", {});
             EXPECT_EQ(::chmod((folder + "/vdb.lck").c_str(), 0444), 0);
             return folder;
         }},
        {"missing folder", [&] { return Rig.Dir.File("missing"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string folder = c.Break();
        Rig.Session.SetPrivateDir(folder);
        const std::vector<std::string> before = listing(folder);

        TRun small = RunSql(Rig, "SELECT a, b FROM A WHERE a <= 3 ORDER BY b");
        EXPECT_EQ(small.Rows, smallRows);
        delete small.Statement;
        EXPECT_EQ(listing(folder), before);

        const auto failure = [&](const std::string& sql) {
            std::unique_ptr<TQueryStatement> statement(new TQueryStatement(*Rig.Directory));
            return ErrorCodeOf([&] {
                statement->PrepareStmt(sql, 1, 1);
                statement->ExecuteStmt({}, {});
            });
        };
        EXPECT_EQ(failure(large), VDB_OSEACCES);
        EXPECT_EQ(failure("SELECT a INTO \"" + folder + "/Kept\" FROM A"), VDB_OSEACCES);
        EXPECT_EQ(listing(folder), before) << "nothing left";

        // The failures leave the session as it was.
        TRun again = RunSql(Rig, "SELECT a, b FROM A WHERE a <= 3 ORDER BY b");
        EXPECT_EQ(again.Rows, smallRows);
        delete again.Statement;
        EXPECT_EQ(listing(folder), before);
    }
}

// A result in the in-memory database is filled without writing it out row
// by row; what the statement returns is written out whole, in every one of
// its files, with the rows a file-backed result gets, in the same order.
TEST_F(ResultShape, AnInMemoryResultIsWrittenOutWholeWhenTheStatementReturns) {
    // More rows than the block caches hold, half of them repeated by the chain.
    std::vector<std::vector<std::optional<int32_t>>> rows;
    for (int32_t a = 1; a <= 1500; ++a) rows.push_back({a, a % 7});
    Rig.Rows("A", rows);
    TDataDirectory& memory = *Rig.Session.OpenDataDirectory("Memory", "");
    const std::string chain = " a, b FROM A WHERE a <= 1000 UNION ALL SELECT a, b FROM A WHERE a > 500 ORDER BY 2, 1";
    TRun canned = RunSql(Rig, "SELECT" + chain);
    ASSERT_EQ(canned.Rows.size(), 2000u);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        TRun held = RunSql(Rig, "SELECT" + chain.substr(0, 5) + " INTO \"\\Memory\\Bd\"" + chain.substr(5));
        ASSERT_NE(held.Result.ResultCursor, nullptr);
        TDataCursor& result = *held.Result.ResultCursor;
        EXPECT_FALSE(result.HoldFlushes);
        EXPECT_EQ(result.Table()->GetDataFile().DirtyEnd(), 0);
        EXPECT_EQ(result.Table()->GetIndexFile().DirtyEnd(), 0);
        EXPECT_FALSE(result.Table()->GetDataFile().HeaderModified());
        EXPECT_EQ(held.Rows, canned.Rows);
        delete held.Statement;
        TDataCursor reader(memory);
        reader.SetTableName("Bd");
        reader.OpenCursor();
        EXPECT_EQ(ResultRows(reader), canned.Rows);
    }
    delete canned.Statement;
    Rig.Session.CloseDataDirectory(&memory);
}

// An INTO target of the in-memory database is a working table that the same
// statement fills again on every run: one left by an earlier run (or by
// another statement) is replaced whole. A table on disk is the user's and is
// never replaced; one in use is not replaced either.
TEST_F(ResultShape, AnInMemoryIntoTargetIsReplacedOnEveryRun) {
    Rig.Rows("A", {{1, 10}, {2, 20}, {3, 30}});
    TDataDirectory& memory = *Rig.Session.OpenDataDirectory("Memory", "");
    const auto runs = [&](const std::string& sql) {
        TRun run = RunSql(Rig, sql);
        std::vector<std::string> rows = run.Rows;
        delete run.Statement;
        return rows;
    };
    const auto stored = [&](const char* table) {
        TDataCursor cursor(memory);
        cursor.SetTableName(table);
        cursor.OpenCursor();
        return ResultRows(cursor);
    };
    struct TCase {
        std::string Sql;
        std::vector<std::string> Rows;
    } cases[] = {
        {"SELECT a INTO \"\\memory\\Bd\" FROM A WHERE a > 1", {"2", "3"}},
        {"SELECT a INTO \"\\memory\\Bd\" FROM A WHERE a > 1", {"2", "3"}},
        {"SELECT COUNT(*) INTO \"\\MEMORY\\bd\" FROM A", {"3"}},
        {"SELECT b, a INTO \"/Memory/BD.dat\" FROM A ORDER BY b DESC", {"30|3", "20|2", "10|1"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(runs(test.Sql), test.Rows);
        EXPECT_EQ(stored("Bd"), test.Rows) << "the table holds this run's rows only";
    }

    // In use: refused, and the table is left as it was.
    {
        TDataCursor reader(memory);
        reader.SetTableName("Bd");
        reader.OpenCursor();
        EXPECT_EQ(ErrorOf([&] { runs("SELECT a INTO \"\\Memory\\Bd\" FROM A"); }).Code, VDB_OSEACCES);
    }
    EXPECT_EQ(ErrorOf([&] { runs("SELECT a INTO \"\\Memory\\Bd\" FROM \"\\Memory\\Bd\""); }).Code,
              VDB_OSEACCES);
    EXPECT_EQ(stored("Bd"), (std::vector<std::string>{"30|3", "20|2", "10|1"}));

    // On disk an existing target is refused, as the first run left it.
    EXPECT_EQ(runs("SELECT a INTO Work FROM A WHERE a = 1"), std::vector<std::string>{"1"});
    EXPECT_EQ(ErrorOf([&] { runs("SELECT a INTO Work FROM A"); }).Code, VDB_TABLEEXISTS);
    TDataCursor work(*Rig.Directory);
    work.SetTableName("Work");
    work.OpenCursor();
    EXPECT_EQ(ResultRows(work), std::vector<std::string>{"1"});
    work.CloseCursor(false);
    Rig.Session.CloseDataDirectory(&memory);
}

// A live result is its table's own cursor: the table takes part in the
// session's transactions like any other, whether the result was opened
// before the transaction began or inside it. A canned result is the
// statement's own table and stays out.
TEST_F(ResultShape, LiveResultsJoinTheSessionsTransactionsAndCannedOnesStayOut) {
    Rig.Rows("A", {{1, 10}, {2, 20}});
    const auto b = [](TDataCursor& cursor) {
        std::vector<std::string> rows;
        for (const std::string& row : ResultRows(cursor)) {
            const std::size_t from = row.find('|') + 1;
            rows.push_back(row.substr(from, row.find('|', from) - from));
        }
        return rows;
    };
    // Sets b of the first row through the result.
    const auto post = [](TDataCursor& cursor, int32_t value) {
        TRow row(cursor);
        cursor.SetToBegin();
        ASSERT_EQ(cursor.GetNextRecord(row.Data()), 0);
        ASSERT_EQ(cursor.GetCurRecord(row.Data(), true), 0);
        row.Int("b", value);
        cursor.ModifyRecord(row.Data());
    };
    for (const bool openedInside : {false, true}) {
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(std::string(openedInside ? "opened inside" : "opened before") +
                         (commit ? ", committed" : ", rolled back"));
            if (openedInside) Rig.Directory->StartTrans(false);
            TRun live = RunSql(Rig, "SELECT a, b FROM A", true);
            ASSERT_TRUE(live.Statement->ResultIsLive());
            TQueryStatement& canned = Rig.Prepare("SELECT b FROM A ORDER BY b");
            TDataCursor& result = *live.Result.ResultCursor;
            const std::vector<std::string> before = b(result);
            if (!openedInside) Rig.Directory->StartTrans(false);
            EXPECT_TRUE(result.Table()->InTransaction()) << "a live result's table";
            EXPECT_FALSE(canned.GetResultCursor()->Table()->InTransaction());
            post(result, 99);
            EXPECT_EQ(b(result)[0], "99");
            if (commit)
                Rig.Directory->CommitTrans(false, true, false);
            else
                Rig.Directory->RollbackTrans(false);
            EXPECT_EQ(b(result)[0], commit ? "99" : before[0]);
            delete &canned;
            delete live.Statement;
            TDataCursor a(*Rig.Directory);
            a.SetTableName("A");
            a.OpenCursor();
            EXPECT_EQ(b(a)[0], commit ? "99" : before[0]) << "as another cursor reads the table";
            post(a, 10);
        }
    }
}

TEST_F(ResultShape, TableStatementsSetUpTheirTarget) {
    TDataDirectory& memory = *Rig.Session.OpenDataDirectory("Memory", "");
    struct TCase {
        const char* Sql;
        TDataDirectory* Directory;
        const char* Table;
    } cases[] = {
        {"EMPTY TABLE A", Rig.Directory, "A"},
        {"OPTIMIZE TABLE \"B.dat\"", Rig.Directory, "B"},
        {"DROP TABLE \"\\Memory\\Work\"", &memory, "Work"},
        {"RENAME TABLE A TO Z", Rig.Directory, "A"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = Rig.Prepare(test.Sql);
        EXPECT_EQ(statement.TableName(), test.Table);
        EXPECT_EQ(&statement.GetResultCursor()->Directory, test.Directory);
        EXPECT_FALSE(statement.GetResultCursor()->IsOpen()) << "opened by the statement's execution";
    }
    Rig.Session.CloseDataDirectory(&memory);
}

}  // namespace
}  // namespace vesora::testing
