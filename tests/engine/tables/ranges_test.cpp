// Ranges against a plain scan: a comparison of an index's first field with a
// value (=, <>, <, >, <=, >=, BETWEEN, NOT BETWEEN; texts whole and over a
// partial length; NULL values; ascending and descending fields), turned into
// bound keys, selects exactly the records that the same comparison picks
// when every record is looked at. Texts compare as the reference does: under
// the French collation, accents ignored, a NULL text as the empty one below
// every other. Also the record counts and walks of SetRange.
#include <algorithm>
#include <memory>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include "engine/core/records_bitmap.h"
#include "engine/expression/expression_codes.h"
#include "platform/os/utf8_text.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

// The table's language and the ICU locale in TCollation have to stay the same language, because
// the test compares the engine's key order with ICU's order text by text.
constexpr uint32_t French = 0x040C;

// Many of the words differ only in accents, in case, or in "œ" against "oe", so that plain byte
// order would give wrong answers. "cote", "côte" and "coté" count as equal here, while "Cote"
// equals them only where case is ignored.
const char* const Words[] = {"éclair", "Eclair", "école", "Ecole", "cote",   "côte",   "coté",  "Cote",
                             "Émile",  "emile", "zèbre", "Zebre", "œuvre",  "Oeuvre", "ça",    "garçon",
                             "Garcon", "mûr",   "mur",   "Mur",   "ère",    "pêche",  "péché", "peche",
                             "Pécher", "abbé",  "Abbe",  "bébé",  "Bebert", "cœur",   "coeur", "Dupont"};

// The reference order for texts, taken from ICU and not from the engine's keys, so that a mistake
// in key building cannot hide in both sides of a comparison.
class TCollation {
public:
    explicit TCollation(bool caseLevel) {
        UErrorCode status = U_ZERO_ERROR;
        Collator.reset(icu::Collator::createInstance(icu::Locale("fr", "FR"), status));
        Collator->setStrength(icu::Collator::PRIMARY);
        // Primary strength drops accents and case together; the case level brings case back
        // without the accents. With it on, "cote" equals "côte" but not "Cote"; with it off, all
        // three are equal.
        Collator->setAttribute(UCOL_CASE_LEVEL, caseLevel ? UCOL_ON : UCOL_OFF, status);
    }
    int Compare(const std::string& a, const std::string& b) const {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = Collator->compareUTF8(a, b, status);
        return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    }

private:
    std::unique_ptr<icu::Collator> Collator;
};

// One record as the scan sees it. A NULL name is held as "" and a NULL age as 0, which is also a
// real age, so AgeNull has to be looked at before Age.
struct TRecordValues {
    int32_t Id;
    bool NameNull;
    std::string Name;
    bool AgeNull;
    int32_t Age;
};

// Builds the table anew for each test, fills it with 600 records and keeps their values in
// Records, against which the tests check what the cursor selects through an index.
class Ranges : public ::testing::Test {
protected:
    Ranges() : Rig(French) {
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nom", TYPE_STRING, 30), Field(2, "Edad", TYPE_INTEGER)};
        // No index is unique, since names and ages repeat many times over 600 records. The
        // case-insensitive and descending variants cover the same two fields, so the same
        // comparisons can be run through differently ordered keys.
        definition.Indexes[1] = IndexDef("IndNom", {1});
        definition.Indexes[2] = IndexDef("IndNomMaj", {1}, false, true);
        definition.Indexes[3] = IndexDef("IndNomDesc", {1}, false, false, {true});
        definition.Indexes[4] = IndexDef("IndEdad", {2});
        definition.Indexes[5] = IndexDef("IndEdadDesc", {2}, false, false, {true});
        definition.SecondaryIndexCount = 5;
        definition.IndexPageSize = 1024;
        Rig.Create("BdRangos", definition);
        Cursor = Rig.Open("BdRangos");
        // A fixed seed with plain remainders gives the same rows on every run, so a failing case
        // can be repeated.
        std::mt19937 random(13);
        for (int i = 0; i < 600; ++i) {
            TRow row(*Cursor);
            // About one record in nine gets no name, and independently about one in nine no age,
            // which supplies the NULL cases.
            if (random() % 9 != 0) {
                std::string name = Words[random() % std::size(Words)];
                // One name in four or so gets a digit, as in "cote7", so that there are texts
                // which begin like a whole word but are longer than it.
                if (random() % 4 == 0) name += std::to_string(random() % 10);
                row.Text("Nom", name);
            }
            // Ages run from 0 - 5 = -5 to 39 - 5 = 34, so keys of negative numbers have to sort
            // below those of positive ones too.
            if (random() % 9 != 0) row.Int("Edad", static_cast<int32_t>(random() % 40) - 5);
            Cursor->AppendRecord(row.Data());
        }
        // The values are read back from the table instead of being noted while appending, because
        // the tests identify records by the RecordID the stored record carries.
        for (const auto& record : testing::WalkForward(*Cursor)) {
            TRow row(*Cursor);
            row.Bytes = record;
            Records.push_back({row.RecordID(), row.IsNull("Nom"), row.IsNull("Nom") ? "" : row.GetText("Nom"),
                               row.IsNull("Edad"), row.IsNull("Edad") ? 0 : row.GetInt("Edad")});
        }
    }

