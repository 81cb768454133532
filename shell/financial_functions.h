// The annuity and depreciation functions of the financial calculator, with the
// cash-flow signs of spreadsheet programs: money paid out is negative, money
// received positive. Rates are per period (0.005 for 0.5 %); timing 0 puts
// the payments at the end of each period, 1 at the start.
//
// Every function answers std::nullopt where it has no finite answer (zero
// periods, a rate of -100 %, an overflow, the logarithm of a non-positive
// number): no caller ever sees an infinity or a NaN.
#pragma once

#include <cstdint>
#include <optional>

namespace vesora::finance {

// The payment per period that takes pv to fv in n periods.
std::optional<double> PMT(double rate, double n, double pv, double fv, int timing);
// The present value of n payments of pmt and a final fv.
std::optional<double> PV(double rate, double n, double pmt, double fv, int timing);
// The value after n periods of pv and payments of pmt.
std::optional<double> FV(double rate, double n, double pmt, double pv, int timing);
// The number of periods that takes pv to fv with payments of pmt.
std::optional<double> NPER(double rate, double pmt, double pv, double fv, int timing);
// The rate per period that takes pv to fv in n payments of pmt: Newton's
// method, then bisection, each a bounded number of steps; nullopt when no rate
// is found.
std::optional<double> RATE(double n, double pmt, double pv, double fv, int timing);
// The interest and the capital part of the payment of period `period`.
std::optional<double> IPMT(double rate, double period, double n, double pv, double fv, int timing);
std::optional<double> PPMT(double rate, double period, double n, double pv, double fv, int timing);

// Sum-of-years'-digits depreciation of one period (0 outside 1..life).
std::optional<double> SYD(double cost, double salvage, double life, double period);
// Double-declining-balance depreciation of one period (factor 2): each period
// takes 2 / life of the book value, never below the salvage value.
std::optional<double> DDB(double cost, double salvage, double life, double period);
// The depreciation of periods 1 to `periods` added up, in closed form (a life
// of two billion periods answers at once); periods past the life add nothing.
std::optional<double> SumSYD(double cost, double salvage, std::int64_t life, std::int64_t periods);
std::optional<double> SumDDB(double cost, double salvage, std::int64_t life, std::int64_t periods);

}  // namespace vesora::finance
