#pragma once
#include <initializer_list>

// Amounts are decimal values held in doubles; rounding must treat 1.005 as the decimal it was
// typed as, not as the binary fraction just below it.
namespace platform::text {

// Rounds to `decimals` places (0..10), halves away from zero, exact on decimal inputs:
// round(1.005, 2) == 1.01, round(-2.5, 0) == -3.
double roundHalfAway(double value, int decimals);

// a / b, or 0 when b is 0 (several computations rely on it).
double safeDiv(double a, double b);

// Amounts computed from stored values: the product of `factors` divided by the product of
// `divisors`, rounded to `decimals` places (0..10) halves away from zero, worked out exactly on
// the decimal values the doubles stand for (each read as its shortest decimal text, what was
// typed or stored). The binary product of 1275 and 0.345 is just below 439.875 and rounds to
// 439.87; the decimal one is 439.875 and rounds to 439.88. A divisor of 0 gives 0. Operands too
// long for exact work (beyond 38 digits together) fall back to rounding the binary result.
double roundExact(std::initializer_list<double> factors, int decimals, std::initializer_list<double> divisors = {});
// a x b rounded to `decimals`: roundExact({a, b}, decimals).
double roundProduct(double a, double b, int decimals);

}  // namespace platform::text
