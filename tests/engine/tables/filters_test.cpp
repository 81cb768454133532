// Filters of a cursor: the list's limit, order and handles, conditions that
// are refused or turned around, callbacks judged only after the filters
// before them, callbacks that fail, constant conditions, the sorted key list
// of small views, and records changed by another cursor or process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

#include "engine/expression/expression_codes.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkBackward;
using testing::WalkForward;

// Nombre (20), Edad, Activo; a secondary index on Nombre.
TTableDefinition People() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER),
                         Field(3, "Activo", TYPE_BOOLEAN)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    return definition;
}

std::map<int32_t, int32_t> AppendScattered(TDataCursor& cursor, int32_t count);

class Filters : public ::testing::Test {
protected:
    void Fill(int count) {
        Rig.Create("BdGente", People());
        Cursor = Rig.Open("BdGente");
        for (int i = 1; i <= count; ++i) {
            TRow row(*Cursor);
            row.Text("Nombre", "N" + std::to_string(1000 + i)).Int("Edad", i);
            const int16_t active = i % 2;
            Cursor->SetFieldValue(3, row.Data(), reinterpret_cast<const uint8_t*>(&active));
            Cursor->AppendRecord(row.Data());
        }
    }

    // An enciphered BdGente of `count` people appended in scattered order,
    // closed: each name's age.
    std::map<int32_t, int32_t> FillEnciphered(int32_t count) {
        TTableDefinition definition = People();
        definition.Encrypted = true;
        definition.Password = "clef";
        Rig.Session.AddPassword("clef");
        Rig.Create("BdGente", definition);
        Cursor = Rig.Open("BdGente");
        std::map<int32_t, int32_t> ages = AppendScattered(*Cursor, count);
        Cursor.reset();
        return ages;
    }

    std::vector<int32_t> Ages(TDataCursor& cursor) {
        std::vector<int32_t> ages;
        for (const auto& record : WalkForward(cursor)) {
            TRow row(cursor);
            row.Bytes = record;
            ages.push_back(row.GetInt("Edad"));
        }
        return ages;
    }

    TRecordRig Rig;
    std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(Filters, SixtyFourFiltersAndNoMoreForeignHandlesAreRefused) {
    Fill(3);
    for (int i = 0; i < MaxFilterCount; ++i) Cursor->AddFilter("Edad > 0");
    EXPECT_EQ(ErrorCodeOf([&] { Cursor->AddFilter("Edad > 0"); }), VDB_INTERNALLIMIT);
    EXPECT_EQ(Cursor->GetFilters().size(), 64u);

    auto other = Rig.Open("BdGente");
    TFilter* foreign = other->AddFilter("Edad = 1");
    for (auto op : {0, 1, 2}) {
        const TErrorCode code = ErrorCodeOf([&] {
            if (op == 0) Cursor->DropFilter(foreign);
            if (op == 1) Cursor->ActivateFilter(foreign);
            if (op == 2) Cursor->DeactivateFilter(foreign);
        });
        EXPECT_EQ(code, VDB_NOSUCHFILTER) << op;
    }
    EXPECT_EQ(Cursor->GetFilters().size(), 64u);
    Cursor->DropFilter(nullptr);
    EXPECT_TRUE(Cursor->GetFilters().empty());
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(Filters, ConditionsThatAreRefusedLeaveTheListAsItWas) {
    Fill(4);
    struct TCase {
        const char* Text;
        const char* Message;  // part of the error's text
    } cases[] = {
        {"Edad + 1", "filter expression must be a boolean expression"},
        {"Edad > ", "filter expression"},
        {"Edad > 1 Nombre", "filter expression"},
        {"Ciudad = 'Lyon'", "Ciudad"},
        {"Nombre IN (SELECT Nombre FROM Otra)", "filter expression"},
    };
    Cursor->AddFilter("Edad > 1");
    for (const TCase& c : cases) {
        try {
            Cursor->AddFilter(c.Text);
            ADD_FAILURE() << c.Text << " was accepted";
        } catch (const EVdbEngineError& error) {
            EXPECT_EQ(error.ErrorCode, VDB_INVALIDFILTER) << c.Text;
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
        EXPECT_EQ(Cursor->GetFilters().size(), 1u) << c.Text;
    }
    EXPECT_EQ(ErrorCodeOf([&] { Cursor->AddFilter(nullptr, nullptr, nullptr, nullptr, {}); }), VDB_INVALIDFILTER);
    // A boolean column alone is a condition.
    TFilter* active = Cursor->AddFilter("Activo");
    Cursor->ActivateFilter(active);
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{1, 3}));
}

TEST_F(Filters, AConstantOnTheLeftIsTurnedAroundOnlyAtTheTop) {
    Fill(5);
    TFilter* alone = Cursor->AddFilter("3 < Edad");
    ASSERT_EQ(alone->Tree->Kind, ekBinaryOperator);
    EXPECT_EQ(alone->Tree->Code, opGreater);
    EXPECT_EQ(alone->Tree->Left->Kind, ekColumn);
    TFilter* negated = Cursor->AddFilter("NOT (3 < Edad)");
    EXPECT_EQ(negated->Tree->Left->Code, opGreater);
    EXPECT_EQ(negated->Tree->Left->Left->Kind, ekColumn);
    TFilter* chained = Cursor->AddFilter("(3 < Edad) AND (Edad < 5)");
    const TExpToken& left = chained->Tree->Left->Kind == ekBinaryOperator && chained->Tree->Left->Code == opLess &&
                                    chained->Tree->Left->Left->Kind == ekConstant
                                ? *chained->Tree->Left
                                : *chained->Tree->Right;
    EXPECT_EQ(left.Code, opLess);
    EXPECT_EQ(left.Left->Kind, ekConstant);
    Cursor->ActivateFilter(alone);
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{4, 5}));
    Cursor->ActivateFilter(chained);
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{4}));
    Cursor->ActivateFilter(negated);
    EXPECT_TRUE(Ages(*Cursor).empty());
}

struct TJudge {
    std::vector<int32_t> Asked;
    int32_t FailAt = 0;  // the age whose judging raises
    TDataCursor* Cursor = nullptr;

    static bool Judge(void* context, int32_t /*size*/, const uint8_t* record, int32_t /*number*/) {
        auto& judge = *static_cast<TJudge*>(context);
        int32_t age = 0;
        judge.Cursor->GetFieldValue(2, record, reinterpret_cast<uint8_t*>(&age));
        judge.Asked.push_back(age);
        if (age == judge.FailAt) throw std::runtime_error("judge failed");
        return age % 3 != 0;
    }
};

TEST_F(Filters, ACallbackAddedLaterIsAskedOnlyForTheRecordsTheConditionLetsThrough) {
    Fill(12);
    TJudge judge;
    judge.Cursor = Cursor.get();
    TFilter* callback = Cursor->AddFilter(&TJudge::Judge, &judge, {.ChainToEarlier = true});
    TFilter* condition = Cursor->AddFilter("Edad >= 7");
    ASSERT_EQ(Cursor->GetFilters().size(), 2u);
    EXPECT_EQ(Cursor->GetFilters()[0].get(), condition);
    EXPECT_EQ(Cursor->GetFilters()[1].get(), callback);
    EXPECT_TRUE(Cursor->HasActiveCallbackFilter() == false);
    Cursor->ActivateFilter(nullptr);
    // Building the sets asks once for each record the condition lets through;
    // reading a record asks again, never for one the condition keeps out.
    ASSERT_GE(judge.Asked.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(judge.Asked.begin(), judge.Asked.begin() + 6),
              (std::vector<int32_t>{7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{7, 8, 10, 11}));
    EXPECT_EQ(Cursor->GetRecordCount(), 4);
    for (const int32_t age : judge.Asked) EXPECT_GE(age, 7);
}

TEST_F(Filters, ACallbackThatRaisesReachesTheCaller) {
    Fill(6);
    TJudge judge;
    judge.Cursor = Cursor.get();
    judge.FailAt = 4;
    TFilter* callback = Cursor->AddFilter(&TJudge::Judge, &judge);
    EXPECT_THROW(Cursor->ActivateFilter(callback), std::runtime_error);
    // Written through the cursor: the record is judged again, and the error comes out too.
    judge.FailAt = 0;
    Cursor->ActivateFilter(callback);
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{1, 2, 4, 5}));
    judge.FailAt = 50;
    TRow row(*Cursor);
    row.Text("Nombre", "Z").Int("Edad", 50);
    EXPECT_THROW(Cursor->AppendRecord(row.Data()), std::runtime_error);
}

TEST_F(Filters, ConditionsWithoutColumnsTakeEveryRecordInUseOrNone) {
    Fill(10);
    // Two free slots among the records.
    for (int age : {3, 7}) {
        auto doomed = Cursor->AddFilter("Edad = " + std::to_string(age));
        Cursor->ActivateFilter(doomed);
        Cursor->SetToBegin();
        TRow row(*Cursor);
        ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
        Cursor->DeleteRecord(row.Data());
        Cursor->DropFilter(doomed);
    }
    for (const bool index : {false, true}) {
        Cursor->SetIndexNumber(index ? 1 : NoIndex);
        TFilter* all = Cursor->AddFilter("1 = 1");
        Cursor->ActivateFilter(all);
        EXPECT_EQ(Ages(*Cursor).size(), 8u);
        EXPECT_EQ(Cursor->GetRecordCount(), 8);
        TFilter* none = Cursor->AddFilter("'a' > 'b'");
        Cursor->ActivateFilter(none);
        EXPECT_TRUE(Ages(*Cursor).empty());
        EXPECT_EQ(Cursor->GetRecordCount(), 0);
        Cursor->DropFilter(nullptr);
    }
}

// With the default threshold (1%) a view of 10 records out of 1,000 walks a
// sorted list of keys, and of 11 the index: both give the same records in the
// same order, forwards, backwards and by record number.
TEST_F(Filters, SmallViewsWalkTheirKeysInIndexOrder) {
    Fill(1000);
    Cursor->SetIndexNumber(1);
    for (const int last : {10, 11}) {
        TFilter* filter = Cursor->AddFilter("Edad <= " + std::to_string(last) + " AND Edad >= 1");
        Cursor->ActivateFilter(filter);
        std::vector<int32_t> want;
        for (int i = 1; i <= last; ++i) want.push_back(i);
        EXPECT_EQ(Ages(*Cursor), want);
        auto backward = WalkBackward(*Cursor);
        ASSERT_EQ(backward.size(), want.size());
        TRow first(*Cursor);
        first.Bytes = backward.back();
        EXPECT_EQ(first.GetInt("Edad"), 1);
        Cursor->SetRecNo(last);
        TRow row(*Cursor);
        ASSERT_EQ(Cursor->GetCurRecord(row.Data(), false), 0);
        EXPECT_EQ(row.GetInt("Edad"), last);
        Cursor->DropFilter(filter);
    }
}

TEST_F(Filters, RecordsChangedByAnotherCursorAreJudgedAgain) {
    Fill(20);
    auto other = Rig.Open("BdGente");
    TFilter* filter = Cursor->AddFilter("Edad BETWEEN 5 AND 8");
    Cursor->SetIndexNumber(1);
    Cursor->ActivateFilter(filter);
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{5, 6, 7, 8}));
    // Another cursor deletes one passing record and moves another in.
    auto change = [&](int32_t age, int32_t newAge) {
        TFilter* pick = other->AddFilter("Edad = " + std::to_string(age));
        other->ActivateFilter(pick);
        other->SetToBegin();
        TRow row(*other);
        ASSERT_EQ(other->GetNextRecord(row.Data()), 0);
        if (newAge == 0) {
            other->DeleteRecord(row.Data());
        } else {
            other->GetCurRecord(row.Data(), true);
            row.Int("Edad", newAge);
            other->ModifyRecord(row.Data());
        }
        other->DropFilter(pick);
    };
    change(6, 0);
    change(15, 7);
    // In the order of the names: N1015 now aged 7 comes last.
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{5, 7, 8, 7}));
    EXPECT_EQ(Cursor->GetRecordCount(), 4);
    // A cursor that keeps its view while others write (as an SQL update
    // does) still judges again the records it meets: one moved out is not
    // shown though its set holds it.
    Cursor->IgnoreOtherChanges = true;
    change(7, 30);
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{5, 8, 7}));
    Cursor->IgnoreOtherChanges = false;
}

