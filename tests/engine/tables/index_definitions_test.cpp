// Index definitions: adding a unique index over records that repeat its key
// (no handler, a handler that lets records go, one that stops at the first or
// the second collision, a build that fails half-way), each followed by a
// check of every index against the data file; the primary key defined and
// deleted; deleting by name; progress of a build.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::ReadBytes;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkForward;

// Nom (20), Age, Memo (memo), with indexed words in Memo; an index on Nom.
TTableDefinition People() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nom", TYPE_STRING, 20), Field(2, "Age", TYPE_INTEGER),
                         Field(3, "Memo", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    // Index 1 must stay on Nom: ExpectIndexesMatchTheRecords reads the name as the sort value of
    // index 1 and the age as that of each higher index.
    definition.Indexes[1] = IndexDef("IndNom", {1});
    definition.SecondaryIndexCount = 1;
    // The text index has its own slot in the same array and is not part of SecondaryIndexCount,
    // which stays 1 here.
    definition.Indexes[TextIndex].FieldNumbers[0] = 3;
    definition.IndexPageSize = 1024;
    return definition;
}

struct TFileImages {
    std::vector<uint8_t> Data, Index, Blob;
    bool operator==(const TFileImages&) const = default;
};

// The data-lost handler of a test: continues until the given collision
// (0: always), and may ask to stop being asked.
struct TLossHandler {
    int StopAt = 0;
    bool StopAsking = false;
    int Asked = 0;
    std::vector<std::string> Texts;

    // Static, because the cursor takes a plain function and a context pointer; the context must be
    // the TLossHandler given to SetDataLostHandler.
    static void Handle(void* context, TDataLossCause cause, const std::string& text, bool& continueOn,
                       bool& stopAsking) {
        auto& self = *static_cast<TLossHandler*>(context);
        EXPECT_EQ(cause, dlKeyViolation);
        self.Texts.push_back(text);
        ++self.Asked;
        // Asked is already raised here, so StopAt counts from 1. With StopAt 2 the first collision
        // gives 1 < 2 and goes on, the second gives 2 < 2 and stops; StopAt 1 refuses the very
        // first.
        continueOn = self.StopAt == 0 || self.Asked < self.StopAt;
        stopAsking = self.StopAsking;
    }
};

class IndexDefinitions : public ::testing::Test {
protected:
    void SetUp() override { Make("BdGens"); }

    // Ages 1 2 2 3 3 3 4: a unique index on Age meets three collisions.
    void Make(const std::string& table) {
        // Kept because Images builds its file names from it and tests reopen the table by it.
        Table = table;
        Rig.Create(Table, People());
        auto writer = Rig.Open(Table);
        const int ages[] = {1, 2, 2, 3, 3, 3, 4};
        int n = 0;
        for (const int age : ages) {
            TRow row(*writer);
            row.Text("Nom", "P" + std::to_string(++n)).Int("Age", age);
            // Each memo has one word of its own and one they all share: record 3 holds "mot3
            // commun". The shared word must find every record left, the other at most its own.
            const std::string memo = "mot" + std::to_string(n) + " commun";
            // The memo is written into the row's open BLOB before the record is appended, and the
            // BLOB is freed only after that.
            writer->OpenBlob(3, row.Data(), BlobWrite);
            writer->WriteBlob(3, row.Data(), false, 0, static_cast<int32_t>(memo.size()),
                              reinterpret_cast<const uint8_t*>(memo.data()));
            writer->AppendRecord(row.Data());
            writer->FreeAllBlobs(true, true);
        }
        // The writer has to be closed first, since the next open asks for the table exclusively,
        // which index changes require.
        writer->CloseCursor(false);
        Cursor = Rig.Open(Table, true);
        Cursor->FlushBuffers({.Force = true});
    }

    // Reads the files from disk, so changes a cursor still holds in its buffers do not show. Flush
    // before calling it when the images are to be compared.
    TFileImages Images() const {
        return {ReadBytes(Rig.File(Table + ".dat")), ReadBytes(Rig.File(Table + ".idx")),
                ReadBytes(Rig.File(Table + ".blb"))};
    }

