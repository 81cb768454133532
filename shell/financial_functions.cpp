// Annuity and depreciation functions without infinities.
#include "shell/financial_functions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesora::finance {
namespace {

// Solves the balance equation pv (1 + rate)^n + pmt (1 + rate timing) ((1 + rate)^n - 1) / rate +
// fv = 0 for one unknown at a time. PMT, PV, FV and NPER rearrange it, with a separate branch for
// a rate of 0, where it turns linear; RATE searches for its root. IPMT gets the interest from PMT
// and FV, and PPMT is the rest of the payment. Depreciation comes from closed forms. The functions
// share no state, so calls may come in any order.
std::optional<double> Finite(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// (1 + rate)^n, or nullopt when it is no finite positive number. Taken
// through log1p, as AnnuityFactor is, so that the two agree to the last bit
// (a payment divides one by the other).
std::optional<double> Growth(double rate, double n) {
    // log1p is minus infinity at -1 and NaN below it.
    if (rate <= -1) return std::nullopt;
    const double g = std::exp(n * std::log1p(rate));
    // A large negative exponent underflows to 0, which PV could not divide by.
    if (!std::isfinite(g) || g <= 0) return std::nullopt;
    return g;
}

// ((1 + rate)^n - 1) / rate, exact near a rate of 0 (n when it is 0).
std::optional<double> AnnuityFactor(double rate, double n) {
    if (rate == 0) return n;
    if (rate <= -1) return std::nullopt;
    // expm1 keeps the digits that exp(x) - 1 would lose for a tiny x, as with a rate of 1e-10.
    return Finite(std::expm1(n * std::log1p(rate)) / rate);
}

// The balance equation divided by (1 + rate)^n: 0 at the rate that takes pv
// to fv in n payments of pmt. Divided, it stays finite for large rates.
double DiscountedBalance(double rate, double n, double pmt, double pv, double fv, int timing) {
    if (rate == 0) return pv + pmt * n + fv;
    const double lg = std::log1p(rate);
    // -expm1(-n lg) / rate is the annuity factor already discounted: a rate of 0.1 over 2 periods
    // gives (1 - 1 / 1.21) / 0.1 = 1.7355.
    const double payments = pmt * (1 + rate * timing) * -std::expm1(-n * lg) / rate;
    return pv + payments + fv * std::exp(-n * lg);
}

// Book value after k periods of double-declining depreciation.
double DecliningBookValue(double cost, double salvage, double life, double k) {
    if (k <= 0 || cost <= salvage) return cost;
    const double d = 2 / life;
    // A life of 2 or less uses up the whole value in the first period; past that, 1 - d would be a
    // negative base for pow.
    if (d >= 1) return salvage;
    // With cost 1000, salvage 100 and life 5, two periods leave 1000 * 0.6^2 = 360; five would
    // leave 77.76, so the salvage value holds.
    return std::max(salvage, cost * std::pow(1 - d, k));
}

}  // namespace

std::optional<double> PMT(double rate, double n, double pv, double fv, int timing) {
    if (n == 0) return std::nullopt;
    if (rate == 0) return Finite(-(pv + fv) / n);
    const auto g = Growth(rate, n);
    const auto factor = AnnuityFactor(rate, n);
    if (!g || !factor || *factor == 0) return std::nullopt;
    // A loan of 1000 at 0.01 over 12 periods gives -1126.83 / 12.6825 = -88.85; with timing 1 the
    // divisor grows by 1.01 and the payment is -87.97.
    return Finite(-(pv * *g + fv) / ((1 + rate * timing) * *factor));
}

std::optional<double> PV(double rate, double n, double pmt, double fv, int timing) {
    if (rate == 0) return Finite(-(fv + pmt * n));
    const auto g = Growth(rate, n);
    const auto factor = AnnuityFactor(rate, n);
    if (!g || !factor) return std::nullopt;
    return Finite(-(fv + pmt * (1 + rate * timing) * *factor) / *g);
}

std::optional<double> FV(double rate, double n, double pmt, double pv, int timing) {
    if (rate == 0) return Finite(-(pv + pmt * n));
    const auto g = Growth(rate, n);
    const auto factor = AnnuityFactor(rate, n);
    if (!g || !factor) return std::nullopt;
    return Finite(-(pv * *g + pmt * (1 + rate * timing) * *factor));
}

std::optional<double> NPER(double rate, double pmt, double pv, double fv, int timing) {
    if (rate == 0) {
        if (pmt == 0) return std::nullopt;
        return Finite(-(pv + fv) / pmt);
    }
    if (rate <= -1) return std::nullopt;
    const double a = pmt * (1 + rate * timing);
    // The balance equation solved for (1 + rate)^n. For rate 0.01, pmt -100, pv 1000 and fv 0 it
    // is -100 / -90 = 1.111, which makes 10.59 periods.
    const double ratio = (a - fv * rate) / (a + pv * rate);
    // The logarithm of a non-positive number: no number of periods will do.
    if (!std::isfinite(ratio) || ratio <= 0) return std::nullopt;
    return Finite(std::log(ratio) / std::log1p(rate));
}

std::optional<double> RATE(double n, double pmt, double pv, double fv, int timing) {
    if (n == 0) return std::nullopt;
    const auto f = [&](double r) { return DiscountedBalance(r, n, pmt, pv, fv, timing); };
    // Makes the accepted residual follow the size of the amounts: pv 10000 with 60 payments of
    // -200 allows about 0.000022.
    const double scale = std::abs(pv) + std::abs(pmt) * std::abs(n) + std::abs(fv) + 1;
    const auto solved = [&](double r) {
        return std::isfinite(r) && r > -1 && std::abs(f(r)) <= 1e-9 * scale;
    };

    constexpr int kNewtonSteps = 100;
    double r = 0.1;
    for (int i = 0; i < kNewtonSteps; ++i) {
        const double h = 1e-7 * std::max(1.0, std::abs(r));
        const double slope = (f(r + h) - f(r - h)) / (2 * h);
        const double value = f(r);
        // Leaving the loop is no failure yet: r still holds the last usable estimate, which is
        // tested below before bisection starts.
        if (!std::isfinite(slope) || !std::isfinite(value) || slope == 0) break;
        const double next = r - value / slope;
        if (!std::isfinite(next) || next <= -1) break;
        const bool converged = std::abs(next - r) <= 1e-14 * std::max(1.0, std::abs(next));
        r = next;
        if (converged) break;
    }
    // A small last step does not prove a root, so the balance itself decides.
    if (solved(r)) return r;

    // Bisection between the first two rates of the scale that bracket a root.
    constexpr std::array<double, 12> kScale = {-0.999, -0.9, -0.5, -0.1, 0,   0.001,
                                               0.01,   0.1,  1,    10,   100, 1e4};
    for (std::size_t i = 0; i + 1 < kScale.size(); ++i) {
        double lo = kScale[i], hi = kScale[i + 1];
        double flo = f(lo), fhi = f(hi);
        // Skips pairs without a sign change and pairs with an end that overflows, as -0.999 does
        // for more than 102 periods.
        if (!std::isfinite(flo) || !std::isfinite(fhi) || (flo > 0) == (fhi > 0)) continue;
        constexpr int kBisectionSteps = 200;
        for (int k = 0; k < kBisectionSteps && hi - lo > 1e-15 * std::max(1.0, std::abs(lo)); ++k) {
            const double mid = (lo + hi) / 2;
            const double fmid = f(mid);
            // lo keeps the sign it started with, so the root stays between lo and hi; a midpoint
            // of exactly 0 counts as not positive, as in the bracket test.
            if ((fmid > 0) == (flo > 0)) {
                lo = mid;
                flo = fmid;
            } else {
                hi = mid;
            }
        }
        const double root = (lo + hi) / 2;
        if (solved(root)) return root;
    }
    return std::nullopt;
}

std::optional<double> IPMT(double rate, double period, double n, double pv, double fv, int timing) {
    if (period < 1 || period > n) return std::nullopt;
    const auto pmt = PMT(rate, n, pv, fv, timing);
    if (!pmt) return std::nullopt;
    // The first payment at the start of a period falls before any interest has accrued.
    if (timing == 1 && period == 1) return 0.0;
    // FV returns the balance with its sign turned, so a loan received gives negative interest. For
    // the loan of 1000 at 0.01, period 1 has -1000 * 0.01 = -10, which leaves -78.85 of the
    // payment as capital.
    const auto balance = FV(rate, period - 1, *pmt, pv, timing);
    if (!balance) return std::nullopt;
    double interest = *balance * rate;
    // With payments at the start, this balance already includes the last period's interest; the
    // division goes back to the amount that bore it.
    if (timing == 1) interest /= 1 + rate;
    return Finite(interest);
}

std::optional<double> PPMT(double rate, double period, double n, double pv, double fv, int timing) {
    const auto pmt = PMT(rate, n, pv, fv, timing);
    const auto interest = IPMT(rate, period, n, pv, fv, timing);
    if (!pmt || !interest) return std::nullopt;
    return Finite(*pmt - *interest);
}

std::optional<double> SYD(double cost, double salvage, double life, double period) {
    if (life <= 0) return std::nullopt;
    if (period < 1 || period > life) return 0.0;
    return Finite((cost - salvage) * (life - period + 1) * 2 / (life * (life + 1)));
}

std::optional<double> DDB(double cost, double salvage, double life, double period) {
    if (life <= 0) return std::nullopt;
    if (period < 1 || period > life) return 0.0;
    // Cost 1000, salvage 100 and life 5 give 400, 240, 144, 86.4 and then 29.6, the last one cut
    // off at the salvage value.
    return Finite(DecliningBookValue(cost, salvage, life, period - 1) -
                  DecliningBookValue(cost, salvage, life, period));
}

std::optional<double> SumSYD(double cost, double salvage, std::int64_t life, std::int64_t periods) {
    if (life <= 0) return std::nullopt;
    // The products below are taken in double, where a life of billions cannot overflow an integer.
    // For 1000, 100, life 5 and 2 periods the sum is 900 * 2 * 9 / 30 = 540, that is 300 + 240.
    const double p = static_cast<double>(std::clamp<std::int64_t>(periods, 0, life));
    const double l = static_cast<double>(life);
    // The digits life, life - 1, ... of the first p periods add up to
    // p (2 life - p + 1) / 2.
    return Finite((cost - salvage) * p * (2 * l - p + 1) / (l * (l + 1)));
}

std::optional<double> SumDDB(double cost, double salvage, std::int64_t life, std::int64_t periods) {
    if (life <= 0) return std::nullopt;
    const double p = static_cast<double>(std::clamp<std::int64_t>(periods, 0, life));
    // The single-period differences cancel out in the sum, which leaves the cost less the last
    // book value: 1000 - 360 = 640 after 2 of 5 periods.
    return Finite(cost - DecliningBookValue(cost, salvage, static_cast<double>(life), p));
}

}  // namespace vesora::finance