// Runs the body over BdGente in another process; the body's result is the
// process's exit code (0: done).
void InAnotherProcess(const std::string& folder, const std::function<int(TDataCursor&)>& body,
                      const std::string& password = "") {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 0;
        try {
            auto engine = testing::TableEngine();
            TDataSession& session = testing::QuickSession(*engine);
            if (!password.empty()) session.AddPassword(password);
            TDataCursor cursor(*session.OpenDataDirectory("", folder));
            cursor.SetTableName("BdGente");
            cursor.OpenCursor();
            code = body(cursor);
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
}

// Positions the cursor on the record of that age, read into row, through a
// filter the caller drops; nullptr when no record has it.
TFilter* PickByAge(TDataCursor& cursor, int32_t age, TRow& row) {
    TFilter* pick = cursor.AddFilter("Edad = " + std::to_string(age));
    cursor.ActivateFilter(pick);
    cursor.SetToBegin();
    if (cursor.GetNextRecord(row.Data()) == 0) return pick;
    cursor.DropFilter(pick);
    return nullptr;
}

// Another process changes records of the table: each pair is the age a
// record has and the age it gets (0: the record is deleted).
void ChangeInAnotherProcess(const std::string& folder,
                            const std::vector<std::pair<int32_t, int32_t>>& changes,
                            const std::string& password = "") {
    InAnotherProcess(folder, [&](TDataCursor& cursor) {
        for (const auto& [age, newAge] : changes) {
            TRow row(cursor);
            TFilter* pick = PickByAge(cursor, age, row);
            if (pick == nullptr) return 3;
            if (newAge == 0) {
                cursor.DeleteRecord(row.Data());
            } else {
                cursor.GetCurRecord(row.Data(), true);
                row.Int("Edad", newAge);
                cursor.ModifyRecord(row.Data());
            }
            cursor.DropFilter(pick);
        }
        return 0;
    }, password);
}

// Another process's changes made to a model of the table: entries whose
// second member is the record's age.
template <typename TModel>
void ChangeInModel(TModel& ages, const std::vector<std::pair<int32_t, int32_t>>& changes) {
    for (const auto& [age, newAge] : changes) {
        const auto at = std::find_if(ages.begin(), ages.end(), [&](const auto& entry) { return entry.second == age; });
        ASSERT_NE(at, ages.end());
        if (newAge == 0)
            ages.erase(at);
        else
            at->second = newAge;
    }
}

// Appends `count` people: slot i holds age i and name N(10000 + i * 7919
// mod count), so that neighbours in the name index lie far apart in the
// file. Name number -> age; ages stay unique.
std::map<int32_t, int32_t> AppendScattered(TDataCursor& cursor, int32_t count) {
    std::map<int32_t, int32_t> ages;
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t name = 10000 + (i * 7919) % count;
        TRow row(cursor);
        row.Text("Nombre", "N" + std::to_string(name)).Int("Edad", i);
        cursor.AppendRecord(row.Data());
        ages[name] = i;
    }
    return ages;
}

// The bookmarks of a walk of the cursor's view, in its order.
std::vector<std::vector<uint8_t>> WalkBookmarks(TDataCursor& cursor) {
    std::vector<std::vector<uint8_t>> bookmarks;
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
        std::vector<uint8_t>& bookmark = bookmarks.emplace_back(static_cast<std::size_t>(cursor.GetKeySize()));
        cursor.GetBookmark(bookmark.data());
    }
    return bookmarks;
}

// A filtered view tells the bookmarks a walk would find, in the same order,
// from its index entries without reading a record, and the cursor stays on
// its record; after another process changed the table, those of the view as
// it is now. A view that must judge the records it meets (a callback) says
// it cannot.
TEST_F(Filters, AFilteredViewTellsTheBookmarksOfAWalkWithoutReadingARecord) {
    Rig.Session.SetStrictChangeDetection(true);
    Rig.Create("BdGente", People());
    Cursor = Rig.Open("BdGente");
    AppendScattered(*Cursor, 800);
    const TCacheStatistics& reads = Cursor->Table()->GetDataFile().Statistics();
    struct TCase {
        const char* Condition;
        int32_t Index;
    } cases[] = {
        {"Edad > 100 AND Edad <= 700", 1},  // a scan, many records, in the names' order
        {"Edad <= 5", 1},                   // few records: the view's sorted key list
        {"Nombre >= 'N10400'", 1},          // an index range
        {"Nombre LIKE 'N102%' OR Edad = 3", 1},
        {"Edad > 100 AND Edad <= 700", NoIndex},
        {"Edad = 0", 1},  // none
    };
    const auto told = [&] {
        std::vector<std::vector<uint8_t>> bookmarks;
        const uint32_t before = reads.Requests;
        EXPECT_TRUE(Cursor->TakeViewBookmarks(bookmarks));
        EXPECT_EQ(reads.Requests, before) << "no record read";
        return bookmarks;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Condition) + (c.Index == NoIndex ? " in natural order" : " by name"));
        Cursor->SetIndexNumber(c.Index);
        TFilter* filter = Cursor->AddFilter(c.Condition);
        Cursor->ActivateFilter(filter);
        const auto walked = WalkBookmarks(*Cursor);
        Cursor->SetToBegin();
        Cursor->MoveBy(static_cast<int32_t>(walked.size() / 2) + 1);
        TRow here(*Cursor);
        const bool on = Cursor->GetCurRecord(here.Data(), false) == 0;
        EXPECT_EQ(told(), walked);
        TRow after(*Cursor);
        EXPECT_EQ(Cursor->GetCurRecord(after.Data(), false) == 0, on);
        if (on) EXPECT_EQ(after.Bytes, here.Bytes) << "the cursor stays on its record";
        Cursor->DropFilter(filter);
    }
    // Another process moves records into and out of the view and deletes one.
    Cursor->SetIndexNumber(1);
    TFilter* filter = Cursor->AddFilter("Edad > 100 AND Edad <= 700");
    Cursor->ActivateFilter(filter);
    const auto before = WalkBookmarks(*Cursor);
    ChangeInAnotherProcess(Rig.Dir.Path, {{150, 0}, {2, 650}, {660, 4}});
    // The sets are built again for the table as it is now (that reads records).
    std::vector<std::vector<uint8_t>> now;
    ASSERT_TRUE(Cursor->TakeViewBookmarks(now));
    EXPECT_EQ(now.size(), before.size() - 1);
    EXPECT_EQ(now, WalkBookmarks(*Cursor));
    Cursor->DropFilter(filter);

    TFilter* callback = Cursor->AddFilter(
        [](void*, int32_t, const uint8_t*, int32_t recordNumber) { return recordNumber % 3 == 0; }, nullptr);
    Cursor->ActivateFilter(callback);
    std::vector<std::vector<uint8_t>> none;
    EXPECT_FALSE(Cursor->TakeViewBookmarks(none));
    EXPECT_TRUE(none.empty());
}

// The same bookmarks a part at a time: parts chained forward or back from
// either edge give the walk's bookmarks, a part after a key the view does
// not hold starts at the first one past it, each tells the view's count,
// and the stamp stays while nothing changes, and moves when another process
// changes the table or the view's filters change.
TEST_F(Filters, AFilteredViewTellsItsBookmarksAPartAtATime) {
    Rig.Session.SetStrictChangeDetection(true);
    Rig.Create("BdGente", People());
    Cursor = Rig.Open("BdGente");
    AppendScattered(*Cursor, 800);
    using TBookmarks = std::vector<std::vector<uint8_t>>;
    struct TCase {
        const char* Condition;
        int32_t Index;
    } cases[] = {
        {"Edad > 100 AND Edad <= 700", 1},  // a scan, many records, in the names' order
        {"Edad <= 5", 1},                   // few records: the view's sorted key list
        {"Nombre >= 'N10400'", 1},          // an index range
        {"Edad > 100 AND Edad <= 700", NoIndex},
        {"Edad = 0", 1},  // none
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Condition) + (c.Index == NoIndex ? " in natural order" : " by name"));
        Cursor->SetIndexNumber(c.Index);
        const TBookmarks all = WalkBookmarks(*Cursor);
        TFilter* filter = Cursor->AddFilter(c.Condition);
        Cursor->ActivateFilter(filter);
        const TBookmarks walked = WalkBookmarks(*Cursor);
        TDataCursor::TViewPart part;
        ASSERT_TRUE(Cursor->TakeViewBookmarks({}, false, 0, part));
        EXPECT_TRUE(part.Bookmarks.empty());
        EXPECT_EQ(part.Count, static_cast<int32_t>(walked.size()));
        const auto stamp = part.Stamp;
        for (const bool backward : {false, true}) {
            TBookmarks chained;
            std::vector<uint8_t> after;
            for (int parts = 0; parts < 1000; ++parts) {
                ASSERT_TRUE(Cursor->TakeViewBookmarks(after, backward, 37, part));
                EXPECT_EQ(part.Count, static_cast<int32_t>(walked.size()));
                EXPECT_EQ(part.Stamp, stamp);
                chained.insert(chained.end(), part.Bookmarks.begin(), part.Bookmarks.end());
                if (part.Bookmarks.size() < 37) break;
                after = part.Bookmarks.back();
            }
            if (backward) std::reverse(chained.begin(), chained.end());
            EXPECT_EQ(chained, walked) << (backward ? "back from the end" : "on from the start");
        }
        // After keys the view does not hold (records it leaves out).
        for (std::size_t i = 0; i < all.size(); i += all.size() / 7) {
            const std::vector<uint8_t>& key = all[i];
            if (std::find(walked.begin(), walked.end(), key) != walked.end()) continue;
            for (const bool backward : {false, true}) {
                TBookmarks expected;
                for (const auto& b : walked)
                    if (backward ? Cursor->CompareBookmarks(b.data(), key.data()) < 0
                                 : Cursor->CompareBookmarks(b.data(), key.data()) > 0)
                        expected.push_back(b);
                if (backward) std::reverse(expected.begin(), expected.end());
                if (expected.size() > 5) expected.resize(5);
                ASSERT_TRUE(Cursor->TakeViewBookmarks(key, backward, 5, part));
                EXPECT_EQ(part.Bookmarks, expected) << "after the record " << i << (backward ? ", back" : "");
            }
        }
        Cursor->DropFilter(filter);
        if (c.Index != NoIndex && !walked.empty()) {
            filter = Cursor->AddFilter(c.Condition);
            Cursor->ActivateFilter(filter);
            ASSERT_TRUE(Cursor->TakeViewBookmarks({}, false, 0, part));
            EXPECT_NE(part.Stamp, stamp) << "the filter set again";
            Cursor->DropFilter(filter);
        }
    }
    Cursor->SetIndexNumber(1);
    TFilter* filter = Cursor->AddFilter("Edad > 100 AND Edad <= 700");
    Cursor->ActivateFilter(filter);
    TDataCursor::TViewPart before;
    ASSERT_TRUE(Cursor->TakeViewBookmarks({}, false, 10, before));
    ChangeInAnotherProcess(Rig.Dir.Path, {{150, 0}, {2, 650}, {660, 4}});
    TDataCursor::TViewPart now;
    ASSERT_TRUE(Cursor->TakeViewBookmarks({}, false, 10, now));
    EXPECT_NE(now.Stamp, before.Stamp);
    EXPECT_EQ(now.Count, before.Count - 1);
    Cursor->DropFilter(filter);
}