    TIndexDesc UniqueAge() const { return IndexDef("IndAge", {2}, true); }

    // Every index holds exactly the records of the data file, in its order,
    // and the text index finds the words of exactly those records.
    void ExpectIndexesMatchTheRecords() {
        // The walk without an index gives the reference: its record ids are what each index must
        // hold, no more and no fewer.
        Cursor->SetIndexNumber(NoIndex);
        std::vector<std::vector<uint8_t>> records = WalkForward(*Cursor);
        EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int32_t>(records.size()));
        // A multiset, so that a record an index lists twice makes the comparison fail; a set would
        // hide it.
        std::multiset<int32_t> ids;
        for (const auto& record : records) ids.insert(TDataCursor::GetRecordID(record.data()));
        // Starts at 0, the primary index, and includes the count itself, as secondary indexes are
        // numbered from 1.
        for (int32_t n = 0; n <= Cursor->GetSecondaryIndexCount(); ++n) {
            Cursor->SetIndexNumber(n);
            std::multiset<int32_t> seen;
            std::vector<std::string> order;
            for (const auto& record : WalkForward(*Cursor)) {
                seen.insert(TDataCursor::GetRecordID(record.data()));
                TRow row(*Cursor);
                row.Bytes = record;
                // Ages are compared as text, so 1000 is added to give them equal width: 1002 sorts
                // before 1010, while "2" would sort after "10".
                order.push_back(Cursor->GetIndexNumber() == 1 ? row.GetText("Nom")
                                                              : std::to_string(1000 + row.GetInt("Age")));
            }
            EXPECT_EQ(seen, ids) << "index " << n;
            // Index 0 is left out because the primary key may be the default one, which follows
            // neither name nor age.
            if (n > 0) {
                EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "index " << n;
            }
            EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int32_t>(ids.size())) << "index " << n;
        }
        Cursor->SetIndexNumber(NoIndex);
        TFilter* words = Cursor->AddFilter("TEXTSEARCH('commun' IN Memo)");
        Cursor->ActivateFilter(words);
        EXPECT_EQ(WalkForward(*Cursor).size(), ids.size());
        Cursor->DropFilter(words);
        // Goes over the words of all seven original records, including those a build removed. Such
        // a word may find nothing, but must not lead to a record id that is no longer in the data
        // file.
        for (int n = 1; n <= 7; ++n) {
            TFilter* word = Cursor->AddFilter("TEXTSEARCH('mot" + std::to_string(n) + "' IN Memo)");
            Cursor->ActivateFilter(word);
            for (const auto& record : WalkForward(*Cursor))
                EXPECT_EQ(ids.count(TDataCursor::GetRecordID(record.data())), 1u) << "word of record " << n;
            Cursor->DropFilter(word);
        }
    }

    std::vector<int32_t> Ages() {
        std::vector<int32_t> ages;
        for (const auto& record : WalkForward(*Cursor)) {
            TRow row(*Cursor);
            row.Bytes = record;
            ages.push_back(row.GetInt("Age"));
        }
        // Sorted so that the result does not depend on the active index; repeated ages stay, which
        // lets a test count the records lost.
        std::sort(ages.begin(), ages.end());
        return ages;
    }

    // Declared before Cursor, so it is destroyed after it: the cursor works on the rig's
    // directory.
    TRecordRig Rig;
    std::string Table;
    std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(IndexDefinitions, AUniqueIndexOverRepeatedKeysLosesNoRecordUnlessAllowed) {
    // Over ages 1 2 2 3 3 3 4 the second 2 and the last two 3s collide. A handler that always
    // continues is therefore asked three times, and four of the seven records remain. A handler
    // that stops the build gives no error, unlike having no handler at all, so Error is 0 there
    // and only the index count shows that nothing was added.
    struct TCase {
        const char* Name;
        bool Handler;
        int StopAt;
        bool StopAsking;
        bool RemoveDuplicates;
        TErrorCode Error;
        int Asked;
        std::vector<int32_t> Ages;  // empty: the files stay as they were
    } cases[] = {
        {"no handler", false, 0, false, false, VDB_KEYVIOL, 0, {}},
        {"handler continues", true, 0, false, false, 0, 3, {1, 2, 3, 4}},
        {"handler stops asking", true, 0, true, false, 0, 1, {1, 2, 3, 4}},
        {"handler stops at the first", true, 1, false, false, 0, 1, {}},
        {"handler stops at the second", true, 2, false, false, 0, 2, {}},
        {"duplicates removed", false, 0, false, true, 0, 0, {1, 2, 3, 4}},
    };
    int made = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh table for each case, because the cases that go through delete records.
        Make("BdCas" + std::to_string(++made));
        const TFileImages before = Images();
        TLossHandler handler{.StopAt = c.StopAt, .StopAsking = c.StopAsking};
        if (c.Handler) Cursor->SetDataLostHandler(&handler, &TLossHandler::Handle);
        const TErrorCode error = ErrorCodeOf(
            [&] { Cursor->AddSecondaryIndex(UniqueAge(), {.RemoveDuplicates = c.RemoveDuplicates}); });
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(handler.Asked, c.Asked);
        if (c.Ages.empty()) {
            EXPECT_EQ(Cursor->GetSecondaryIndexCount(), 1);
            EXPECT_EQ(Ages(), (std::vector<int32_t>{1, 2, 2, 3, 3, 3, 4}));
            // Forces out whatever the abandoned build left in the buffers, so that the comparison
            // covers it too. In the case that stops at the second collision, this also shows that
            // the loss accepted at the first was undone.
            Cursor->FlushBuffers({.Force = true});
            EXPECT_TRUE(Images().Data == before.Data);
            EXPECT_TRUE(Images().Index == before.Index);
            EXPECT_TRUE(Images().Blob == before.Blob);
        } else {
            EXPECT_EQ(Cursor->GetSecondaryIndexCount(), 2);
            EXPECT_EQ(Ages(), c.Ages);
            if (c.Handler) {
                ASSERT_FALSE(handler.Texts.empty());
                EXPECT_NE(handler.Texts[0].find("IndAge"), std::string::npos) << handler.Texts[0];
            }
        }
        ExpectIndexesMatchTheRecords();
    }
}

