// Rounding of amounts and calendar dates.
#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "platform/core/date.h"
#include "platform/text/rounding.h"

using namespace platform::text;

// ---------------------------------------------------------------------------------------------
// Rounding

TEST(Rounding, HalvesAwayFromZeroOnTheTypedDecimal) {
  struct Case {
    double value;
    int decimals;
    double expected;
  };
  // Values such as 1.005 and 2.675 are stored in binary slightly below the decimal as written, yet
  // each is expected to round half away as typed. Negative decimals round to tens, hundreds and so
  // on: 1250 at -2 is 12.5 hundreds, which becomes 1300.
  const Case cases[] = {
      {1.005, 2, 1.01},       {2.675, 2, 2.68},         {-1.005, 2, -1.01},
      {0.285, 2, 0.29},       {1234567.125, 2, 1234567.13},
      {8.325, 2, 8.33},       {1.015, 2, 1.02},         {0.045, 2, 0.05},
      {2.5, 0, 3.0},          {-2.5, 0, -3.0},          {0.5, 0, 1.0},
      {1.4999999, 0, 1.0},    {1.004999, 2, 1.0},       {9.995, 2, 10.0},
      {-9.995, 2, -10.0},     {999999.995, 2, 1000000.0},
      {1.45, 1, 1.5},         {123.456, 0, 123.0},      {0.12345678905, 10, 0.1234567891},
      {3.0, 2, 3.0},          {0.1, 5, 0.1},            {1e-20, 2, 0.0},
      {123456789012.345, 2, 123456789012.35},           {1e20, 2, 1e20},
      {1250.0, -2, 1300.0},   {-749.0, -3, -1000.0},    {449.0, -3, 0.0},
  };
  for (const Case& c : cases) {
    double r = roundHalfAway(c.value, c.decimals);
    EXPECT_EQ(r, c.expected) << c.value << " at " << c.decimals;
    EXPECT_EQ(roundHalfAway(r, c.decimals), r) << "rounding twice, " << c.value;
  }
}

// Products of stored decimals that land on a half cent, and their amounts worked out by Python's
// decimal module (half_cents.py): rounding the binary product gives the cent below for every one.
TEST(Rounding, AmountsAreExactOnTheDecimalValuesAsStored) {
  // Each factor is given as decimal text and parsed with stod, so the test uses the double nearest
  // to the typed value.
  struct Case {
    const char* a;
    const char* b;
    const char* divisor;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
#include "half_cents.inc"
  };
  // More than 40 entries are required, so an included table that is empty or short fails this
  // test.
  ASSERT_GT(std::size(cases), 40u);
  for (const Case& c : cases) {
    const double a = std::stod(c.a), b = std::stod(c.b), d = std::stod(c.divisor), expected = std::stod(c.expected);
    // Negating one factor must give exactly the negated amount, so the half goes away from zero on
    // both sides.
    EXPECT_EQ(roundExact({a, b}, c.decimals, {d}), expected) << c.a << " x " << c.b << " / " << c.divisor;
    EXPECT_EQ(roundExact({-a, b}, c.decimals, {d}), -expected) << "-" << c.a << " x " << c.b;
    if (d == 1) {
      // With divisor 1, roundProduct must agree with roundExact even when the factors are swapped.
      EXPECT_EQ(roundProduct(b, a, c.decimals), expected) << c.b << " x " << c.a;
    }
  }
  // Three factors, divisors, whole units, and what needs no rounding.
  EXPECT_EQ(roundExact({0.35, 1.5, 2.0}, 2), 1.05);
  // 1000 × 0.345 / 8 = 43.125, which rounds to 43.13.
  EXPECT_EQ(roundExact({1000.0, 0.345}, 2, {8.0}), 43.13);  // 43.125
  EXPECT_EQ(roundExact({1.5, 3.0}, 0, {2.0}), 2.0);           // 2.25
  EXPECT_EQ(roundExact({2.5, 1.0}, 0), 3.0);
  // 1/3 = 0.333… gives 0.33, and 2/3 below gives 0.67: quotients that do not terminate are rounded
  // too.
  EXPECT_EQ(roundExact({1.0, 1.0}, 2, {3.0}), 0.33);
  EXPECT_EQ(roundExact({2.0}, 2, {3.0}), 0.67);
  EXPECT_EQ(roundExact({12.34, 2.0}, 2), 24.68);
  EXPECT_EQ(roundExact({5.0, 7.0}, 2, {0.0}), 0.0);  // a divisor of 0 gives 0
  // -0.001 rounds to a zero without a sign.
  EXPECT_FALSE(std::signbit(roundExact({-0.001, 1.0}, 2)));
  // Either side of six stored decimals, of 10^9 and of results past 2^53 units.
  EXPECT_EQ(roundExact({1.0000005}, 6), 1.000001);
  EXPECT_EQ(roundExact({-0.1234565}, 6), -0.123457);
  EXPECT_EQ(roundExact({0.12345678905}, 10), 0.1234567891);
  // The half goes away from zero on both sides of 10^9: 999999999.5 becomes 10^9 and 1000000000.5
  // becomes 1000000001.
  EXPECT_EQ(roundExact({999999999.5}, 0), 1000000000.0);
  EXPECT_EQ(roundExact({1000000000.5}, 0), 1000000001.0);
  EXPECT_EQ(roundExact({123456789.123456}, 10), 123456789.123456);
  EXPECT_EQ(roundExact({0.000001, 0.5}, 6), 0.000001);
  // Too long for exact work: the binary result, rounded.
  EXPECT_EQ(roundExact({1.0 / 3, 1.0 / 7, 1.0 / 11}, 2, {1.0 / 13}), roundHalfAway(13.0 / 231, 2));
}

