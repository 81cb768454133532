// Differential walk: on random tables (every common field type, NULLs,
// repeated keys in a secondary index) what the dataset shows through First,
// Next, Prior, Last, MoveBy, RecNo, bookmarks, ranges and filter texts equals
// a plain walk of a second cursor over the same index and range, and the
// records a plain evaluation of the filter keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>

#include "engine/tables/data_cursor.h"
#include "tests/engine/components/dataset_fixture.h"
#include "tests/engine/core/open_table_fixture.h"

namespace vesora::testing {
namespace {

// Compares three accounts of the same random records: what the dataset shows, what a separate
// cursor reads, and a model kept in memory. Fill writes the table and returns the model, which
// holds just the fields that ranges and filters test. DataSetIds and CursorIds reduce a walk to
// its Ids, which are unique, so equal lists mean the same records in the same order. The last test
// compares block reading with reading record by record, and uses a child process to see when the
// table is locked against writers.
struct TModelRow {
    int Id = 0;
    // An empty optional stands for a field left NULL.
    std::optional<int> Grp;
    std::optional<std::string> S;
    std::optional<double> F;
};

class DataSetWalk : public DataSetTest {
protected:
    // Creates Rnd anew, so an earlier table of that name has to be deleted first. The fields B, D,
    // L, M and C vary the stored records but are not returned in the model.
    std::vector<TModelRow> Fill(uint32_t seed, int count) {
        Create("Rnd",
               {{"Id", ftInteger},
                {"Grp", ftSmallint},
                {"S", ftString, 12},
                {"F", ftFloat},
                {"B", ftBoolean},
                {"D", ftDate},
                {"L", ftLargeint},
                {"M", ftMemo},
                {"C", ftCurrency}},
               {{"Cle", "Id", {ixPrimary, ixUnique}}, {"ParGrp", "Grp", {}}});
        // A fixed seed repeats the same draws from run to run. Adding, removing or reordering a
        // draw below changes the rows that follow.
        std::mt19937 random(seed);
        auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        auto table = Open("Rnd");
        std::vector<TModelRow> rows;
        for (int i = 0; i < count; ++i) {
            TModelRow row;
            // Gives 3, 10, 17 and so on: unique, and never equal to the record's position, so the
            // two cannot be confused unnoticed.
            row.Id = i * 7 + 3;
            // Nine values, -4 to 4, over 120 rows make repeated keys certain. The cast comes
            // before the subtraction because the generator's type is unsigned and would wrap.
            if (!chance(15)) row.Grp = static_cast<int>(random() % 9) - 4;
            if (!chance(15)) row.S = std::string(1, static_cast<char>('a' + random() % 4)) + std::to_string(random() % 50);
            // Multiples of 1/8 from -125 to 124.875 are exact in binary, so filter comparisons
            // have no rounding to allow for.
            if (!chance(15)) row.F = static_cast<double>(static_cast<int>(random() % 2000) - 1000) / 8;
            table->Append();
            table->FieldByName("Id")->SetAsInteger(row.Id);
            // A field the model holds as empty is not written at all, which leaves it NULL in the
            // new record.
            if (row.Grp) table->FieldByName("Grp")->SetAsInteger(*row.Grp);
            if (row.S) table->FieldByName("S")->SetAsString(*row.S);
            if (row.F) table->FieldByName("F")->SetAsFloat(*row.F);
            if (!chance(15)) table->FieldByName("B")->SetAsBoolean(chance(50));
            if (!chance(15)) table->FieldByName("D")->SetAsDateTime(40000 + random() % 1000);
            // Widened before the shift: a 32-bit draw moved up by 20 bits stays below 2 to the
            // 52nd, within int64_t.
            if (!chance(15)) table->FieldByName("L")->SetAsLargeInt(static_cast<int64_t>(random()) << 20);
            if (!chance(40)) table->FieldByName("M")->SetAsString(std::string(random() % 300, 'm'));
            if (!chance(15)) table->FieldByName("C")->SetAsCurrency(TCurrency::FromScaled(static_cast<int64_t>(random() % 100000) * 100));
            table->Post();
            rows.push_back(row);
        }
        return rows;
    }