TEST_F(IndexDefinitions, ABuildThatFailsHalfWayPutsTheIndexFileBack) {
    Cursor->FlushBuffers({.Force = true});
    const TFileImages before = Images();
    struct TFailing {
        static void Progress(void*, int32_t percent) {
            // The exception leaves through AddSecondaryIndex itself, standing for a failure after
            // part of the index has been built.
            if (percent >= 50) throw std::runtime_error("disk full");
        }
    };
    // With a hundred steps, reports come often enough for one of 50 or more to arrive during the
    // build.
    Cursor->GetSession().SetProgressSteps(100);
    Cursor->SetProgressHandler(nullptr, &TFailing::Progress);
    // Not unique, so the repeated ages are accepted and the handler's exception is the only thing
    // that can end the build.
    EXPECT_THROW(Cursor->AddSecondaryIndex(IndexDef("IndAge", {2})), std::runtime_error);
    // Without this the second build below would fail in the same way.
    Cursor->SetProgressHandler(nullptr, nullptr);
    EXPECT_EQ(Cursor->GetSecondaryIndexCount(), 1);
    Cursor->FlushBuffers({.Force = true});
    EXPECT_TRUE(Images().Index == before.Index);
    EXPECT_TRUE(Images().Data == before.Data);
    ExpectIndexesMatchTheRecords();
    // The same build without the failure succeeds.
    Cursor->AddSecondaryIndex(IndexDef("IndAge", {2}));
    EXPECT_EQ(Cursor->GetSecondaryIndexCount(), 2);
    ExpectIndexesMatchTheRecords();
}

