// Searches of the active index: full, partial and nearest keys, equal values
// ordered by RecordID, the exact search of a record's key, Locate through an
// index or by a scan of the view, the checks verify and repair use on a tree
// of several levels, and the read-ahead advice of both orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/text_routines.h"
#include "platform/os/utf8_text.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

constexpr uint32_t French = 0x040C;

// Nombre (case-sensitive index), Apellido (case-insensitive index), Edad
// (unique index).
TTableDefinition People() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Apellido", TYPE_STRING, 20),
                         Field(3, "Edad", TYPE_INTEGER)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.Indexes[2] = IndexDef("IndApellido", {2}, false, true);
    definition.Indexes[3] = IndexDef("IndEdad", {3}, true);
    definition.SecondaryIndexCount = 3;
    definition.IndexPageSize = 1024;
    return definition;
}

class IndexSearch : public ::testing::Test {
protected:
    IndexSearch() : Rig(French) {
        Rig.Create("BdGente", People());
        Cursor = Rig.Open("BdGente");
        const char* rows[][2] = {{"Marta", "Durand"}, {"Mario", "dupont"}, {"Marcos", "Émond"},
                                 {"Ana", "Dupont"},   {"Zoe", "Martin"},   {"Mario", "Petit"}};
        int32_t age = 10;
        for (const auto& r : rows) {
            TRow row(*Cursor);
            row.Text("Nombre", r[0]).Text("Apellido", r[1]).Int("Edad", age);
            age += 10;
            Cursor->AppendRecord(row.Data());
        }
    }
    TRow Key(const char* field, const std::string& text) {
        TRow row(*Cursor);
        row.Text(field, text);
        return row;
    }
    std::string Current(const char* field = "Nombre") {
        TRow row(*Cursor);
        if (Cursor->GetCurRecord(row.Data(), false) != 0) return "<none>";
        return row.GetText(field);
    }

    TRecordRig Rig;
    std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(IndexSearch, FullPartialAndNearestKeys) {
    struct Case {
        const char* Index;
        const char* Text;  // a name, or an age as digits
        int16_t Partial;
        bool Nearest;
        bool Found;
        const char* Lands;  // the current record's name afterwards
        int32_t Age = 0;    // its age, where two share a name
    } cases[] = {
        // IndNombre: Ana, Marcos, Mario (20), Mario (60), Marta, Zoe. A
        // search of a non-unique index is partial and goes to the nearest key.
        {"IndNombre", "Mario", 0, false, true, "Mario", 20},  // equal names: the smaller RecordID first
        {"IndNombre", "Mar", 3, false, true, "Marcos"},       // the first key beginning with "Mar"
        {"IndNombre", "Mart", 4, false, true, "Marta"},
        {"IndNombre", "Marz", 4, false, false, "Zoe"},
        {"IndNombre", "Maria", 0, false, false, "Mario", 20},
        {"IndNombre", "Zzz", 0, true, false, "Zoe"},  // beyond every key: the last record
        // A unique index with its whole key: exact unless nearest is asked.
        {"IndEdad", "30", 0, false, true, "Marcos"},
        {"IndEdad", "35", 0, false, false, "Marcos"},  // a miss: the cursor stays
        {"IndEdad", "35", 0, true, false, "Ana"},
        {"IndEdad", "99", 0, true, false, "Mario", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Index) + " " + c.Text);
        Cursor->SetIndexName(c.Index);
        TRow key(*Cursor);
        if (std::string(c.Index) == "IndEdad")
            key.Int("Edad", std::stoi(c.Text));
        else
            key.Text("Nombre", c.Text);
        TRow found(*Cursor);
        // A partial length alone makes the first field partial.
        const int32_t fields = c.Partial > 0 ? 0 : 1;
        EXPECT_EQ(Cursor->FindKey(false, key.Data(), found.Data(), c.Partial, c.Nearest, fields), c.Found);
        EXPECT_EQ(Current(), c.Lands);
        if (c.Age != 0) {
            EXPECT_EQ(found.GetInt("Edad"), c.Age);
        }
    }
    Cursor->SetIndexName("IndNombre");
    // Nothing to search for: false, and the cursor does not move.
    EXPECT_FALSE(Cursor->FindKey(false, nullptr, nullptr, 0, false, 1));
    EXPECT_EQ(Current(), "Mario");
    // The exact search of a record's key (its fields, without the
    // tie-break of a non-unique index), and the nearest one.
    Cursor->SetToBegin();
    TRow found(*Cursor);
    EXPECT_TRUE(Cursor->FindByRecordKey(Key("Nombre", "Marta").Data(), found.Data()));
    EXPECT_EQ(found.GetInt("Edad"), 10);
    EXPECT_FALSE(Cursor->FindByRecordKey(Key("Nombre", "Mart").Data(), found.Data()));
    EXPECT_FALSE(Cursor->FindNearest(Key("Nombre", "Mar").Data(), 1));
    EXPECT_EQ(Current(), "Marcos");
    Cursor->SetIndexName("IndEdad");
    TRow age(*Cursor);
    age.Int("Edad", 50);
    EXPECT_TRUE(Cursor->FindNearest(age.Data(), 1));
    EXPECT_EQ(Current(), "Zoe");
}