// An enciphered table's filtered view walked again in an index larger than
// the cache takes the plain pages its last walk deciphered, and shows every
// change: the view's order and records stay those of a model of the table
// after a change here, one by another process and under a bound that keeps
// a few pages.
TEST_F(Filters, AWalkAgainTakesThePagesItDecipheredAndSeesEveryChange) {
    constexpr int32_t Count = 6000;
    std::map<int32_t, int32_t> ages = FillEnciphered(Count);
    Cursor = Rig.Open("BdGente");
    const TIndexFile& index = Cursor->Table()->GetIndexFile();
    const auto fewPages = 8 * static_cast<std::size_t>(index.GetPageSize());
    Cursor->SetIndexNumber(1);
    Cursor->ActivateFilter(Cursor->AddFilter("Edad > 100 AND Edad <= 5000"));
    const auto expected = [&] {
        std::vector<int32_t> shown;
        for (const auto& [name, age] : ages)
            if (age > 100 && age <= 5000) shown.push_back(age);
        return shown;
    };
    const auto walk = [&] {
        // The bookmarks from the index where the sets still stand for the table.
        std::vector<std::vector<uint8_t>> told;
        if (Cursor->TakeViewBookmarks(told)) EXPECT_EQ(told, WalkBookmarks(*Cursor));
        return Ages(*Cursor);
    };
    EXPECT_EQ(walk(), expected());
    const uint64_t finds = index.PlainPageFinds();
    EXPECT_EQ(walk(), expected());
    EXPECT_GT(index.PlainPageFinds() - finds, static_cast<uint64_t>(Count / 100)) << "the walk again takes kept pages";
    EXPECT_GT(index.PlainPageBytes(), 0u);

    // Here: a record renamed to the other end of the index.
    TRow row(*Cursor);
    TFilter* pick = PickByAge(*Cursor, 2000, row);
    ASSERT_NE(pick, nullptr);
    Cursor->GetCurRecord(row.Data(), true);
    row.Text("Nombre", "A0");
    Cursor->ModifyRecord(row.Data());
    Cursor->DropFilter(pick);
    ages.erase(std::find_if(ages.begin(), ages.end(), [](const auto& entry) { return entry.second == 2000; }));
    ages[-1] = 2000;
    EXPECT_EQ(walk(), expected()) << "after a change here";

    const std::vector<std::pair<int32_t, int32_t>> changes{{150, 0}, {2, 650}, {660, 4}};
    ChangeInAnotherProcess(Rig.Dir.Path, changes, "clef");
    ChangeInModel(ages, changes);
    EXPECT_EQ(walk(), expected()) << "after another process's change";

    Rig.Engine->SetKeptScanBlockBytes(fewPages);
    Cursor.reset();
    Cursor = Rig.Open("BdGente");
    Cursor->SetIndexNumber(1);
    Cursor->ActivateFilter(Cursor->AddFilter("Edad > 100 AND Edad <= 5000"));
    EXPECT_EQ(walk(), expected()) << "under a bound of a few pages";
    EXPECT_LE(Cursor->Table()->GetIndexFile().PlainPageBytes(), fewPages);
    EXPECT_EQ(walk(), expected());
}

// The bytes of every file of the table in the folder, by path.
std::map<std::string, std::vector<uint8_t>> TableFiles(const std::string& folder, const std::string& table) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > table.size() && name.compare(0, table.size(), table) == 0 && name[table.size()] == '.')
            files[entry.path().string()] = testing::ReadBytes(entry.path().string());
    }
    return files;
}

// An enciphered table that its last cursor closes and the next cursor opens
// again (each statement opens its tables anew) takes back the blocks its
// scans deciphered and the index pages its walks deciphered, and shows
// every change made while it was closed: by another process, here, and an
// older copy of its files put back and changed otherwise, with the change
// count the table had at its close. Each view, its count and its order are
// those of a model of the table.
TEST_F(Filters, ATableOpenedAgainTakesWhatItDecipheredOnlyWhileItHoldsTheSameFile) {
    constexpr int32_t Count = 3000;
    std::map<int32_t, int32_t> ages = FillEnciphered(Count);
    const auto expected = [&] {
        std::vector<int32_t> shown;
        for (const auto& [name, age] : ages)
            if (age > 100 && age <= 2500) shown.push_back(age);
        return shown;
    };
    struct TView {
        std::vector<int32_t> Ages;
        int32_t Count = 0;
        uint64_t BlockFinds = 0;
        uint64_t BlockKeeps = 0;
        uint64_t PageFinds = 0;
        int32_t ChangeCount = 0;
    };
    // A statement's cursor: the view counted, then walked in name order.
    const auto view = [&] {
        auto cursor = Rig.Open("BdGente");
        TView seen;
        seen.ChangeCount = cursor->Table()->GetDataFile().GetChangeCount();
        cursor->SetIndexNumber(1);
        cursor->ActivateFilter(cursor->AddFilter("Edad > 100 AND Edad <= 2500"));
        seen.Count = cursor->GetRecordCount();
        seen.Ages = Ages(*cursor);
        seen.BlockFinds = cursor->Table()->GetDataFile().ScanBlockFinds();
        seen.BlockKeeps = cursor->Table()->GetDataFile().ScanBlockKeeps();
        seen.PageFinds = cursor->Table()->GetIndexFile().PlainPageFinds();
        return seen;
    };
    const auto check = [&](const TView& seen, const char* when) {
        EXPECT_EQ(seen.Ages, expected()) << when;
        EXPECT_EQ(seen.Count, static_cast<int32_t>(expected().size())) << when;
    };

    const TView first = view();
    check(first, "first");
    EXPECT_EQ(first.BlockFinds, 0u);
    EXPECT_GT(first.BlockKeeps, static_cast<uint64_t>(Count / 2));
    const TView again = view();
    check(again, "opened again");
    EXPECT_EQ(again.BlockFinds, first.BlockKeeps) << "every slot's blocks come from the last scan";
    EXPECT_EQ(again.BlockKeeps, 0u) << "none deciphered again";
    EXPECT_GT(again.PageFinds, 0u) << "the index pages from the last walk";

    const std::vector<std::pair<int32_t, int32_t>> changes{{150, 0}, {2, 650}, {660, 4}};
    ChangeInAnotherProcess(Rig.Dir.Path, changes, "clef");
    ChangeInModel(ages, changes);
    const TView afterOther = view();
    check(afterOther, "after another process's change");
    EXPECT_EQ(afterOther.BlockFinds, 0u) << "the blocks went with the header that moved";
    EXPECT_GT(afterOther.BlockKeeps, 0u);

    {
        Cursor = Rig.Open("BdGente");
        TRow row(*Cursor);
        TFilter* pick = PickByAge(*Cursor, 2000, row);
        ASSERT_NE(pick, nullptr);
        Cursor->GetCurRecord(row.Data(), true);
        row.Int("Edad", 9000);
        Cursor->ModifyRecord(row.Data());
        Cursor.reset();
        ChangeInModel(ages, {{2000, 9000}});
    }
    check(view(), "after a change here");

    // Two copies of one file, each changed once: the same change count,
    // other records.
    const auto saved = TableFiles(Rig.Dir.Path, "BdGente");
    ASSERT_FALSE(saved.empty());
    const std::map<int32_t, int32_t> savedAges = ages;
    ChangeInAnotherProcess(Rig.Dir.Path, {{700, 9001}}, "clef");
    ChangeInModel(ages, {{700, 9001}});
    const TView changedOnce = view();
    check(changedOnce, "the first copy");
    for (const auto& [path, bytes] : saved) testing::WriteBytes(path, bytes);
    ages = savedAges;
    ChangeInAnotherProcess(Rig.Dir.Path, {{800, 9001}}, "clef");
    ChangeInModel(ages, {{800, 9001}});
    const TView otherCopy = view();
    ASSERT_EQ(otherCopy.ChangeCount, changedOnce.ChangeCount) << "the copies must share the change count";
    check(otherCopy, "the other copy put in its place");
}

// A view whose sets were built from the table as it still is takes them as
// they stand; once another process changed the table, between two walks or
// between two steps of one walk, the records it meets are those the
// condition lets through now (each read looks for changes). Checked against
// the ages the records hold, for conditions an index answers whole, in part,
// and not at all.
TEST_F(Filters, ViewsFollowAnotherProcesssChangesBetweenWalksAndBetweenSteps) {
    Rig.Session.SetStrictChangeDetection(true);
    struct TCase {
        const char* Condition;
        std::function<bool(int32_t name, int32_t age)> Passes;
    };
    const TCase cases[] = {
        {"Nombre LIKE 'N101%'", [](int32_t name, int32_t) { return name >= 1010 && name <= 1019; }},
        {"Edad > 15", [](int32_t, int32_t age) { return age > 15; }},
        {"Nombre >= 'N1005' AND Activo = TRUE",
         [](int32_t name, int32_t) { return name >= 1005 && name % 2 == 1; }},
        {"Edad BETWEEN 3 AND 6 OR Nombre = 'N1018'",
         [](int32_t name, int32_t age) { return (age >= 3 && age <= 6) || name == 1018; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Condition);
        if (&c != cases) Rig.Directory->DeleteTable("BdGente");
        Fill(20);
        Cursor->SetIndexNumber(1);
        std::map<int32_t, int32_t> ages;  // name number -> age, the table's content; ages stay unique
        for (int32_t i = 1; i <= 20; ++i)
            ages[1000 + i] = i;
        auto expected = [&](int32_t after) {
            std::vector<int32_t> want;
            for (const auto& [name, age] : ages)
                if (name > after && c.Passes(name, age)) want.push_back(age);
            return want;
        };
        auto change = [&](const std::vector<std::pair<int32_t, int32_t>>& changes) {
            ChangeInAnotherProcess(Rig.Dir.Path, changes);
            ASSERT_NO_FATAL_FAILURE(ChangeInModel(ages, changes));
        };
        TFilter* filter = Cursor->AddFilter(c.Condition);
        Cursor->ActivateFilter(filter);
        EXPECT_EQ(Ages(*Cursor), expected(0));
        EXPECT_EQ(Ages(*Cursor), expected(0)) << "walked again, unchanged";
        change({{17, -17}, {3, 0}, {8, 30}, {4, 23}, {13, 3}});
        EXPECT_EQ(Ages(*Cursor), expected(0)) << "after changes between two walks";
        // Half a walk, changes ahead of the cursor, the rest of the walk.
        Cursor->SetToBegin();
        TRow row(*Cursor);
        std::vector<int32_t> seen;
        int32_t name = 0;
        while (Cursor->GetNextRecord(row.Data()) == 0) {
            seen.push_back(row.GetInt("Edad"));
            name = std::stoi(row.GetText("Nombre").substr(1));
            if (name >= 1009) break;
        }
        ASSERT_GE(name, 1009);
        change({{12, 4}, {-17, 40}, {19, 0}, {10, 41}, {14, -14}});
        std::vector<int32_t> rest;
        while (Cursor->GetNextRecord(row.Data()) == 0)
            rest.push_back(row.GetInt("Edad"));
        EXPECT_EQ(rest, expected(name)) << "the rest of a walk after changes ahead of it";
        Cursor->DropFilter(filter);
        Cursor.reset();
    }
}

// A walk in index order over records the file keeps in another order reads
// the records of the next entries along with the one it missed, under that
// step's read lock. With a look at every read, what another process changes
// among the records read so, between two steps, is what the next steps show:
// both directions, with and without a filter, on a table larger than the
// cache holds.
TEST_F(Filters, RecordsReadAheadInIndexOrderShowAnotherProcesssChangesAtTheNextStep) {
    Rig.Session.SetStrictChangeDetection(true);
    constexpr int32_t Count = 1200;
    struct TCase {
        const char* Condition;  // nullptr: no filter
        bool Forward;
    };
    const TCase cases[] = {{nullptr, true}, {nullptr, false}, {"Edad > 300", true}, {"Edad > 300", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Condition ? c.Condition : "no filter") + (c.Forward ? ", forward" : ", backward"));
        if (&c != cases) Rig.Directory->DeleteTable("BdGente");
        Rig.Create("BdGente", People());
        Cursor = Rig.Open("BdGente");
        std::map<int32_t, int32_t> ages = AppendScattered(*Cursor, Count);
        Cursor->SetIndexNumber(1);
        TFilter* filter = c.Condition ? Cursor->AddFilter(c.Condition) : nullptr;
        if (filter) Cursor->ActivateFilter(filter);
        auto shown = [&](int32_t age) { return c.Condition == nullptr || age > 300; };
        // The ages the rest of the walk must show, past the given name.
        auto expected = [&](int32_t last) {
            std::vector<int32_t> want;
            for (const auto& [name, age] : ages)
                if ((c.Forward ? name > last : name < last) && shown(age)) want.push_back(age);
            if (!c.Forward) std::reverse(want.begin(), want.end());
            return want;
        };
        auto step = [&](TRow& row) {
            return c.Forward ? Cursor->GetNextRecord(row.Data()) : Cursor->GetPriorRecord(row.Data());
        };
        c.Forward ? Cursor->SetToBegin() : Cursor->SetToEnd();
        TRow row(*Cursor);
        int32_t last = 0;
        for (int32_t n = 0; n < 100; ++n) {
            ASSERT_EQ(step(row), 0);
            last = std::stoi(row.GetText("Nombre").substr(1));
            ASSERT_EQ(row.GetInt("Edad"), ages[last]);
        }
        // Records just ahead (read already) and some further on change; a
        // negative age leaves the filter's view.
        const std::vector<int32_t> ahead = expected(last);  // ages in the order of the walk
        ASSERT_GT(ahead.size(), 40u);
        const std::vector<std::pair<int32_t, int32_t>> changes = {
            {ahead[1], 0}, {ahead[2], 5000 + ahead[2]}, {ahead[3], -ahead[3]}, {ahead[10], 0}, {ahead[35], -ahead[35]}};
        ChangeInAnotherProcess(Rig.Dir.Path, changes);
        ASSERT_NO_FATAL_FAILURE(ChangeInModel(ages, changes));
        std::vector<int32_t> rest;
        while (step(row) == 0) rest.push_back(row.GetInt("Edad"));
        EXPECT_EQ(rest, expected(last));
        if (filter) Cursor->DropFilter(filter);
        Cursor.reset();
    }
}

