// Index order against an oracle: records with random keys (French words in
// both cases and with and without accents, integers, NULLs, a descending
// field, many equal values in non-unique indexes) walked in index order come
// out as std::stable_sort orders them under a comparator written here with
// ICU directly (French, accents ignored, case as a last resort, RecordID
// breaking ties). Record numbers and range counts are positions in that
// sorted list; finding by key lands where the list says; and a walk goes on
// without skipping or repeating a record while another process inserts
// 10,000 more between two of its steps.
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

constexpr uint32_t French = 0x040C;

const char* const Words[] = {"éclair", "Eclair", "école", "Ecole", "cote",  "côte",   "coté",  "côté",
                             "Cote",   "Émile",  "emile", "zèbre", "Zebre", "œuvre",  "Oeuvre", "ça",
                             "Ca",     "garçon", "Garcon", "à",    "A",     "mûr",    "mur",   "Mur",
                             "ère",    "Ere",    "pêche", "péché", "peche", "Pécher", "abbé",  "Abbe"};

// What the index must show, written with ICU apart from the engine.
class TReference {
public:
    TReference() {
        UErrorCode status = U_ZERO_ERROR;
        Collator.reset(icu::Collator::createInstance(icu::Locale("fr", "FR"), status));
        Collator->setStrength(icu::Collator::PRIMARY);
        Collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
    }
    int Compare(const std::string& a, const std::string& b) const {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = Collator->compareUTF8(a, b, status);
        return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    }

private:
    std::unique_ptr<icu::Collator> Collator;
};

struct TEntry {
    int32_t Id = 0;
    std::string Name;  // "" for NULL
    bool AgeNull = false;
    int32_t Age = 0;
};

class IndexOrder : public ::testing::Test {
public:
    IndexOrder() : Rig(French) {
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nom", TYPE_STRING, 30), Field(2, "Age", TYPE_INTEGER)};
        definition.Indexes[1] = IndexDef("IndNom", {1});
        definition.Indexes[2] = IndexDef("IndAgeNom", {2, 1}, false, false, {true, false});
        definition.SecondaryIndexCount = 2;
        definition.IndexPageSize = 1024;
        Rig.Create("BdMots", definition);
    }

    // A table of words with a name index alone, opened under the given
    // change detection.
    std::unique_ptr<TDataCursor> OpenNameTable(const std::string& table, bool strict) {
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nom", TYPE_STRING, 30), Field(2, "Age", TYPE_INTEGER)};
        definition.Indexes[1] = IndexDef("IndNom", {1});
        definition.SecondaryIndexCount = 1;
        definition.IndexPageSize = 1024;
        Rig.Create(table, definition);
        Rig.Session.SetStrictChangeDetection(strict);
        return Rig.Open(table);
    }

    // Appends n records with random words and ages (some of each NULL).
    void Fill(TDataCursor& cursor, int32_t count, uint32_t seed) {
        std::mt19937 random(seed);
        for (int32_t i = 0; i < count; ++i) {
            TRow row(cursor);
            const auto pickWord = random() % (std::size(Words) + 4);
            if (pickWord < std::size(Words)) {
                std::string name = Words[pickWord];
                if (random() % 3 == 0) name += " " + std::to_string(random() % 20);
                row.Text("Nom", name);
            }
            if (random() % 8 != 0) row.Int("Age", static_cast<int32_t>(random() % 60) - 10);
            cursor.AppendRecord(row.Data());
        }
    }

    std::vector<TEntry> Entries(TDataCursor& cursor) {
        std::vector<TEntry> entries;
        const int32_t saved = cursor.GetIndexNumber();
        cursor.SetIndexNumber(PrimaryIndex);
        for (const auto& record : testing::WalkForward(cursor)) entries.push_back(EntryOf(cursor, record));
        cursor.SetIndexNumber(saved);
        return entries;
    }

