// The financial calculator's pages and calculations.
#include "shell/financial_calculations.h"

#include <cmath>
#include <optional>

#include "platform/os/formatting.h"
#include "platform/os/text_case.h"
#include "shell/financial_functions.h"

namespace vesora {
namespace {

// Describes the seven pages of a financial calculator as data and computes their results.
// Calculate looks up the page, replaces empty inputs with 0, converts them by kind, calls the
// function at the same position in kCalculations and formats what it returns. Inputs and results
// are matched by position, so a page's entry and its function must be changed together. A failed
// conversion or calculation, or a result that is not finite, leaves formatted zeros, in some cases
// with an error text for the user.
constexpr char kRaisePayment[] = "Augmentez le montant du paiement pour pouvoir amortir le prêt";
constexpr char kRaisePaymentOrPeriods[] =
    "Augmentez le montant du paiement ou le nombre de périodes pour pouvoir amortir le prêt";

// The order is part of the calculation: the index of the chosen entry goes to the finance
// functions as their timing argument, 0 for payments at the end of a period and 1 for payments at
// its start.
const std::vector<std::string> kTimings = {"À la fin de chaque période", "Au début de chaque période"};
constexpr char kTimingLabel[] = "Paiements :";
constexpr char kTimingHint[] =
    "Moment où chaque paiement est effectué.\r\rPar exemple, pour un prêt dont la première mensualité est "
    "payée à la signature.\r\rDans ce cas il faut choisir \"Au début de chaque période\".";

// Hints shared by several pages.
constexpr char kRateHint[] =
    "Taux d'intérêt de chaque période, en pourcentage.\r\rPar exemple, pour un taux annuel de 6 % et des "
    "paiements mensuels, le taux de chaque période est de 0,5 %.\r\rDans ce cas il faut saisir 0,5 dans ce "
    "champ.";
// The shared hints speak of a loan, so the investment page carries texts of its own for its
// payment, periods and rate.
constexpr char kPeriodsHint[] =
    "Nombre de périodes, c'est-à-dire de paiements, du prêt.\r\rPar exemple, pour un prêt sur 10 ans "
    "remboursé chaque mois, il y a 120 périodes.\r\rDans ce cas il faut saisir 120 dans ce champ.";
constexpr char kLoanHint[] =
    "Montant du prêt à amortir.\r\rPar exemple, pour un prêt de 100 000 €.\r\rDans ce cas il faut saisir "
    "100000 dans ce champ.";
constexpr char kPaymentHint[] =
    "Montant payé à chaque période.\r\rPar exemple, pour des mensualités de 1 000 €.\r\rDans ce cas il faut "
    "saisir 1000 dans ce champ.";

using I = TFinanceInput;
using R = TFinanceResult;

// The order of a page's inputs is the order in which its function reads them: on the first page
// the rate is in[0], the periods in[1] and the loan in[2]. The result fields follow the order of
// the returned values in the same way.
const std::vector<TFinancePage>& Pages() {
    // Built once, on the first call, with copies of kTimings. A call from another unit's static
    // initialisation could come before kTimings is filled, so the pages must not be asked for that
    // early.
    static const std::vector<TFinancePage> pages = {
        {"Calcul du paiement pour l'amortissement d'un prêt.",
         "tsPrestamo",
         "BtnCalcPrestamo",
         {{"edPrestamoPorc", I::Rate, "Taux d'intérêt par période (%) :", kRateHint},
          {"edPrestamoPeriodos", I::Count, "Nombre de périodes :", kPeriodsHint},
          {"edPrestamoImporte", I::Money, "Montant du prêt :", kLoanHint}},
         "cbPrestamoMomento",
         kTimingLabel,
         kTimingHint,
         kTimings,
         2,
         {{"PanelPrestamoPago", R::Money, "Paiement par période :"},
          {"PanelPrestamoTotal", R::Money, "Total payé :"},
          {"PanelPrestamoInteres", R::Money, "Intérêts payés :"},
          {"PanelPrestamoPorc", R::Share, "Part des intérêts :"}}},
        {"Calcul du prêt qui peut être obtenu avec un paiement, des périodes et un taux d'intérêt "
         "déterminés.",
         "tsValPres",
         "BtnCalcValPres",
         {{"edValPresPorc", I::Rate, "Taux d'intérêt par période (%) :", kRateHint},
          {"edValPresPeriodos", I::Count, "Nombre de périodes :", kPeriodsHint},
          {"edValPresPago", I::Money, "Paiement par période :",
           "Montant que vous pouvez payer à chaque période.\r\rPar exemple, pour des mensualités de 1 000 €."
           "\r\rDans ce cas il faut saisir 1000 dans ce champ."}},
         "cbValPresMomento",
         kTimingLabel,
         kTimingHint,
         kTimings,
         2,
         {{"PanelValPresValor", R::Money, "Montant du prêt :"},
          {"PanelValPresTotal", R::Money, "Total payé :"},
          {"PanelValPresInteres", R::Money, "Intérêts payés :"},
          {"PanelValPresPorc", R::Share, "Part des intérêts :"}}},
        {"Calcul des périodes nécessaires pour amortir un prêt avec un montant, des paiements et un Taux "
         "d'intérêt déterminés.",
         "tsPeriodos",
         "BtnCalcPeriodos",
         {{"edPeriodosPago", I::Money, "Paiement par période :", kPaymentHint},
          {"edPeriodosImporte", I::Money, "Montant du prêt :", kLoanHint},
          {"edPeriodosPorc", I::Rate, "Taux d'intérêt par période (%) :", kRateHint}},
         "cbPeriodosMomento",
         kTimingLabel,
         kTimingHint,
         kTimings,
         1,
         {{"PanelPeriodosPeriodos", R::Periods, "Nombre de périodes :"},
          {"PanelPeriodosTotal", R::Money, "Total payé :"},
          {"PanelPeriodosIntereses", R::Money, "Intérêts payés :"},
          {"PanelPeriodosPorc", R::Share, "Part des intérêts :"}}},
        {"Calcul de l'intérêt nécessaire pour amortir un prêt avec un montant, des paiements et des périodes "
         "déterminés.",
         "tsInteres",
         "BtnCalcInteres",
         {{"edInteresPeriodos", I::Count, "Nombre de périodes :", kPeriodsHint},
          {"edInteresPago", I::Money, "Paiement par période :", kPaymentHint},
          {"edInteresImporte", I::Money, "Montant du prêt :", kLoanHint}},
         "cbInteresMomento",
         kTimingLabel,
         kTimingHint,
         kTimings,
         2,
         {{"PanelInteresPorcInteres", R::Rate, "Taux par période :"},
          {"PanelInteresTotal", R::Money, "Total payé :"},
          {"PanelInteresInteres", R::Money, "Intérêts payés :"},
          {"PanelInteresPorc", R::Share, "Part des intérêts :"}}},
        {"Calcul de la part du capital et des intérêts pour l'amortissement d'un prêt.",
         "tsCapInt",
         "BtnCalcCapInt",
         {{"edCapIntPeriodo", I::Count, "Période à calculer :",
           "Période dont on veut connaître la part du capital et celle des intérêts.\r\rPar exemple, pour le "
           "douzième paiement du prêt.\r\rDans ce cas il faut saisir 12 dans ce champ."},
          {"edCapIntPorc", I::Rate, "Taux d'intérêt par période (%) :", kRateHint},
          {"edCapIntPeriodos", I::Count, "Nombre de périodes :", kPeriodsHint},
          {"edCapIntImporte", I::Money, "Montant du prêt :", kLoanHint}},
         "cbCapIntMomento",
         kTimingLabel,
         kTimingHint,
         kTimings,
         3,
         {{"PanelCapIntPago", R::Money, "Paiement :"},
          {"PanelCapIntInteres", R::Money, "Intérêts :"},
          {"PanelCapIntCapital", R::Money, "Capital :"},
          {"PanelCapIntPorcCapital", R::Share, "Part du capital :"},
          {"PanelCapIntPorcInteres", R::Share, "Part des intérêts :"}}},
        {"Calcul de la valeur future d'un investissement avec une valeur initiale et des apports "
         "périodiques.",
         "tsFuturo",
         "BtnCalcFuturo",
         {{"edFuturoPago", I::Money, "Apport par période :",
           "Montant placé à chaque période.\r\rPar exemple, pour une épargne de 200 € par mois.\r\rDans ce "
           "cas "
           "il faut saisir 200 dans ce champ."},
          {"edFuturoPeriodos", I::Count, "Nombre de périodes :",
           "Nombre de périodes pendant lesquelles l'argent est placé.\r\rPar exemple, pour une épargne "
           "mensuelle pendant 5 ans, il y a 60 périodes.\r\rDans ce cas il faut saisir 60 dans ce champ."},
          {"edFuturoPorc", I::Rate, "Taux d'intérêt par période (%) :",
           "Rendement de chaque période, en pourcentage.\r\rPar exemple, pour un rendement annuel de 3 % et "
           "des apports mensuels, le rendement de chaque période est de 0,25 %.\r\rDans ce cas il faut "
           "saisir "
           "0,25 dans ce champ."},
          {"edFuturoInversion", I::Money, "Valeur initiale :",
           "Montant déjà placé au début de l'investissement.\r\rPar exemple, pour un capital de départ de "
           "5 000 €.\r\rDans ce cas il faut saisir 5000 dans ce champ."}},
         "cbFuturoMomento",
         kTimingLabel,
         kTimingHint,
         kTimings,
         0,
         {{"PanelFuturoInvertido", R::Money, "Montant investi :"},
          {"PanelFuturoValor", R::Money, "Valeur future :"},
          {"PanelFuturoRendimiento", R::Money, "Rendement :"},
          {"PanelFuturoPorc", R::Share, "Part du rendement :"}}},
        {"Calcul de la dépréciation de la valeur d'un bien au long de son cycle de vie.",
         "tsDepre",
         "BtnCalcDepre",
         {{"edDeprePrecio", I::Money, "Prix d'achat :",
           "Prix payé pour le bien.\r\rPar exemple, pour une voiture achetée 15 000 €.\r\rDans ce cas il faut "
           "saisir 15000 dans ce champ."},
          {"edDepreValor", I::Money, "Valeur finale :",
           "Valeur du bien à la fin de sa vie utile.\r\rPar exemple, pour une voiture qui vaudra encore "
           "1 000 €.\r\rDans ce cas il faut saisir 1000 dans ce champ."},
          {"edDepreVida", I::Count, "Vie utile (périodes) :",
           "Nombre de périodes pendant lesquelles le bien perd de sa valeur.\r\rPar exemple, pour une "
           "voiture "
           "gardée 10 ans.\r\rDans ce cas il faut saisir 10 dans ce champ."},
          {"edDeprePeriodo", I::Count, "Période :",
           "Période jusqu'à laquelle la dépréciation est calculée.\r\rPar exemple, pour connaître la valeur "
           "de la voiture au bout de 5 ans.\r\rDans ce cas il faut saisir 5 dans ce champ."}},
         "cbDepreMetodo",
         "Méthode :",
         "Manière dont le bien perd de sa valeur.\r\rPar exemple, pour une perte égale à chaque période.\r\r"
         "Dans ce cas il faut choisir \"Linéaire\".",
         {"Linéaire", "Accélérée", "Dégressive double"},
         0,
         {{"PanelDepreTotal", R::Money, "Montant à déprécier :"},
          {"PanelDepreParcial", R::Money, "Dépréciation jusqu'à la période :"},
          {"PanelDeprePorc", R::Share, "Part dépréciée :"},
          {"PanelDepreValor", R::Money, "Valeur restante :"}}},
    };
    return pages;
}

// A value rounded to the decimals shown, so that -0.001 never shows "-0,00".
double Shown(double value, int decimals) {
    // The unit is the smallest step shown. With two decimals it is 0.01, so -0.004 becomes 0.0
    // while -0.006 passes unchanged and is left for the formatting to round.
    const double unit = std::pow(10.0, -decimals);
    return std::abs(value) < unit / 2 ? 0.0 : value;
}

std::string FormatResult(TFinanceResult kind, double value) {
    const int currencyDecimals = FormatSettings.CurrencyDecimals;
    switch (kind) {
        case R::Money:
            // The same number of decimals goes to Shown and to the formatting; if they differed, a
            // small negative amount could still appear as a zero with a minus sign.
            return FloatToStrF(Shown(value, currencyDecimals), TFloatFormat::ffCurrency, 18,
                               currencyDecimals) +
                   " ";
        case R::Share:
            return FloatToStrF(Shown(value, 2), TFloatFormat::ffFixed, 18, 2) + " %";
        case R::Periods:
            return FloatToStrF(Shown(value, 2), TFloatFormat::ffFixed, 18, 2) + " ";
        case R::Rate:
            return FloatToStrF(Shown(value, 2), TFloatFormat::ffFixed, 18, 2) + " % ";
    }
    return {};
}

// part / whole x 100, 0 when the whole is 0.
double ShareOf(double part, double whole) {
    // Without this guard 0 / 0 would give NaN, and Calculate would then drop the page's other
    // results too. A loan of 0 thus shows a share of 0.
    return whole == 0 ? 0 : part / whole * 100;
}

// The calculation of one page on converted inputs: the results, or nullopt
// after a calculation error (and maybe a box).
using Values = std::vector<double>;

// PMT returns the payment with the opposite sign to the loan, hence the negation. A rate of 0.5,
// 120 periods and a loan of 100000, paid at the end of each period, give a payment of about
// 1110.21, a total of 133224.60, interest of 33224.60 and a share of 24.94.
std::optional<Values> Payment(const Values& in, int timing, TFinanceOutcome&) {
    const double r = in[0] / 100, n = in[1], amount = in[2];
    const auto pmt = finance::PMT(r, n, amount, 0, timing);
    if (!pmt) return std::nullopt;
    const double payment = -*pmt, total = n * payment, interest = total - amount;
    return Values{payment, total, interest, ShareOf(interest, total)};
}

// The reverse of Payment: the payment is given and the loan is found. Payments of 1000 over 120
// periods at 0.5, made at the end of each, give a loan of about 90073.45; the total is 120000, so
// the interest is 29926.55.
std::optional<Values> LoanAmount(const Values& in, int timing, TFinanceOutcome&) {
    const double r = in[0] / 100, n = in[1], payment = in[2];
    const auto pv = finance::PV(r, n, payment, 0, timing);
    if (!pv) return std::nullopt;
    const double amount = -*pv, total = n * payment, interest = total - amount;
    return Values{amount, total, interest, ShareOf(interest, total)};
}

// The loan is passed negated because NPER needs payment and loan with opposite signs. The count is
// not rounded to whole periods: 1000 per period against 100000 at 0.5, paid at the end, gives
// about 138.98, and the total is computed from that fraction.
std::optional<Values> Periods(const Values& in, int timing, TFinanceOutcome& out) {
    const double payment = in[0], amount = in[1], r = in[2] / 100;
    const auto n = finance::NPER(r, payment, -amount, 0, timing);
    if (!n) {
        // NPER has no answer when the payment does not cover the interest: 400 per period against
        // 100000 at 0.5 falls short of the 500 due. The message then sends the focus to input 0,
        // the payment on this page. A loan of 0 or less ends without a message.
        if (amount > 0) {
            out.ErrorBox = kRaisePayment;
            out.FocusInput = 0;
        }
        return std::nullopt;
    }
    const double total = payment * *n, interest = total - amount;
    return Values{*n, total, interest, ShareOf(interest, total)};
}

std::optional<Values> Rate(const Values& in, int timing, TFinanceOutcome& out) {
    const double n = in[0], payment = in[1], amount = in[2];
    // Payments that add up to less than the loan would need a negative rate: 120 payments of 800
    // make 96000 against 100000. An equal sum passes. FocusInput is left alone here, as either of
    // two inputs can be raised.
    if (n * payment < amount) {
        out.ErrorBox = kRaisePaymentOrPeriods;
        return std::nullopt;
    }
    // The result is turned back into a percentage. If RATE finds nothing, the rate counts as 0 and
    // the total and interest are still returned, since they do not depend on it.
    const double rate = finance::RATE(n, payment, -amount, 0, timing).value_or(0) * 100;
    const double total = payment * n, interest = total - amount;
    return Values{rate, total, interest, ShareOf(interest, total)};
}

std::optional<Values> CapitalAndInterest(const Values& in, int timing, TFinanceOutcome& out) {
    double period = in[0];
    const double r = in[1] / 100, n = in[2], amount = in[3];
    // A period past the end is lowered to the last one, and the corrected number goes back through
    // out.Inputs: 130 of 120 becomes 120. The cast makes the text "120"; to_string on the double
    // would add decimals.
    if (period > n) {
        period = n;
        out.Inputs[0] = std::to_string(static_cast<std::int64_t>(n));
    }
    const auto ppmt = finance::PPMT(r, period, n, amount, 0, timing);
    const auto ipmt = finance::IPMT(r, period, n, amount, 0, timing);
    if (!ppmt || !ipmt) return std::nullopt;
    // The payment is the sum of its two parts, so the shares add up to 100 unless the payment is
    // 0.
    const double capital = -*ppmt, interest = -*ipmt, payment = capital + interest;
    return Values{payment, interest, capital, ShareOf(capital, payment), ShareOf(interest, payment)};
}

// Payment and initial value go in positive, so FV comes back negative and is negated. With 200 per
// period at its end, 60 periods, a rate of 0.25 and 5000 at the start, 17000 is invested, the
// value is about 18737.43 and the yield 1737.43. The share of 9.27 is taken of the final value,
// not of the amount invested.
std::optional<Values> FutureValue(const Values& in, int timing, TFinanceOutcome&) {
    const double payment = in[0], n = in[1], r = in[2] / 100, present = in[3];
    const auto fv = finance::FV(r, n, payment, present, timing);
    if (!fv) return std::nullopt;
    const double invested = payment * n + present, value = -*fv, yield = value - invested;
    return Values{invested, value, yield, ShareOf(yield, value)};
}

// Here the page's choice is a method instead of a timing, and the depreciation returned is the sum
// up to the period, not that of the period alone. A price of 15000, a final value of 1000, a life
// of 10 and period 5 give, by the linear method, 14000 to depreciate, 7000 so far, a share of 50
// and 8000 left.
std::optional<Values> Depreciation(const Values& in, int method, TFinanceOutcome&) {
    const double price = in[0], final = in[1];
    // The casts lose nothing, because both inputs are of kind Count and were converted from 32-bit
    // integers.
    const auto life = static_cast<std::int64_t>(in[2]), period = static_cast<std::int64_t>(in[3]);
    const double depreciable = price - final;
    std::optional<double> depreciation;
    switch (method) {
        case 1:
            depreciation = finance::SumSYD(price, final, life, period);
            break;
        case 2:
            depreciation = finance::SumDDB(price, final, life, period);
            break;
        default:
            // The linear method, which also serves any choice other than 1 and 2, stops at the
            // full amount: without the cap, period 12 of 10 would take 16800 out of 14000. A life
            // of 0 with period 0 gives NaN, which Calculate turns into zeros.
            depreciation = period > life
                               ? depreciable
                               : depreciable / static_cast<double>(life) * static_cast<double>(period);
            break;
    }
    if (!depreciation) return std::nullopt;
    return Values{depreciable, *depreciation, ShareOf(*depreciation, depreciable), price - *depreciation};
}

using Calculation = std::optional<Values> (*)(const Values&, int, TFinanceOutcome&);
// Position 0 belongs to tsPrestamo and position 6 to tsDepre. Calculate checks the page number
// against Pages alone, so a page added there without an entry here would read past the end of this
// table.
constexpr Calculation kCalculations[] = {Payment,     LoanAmount,  Periods, Rate, CapitalAndInterest,
                                         FutureValue, Depreciation};

std::optional<double> Convert(const std::string& text, TFinanceInput kind) {
    // Counts must be whole numbers that fit 32 bits, so 12.5 periods are refused. Rates stay
    // percentages here; the calculations divide them by 100 themselves.
    if (kind == I::Count) {
        std::int32_t value;
        if (!TryStrToInt(text, value)) return std::nullopt;
        return value;
    }
    double value;
    if (!TryStrToFloat(text, value) || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// The span refers to the static table inside Pages, so it stays valid after the call.
std::span<const TFinancePage> FinancePages() {
    return Pages();
}

TFinanceOutcome Calculate(int page, const std::vector<std::string>& inputs, int choice) {
    // An unknown page throws std::out_of_range. A negative number becomes a huge one in the cast
    // and throws as well, so the unchecked kCalculations[page] below is reached only with a valid
    // page.
    const TFinancePage& p = Pages().at(static_cast<std::size_t>(page));
    TFinanceOutcome out;
    out.Inputs = inputs;
    // Missing inputs are added as empty texts, which the loop below turns into "0", and surplus
    // ones are dropped. From here on there is one text for each input of the page.
    out.Inputs.resize(p.Inputs.size());
    for (std::string& text : out.Inputs) {
        if (Trim(text).empty()) text = "0";
    }
    // Zeros are put in place first, so each early return below still hands back one formatted text
    // per result field.
    for (const TFinanceResultField& result : p.Results)
        out.Results.push_back(FormatResult(result.Kind, 0));

    Values values;
    for (std::size_t i = 0; i < p.Inputs.size(); ++i) {
        // The spaces are trimmed for the conversion only; the outcome keeps the text as it was
        // typed.
        const auto value = Convert(Trim(out.Inputs[i]), p.Inputs[i].Kind);
        if (!value) return out;
        values.push_back(*value);
    }
    // The outcome is passed along so that a calculation can correct an input or leave an error
    // text and a focus, which survive even when it returns no results.
    const auto results = kCalculations[page](values, choice, out);
    if (!results) return out;
    // Every value is checked before the first one is written, so the page shows either the whole
    // new set or zeros, not a mixture.
    for (double value : *results) {
        if (!std::isfinite(value)) return out;
    }
    // A calculation must not return more values than its page has result fields, since its own
    // count drives this loop.
    for (std::size_t i = 0; i < results->size(); ++i)
        out.Results[i] = FormatResult(p.Results[i].Kind, (*results)[i]);
    return out;
}

}  // namespace vesora