TEST_F(IndexSearch, LocateUsesAnIndexThatServesElseScansTheView) {
    Cursor->SetIndexName("IndNombre");
    struct Case {
        const char* What;
        uint16_t Field;
        std::string Value;
        bool CaseInsensitive;
        int16_t Partial;
        bool Found;
        const char* Lands;  // Apellido of the record found, or where the cursor stays
    } cases[] = {
        {"unique index", 3, "", false, 0, true, "Émond"},
        {"case-insensitive index", 2, "DUPONT", true, 0, true, "dupont"},
        {"case-sensitive request skips that index", 2, "Dupont", false, 0, true, "Dupont"},
        {"accents do not count", 2, "emond", true, 0, true, "Émond"},
        {"partial", 2, "mar", true, 3, true, "Martin"},
        // Through the active index: the cursor stays on the nearest key.
        {"another case on a case-sensitive index", 1, "mario", false, 0, false, "dupont"},
        {"case-blind on a case-sensitive index", 1, "mario", true, 0, true, "dupont"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Stand on the last record, to see a miss keep it.
        TRow last(*Cursor);
        Cursor->SetToEnd();
        ASSERT_EQ(Cursor->GetPriorRecord(last.Data()), 0);
        TRow values(*Cursor);
        if (c.Field == 3)
            values.Int("Edad", 30);
        else
            values.Text(c.Field == 1 ? "Nombre" : "Apellido", c.Value);
        const std::array<uint16_t, 128> fields{c.Field};
        TRow found(*Cursor);
        EXPECT_EQ(Cursor->Locate(1, fields.data(), found.Data(), c.Partial, c.CaseInsensitive, values.Data()), c.Found);
        EXPECT_EQ(Current("Apellido"), c.Lands);
        if (c.Found) {
            EXPECT_EQ(found.GetText("Apellido"), c.Lands);
        }
        EXPECT_EQ(Cursor->GetIndexNumber(), 1);
    }
    // Two fields, the second NULL in the values: a record with that field NULL.
    TRow values(*Cursor);
    values.Text("Nombre", "Ana");
    const std::array<uint16_t, 128> both{1, 2};
    EXPECT_FALSE(Cursor->Locate(2, both.data(), nullptr, 0, false, values.Data()));
    EXPECT_FALSE(Cursor->Locate(1, both.data(), nullptr, 0, false, nullptr));
}

// Locate of accented texts, whole or by their first characters (counted in
// characters), finds the same records whichever road it takes: through a
// case-sensitive index, through a case-insensitive one, or by a scan of a
// field no index has. Under the French locale accents never count; under
// locale 0 every byte does.
TEST(LocateAccentedTexts, EveryRoadFindsWhatTheLocaleMatches) {
    const char* const names[] = {"Eb", "école", "Écolier", "Ecume", "Zèbre"};
    struct Case {
        uint32_t Locale;
        const char* Text;
        bool CaseInsensitive;
        bool Partial;
        std::vector<std::string> Matches;  // the records Locate may land on; none: a miss
    } cases[] = {
        {French, "é", false, true, {"école"}},
        {French, "e", false, true, {"école"}},
        {French, "É", false, true, {"Eb", "Écolier", "Ecume"}},
        {French, "Éc", false, true, {"Écolier", "Ecume"}},
        {French, "ecol", false, true, {"école"}},
        {French, "é", true, true, {"Eb", "école", "Écolier", "Ecume"}},
        {French, "ÉCOL", true, true, {"école", "Écolier"}},
        {French, "ecole", false, false, {"école"}},
        {French, "ÉCOLE", true, false, {"école"}},
        {French, "écol", false, false, {}},
        {French, "zebre", false, true, {}},
        {0, "é", false, true, {"école"}},
        {0, "É", false, true, {"Écolier"}},
        {0, "e", false, true, {}},
        {0, "ecol", true, true, {}},
        {0, "écol", false, true, {"école"}},
        {0, "Éc", true, true, {"école", "Écolier"}},
        {0, "école", false, false, {"école"}},
        {0, "ecole", true, false, {}},
    };
    for (const uint32_t locale : {French, 0u}) {
        TRecordRig rig(locale);
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nom", TYPE_STRING, 20), Field(2, "NomSansCasse", TYPE_STRING, 20),
                             Field(3, "NomLibre", TYPE_STRING, 20)};
        definition.Indexes[1] = IndexDef("IndNom", {1});
        definition.Indexes[2] = IndexDef("IndNomSansCasse", {2}, false, true);
        definition.SecondaryIndexCount = 2;
        definition.IndexPageSize = 1024;
        rig.Create("BdNoms", definition);
        auto cursor = rig.Open("BdNoms");
        for (const char* name : names) {
            TRow row(*cursor);
            row.Text("Nom", name).Text("NomSansCasse", name).Text("NomLibre", name);
            cursor->AppendRecord(row.Data());
        }
        for (const Case& c : cases) {
            if (c.Locale != locale) continue;
            for (const char* field : {"Nom", "NomSansCasse", "NomLibre"}) {
                SCOPED_TRACE(std::to_string(locale) + " " + c.Text + (c.CaseInsensitive ? " case-blind " : " ") +
                             (c.Partial ? "partial " : "whole ") + field);
                TRow values(*cursor);
                values.Text(field, c.Text);
                const std::array<uint16_t, 1> number{static_cast<uint16_t>(cursor->GetFieldDescByName(field).FieldNo)};
                const auto partial = static_cast<int16_t>(c.Partial ? Utf8Length(c.Text) : 0);
                TRow found(*cursor);
                const bool hit =
                    cursor->Locate(1, number.data(), found.Data(), partial, c.CaseInsensitive, values.Data());
                EXPECT_EQ(hit, !c.Matches.empty());
                if (hit && !c.Matches.empty()) {
                    EXPECT_NE(std::find(c.Matches.begin(), c.Matches.end(), found.GetText("Nom")), c.Matches.end())
                        << found.GetText("Nom");
                }
            }
        }
    }
}