    static std::vector<int> DataSetIds(TVdbTable& table, bool backward = false) {
        std::vector<int> ids;
        if (backward) {
            table.Last();
            // Prior on the first record sets Bof without leaving it, so that record is listed
            // once. An empty dataset has Bof set from the start and gives an empty list.
            while (!table.Bof()) {
                ids.push_back(table.FieldByName("Id")->AsInteger());
                table.Prior();
            }
        } else {
            table.First();
            while (!table.Eof()) {
                ids.push_back(table.FieldByName("Id")->AsInteger());
                table.Next();
            }
        }
        return ids;
    }

    // A second cursor on the table, on the index, within Grp in [low, high] when given.
    static std::vector<int> CursorIds(TVdbTable& table, std::optional<std::pair<int, int>> range = {}) {
        // Opened on the same database but with its own index, range and position, so it neither
        // sees nor disturbs those of the dataset.
        TDataCursor cursor(*table.Database()->Handle());
        cursor.SetTableName("Rnd");
        cursor.OpenCursor();
        cursor.SetIndexName("ParGrp");
        const int32_t grp = cursor.GetFieldDescByName("Grp").FieldNo;
        const int32_t id = cursor.GetFieldDescByName("Id").FieldNo;
        // The range ends are given as whole record buffers in which just Grp is filled in.
        std::vector<uint8_t> low(static_cast<std::size_t>(cursor.GetRecordSize()));
        std::vector<uint8_t> high(low.size());
        if (range) {
            // SetFieldValue takes a bare pointer, so the variable must have the width of the
            // stored field: 16 bits for the ftSmallint Grp, and 32 for Id when it is read below.
            const auto a = static_cast<int16_t>(range->first);
            const auto b = static_cast<int16_t>(range->second);
            cursor.SetFieldValue(grp, low.data(), reinterpret_cast<const uint8_t*>(&a));
            cursor.SetFieldValue(grp, high.data(), reinterpret_cast<const uint8_t*>(&b));
            cursor.SetRange(false, low.data(), 1, high.data(), 1);
        }
        std::vector<int> ids;
        std::vector<uint8_t> record(low.size());
        cursor.SetToBegin();
        // A result of 0 means a record was read; another value ends the walk.
        while (cursor.GetNextRecord(record.data()) == 0) {
            int32_t value = 0;
            cursor.GetFieldValue(id, record.data(), reinterpret_cast<uint8_t*>(&value));
            ids.push_back(value);
        }
        cursor.CloseCursor(false);
        return ids;
    }
};

TEST_F(DataSetWalk, TheDatasetShowsWhatTheCursorWalks) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<TModelRow> rows = Fill(seed, 120);
        auto table = Table("Rnd");
        table->SetIndexName("ParGrp");
        table->Open();

        const std::vector<int> expected = CursorIds(*table);
        // The cursor on ParGrp must return the rows with a NULL Grp as well. The test stops on a
        // mismatch because the list is indexed by position from here on.
        ASSERT_EQ(expected.size(), rows.size());
        EXPECT_EQ(DataSetIds(*table), expected);
        // Turned round before comparing, so rows with the same Grp must come in exactly the
        // opposite order too.
        std::vector<int> backward = DataSetIds(*table, true);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);

