#pragma once
// Dates of the tables and the screens: stored as "yyyymmdd" (blank = 8 spaces), shown as
// "dd-mm-yyyy", typed with two- or four-digit years (two-digit years read as 1935-2034).
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {

class Date {
 public:
  Date() = default;  // the empty date
  static Date fromYmd(int year, int month, int day);  // empty when not a real calendar date
  static Date fromJulian(int32_t julianDay);
  // "yyyymmdd"; blanks or anything unreadable give the empty date.
  static Date fromDtos(std::string_view s);
  // "dd-mm-yyyy", "dd-mm-yy", "dd/mm/yyyy", "d-m-yy"...; nullopt when not a date, an empty
  // (blank) text gives the empty date.
  static std::optional<Date> parse(QStringView s);

  bool isEmpty() const { return jd_ == 0; }
  int32_t julian() const { return jd_; }  // 0 when empty
  int year() const;
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 = Monday ... 7 = Sunday
  Date addDays(int n) const;
  Date addMonths(int n) const;  // day clamped to the month's last day

  std::string dtos() const;  // "yyyymmdd" or 8 blanks
  QString toText() const;    // "dd-mm-yyyy" or empty-date text "  -  -    "

  friend bool operator==(Date a, Date b) { return a.jd_ == b.jd_; }
  friend auto operator<=>(Date a, Date b) { return a.jd_ <=> b.jd_; }

 private:
  int32_t jd_ = 0;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// Two-digit year rule: 35..99 -> 19xx, 00..34 -> 20xx.
int expandYear(int twoDigitYear);

}  // namespace platform::core

// The text layer's own spelling, used throughout.
namespace platform::text {
using core::Date;
using core::daysInMonth;
using core::expandYear;
using core::isLeapYear;
}  // namespace platform::text
