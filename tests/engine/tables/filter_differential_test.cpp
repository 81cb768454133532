// Filters against plain evaluation: random tables (random indexes, NULLs,
// free slots, French or byte order) and random conditions; the records a
// filtered cursor shows, in its order, must be exactly those of its range
// whose prepared condition, evaluated record by record without any index,
// holds. Records written through the filtered cursor must keep its view
// right without a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/filter_preparation.h"
#include "platform/os/date_time.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora::testing {
namespace {

// The Windows locale identifier for French; 0 stands for byte order in the cases below.
constexpr uint32_t French = 1036;

// Chosen to fall close together or apart by collation: the same name in other cases and accents,
// ligatures, names that begin other names (Mar, Marc, Marcel), and an apostrophe that Quote must
// double.
const std::vector<std::string> Names = {"Martin", "martin", "MARTIN", "Marc",   "Émile",  "émile",  "Emile",
                                        "Zoé",    "zoe",    "_x",     "Ab",     "ab",     "b",      "Ñandú",
                                        "O'Brien", "Œuvre", "oeuvre", "Straße", "Mar",    "Marcel"};
const std::vector<std::string> Cities = {"Paris", "paris", "Lyon", "Évry", "Nice", "Zürich", "lyon"};
const std::vector<std::string> Words = {"le",    "chat",   "noir",  "mange",   "la",      "souris", "The",
                                        "cat",   "chien",  "école", "Élan",    "elan",    "a",      "is",
                                        "l'arbre", "saut-de-mouton", "Chat", "noirâtre", "chaton"};
const std::vector<std::string> Prefixes = {"Ma", "ma", "É", "é", "Z", "O", "S", "_", "Mar"};

// The seed decides the table, its indexes and records, and the conditions and edits, so a failing
// case can be run again by its seed.
struct TCase {
    uint32_t Seed;
    uint32_t Locale;
};

class FilterDifferential : public ::testing::TestWithParam<TCase> {
protected:
    // The one source of chance for a test. Adding, dropping or moving a draw changes what follows
    // for every seed, including those picked for a certain situation. The standard doesn't fix
    // what a distribution makes of the generator's numbers, so another library may give another
    // run.
    std::mt19937 Random{GetParam().Seed};

    // Gives 0 to n - 1. n must be at least 1, since a distribution from 0 to -1 is undefined.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    bool Chance(int percent) { return Pick(100) < percent; }
    // Returns a reference into the list, which must not be empty or a temporary.
    template <typename T>
    const T& OneOf(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
    }

    // Doubles the apostrophes inside, as a filter's text needs: O'Brien becomes 'O''Brien'.
    static std::string Quote(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            quoted += c;
            if (c == '\'') quoted += '\'';
        }
        return quoted + "'";
    }

    // Each index is there by chance, so the same condition meets tables where an index can serve
    // it and others where none can. There may be no secondary index at all, or up to seven.
    TTableDefinition Definition() {
        TTableDefinition d;
        d.Fields = {Field(1, "Name", TYPE_STRING, 12),   Field(2, "City", TYPE_STRING, 8),
                    Field(3, "Age", TYPE_INTEGER),        Field(4, "Score", TYPE_FLOAT),
                    Field(5, "Born", TYPE_DATE),          Field(6, "Active", TYPE_BOOLEAN),
                    Field(7, "Notes", TYPE_STRING, 60),   Field(8, "Memo", TYPE_BLOB, 0, SUBTYPE_MEMO)};
        d.IndexPageSize = 1024;
        int count = 0;
        // Counting before use puts the first index in slot 1 and leaves no gaps, so count is both
        // the last slot used and the number of secondary indexes.
        auto add = [&](const std::string& name, std::vector<uint16_t> fields, bool ci, bool desc) {
            d.Indexes[++count] = IndexDef(name, std::move(fields), false, ci, {desc});
        };
        if (Chance(70)) add("IndName", {1}, Chance(50), Chance(25));
        if (Chance(30)) add("IndNameCase", {1}, Chance(50), false);
        if (Chance(70)) add("IndAge", {3}, false, Chance(25));
        if (Chance(50)) add("IndCity", {2, 1}, Chance(50), false);
        if (Chance(50)) add("IndScore", {4}, false, false);
        if (Chance(50)) add("IndBorn", {5}, false, Chance(30));
        if (Chance(30)) add("IndActive", {6}, false, false);
        d.SecondaryIndexCount = count;
        // Notes and Memo go into the text index, the two fields the TEXTSEARCH conditions ask
        // about.
        d.Indexes[TextIndex].FieldNumbers[0] = 7;
        d.Indexes[TextIndex].FieldNumbers[1] = 8;
        return d;
    }