        // RecNo, MoveBy and bookmarks.
        std::mt19937 random(seed);
        table->First();
        int position = 0;
        std::vector<std::pair<TBookmark, int>> marks;
        for (int step = 0; step < 60; ++step) {
            const int distance = static_cast<int>(random() % 41) - 20;
            // Distances run from -20 to 20 and stop at the ends. From position 5 a distance of -12
            // gives target 0, and MoveBy must report -5, the records really passed.
            const int target = std::clamp(position + distance, 0, static_cast<int>(expected.size()) - 1);
            EXPECT_EQ(table->MoveBy(distance), target - position);
            position = target;
            // Stops here on a mismatch, since later steps build on this position.
            ASSERT_EQ(table->FieldByName("Id")->AsInteger(), expected[static_cast<std::size_t>(position)]);
            EXPECT_EQ(table->RecNo(), position + 1);
            // Marks steps 0, 7, 14 up to 56, nine bookmarks, which are revisited after the moves
            // are over.
            if (step % 7 == 0) marks.emplace_back(table->GetBookmark(), expected[static_cast<std::size_t>(position)]);
        }
        for (const auto& [mark, id] : marks) {
            table->GotoBookmark(mark);
            EXPECT_EQ(table->FieldByName("Id")->AsInteger(), id);
        }
        // RecNo counts from 1 and the list from 0.
        table->SetRecNo(5);
        EXPECT_EQ(table->FieldByName("Id")->AsInteger(), expected[4]);

        // Ranges against the second cursor and the model.
        for (const auto& [low, high] : {std::pair{-2, 1}, {3, 3}, {4, 9}, {-9, -5}}) {
            SCOPED_TRACE("range " + std::to_string(low) + ".." + std::to_string(high));
            // A new range is set while the previous one still applies; it must replace it without
            // a CancelRange between them.
            table->SetRangeStart();
            table->FieldByName("Grp")->SetAsInteger(low);
            table->SetRangeEnd();
            table->FieldByName("Grp")->SetAsInteger(high);
            table->ApplyRange();
            const std::vector<int> ranged = DataSetIds(*table);
            EXPECT_EQ(ranged, CursorIds(*table, std::pair{low, high}));
            // The model is in Id order, not index order, so it is compared as a set. It would
            // catch a mistake the dataset and the cursor had in common. Rows with a NULL Grp
            // belong to no range.
            std::multiset<int> model;
            for (const TModelRow& row : rows)
                if (row.Grp && *row.Grp >= low && *row.Grp <= high) model.insert(row.Id);
            EXPECT_EQ(std::multiset<int>(ranged.begin(), ranged.end()), model);
            EXPECT_EQ(table->RecordCount(), static_cast<int>(model.size()));
        }
        // The filters below are checked against the whole table, so the last, empty range has to
        // go first.
        table->CancelRange();

        // Filter texts against a plain evaluation of the model.
        const struct {
            // Each text is paired with the same condition in plain code. A comparison with a NULL
            // field does not hold in these texts, so the conditions test for a value first.
            const char* Text;
            bool (*Keeps)(const TModelRow&);
        } filters[] = {
            {"F > 10", [](const TModelRow& r) { return r.F && *r.F > 10; }},
            {"Grp = 2 OR S = 'b1*'", [](const TModelRow& r) {
                 // rfind from position 0 finds "b1" at the start or not at all, as the star asks:
                 // b1 and b10 to b19.
                 return (r.Grp && *r.Grp == 2) || (r.S && r.S->rfind("b1", 0) == 0);
             }},
            {"S IS NULL AND Grp < 0", [](const TModelRow& r) { return !r.S && r.Grp && *r.Grp < 0; }},
            {"Grp BETWEEN -1 AND 1 AND F <= 0", [](const TModelRow& r) {
                 // BETWEEN includes both ends, so Grp may be -1, 0 or 1.
                 return r.Grp && *r.Grp >= -1 && *r.Grp <= 1 && r.F && *r.F <= 0;
             }},
        };
        table->SetFiltered(true);
        for (const auto& f : filters) {
            SCOPED_TRACE(f.Text);
            table->SetFilter(f.Text);
            std::vector<int> kept;
            // Going through expected keeps the Ids in index order, which makes the comparison
            // cover the order as well.
            for (int id : expected) {
                // The Ids come from rows that Fill wrote, so a match is expected and the iterator
                // is used without a check.
                const auto row = std::find_if(rows.begin(), rows.end(), [&](const TModelRow& r) { return r.Id == id; });
                if (f.Keeps(*row)) kept.push_back(id);
            }
            EXPECT_EQ(DataSetIds(*table), kept) << "in the index's order";
            EXPECT_EQ(table->GetExactRecordCount(), static_cast<int>(kept.size()));
        }
        table->Close();
        // Fill creates Rnd again for the next seed; the table is closed before it is deleted.
        table->DeleteTable();
    }
}

