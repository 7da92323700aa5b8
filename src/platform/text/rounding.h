#pragma once
// Amounts are decimal values held in doubles; rounding must treat 1.005 as the decimal it was
// typed as, not as the binary fraction just below it.
namespace platform::text {

// Rounds to `decimals` places (0..10), halves away from zero, exact on decimal inputs:
// round(1.005, 2) == 1.01, round(-2.5, 0) == -3.
double roundHalfAway(double value, int decimals);

// a / b, or 0 when b is 0 (several computations rely on it).
double safeDiv(double a, double b);

}  // namespace platform::text