TEST(Rounding, OddInputs) {
  EXPECT_FALSE(std::signbit(roundHalfAway(-0.001, 2)));  // no "-0,00"
  EXPECT_TRUE(std::isnan(roundHalfAway(std::nan(""), 2)));
  EXPECT_EQ(roundHalfAway(std::numeric_limits<double>::infinity(), 2),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(roundHalfAway(std::numeric_limits<double>::max(), 2),
            std::numeric_limits<double>::max());
  // The smallest subnormal value is far below half of 10^-10, so it rounds to zero.
  EXPECT_EQ(roundHalfAway(std::numeric_limits<double>::denorm_min(), 10), 0.0);

  // safeDiv gives 0 for a zero divisor, negative zero included, instead of an infinity or a NaN.
  EXPECT_EQ(safeDiv(7, 2), 3.5);
  EXPECT_EQ(safeDiv(7, 0), 0.0);
  EXPECT_EQ(safeDiv(-7, -0.0), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Dates

TEST(Date, JulianDaysAndWeekdaysMatchQDate) {
  // Julian numbers count whole days, so 2000-01-01 and 0001-01-01 lie 730119 days apart.
  EXPECT_EQ(Date::fromYmd(2000, 1, 1).julian(), 2451545);
  EXPECT_EQ(Date::fromYmd(1, 1, 1).julian(), 1721426);
  // Every day of three centuries against an independent calendar.
  for (QDate q(1850, 1, 1); q <= QDate(2150, 12, 31); q = q.addDays(1)) {
    Date d = Date::fromYmd(q.year(), q.month(), q.day());
    // ASSERT stops at the first mismatch among over 100,000 days, rather than reporting each one.
    ASSERT_EQ(d.julian(), q.toJulianDay()) << q.toString(Qt::ISODate).toStdString();
    // fromJulian must invert fromYmd on every day of the range.
    Date back = Date::fromJulian(d.julian());
    ASSERT_EQ(back.year(), q.year());
    ASSERT_EQ(back.month(), q.month());
    ASSERT_EQ(back.day(), q.day());
    // dayOfWeek uses QDate's numbering, Monday 1 to Sunday 7.
    ASSERT_EQ(d.dayOfWeek(), q.dayOfWeek());
  }
}

TEST(Date, Validation) {
  struct Case {
    int y, m, d;
    bool valid;
  };
  // 1900 is divisible by 100 but not by 400, so it has no February 29, while 2000 does; valid
  // years run from 1 to 9999.
  const Case cases[] = {
      {1900, 2, 29, false}, {2000, 2, 29, true},  {2024, 2, 29, true}, {2023, 2, 29, false},
      {2023, 2, 28, true},  {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 13, 1, false},
      {2024, 0, 10, false}, {2024, 1, 0, false},  {0, 1, 1, false},     {9999, 12, 31, true},
      {10000, 1, 1, false},
  };
  // An invalid date comes back as the empty date, not as an error.
  for (const Case& c : cases)
    EXPECT_EQ(!Date::fromYmd(c.y, c.m, c.d).isEmpty(), c.valid) << c.y << "-" << c.m << "-" << c.d;

  EXPECT_TRUE(isLeapYear(2000));
  EXPECT_FALSE(isLeapYear(1900));
  EXPECT_TRUE(isLeapYear(2024));
  EXPECT_EQ(daysInMonth(2024, 2), 29);
  EXPECT_EQ(daysInMonth(2023, 2), 28);
  // Month 13 has zero days rather than raising an error.
  EXPECT_EQ(daysInMonth(2023, 13), 0);
  EXPECT_TRUE(Date::fromJulian(0).isEmpty());
  // 1721425 is the day before 0001-01-01, so it falls outside the range and, like 0, gives the
  // empty date.
  EXPECT_TRUE(Date::fromJulian(1721425).isEmpty());
}

TEST(Date, StoredAndShownForms) {
  Date d = Date::fromYmd(2024, 2, 9);
  // The stored form is YYYYMMDD with zero padding, and the shown form is DD-MM-YYYY.
  EXPECT_EQ(d.dtos(), "20240209");
  EXPECT_EQ(d.toText(), QStringLiteral("09-02-2024"));
  EXPECT_EQ(Date::fromDtos("20240209"), d);
  EXPECT_EQ(Date::fromYmd(5, 3, 1).dtos(), "00050301");

  Date empty;
  // The empty date stores eight blanks and shows only its separators.
  EXPECT_EQ(empty.dtos(), "        ");
  EXPECT_EQ(empty.toText(), QStringLiteral("  -  -    "));
  EXPECT_EQ(empty.julian(), 0);
  EXPECT_EQ(empty.year(), 0);
  // Blanks, wrong lengths, impossible days, embedded blanks, letters and a sign all give the empty
  // date.
  for (const char* bad : {"        ", "", "2024020", "202402099", "20230229", "2024 209",
                          "abcdefgh", "-2024020"})
    EXPECT_TRUE(Date::fromDtos(bad).isEmpty()) << '"' << bad << '"';
}

TEST(Date, ParsingTypedText) {
  struct Case {
    const char* text;
    int y, m, d;  // y == 0: the empty date; y < 0: not a date
  };
  // Two-digit years 00-34 go to 2000-2034 and 35-99 to 1935-1999; '-', '/' and '.' all separate
  // fields; blank padding is allowed; text that is only blanks and separators is the empty date
  // rather than a failure.
  const Case cases[] = {
      {"29-02-2024", 2024, 2, 29},  {"1-3-24", 2024, 3, 1},      {"01/03/35", 1935, 3, 1},
      {"01.03.34", 2034, 3, 1},     {"31/12/99", 1999, 12, 31},  {"29-02-00", 2000, 2, 29},
      {" 5- 6-2024", 2024, 6, 5},   {"  7-08-1999  ", 1999, 8, 7},
      {"", 0, 0, 0},                {"   ", 0, 0, 0},            {"  -  -    ", 0, 0, 0},
      {"  /  /  ", 0, 0, 0},
      {"29-02-2023", -1, 0, 0},     {"31-04-2024", -1, 0, 0},    {"12-13-2024", -1, 0, 0},
      {"00-01-2024", -1, 0, 0},     {"12-12", -1, 0, 0},         {"12-12-202", -1, 0, 0},
      {"12-12-12345", -1, 0, 0},    {"1-1-2024x", -1, 0, 0},     {"123-1-2024", -1, 0, 0},
      {"12--2024", -1, 0, 0},       {"12-  -2024", -1, 0, 0},    {"1 2-01-2024", -1, 0, 0},
      {"a-b-c", -1, 0, 0},          {"12-12-2", -1, 0, 0},
  };
  for (const Case& c : cases) {
    // parse returns nullopt for text that is not a date, but an empty Date for blank text, so
    // callers can tell the two apart.
    std::optional<Date> d = Date::parse(QString::fromUtf8(c.text));
    if (c.y < 0) {
      EXPECT_FALSE(d.has_value()) << '"' << c.text << '"';
      continue;
    }
    ASSERT_TRUE(d.has_value()) << '"' << c.text << '"';
    if (c.y == 0)
      EXPECT_TRUE(d->isEmpty()) << '"' << c.text << '"';
    else
      EXPECT_EQ(*d, Date::fromYmd(c.y, c.m, c.d)) << '"' << c.text << '"';
  }
  EXPECT_EQ(expandYear(34), 2034);
  EXPECT_EQ(expandYear(35), 1935);
  EXPECT_EQ(expandYear(0), 2000);
  EXPECT_EQ(expandYear(99), 1999);
}

TEST(Date, Arithmetic) {
  struct Case {
    int y, m, d, months;
    int ey, em, ed;
  };
  // addMonths keeps the day unless the target month is shorter: 31 Jan 2023 + 1 gives 28 Feb, and
  // 2000-02-29 + 1200 months lands in 2100, which is not a leap year, so the day becomes 28.
  const Case cases[] = {
      {2023, 1, 31, 1, 2023, 2, 28},   {2024, 1, 31, 1, 2024, 2, 29},
      {2024, 3, 31, -1, 2024, 2, 29},  {2024, 2, 29, 12, 2025, 2, 28},
      {2024, 8, 31, 1, 2024, 9, 30},   {2024, 12, 15, 1, 2025, 1, 15},
      {2025, 1, 31, -1, 2024, 12, 31}, {2024, 5, 31, -17, 2022, 12, 31},
      {2024, 5, 10, 0, 2024, 5, 10},   {2000, 2, 29, 1200, 2100, 2, 28},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Date::fromYmd(c.y, c.m, c.d).addMonths(c.months), Date::fromYmd(c.ey, c.em, c.ed))
        << c.y << "-" << c.m << "-" << c.d << " + " << c.months;

  EXPECT_EQ(Date::fromYmd(2023, 12, 31).addDays(1), Date::fromYmd(2024, 1, 1));
  EXPECT_EQ(Date::fromYmd(2024, 3, 1).addDays(-1), Date::fromYmd(2024, 2, 29));
  // Arithmetic on the empty date stays empty, and so does any result past 9999-12-31 or before
  // year 1.
  EXPECT_TRUE(Date().addDays(5).isEmpty());
  EXPECT_TRUE(Date().addMonths(1).isEmpty());
  EXPECT_TRUE(Date::fromYmd(9999, 12, 31).addDays(1).isEmpty());
  EXPECT_TRUE(Date::fromYmd(1, 1, 31).addMonths(-1).isEmpty());
  // Dates compare in calendar order.
  EXPECT_LT(Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 2));
}