TEST_F(IndexSearch, TheTreeChecksOfVerifyFindEveryKeyOnSeveralLevels) {
    // Enough keys for a tree of three levels on pages of 1,024 bytes.
    for (int32_t i = 0; i < 1500; ++i) {
        TRow row(*Cursor);
        row.Text("Nombre", "Nom " + std::to_string(i % 300)).Text("Apellido", "A").Int("Edad", 1000 + i);
        Cursor->AppendRecord(row.Data());
    }
    const int32_t count = Cursor->GetTableRecordCount();
    for (const int32_t index : {0, 1, 3}) {
        SCOPED_TRACE(index);
        Cursor->SetIndexNumber(index);
        EXPECT_TRUE(Cursor->VerifySubtree(Cursor->GetRootPage(index), nullptr, count));
        EXPECT_FALSE(Cursor->VerifySubtree(Cursor->GetRootPage(index), nullptr, count + 1));
        TRow row(*Cursor);
        Cursor->SetToBegin();
        int32_t checked = 0;
        std::array<uint8_t, MaxKeySize> key{};
        while (Cursor->GetNextRecord(row.Data()) == 0) {
            Cursor->BuildKey(row.Data(), key.data());
            const int32_t number = Cursor->GetPhysicalRecNo();
            EXPECT_TRUE(Cursor->KeyExistsForRecord(key.data(), number));
            if (checked % 97 == 0) {
                EXPECT_FALSE(Cursor->KeyExistsForRecord(key.data(), number == 1 ? 2 : 1));
                EXPECT_TRUE(Cursor->KeyExists(key.data()));
            }
            ++checked;
        }
        EXPECT_EQ(checked, count);
    }
}

TEST_F(IndexSearch, ReadAheadFollowsRunsOfConsecutiveRecords) {
    // Natural order: slots 1 .. 6, the fourth deleted.
    Cursor->SetIndexNumber(NoIndex);
    TRow row(*Cursor);
    Cursor->SetToBegin();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
    Cursor->DeleteRecord(row.Data());
    Cursor->SetToBegin();
    ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
    ASSERT_EQ(Cursor->GetPhysicalRecNo(), 1);
    // A gap of one slot is looked across when limit div 4 + 1 allows it:
    // the run covers slots 1 to 6.
    EXPECT_EQ(Cursor->GetCursorReadAhead(100, DirectionForward), 6);
    EXPECT_EQ(Cursor->GetCursorReadAhead(2, DirectionForward), 2);
    EXPECT_EQ(Cursor->GetCursorReadAhead(100, DirectionBackward), 1);
    // Index order: the entries whose record numbers run on from the current one.
    Cursor->SetIndexNumber(PrimaryIndex);
    Cursor->SetToBegin();
    ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
    EXPECT_EQ(Cursor->CountConsecutiveRecords(100, DirectionForward), 3);
    EXPECT_EQ(Cursor->CountConsecutiveRecords(2, DirectionForward), 2);
}

