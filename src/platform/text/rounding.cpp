#include "platform/text/rounding.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cmath>
#include <string>

namespace platform::text {

// The double is read as the shortest decimal text that converts back to it (what the user
// typed, or what the last rounding produced), that text is rounded digit by digit, and the
// result converted back. Multiplying by 10^n instead would round 1.005 (stored as
// 1.00499999999999989...) down.
double roundHalfAway(double value, int decimals) {
  if (!std::isfinite(value) || value == 0.0) return value;
  // From 2^52 on every double is a whole number, and tiny values only ever round to 0.
  if (std::fabs(value) >= 4503599627370496.0 && decimals >= 0) return value;
  if (decimals > 15) decimals = 15;
  if (decimals < -15) decimals = -15;

  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return value;
  // Most values (every one read from a field) have no more places than asked for.
  if (decimals >= 0) {
    const char* point = std::find(buf, end, '.');
    if (point == end || end - point - 1 <= decimals) return value;
  }

  const char* p = buf;
  bool negative = *p == '-';
  if (negative) ++p;
  std::string digits;  // every digit, without the point
  size_t intDigits = 0;
  bool seenPoint = false;
  for (; p != end; ++p) {
    if (*p == '.') {
      seenPoint = true;
      continue;
    }
    digits.push_back(*p);
    if (!seenPoint) ++intDigits;
  }

  // Number of leading digits kept; the digit at `keep` decides.
  long keep = static_cast<long>(intDigits) + decimals;
  if (keep >= static_cast<long>(digits.size())) return value;  // nothing beyond the places
  if (keep < 0) return 0.0;
  bool up = digits[static_cast<size_t>(keep)] >= '5';
  digits.resize(static_cast<size_t>(keep));
  if (up) {
    long i = keep - 1;
    for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i) digits[static_cast<size_t>(i)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');  // 9.99 -> 10.0
      ++intDigits;
    }
  }

  std::string text;
  if (negative) text.push_back('-');
  if (digits.size() <= intDigits) {
    text += digits;
    text.append(intDigits - digits.size(), '0');  // negative places: 1250 at -2 -> "13" + "00"
  } else {
    text.append(digits, 0, intDigits);
    if (intDigits == 0) text.push_back('0');
    text.push_back('.');
    text.append(digits, intDigits);
  }
  if (text.empty() || text == "-") return 0.0;

  double result = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  // No "-0.00" on screen for a small negative that rounds away.
  return result == 0.0 ? 0.0 : result;
}

double safeDiv(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

namespace {

__extension__ typedef __int128 Wide;  // exact products of two stored decimals need 128 bits

// Powers of ten up to those roundExact works to, each exactly a double.
constexpr double kTens[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// A decimal value: units / 10^scale.
struct Decimal {
  Wide units = 0;
  int scale = 0;
};

bool timesTen(Wide& v, int times) {
  for (int i = 0; i < times; ++i)
    if (__builtin_mul_overflow(v, Wide(10), &v)) return false;
  return true;
}

// What a user types or a rounding leaves, without the text: the whole number m nearest to
// value x 10^k, for the smallest k up to six with m / 10^k reading back as the very double. Below
// 10^9 the decimals of one scale lie further apart than the doubles around the value, so that one
// is the only decimal of its scale that reads back, and the fewest decimals make the shortest
// text. Nothing when no scale up to six reads back (the text decides then).
std::optional<Decimal> plainDecimalOf(double value) {
  if (!(std::fabs(value) < 1e9)) return std::nullopt;
  for (int k = 0; k <= 6; ++k) {
    const double m = std::nearbyint(value * kTens[k]);
    if (m / kTens[k] == value) return Decimal{static_cast<Wide>(m), k};
  }
  return std::nullopt;
}

// The double as the shortest decimal text that reads back as it.
std::optional<Decimal> decimalOf(double value) {
  if (std::optional<Decimal> plain = plainDecimalOf(value)) return plain;
  if (!std::isfinite(value)) return std::nullopt;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return std::nullopt;
  const char* p = buf;
  bool negative = *p == '-';
  if (negative) ++p;
  Decimal d;
  int digits = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p == '.') continue;
    d.units = d.units * 10 + (*p - '0');
    ++digits;
  }
  int exponent = 0;
  if (p != end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  d.scale = digits - 1 - exponent;
  if (d.scale < 0) {
    if (!timesTen(d.units, -d.scale)) return std::nullopt;
    d.scale = 0;
  }
  if (negative) d.units = -d.units;
  return d;
}

std::optional<Decimal> productOf(std::initializer_list<double> values) {
  Decimal out{1, 0};
  for (double v : values) {
    std::optional<Decimal> d = decimalOf(v);
    if (!d || __builtin_mul_overflow(out.units, d->units, &out.units)) return std::nullopt;
    out.scale += d->scale;
  }
  return out;
}

// The whole number q / 10^decimals as the nearest double, through its decimal text.
double fromUnits(Wide q, int decimals) {
  // Both whole numbers exact as doubles: their quotient is the double nearest to the decimal,
  // as reading its text gives it.
  constexpr Wide kExact = Wide(1) << 53;
  if (q > -kExact && q < kExact && decimals >= 0 && decimals < static_cast<int>(std::size(kTens))) {
    const double result = static_cast<double>(q) / kTens[decimals];
    return result == 0.0 ? 0.0 : result;
  }
  const bool negative = q < 0;
  std::string digits;
  for (Wide a = negative ? -q : q; a > 0; a /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(a % 10)));
  if (digits.size() <= static_cast<size_t>(decimals)) digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
  std::string text = negative ? "-" : "";
  text += digits.substr(0, digits.size() - static_cast<size_t>(decimals));
  if (decimals > 0) text += "." + digits.substr(digits.size() - static_cast<size_t>(decimals));
  double result = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result == 0.0 ? 0.0 : result;
}

}  // namespace

double roundExact(std::initializer_list<double> factors, int decimals, std::initializer_list<double> divisors) {
  decimals = std::clamp(decimals, 0, 10);
  double binaryDivisor = 1.0;
  for (double d : divisors) binaryDivisor *= d;
  if (binaryDivisor == 0.0) return 0.0;
  auto fallback = [&] {
    double product = 1.0;
    for (double f : factors) product *= f;
    return roundHalfAway(product / binaryDivisor, decimals);
  };
  std::optional<Decimal> num = productOf(factors);
  std::optional<Decimal> den = productOf(divisors);
  if (!num || !den || den->units == 0) return fallback();
  // value = num.units / den.units x 10^(den.scale - num.scale); wanted: value x 10^decimals.
  Wide n = num->units;
  Wide d = den->units;
  const int shift = decimals + den->scale - num->scale;
  if (!(shift >= 0 ? timesTen(n, shift) : timesTen(d, -shift))) return fallback();
  const bool negative = (n < 0) != (d < 0);
  if (n < 0) n = -n;
  if (d < 0) d = -d;
  Wide q = n / d;
  const Wide r = n % d;
  if (r >= d - r) ++q;  // half or more: away from zero
  return fromUnits(negative ? -q : q, decimals);
}

double roundProduct(double a, double b, int decimals) { return roundExact({a, b}, decimals); }

}  // namespace platform::text