    std::string RandomText(int words) {
        std::string text;
        for (int i = 0; i < words; ++i) text += (i == 0 ? "" : (Chance(20) ? ", " : " ")) + OneOf(Words);
        return text;
    }

    // Serves new and existing rows alike. Fields 1 to 7 get a new value or NULL, but one time in
    // four the memo isn't touched, so an edited record may keep its old one. The memo is left open
    // in the cursor: callers save the record first and then call FreeAllBlobs.
    void FillRecord(TDataCursor& cursor, TRow& row) {
        auto maybeNull = [&](const std::string& field) {
            if (!Chance(12)) return false;
            row.Null(field);
            return true;
        };
        if (!maybeNull("Name")) row.Text("Name", OneOf(Names));
        if (!maybeNull("City")) row.Text("City", OneOf(Cities));
        // Ages run from -3 to 40, the same range Number draws from, so comparisons often meet
        // equal values and both ends.
        if (!maybeNull("Age")) row.Int("Age", Pick(44) - 3);
        if (!maybeNull("Score")) {
            // From -50.00 to 50.00 in hundredths. The constants in conditions are whole or end in
            // .5, so most scores fall between them.
            const double score = (Pick(10001) - 5000) / 100.0;
            cursor.SetFieldValue(4, row.Data(), reinterpret_cast<const uint8_t*>(&score));
        }
        if (!maybeNull("Born")) {
            // One of 800 days from 1 January 2000, so up to 10 March 2002; Date draws its
            // constants from the same days.
            const int32_t day = DateTimeToTimeStamp(EncodeDate(2000, 1, 1)).Date + Pick(800);
            cursor.SetFieldValue(5, row.Data(), reinterpret_cast<const uint8_t*>(&day));
        }
        if (!maybeNull("Active")) {
            const int16_t active = Chance(50) ? 1 : 0;
            cursor.SetFieldValue(6, row.Data(), reinterpret_cast<const uint8_t*>(&active));
        }
        if (!maybeNull("Notes")) row.Text("Notes", RandomText(1 + Pick(5)));
        if (!Chance(25)) {
            const std::string memo = RandomText(1 + Pick(12));
            cursor.OpenBlob(8, row.Data(), BlobWrite);
            // An edited record may hold a longer memo already. Without cutting it to nothing
            // first, the end of the old text would stay behind the new one.
            cursor.TruncateBlob(8, row.Data(), false, 0);
            cursor.WriteBlob(8, row.Data(), false, 0, static_cast<int32_t>(memo.size()),
                             reinterpret_cast<const uint8_t*>(memo.data()));
        }
    }

    // --- Random conditions ---------------------------------------------------------------------------

    std::string NameConstant() {
        // Three times in ten the constant is a short beginning such as Ma or É, which mostly
        // equals no stored name and falls between index keys.
        if (Chance(70)) return OneOf(Names);
        return OneOf(Prefixes);
    }
    std::string Number() { return std::to_string(Pick(44) - 3); }
    std::string Score() { return std::to_string(Pick(101) - 50) + (Chance(50) ? ".5" : ""); }
    std::string Date() {
        const TDateTime day = EncodeDate(2000, 1, 1) + Pick(800);
        int y = 0, m = 0, d = 0;
        DecodeDate(day, y, m, d);
        char text[16];
        // Ten characters, two quotes and the closing zero make 13, which fits the 16 of the
        // buffer.
        std::snprintf(text, sizeof text, "'%04u-%02u-%02u'", y, m, d);
        return text;
    }
    std::string Op() {
        static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
        return OneOf(ops);
    }

