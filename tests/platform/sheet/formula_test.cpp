// Formulas: typed text to value on a small sheet, the texts shown back,
// references moved by inserted and deleted rows and columns, and the walks
// that must end (loops, deep nesting, long chains); LibreOffice computing
// the same formulas from our files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/sheet/evaluator.h"
#include "platform/sheet/formula.h"
#include "platform/sheet/workbook.h"
#include "platform/sheet/xls_file.h"

namespace vesora::sheet {
namespace {

// A1..A5 = 1, 2, "x", (blank), 4; B1 = "3" as text; C1 = TRUE.
TWorkbook SmallBook() {
    // At takes the row first and then the column, both counted from zero, so At(4, 0) is A5 and
    // At(0, 1) is B1. A4 is never touched and stays blank; expected values elsewhere rest on that
    // gap, such as COUNTA(A1:A5) giving 4.
    TWorkbook book;
    TSheet& s = book.Sheet(0);
    s.At(0, 0).Value = TValue::Of(1.0);
    s.At(1, 0).Value = TValue::Of(2.0);
    s.At(2, 0).Value = TValue::Of(std::string("x"));
    s.At(4, 0).Value = TValue::Of(4.0);
    s.At(0, 1).Value = TValue::Of(std::string("3"));
    s.At(0, 2).Value = TValue::Bool(true);
    return book;
}

// The formula parser turns the cell name into coordinates: "=F1" yields one reference token whose
// First holds row 0, column 5. The name must therefore be a single plain reference, or
// ParseFormula throws. Only Formula is set here, so the cell has no fresh value until Recalculate
// runs.
void Put(TWorkbook& book, const std::string& cell, const std::string& text) {
    TFormula ref = ParseFormula("=" + cell);
    TCellRef at = ref.Tokens.at(0).First;
    book.Sheet(0).At(at.Row, at.Col).Formula = std::make_shared<TFormula>(ParseFormula(text));
}

// Find does not create the cell, and one that is absent reads as an empty string, so a missing
// result shows up as a failed comparison and not as a null dereference.
std::string Shown(const TWorkbook& book, int row, int col) {
    const TCell* c = book.Sheet(0).Find(row, col);
    return c ? DisplayText(c->Value) : "";
}

// Text counts differently by where it comes from. Inside a reference, SUM skips it: SUM(A1,B1) is
// 1 although B1 holds "3". Written as an argument it is converted, so SUM(1,"3") is 4 and
// SUM(1,"z") is #VALUE!. Operators convert too, which makes B1+1 equal 4 and A3+1 an error.
TEST(Formulas, EvaluateOnASmallSheet) {
    // Unary minus binds tighter than the power, so -2^2 is (-2)^2 = 4, and powers group from the
    // left: (2^3)^2 = 64. Halves round away from zero, and MOD takes the sign of the divisor. A
    // comma between digits depends on its surroundings: 10/4*1,5 reads a decimal and gives 3,75,
    // SOMME(1,5) has two arguments and gives 6, while moyenne(A1;A2;1,5) already separates with
    // ";" and averages 1, 2 and 1.5.
    struct { const char* Formula; const char* Expected; } cases[] = {
        {"=SUM(A1:A5)", "7"},            {"=AVERAGE(A1:A5)", "2,3333333333333335"},
        {"=COUNT(A1:A5)", "3"},          {"=COUNTA(A1:A5)", "4"},
        {"=MAX(A1:A5)", "4"},            {"=MIN(A1:A5)", "1"},
        {"=MIN(A3:A4)", "0"},            {"=AVERAGE(A3:A4)", "#DIV/0!"},
        {"=SUM(A1,B1)", "1"},            {"=SUM(1,\"3\")", "4"},
        {"=SUM(1,\"z\")", "#VALUE!"},    {"=COUNT(1,\"3\",\"z\")", "2"},
        {"=1+2*3", "7"},                 {"=(1+2)*3", "9"},
        {"=-2^2", "4"},                  {"=2^3^2", "64"},
        {"=10/4", "2,5"},                {"=1/0", "#DIV/0!"},
        {"=A3+1", "#VALUE!"},            {"=B1+1", "4"},
        {"=A4+1", "1"},                  {"=A4", "0"},
        {"=\"a\"&A1&\"b\"", "a1b"},      {"=A1<A2", "VRAI"},
        {"=\"B\"=\"b\"", "VRAI"},        {"=1<\"a\"", "VRAI"},
        {"=IF(A1>0,\"oui\",\"non\")", "oui"}, {"=IF(A1>5;1)", "FAUX"},
        {"=ROUND(2.345,2)", "2,35"},     {"=ROUND(-2.5,0)", "-3"},
        {"=ROUND(1234,-2)", "1200"},     {"=MOD(-3,2)", "1"},
        {"=MOD(1,0)", "#DIV/0!"},        {"=SQRT(-1)", "#NUM!"},
        {"=SQRT(16)", "4"},              {"=ABS(-2)", "2"},
        {"=INT(-1.5)", "-2"},            {"=AND(C1,1>2)", "FAUX"},
        {"=OR(A3:A4)", "#VALUE!"},       {"=NOT(0)", "VRAI"},
        {"=#DIV/0!+1", "#DIV/0!"},       {"=SUM(A1:A5)+#N/A", "#N/A"},
        {"=5%", "0,05"},                 {"=LEN(\"abc\")&UPPER(\"x\")", "3X"},
        {"=CONCATENATE(A1,\"-\",C1)", "1-VRAI"}, {"=ISERROR(1/0)", "VRAI"},
        {"=PRODUCT(A1:A5)", "8"},        {"=TODAY()>40000", "VRAI"},
        // Texts are characters: accents count once and have capitals.
        {"=LEN(\"Zoé Müller\")", "10"}, {"=UPPER(\"Zoé Müller\")", "ZOÉ MÜLLER"},
        {"=LOWER(\"ÉTÉ À Ørsted\")", "été à ørsted"}, {"=LEN(\"😀\")", "1"},
        {"=\"été\"=\"ÉTÉ\"", "VRAI"},
        // French writing: function names, ";" between arguments, decimal commas.
        {"=SOMME(A1:A5)", "7"},          {"=moyenne(A1;A2;1,5)", "1,5"},
        {"=SI(A1>0;\"oui\";\"non\")", "oui"}, {"=ARRONDI(2,345;2)", "2,35"},
        {"=10/4*1,5", "3,75"},           {"=SOMME(1,5)", "6"},
        {"=\"30,5\"+1", "31,5"},         {"=NB(A1:A5)+NBVAL(A1:A5)", "7"},
        {"=ET(VRAI;NON(FAUX))", "VRAI"}, {"=AUJOURDHUI()=TODAY()", "VRAI"},
    };
    for (const auto& c : cases) {
        // Each case gets its own book, so no formula sees the result of another. F1 lies outside
        // A1:C5, which keeps the result cell out of the ranges being read.
        TWorkbook book = SmallBook();
        Put(book, "F1", c.Formula);
        Recalculate(book);
        EXPECT_EQ(Shown(book, 0, 5), c.Expected) << c.Formula;
    }
}

// What a user types into a cell is a number in the French writing and in
// the file's, whatever the process locale; anything else stays text.
TEST(Formulas, TypedNumbersReadInFrenchAndInTheFilesWriting) {
    // Value and Shown matter only where Number is true. Spaces, including U+00A0 and U+202F, may
    // group digits by threes: "1 234,5" is read, "12 34" and "1 2345" are not. Either decimal mark
    // works alone, but "1.234,5" mixes them and stays text.
    struct { const char* Typed; bool Number; double Value; const char* Shown; } cases[] = {
        {"30,5", true, 30.5, "30,5"},      {"30.5", true, 30.5, "30,5"},
        {"-0,25", true, -0.25, "-0,25"},    {",5", true, 0.5, "0,5"},
        {" 12 ", true, 12, "12"},           {"1 234,5", true, 1234.5, "1234,5"},
        {"1\u00A0234\u00A0567", true, 1234567, "1234567"}, {"1\u202F234", true, 1234, "1234"},
        {"1,5e3", true, 1500, "1500"},      {"+7", true, 7, "7"},
        {"1e-7", true, 1e-7, "1e-07"},      {"0,1", true, 0.1, "0,1"},
        {"1,2,3", false, 0, ""},            {"1.234,5", false, 0, ""},
        {"12 34", false, 0, ""},            {"1 2345", false, 0, ""},
        {"0x10", false, 0, ""},             {"inf", false, 0, ""},
        {"30,5 €", false, 0, ""},           {"", false, 0, ""},
        {",", false, 0, ""},                {"--1", false, 0, ""},
    };
    for (const auto& c : cases) {
        // No case expects -99, so a call that returned true without storing a number would fail
        // the comparison below.
        double value = -99;
        EXPECT_EQ(ReadTypedNumber(c.Typed, value), c.Number) << c.Typed;
        if (!c.Number) continue;
        EXPECT_DOUBLE_EQ(value, c.Value) << c.Typed;
        // The way back does not repeat what was typed: grouping spaces are dropped and the decimal
        // mark becomes a comma, so both "30.5" and "30,5" show as "30,5".
        EXPECT_EQ(DisplayText(TValue::Of(value)), c.Shown) << c.Typed;
    }
}

TEST(Formulas, TypedErrorsAreRefusedWithAFrenchMessage) {
    // Several cases sit just past a limit: rows start at 1, so A0 fails, IW is the column after
    // IV, the last one, and 65537 is the row after the last. ROUND(1) has too few arguments and
    // NOW(1) too many.
    const char* cases[] = {
        "", "=", "=SUM(A1", "=1+", "=FOO(1)", "=A0", "=IW1", "=A65537", "=\"abc", "=ROUND(1)",
        "=NOW(1)", "=1 2", "=SUM(A1:)", "=ZZ", "=#FOO!", "=SOMME.SI(A1;1)", "=1,5,5",
    };
    for (const char* text : cases) {
        try {
            ParseFormula(text);
            // ADD_FAILURE records the failure without leaving the test, so the remaining texts are
            // still tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const TFormulaError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

// A message names the function as the user typed it, French or not.
TEST(Formulas, TheArgumentCountMessageNamesTheFunctionAsTyped) {
    // The name keeps its language but not its case: "racine" is reported as RACINE, neither in
    // lower case nor as SQRT, the name it shares its meaning with.
    const struct {
        const char* Typed;
        const char* Message;
    } cases[] = {
        {"=RACINE()", "Nombre d'arguments incorrect pour RACINE."},
        {"=racine(1;2)", "Nombre d'arguments incorrect pour RACINE."},
        {"=SQRT()", "Nombre d'arguments incorrect pour SQRT."},
        {"=ARRONDI(1)", "Nombre d'arguments incorrect pour ARRONDI."},
        {"=SI(1;2;3;4)", "Nombre d'arguments incorrect pour SI."},
        {"=MAINTENANT(1)", "Nombre d'arguments incorrect pour MAINTENANT."},
    };
    for (const auto& c : cases) {
        try {
            ParseFormula(c.Typed);
            ADD_FAILURE() << "accepted: " << c.Typed;
        } catch (const TFormulaError& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.Typed;
        }
    }
}

// What the file cannot hold is refused as it is typed: the tokens of a
// formula are 1,800 bytes at most, a text constant 255 characters (not bytes).
TEST(Formulas, TypedFormulasStayWithinWhatTheFileHolds) {
    // Builds a chain of count quoted constants joined by count - 1 operators: constants(2, "ab")
    // gives ="ab"&"ab". The text must hold no quote, since nothing doubles it.
    auto constants = [](int count, const std::string& text) {
        std::string f = "=";
        for (int i = 0; i < count; ++i) f += (i ? "&\"" : "\"") + text + "\"";
        return f;
    };
    // A text below U+0100 takes one byte a character, any other two.
    const std::string ascii(250, 'a');
    // In UTF-8 "é" takes two bytes and "€" three, so these strings are longer in memory than their
    // character counts, which is what tells a limit in characters from one in bytes.
    std::string e250, e255, euro250;
    for (int i = 0; i < 250; ++i) e250 += "é", euro250 += "€";
    for (int i = 0; i < 255; ++i) e255 += "é";
    // A constant costs its characters plus 3 bytes and an operator costs 1: seven of 250 make 7 x
    // 253 + 6 = 1,777, and eight make 8 x 253 + 7 = 2,031. The mixed case shows that the width is
    // chosen for each constant: 3 x 253 + 503 + 3 = 1,265 bytes fits, whereas two bytes for every
    // character would come to 2,015.
    struct { std::string Text; bool Accepted; } cases[] = {
        {constants(4, ascii), true},       // 4 x 253 bytes and three operators
        {constants(7, ascii), true},       // 1,777 bytes
        {constants(8, ascii), false},      // 2,031 bytes
        {constants(7, e250), true},        // one byte a character too
        {constants(3, euro250), true},     // 3 x 503 bytes and two operators
        {constants(4, euro250), false},    // 2,015 bytes
        {constants(3, ascii) + "&\"" + euro250 + "\"", true},
        {constants(140, ascii), false},
        {constants(1, e255), true},        // 510 bytes of UTF-8, 255 characters
        {constants(1, e255 + "é"), false},
    };
    for (const auto& c : cases) {
        try {
            ParseFormula(c.Text);
            EXPECT_TRUE(c.Accepted) << c.Text.size();
        } catch (const TFormulaError& e) {
            EXPECT_FALSE(c.Accepted) << c.Text.size() << e.what();
        }
    }
    try {
        // Twenty constants come to 20 x 253 + 19 = 5,079 bytes. Each one stays under 255
        // characters, so the message concerns the length of the whole formula and not that of a
        // constant.
        ParseFormula(constants(20, ascii));
    } catch (const TFormulaError& e) {
        EXPECT_EQ(std::string(e.what()), "La formule est trop longue : un classeur .xls n'en garde que 1 800 octets une fois codée.");
    }
}

TEST(Formulas, SheetNamesFollowTheFileFormatsRules) {
    TWorkbook book;  // "Feuille 1"
    // The second sheet gets index 1, which the name clashes and the FindSheet check below rely on.
    book.Sheets.push_back(std::make_unique<TSheet>("Été"));
    std::string e31, e32;
    for (int i = 0; i < 31; ++i) e31 += "é";
    e32 = e31 + "é";
    // Sheet is the index of the sheet that would bear the name, left out of the search for
    // duplicates, and -1 leaves none out. That is why "feuille 1" passes for sheet 0 and is
    // refused for sheet 1. Names are compared without regard to case, accented letters included,
    // and their length is counted in characters.
    struct { std::string Name; int Sheet; const char* Error; } cases[] = {
        {"Budget", -1, ""},
        {e31, 0, ""},  // 62 bytes, 31 characters
        {e32, 0, "Le nom de la feuille ne peut pas dépasser 31 caractères."},
        {"", 0, "Le nom de la feuille ne peut pas être vide."},
        {"feuille 1", 0, ""},  // its own name in other case
        {"feuille 1", 1, "Une autre feuille porte déjà le nom « feuille 1 »."},
        {"ÉTÉ", -1, "Une autre feuille porte déjà le nom « ÉTÉ »."},
        {"a/b", -1, "Le nom de la feuille ne peut contenir aucun des caractères / \\ [ ] ? : *."},
        {"l'été", -1, ""},
        {"'début", -1, "Le nom de la feuille ne peut ni commencer ni finir par une apostrophe."},
        {"fin'", -1, "Le nom de la feuille ne peut ni commencer ni finir par une apostrophe."},
        {"a\tb", -1, "Le nom de la feuille ne peut pas contenir de caractère de contrôle."},
        {"\x1F", -1, "Le nom de la feuille ne peut pas contenir de caractère de contrôle."},
    };
    for (const auto& c : cases) EXPECT_EQ(book.SheetNameError(c.Name, c.Sheet), c.Error) << c.Name;
    // The slash already has its case in the table; here each other forbidden character is tried
    // alone, so that one dropped from the check cannot hide behind another.
    for (const char* bad : {"\\", "[", "]", "?", ":", "*"})
        EXPECT_FALSE(book.SheetNameError(std::string("x") + bad, -1).empty()) << bad;
    EXPECT_EQ(book.FindSheet("ÉTÉ"), 1);
}

TEST(Formulas, TextShownBackIsCanonicalAndReadsTheSame) {
    // The shown form has English names in capitals, commas between arguments and a decimal point,
    // whichever writing was typed. A range is put in order from its top left corner, so B5:A1
    // becomes A1:B5. Typed parentheses stay, and so does the empty argument in SUM(,1).
    struct { const char* Typed; const char* Shown; } cases[] = {
        {"=sum(a1:$b$2)*2", "=SUM(A1:$B$2)*2"},
        {"=IF(A1>0;1;2)", "=IF(A1>0,1,2)"},
        {"=-(2^2)", "=-(2^2)"},
        {"=B5:A1", "=A1:B5"},
        {"=\"say \"\"hi\"\"\"&IV65536", "=\"say \"\"hi\"\"\"&IV65536"},
        {"=1-(2-3)", "=1-(2-3)"},
        {"=SUM(,1)", "=SUM(,1)"},
        {"=50%*#REF!", "=50%*#REF!"},
        // Typed the French way, shown as the file's readers name and write it.
        {"=somme(A1:A3;2,5)", "=SUM(A1:A3,2.5)"},
        {"=A1*1,5", "=A1*1.5"},
        {"=SI(A1>0;1,5;,5)", "=IF(A1>0,1.5,0.5)"},
        {"=MAJUSCULE(\"a\")&CONCATENER(1;2)", "=UPPER(\"a\")&CONCATENATE(1,2)"},
        {"=1.5E+3", "=1500"},
    };
    for (const auto& c : cases) {
        TFormula f = ParseFormula(c.Typed);
        EXPECT_EQ(FormulaText(f), c.Shown);
        // Comparing tokens, and not texts, proves that the shown form means the same formula: a
        // lost parenthesis or a misread comma would change the list.
        EXPECT_EQ(ParseFormula(FormulaText(f)).Tokens, f.Tokens) << c.Typed;
    }
    // Tokens without parentheses (as other writers store them) still show
    // the grouping that gives the same value.
    TFormula f;
    // Tokens are in postfix order, operands before their operator: 1 2 + gives 1+2, then 3 * gives
    // (1+2)*3, and the minus applies to all of it, for a value of -9. Without the added
    // parentheses, -1+2*3 would read as 5.
    f.Tokens = {{.Kind = TTokenKind::Number, .Number = 1}, {.Kind = TTokenKind::Number, .Number = 2},
                {.Kind = TTokenKind::Add}, {.Kind = TTokenKind::Number, .Number = 3}, {.Kind = TTokenKind::Mul},
                {.Kind = TTokenKind::Minus}};
    EXPECT_EQ(FormulaText(f), "=-((1+2)*3)");
}

TEST(Formulas, LoopsAndDeepNestingEndWithAnError) {
    TWorkbook book = SmallBook();
    // D1 and E1 read each other, F1 only reads into that loop, G1 reads itself, and H1 is caught
    // through a range that contains its own cell. Each of them must end as #REF!, including F1,
    // which is not part of a loop.
    Put(book, "D1", "=E1+1");
    Put(book, "E1", "=D1+1");
    Put(book, "F1", "=D1*2");
    Put(book, "G1", "=G1");
    Put(book, "H1", "=SUM(A1:H1)");
    Recalculate(book);
    for (int col : {3, 4, 5, 6, 7}) EXPECT_EQ(Shown(book, 0, col), "#REF!") << col;

    // The parser has to give up with its own error at some depth; following 10,000 levels by plain
    // recursion could exhaust the stack. The run of minus signs tests the same limit without
    // parentheses.
    std::string deep = "=" + std::string(10000, '(') + "1" + std::string(10000, ')');
    EXPECT_THROW(ParseFormula(deep), TFormulaError);
    std::string minus = "=" + std::string(10000, '-') + "1";
    EXPECT_THROW(ParseFormula(minus), TFormulaError);

    // A token list that deep, as a damaged file could hold it.
    TFormula stored;
    // The list is built by hand because ParseFormula refuses such a formula. It is well formed,
    // one number and 10,000 operators on it, so depth is the sole reason for the #NAME? that both
    // the evaluation and the text give.
    stored.Tokens.push_back({.Kind = TTokenKind::Number, .Number = 1});
    for (int i = 0; i < 10000; ++i) stored.Tokens.push_back({.Kind = TTokenKind::Minus});
    EXPECT_EQ(Evaluate(book, 0, stored), TValue::Error(TErrorCode::Name));
    EXPECT_EQ(FormulaText(stored), "=#NAME?");
}

TEST(Formulas, ALongChainOfCellsIsEvaluatedInOrder) {
    TWorkbook book;
    TSheet& s = book.Sheet(0);
    s.At(0, 0).Value = TValue::Of(1.0);
    // Parsed once and then copied, which spares parsing a text for each of the 65,535 rows.
    auto next = std::make_shared<TFormula>(ParseFormula("=A1+1"));
    // Bottom up, so the walk meets each cell before what it reads.
    for (int row = kMaxRows - 1; row >= 1; --row) {
        // Each cell needs its own copy: with one shared formula, changing the row below would
        // change it for every cell.
        auto f = std::make_shared<TFormula>(*next);
        // A reference token stores the actual row it names, not an offset from its cell, so the
        // copy must be pointed at the row above.
        f->Tokens[0].First.Row = row - 1;
        s.At(row, 0).Formula = f;
    }
    Recalculate(book);
    // The cell at row index r holds r + 1, so the last one, at index kMaxRows - 1, holds 65536. A
    // single cell computed too early would break the whole count after it.
    EXPECT_EQ(Shown(book, kMaxRows - 1, 0), "65536");
}

TEST(Formulas, ReferencesFollowInsertedAndDeletedRowsAndColumns) {
    // At is counted from zero; a positive Count inserts ahead of it and a negative one deletes
    // from it on. Inserting at 2 moves $A$3 to $A$4, since "$" does not hold a reference in place.
    // Deleting there turns $A$3 into #REF!, but the range A2:A4 just shrinks to A2:A3 and is lost
    // only when all its rows go. A single cell pushed past the last row becomes #REF!, while a
    // range ending there keeps its end.
    struct {
        const char* Formula;
        bool Rows;
        int At, Count;
        const char* Expected;
    } cases[] = {
        {"=SUM(A2:A4)+$A$3+A1", true, 2, 1, "=SUM(A2:A5)+$A$4+A1"},
        {"=SUM(A2:A4)+$A$3+A1", true, 2, -1, "=SUM(A2:A3)+#REF!+A1"},
        {"=SUM(A2:A4)", true, 1, -3, "=SUM(#REF!)"},
        {"=SUM(A2:A4)", true, 0, -2, "=SUM(A1:A2)"},
        {"=A65536", true, 5, 1, "=#REF!"},
        {"=SUM(A1:A65536)", true, 5, 1, "=SUM(A1:A65536)"},
        {"=A1+B1+$C$1", false, 1, 1, "=A1+C1+$D$1"},
        {"=A1+B1+$C$1", false, 1, -1, "=A1+#REF!+$B$1"},
        {"=SUM(B1:D1)", false, 2, -1, "=SUM(B1:C1)"},
    };
    for (const auto& c : cases) {
        TWorkbook book;
        // The formula sits in J10, beyond every row and column the cases delete, so its own cell
        // always survives the shift.
        book.Sheet(0).At(9, 9).Formula = std::make_shared<TFormula>(ParseFormula(c.Formula));
        if (c.Rows) book.ShiftRows(0, c.At, c.Count);
        else book.ShiftColumns(0, c.At, c.Count);
        // The formula's cell moves as well: after one row is inserted at 2 it is found at row 10,
        // after one is deleted at row 8.
        int row = c.Rows && 9 >= c.At ? 9 + c.Count : 9;
        int col = !c.Rows && 9 >= c.At ? 9 + c.Count : 9;
        const TCell* cell = book.Sheet(0).Find(row, col);
        ASSERT_TRUE(cell && cell->Formula) << c.Formula;
        EXPECT_EQ(FormulaText(*cell->Formula), c.Expected) << c.Formula;
    }

    // The values follow too: a sum keeps summing the same cells.
    TWorkbook book = SmallBook();
    // Two rows inserted at index 1 carry A7 to A9, and A2 with its value 2 to A4. The sum must
    // widen to A1:A7 to still reach 1, 2 and 4.
    Put(book, "A7", "=SUM(A1:A5)");
    book.ShiftRows(0, 1, 2);
    Recalculate(book);
    EXPECT_EQ(Shown(book, 8, 0), "7");
    EXPECT_EQ(book.Sheet(0).Find(3, 0)->Value, TValue::Of(2.0));
}

// LibreOffice as the oracle: it opens files we wrote without cached
// results, computes every formula and writes the values as text. They must
// be ours, and stay ours once rows and columns are inserted ahead of the
// cells the formulas name. Its xlsx copy, read by openpyxl, gives back the
// formula texts.
TEST(Formulas, LibreOfficeComputesOurFilesToOurValues) {
    // These texts are also compared with what openpyxl reads back, character for character, so
    // each must be written in the canonical form: English names, commas and no spaces.
    const char* const formulas[] = {
        "=SUM(A1:A5)", "=AVERAGE(A1:A5)", "=COUNT(A1:A5)", "=MAX(A1:A5)",   "=MIN(A1:A5)",
        "=1+2*3",      "=(1+2)*3",        "=2*3^2",        "=10-4-3",       "=A1/(A2-2)",
        "=$A$1+A2",    "=SUM($A$1:A2)*A5", "=ROUND(A2/3,2)", "=ABS(-A5)",   "=MOD(7,3)",
        "=SQRT(16)",   "=-A5+A1",         "=A1<A2",
    };
    const int count = int(std::size(formulas));
    TWorkbook book = SmallBook();
    for (int i = 0; i < count; ++i)
        book.Sheet(0).At(i, 4).Formula = std::make_shared<TFormula>(ParseFormula(formulas[i]));
    TWorkbook moved = SmallBook();
    for (int i = 0; i < count; ++i)
        moved.Sheet(0).At(i, 4).Formula = std::make_shared<TFormula>(ParseFormula(formulas[i]));
    // The shift comes after the formulas are in place, so that their references have to follow.
    // The block that began at E1 now begins at F3, row 2 and column 5 from zero.
    moved.ShiftRows(0, 0, 2);
    moved.ShiftColumns(0, 0, 1);

    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vesora_lo_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Both books are saved before Recalculate is called on them further down, so LibreOffice has
    // to compute the values itself and cannot hand ours back.
    SaveXlsFile(book, (dir / "plain.xls").string());
    SaveXlsFile(moved, (dir / "moved.xls").string());
    // HOME and the profile both point into the test's folder, so the user's own LibreOffice
    // settings neither affect the result nor get changed. The 59 in the filter options is the code
    // of ";", the separator on which the reader below splits.
    const std::string command = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                                "' soffice -env:UserInstallation=file://" + dir.string() +
                                "/profile --headless --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76' "
                                "--outdir out plain.xls moved.xls >/dev/null 2>&1";
    // The files read later exist only if the conversion worked, so a failure stops the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The formula texts as another reader finds them, through LibreOffice's xlsx.
    const std::string toXlsx = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                               "' soffice -env:UserInstallation=file://" + dir.string() +
                               "/profile --headless --convert-to xlsx --outdir out plain.xls >/dev/null 2>&1";
    ASSERT_EQ(std::system(toXlsx.c_str()), 0);
    std::string texts;
    const std::string read = "/usr/bin/python3 -c \"import openpyxl,sys\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                             "for r in range(1, " + std::to_string(count) + " + 1): print(ws.cell(row=r, column=5).value)\" '" +
                             (dir / "out" / "plain.xlsx").string() + "'";
    // If the pipe cannot be opened, texts stays empty and the comparison below fails.
    if (FILE* pipe = popen(read.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) texts.append(chunk, n);
        pclose(pipe);
    }
    std::string expected;
    // One line per formula, because Python's print ends each text with a line break.
    for (const char* formula : formulas) expected += std::string(formula) + "\n";
    EXPECT_EQ(texts, expected);
    // Returns one column of a converted file, from firstRow on. For col 4 the inner loop reads
    // five fields, each overwriting the last, and leaves the one from column E.
    const auto column = [&dir](const std::string& name, int firstRow, int col) {
        std::ifstream in(dir / "out" / name);
        std::vector<std::string> cells;
        std::string line;
        for (int row = 0; std::getline(in, line); ++row) {
            if (row < firstRow) continue;
            std::stringstream fields(line);
            std::string field;
            for (int c = 0; c <= col && std::getline(fields, field, ';');) ++c;
            cells.push_back(field);
        }
        return cells;
    };
    const std::vector<std::string> theirs = column("plain.csv", 0, 4);
    const std::vector<std::string> theirsMoved = column("moved.csv", 2, 5);
    Recalculate(book);
    Recalculate(moved);
    // The loop below indexes both lists up to count - 1, so too few lines must stop the test
    // first.
    ASSERT_GE(theirs.size(), std::size_t(count));
    ASSERT_GE(theirsMoved.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(formulas[i]);
        std::string ours = Shown(book, i, 4);
        const std::string& lo = theirs[std::size_t(i)];
        // Its text of a logical result is a number.
        if (ours == "VRAI" || ours == "FAUX") ours = ours == "VRAI" ? "1" : "0";
        char* end = nullptr;
        // A result counts as a number only if strtod consumes the whole text. Ours has a decimal
        // comma and goes through ReadTypedNumber, so the two are compared as values within 1e-9
        // and not as differently written texts. Anything else, such as the error of A1/(A2-2),
        // which divides by zero, must match as text.
        const double number = std::strtod(lo.c_str(), &end);
        double ourNumber = 0;
        if (!lo.empty() && *end == '\0' && ReadTypedNumber(ours, ourNumber))
            EXPECT_NEAR(ourNumber, number, 1e-9) << ours << " / " << lo;
        else
            EXPECT_EQ(ours, lo);
        // Both programs are checked against themselves as well: the shifted book must give the
        // same result as the plain one, in LibreOffice's files and then in our own evaluation.
        EXPECT_EQ(theirsMoved[std::size_t(i)], theirs[std::size_t(i)]) << "after the insertions";
        EXPECT_EQ(Shown(moved, i + 2, 5), Shown(book, i, 4)) << "after the insertions";
    }
    std::filesystem::remove_all(dir);
}

TEST(Formulas, NearestPaletteColour) {
    TWorkbook book;
    // Colours are written 0xRRGGBB and the answer is a palette index. This one is not quite pure
    // red, so it takes a search by distance and not an exact match.
    EXPECT_EQ(book.NearestColour(0xFE0101), 10);  // red
    EXPECT_EQ(book.NearestColour(0x000000), 8);
    // Goes to the index and back: 0x3365FE differs by one in green and in blue from the palette's
    // 0x3366FF, which is the colour returned.
    EXPECT_EQ(book.ColourRgb(book.NearestColour(0x3365FE)), 0x3366FFu);
}

}  // namespace
}  // namespace vesora::sheet