// A case-insensitive index walks its texts in the order the case-blind
// comparison of filters gives them, also for letters whose capitals are
// tricky (dotless and dotted i, superscripts, ligatures, sharp s).
TEST_F(IndexSearch, ACaseInsensitiveIndexWalksInTheOrderOfCaseBlindComparisons) {
    const char* words[] = {"Yılmaz", "Yilmaz", "YILMAZ", "İzmir", "izmir", "Mᵐᵉ", "Mme", "MME", "mme",
                           "œuvre", "Oeuvre", "ŒUVRE", "straße", "STRASSE", "Strasse", "ﬁn", "fin", "FIN",
                           "École", "ecole", "Ecole", "Øre", "ore", "ÿ", "Y", "nº", "No", "NO"};
    int32_t age = 1000;
    for (const char* word : words) {
        TRow row(*Cursor);
        row.Text("Nombre", "x").Text("Apellido", word).Int("Edad", age++);
        Cursor->AppendRecord(row.Data());
    }
    Cursor->SetIndexName("IndApellido");
    std::vector<std::pair<std::string, int32_t>> walked;
    for (const auto& record : testing::WalkForward(*Cursor)) {
        TRow row(*Cursor);
        row.Bytes = record;
        walked.emplace_back(row.GetText("Apellido"), row.RecordID());
    }
    ASSERT_EQ(walked.size(), std::size(words) + 6);
    for (std::size_t i = 1; i < walked.size(); ++i) {
        const int order = vdblb::CompareByLocale(French, walked[i - 1].first, walked[i].first, true);
        EXPECT_LE(order, 0) << walked[i - 1].first << " before " << walked[i].first;
        // Equal texts keep the order of their RecordIDs.
        if (order == 0) {
            EXPECT_LT(walked[i - 1].second, walked[i].second) << walked[i].first;
        }
    }
}