    // Picks one of 26 forms with equal chance, the last through default. They mix conditions an
    // index range can answer with others it can't answer directly: functions on a column,
    // arithmetic, a pattern that starts with %, constant truths and the record number.
    std::string Atom() {
        switch (Pick(26)) {
            case 0: return "Name " + Op() + " " + Quote(NameConstant());
            // The constant stands on the left here and in the Age form below, so the comparison
            // has to be turned around: 5 < Age means Age > 5.
            case 1: return Quote(NameConstant()) + " " + Op() + " Name";
            case 2: return "Name " + std::string(Chance(50) ? "=" : "<>") + " " + Quote(OneOf(Prefixes) + "*");
            case 3: return "Name LIKE " + Quote(OneOf(Prefixes) + "%");
            case 4: return "Name NOT LIKE " + Quote("%" + OneOf(Prefixes) + "%");
            case 5: return "UPPER(Name) " + Op() + " UPPER(" + Quote(NameConstant()) + ")";
            case 6: return "LOWER(City) " + Op() + " LOWER(" + Quote(OneOf(Cities)) + ")";
            case 7: return "Age " + Op() + " " + Number();
            case 8: return Number() + " " + Op() + " Age";
            case 9: return "Age IN (" + Number() + ", " + Number() + ", " + Number() + ")";
            case 10: return "Age NOT IN (" + Number() + ", " + Number() + ")";
            case 11: return "Age BETWEEN " + Number() + " AND " + Number();
            case 12: return "Age NOT BETWEEN " + Number() + " AND " + Number();
            case 13: return "Name BETWEEN " + Quote(NameConstant()) + " AND " + Quote(NameConstant());
            // The bounds are drawn separately, so the lower one may be the greater, as in BETWEEN
            // 20 AND 5.
            case 14: return "Name IN (" + Quote(NameConstant()) + ", " + Quote(NameConstant()) + ")";
            case 15: return std::string(Chance(50) ? "Age" : "Name") + (Chance(50) ? " IS NULL" : " IS NOT NULL");
            case 16: return "Score " + Op() + " " + Score();
            case 17: return "Born " + Op() + " " + Date();
            case 18: return std::string("Active = ") + (Chance(50) ? "TRUE" : "FALSE");
            case 19: return "TEXTSEARCH(" + Quote(OneOf(Words)) + " IN " + (Chance(50) ? "Notes" : "Memo") + ")";
            case 20: return "TEXTSEARCH(" + Quote(OneOf(Words) + " " + OneOf(Words)) + " IN Memo)";
            // The cut is by bytes, not characters. It's right for these words: école gives é,
            // which takes two bytes, and a gives itself. A new word with an accented second letter
            // would be cut inside that letter.
            case 21: return "TEXTSEARCH(" + Quote(OneOf(Words).substr(0, 2) + "*") + " IN Notes)";
            case 22: return "Age + 1 " + Op() + " " + Number();
            case 23: return "City " + Op() + " " + Quote(OneOf(Cities));
            case 24: return Chance(50) ? "1 = 1" : "1 = 0";
            default: return "RecordID " + Op() + " " + std::to_string(Pick(200));
        }
    }

    // At each level four times in ten a plain form ends the branch, and at depth 3 it must, so a
    // condition has at most eight of them. AND takes two of the four draws, since it is where
    // several indexes can narrow a view together. The parentheses keep the tree as drawn, whatever
    // the precedence of the operators.
    std::string Condition(int depth) {
        if (depth >= 3 || Chance(40)) return Atom();
        switch (Pick(4)) {
            case 0: return "NOT (" + Condition(depth + 1) + ")";
            case 1: return "(" + Condition(depth + 1) + ") OR (" + Condition(depth + 1) + ")";
            default: return "(" + Condition(depth + 1) + ") AND (" + Condition(depth + 1) + ")";
        }
    }
};