    static TEntry EntryOf(TDataCursor& cursor, const std::vector<uint8_t>& record) {
        TRow row(cursor);
        row.Bytes = record;
        TEntry entry;
        entry.Id = row.RecordID();
        entry.Name = row.IsNull("Nom") ? "" : row.GetText("Nom");
        entry.AgeNull = row.IsNull("Age");
        entry.Age = entry.AgeNull ? 0 : row.GetInt("Age");
        return entry;
    }

    // The order of IndNom: NULL first, the word, then RecordID.
    bool ByName(const TEntry& a, const TEntry& b) const {
        if (a.Name.empty() != b.Name.empty()) return a.Name.empty();
        if (const int c = Reference.Compare(a.Name, b.Name)) return c < 0;
        return a.Id < b.Id;
    }
    // The order of IndAgeNom: age descending (NULL last, as the reversed
    // null byte puts it), then the word, then RecordID.
    bool ByAgeName(const TEntry& a, const TEntry& b) const {
        if (a.AgeNull != b.AgeNull) return b.AgeNull;
        if (a.Age != b.Age) return a.Age > b.Age;
        return ByName(a, b);
    }

    std::vector<int32_t> WalkIds(TDataCursor& cursor) {
        std::vector<int32_t> ids;
        for (const auto& record : testing::WalkForward(cursor)) ids.push_back(TDataCursor::GetRecordID(record.data()));
        return ids;
    }

    TRecordRig Rig;
    TReference Reference;
};

TEST_F(IndexOrder, WalksNumbersRangesAndSearchesFollowTheReferenceOrder) {
    auto cursor = Rig.Open("BdMots");
    Fill(*cursor, 1500, 3);
    std::vector<TEntry> entries = Entries(*cursor);
    ASSERT_EQ(entries.size(), 1500u);

    struct Case {
        const char* Index;
        bool (IndexOrder::*Less)(const TEntry&, const TEntry&) const;
    } cases[] = {{"IndNom", &IndexOrder::ByName}, {"IndAgeNom", &IndexOrder::ByAgeName}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Index);
        std::vector<TEntry> sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const TEntry& a, const TEntry& b) { return (this->*c.Less)(a, b); });
        std::vector<int32_t> expected;
        for (const TEntry& entry : sorted) expected.push_back(entry.Id);
        cursor->SetIndexName(c.Index);
        EXPECT_EQ(WalkIds(*cursor), expected);
        std::vector<int32_t> backward;
        for (const auto& record : testing::WalkBackward(*cursor)) backward.push_back(TDataCursor::GetRecordID(record.data()));
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);

        // Record numbers are positions, both ways.
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
        for (int32_t n : {1, 2, 17, 700, 1499, 1500}) {
            EXPECT_TRUE(cursor->SetToRecNo(n));
            ASSERT_EQ(cursor->GetCurRecord(record.data(), false), 0);
            EXPECT_EQ(TDataCursor::GetRecordID(record.data()), expected[static_cast<std::size_t>(n - 1)]) << n;
            EXPECT_EQ(cursor->GetRecNo(), n);
        }
        cursor->SetToBegin();
        for (int32_t n = 1; n <= 50; ++n) {
            ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
            EXPECT_EQ(cursor->GetRecNo(), n);
        }
    }

    // Ranges of names: every record whose name collates between the bounds.
    cursor->SetIndexName("IndNom");
    std::mt19937 random(5);
    for (int i = 0; i < 12; ++i) {
        std::string low = Words[random() % std::size(Words)];
        std::string high = Words[random() % std::size(Words)];
        if (Reference.Compare(low, high) > 0) std::swap(low, high);
        TRow start(*cursor);
        TRow end(*cursor);
        start.Text("Nom", low);
        end.Text("Nom", high);
        cursor->SetRange(false, start.Data(), 1, end.Data(), 1);
        std::vector<TEntry> inside;
        for (const TEntry& entry : entries)
            if (!entry.Name.empty() && Reference.Compare(entry.Name, low) >= 0 && Reference.Compare(entry.Name, high) <= 0)
                inside.push_back(entry);
        std::stable_sort(inside.begin(), inside.end(), [&](const TEntry& a, const TEntry& b) { return ByName(a, b); });
        SCOPED_TRACE(low + " .. " + high);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<int32_t>(inside.size()));
        std::vector<int32_t> expected;
        for (const TEntry& entry : inside) expected.push_back(entry.Id);
        EXPECT_EQ(WalkIds(*cursor), expected);
        if (!inside.empty()) {
            // Record numbers start again at 1 within the range.
            EXPECT_TRUE(cursor->SetToRecNo(1));
            EXPECT_EQ(TDataCursor::GetRecordID(cursor->GetRecordBuffer().data()), expected.front());
        }
        cursor->ResetRange();
    }
    EXPECT_EQ(cursor->GetRecordCount(), 1500);

    // Finding a word lands on the first record (smallest RecordID) of the
    // words that collate like it; a word beyond every key leaves the cursor
    // on the last record with EOF.
    std::vector<TEntry> byName = entries;
    std::stable_sort(byName.begin(), byName.end(), [&](const TEntry& a, const TEntry& b) { return ByName(a, b); });
    for (const char* word : {"cote", "CÔTE", "œuvre", "a", "Zebre"}) {
        TRow key(*cursor);
        key.Text("Nom", word);
        const auto first = std::find_if(byName.begin(), byName.end(),
                                        [&](const TEntry& e) { return !e.Name.empty() && Reference.Compare(e.Name, word) >= 0; });
        std::vector<uint8_t> found(static_cast<std::size_t>(cursor->GetRecordSize()));
        const bool hit = cursor->FindKey(false, key.Data(), found.data(), 0, true, 1);
        ASSERT_NE(first, byName.end()) << word;
        EXPECT_EQ(TDataCursor::GetRecordID(found.data()), first->Id) << word;
        EXPECT_EQ(hit, Reference.Compare(first->Name, word) == 0) << word;
    }
    TRow beyond(*cursor);
    beyond.Text("Nom", "zzzz");
    EXPECT_FALSE(cursor->FindKey(false, beyond.Data(), nullptr, 0, false, 1));
}