TEST_F(IndexDefinitions, ProgressIsReportedInSteps) {
    std::vector<int32_t> reported;
    struct TRecorder {
        static void Progress(void* context, int32_t percent) {
            static_cast<std::vector<int32_t>*>(context)->push_back(percent);
        }
    };
    // Four steps make each one 25 percent, the distance the checks below expect.
    Cursor->GetSession().SetProgressSteps(4);
    Cursor->SetProgressHandler(&reported, &TRecorder::Progress);
    Cursor->AddSecondaryIndex(IndexDef("IndAge", {2}));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 100);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // Every report but the closing 100 is a whole step past the one before.
    for (std::size_t i = 1; i + 1 < reported.size(); ++i) EXPECT_GE(reported[i] - reported[i - 1], 25);
    EXPECT_GE(reported.front(), 25);
}

TEST_F(IndexDefinitions, ThePrimaryKeyIsDefinedOnceAndDeletedByItsEmptyName) {
    // Ages repeat: a primary key on Nom (all different) is fine.
    Cursor->AddPrimaryIndex(IndexDef("", {1}));
    EXPECT_FALSE(Cursor->IsDefaultPrimaryIndex());
    // Age has repeated values, yet the expected error is the redefinition, not a key violation: a
    // primary key must be deleted before another is defined.
    EXPECT_EQ(ErrorCodeOf([&] { Cursor->AddPrimaryIndex(IndexDef("", {2})); }), VDB_PRIMARYKEYREDEFINE);
    ExpectIndexesMatchTheRecords();
    // A name of blanks counts as the empty name and so means the primary key; the default one
    // takes its place.
    Cursor->DeleteIndex("   ");
    EXPECT_TRUE(Cursor->IsDefaultPrimaryIndex());
    ExpectIndexesMatchTheRecords();

    EXPECT_EQ(ErrorCodeOf([&] { Cursor->DeleteIndex("IndAucun"); }), VDB_INVALIDINDEXNAME);
    // Names match without regard to case or surrounding blanks, so this deletes IndNom.
    Cursor->DeleteIndex("  indnom ");
    EXPECT_EQ(Cursor->GetSecondaryIndexCount(), 0);
    EXPECT_FALSE(Cursor->IndexExists("IndNom"));
    ExpectIndexesMatchTheRecords();

    // Two secondary indexes and a primary key are set up again so that DeleteAllIndexes has both
    // kinds to remove. The check after it still expects the word searches to find their records.
    Cursor->AddSecondaryIndex(IndexDef("IndNom", {1}));
    Cursor->AddSecondaryIndex(IndexDef("IndAge", {2}));
    Cursor->AddPrimaryIndex(IndexDef("", {1}));
    Cursor->DeleteAllIndexes();
    EXPECT_EQ(Cursor->GetSecondaryIndexCount(), 0);
    EXPECT_TRUE(Cursor->IsDefaultPrimaryIndex());
    ExpectIndexesMatchTheRecords();
}

TEST_F(IndexDefinitions, ChangesNeedTheTableAloneAndAKeyThatFits) {
    // The fixture's cursor is exclusive; it is closed and the table opened shared to get the
    // refusals.
    Cursor->CloseCursor(false);
    Cursor = Rig.Open(Table);
    EXPECT_EQ(ErrorCodeOf([&] { Cursor->AddSecondaryIndex(IndexDef("IndAge", {2})); }), VDB_NEEDEXCLACCESS);
    EXPECT_EQ(ErrorCodeOf([&] { Cursor->DeleteIndex("IndNom"); }), VDB_NEEDEXCLACCESS);
    Cursor->CloseCursor(false);
    Cursor = Rig.Open(Table, true);
    // Sixteen times the 20-character Nom makes a key of at least 320 characters, which is refused
    // whatever the records hold and must leave the index count at 1.
    TIndexDesc tooLong = IndexDef("IndLong", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(ErrorCodeOf([&] { Cursor->AddSecondaryIndex(tooLong); }), VDB_INVALIDKEY);
    EXPECT_EQ(Cursor->GetSecondaryIndexCount(), 1);
}

}  // namespace
}  // namespace vesora