// The prepared condition evaluated record by record, the oracle.
class TPlainFilter {
public:
    // Takes the text through the steps a filter needs, in order: parse, resolve and verify, turn
    // the comparison, prepare with the options. A bad condition throws EVdbEngineError from here,
    // which the random test uses to expect the same of AddFilter.
    TPlainFilter(TDataCursor& cursor, const std::string& text, const TAddFilterOptions& options) : Cursor(cursor) {
        TDataEngine& engine = cursor.GetSession().Engine();
        TExpressionParser parser(engine);
        parser.ErrorCode = VDB_INVALIDFILTER;
        parser.Context = "filter expression";
        parser.Query = &cursor;
        parser.SetText(text, 1, 1);
        parser.NextToken();
        TExpTree tree = parser.ParseExpression(pfPredicates);
        TExpressionVerifier verifier(engine);
        verifier.ErrorCode = VDB_INVALIDFILTER;
        verifier.Context = "filter expression";
        // Must be set before Verify, which needs the types and field numbers that Resolve puts
        // into the columns.
        verifier.SetColumnResolver(&cursor, &Resolve);
        verifier.Verify(*tree, true, true);
        // As a cursor takes a filter's text: a comparison at the root (under
        // unary operators at most) with the column only on its right is
        // turned around first, so that the options apply to it.
        TExpToken* node = tree.get();
        while (node->Kind == ekUnaryOperator && node->Left != nullptr) node = node->Left.get();
        // The test for a comparison relies on the codes from opEqual to opLessOrEqual lying side
        // by side. 'Marc' < Name becomes Name > 'Marc', also under NOT, but a comparison below an
        // AND or OR is left alone, as is one with columns on both sides.
        if (node->Kind == ekBinaryOperator && node->Code >= opEqual && node->Code <= opLessOrEqual && node->Left && node->Right &&
            !vdblb::ContainsColumnReference(node->Left.get()) && vdblb::ContainsColumnReference(node->Right.get()))
            vdblb::MirrorComparison(*node);
        // The locale is the cursor's own here and in Passes, so constants are prepared and records
        // judged under the same collation.
        Tree = vdblb::PrepareFilterTree(engine, *tree, &cursor, &TDataCursor::ReadFilterColumn,
                                        static_cast<uint32_t>(cursor.GetLocaleID()), options.CaseInsensitive,
                                        options.NoPartialCompare);
    }

    // The evaluation writes its result into the root of the tree, so each call overwrites the last
    // one's. A NULL result, as Age > 5 gives for a record without an age, counts as not passing
    // and is checked before the value is read.
    bool Passes(const uint8_t* record) {
        vdblb::EvaluateExpression(Cursor.GetSession().Engine(), *Tree, record, &Cursor, &TDataCursor::ReadFilterColumn,
                                  static_cast<uint32_t>(Cursor.GetLocaleID()));
        if (Tree->IsNull) return false;
        int16_t value = 0;
        // The boolean is a two-byte integer in a raw buffer; copying it avoids any demand on
        // alignment.
        std::memcpy(&value, Tree->Value.get(), 2);
        return value != 0;
    }

private:
    // Static, because the verifier takes a plain function and hands back the cursor as context.
    // Returning false reports a name the table doesn't have.
    static bool Resolve(void* context, TExpToken& column) {
        auto& cursor = *static_cast<TDataCursor*>(context);
        const TFieldDesc* field = cursor.Table()->FindFieldDescByName(column.Name);
        if (field == nullptr) return false;
        column.FieldNumber = static_cast<int16_t>(field->FieldNo);
        column.DataType = field->DataType;
        column.SubType = field->SubType;
        column.SetDataSize(field->DataType == TYPE_BLOB ? 0 : field->DataSize);
        column.Scale = field->Scale;
        column.Query = &cursor;
        return true;
    }

    // Held by reference, and the columns of the tree point to it as well, so the cursor must
    // outlive the filter.
    TDataCursor& Cursor;
    TExpTree Tree;
};

// Record IDs are enough to compare two walks: equal lists mean the same records in the same order,
// and a failure prints short numbers instead of raw bytes.
std::vector<int32_t> Ids(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<int32_t> ids;
    for (const auto& record : records) ids.push_back(TDataCursor::GetRecordID(record.data()));
    return ids;
}

