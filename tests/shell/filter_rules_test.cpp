// The filter dialogs' conditions: the texts they build for the dialog's
// choices, and what those texts select when the engine evaluates them over a
// few rows, so that a typed text finds the rows holding it and nothing else.
#include <gtest/gtest.h>

#include "evaluation_rig.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "shell/filter_rules.h"

namespace vesora {
namespace {

using namespace PedirFiltro;

// A contact-like dataset: two text fields, a memo, and one field of each
// other kind, named after the evaluation rig's columns.
TFilterDataSet Contacts() {
    // The first member of an entry is the column name used in conditions, the second the caption,
    // the third the type that decides how a typed text is read.
    TFilterDataSet set;
    set.Fields = {{"s", "Nom", ftString},        {"s2", "Ville", ftString},   {"m", "Notes", ftMemo},
                  {"i", "Numéro", ftInteger},    {"f", "Montant", ftFloat},   {"d", "Date", ftDate},
                  {"ts", "Créé", ftDateTime},    {"t", "Heure", ftTime},      {"bo", "Actif", ftBoolean},
                  {"b", "Image", ftBlob}};
    set.HasContactLink = true;
    return set;
}

// Numbers count from 1 because 0 means all fields. An unknown name therefore also returns 0, but
// it is reported as a failure first.
int FieldNumber(const TFilterDataSet& set, const std::string& name) {
    for (std::size_t i = 0; i < set.Fields.size(); ++i)
        if (set.Fields[i].FieldName == name) return static_cast<int>(i) + 1;
    // ADD_FAILURE records the error and goes on, whereas the fatal gtest macros can only be used
    // in functions that return void.
    ADD_FAILURE() << name;
    return 0;
}

// What is not set here keeps its default: the text may stand anywhere in the field, case is
// ignored and no special box is checked.
TFilterChoice On(const TFilterDataSet& set, const std::string& field, const std::string& text,
                 TFilterOperation operation = foEqual) {
    TFilterChoice choice;
    choice.FieldIndex = FieldNumber(set, field);
    choice.Text = text;
    choice.Operation = operation;
    return choice;
}

// The expected texts are compared exactly, down to blanks and parentheses, so a harmless change in
// the way conditions are written shows up here as well.
TEST(FilterRules, ConditionTexts) {
    const TFilterDataSet set = Contacts();
    // The typed date is made with DateToStr so that it follows the format in use, while the
    // condition must have the year first whatever that format is.
    const std::string date = DateToStr(EncodeDate(2012, 12, 31));

    TFilterChoice all;
    all.Text = "abc";
    // With >= the text is compared as it stands, without like or wildcards. Being case-sensitive,
    // the test also loses its Upper, and the quote in l'eau is doubled to stay inside the literal.
    TFilterChoice caseSensitiveQuote = On(set, "s", "l'eau", foGreaterOrEqual);
    caseSensitiveQuote.CaseSensitive = true;
    // No field and no text: the field part is left out and the two box tests are joined with "or".
    TFilterChoice specialsOnly;
    specialsOnly.History = true;
    specialsOnly.Image = true;
    TFilterChoice partAndRtf = On(set, "i", "5");
    partAndRtf.RtfDocument = true;
    partAndRtf.NotSelected = true;
    // Copied after the text was set, so it differs from the first choice only by leaving out the
    // memo m.
    TFilterChoice noMemo = all;
    noMemo.NoMemoFields = true;
    TFilterChoice startsWith = On(set, "s", "ab");
    startsWith.Position = tpStart;
    TFilterChoice endsWith = On(set, "s", "ab");
    endsWith.Position = tpEnd;
    TFilterChoice exact = On(set, "s", "ab");
    exact.Position = tpExact;
    TFilterChoice emptyCaseSensitive = On(set, "s", "");
    emptyCaseSensitive.CaseSensitive = true;

    const struct {
        const char* name;
        TFilterChoice choice;
        // An empty string means the text was refused for that field. Numbers are converted and
        // written back, not copied: " 007" becomes 7 and "2,5" becomes 2.5, while "1 or 1=1" is no
        // integer and 1e999 is too large for a double, so both give nothing. A date-time is cast
        // to its date, so that one typed day covers all its hours.
        std::string expected;
    } cases[] = {
        {"all fields", all,
         "(Upper(s) like '%ABC%' escape '\\' or Upper(s2) like '%ABC%' escape '\\' or "
         "Upper(m) like '%ABC%' escape '\\')"},
        {"no memo fields", noMemo, "(Upper(s) like '%ABC%' escape '\\' or Upper(s2) like '%ABC%' escape '\\')"},
        {"quote doubled once", caseSensitiveQuote, "(s >= 'l''eau')"},
        {"date", On(set, "d", date, foLess), "(d < '2012-12-31')"},
        {"date-time as its date", On(set, "ts", date), "(cast(ts as Date) = '2012-12-31')"},
        {"oui", On(set, "bo", "oui"), "(bo = True)"},
        {"FALSE", On(set, "bo", "FALSE"), "(bo = False)"},
        {"yes/no refuses other words", On(set, "bo", "peut-être"), ""},
        {"empty text on a text field", On(set, "s", ""), "(Upper(s) = NULL)"},
        {"empty text, case-sensitive", emptyCaseSensitive, "(s = NULL)"},
        {"empty text on a number", On(set, "i", ""), "(i = NULL)"},
        {"only special boxes", specialsOnly, "((NumHistoriales > 0) or not (Imagen = NULL))"},
        {"field part, special and not", partAndRtf, "(not ((i = 5) and (not (mDocRtf = NULL))))"},
        {"starts with", startsWith, "(Upper(s) like 'AB%' escape '\\')"},
        {"ends with", endsWith, "(Upper(s) like '%AB' escape '\\')"},
        {"exact", exact, "(Upper(s) like 'AB' escape '\\')"},
        {"integer written as converted", On(set, "i", " 007"), "(i = 7)"},
        {"integer refuses SQL", On(set, "i", "1 or 1=1"), ""},
        {"float with '.'", On(set, "f", "2,5", foGreater), "(f > 2.5)"},
        {"float not finite", On(set, "f", "1e999"), ""},
        {"float nan", On(set, "f", "nan"), ""},
        {"date refuses SQL", On(set, "d", "1') or (1=1"), ""},
        {"binary never accepts text", On(set, "b", "x"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFilterCondition(set, c.choice), c.expected) << c.name;
}

TEST(FilterRules, SpecialBoxesFollowTheDataSet) {
    TFilterDataSet history = Contacts();
    history.IsHistoryTable = true;
    history.HasContactLink = false;
    history.NotesFieldName = "mNotas";
    TFilterChoice choice;
    // None of these three boxes applies to a history table without a contact link, so together
    // they give no condition and leave OK disabled, as if nothing were checked.
    choice.History = choice.EmbeddedDocument = choice.LinkedContact = true;
    EXPECT_EQ(BuildFilterCondition(history, choice), "");
    EXPECT_FALSE(FilterControls(history, choice).OkEnabled);
    // The same choice now gains two boxes that do apply. The three others stay checked and must
    // still leave no trace in the condition.
    choice.Notes = choice.Spreadsheet = true;
    EXPECT_EQ(BuildFilterCondition(history, choice), "(not (mNotas = NULL) or fHojaCalc)");
    // Over the contacts the same five boxes all count, in a fixed order. Their column names, Notas
    // among them, do not come from the field list, where the memo is called m.
    EXPECT_EQ(BuildFilterCondition(Contacts(), choice),
              "(not (Notas = NULL) or (NumHistoriales > 0) or fHojaCalc or not (BlobOle = NULL) or "
              "pContacto <> NULL)");
}

TEST(FilterRules, ControlsFollowTheChoices) {
    const TFilterDataSet set = Contacts();
    // A choice left at its defaults means all fields and no text, which selects nothing in
    // particular: the position and memo controls are usable but OK is not.
    TFilterChoice choice;
    TFilterControls controls = FilterControls(set, choice);
    EXPECT_TRUE(controls.PositionEnabled);
    EXPECT_TRUE(controls.NoMemoEnabled);
    EXPECT_FALSE(controls.OkEnabled);
    choice.Text = "x";
    EXPECT_TRUE(FilterControls(set, choice).OkEnabled);
    // A number has no text position and is no memo, so both controls go off. OK stays on without a
    // text, since that asks for NULL values.
    choice = On(set, "i", "");
    controls = FilterControls(set, choice);
    EXPECT_FALSE(controls.PositionEnabled);
    EXPECT_FALSE(controls.NoMemoEnabled);
    EXPECT_TRUE(controls.OkEnabled);
    // On a text field the position depends on the operation: "less than" compares whole values, so
    // only going back to "equal" gives it a meaning again.
    choice = On(set, "s", "", foLess);
    EXPECT_FALSE(FilterControls(set, choice).PositionEnabled);
    choice.Operation = foEqual;
    EXPECT_TRUE(FilterControls(set, choice).PositionEnabled);
}

TEST(FilterRules, Captions) {
    // The place in this list is the module number, so 2 is Adresses and 7 is ÉTÉ, which checks
    // that capitals with accents are lowered too.
    const std::vector<std::string> names = {"Aucune", "Calendrier", "Adresses", "Alarmes", "Tâches", "Fiches",
                                            "Journal", "ÉTÉ"};
    EXPECT_EQ(FilterCaption(names, 2, false), "Filtrer adresses");
    EXPECT_EQ(FilterCaption(names, 7, false), "Filtrer été");
    // The history flag wins over the number; without it, 0 would give the name Aucune.
    EXPECT_EQ(FilterCaption(names, 0, true), "Filtrer historique");
    // Number 9 lies past the eight names and must not be looked up; only the start of the caption
    // remains, with its blank.
    EXPECT_EQ(FilterCaption(names, 9, false), "Filtrer ");
}

// Each condition run by the engine over rows that should and should not match.
TEST(FilterRules, TheEngineSelectsWhatWasTyped) {
    const TFilterDataSet set = Contacts();
    TFilterChoice creme;
    creme.Text = "crème";
    creme.FieldIndex = FieldNumber(set, "s");
    TFilterChoice garcon = creme;
    garcon.Text = "garçon";
    TFilterChoice percent = creme;
    // Here % is a character to find, not a wildcard: unescaped, the search would also accept
    // "500", which is listed among the rows to refuse.
    percent.Text = "50%";
    TFilterChoice underscore = creme;
    // In a like pattern a bare _ stands for any one character, so "axb" would match if it were not
    // escaped.
    underscore.Text = "a_b";
    TFilterChoice quote = On(set, "s", "l'eau", foGreaterOrEqual);
    quote.CaseSensitive = true;
    TFilterChoice empty = On(set, "s", "");
    TFilterChoice not50 = percent;
    not50.NotSelected = true;
    // Pasted with its line break, or cut by a NUL: no quoted value of the
    // statement can hold either.
    TFilterChoice pasted = creme;
    // The row "Crème brûlée" has to match and "crème" alone must not, so the text is not cut at
    // the break: the break inside becomes one blank and the one at the end leaves nothing.
    pasted.Text = "crème\r\nbrûlée\n";
    // The length 6 is given because the string would otherwise end before the NUL: five characters
    // and the NUL itself. The condition must act as for l'eau alone.
    TFilterChoice withNul = On(set, "s", std::string("l'eau\0", 6), foGreaterOrEqual);
    withNul.CaseSensitive = true;

    struct TRow {
        const char* column;
        std::string value;  // empty: NULL
    };
    const std::string date = DateToStr(EncodeDate(2012, 12, 31));
    const struct {
        const char* name;
        TFilterChoice choice;
        std::vector<TRow> matching;
        std::vector<TRow> others;
    } cases[] = {
        {"crème", creme, {{"s", "Crème brûlée"}, {"s", "CRÈME fraîche"}}, {{"s", "creme"}, {"s", ""}}},
        {"garçon", garcon, {{"s", "Le Garçon"}}, {{"s", "garcon"}}},
        {"50%", percent, {{"s", "à 50%"}}, {{"s", "500"}, {"s", "50"}}},
        {"not 50%", not50, {{"s", "500"}}, {{"s", "à 50%"}}},
        {"pasted", pasted, {{"s", "Crème brûlée"}}, {{"s", "crème"}, {"s", "CRÈME fraîche"}}},
        {"NUL", withNul, {{"s", "l'eau"}, {"s", "m"}}, {{"s", "l'addition"}}},
        {"a_b", underscore, {{"s", "xa_by"}}, {{"s", "axb"}}},
        {"l'eau", quote, {{"s", "l'eau"}, {"s", "m"}}, {{"s", "l'addition"}, {"s", "L'EAU"}}},
        {"NULL", empty, {{"s", ""}}, {{"s", "x"}}},
        {"date", On(set, "d", date, foLess), {{"d", "2012-12-30"}}, {{"d", "2012-12-31"}, {"d", ""}}},
        {"date-time", On(set, "ts", date),
         {{"ts", "2012-12-31 00:00:00"}, {"ts", "2012-12-31 23:59:59"}}, {{"ts", "2013-01-01 00:00:00"}}},
        {"time", On(set, "t", "14:30:15", foGreaterOrEqual), {{"t", "14:30:15"}, {"t", "20:00:00"}},
         {{"t", "14:30:14"}}},
        {"yes", On(set, "bo", "Oui"), {{"bo", "1"}}, {{"bo", "0"}, {"bo", ""}}},
    };
    testing::TRig rig;
    // Puts one value in the rig. Every column is set to NULL first, so nothing from the row before
    // can satisfy a condition, and an empty value simply stays NULL.
    auto put = [&](const TRow& row) {
        rig.Clear();
        for (const auto& column : rig.Columns) rig.SetNull(column.Name);
        const std::string name = row.column;
        if (row.value.empty()) return;
        // The column name picks the setter. Names without a branch are set as text, so a case over
        // the integer or float column would need a branch of its own.
        if (name == "d") rig.SetDate(name, row.value);
        else if (name == "ts") rig.SetTimestamp(name, row.value);
        else if (name == "t") rig.SetTime(name, row.value);
        else if (name == "bo") rig.Set<int16_t>(name, row.value == "1");
        else rig.SetText(name, row.value);
    };
    for (const auto& c : cases) {
        const std::string condition = BuildFilterCondition(set, c.choice);
        // A refused choice leaves nothing to compile, so this ends the whole test instead of going
        // on to the next case.
        ASSERT_FALSE(condition.empty()) << c.name;
        // Compiled once per case and then evaluated for each row: the tree reads the values the
        // rig holds at that moment.
        TExpTree tree = rig.Compile(condition);
        for (const TRow& row : c.matching) {
            put(row);
            EXPECT_TRUE(rig.Holds(*tree)) << c.name << ": " << condition << " on " << row.value;
        }
        for (const TRow& row : c.others) {
            put(row);
            EXPECT_FALSE(rig.Holds(*tree)) << c.name << ": " << condition << " on " << row.value;
        }
    }
}

TEST(FilterRules, CategoryConditions) {
    EXPECT_EQ(BuildCategoryCondition({3, 7}, true, false),
              "(SUBSTRING(ATRIBUTOS FROM 3 FOR 1) = '1' AND SUBSTRING(ATRIBUTOS FROM 7 FOR 1) = '1')");
    // With no category the result is empty even when negated, so no "not" is left around an empty
    // pair of parentheses.
    EXPECT_EQ(BuildCategoryCondition({}, true, true), "");
    // Evaluated over category texts: with "all", both must be set.
    const struct {
        bool all, notSelected;
        // Character 3 and character 7 of the text stand for the two categories. "0010000" has only
        // the third set, so it is found by "or", missed by "and" and missed by the negated "or".
        // An empty text has neither and is found by the negation.
        std::vector<std::string> found;
    } cases[] = {
        {true, false, {"0010001"}},
        {false, false, {"0010001", "0010000", "0000001"}},
        {false, true, {"0000000", ""}},
    };
    const std::vector<std::string> rows = {"0010001", "0010000", "0000001", "0000000", ""};
    testing::TRig rig;
    for (const auto& c : cases) {
        std::string condition = BuildCategoryCondition({3, 7}, c.all, c.notSelected);
        // The condition is run over the rig's text column s instead. 9 is the length of ATRIBUTOS,
        // and the loop ends because the new name does not contain the old one.
        for (std::size_t at; (at = condition.find("ATRIBUTOS")) != std::string::npos;)
            condition.replace(at, 9, "s");
        TExpTree tree = rig.Compile(condition);
        std::vector<std::string> found;
        for (const std::string& row : rows) {
            rig.SetText("s", row);
            if (rig.Holds(*tree)) found.push_back(row);
        }
        // Comparing the whole list catches a row wrongly found as well as a row missed.
        EXPECT_EQ(found, c.found) << condition;
    }
}

}  // namespace
}  // namespace vesora
