// The calculator's rules, driven as a user would: one table of key scripts
// with the display and trail they must leave, then the cases that need more
// than a script (sending, currency buttons, the number format).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "controls/calculator_engine.h"
#include "controls/number_format.h"

namespace vesora {
namespace {

// Runs a script of blank-separated tokens: numbers and the keys . + - * / % =
// are typed; other tokens press the button of that label ("CL", "1/x",
// "MS", "K+", "toF" and "toO" for the currency buttons, "Enter"); "P:text"
// pastes a text.
void Play(CalculatorEngine& calc, const std::string& script) {
    using E = CalculatorEngine;
    static const std::map<std::string, void (E::*)()> buttons = {
        {"CL", &E::ClearLastEntry},   {"CA", &E::ClearAll},         {"+/-", &E::ChangeSign},
        {"1/x", &E::Reciprocal},      {"sqrt", &E::SquareRoot},     {"MS", &E::MemoryStore},
        {"MR", &E::MemoryRecall},     {"MC", &E::MemoryClear},      {"M+", &E::MemoryAdd},
        {"M-", &E::MemorySubtract},   {"Mx", &E::MemoryMultiply},   {"M/", &E::MemoryDivide},
        {"KS", &E::ConstantStore},    {"KR", &E::ConstantRecall},   {"KC", &E::ConstantClear},
        {"K+", &E::ConstantAdd},      {"K-", &E::ConstantSubtract}, {"Kx", &E::ConstantMultiply},
        {"K/", &E::ConstantDivide},   {"toF", &E::ConvertToForeignCurrency},
        {"toO", &E::ConvertToOwnCurrency},
    };
    std::istringstream in(script);
    std::string t;
    while (in >> t) {
        // Labels are looked up before anything is typed, since "+/-" or "1/x" would otherwise go
        // in as single keys. A lone "+" or "-" is not in the map and falls through to typing.
        if (const auto button = buttons.find(t); button != buttons.end()) {
            (calc.*button->second)();
        } else if (t == "BS") {
            calc.KeyPress('\b');
        } else if (t == "Enter") {
            calc.EnterKey();
        } else if (t.rfind("P:", 0) == 0) {
            // The script is split at blanks, so a pasted text cannot hold one.
            calc.Paste(t.substr(2));
        } else {
            for (char c : t) calc.KeyPress(c);
        }
    }
}

// The trail as "operand 1|sign|operand 2|new sign".
std::string Trail(const CalculatorEngine& calc) {
    // Empty panels still leave their bars, so a cleared trail reads "|||".
    const CalculatorPanels& p = calc.Panels();
    return p.PnlOperando1 + "|" + p.PnlOperacion + "|" + p.PnlOperando2 + "|" + p.PnlOperacionNueva;
}

// In trail and indicators nullptr skips the check, while "" demands empty panels. An error of ""
// demands that no error is reported.
struct Script {
    const char* keys;
    const char* display;
    const char* trail;  // nullptr: not checked
    const char* error;  // the message of the failed step, or ""
    const char* indicators = nullptr;  // PnlMemoria + PnlConstante, when checked
};

TEST(CalculatorScriptTest, KeySequencesLeaveTheirDisplayAndTrail) {
    // Operations run from left to right without precedence: "2 + 3 * 4 =" computes 5 at the "*"
    // and then 5 x 4 = 20. A second sign replaces the waiting one, so "2 + 3 * - 4 =" gives 5 - 4
    // = 1. The memory keys put the memory on the left except in division: 6 MS 2 M/ stores 2 / 6.
    // In "3 KS 10 K- KC 5 KR" the 7 left by K- stays open to typing, so the 5 makes 75, and
    // recalling an empty constant changes nothing.
    const Script scripts[] = {
        // plain and chained operations
        {"2 + 3 =", "5", "2|+|3|", ""},
        {"2 + 3 = 7", "7", "|||", ""},
        {"2 + 3 *", "5", "2|+|3|x", ""},
        {"2 + 3 * 4 =", "20", "5|x|4|", ""},
        {"2 + 3 * - 4 =", "1", "5|–|4|", ""},
        {"9 - 12 =", "-3", "9|–|12|", ""},
        {"200 % 10 =", "20", "200|%|10|", ""},
        {"1 / 3 =", "0,333333333333333", nullptr, ""},
        {"2 + - 5 =", "-3", "2|–|5|", ""},
        {"2 + =", "", "2|+||", ""},
        {"2 + Enter", "", "2|+||", ""},
        {"0.5 +/-", "-0,5", nullptr, ""},
        // typing
        {"1234567890123456789012345", "12345678901234567890123", nullptr, ""},
        {"1 . . 5", "1,5", nullptr, ""},
        {". 5", "0,5", nullptr, ""},
        {"7 BS . 5", "0,5", nullptr, ""},
        {"5 +/- BS", "", nullptr, ""},
        {"12 BS", "1", nullptr, ""},
        // clearing
        {"2 + CL", "2", "|||", ""},
        {"2 + 3 CL", "", "2|+||", ""},
        {"2 + 3 * CL 4 =", "4", "5| ||", ""},  // CL drops the chained sign
        {"2 + 3 = CL", "", "|||", ""},
        {"6 CL", "", "|||", ""},
        // functions
        {"4 1/x", "0,25", "4|1/x||", ""},
        {"3 + 4 1/x =", "3,25", "3|+|0,25|", ""},
        {"3 + 1/x", "0,333333333333333", "3|1/x||", ""},
        {"16 sqrt", "4", "16|V¯||", ""},
        // failures: the calculator empties, memory and constant survive
        {"8 / 0 =", "", "|||", "Division par zéro"},
        {"5 MS KS 8 / 0 =", "", "|||", "Division par zéro", "MK"},
        {"5 MS 8 / 0 = MR", "5", nullptr, "Division par zéro", "M"},
        {"0 1/x", "", "|||", "Division par zéro"},
        {"9 +/- sqrt", "", "|||", "Opération non valide"},
        {"P:1E200 * P:1E200 =", "", "|||", "Dépassement de capacité"},
        {"P:1E300 MS Mx MR", "1E300", nullptr, "Dépassement de capacité", "M"},
        {"0 KS 5 K/", "", "|||", "Division par zéro", "K"},
        {"5 M/", "", "|||", "Division par zéro", ""},
        // memory and constant
        {"6 MS 2 M/ MR", "0,333333333333333", nullptr, "", "M"},
        {"6 MS 2 M+ M- Mx MR", "12", nullptr, "", "M"},
        {"6 MS MC MR", "6", nullptr, "", ""},
        {"3 KS 10 K+", "13", nullptr, "", "K"},
        {"4 KS 2 + 10 K/", "2,5", "2|+||", "", "K"},
        {"4 1/x KS K+", "0,5", "|||", "", "K"},
        {"4 KS 2 + 10 Kx", "40", nullptr, "", "K"},
        {"3 KS 10 K- KC 5 KR", "75", nullptr, "", ""},
        // paste
        {"P:abc", "", nullptr, ""},
        {"1 P:0003,50", "0003,50", nullptr, ""},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.keys);
        // A fresh calculator for each row keeps memory, constant and trail from leaking into the
        // next. Scripts type "." while the display shows the comma given here.
        CalculatorEngine calc(",");
        std::vector<std::string> errors;
        calc.OnError = [&](const std::string& m) { errors.push_back(m); };
        Play(calc, s.keys);
        EXPECT_EQ(calc.Panels().PnlDisplay, s.display);
        if (s.trail) {
            EXPECT_EQ(Trail(calc), s.trail);
        }
        if (*s.error) {
            // Comparing the whole list also catches a message reported twice or a second one
            // following the first.
            EXPECT_EQ(errors, std::vector<std::string>{s.error});
        } else {
            // The streamed text is evaluated only when the check fails, and then the list has a
            // front element to read.
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
        if (s.indicators) {
            // The two panels are joined, so "MK" means both are lit, "M" the memory alone and ""
            // neither.
            EXPECT_EQ(calc.Panels().PnlMemoria + calc.Panels().PnlConstante, s.indicators);
        }
    }
}

TEST(CalculatorScriptTest, AFailureKeepsMemoryAndConstantValues) {
    CalculatorEngine calc(",");
    calc.OnError = [](const std::string&) {};
    Play(calc, "7 MS 3 KS 8 / 0 =");
    EXPECT_EQ(calc.Memory(), 7);
    EXPECT_EQ(calc.Constant(), 3);
    // The failed division must not stay pending, or the 2 typed next would become its second
    // operand.
    EXPECT_EQ(calc.PendingOperation(), CalculatorEngine::kNone);
    // No clearing key is needed after a failure: the next sum starts from an empty calculator and
    // gives 4, with the memory still at 7.
    Play(calc, "2 + 2 =");
    EXPECT_EQ(calc.Panels().PnlDisplay, "4");
    EXPECT_EQ(calc.Panels().MemoriaHint, "7|La valeur de la mémoire est 7");
}

TEST(CalculatorScriptTest, MemoryAndConstantHints) {
    CalculatorEngine calc(",");
    EXPECT_EQ(calc.Panels().MemoriaHint, "Vide|La mémoire n'a pas de valeur assignée");
    EXPECT_EQ(calc.Panels().ConstanteHint, "Vide|La constante n'a pas de valeur assignée");
    // MS leaves the display as it is, so KS stores the same 2.5. Each hint has the bare value
    // before the bar and the sentence after it.
    Play(calc, "2.5 MS KS");
    EXPECT_EQ(calc.Panels().MemoriaHint, "2,5|La valeur de la mémoire est 2,5");
    EXPECT_EQ(calc.Panels().ConstanteHint, "2,5|La valeur de la constante est 2,5");
    Play(calc, "MC KC");
    EXPECT_EQ(calc.Panels().MemoriaHint, "Vide|La mémoire n'a pas de valeur assignée");
    EXPECT_EQ(calc.Panels().ConstanteHint, "Vide|La constante n'a pas de valeur assignée");
}

TEST(CalculatorCurrencyTest, RoundTripThroughTheForeignCurrency) {
    CalculatorEngine calc(",");
    // The last field is the rate, in foreign units for one own unit: toF multiplies by it and toO
    // divides.
    calc.SetCurrency({"Euros", "Dollars", "€", "$", 1.1});
    Play(calc, "100 toF");
    // In doubles 100 x 1.1 is slightly above 110; rounding to fifteen digits hides the excess.
    EXPECT_EQ(calc.Panels().PnlDisplay, "110");
    EXPECT_EQ(Trail(calc), "100|€||$");
    Play(calc, "toO");
    EXPECT_EQ(calc.Panels().PnlDisplay, "100");
    EXPECT_EQ(Trail(calc), "110|$||€");
    // A digit typed after a conversion starts a new number and clears the trail.
    Play(calc, "5");
    EXPECT_EQ(Trail(calc), "|||");
}

TEST(CalculatorCurrencyTest, ButtonsFollowTheCurrencyData) {
    CalculatorEngine calc(",");
    // Until a currency is set the button is disabled and its hint uses general words in place of
    // the currency's name.
    EXPECT_FALSE(calc.OwnCurrencyButton().Enabled);
    EXPECT_EQ(calc.OwnCurrencyButton().Hint, "Convertir à monnaie locale");
    EXPECT_EQ(calc.ForeignCurrencyButton().Hint, "Convertir à monnaie étrangère");
    calc.SetCurrency({"Euros", "Francs", "€", "Fr", 6.55957});
    EXPECT_TRUE(calc.OwnCurrencyButton().Enabled);
    EXPECT_EQ(calc.OwnCurrencyButton().Caption, "€");
    EXPECT_EQ(calc.OwnCurrencyButton().Hint, "Convertir à Euros");
    EXPECT_EQ(calc.ForeignCurrencyButton().Caption, "Fr");
    EXPECT_EQ(calc.ForeignCurrencyButton().Hint, "Convertir à Francs");

    std::vector<std::string> errors;
    calc.OnError = [&](const std::string& m) { errors.push_back(m); };
    // With a rate of 0, converting to the own currency divides by zero. It fails like any other
    // division: one message, an empty display and the memory kept.
    calc.SetCurrency({"Euros", "Francs", "€", "Fr", 0});
    Play(calc, "5 MS 10 toO");
    EXPECT_EQ(errors, std::vector<std::string>{"Division par zéro"});
    EXPECT_EQ(calc.Panels().PnlDisplay, "");
    EXPECT_EQ(calc.Panels().PnlMemoria, "M");
}

TEST(CalculatorSendTest, EnterSendsOnlyALinkedResult) {
    CalculatorEngine calc(",");
    calc.SetLinked(true);
    // Being linked is not enough: with nothing on the display there is no result to send.
    EXPECT_FALSE(calc.SendEnabled());
    Play(calc, "2 +");
    // The "+" stays pending after this Enter, so the 3 typed next completes 2 + 3. The next Enter
    // computes 5 and still returns false; only the one after it, with nothing pending, returns
    // true.
    EXPECT_FALSE(calc.EnterKey());  // equals, nothing to compute
    Play(calc, "3");
    EXPECT_FALSE(calc.EnterKey());  // 2 + 3 waits: equals first
    EXPECT_EQ(calc.Panels().PnlDisplay, "5");
    EXPECT_TRUE(calc.EnterKey());
    calc.SetLinked(false);
    EXPECT_FALSE(calc.EnterKey());
}

TEST(CalculatorSendTest, ValuesInAndOut) {
    CalculatorEngine calc(",");
    // Zero is shown as an empty display, and an empty display reads back as 0.
    calc.SetValue(0);
    EXPECT_EQ(calc.Panels().PnlDisplay, "");
    EXPECT_EQ(calc.GetValue(), 0);
    calc.SetValue(-12.75);
    EXPECT_EQ(calc.Panels().PnlDisplay, "-12,75");
    // Exact comparison holds because -12.75 has an exact binary form.
    EXPECT_EQ(calc.GetValue(), -12.75);
    Play(calc, "3");  // a value handed in is replaced by typing
    EXPECT_EQ(calc.Panels().PnlDisplay, "3");
    // The double negative expects CanCopy() to be true while a number is shown.
    EXPECT_FALSE(calc.CanCopy() == false);
    calc.ClearAll();
    EXPECT_FALSE(calc.CanCopy());
}

// The value is rounded to fifteen significant digits, which turns 110.00000000000001 into 110.
// Fifteen integer digits still print in full, while 1e15 needs sixteen and takes an exponent. On
// the small side 0.00001 stays plain and 0.000001 becomes 1E-6. The exponent has no plus sign and
// no padding zeros.
TEST(NumberFormatTest, GeneralFormatWithFifteenDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {5, "5"},
        {-0.5, "-0,5"},
        {0.25, "0,25"},
        {100.00000000000001, "100"},
        {110.00000000000001, "110"},
        {2.0 / 3.0, "0,666666666666667"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1,23456789012346E17"},
        {0.00001, "0,00001"},
        {0.000015, "0,000015"},
        {0.000001, "1E-6"},
        {-1.5e-7, "-1,5E-7"},
        {1e300, "1E300"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value, ","), c.text) << c.value;
    EXPECT_EQ(FormatGeneral(3.25, "."), "3.25");
}

// Blanks around a number are accepted, and so is a missing digit on one side of the separator, but
// not on both. With a comma as separator "1.5" is refused, not read as 15 or 1. Text after the
// number, an exponent without digits, a value beyond double's range such as 1E400, and the words
// inf and nan all give no value.
TEST(NumberFormatTest, ReadsTheGeneralFormAndRefusesTheRest) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},          {" -3,5 ", true, -3.5},  {"+2", true, 2},
        {"0,", true, 0},           {",5", true, 0.5},       {"1,5E20", true, 1.5e20},
        {"1E-6", true, 1e-6},      {"", false, 0},          {"   ", false, 0},
        {",", false, 0},           {"-", false, 0},         {"1.5", false, 0},
        {"1,2,3", false, 0},       {"12abc", false, 0},     {"1E", false, 0},
        {"1E400", false, 0},       {"inf", false, 0},       {"nan", false, 0},
        {"__/__/____", false, 0},
    };
    for (const auto& c : cases) {
        const auto value = ParseNumber(c.text, ",");
        EXPECT_EQ(value.has_value(), c.ok) << c.text;
        // Checking value as well keeps a wrongly refused text a plain test failure, without
        // reading an empty optional.
        if (c.ok && value) {
            EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace vesora