    // The RecordIDs of the records whose first-field key lies between the bounds.
    std::set<int32_t> Collected(const std::vector<uint8_t>& lower, const std::vector<uint8_t>& upper) {
        TRecordsBitmap bitmap;
        // The bitmap is sized from the table's block count before the range is collected into it.
        // Its bits stand for record positions, not RecordIDs, hence the lookup of each record
        // below.
        bitmap.SetSize(Cursor->Table()->GetDataBlockCount());
        Cursor->CollectRangeRecords(lower.data(), upper.data(), bitmap);
        std::set<int32_t> ids;
        // The loop has no step of its own: FindNextSetBit moves record on to the next set bit and
        // ends the loop when there is none.
        for (int32_t record = 0; bitmap.FindNextSetBit(record, 1);) {
            TRecord* slot = nullptr;
            EXPECT_TRUE(Cursor->GetRecordBlock(record, DirectionNone, slot));
            ids.insert(slot->GetRecordID());
            // The RecordID is copied out before the block is given back; slot must not be used
            // after this.
            Cursor->ReleaseRecordBlock(slot);
        }
        return ids;
    }

    // Builds the key of a row holding just the values that fill sets. BuildKey is told no index,
    // so the wanted one must have been chosen with SetIndexName before. The buffer has the full
    // MaxKeySize because BuildRangeKeys later changes the key in place.
    std::vector<uint8_t> KeyOfValue(const std::function<void(TRow&)>& fill) {
        TRow row(*Cursor);
        fill(row);
        std::vector<uint8_t> key(MaxKeySize, 0);
        Cursor->BuildKey(row.Data(), key.data());
        return key;
    }

    // Declared before Cursor so that it is destroyed after it: the cursor goes while its rig still
    // exists.
    TRecordRig Rig;
    std::unique_ptr<TDataCursor> Cursor;
    std::vector<TRecordValues> Records;
};

// The first n characters of a text (all of it for n = 0).
std::string Leading(const std::string& text, int32_t n) { return n > 0 ? Utf8Left(text, static_cast<std::size_t>(n)) : text; }