// A data file of small slots keeps the pages its reads brought: a walk in
// an index's order meets its next slots there, within the walk and at its
// next pass, and reads no slot from the file while the table is unchanged.
// What changed since, through another process or another cursor of this
// one, is what the next scan of a filter and the next walk show, as a read
// of the file would, also when the pages' bound holds only part of the file. The changed records are the
// first in the name order: a backward walk meets them last, long gone from
// the record cache.
TEST_F(Filters, SlotsKeptInPagesShowWhatChangedBetweenTwoWalks) {
    constexpr int32_t Count = 1200;
    struct TCase {
        const char* Change;
        bool OtherProcess;
        std::size_t Bound;
    };
    const TCase cases[] = {{"another process", true, DefaultKeptPageBytes},
                           {"another cursor of this process", false, DefaultKeptPageBytes},
                           {"another process, pages for part of the file", true, 2 * 4096},
                           {"another cursor of this process, pages for part of the file", false, 2 * 4096}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Change);
        Rig.Engine->SetKeptPageBytes(c.Bound);
        if (&c != cases) Rig.Directory->DeleteTable("BdGente");
        Rig.Create("BdGente", People());
        Cursor = Rig.Open("BdGente");
        std::map<int32_t, int32_t> ages = AppendScattered(*Cursor, Count);
        Cursor = Rig.Open("BdGente");
        Cursor->SetIndexNumber(1);
        auto walk = [&] {
            std::vector<int32_t> seen;
            TRow row(*Cursor);
            Cursor->SetToEnd();
            while (Cursor->GetPriorRecord(row.Data()) == 0) seen.push_back(row.GetInt("Edad"));
            return seen;
        };
        auto expected = [&] {
            std::vector<int32_t> want;
            for (auto at = ages.rbegin(); at != ages.rend(); ++at) want.push_back(at->second);
            return want;
        };
        const auto& statistics = Cursor->Table()->GetDataFile().Statistics();
        EXPECT_EQ(walk(), expected());
        const uint32_t reads = statistics.PhysicalReads;
        EXPECT_EQ(walk(), expected()) << "walked again, unchanged";
        if (c.Bound == DefaultKeptPageBytes) EXPECT_EQ(statistics.PhysicalReads, reads) << "slots read again";
        std::vector<std::pair<int32_t, int32_t>> changes;
        auto first = ages.begin();
        for (int32_t n = 0; n < 6; ++n, ++first)
            changes.emplace_back(first->second, n % 3 == 0 ? 0 : 5000 + first->second);
        if (c.OtherProcess) {
            ChangeInAnotherProcess(Rig.Dir.Path, changes);
        } else {
            auto other = Rig.Open("BdGente");
            for (const auto& [age, newAge] : changes) {
                TRow row(*other);
                TFilter* pick = PickByAge(*other, age, row);
                ASSERT_NE(pick, nullptr) << age;
                if (newAge == 0) {
                    other->DeleteRecord(row.Data());
                } else {
                    other->GetCurRecord(row.Data(), true);
                    row.Int("Edad", newAge);
                    other->ModifyRecord(row.Data());
                }
                other->DropFilter(pick);
            }
        }
        ASSERT_NO_FATAL_FAILURE(ChangeInModel(ages, changes));
        // A condition no index answers is judged on the slots' images, before
        // any walk has looked at the table again.
        TFilter* changed = Cursor->AddFilter("Edad > 5000");
        Cursor->ActivateFilter(changed);
        const auto passing = std::count_if(ages.begin(), ages.end(), [](const auto& entry) { return entry.second > 5000; });
        EXPECT_EQ(Cursor->GetRecordCount(), passing) << "judged by a scan after the changes";
        Cursor->DropFilter(changed);
        EXPECT_EQ(walk(), expected()) << "after the changes";
        Cursor.reset();
    }
    Rig.Engine->SetKeptPageBytes(DefaultKeptPageBytes);
}

// A walk in natural order through a view whose records lie apart in the
// file reads the next records the view shows along with the one it missed,
// under that step's read lock: the steps after a miss read nothing more, and
// records a short gap apart come in one transfer with the slots between
// them. With a look at every read, what another process changes among the
// records read so, between two steps, is what the next steps show: both
// directions, records far apart, and clusters of near ones far apart.
TEST_F(Filters, RecordsReadAheadInNaturalOrderShowAnotherProcesssChangesAtTheNextStep) {
    Rig.Session.SetStrictChangeDetection(true);
    constexpr int32_t Count = 4000;
    constexpr int32_t Shown = 100000;  // ages above it pass the filter
    struct TCase {
        const char* Layout;
        std::function<bool(int32_t slot)> Visible;
        bool Forward;
        uint32_t MissReads;  // at most, for the step that misses
    };
    const auto apart = [](int32_t slot) { return slot % 100 == 0; };
    // A lone record, then twenty a slot or two apart, every 400 slots.
    const auto clusters = [](int32_t slot) {
        return slot % 400 == 100 || (slot % 400 >= 300 && slot % 400 < 360 && slot % 3 == 0);
    };
    const TCase cases[] = {{"one slot in a hundred", apart, true, 75},
                           {"one slot in a hundred", apart, false, 75},
                           {"clusters of near slots", clusters, true, 4},
                           {"clusters of near slots", clusters, false, 4}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Layout) + (c.Forward ? ", forward" : ", backward"));
        if (&c != cases) Rig.Directory->DeleteTable("BdGente");
        Rig.Create("BdGente", People());
        Cursor = Rig.Open("BdGente");
        std::map<int32_t, int32_t> ages;  // slot -> age; ages stay unique
        for (int32_t i = 1; i <= Count; ++i) {
            const int32_t age = c.Visible(i) ? Shown + i : i;
            TRow row(*Cursor);
            row.Text("Nombre", "N" + std::to_string(10000 + i)).Int("Edad", age);
            Cursor->AppendRecord(row.Data());
            ages[i] = age;
        }
        Cursor = Rig.Open("BdGente");  // nothing cached
        Cursor->SetIndexNumber(NoIndex);
        TFilter* filter = Cursor->AddFilter("Edad > " + std::to_string(Shown));
        Cursor->ActivateFilter(filter);
        // The slots the rest of the walk must show, past the given slot, with their ages.
        auto expected = [&](int32_t last) {
            std::vector<std::pair<int32_t, int32_t>> want;
            for (const auto& [slot, age] : ages)
                if ((c.Forward ? slot > last : slot < last) && age > Shown) want.emplace_back(slot, age);
            if (!c.Forward) std::reverse(want.begin(), want.end());
            return want;
        };
        ASSERT_EQ(Cursor->GetRecordCount(), static_cast<int32_t>(expected(c.Forward ? 0 : Count + 1).size()));
        auto step = [&](TRow& row) {
            return c.Forward ? Cursor->GetNextRecord(row.Data()) : Cursor->GetPriorRecord(row.Data());
        };
        c.Forward ? Cursor->SetToBegin() : Cursor->SetToEnd();
        const auto& statistics = Cursor->Table()->GetDataFile().Statistics();
        TRow row(*Cursor);
        // The first record came with the move to the view's edge, the second is a miss.
        ASSERT_EQ(step(row), 0);
        const uint32_t before = statistics.PhysicalReads;
        ASSERT_EQ(step(row), 0);
        const uint32_t reads = statistics.PhysicalReads;
        EXPECT_LE(reads - before, c.MissReads) << "reads of the step that missed";
        int32_t last = 0;
        for (int32_t n = 0; n < 5; ++n) {
            ASSERT_EQ(step(row), 0);
            last = std::stoi(row.GetText("Nombre").substr(1)) - 10000;
            ASSERT_EQ(row.GetInt("Edad"), ages[last]);
        }
        EXPECT_EQ(statistics.PhysicalReads, reads) << "the records after a miss come from the cache";
        // Records just ahead (read already) and one further on change; an
        // age at or below the limit leaves the view, one above it enters.
        const auto ahead = expected(last);
        ASSERT_GT(ahead.size(), 12u);
        int32_t joining = ahead[5].first;  // a slot the view does not show, past the sixth record ahead
        while (c.Visible(joining)) joining += c.Forward ? 1 : -1;
        const std::vector<std::pair<int32_t, int32_t>> changes = {{ahead[0].second, 0},
                                                                  {ahead[1].second, 2 * Shown + ahead[1].second},
                                                                  {ahead[2].second, -ahead[2].second},
                                                                  {ahead[12].second, 0},
                                                                  {ages[joining], 3 * Shown + joining}};
        ChangeInAnotherProcess(Rig.Dir.Path, changes);
        ASSERT_NO_FATAL_FAILURE(ChangeInModel(ages, changes));
        std::vector<int32_t> rest;
        while (step(row) == 0) rest.push_back(row.GetInt("Edad"));
        std::vector<int32_t> want;
        for (const auto& [slot, age] : expected(last)) want.push_back(age);
        EXPECT_EQ(rest, want);
        Cursor->DropFilter(filter);
        Cursor.reset();
    }
}

