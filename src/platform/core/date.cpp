/*
 * Holds a date as a Julian day number, with 0 for the empty date, and converts it to and from
 * year-month-day, the stored "yyyymmdd" text and typed text. Every way of setting the number
 * checks range and calendar validity, so a non-zero number always lies within years 1 to 9999.
 * Arithmetic that would leave that range gives the empty date instead of wrapping. Year, month and
 * day are recomputed from the number on each call rather than kept.
 */
#include "platform/core/date.h"

#include <array>

namespace platform::core {
namespace {

// Years 1..9999: what "yyyymmdd" can hold.
constexpr int32_t kFirstJulian = 1721426;  // 0001-01-01
constexpr int32_t kLastJulian = 5373484;   // 9999-12-31

// Proleptic Gregorian calendar <-> astronomical Julian day number (days since noon of
// 1 January 4713 BC in the Julian calendar); integer arithmetic from the Fliegel-Van Flandern
// method, valid for every year we accept.
constexpr int32_t toJulian(int y, int m, int d) {
  // Counting months from March puts February last, so its leap day never shifts the offsets of the
  // months before it; a is 1 for January and February, which count in the previous year. For
  // 2000-01-01: a is 1, yy is 6799, mm is 10, and the sum is 2451545, as checked below.
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

struct Ymd {
  int y, m, d;
};

// This is the inverse of toJulian: b counts 400-year cycles, d counts 4-year cycles within one,
// and m is the month counted from March. m / 10 moves months 10 and 11 back to January and
// February of the next year.
constexpr Ymd fromJulianDay(int32_t jd) {
  int a = jd + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int d = (4 * c + 3) / 1461;
  int e = c - 1461 * d / 4;
  int m = (5 * e + 2) / 153;
  return {100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1};
}

static_assert(toJulian(2000, 1, 1) == 2451545);
static_assert(toJulian(1, 1, 1) == kFirstJulian && toJulian(9999, 12, 31) == kLastJulian);

// Zero-padded, for values already known to fit `width` digits.
void appendDigits(std::string& out, int value, int width) {
  out.resize(out.size() + static_cast<size_t>(width));
  // Writes digits from the right end, one per step, so 7 at width 2 becomes "07".
  for (size_t i = out.size(); width-- > 0; value /= 10) out[--i] = char('0' + value % 10);
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isSeparator(QChar c) {
  return c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('.');
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

int expandYear(int twoDigitYear) {
  // Values outside 0..99 come back unchanged.
  if (twoDigitYear < 0 || twoDigitYear > 99) return twoDigitYear;
  return twoDigitYear >= 35 ? 1900 + twoDigitYear : 2000 + twoDigitYear;
}

Date Date::fromYmd(int year, int month, int day) {
  Date d;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return d;
  d.jd_ = toJulian(year, month, day);
  return d;
}

Date Date::fromJulian(int32_t julianDay) {
  Date d;
  if (julianDay >= kFirstJulian && julianDay <= kLastJulian) d.jd_ = julianDay;
  return d;
}

Date Date::fromDtos(std::string_view s) {
  // Anything but exactly eight ASCII digits gives the empty date, including the 8 blanks that dtos
  // writes for it.
  if (s.size() != 8) return {};
  int v[8];
  for (size_t i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return {};
    v[i] = s[i] - '0';
  }
  // fromYmd rejects impossible dates, so "20230230" gives the empty date as well.
  return fromYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

std::optional<Date> Date::parse(QStringView s) {
  s = s.trimmed();
  // Blank, or the empty-date mask with only its separators left.
  bool blank = true;
  // Text of nothing but blanks and separators, such as "  -  -    ", is accepted as the empty
  // date, unlike text that fails to parse.
  for (QChar c : s)
    if (!c.isSpace() && !isSeparator(c)) blank = false;
  if (blank) return Date{};

  // Three groups of digits separated by one separator each; blanks around a group are
  // tolerated because masked input pads a one-digit day or month with a blank.
  int value[3] = {0, 0, 0};
  int width[3] = {0, 0, 0};
  int group = 0;
  qsizetype i = 0;
  while (true) {
    while (i < s.size() && s[i].isSpace()) ++i;
    while (i < s.size() && isDigit(s[i])) {
      // A fifth digit in any group is refused at once, which also keeps value[] far from overflow.
      if (width[group] == 4) return std::nullopt;
      value[group] = value[group] * 10 + (s[i].unicode() - '0');
      ++width[group];
      ++i;
    }
    while (i < s.size() && s[i].isSpace()) ++i;
    // A group with no digits, as in "1--2024", fails.
    if (width[group] == 0) return std::nullopt;
    if (group == 2) break;
    if (i >= s.size() || !isSeparator(s[i])) return std::nullopt;
    ++i;
    ++group;
  }
  if (i != s.size()) return std::nullopt;
  // Day and month take one or two digits and the year exactly two or four, so "1-1-202" is
  // refused.
  if (width[0] > 2 || width[1] > 2 || (width[2] != 2 && width[2] != 4)) return std::nullopt;

  int year = width[2] == 2 ? expandYear(value[2]) : value[2];
  // The groups are read as day, month, year, in that order.
  Date d = fromYmd(year, value[1], value[0]);
  if (d.isEmpty()) return std::nullopt;
  return d;
}

int Date::year() const { return isEmpty() ? 0 : fromJulianDay(jd_).y; }
int Date::month() const { return isEmpty() ? 0 : fromJulianDay(jd_).m; }
int Date::day() const { return isEmpty() ? 0 : fromJulianDay(jd_).d; }

// jd_ % 7 is 0 on a Monday, so 2451545 (2000-01-01) gives 5 + 1 = 6, a Saturday.
int Date::dayOfWeek() const {
  // Julian day 0 was a Monday.
  return isEmpty() ? 0 : jd_ % 7 + 1;
}

Date Date::addDays(int n) const {
  if (isEmpty()) return {};
  // Widened to 64 bits so that a large n cannot overflow before the range check.
  int64_t jd = int64_t(jd_) + n;
  if (jd < kFirstJulian || jd > kLastJulian) return {};
  return fromJulian(static_cast<int32_t>(jd));
}

Date Date::addMonths(int n) const {
  if (isEmpty()) return {};
  Ymd ymd = fromJulianDay(jd_);
  // Months are counted from year 0, so the valid range runs from 12 (January of year 1) to
  // 9999*12+11 (December of 9999).
  int64_t months = int64_t(ymd.y) * 12 + (ymd.m - 1) + n;
  if (months < 12 || months > int64_t(9999) * 12 + 11) return {};
  int y = static_cast<int>(months / 12);
  int m = static_cast<int>(months % 12) + 1;
  int last = daysInMonth(y, m);
  // The day is clamped to the target month: 31 January plus one month gives 29 February in 2024
  // and 28 February in 2023.
  return fromYmd(y, m, ymd.d < last ? ymd.d : last);
}

std::string Date::dtos() const {
  if (isEmpty()) return std::string(8, ' ');
  Ymd ymd = fromJulianDay(jd_);
  std::string s;
  appendDigits(s, ymd.y, 4);
  appendDigits(s, ymd.m, 2);
  appendDigits(s, ymd.d, 2);
  return s;
}

QString Date::toText() const {
  // The empty date shows only the mask's separators, which parse reads back as the empty date.
  if (isEmpty()) return QStringLiteral("  -  -    ");
  Ymd ymd = fromJulianDay(jd_);
  std::string s;
  appendDigits(s, ymd.d, 2);
  s.push_back('-');
  appendDigits(s, ymd.m, 2);
  s.push_back('-');
  appendDigits(s, ymd.y, 4);
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace platform::core
