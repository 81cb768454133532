// The financial calculator's rules: the worked examples, the errors that
// must show 0 and never "inf" or "nan", the functions against an independent
// Python version of the closed forms and the usual depreciation schedules,
// and round trips through the inverse functions.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>

#include "python_oracle.h"
#include "shell/financial_calculations.h"
#include "shell/financial_functions.h"

namespace vesora {
namespace {

// "1 110,21 € ": a no-break space between thousands, the euro after a blank.
std::string Money(const std::string& amount) {
    // Built as a new string because the no-break space takes two bytes in UTF-8, where the plain
    // blank in the tables takes one.
    std::string text;
    for (char c : amount)
        text += c == ' ' ? std::string("\u00A0") : std::string(1, c);
    return text + " € ";
}

TEST(FinancialCalculator, WorkedExamples) {
    const struct {
        const char* name;
        int page;
        // Texts as the user types them, with a decimal comma. Their number and meaning depend on
        // the page.
        std::vector<std::string> inputs;
        // On page 6 this picks the depreciation: 0 linear, 1 accelerated, 2 double.
        int choice;
        // Linear gives 14,000 x 5/10 = 7,000. Accelerated weighs the ten years 10 down to 1, so
        // the first five take 40/55 of 14,000, or 10,181.82. Double takes a fifth of what is left
        // each year, so 15,000 x 0.8^5 = 4,915.20 remains.
        std::vector<std::string> results;
        // The inputs as the calculator hands them back. Empty or blank ones come back as "0", and
        // period 200 of 120 comes back as 120, the period the results are then worked out for.
        std::vector<std::string> inputsAfter;
        // The text of the message, empty when there is none. In the rate example ten payments of
        // 50 return only 500 of the 1,000 lent, so no rate can be given.
        const char* box;
    } cases[] = {
        {"payment",
         0,
         {"0,5", "120", "100000"},
         0,
         {Money("1 110,21"), Money("133 224,60"), Money("33 224,60"), "24,94 %"},
         {"0,5", "120", "100000"},
         ""},
        {"payment at 0 %",
         0,
         {"0", "120", "100000"},
         0,
         {Money("833,33"), Money("100 000,00"), Money("0,00"), "0,00 %"},
         {"0", "120", "100000"},
         ""},
        {"loan from that payment",
         1,
         {"0,5", "120", "1110,21"},
         0,
         {Money("100 000,45"), Money("133 225,20"), Money("33 224,75"), "24,94 %"},
         {"0,5", "120", "1110,21"},
         ""},
        {"periods",
         2,
         {"1110,21", "100000", "0,5"},
         0,
         {"120,00 ", Money("133 224,38"), Money("33 224,38"), "24,94 %"},
         {"1110,21", "100000", "0,5"},
         ""},
        {"rate box",
         3,
         {"10", "50", "1000"},
         0,
         {"0,00 % ", Money("0,00"), Money("0,00"), "0,00 %"},
         {"10", "50", "1000"},
         "Augmentez le montant du paiement ou le nombre de périodes pour pouvoir amortir le prêt"},
        {"rate",
         3,
         {"120", "1110,21", "100000"},
         0,
         {"0,50 % ", Money("133 225,20"), Money("33 225,20"), "24,94 %"},
         {"120", "1110,21", "100000"},
         ""},
        {"period past the last",
         4,
         {"200", "0,5", "120", "100000"},
         0,
         {Money("1 110,21"), Money("5,52"), Money("1 104,68"), "99,50 %", "0,50 %"},
         {"120", "0,5", "120", "100000"},
         ""},
        {"first period",
         4,
         {"1", "0,5", "120", "100000"},
         0,
         {Money("1 110,21"), Money("500,00"), Money("610,21"), "54,96 %", "45,04 %"},
         {"1", "0,5", "120", "100000"},
         ""},
        {"future value",
         5,
         {"100", "12", "1", "1000"},
         0,
         {Money("2 200,00"), Money("2 395,08"), Money("195,08"), "8,14 %"},
         {"100", "12", "1", "1000"},
         ""},
        {"linear depreciation",
         6,
         {"15000", "1000", "10", "5"},
         0,
         {Money("14 000,00"), Money("7 000,00"), "50,00 %", Money("8 000,00")},
         {"15000", "1000", "10", "5"},
         ""},
        {"accelerated depreciation",
         6,
         {"15000", "1000", "10", "5"},
         1,
         {Money("14 000,00"), Money("10 181,82"), "72,73 %", Money("4 818,18")},
         {"15000", "1000", "10", "5"},
         ""},
        {"double depreciation",
         6,
         {"15000", "1000", "10", "5"},
         2,
         {Money("14 000,00"), Money("10 084,80"), "72,03 %", Money("4 915,20")},
         {"15000", "1000", "10", "5"},
         ""},
        {"empty inputs",
         0,
         {"", " ", ""},
         0,
         {Money("0,00"), Money("0,00"), Money("0,00"), "0,00 %"},
         {"0", "0", "0"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TFinanceOutcome outcome = Calculate(c.page, c.inputs, c.choice);
        EXPECT_EQ(outcome.Results, c.results);
        // Checked in every example, since inputs that need no correction must come back exactly as
        // typed.
        EXPECT_EQ(outcome.Inputs, c.inputsAfter);
        EXPECT_EQ(outcome.ErrorBox, c.box);
    }
}

TEST(FinancialCalculator, ErrorsShowZeroAndNeverInfinities) {
    // Still a valid double, whose limit is about 1.8 x 10^308, but multiplying it by little more
    // than 1.8 already overflows. The input is therefore accepted and the calculation has to catch
    // the overflow.
    const std::string huge = "1" + std::string(308, '0');  // 1e308, as typed
    const struct {
        const char* name;
        int page;
        std::vector<std::string> inputs;
        int choice;
        // Only the two cases with a hopeless payment expect a message: at 1 % a loan of 100,000
        // costs 1,000 a period, so paying 100 never reduces it. The other errors just show zeros.
        const char* box;
        // Index of the input to return to, here 0 for the payment, or -1 when the focus is not to
        // move.
        int focus;
    } cases[] = {
        {"no periods", 0, {"0,5", "0", "100000"}, 0, "", -1},
        {"no periods at 0 %", 0, {"0", "0", "100000"}, 0, "", -1},
        {"no periods, loan", 1, {"0,5", "0", "1000"}, 0, "", -1},
        {"a power that overflows", 0, {"5", "100000", "100000"}, 0, "", -1},
        {"huge amount", 0, {"5", "1000", huge}, 0, "", -1},
        {"huge future", 5, {huge, "600", "5", huge}, 1, "", -1},
        {"payment below the interest",
         2,
         {"100", "100000", "1"},
         0,
         "Augmentez le montant du paiement pour pouvoir amortir le prêt",
         0},
        {"no payment",
         2,
         {"0", "100000", "1"},
         0,
         "Augmentez le montant du paiement pour pouvoir amortir le prêt",
         0},
        {"life 0, accelerated", 6, {"15000", "1000", "0", "5"}, 1, "", -1},
        {"life 0, double", 6, {"15000", "1000", "0", "5"}, 2, "", -1},
        {"life 0, period 0", 6, {"15000", "1000", "0", "0"}, 0, "", -1},
        {"periods beyond 32 bits", 0, {"0,5", "3000000000", "100000"}, 0, "", -1},
        {"not a number", 0, {"0,5", "12", "1,2,3"}, 0, "", -1},
        {"period 0", 4, {"0", "0,5", "120", "100000"}, 0, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TFinanceOutcome outcome = Calculate(c.page, c.inputs, c.choice);
        // Without inputs the page shows its zeros, so this supplies the right number and formats
        // of results for each page. The empty example of the previous test pins down what those
        // zeros look like on page 0.
        const TFinanceOutcome zeros = Calculate(c.page, {}, c.choice);
        EXPECT_EQ(outcome.Results, zeros.Results);
        EXPECT_EQ(outcome.ErrorBox, c.box);
        EXPECT_EQ(outcome.FocusInput, c.focus);
    }
}

TEST(FinancialCalculator, HugeCountsAnswerAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    // Two billion still fits in a signed 32-bit integer, unlike the three billion refused in the
    // test above, so these counts are really calculated.
    const std::string billions = "2000000000";
    // Double-declining balance never reaches the final value on its own:
    // 15,000 x 0.8^10 and 15,000 x (1 - 10^-9)^(2 x 10^9) remain.
    const struct {
        int method;
        // In the first column the life is as long as the count; in the second it is 10 years and
        // the count runs far beyond it, where the total must stay at its value for year 10.
        std::string life, whole, beyondLife;
    } cases[] = {
        {0, billions, Money("14 000,00"), Money("14 000,00")},
        {1, billions, Money("14 000,00"), Money("14 000,00")},
        {2, billions, Money("12 969,97"), Money("13 389,39")},
    };
    for (const auto& c : cases) {
        // Result 1 is the depreciation added up so far, the figure that a loop over the periods
        // would need two billion steps to reach.
        EXPECT_EQ(Calculate(6, {"15000", "1000", c.life, billions}, c.method).Results[1], c.whole)
            << c.method;
        EXPECT_EQ(Calculate(6, {"15000", "1000", "10", billions}, c.method).Results[1], c.beyondLife)
            << c.method;
    }
    const TFinanceOutcome period = Calculate(4, {billions, "0,5", "120", "100000"}, 0);
    EXPECT_EQ(period.Inputs[0], "120");
    // The limit covers the depreciation totals and the period page together; the calculation below
    // is not timed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // At 0.001 % over two billion periods the growth factor is about e^20000, far beyond a double,
    // so an infinity does arise unless it is caught. Only the texts are checked, not their
    // amounts.
    for (const std::string& text : Calculate(0, {"0,001", billions, "100000"}, 1).Results) {
        EXPECT_EQ(text.find("inf"), std::string::npos);
        EXPECT_EQ(text.find("nan"), std::string::npos);
    }
}

// The closed forms and the usual schedules written again in Python, from
// their textbook definitions.
constexpr char kOracle[] = R"(
import sys
def fv(r, n, pmt, pv, t):
    if r == 0: return -(pv + pmt * n)
    g = (1 + r) ** n
    return -(pv * g + pmt * (1 + r * t) * (g - 1) / r)
def pmt(r, n, pv, f, t):
    if r == 0: return -(pv + f) / n
    g = (1 + r) ** n
    return -(pv * g + f) * r / ((1 + r * t) * (g - 1))
def pv(r, n, p, f, t):
    if r == 0: return -(f + p * n)
    g = (1 + r) ** n
    return -(f + p * (1 + r * t) * (g - 1) / r) / g
def ipmt(r, per, n, v, f, t):
    if t == 1 and per == 1: return 0.0
    i = fv(r, per - 1, pmt(r, n, v, f, t), v, t) * r
    return i / (1 + r) if t == 1 else i
def syd(c, s, l, p):
    return (c - s) * (l - p + 1) * 2 / (l * (l + 1)) if 1 <= p <= l else 0.0
def ddb_schedule(c, s, l):
    book, out = c, []
    for _ in range(l):
        d = max(0.0, min(book * 2 / l, book - s))
        out.append(d)
        book -= d
    return out
for line in sys.stdin:
    r, n, v, t, c, s, l, p = line.split()
    r, v, c, s = float(r), float(v), float(c), float(s)
    n, t, l, p = int(n), int(t), int(l), int(p)
    per = max(1, n // 2)
    print(repr(pmt(r, n, v, 0, t)), repr(pv(r, n, -1000.0, 0, t)), repr(fv(r, n, -100.0, v, t)),
          repr(ipmt(r, per, n, v, 0, t)), repr(sum(syd(c, s, l, i) for i in range(1, p + 1))),
          repr(sum(ddb_schedule(c, s, l)[:p])))
)";

TEST(FinancialFunctions, AgreeWithAnIndependentVersion) {
    // A fixed seed makes the generator give the same sequence in each run, so a failing case can
    // be repeated.
    std::mt19937 rng(20120305);
    std::uniform_real_distribution<double> rate(0, 0.05), amount(1000, 500000), cost(1000, 50000);
    std::uniform_int_distribution<int> periods(1, 600), timing(0, 1), life(1, 40);
    // The members stand in the order in which the script splits its input line; a change here has
    // to be made there and in the output below too.
    struct Case {
        double r;
        int n;
        double v;
        int t;
        double c, s;
        int l, p;
    };
    std::vector<Case> cases;
    std::ostringstream input;
    // Seventeen digits carry a double through text without loss, so both sides calculate from the
    // same numbers.
    input.precision(17);
    for (int i = 0; i < 300; ++i) {
        Case k{rate(rng), periods(rng), amount(rng), timing(rng), cost(rng), 0, 0, 0};
        // Every tenth case has no interest, where the general formulas would divide by zero. The
        // rate is drawn all the same and then overwritten, so the later draws do not shift.
        if (i % 10 == 0) k.r = 0;
        // The rate is at most 0.05, so the final value is at most half the cost and there is
        // always something to depreciate.
        k.s = k.c * rate(rng) * 10;
        k.l = life(rng);
        // Zero is included, for which the sum must be empty, and the period does not pass the
        // life.
        k.p = std::uniform_int_distribution<int>(0, k.l)(rng);
        cases.push_back(k);
        input << k.r << ' ' << k.n << ' ' << k.v << ' ' << k.t << ' ' << k.c << ' ' << k.s << ' ' << k.l
              << ' ' << k.p << '\n';
    }
    std::istringstream oracle(testing::RunPython(kOracle, input.str()));
    // The tolerance is relative for values above 1 and absolute below, so amounts near zero do not
    // fail on rounding. A missing result fails, and so does a nan, since no comparison with it
    // holds.
    const auto near = [](double expected, std::optional<double> got) {
        return got && std::abs(*got - expected) <= 1e-9 * std::max(1.0, std::abs(expected));
    };
    for (const Case& k : cases) {
        double payment, present, future, interest, syd, ddb;
        // Read in the order the script prints them. This is fatal because after one missing number
        // the values that follow would belong to other cases.
        ASSERT_TRUE(oracle >> payment >> present >> future >> interest >> syd >> ddb);
        SCOPED_TRACE(::testing::Message() << "r " << k.r << " n " << k.n << " t " << k.t << " life " << k.l);
        EXPECT_TRUE(near(payment, finance::PMT(k.r, k.n, k.v, 0, k.t)));
        EXPECT_TRUE(near(present, finance::PV(k.r, k.n, -1000, 0, k.t)));
        EXPECT_TRUE(near(future, finance::FV(k.r, k.n, -100, k.v, k.t)));
        // The period is the middle one, worked out as in the script; the maximum keeps it at 1
        // when there is a single period.
        EXPECT_TRUE(near(interest, finance::IPMT(k.r, std::max(1, k.n / 2), k.n, k.v, 0, k.t)));
        // The script adds up the years one by one, which makes it a check on the total however the
        // function obtains it. The same holds for the double method below.
        EXPECT_TRUE(near(syd, finance::SumSYD(k.c, k.s, k.l, k.p)));
        EXPECT_TRUE(near(ddb, finance::SumDDB(k.c, k.s, k.l, k.p)));
    }
}

TEST(FinancialFunctions, InversesRoundTrip) {
    std::mt19937 rng(7);
    // The rate stays above zero here, so that a positive rate is there to be found again.
    std::uniform_real_distribution<double> rate(0.0001, 0.05), amount(1000, 500000);
    std::uniform_int_distribution<int> periods(1, 600), timing(0, 1);
    for (int i = 0; i < 500; ++i) {
        const double r = rate(rng), pv = amount(rng);
        const int n = periods(rng), t = timing(rng);
        // A loan received counts as positive, so the payment comes out negative. It is passed on
        // unrounded with its sign, as the inverse functions expect.
        const auto payment = finance::PMT(r, n, pv, 0, t);
        ASSERT_TRUE(payment);
        // Once (1 + r)^n passes a million, a payment rounded to a double no
        // longer tells n from n + 1/1000 (it is the interest alone to 12
        // digits): the periods come back only where the payment holds them.
        if (n * std::log1p(r) < std::log(1e6)) {
            const auto back = finance::NPER(r, *payment, pv, 0, t);
            ASSERT_TRUE(back);
            // The margin grows with the count: for 600 periods it is 0.0006 of a period.
            EXPECT_NEAR(*back, n, 1e-6 * n) << r << " " << n;
        }
        // Unlike the periods, the rate is asked for in every case, long loans included.
        const auto solved = finance::RATE(n, *payment, pv, 0, t);
        ASSERT_TRUE(solved) << r << " " << n << " " << t;
        EXPECT_NEAR(*solved, r, 1e-6) << r << " " << n << " " << t;
        // Capital and interest add up to the payment, and the capital parts to the loan.
        const int period = 1 + i % n;
        // The period goes from 1 up to n and starts again, so it is always one of the loan's own
        // periods, the first and, for short loans, the last among them.
        EXPECT_NEAR(*finance::PPMT(r, period, n, pv, 0, t) + *finance::IPMT(r, period, n, pv, 0, t), *payment,
                    1e-9 * std::abs(*payment));
    }
    // Either no answer or a rate that is not positive passes; the test leaves open which of the
    // two the function gives.
    EXPECT_FALSE(finance::RATE(10, 50, -1000, 0, 0).has_value() &&
                 finance::RATE(10, 50, -1000, 0, 0).value() > 0);  // 500 paid back for 1000: no positive rate
    // With no periods there is no equation to solve, so the result must be empty, not 0.
    EXPECT_FALSE(finance::RATE(0, 50, -1000, 0, 0));
}

}  // namespace
}  // namespace vesora