// A filter activated or built again settles the cursor on a visible record
// near where it stood and reads it; a caller that moves to the first or
// last record next (a statement's source table) asks for the place alone.
// Either way the move to an edge shows the filter's records.
TEST_F(Filters, AFilterSettlesTheCursorOnARecordItReadsOnlyWhenAskedTo) {
    Fill(40);
    Cursor->SetIndexNumber(NoIndex);
    // Served by the name index: building it reads no record.
    TFilter* filter = Cursor->AddFilter("Nombre > 'N1030'");
    const auto& statistics = Cursor->Table()->GetDataFile().Statistics();
    const auto blocksAsked = [&] { return statistics.Requests + statistics.PhysicalReads; };
    struct TCase {
        bool Activate;  // else built again
        bool ReadRecord;
    } cases[] = {{true, false}, {true, true}, {false, true}, {false, false}, {true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Activate ? "activated" : "built again") +
                     (c.ReadRecord ? ", settled and read" : ", placed only"));
        if (c.Activate) Cursor->DeactivateFilter(filter);
        const uint32_t before = blocksAsked();
        if (c.Activate)
            Cursor->ActivateFilter(filter, c.ReadRecord);
        else
            Cursor->ReevaluateFilter(filter, {}, c.ReadRecord);
        EXPECT_EQ(blocksAsked() != before, c.ReadRecord);
        EXPECT_EQ(Cursor->GetRecordCount(), 10);
        TRow row(*Cursor);
        Cursor->SetToBegin();
        ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
        EXPECT_EQ(row.GetInt("Edad"), 31);
        Cursor->SetToEnd();
        ASSERT_EQ(Cursor->GetPriorRecord(row.Data()), 0);
        EXPECT_EQ(row.GetInt("Edad"), 40);
    }
    EXPECT_EQ(Ages(*Cursor), (std::vector<int32_t>{31, 32, 33, 34, 35, 36, 37, 38, 39, 40}));
}

// A walk in natural order through a view that shows most slots reads each
// slot once, in runs of the read-ahead count: what a miss reads ahead never
// reaches past the run the miss itself read.
TEST_F(Filters, ADenseWalkInNaturalOrderReadsEachSlotOnce) {
    constexpr int32_t Count = 3000;
    Rig.Create("BdGente", People());
    Cursor = Rig.Open("BdGente");
    for (int32_t i = 1; i <= Count; ++i) {
        TRow row(*Cursor);
        row.Text("Nombre", "N" + std::to_string(i)).Int("Edad", i % 2 == 0 ? i : -i);
        Cursor->AppendRecord(row.Data());
    }
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        Cursor = Rig.Open("BdGente");  // nothing cached
        Cursor->SetIndexNumber(NoIndex);
        TFilter* filter = Cursor->AddFilter("Edad > 0");
        Cursor->ActivateFilter(filter);
        const auto& file = Cursor->Table()->GetDataFile();
        const uint32_t before = file.Statistics().PhysicalReads;
        TRow row(*Cursor);
        int32_t shown = 0;
        forward ? Cursor->SetToBegin() : Cursor->SetToEnd();
        while ((forward ? Cursor->GetNextRecord(row.Data()) : Cursor->GetPriorRecord(row.Data())) == 0) ++shown;
        EXPECT_EQ(shown, Count / 2);
        EXPECT_LE(file.Statistics().PhysicalReads - before, static_cast<uint32_t>(Count / file.ReadAheadCount() + 2));
        Cursor->DropFilter(filter);
    }
}

// Another process adds records and renames records (age -> new name).
void AddAndRenameInAnotherProcess(const std::string& folder, const std::vector<std::pair<std::string, int32_t>>& added,
                                  const std::vector<std::pair<int32_t, std::string>>& renamed) {
    InAnotherProcess(folder, [&](TDataCursor& cursor) {
        for (const auto& [name, age] : added) {
            TRow row(cursor);
            row.Text("Nombre", name).Int("Edad", age);
            cursor.AppendRecord(row.Data());
        }
        for (const auto& [age, name] : renamed) {
            TRow row(cursor);
            TFilter* pick = PickByAge(cursor, age, row);
            if (pick == nullptr) return 3;
            cursor.GetCurRecord(row.Data(), true);
            row.Text("Nombre", name);
            cursor.ModifyRecord(row.Data());
            cursor.DropFilter(pick);
        }
        return 0;
    });
}

// A walk that a prefix's key range bounds, half done, then another process
// adds records inside the range, on its first key and just outside either
// end, moves one record into the range and one just out of it: the rest of
// the walk shows what the table holds now, in both directions, alone and
// joined to another condition (each read looks for changes).
TEST_F(Filters, ABoundedWalkShowsRecordsAnotherProcessAddsOrMovesAcrossItsEnds) {
    struct TCase {
        const char* Condition;
        bool Forward;
    };
    Rig.Session.SetStrictChangeDetection(true);
    const TCase cases[] = {{"Nombre LIKE 'N101%'", true}, {"Nombre LIKE 'N101%'", false},
                           {"Edad < 1000 AND Nombre BETWEEN 'N101' AND 'N1019~'", true},
                           {"Edad < 1000 AND Nombre BETWEEN 'N101' AND 'N1019~'", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Condition) + (c.Forward ? ", forward" : ", backward"));
        if (&c != cases) Rig.Directory->DeleteTable("BdGente");
        Fill(30);
        Cursor->SetIndexNumber(1);
        std::map<std::string, int32_t> ages;  // name -> age, the table's content
        for (int32_t i = 1; i <= 30; ++i)
            ages["N" + std::to_string(1000 + i)] = i;
        auto inRange = [](const std::string& name) { return name.rfind("N101", 0) == 0 && name <= "N1019~"; };
        auto expected = [&](const std::string& last) {
            std::vector<int32_t> want;
            for (const auto& [name, age] : ages)
                if ((c.Forward ? name > last : name < last) && inRange(name)) want.push_back(age);
            if (!c.Forward) std::reverse(want.begin(), want.end());
            return want;
        };
        TFilter* filter = Cursor->AddFilter(c.Condition);
        Cursor->ActivateFilter(filter);
        ASSERT_EQ(Cursor->GetRecordCount(), 10);
        c.Forward ? Cursor->SetToBegin() : Cursor->SetToEnd();
        TRow row(*Cursor);
        auto step = [&] { return c.Forward ? Cursor->GetNextRecord(row.Data()) : Cursor->GetPriorRecord(row.Data()); };
        std::string last;
        for (int n = 0; n < 4; ++n) {
            ASSERT_EQ(step(), 0);
            last = row.GetText("Nombre");
        }
        ASSERT_EQ(last, c.Forward ? "N1013" : "N1016");
        const std::vector<std::pair<std::string, int32_t>> added = {
            {"N1014a", 101}, {"N101", 102}, {"N1019z", 103}, {"N102", 104}, {"N1009", 105}, {"N10", 106}};
        const std::vector<std::pair<int32_t, std::string>> renamed = {{25, "N1017b"}, {18, "N1020"}, {12, "N1009z"}};
        AddAndRenameInAnotherProcess(Rig.Dir.Path, added, renamed);
        for (const auto& [name, age] : added) ages[name] = age;
        for (const auto& [age, name] : renamed) {
            ages.erase("N" + std::to_string(1000 + age));
            ages[name] = age;
        }
        std::vector<int32_t> rest;
        while (step() == 0) rest.push_back(row.GetInt("Edad"));
        EXPECT_EQ(rest, expected(last));
        EXPECT_EQ(Cursor->GetRecordCount(), 12);
        Cursor->DropFilter(filter);
        Cursor.reset();
    }
}

// A filter's set is judged from the table as it stands when it is built,
// though every slot of a small table is still cached from an earlier walk
// and the scan never has to read one from disk.
TEST_F(Filters, ASetBuiltAfterAnotherProcesssChangeJudgesTheChangedRecords) {
    Fill(20);
    EXPECT_EQ(Ages(*Cursor).size(), 20u);  // every slot is cached now
    ChangeInAnotherProcess(Rig.Dir.Path, {{5, 50}, {12, 0}, {7, 45}});
    for (int32_t index : {0, 1}) {
        SCOPED_TRACE(index);
        Cursor->SetIndexNumber(index);
        TFilter* filter = Cursor->AddFilter("Edad > 40 OR Edad = 12");
        Cursor->ActivateFilter(filter);
        EXPECT_EQ(Cursor->GetRecordCount(), 2);
        std::vector<int32_t> ages = Ages(*Cursor);
        std::sort(ages.begin(), ages.end());
        EXPECT_EQ(ages, (std::vector<int32_t>{45, 50}));
        Cursor->DropFilter(filter);
    }
}

// Without a look at every read, a change is noticed when a block must come
// from disk: records ahead of the cursor that another process moved out of
// the view or deleted are not shown, though the view's set still holds them.
TEST_F(Filters, RecordsLeavingTheViewInAnotherProcessAreNotShownWhenReadFromDisk) {
    Fill(3000);
    Cursor->SetIndexNumber(1);
    TFilter* filter = Cursor->AddFilter("Edad >= 2900");
    Cursor->ActivateFilter(filter);
    ASSERT_EQ(Cursor->GetRecordCount(), 101);
    Cursor->SetToBegin();
    TRow row(*Cursor);
    for (int32_t age = 2900; age < 2910; ++age) {
        ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
        ASSERT_EQ(row.GetInt("Edad"), age);
    }
    // Far ahead, past what the caches hold.
    Cursor->DiscardTableBuffers(false, false, false);
    ChangeInAnotherProcess(Rig.Dir.Path, {{2990, 10}, {2995, 0}, {2999, 20}});
    std::vector<int32_t> rest;
    while (Cursor->GetNextRecord(row.Data()) == 0)
        rest.push_back(row.GetInt("Edad"));
    std::vector<int32_t> want;
    for (int32_t age = 2910; age <= 3000; ++age)
        if (age != 2990 && age != 2995 && age != 2999) want.push_back(age);
    EXPECT_EQ(rest, want);
}

