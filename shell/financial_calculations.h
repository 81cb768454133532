// The seven calculations of the financial calculator, from the texts typed
// into a page's inputs to the texts of its result panels and the box it may
// show. The window builds its pages from the descriptions here and forwards
// its "Calculer" buttons to Calculate.
//
// Empty inputs count as "0". A text that does not convert (an integer that
// does not fit 32 bits included) or a result that is not a finite number is a
// calculation error: every result of the page shows 0, and no text ever holds
// "inf" or "nan". Money is shown in the system's currency format followed by
// a blank, shares with two decimals and "%", periods with two decimals and a
// blank, rates with two decimals and "% ".
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vesora {

enum class TFinanceInput { Money, Rate, Count };
enum class TFinanceResult { Money, Share, Periods, Rate };

struct TFinanceInputField {
    const char* Name;    // the edit's design name (edPrestamoPorc ...)
    TFinanceInput Kind;  // money and rates take decimals, counts whole numbers
    const char* Label;
    const char* Hint;
};

struct TFinanceResultField {
    const char* Name;  // the panel's design name (PanelPrestamoPago ...)
    TFinanceResult Kind;
    const char* Label;
};

// One page: its title, its inputs in the order of the table, the choice
// (payment timing, or the depreciation method) and its results.
struct TFinancePage {
    const char* Title;
    const char* PageName;    // the tab sheet's design name
    const char* ButtonName;  // BtnCalcPrestamo ...
    std::vector<TFinanceInputField> Inputs;
    const char* ChoiceName;  // cbPrestamoMomento ... or cbDepreMetodo
    const char* ChoiceLabel;
    const char* ChoiceHint;
    std::vector<std::string> ChoiceItems;
    int FirstInput;  // the input focused when the page is chosen
    std::vector<TFinanceResultField> Results;
};

// The seven pages in the order of the cbMath list: payment, loan amount,
// periods, rate, capital and interest, future value, depreciation.
std::span<const TFinancePage> FinancePages();

struct TFinanceOutcome {
    // The input texts after the calculation: "0" for an empty one; the period
    // of the capital-and-interest page brought back to the number of periods.
    std::vector<std::string> Inputs;
    // One text per result panel.
    std::vector<std::string> Results;
    // An error box to show, and the input that takes the focus after it.
    std::string ErrorBox;
    int FocusInput = -1;
};

// Runs page `page` on the typed inputs with the choice's item index.
TFinanceOutcome Calculate(int page, const std::vector<std::string>& inputs, int choice);

}  // namespace vesora