// A search passes through pages above the leaves that the cache keeps apart
// from its size. Another process that splits them (thousands of inserts) or
// merges them (deleting nearly every record) between two searches leaves
// none of them in use: each search lands where the records now say.
TEST_F(IndexOrder, SearchesAfterAnotherProcessSplitsOrMergesTheUpperPagesLandWhereTheRecordsSay) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lazy");
        const std::string table = strict ? "BdStrictBusq" : "BdLazyBusq";
        auto cursor = OpenNameTable(table, strict);
        Fill(*cursor, 3000, 9);
        cursor->SetIndexName("IndNom");

        // Every word and a few beyond them, found by key against the records' order.
        auto searchesLandWhereTheRecordsSay = [&](const std::string& stage) {
            SCOPED_TRACE(stage);
            std::vector<std::pair<std::string, bool>> found;
            std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
            std::vector<int32_t> ids;
            std::vector<std::string> words(std::begin(Words), std::end(Words));
            for (const char* word : Words) words.push_back(std::string(word) + " 7");
            for (const std::string& word : words) {
                TRow key(*cursor);
                key.Text("Nom", word);
                const bool hit = cursor->FindKey(false, key.Data(), record.data(), 0, true, 1);
                found.emplace_back(word, hit);
                ids.push_back(TDataCursor::GetRecordID(record.data()));
            }
            std::vector<TEntry> byName = Entries(*cursor);
            std::stable_sort(byName.begin(), byName.end(), [&](const TEntry& a, const TEntry& b) { return ByName(a, b); });
            for (std::size_t i = 0; i < words.size(); ++i) {
                const std::string& word = words[i];
                const auto first = std::find_if(byName.begin(), byName.end(), [&](const TEntry& e) {
                    return !e.Name.empty() && Reference.Compare(e.Name, word) >= 0;
                });
                if (first == byName.end()) continue;
                EXPECT_EQ(ids[i], first->Id) << word;
                EXPECT_EQ(found[i].second, Reference.Compare(first->Name, word) == 0) << word;
            }
        };
        searchesLandWhereTheRecordsSay("before");
        ASSERT_GT(cursor->Table()->GetIndexFile().UpperBlockCount(), 0u) << "no page was kept apart";

        const std::string path = Rig.Dir.Path;
        auto elsewhere = [&](auto action) {
            return testing::InChild([&] {
                auto engine = testing::TableEngine();
                TDataDirectory* directory = testing::QuickSession(*engine).OpenDataDirectory("", path);
                TDataCursor other(*directory);
                other.SetTableName(table);
                other.OpenCursor();
                action(other);
                return true;
            });
        };
        ASSERT_EQ(elsewhere([&](TDataCursor& other) { Fill(other, 10000, 21); }), 0);
        searchesLandWhereTheRecordsSay("after another process's inserts");
        EXPECT_EQ(cursor->GetRecordCount(), 13000);

        ASSERT_EQ(elsewhere([&](TDataCursor& other) {
                      other.SetIndexName("IndNom");
                      other.SetToBegin();
                      TRow row(other);
                      // A delete stands the cursor on the next record.
                      int32_t result = other.GetNextRecord(row.Data());
                      for (int32_t n = 0; result == 0; ++n) {
                          if (n % 130 != 0) {
                              other.DeleteRecord(row.Data());
                              result = other.GetCurRecord(row.Data(), false);
                          } else {
                              result = other.GetNextRecord(row.Data());
                          }
                      }
                  }),
                  0);
        searchesLandWhereTheRecordsSay("after another process's deletes");
        EXPECT_LT(cursor->GetRecordCount(), 300);
    }
}