// Locate on fields no index begins (or whose index has the other case rule)
// finds through a filter: the first record of the view, in its order, and
// back where the cursor stood when nothing matches.
TEST_F(Filters, LocateWithoutAnIndexFindsTheFirstMatchInTheViewsOrder) {
    Fill(30);
    {
        TRow row(*Cursor);
        row.Text("Nombre", "sin edad").Null("Edad");
        Cursor->AppendRecord(row.Data());
    }
    Cursor->SetIndexNumber(1);
    struct TCase {
        const char* Name;
        uint16_t Field;
        std::optional<std::string> Text;
        std::optional<int32_t> Age;
        int16_t Partial;
        bool CaseInsensitive;
        int32_t Found;  // the age found, or -1
    } cases[] = {
        {"a number", 2, {}, 17, 0, false, 17},
        {"a number none has", 2, {}, 99, 0, false, -1},
        {"a NULL value", 2, {}, {}, 0, false, INT32_MIN},
        {"another case rule than the index", 1, "n1012", {}, 0, true, 12},
        {"no text begins so", 1, "x1012", {}, 4, true, -1},
        {"the first characters", 1, "n102", {}, 4, true, 20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Cursor->SetToBegin();
        TRow current(*Cursor);
        ASSERT_EQ(Cursor->GetNextRecord(current.Data()), 0);
        ASSERT_EQ(Cursor->GetNextRecord(current.Data()), 0);
        TRow values(*Cursor);
        if (c.Field == 1) values.Text("Nombre", *c.Text);
        if (c.Field == 2) {
            if (c.Age)
                values.Int("Edad", *c.Age);
            else
                values.Null("Edad");
        }
        TRow found(*Cursor);
        std::array<uint16_t, 128> fields{};
        fields[0] = c.Field;
        const bool hit = Cursor->Locate(1, fields.data(), found.Data(), c.Partial, c.CaseInsensitive, values.Data());
        EXPECT_EQ(hit, c.Found != -1);
        TRow now(*Cursor);
        ASSERT_EQ(Cursor->GetCurRecord(now.Data(), false), 0);
        if (hit) {
            EXPECT_EQ(found.GetInt("Edad"), c.Found);
            EXPECT_EQ(now.GetInt("Edad"), c.Found);
        } else {
            EXPECT_EQ(now.GetInt("Edad"), current.GetInt("Edad"));
        }
        EXPECT_TRUE(Cursor->GetFilters().empty());
    }
}

// A locate's scan may end at its first match only where nothing can come
// before it in the view's order: in natural order, and in an index's order
// when no earlier entry links a later record. Whatever the order, the free
// slots and the other filters, it finds what walking the view finds first.
TEST_F(Filters, ALocateFindsTheViewsFirstMatchWhereverItsScanEnds) {
    struct TTable {
        const char* Name;
        std::function<std::string(int32_t)> Nombre;  // of the record added i-th
        bool LateFirst;                              // one more record, added last, sorts first
    } const tables[] = {
        {"names in the order added", [](int32_t i) { return "N" + std::to_string(100 + i); }, false},
        {"names in another order", [](int32_t i) { return "N" + std::to_string(100 + (i * 37) % 60); }, false},
        {"a name added last sorts first", [](int32_t i) { return "N" + std::to_string(100 + i); }, true},
    };
    for (const TTable& t : tables) {
        SCOPED_TRACE(t.Name);
        if (&t != tables) {
            Cursor.reset();
            Rig.Directory->DeleteTable("BdGente");
        }
        Rig.Create("BdGente", People());
        Cursor = Rig.Open("BdGente");
        for (int32_t i = 1; i <= 60; ++i) {
            TRow row(*Cursor);
            row.Text("Nombre", t.Nombre(i)).Int("Edad", i % 6);
            const int16_t active = i % 2;
            Cursor->SetFieldValue(3, row.Data(), reinterpret_cast<const uint8_t*>(&active));
            Cursor->AppendRecord(row.Data());
        }
        // A free slot before the first match of every age.
        TFilter* doomed = Cursor->AddFilter("Nombre = '" + t.Nombre(1) + "'");
        Cursor->ActivateFilter(doomed);
        Cursor->SetToBegin();
        TRow first(*Cursor);
        ASSERT_EQ(Cursor->GetNextRecord(first.Data()), 0);
        Cursor->DeleteRecord(first.Data());
        Cursor->DropFilter(doomed);
        if (t.LateFirst) {
            TRow row(*Cursor);
            row.Text("Nombre", "A000").Int("Edad", 1);
            Cursor->AppendRecord(row.Data());
        }
        for (const int32_t index : {NoIndex, 1})
            for (const bool activeOnly : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "index " << index << (activeOnly ? ", active only" : ""));
                Cursor->SetIndexNumber(index);
                TFilter* other = activeOnly ? Cursor->AddFilter("Activo") : nullptr;
                if (other != nullptr) Cursor->ActivateFilter(other);
                // What walking the view meets first, for every age and one none has.
                std::map<int32_t, std::string> firsts;
                for (const auto& record : WalkForward(*Cursor)) {
                    TRow row(*Cursor);
                    row.Bytes = record;
                    firsts.emplace(row.GetInt("Edad"), row.GetText("Nombre"));
                }
                for (int32_t age = 0; age <= 6; ++age) {
                    SCOPED_TRACE(age);
                    Cursor->SetToEnd();
                    TRow values(*Cursor);
                    values.Int("Edad", age);
                    const std::array<uint16_t, 128> fields{2};
                    TRow found(*Cursor);
                    const bool hit = Cursor->Locate(1, fields.data(), found.Data(), 0, false, values.Data());
                    ASSERT_EQ(hit, firsts.count(age) == 1);
                    if (!hit) continue;
                    EXPECT_EQ(found.GetText("Nombre"), firsts[age]);
                    TRow now(*Cursor);
                    ASSERT_EQ(Cursor->GetCurRecord(now.Data(), false), 0);
                    EXPECT_EQ(now.GetText("Nombre"), firsts[age]);
                }
                if (other != nullptr) Cursor->DropFilter(other);
                EXPECT_EQ(Cursor->GetFilters().size(), 0u);
            }
    }
}

// A locate goes on from where an earlier one found the index's entries
// linking records in the order of their numbers, and no further than the
// first entry that broke that order: "B3" (record 4) sorts before "B4"
// (record 3), so a record after the break may not be taken for one before it.
TEST_F(Filters, ALocateTrustsTheRecordsOrderOfTheIndexOnlyUpToItsFirstBreak) {
    const std::pair<const char*, int32_t> records[] = {{"B1", 1}, {"B2", 2}, {"B4", 7}, {"B3", 7}, {"B5", 5}};
    Rig.Create("BdGente", People());
    Cursor = Rig.Open("BdGente");
    for (const auto& [name, age] : records) {
        TRow row(*Cursor);
        row.Text("Nombre", name).Int("Edad", age);
        Cursor->AppendRecord(row.Data());
    }
    Cursor->SetIndexNumber(1);
    const std::pair<int32_t, const char*> locates[] = {{5, "B5"}, {7, "B3"}, {2, "B2"}, {7, "B3"}};
    for (const auto& [age, first] : locates) {
        SCOPED_TRACE(age);
        TRow values(*Cursor);
        values.Int("Edad", age);
        const std::array<uint16_t, 128> fields{2};
        TRow found(*Cursor);
        ASSERT_TRUE(Cursor->Locate(1, fields.data(), found.Data(), 0, false, values.Data()));
        EXPECT_EQ(found.GetText("Nombre"), first);
    }
}

// A locate goes on from the entries an earlier one found in the order of
// their records only while the index is unchanged: once a record added by
// this cursor or by another process sorts first, the next locate finds it.
TEST_F(Filters, ALocateAfterTheIndexChangedFindsARecordThatNowSortsFirst) {
    Rig.Session.SetStrictChangeDetection(true);
    auto addFirst = [](TDataCursor& cursor) {
        TRow row(cursor);
        row.Text("Nombre", "A000").Int("Edad", 5);
        cursor.AppendRecord(row.Data());
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"by this cursor", [&] { addFirst(*Cursor); }},
        {"by another process",
         [&] {
             InAnotherProcess(Rig.Dir.Path, [&](TDataCursor& cursor) {
                 addFirst(cursor);
                 return 0;
             });
         }},
    };
    for (const auto& [who, change] : changes) {
        SCOPED_TRACE(who);
        if (Cursor != nullptr) {
            Cursor.reset();
            Rig.Directory->DeleteTable("BdGente");
        }
        Fill(20);
        Cursor->SetIndexNumber(1);
        auto locate = [&](int32_t age) {
            TRow values(*Cursor);
            values.Int("Edad", age);
            const std::array<uint16_t, 128> fields{2};
            TRow found(*Cursor);
            EXPECT_TRUE(Cursor->Locate(1, fields.data(), found.Data(), 0, false, values.Data()));
            return found.GetText("Nombre");
        };
        EXPECT_EQ(locate(20), "N1020");
        EXPECT_EQ(locate(5), "N1005");
        change();
        EXPECT_EQ(locate(5), "A000");
        EXPECT_EQ(locate(7), "N1007");
    }
}

// A scan judging a few fields reads runs of slots past the cache; the slots
// this session changed or deleted inside its transaction (held in the cache,
// not yet written) are judged as they now are, and as they were once it
// rolls back. Plain and enciphered, shared and exclusive (whose new slots
// may live in the cache alone), over more slots than the cache holds.
TEST(ScanWindows, SlotsChangedInTheSessionsTransactionAreJudgedAsChanged) {
    for (const auto& [enciphered, exclusive] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(enciphered ? "enciphered" : "plain") + (exclusive ? ", exclusive" : ", shared"));
        TRecordRig rig;
        TTableDefinition definition = People();
        if (enciphered) {
            definition.Encrypted = true;
            definition.Password = "clef";
            rig.Session.AddPassword("clef");
        }
        rig.Create("BdGente", definition);
        auto cursor = rig.Open("BdGente", exclusive);
        constexpr int32_t Count = 6000;
        for (int32_t i = 1; i <= Count; ++i) {
            TRow row(*cursor);
            row.Text("Nombre", "N" + std::to_string(100000 + i)).Int("Edad", i % 100);
            cursor->AppendRecord(row.Data());
        }
        auto count = [&](const char* condition) {
            TFilter* filter = cursor->AddFilter(condition);
            cursor->ActivateFilter(filter);
            const int32_t records = cursor->GetRecordCount();
            int32_t walked = static_cast<int32_t>(WalkForward(*cursor).size());
            cursor->DropFilter(filter);
            EXPECT_EQ(walked, records) << condition;
            return records;
        };
        ASSERT_EQ(count("Edad = 42"), Count / 100);
        rig.Directory->StartTrans(false);
        // Records spread over the table: every other age 42 becomes 99, ages
        // 7 become 42, ages 3 go.
        cursor->SetIndexNumber(0);
        TRow row(*cursor);
        cursor->SetToBegin();
        int32_t fortyTwo = 0;
        while (cursor->GetNextRecord(row.Data()) == 0) {
            const int32_t age = row.GetInt("Edad");
            if (age != 42 && age != 7) continue;
            if (age == 42 && fortyTwo++ % 2 == 1) continue;
            cursor->GetCurRecord(row.Data(), true);
            row.Int("Edad", age == 42 ? 99 : 42);
            cursor->ModifyRecord(row.Data());
        }
        TFilter* pick = cursor->AddFilter("Edad = 3");
        cursor->ActivateFilter(pick);
        for (cursor->SetToBegin(); cursor->GetNextRecord(row.Data()) == 0; cursor->SetToBegin())
            cursor->DeleteRecord(row.Data());
        cursor->DropFilter(pick);
        const int32_t each = Count / 100;
        EXPECT_EQ(count("Edad = 42"), each + each / 2);
        EXPECT_EQ(count("Edad = 7"), 0);
        EXPECT_EQ(count("Edad = 99"), each + each / 2);
        EXPECT_EQ(count("Edad = 3"), 0);
        EXPECT_EQ(count("Edad < 100"), Count - each);
        rig.Directory->RollbackTrans(false);
        EXPECT_EQ(count("Edad = 42"), Count / 100);
        EXPECT_EQ(count("Edad = 7"), Count / 100);
        EXPECT_EQ(count("Edad = 99"), Count / 100);
        EXPECT_EQ(count("Edad = 3"), Count / 100);
    }
}

// A transaction's changed slots are cached or, past the held bound, wait in
// the spill file, and the slots it added live there alone, past the end of
// the table's file: a scan judging a few fields judges them all as the
// transaction left them, not as the file holds them, and as they were once
// it rolls back. Plain and enciphered.
TEST(ScanWindows, SlotsTheSessionsTransactionChangedOrAddedAreJudgedAsItLeftThem) {
    struct TCase {
        bool Enciphered;
        std::size_t HeldBound;  // 0: the engine's own, which holds them all
    } cases[] = {{false, 0}, {true, 0}, {false, 1024}, {true, 1024}};
    for (const auto& [enciphered, heldBound] : cases) {
        SCOPED_TRACE(std::string(enciphered ? "enciphered" : "plain") + (heldBound != 0 ? ", spilling" : ""));
        TRecordRig rig;
        if (heldBound != 0) rig.Engine->SetHeldBlockBytes(heldBound);
        TTableDefinition definition = People();
        if (enciphered) {
            definition.Encrypted = true;
            definition.Password = "clef";
            rig.Session.AddPassword("clef");
        }
        rig.Create("BdGente", definition);
        auto cursor = rig.Open("BdGente");
        constexpr int32_t Count = 3000;
        constexpr int32_t Added = 500;
        auto append = [&](int32_t i, int32_t age) {
            TRow row(*cursor);
            row.Text("Nombre", "N" + std::to_string(100000 + i)).Int("Edad", age);
            cursor->AppendRecord(row.Data());
        };
        for (int32_t i = 1; i <= Count; ++i) append(i, i % 100);
        auto count = [&](const char* condition) {
            TFilter* filter = cursor->AddFilter(condition);
            cursor->ActivateFilter(filter);
            const int32_t records = cursor->GetRecordCount();
            cursor->DropFilter(filter);
            return records;
        };
        rig.Directory->StartTrans(false);
        TRow row(*cursor);
        for (cursor->SetToBegin(); cursor->GetNextRecord(row.Data()) == 0;) {
            cursor->GetCurRecord(row.Data(), true);
            row.Int("Edad", row.GetInt("Edad") + 1000);
            cursor->ModifyRecord(row.Data());
        }
        for (int32_t i = 1; i <= Added; ++i) append(Count + i, 5000 + i % 10);
        if (heldBound != 0) ASSERT_GT(cursor->Table()->GetDataFile().SpilledCount(), 0u);
        EXPECT_EQ(count("Edad >= 1000"), Count + Added);
        EXPECT_EQ(count("Edad = 1042"), Count / 100);
        EXPECT_EQ(count("Edad = 5003"), Added / 10);
        EXPECT_EQ(count("Edad < 100"), 0);
        rig.Directory->RollbackTrans(false);
        EXPECT_EQ(count("Edad >= 1000"), 0);
        EXPECT_EQ(count("Edad = 42"), Count / 100);
    }
}