TEST_F(Ranges, ComparisonsBecomeBoundsThatSelectWhatAScanSelects) {
    // Text and CaseInsensitive repeat what the fixture's index definitions say. If the two
    // disagree, the scan compares by another rule than the index.
    struct TIndexCase {
        const char* Index;
        bool Text;
        bool CaseInsensitive;
    } indexes[] = {{"IndNom", true, false},
                   {"IndNomMaj", true, true},
                   {"IndNomDesc", true, false},
                   {"IndEdad", false, false},
                   {"IndEdadDesc", false, false}};
    const uint8_t ops[] = {opEqual, opNotEqual, opLess, opGreater, opLessOrEqual, opGreaterOrEqual, opBetween,
                           opNotBetween};
    std::mt19937 random(17);
    int checked = 0;
    for (const TIndexCase& index : indexes) {
        Cursor->SetIndexName(index.Index);
        // The case level is the opposite of the index's flag: an index that ignores case needs a
        // reference that ignores it.
        const TCollation collation(!index.CaseInsensitive);
        // Read after SetIndexName, as the key layout belongs to the chosen index.
        const int32_t fieldKeySize = Cursor->GetKeyLayout().Field(0).Size;
        for (const uint8_t op : ops) {
            // On IndNomMaj the odd trials 1, 3, 5 and 7 use partial lengths 2, 1, 3 and 2;
            // elsewhere the whole value counts. Trial 7 of opEqual looks for NULL, on that index
            // together with a partial length.
            for (int trial = 0; trial < 8; ++trial) {
                // Partial lengths only where the order groups texts by their
                // beginning: without case, where a shorter beginning never
                // sorts after a longer one.
                const int32_t partial = index.Text && index.CaseInsensitive && trial % 2 == 1 ? 1 + trial % 3 : 0;
                const bool nullValue = trial == 7 && op == opEqual;
                // Both texts and both numbers are drawn even if the case needs one of them, so the
                // random sequence advances equally in every trial whatever the index or operator.
                std::string text[2] = {Words[random() % std::size(Words)], Words[random() % std::size(Words)]};
                // "œuvre" cut to one character would still collate as the two letters "oe", so
                // operands with that letter are replaced where a partial length applies.
                if (partial > 0)
                    for (std::string& word : text)
                        if (word.find("œ") != std::string::npos) word = "coeur";
                int32_t number[2] = {static_cast<int32_t>(random() % 40) - 5, static_cast<int32_t>(random() % 40) - 5};
                const bool between = op == opBetween || op == opNotBetween;
                if (between) {
                    // BETWEEN needs its operands in ascending order of value, on descending
                    // indexes as well. They are ordered by the collation over the compared
                    // beginning, since bytes would put "Zebre" before "abbé".
                    if (index.Text && collation.Compare(Leading(text[0], partial), Leading(text[1], partial)) > 0)
                        std::swap(text[0], text[1]);
                    if (!index.Text && number[0] > number[1]) std::swap(number[0], number[1]);
                }
                auto keyOf = [&](int which) {
                    return KeyOfValue([&](TRow& row) {
                        if (nullValue)
                            row.Null(index.Text ? "Nom" : "Edad");
                        else if (index.Text)
                            row.Text("Nom", text[which]);
                        else
                            row.Int("Edad", number[which]);
                    });
                };
                std::vector<uint8_t> lower = keyOf(0);
                // With a single operand both bounds start as the same key, and BuildRangeKeys
                // turns them into the two ends the operator needs. Note that it takes the upper
                // key before the lower one.
                std::vector<uint8_t> upper = between ? keyOf(1) : keyOf(0);
                Cursor->BuildRangeKeys(op, index.Text ? TYPE_STRING : TYPE_INTEGER, false, nullValue, upper.data(),
                                       lower.data(), partial, fieldKeySize);
                std::set<int32_t> selected = Collected(lower, upper);
                // One pair of bounds cannot describe the two sides of an exclusion. The keys
                // therefore enclose the excluded records, and the selection is what remains: NOT
                // BETWEEN 3 AND 8 collects ages 3 to 8 and keeps all others, NULL ages included.
                const bool complement = op == opNotEqual || op == opNotBetween;
                if (complement) {
                    std::set<int32_t> all;
                    for (const TRecordValues& r : Records) all.insert(r.Id);
                    for (int32_t id : selected) all.erase(id);
                    selected = all;
                }
                // The same comparison record by record.
                std::set<int32_t> scanned;
                for (const TRecordValues& r : Records) {
                    const bool isNull = index.Text ? r.NameNull : r.AgeNull;
                    int c0 = 0;
                    int c1 = 0;
                    if (index.Text) {
                        // A NULL text is the empty one, below every other.
                        const std::string value = Leading(r.Name, partial);
                        c0 = nullValue ? (isNull ? 0 : 1) : collation.Compare(value, Leading(text[0], partial));
                        c1 = collation.Compare(value, Leading(text[1], partial));
                    } else if (nullValue) {
                        c0 = isNull ? 0 : 1;
                    } else {
                        // A NULL age counts as below any number. For "< 8" that gives c0 = -1 and
                        // a pass, which the check after the switch takes back; for NOT BETWEEN 3
                        // AND 8 the pass stands, as the complement keeps such records too.
                        c0 = isNull ? -1 : (r.Age < number[0] ? -1 : (r.Age > number[0] ? 1 : 0));
                        c1 = isNull ? -1 : (r.Age < number[1] ? -1 : (r.Age > number[1] ? 1 : 0));
                    }
                    bool pass = false;
                    switch (op) {
                    case opEqual: pass = c0 == 0; break;
                    case opNotEqual: pass = c0 != 0; break;
                    case opLess: pass = c0 < 0; break;
                    case opGreater: pass = c0 > 0; break;
                    case opLessOrEqual: pass = c0 <= 0; break;
                    case opGreaterOrEqual: pass = c0 >= 0; break;
                    case opBetween: pass = c0 >= 0 && c1 <= 0; break;
                    case opNotBetween: pass = !(c0 >= 0 && c1 <= 0); break;
                    }
                    // An integer range keeps NULLs outside, except through a complement.
                    if (!index.Text && isNull && !nullValue && !complement) pass = false;
                    if (pass) scanned.insert(r.Id);
                }
                // A letter that collates as two ("œ" as "oe") can stand astride
                // the cut of a partial text: the range then holds it although its
                // first characters differ. Such names stay out of partial trials.
                if (partial > 0) {
                    for (const TRecordValues& r : Records) {
                        if (r.Name.find("œ") == std::string::npos) continue;
                        selected.erase(r.Id);
                        scanned.erase(r.Id);
                    }
                }
                SCOPED_TRACE(std::string(index.Index) + " op " + std::to_string(op) + " " +
                             (index.Text ? text[0] + " / " + text[1] : std::to_string(number[0]) + " / " +
                                                                          std::to_string(number[1])) +
                             " partial " + std::to_string(partial) + (nullValue ? " NULL" : ""));
                EXPECT_EQ(selected, scanned);
                ++checked;
            }
        }
    }
    // Guards against loops that skip cases: 5 indexes, 8 operators and 8 trials make 320
    // comparisons.
    EXPECT_EQ(checked, 5 * 8 * 8);
}