// Another process appends a record of that age through a cursor of its
// own; false when the table's locks keep it out.
bool AppendElsewhere(const std::string& path, const std::string& table, int32_t age) {
    // The 0 is returned after AppendRecord has come back, so it stands for a completed append.
    return NumberFromChild([&]() -> int32_t {
               // The engine is made inside the child, so its locks belong to another process than
               // those of the test.
               auto engine = TableEngine();
               TDataCursor cursor(*QuickSession(*engine).OpenDataDirectory("", path));
               cursor.SetTableName(table);
               cursor.OpenCursor();
               std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
               cursor.ClearRecord(record.data());
               // Field 2 is Edad, the second field the test creates. Nombre keeps what ClearRecord
               // gave it.
               cursor.SetFieldValue(2, record.data(), reinterpret_cast<const uint8_t*>(&age));
               cursor.AppendRecord(record.data());
               return 0;
           }) == 0;
}

// A data set read in blocks (BlockReadSize) under strict change detection
// holds its table's read lock across the steps of a block, so that another
// process's writer waits while the walk is read, and lets it go when
// BlockReadSize goes back to 0 and when the data set closes. The records
// are those of a walk record by record, which shows what the other process
// wrote before it.
TEST_F(DataSetWalk, AWalkReadInBlocksKeepsWritersOutUntilItEnds) {
    // Set before the table is opened, as the locking checked here is that of strict change
    // detection.
    Default.SetStrictChangeDetection(true);
    Create("Bloc", {{"Nombre", ftString, 20}, {"Edad", ftInteger}});
    auto table = Open("Bloc");
    for (int i = 1; i <= 10; ++i) AppendValues(*table, {"Nombre", "Edad"}, {Variant("n" + std::to_string(i)), Variant(i)});
    // The table is open but not read in blocks, and the writer gets in. It adds the eleventh
    // record.
    EXPECT_TRUE(AppendElsewhere(Dir.Path, "Bloc", 11));

    std::size_t count = 11;
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closed" : "block size back to 0");
        // The record the other process appended last shows.
        const std::vector<std::string> oneByOne = Column(*table, "Edad");
        // Expects 11 records in the first round and 12 in the second, which includes the append
        // made at the end of the first.
        ASSERT_EQ(oneByOne.size(), count++);
        // Larger than the table, so the walk stays within a single block size.
        table->SetBlockReadSize(100);
        std::vector<std::string> inBlocks;
        for (table->First(); !table->Eof(); table->Next()) {
            inBlocks.push_back(table->FieldByName("Edad")->AsString());
            // Tried in the middle of the walk. The refused record must not appear in the
            // comparison below.
            if (inBlocks.size() == 5) EXPECT_FALSE(AppendElsewhere(Dir.Path, "Bloc", 12));
        }
        EXPECT_EQ(inBlocks, oneByOne);
        if (closing)
            table->Close();
        else
            table->SetBlockReadSize(0);
        // Whichever way the block reading ended, the same append that was refused now succeeds.
        // Bloc has no index, so a second record with 12 is accepted in the next round.
        EXPECT_TRUE(AppendElsewhere(Dir.Path, "Bloc", 12));
        if (closing) table->Open();
    }
}

}  // namespace
}  // namespace vesora::testing