// Four cursors share one table: writer fills it, plain serves the oracle and supplies range
// bounds, ranged walks the same index and range without a filter, and filtered is the one under
// test.
TEST_P(FilterDifferential, TheViewIsWhatPlainEvaluationOfEveryRecordGives) {
    // The sorted key list serves the small views when the threshold allows all.
    TRecordRig rig(GetParam().Locale, {.FilterIndexThreshold = static_cast<uint8_t>(Chance(50) ? 100 : 1)});
    rig.Create("BdPrueba", Definition());
    auto writer = rig.Open("BdPrueba");
    const int records = 120 + Pick(150);
    for (int i = 0; i < records; ++i) {
        TRow row(*writer);
        FillRecord(*writer, row);
        writer->AppendRecord(row.Data());
        // After the append, as the memo written by FillRecord must still be open when the record
        // is saved.
        writer->FreeAllBlobs(true, true);
    }
    // Free slots among the records.
    for (int i = 0; i < records / 8; ++i) {
        // A try that finds no record deletes nothing, so there may be fewer free slots than tries.
        // At most an eighth of the records goes, so the count given to Pick stays above zero.
        writer->SetToRecNo(1 + Pick(writer->GetRecordCount()));
        TRow row(*writer);
        if (writer->GetCurRecord(row.Data(), false) == 0) writer->DeleteRecord(row.Data());
    }
    auto plain = rig.Open("BdPrueba");
    plain->SetIndexNumber(NoIndex);
    auto filtered = rig.Open("BdPrueba");
    const int32_t indexCount = filtered->GetSecondaryIndexCount();

    int optimised = 0;
    int checked = 0;
    for (int round = 0; round < 150; ++round) {
        const std::string text = Condition(0);
        TAddFilterOptions options;
        options.CaseInsensitive = Chance(20);
        options.NoPartialCompare = Chance(20);
        options.EstimateCosts = Chance(50);
        SCOPED_TRACE(text + (options.CaseInsensitive ? " [ci]" : "") + (options.NoPartialCompare ? " [whole]" : ""));

        // The view's order and range: an index, natural order, maybe a range.
        const int choice = Pick(indexCount + 2);
        // Numbers 0 to indexCount are taken as index numbers, and one more stands for natural
        // order. With three secondary indexes Pick(5) gives 0 to 4, and 4 means NoIndex.
        const int32_t index = choice == indexCount + 1 ? NoIndex : choice;
        filtered->SetIndexNumber(index);
        // Opened anew in each round, so no range from an earlier round is left on it.
        auto ranged = rig.Open("BdPrueba");
        ranged->SetIndexNumber(index);
        if (index != NoIndex && index != PrimaryIndex && Chance(40)) {
            std::vector<std::vector<uint8_t>> all = WalkForward(*plain);
            if (all.size() >= 2) {
                auto low = all[static_cast<std::size_t>(Pick(static_cast<int>(all.size())))];
                auto high = all[static_cast<std::size_t>(Pick(static_cast<int>(all.size())))];
                // The bounds are drawn separately, so low may sort after high. Both cursors get
                // the same pair, so they must agree on the range, even an empty one.
                filtered->SetRange(false, low.data(), 1, high.data(), 1);
                ranged->SetRange(false, low.data(), 1, high.data(), 1);
            }
        }
        std::unique_ptr<TPlainFilter> oracle;
        // A condition the oracle refuses must be refused by the cursor too. Such a round ends here
        // and isn't counted as checked.
        try {
            oracle = std::make_unique<TPlainFilter>(*plain, text, options);
        } catch (const EVdbEngineError&) {
            EXPECT_THROW(filtered->AddFilter(text, options), EVdbEngineError);
            continue;
        }
        TFilter* filter = filtered->AddFilter(text, options);
        if (filter->OptimizeLevel != OptimizeNone) ++optimised;
        filtered->ActivateFilter(filter);

        // Walks the table anew at each call, so the same lambda gives the right answer again after
        // the edits below. The order comes from ranged, the verdict from the oracle.
        auto expected = [&] {
            std::vector<int32_t> ids;
            for (const auto& record : WalkForward(*ranged))
                if (oracle->Passes(record.data())) ids.push_back(TDataCursor::GetRecordID(record.data()));
            return ids;
        };
        std::vector<int32_t> want = expected();
        std::vector<int32_t> got = Ids(WalkForward(*filtered));
        // Stops the test at the first wrong view, since the edits that follow would build on it.
        ASSERT_EQ(got, want);
        EXPECT_EQ(filtered->GetRecordCount(), static_cast<int32_t>(want.size()));
        // The walk back takes its own path through the index; reversed, it must give the same
        // list.
        std::vector<int32_t> backward = Ids(WalkBackward(*filtered));
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, want);
        ++checked;

        // Writes through the filtered cursor keep its view.
        if (Chance(40) && !want.empty()) {
            // The first record of the view is edited, one is appended and the last is deleted. An
            // edit may move a record in the index or take it out of the view, and the new one may
            // not pass at all, so each write can change both membership and order.
            filtered->SetToBegin();
            TRow row(*filtered);
            ASSERT_EQ(filtered->GetNextRecord(row.Data()), 0);
            filtered->GetCurRecord(row.Data(), true);
            FillRecord(*filtered, row);
            filtered->ModifyRecord(row.Data());
            // The memo of the edited row is released before the next row opens its own.
            filtered->FreeAllBlobs(true, true);
            TRow added(*filtered);
            FillRecord(*filtered, added);
            filtered->AppendRecord(added.Data());
            filtered->FreeAllBlobs(true, true);
            // Asked again, because the edit may have taken the only record out of the view.
            if (filtered->GetRecordCount() > 0) {
                filtered->SetToEnd();
                TRow last(*filtered);
                if (filtered->GetPriorRecord(last.Data()) == 0) filtered->DeleteRecord(last.Data());
            }
            // The filter isn't activated again before this walk, so the view must have been kept
            // right by the writes themselves.
            ASSERT_EQ(Ids(WalkForward(*filtered)), expected());
        }
        // filtered lives through all the rounds, so its filter has to go before the next condition
        // is added.
        filtered->DropFilter(filter);
        if (filtered->IsRangeActive()) filtered->ResetRange();
    }
    // Guards against a test that proves nothing: of the 150 rounds more than 100 must have
    // compared views, and more than 20 must have used an optimised filter.
    EXPECT_GT(checked, 100);
    EXPECT_GT(optimised, 20);
}