// An enciphered table scanned again under a condition on a few fields
// takes the blocks the last scan deciphered, up to the bound, and shows
// every change: one made here, one another process made, one after the
// bound was lowered (the first slots alone are kept).
TEST(EncipheredFilters, AScanAgainTakesTheBlocksItDecipheredAndSeesEveryChange) {
    constexpr int32_t Count = 400;
    TRecordRig rig;
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 40), Field(2, "Ciudad", TYPE_STRING, 40),
                         Field(3, "Edad", TYPE_INTEGER)};
    definition.Encrypted = true;
    definition.Password = "clef";
    rig.Session.AddPassword("clef");
    rig.Create("T", definition);
    auto cursor = rig.Open("T");
    std::vector<std::string> towns;
    for (int32_t n = 1; n <= Count; ++n) {
        towns.push_back(n % 5 == 0 ? "Lyon" : "Nantes");
        TRow row(*cursor);
        row.Text("Nombre", "N" + std::to_string(n)).Text("Ciudad", towns.back()).Int("Edad", n);
        cursor->AppendRecord(row.Data());
    }
    // Written to the file: slots still waiting in the cache are read there.
    cursor.reset();
    cursor = rig.Open("T");
    const TDataFile& file = cursor->Table()->GetDataFile();
    // The ages of the records in Lyon, by the view and by the model.
    const auto shown = [&] {
        TFilter* filter = cursor->AddFilter("Ciudad = 'Lyon'");
        cursor->ActivateFilter(filter);
        std::vector<int32_t> ages;
        for (const auto& bytes : WalkForward(*cursor)) {
            TRow row(*cursor);
            row.Bytes = bytes;
            ages.push_back(row.GetInt("Edad"));
        }
        cursor->DropFilter(filter);
        return ages;
    };
    const auto expected = [&] {
        std::vector<int32_t> ages;
        for (int32_t n = 1; n <= Count; ++n)
            if (towns[static_cast<std::size_t>(n - 1)] == "Lyon") ages.push_back(n);
        return ages;
    };
    const auto moveTo = [&](TDataCursor& c, int32_t age, const std::string& town) {
        TFilter* pick = c.AddFilter("Edad = " + std::to_string(age));
        c.ActivateFilter(pick);
        c.SetToBegin();
        TRow row(c);
        if (c.GetNextRecord(row.Data()) != 0 || c.GetCurRecord(row.Data(), true) != 0) return false;
        row.Text("Ciudad", town);
        c.ModifyRecord(row.Data());
        c.DropFilter(pick);
        return true;
    };

    // The view counted: slots the cache holds come plain from there, the
    // others are deciphered and kept, or found kept.
    uint64_t scanBytesRead = 0;
    const auto scan = [&] {
        const uint64_t finds = file.ScanBlockFinds(), keeps = file.ScanBlockKeeps();
        const uint64_t bytesRead = file.Statistics().BytesRead;
        TFilter* filter = cursor->AddFilter("Ciudad = 'Lyon'");
        cursor->ActivateFilter(filter);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<int32_t>(expected().size()));
        cursor->DropFilter(filter);
        scanBytesRead = file.Statistics().BytesRead - bytesRead;
        return std::make_pair(file.ScanBlockFinds() - finds, file.ScanBlockKeeps() - keeps);
    };
    const auto [firstFinds, firstKeeps] = scan();
    EXPECT_EQ(firstFinds, 0u);
    EXPECT_GT(firstKeeps, static_cast<uint64_t>(Count / 4));
    EXPECT_GT(scanBytesRead, 0u);
    EXPECT_EQ(scan(), std::make_pair(firstKeeps, uint64_t{0})) << "the second scan deciphers nothing";
    EXPECT_EQ(scanBytesRead, 0u) << "nor reads a slot of the file";
    // A scan of another field in between keeps its own blocks beside them.
    TFilter* older = cursor->AddFilter("Edad > 7");
    cursor->ActivateFilter(older);
    EXPECT_EQ(cursor->GetRecordCount(), Count - 7);
    cursor->DropFilter(older);
    EXPECT_EQ(scan(), std::make_pair(firstKeeps, uint64_t{0})) << "after a scan of another field";
    EXPECT_EQ(scanBytesRead, 0u);
    EXPECT_GT(file.ScanBlockBytes(), 0u);
    EXPECT_EQ(shown(), expected());

    ASSERT_TRUE(moveTo(*cursor, 7, "Lyon"));
    towns[6] = "Lyon";
    EXPECT_EQ(shown(), expected()) << "after a change here";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 1;
        try {
            auto engine = testing::TableEngine();
            TDataSession& session = testing::QuickSession(*engine);
            session.AddPassword("clef");
            TDataCursor other(*session.OpenDataDirectory("", rig.Dir.Path));
            other.SetTableName("T");
            other.OpenCursor();
            code = moveTo(other, 10, "Nantes") && moveTo(other, 11, "Lyon") ? 0 : 3;
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
    towns[9] = "Nantes";
    towns[10] = "Lyon";
    EXPECT_EQ(shown(), expected()) << "after another process's change";

    // A bound that holds half the slots' blocks.
    rig.Engine->SetKeptScanBlockBytes(file.ScanBlockBytes() / 2);
    ASSERT_TRUE(moveTo(*cursor, 12, "Lyon"));  // drops what is kept
    towns[11] = "Lyon";
    const uint64_t halfKeeps = scan().second;
    EXPECT_GT(halfKeeps, 0u);
    EXPECT_LT(halfKeeps, firstKeeps);
    EXPECT_EQ(scan().first, halfKeeps) << "the first slots alone come from the kept blocks";
    EXPECT_LE(file.ScanBlockBytes(), rig.Engine->KeptScanBlockBytes());
    EXPECT_EQ(shown(), expected());
}

// What closed tables parked for their next open stays within the bound of
// one open table: with room for one table's blocks and not two, the table
// closed last takes its blocks back and the other scans anew, and each
// count is the records' own.
TEST(EncipheredFilters, ClosedTablesKeepNoMoreBlocksThanOneOpenTable) {
    constexpr int32_t Count = 400;
    TRecordRig rig;
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 40), Field(2, "Edad", TYPE_INTEGER)};
    definition.Encrypted = true;
    definition.Password = "clef";
    rig.Session.AddPassword("clef");
    for (const char* name : {"A", "B"}) {
        rig.Create(name, definition);
        auto cursor = rig.Open(name);
        for (int32_t n = 1; n <= Count; ++n) {
            TRow row(*cursor);
            row.Text("Nombre", "N" + std::to_string(n)).Int("Edad", n);
            cursor->AppendRecord(row.Data());
        }
    }
    // The records of a table under 100 counted by a statement's cursor;
    // the slots whose blocks came from an earlier scan.
    std::size_t scanBytes = 0;
    const auto count = [&](const char* name) {
        auto cursor = rig.Open(name);
        TFilter* filter = cursor->AddFilter("Edad < 100");
        cursor->ActivateFilter(filter);
        EXPECT_EQ(cursor->GetRecordCount(), 99) << name;
        scanBytes = cursor->Table()->GetDataFile().ScanBlockBytes();
        return cursor->Table()->GetDataFile().ScanBlockFinds();
    };
    EXPECT_EQ(count("A"), 0u);
    EXPECT_GT(count("A"), 0u) << "alone, A's blocks are kept";
    ASSERT_GT(scanBytes, 0u);
    rig.Engine->SetKeptScanBlockBytes(scanBytes * 3 / 2);
    EXPECT_EQ(count("B"), 0u);
    EXPECT_GT(count("B"), 0u) << "B parked last";
    EXPECT_EQ(count("A"), 0u) << "A's blocks went when B's were parked";
    EXPECT_EQ(count("B"), 0u) << "and B's when A's were";
}

