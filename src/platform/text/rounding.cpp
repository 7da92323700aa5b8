#include "platform/text/rounding.h"

#include <charconv>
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

}  // namespace platform::text