// A walk in index order under a filter whose index range bounds it starts
// and stops at the range's ends: the records it shows, in both directions,
// must be those a walk of the whole index shows when each record is judged
// plainly. Texts that collate together but differ in bytes, case and
// accents, a Czech "ch" (a letter of its own, after "h"), NULL and empty
// names, the largest characters, ranges that are empty, conditions joined by
// AND; under byte order, French and Czech, on ascending, case-blind and
// descending indexes.
TEST(PrefixWalks, ShowWhatAPlainWalkOfTheWholeIndexShows) {
    // The Windows locale identifier for Czech.
    constexpr uint32_t Czech = 1029;
    // Each group sits at the edge of a prefix range. In Czech, Ch sorts after Hz, away from Ci and
    // Cz. Names that end in the largest characters check the upper bound: Ma followed by one of
    // them still begins with Ma and must not be cut off.
    const std::vector<std::string> names = {
        "Cha", "Chata", "chata", "CH", "Ch", "Cz", "Ci", "Hana", "hz", "Hz", "Ía", "Iz", "ía", "Ivan",
        "Mar", "mar", "MAR", "Marc", "Márc", "Marcel", "Mb", "Ma", "Œuvre", "Oeuvre", "Ñu", "Nz", "Zoé",
        "\xF4\x8F\xBF\xBF", "Ma\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF", "Ma\xEF\xBF\xBF", ""};
    // Besides plain prefixes there are ranges without records (Q%, Z to A), two ranges on the same
    // name that overlap or exclude each other (Ma% with Mar%, Ma% with Mb), a second condition the
    // index can't judge (Age), and negations, where the matching records lie on both sides of a
    // gap.
    const std::vector<std::string> conditions = {
        "Name LIKE 'Ch%'", "Name LIKE 'C%'", "Name LIKE 'H%'", "Name LIKE 'Ma%'", "Name LIKE 'mar%'",
        "Name LIKE 'Í%'", "Name LIKE 'Q%'", "Name LIKE '\xF4\x8F\xBF\xBF%'", "Name LIKE 'Ma\xEF\xBF\xBF%'",
        "Name LIKE 'O%'", "Name = 'Marc'", "Name = 'Mar*'", "Name = ''", "Name BETWEEN 'Ch' AND 'I'",
        "Name BETWEEN 'Z' AND 'A'", "Name > 'M'", "Name <= 'Ch'", "Name < 'D'", "Name LIKE 'Ma%' AND Age > 20",
        "Age > 20 AND Name LIKE 'C%'", "Name LIKE 'Ma%' AND Name LIKE 'Mar%'", "Name LIKE 'Ma%' AND Name = 'Mb'",
        "(Name LIKE 'Ma%' OR Name LIKE 'H%') AND Age > 3", "Name NOT LIKE 'Ma%'", "NOT (Name LIKE 'C%')",
        "Name <> 'Marc' AND Name LIKE 'M%'", "Name NOT LIKE 'Ma%' AND Name LIKE 'M%'"};
    struct TIndexKind {
        const char* Label;
        bool CaseInsensitive;
        bool Descending;
    };
    const TIndexKind kinds[] = {{"ascending", false, false}, {"case-blind", true, false}, {"descending", false, true}};
    // Nine tables, one for each locale and kind of index, and each takes 27 conditions with and
    // without regard to case.
    for (const uint32_t locale : {0u, French, Czech}) {
        for (const TIndexKind& kind : kinds) {
            TRecordRig rig(locale);
            TTableDefinition d;
            d.Fields = {Field(1, "Name", TYPE_STRING, 12), Field(2, "Age", TYPE_INTEGER)};
            d.IndexPageSize = 1024;
            d.Indexes[1] = IndexDef("IndName", {1}, false, kind.CaseInsensitive, {kind.Descending});
            d.SecondaryIndexCount = 1;
            rig.Create("BdPrefijos", d);
            auto writer = rig.Open("BdPrefijos");
            // Every name three times, and NULL names, over several index pages.
            int32_t age = 0;
            // 32 names and one NULL, three times over, make 99 records with ages 1 to 99. Equal
            // names thus lie next to each other in the index with different ages: Age > 20 drops
            // the first copy of Marcel, which is 20, and keeps the first Ma, which is 22.
            for (int copy = 0; copy < 3; ++copy) {
                for (const std::string& name : names) {
                    TRow row(*writer);
                    row.Text("Name", name).Int("Age", ++age);
                    writer->AppendRecord(row.Data());
                }
                TRow row(*writer);
                row.Null("Name").Int("Age", ++age);
                writer->AppendRecord(row.Data());
            }
            auto plain = rig.Open("BdPrefijos");
            // The same index as the filtered cursor, so the expected list comes out in its order,
            // but without a filter to bound the walk.
            plain->SetIndexNumber(1);
            auto filtered = rig.Open("BdPrefijos");
            filtered->SetIndexNumber(1);
            for (const std::string& text : conditions) {
                // The option is tried against each kind of index, so a case-blind condition also
                // meets an index that tells case apart, and the other way round.
                for (const bool caseInsensitive : {false, true}) {
                    SCOPED_TRACE(text + " locale " + std::to_string(locale) + ", " + kind.Label +
                                 (caseInsensitive ? " [ci]" : ""));
                    TAddFilterOptions options;
                    options.CaseInsensitive = caseInsensitive;
                    TPlainFilter oracle(*plain, text, options);
                    std::vector<int32_t> want;
                    for (const auto& record : WalkForward(*plain))
                        if (oracle.Passes(record.data())) want.push_back(TDataCursor::GetRecordID(record.data()));
                    TFilter* filter = filtered->AddFilter(text, options);
                    filtered->ActivateFilter(filter);
                    EXPECT_EQ(Ids(WalkForward(*filtered)), want);
                    std::vector<int32_t> backward = Ids(WalkBackward(*filtered));
                    std::reverse(backward.begin(), backward.end());
                    EXPECT_EQ(backward, want);
                    // The count must agree with the walk, and not with the size of the table or of
                    // the index range alone.
                    EXPECT_EQ(filtered->GetRecordCount(), static_cast<int32_t>(want.size()));
                    // The cursor is used again for the next condition, which must not be joined
                    // with this one.
                    filtered->DropFilter(filter);
                }
            }
        }
    }
}

// Seed 9 meets a case-blind comparison written with its column on the right
// under NOT; seed 38 edits a record through an index-ordered view whose leaf
// copy an edit that changes no key must not leave behind.
INSTANTIATE_TEST_SUITE_P(Tables, FilterDifferential,
                         ::testing::Values(TCase{1, 0}, TCase{2, French}, TCase{3, 0}, TCase{4, French},
                                           TCase{5, French}, TCase{6, 0}, TCase{9, 0}, TCase{38, French}),
                         [](const auto& info) {
                             // Gives names such as Seed9Bytes or Seed38French. GoogleTest needs
                             // them unique and made of letters and digits; any locale other than 0
                             // is called French here, so a third locale would need a name of its
                             // own.
                             return "Seed" + std::to_string(info.param.Seed) +
                                    (info.param.Locale == 0 ? "Bytes" : "French");
                         });

}  // namespace
}  // namespace vesora::testing