TEST_F(Ranges, SetRangeCountsWalksAndNumbersTheRecordsBetweenItsBounds) {
    Cursor->SetIndexName("IndEdad");
    struct Case {
        int32_t Low;
        int32_t High;
    } cases[] = {{0, 10}, {-5, -5}, {30, 34}, {35, 100}, {10, 0}, {-100, 100}};
    for (const Case& c : cases) {
        TRow low(*Cursor);
        TRow high(*Cursor);
        low.Int("Edad", c.Low);
        high.Int("Edad", c.High);
        Cursor->SetRange(false, low.Data(), 1, high.Data(), 1);
        std::vector<int32_t> expected;
        for (const TRecordValues& r : Records)
            if (!r.AgeNull && r.Age >= c.Low && r.Age <= c.High) expected.push_back(r.Id);
        SCOPED_TRACE(std::to_string(c.Low) + " .. " + std::to_string(c.High));
        EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int32_t>(expected.size()));
        std::vector<int32_t> walked;
        for (const auto& record : testing::WalkForward(*Cursor)) walked.push_back(TDataCursor::GetRecordID(record.data()));
        // The walk follows the age index, while expected follows Records, so the walked IDs are
        // sorted first. The comparison thus needs Records to be in ascending order of RecordID.
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, expected);
        if (expected.empty()) {
            EXPECT_TRUE(Cursor->IsBof() && Cursor->IsEof());
        } else {
            // Record numbers count within the range, not the table: with 40 records inside, number
            // 40 can be reached and 41 is refused.
            EXPECT_TRUE(Cursor->SetToRecNo(static_cast<int32_t>(expected.size())));
            EXPECT_FALSE(Cursor->SetToRecNo(static_cast<int32_t>(expected.size()) + 1));
        }
    }
    // Without an end the upper key is all zeros: on a non-unique index that
    // leaves nothing inside.
    TRow low(*Cursor);
    low.Int("Edad", 0);
    Cursor->SetRange(false, low.Data(), 1, nullptr, 0);
    EXPECT_EQ(Cursor->GetRecordCount(), 0);
    // Lifting the range brings back the whole table, including the records with a NULL age that no
    // range above contained.
    Cursor->ResetRange();
    EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int32_t>(Records.size()));
}

}  // namespace
}  // namespace vesora