// Memo conditions read each memo straight from its chain of blocks: over
// an enciphered French table whose blocks hold 46 bytes of a value, values
// missing, empty, of one block, of several with the text in the last, and
// of letters a plain upper-casing does not handle, each condition finds the
// records the values give, and again after another cursor rewrote memos
// (one longer, one shorter, one removed).
TEST(EncipheredFilters, MemoConditionsFindWhatTheStoredValuesHold) {
    TRecordRig rig;
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nom", TYPE_STRING, 20), Field(2, "Note", TYPE_BLOB, 0, SUBTYPE_MEMO),
                         Field(3, "Autre", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.LocaleID = 1036;
    definition.BlobBlockSize = 64;
    definition.Encrypted = true;
    definition.Password = "clef";
    rig.Session.AddPassword("clef");
    rig.Create("T", definition);
    const std::string longValue = std::string(150, 'x') + " Zorro";
    struct TValues {
        std::string Name;
        std::optional<std::string> Note, Other;
    };
    std::vector<TValues> model = {
        {"Dupont", std::nullopt, std::nullopt},
        {"Durand", std::string(), std::string("martin")},
        {"Martin", std::string("rue de Lyon"), std::nullopt},
        {"Bernard", std::string("client Martin à Lille"), std::string("")},
        {"Petit", longValue, std::string("Élodie")},
        {"Roux", std::string("élodie et Zoé"), std::string("bureau")},
    };
    auto writeMemo = [](TDataCursor& cursor, TRow& row, int32_t field, const std::optional<std::string>& value) {
        if (!value) return;
        cursor.OpenBlob(field, row.Data(), BlobWrite);
        cursor.TruncateBlob(field, row.Data(), false, 0);
        cursor.WriteBlob(field, row.Data(), false, 0, static_cast<int32_t>(value->size()),
                         reinterpret_cast<const uint8_t*>(value->data()));
    };
    {
        auto cursor = rig.Open("T");
        for (const TValues& values : model) {
            TRow row(*cursor);
            row.Text("Nom", values.Name);
            writeMemo(*cursor, row, 2, values.Note);
            writeMemo(*cursor, row, 3, values.Other);
            cursor->AppendRecord(row.Data());
            cursor->FreeAllBlobs(true, true);
        }
    }
    auto cursor = rig.Open("T");
    const auto shown = [&](const std::string& condition) {
        TFilter* filter = cursor->AddFilter(condition);
        cursor->ActivateFilter(filter);
        std::vector<std::string> names;
        for (const auto& bytes : WalkForward(*cursor)) {
            TRow row(*cursor);
            row.Bytes = bytes;
            names.push_back(row.GetText("Nom"));
        }
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<int32_t>(names.size())) << condition;
        cursor->DropFilter(filter);
        return names;
    };
    using TNames = std::vector<std::string>;
    struct TCase {
        const char* Condition;
        TNames Before, After;
    } cases[] = {
        {"UPPER(Note) LIKE '%MARTIN%'", {"Bernard"}, {"Dupont", "Bernard"}},
        {"UPPER(Note) LIKE '%ZORRO%'", {"Petit"}, {"Roux"}},
        {"UPPER(Note) LIKE '%RUE%' OR UPPER(Autre) LIKE '%MARTIN%'", {"Durand", "Martin"}, {"Dupont", "Durand"}},
        {"UPPER(Nom) LIKE '%MAR%' OR UPPER(Note) LIKE '%MAR%' OR UPPER(Autre) LIKE '%MAR%'",
         {"Durand", "Martin", "Bernard"}, {"Dupont", "Durand", "Martin", "Bernard"}},
        {"UPPER(Autre) LIKE '%ÉLO%' OR UPPER(Note) LIKE '%ÉLO%'", {"Petit", "Roux"}, {"Petit"}},
        {"UPPER(Note) LIKE '%QZXW%' OR UPPER(Autre) LIKE '%QZXW%'", {}, {}},
        // An empty value is stored as none; NOT LIKE keeps a record without one.
        {"Note IS NULL", {"Dupont", "Durand"}, {"Durand", "Martin"}},
        {"UPPER(Note) NOT LIKE '%X%'", {"Dupont", "Durand", "Martin", "Bernard", "Roux"},
         {"Dupont", "Durand", "Martin", "Bernard", "Petit"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(shown(c.Condition), c.Before) << c.Condition;

    // Another cursor rewrites three memos: Dupont's gets a value, Martin's
    // goes, Roux's grows past three blocks, Petit's shrinks to one.
    auto other = rig.Open("T");
    const auto rewrite = [&](const std::string& name, int32_t field, const std::optional<std::string>& value) {
        TFilter* pick = other->AddFilter("Nom = '" + name + "'");
        other->ActivateFilter(pick);
        other->SetToBegin();
        TRow row(*other);
        ASSERT_EQ(other->GetNextRecord(row.Data()), 0);
        ASSERT_EQ(other->GetCurRecord(row.Data(), true), 0);
        other->OpenBlob(field, row.Data(), BlobWrite);
        other->TruncateBlob(field, row.Data(), false, 0);
        if (value)
            other->WriteBlob(field, row.Data(), false, 0, static_cast<int32_t>(value->size()),
                             reinterpret_cast<const uint8_t*>(value->data()));
        other->ModifyRecord(row.Data());
        other->FreeAllBlobs(true, true);
        other->DropFilter(pick);
    };
    rewrite("Dupont", 2, std::string("Martin, rue de Nantes"));
    rewrite("Martin", 2, std::nullopt);
    rewrite("Roux", 2, longValue + longValue);
    rewrite("Petit", 2, std::string("court"));
    for (const TCase& c : cases) EXPECT_EQ(shown(c.Condition), c.After) << c.Condition << " (after)";
}

// An enciphered table judged by conditions on a few fields deciphers only
// the blocks that hold them, and a condition that reads a memo takes each
// field from the slot when it reads it: over random field layouts (fields
// across the 8-byte blocks) and records with texts missing at times, under
// conditions of one or two terms and the OR of every text and the memo,
// every view counts and shows what a plain model of the table gives, the
// records it shows are whole, and a change made in another session between
// two scans is judged as written.
TEST(EncipheredFilters, ConditionsOnAFewFieldsAgreeWithWholeRecords) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TRecordRig rig;
        TTableDefinition definition;
        const int32_t fieldCount = 4 + static_cast<int32_t>(random() % 6);
        // One memo among the fields, anywhere.
        const auto memoAt = static_cast<std::size_t>(random() % static_cast<uint32_t>(fieldCount));
        std::vector<bool> isText;
        for (int32_t f = 1; f <= fieldCount; ++f) {
            const bool text = random() % 3 != 0;
            isText.push_back(text);
            const std::string name = "F" + std::to_string(f);
            if (static_cast<std::size_t>(f - 1) == memoAt) {
                definition.Fields.push_back(Field(f, name, TYPE_BLOB, 0, SUBTYPE_MEMO));
                // A compressed memo is read through its opening, on a copy of the record.
                if (seed % 2 == 0) definition.Fields.back().Compression = 6;
            } else
                definition.Fields.push_back(text ? Field(f, name, TYPE_STRING, 1 + static_cast<int32_t>(random() % 30))
                                                 : Field(f, name, TYPE_INTEGER));
        }
        definition.BlobBlockSize = 64;
        // The last table is plain: its fields are copied on demand.
        definition.Encrypted = seed != 5;
        definition.Password = "clef";
        rig.Session.AddPassword("clef");
        rig.Create("T", definition);
        // A table too large for its plain slots to be kept takes the fields a
        // memo condition reads on demand; a smaller one reads kept records.
        if (seed % 2 == 1) rig.Engine->SetKeptSlotBytes(1024);
        // A record: one text or number per field, few distinct values so that
        // conditions meet some records and not others; a memo holds none, one
        // or several words, longer than a block of the memo file at times.
        using TModelRecord = std::vector<std::string>;
        const char* const words[] = {"", "alpha", "Beta gamma", "delta epsilon zeta eta theta iota kappa lambda mu"};
        auto makeRecord = [&] {
            TModelRecord record;
            for (int32_t f = 0; f < fieldCount; ++f) {
                const auto at = static_cast<std::size_t>(f);
                if (at == memoAt)
                    record.push_back(words[random() % std::size(words)]);
                else
                    // A text is missing (NULL) at times.
                    record.push_back(isText[at] ? std::string(random() % 5 == 0 ? 0 : 1,
                                                              static_cast<char>('a' + random() % 4))
                                                : std::to_string(random() % 8));
            }
            return record;
        };
        auto put = [&](TDataCursor& cursor, TRow& row, const TModelRecord& record) {
            for (int32_t f = 0; f < fieldCount; ++f) {
                const auto at = static_cast<std::size_t>(f);
                const std::string name = "F" + std::to_string(f + 1);
                if (at == memoAt) {
                    const std::string& memo = record[at];
                    cursor.OpenBlob(f + 1, row.Data(), BlobWrite);
                    cursor.TruncateBlob(f + 1, row.Data(), false, 0);
                    if (!memo.empty())
                        cursor.WriteBlob(f + 1, row.Data(), false, 0, static_cast<int32_t>(memo.size()),
                                         reinterpret_cast<const uint8_t*>(memo.data()));
                } else if (isText[at]) {
                    row.Text(name, record[at]);
                } else {
                    row.Int(name, std::stoi(record[at]));
                }
            }
        };
        // The record as a walk shows it: its stored fields (the memo is
        // judged, not read back here).
        auto get = [&](const TRow& row) {
            TModelRecord record;
            for (int32_t f = 0; f < fieldCount; ++f) {
                const auto at = static_cast<std::size_t>(f);
                const std::string name = "F" + std::to_string(f + 1);
                record.push_back(at == memoAt || (isText[at] && row.IsNull(name)) ? std::string()
                                 : isText[at] ? row.GetText(name) : std::to_string(row.GetInt(name)));
            }
            return record;
        };
        auto stored = [&](TModelRecord record) {
            record[memoAt].clear();
            return record;
        };
        std::vector<TModelRecord> model;
        auto cursor = rig.Open("T");
        for (int32_t n = 0; n < 300; ++n) {
            model.push_back(makeRecord());
            TRow row(*cursor);
            put(*cursor, row, model.back());
            cursor->AppendRecord(row.Data());
            cursor->FreeAllBlobs(true, true);
        }

        // Conditions on one or two random fields; the model judges each.
        struct TCondition {
            std::string Text;
            std::function<bool(const TModelRecord&)> Passes;
        };
        auto condition = [&]() -> TCondition {
            auto one = [&]() -> TCondition {
                // The memo in half the terms.
                const auto f = random() % 2 == 0 ? memoAt
                                                 : static_cast<std::size_t>(random() % static_cast<uint32_t>(fieldCount));
                const std::string name = "F" + std::to_string(f + 1);
                if (f == memoAt) {
                    const std::string part[] = {"AL", "GAMMA", "A", "MU", "ZZ"};
                    const std::string text = part[random() % std::size(part)];
                    return {"UPPER(" + name + ") LIKE '%" + text + "%'", [=](const TModelRecord& r) {
                                std::string upper = r[f];
                                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                                return upper.find(text) != std::string::npos;
                            }};
                }
                if (isText[f]) {
                    const std::string value(1, static_cast<char>('a' + random() % 4));
                    return {name + " = '" + value + "'", [=](const TModelRecord& r) { return r[f] == value; }};
                }
                const int32_t value = static_cast<int32_t>(random() % 8);
                return {name + " < " + std::to_string(value),
                        [=](const TModelRecord& r) { return std::stoi(r[f]) < value; }};
            };
            if (random() % 3 == 0) {
                // Every text and the memo, as the general filter asks: an OR
                // of many terms, most texts missing or not matching.
                const std::string part[] = {"A", "B", "ZZ"};
                const std::string text = part[random() % std::size(part)];
                std::string every;
                std::vector<std::size_t> read;
                for (std::size_t f = 0; f < static_cast<std::size_t>(fieldCount); ++f) {
                    if (f != memoAt && !isText[f]) continue;
                    every += (every.empty() ? "" : " OR ") + std::string("UPPER(F") + std::to_string(f + 1) +
                             ") LIKE '%" + text + "%'";
                    read.push_back(f);
                }
                return {every, [=](const TModelRecord& r) {
                            return std::any_of(read.begin(), read.end(), [&](std::size_t f) {
                                std::string upper = r[f];
                                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                                return upper.find(text) != std::string::npos;
                            });
                        }};
            }
            TCondition first = one();
            if (random() % 2 == 0) return first;
            TCondition second = one();
            return TCondition{first.Text + " OR " + second.Text,
                              [=](const TModelRecord& r) { return first.Passes(r) || second.Passes(r); }};
        };
        auto checkViews = [&](const char* when) {
            for (int trial = 0; trial < 6; ++trial) {
                const TCondition c = condition();
                SCOPED_TRACE(std::string(when) + ": " + c.Text);
                std::vector<TModelRecord> expected;
                for (const TModelRecord& record : model)
                    if (c.Passes(record)) expected.push_back(stored(record));
                TFilter* filter = cursor->AddFilter(c.Text);
                cursor->ActivateFilter(filter);
                EXPECT_EQ(cursor->GetRecordCount(), static_cast<int32_t>(expected.size()));
                std::vector<TModelRecord> shown;
                for (const auto& bytes : WalkForward(*cursor)) {
                    TRow row(*cursor);
                    row.Bytes = bytes;
                    shown.push_back(get(row));
                }
                EXPECT_EQ(shown, expected);
                cursor->DropFilter(filter);
            }
        };
        checkViews("as written");

        // Another session changes records between two scans.
        TDataSession& other = *rig.Engine->CreateSession();
        other.AddPassword("clef");
        {
            TDataCursor elsewhere(*other.OpenDataDirectory("", rig.Dir.Path));
            elsewhere.SetTableName("T");
            elsewhere.OpenCursor();
            TRow row(elsewhere);
            elsewhere.SetToBegin();
            for (std::size_t n = 0; n < model.size(); ++n) {
                ASSERT_EQ(elsewhere.GetNextRecord(row.Data()), 0);
                if (n % 7 != 3) continue;
                ASSERT_EQ(elsewhere.GetCurRecord(row.Data(), true), 0);
                model[n] = makeRecord();
                put(elsewhere, row, model[n]);
                elsewhere.ModifyRecord(row.Data());
                elsewhere.FreeAllBlobs(true, true);
            }
        }
        checkViews("after changes elsewhere");
    }
}

}  // namespace
}  // namespace vesora