// Keys of integer fields compare as the values they hold: a NULL before
// every value (after, in a descending field), negative before positive, a
// descending field reversed, the next field and then the RecordID deciding
// ties; over the first field alone, its value alone decides.
TEST(IntegerKeys, CompareAsTheirValuesInEachFieldsDirection) {
    const struct {
        const char* What;
        std::vector<uint16_t> Fields;
        bool Unique;
        std::vector<bool> Descending;
    } cases[] = {
        {"one field", {1}, false, {}},
        {"one field, unique", {1}, true, {}},
        {"one field, descending", {1}, false, {true}},
        {"two fields", {1, 2}, false, {}},
        {"two fields, the second descending", {1, 2}, true, {false, true}},
        {"two fields, the first descending", {1, 2}, false, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TRecordRig rig;
        TTableDefinition definition;
        definition.Fields = {Field(1, "Uno", TYPE_INTEGER), Field(2, "Dos", TYPE_INTEGER)};
        definition.Indexes[1] = IndexDef("IndUnoDos", c.Fields, c.Unique, false, c.Descending);
        definition.SecondaryIndexCount = 1;
        rig.Create("BdEnteros", definition);
        auto cursor = rig.Open("BdEnteros", true);
        cursor->SetActiveIndex(1);

        // A value of a field: NULL, or one of a few values around 0 and the ends.
        struct TValues {
            std::array<std::optional<int32_t>, 2> Field;
            int32_t Id;
        };
        const std::optional<int32_t> picks[] = {std::nullopt, INT32_MIN, -70000, -1, 0, 1, 255, 256, 70000, INT32_MAX};
        std::mt19937 random(static_cast<uint32_t>(c.Fields.size() * 10 + c.Descending.size()));
        std::vector<TValues> rows;
        for (int32_t id = 1; id <= 200; ++id)
            rows.push_back({{picks[random() % std::size(picks)], picks[random() % std::size(picks)]},
                            static_cast<int32_t>(random() % 5)});
        auto keyOf = [&](const TValues& values) {
            TRow row(*cursor);
            for (std::size_t f = 0; f < 2; ++f) {
                const std::string name = f == 0 ? "Uno" : "Dos";
                if (values.Field[f])
                    row.Int(name, *values.Field[f]);
                else
                    row.Null(name);
            }
            TDataCursor::SetRecordID(row.Data(), values.Id);
            std::vector<uint8_t> key(static_cast<std::size_t>(cursor->GetKeySize()));
            cursor->BuildKey(row.Data(), key.data());
            return key;
        };
        // The order the values must have, field by field in the index's order.
        auto expected = [&](const TValues& a, const TValues& b, std::size_t fields, bool tieBreak) {
            for (std::size_t i = 0; i < fields; ++i) {
                const std::size_t f = c.Fields[i] - 1u;
                const bool descending = i < c.Descending.size() && c.Descending[i];
                // NULL sorts as the lowest value; a descending field reverses all.
                const int64_t x = a.Field[f] ? int64_t{*a.Field[f]} : INT64_MIN;
                const int64_t y = b.Field[f] ? int64_t{*b.Field[f]} : INT64_MIN;
                if (x != y) return (x < y) != descending ? -1 : 1;
            }
            if (!tieBreak || a.Id == b.Id) return 0;
            return a.Id < b.Id ? -1 : 1;
        };
        const int32_t firstField = 1 + 4;
        for (const TValues& a : rows) {
            const std::vector<uint8_t> keyA = keyOf(a);
            for (std::size_t j = 0; j < rows.size(); j += 7) {
                const TValues& b = rows[j];
                const std::vector<uint8_t> keyB = keyOf(b);
                ASSERT_EQ(cursor->CompareKeys(keyA.data(), keyB.data(), cursor->GetKeySize()),
                          expected(a, b, c.Fields.size(), !c.Unique));
                ASSERT_EQ(cursor->CompareKeys(keyA.data(), keyB.data(), firstField), expected(a, b, 1, false));
            }
        }
    }
}

// A key sought in a page measures its texts once for the whole search; each
// comparison must still answer as Compare does, whether the key length takes
// the text whole or ends inside it, for NULLs, case, accents, a text that
// begins another, and a descending field, under the French locale and bytes.
TEST(TextKeys, ASoughtKeyComparesAsCompareAtEveryLength) {
    const struct {
        const char* What;
        uint32_t Locale;
        std::vector<uint16_t> Fields;
        bool Unique;
        bool CaseInsensitive;
        std::vector<bool> Descending;
    } cases[] = {
        {"one text", French, {1}, false, false, {}},
        {"one text, case ignored", French, {1}, false, true, {}},
        {"text then number, unique", French, {1, 2}, true, false, {}},
        {"number then descending text", French, {2, 1}, false, false, {false, true}},
        {"one text, bytes", 0, {1}, false, false, {}},
    };
    const std::optional<std::string> texts[] = {std::nullopt, "",       "a",        "A",       "é",
                                                "e",          "Dupont", "dupond",   "Dupont ", "Émond",
                                                "emond",      "Durand", "Dupontel", "zoé",     "Zoe"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TRecordRig rig(c.Locale);
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nom", TYPE_STRING, 12), Field(2, "Num", TYPE_INTEGER)};
        definition.Indexes[1] = IndexDef("IndNom", c.Fields, c.Unique, c.CaseInsensitive, c.Descending);
        definition.SecondaryIndexCount = 1;
        rig.Create("BdNoms", definition);
        auto cursor = rig.Open("BdNoms", true);
        cursor->SetActiveIndex(1);
        const TKeyLayout& layout = cursor->GetKeyLayout();

        std::vector<std::vector<uint8_t>> keys;
        int32_t id = 0;
        for (const auto& text : texts)
            for (int32_t number : {-1, 7}) {
                TRow row(*cursor);
                if (text)
                    row.Text("Nom", *text);
                else
                    row.Null("Nom");
                row.Int("Num", number);
                TDataCursor::SetRecordID(row.Data(), ++id % 3);
                std::vector<uint8_t> key(static_cast<std::size_t>(layout.KeySize()));
                layout.Build(row.Data(), key.data());
                keys.push_back(key);
            }
        // Every length: within a null byte, within a text (by characters),
        // at each field's end and past the key.
        for (int32_t n = 0; n <= layout.KeySize() + 1; ++n)
            for (const auto& sought : keys) {
                TKeyLayout::TSought prepared;
                layout.Prepare(sought.data(), n, prepared);
                for (const auto& entry : keys)
                    ASSERT_EQ(layout.CompareSought(entry.data(), prepared),
                              layout.Compare(entry.data(), sought.data(), n))
                        << "n " << n;
            }
    }
}

}  // namespace
}  // namespace vesora