TEST_F(IndexOrder, AWalkSkipsAndRepeatsNothingWhileAnotherProcessInserts) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lazy");
        const std::string table = strict ? "BdStrict" : "BdLazy";
        auto cursor = OpenNameTable(table, strict);
        Fill(*cursor, 2000, 9);
        const std::vector<TEntry> before = Entries(*cursor);
        cursor->SetIndexName("IndNom");
        cursor->SetToBegin();
        std::vector<TEntry> seen;
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
        for (int i = 0; i < 700; ++i) {
            ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
            seen.push_back(EntryOf(*cursor, record));
        }
        const std::string path = Rig.Dir.Path;
        const int child = testing::InChild([&] {
            auto engine = testing::TableEngine();
            TDataDirectory* directory = testing::QuickSession(*engine).OpenDataDirectory("", path);
            TDataCursor other(*directory);
            other.SetTableName(table);
            other.OpenCursor();
            Fill(other, 10000, 21);
            return true;
        });
        ASSERT_EQ(child, 0);
        while (cursor->GetNextRecord(record.data()) == 0) seen.push_back(EntryOf(*cursor, record));
        // In order, nothing twice, every record that was there before the other process.
        for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_TRUE(ByName(seen[i - 1], seen[i])) << i;
        std::set<int32_t> ids;
        for (const TEntry& entry : seen) ids.insert(entry.Id);
        EXPECT_EQ(ids.size(), seen.size());
        for (const TEntry& entry : before) EXPECT_EQ(ids.count(entry.Id), 1u) << entry.Id;
        // A new walk sees all of them.
        cursor->Refresh();
        EXPECT_EQ(cursor->GetRecordCount(), 12000);
        EXPECT_EQ(WalkIds(*cursor).size(), 12000u);
    }
}

}  // namespace
}  // namespace vesora
