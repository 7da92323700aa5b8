/*
 * Tests the alert logic on its own, without a store. dueAlertLine decides whether one AlertRow is
 * due on a given day and builds its line. dueAlertLines collects the lines of several rows, and
 * todayAlertsTitle builds the title of today's list. A table of cases covers the ahead window,
 * yearly and monthly repeats, month ends, 29 February and empty dates, and then a whole month is
 * scanned day by day. The expected strings show the due date carried into the year or month being
 * checked, and the text trimmed of its trailing blanks.
 */
#include <gtest/gtest.h>

#include "shell/alerts_logic.h"

namespace {

using platform::text::Date;
using shell::AlertRow;

// Shorthand so that each case below reads as year, month, day.
Date d(int y, int m, int day) { return Date::fromYmd(y, m, day); }

// Builds a row whose text ends in three blanks, so every expected line also checks the trimming;
// dias is the ahead window, and the flags set avisarD (ahead), avisarM (monthly) and avisarA
// (yearly).
AlertRow alert(Date fecha, int dias, bool ahead, bool monthly, bool yearly) {
  AlertRow a;
  a.fecha = fecha;
  a.texto = QStringLiteral("Revisar trampas   ");
  a.dias = dias;
  a.avisarD = ahead;
  a.avisarM = monthly;
  a.avisarA = yearly;
  return a;
}

TEST(AlertScan, DueDaysOverATableOfDates) {
  struct Case {
    const char* name;
    AlertRow a;
    Date today;
    const char* line;  // nullptr: not due
  };
  // Five days ahead of 20 March: due from the 15th (20 minus 5) through the 20th, and with no
  // repeat flag due only in 2022.
  const AlertRow ahead5 = alert(d(2022, 3, 20), 5, true, false, false);
  const AlertRow yearly5 = alert(d(2022, 3, 20), 5, true, false, true);
  // A monthly alert on the 31st fires only in months that have a 31st, not on the last day of
  // shorter months.
  const AlertRow monthly31 = alert(d(2022, 1, 31), 0, false, true, false);
  const AlertRow monthly15 = alert(d(2022, 1, 15), 3, true, true, false);
  // Stored on 29 February of a leap year: the yearly alert fires only in leap years and the
  // monthly one skips February of common years, with no shift to the 28th or to 1 March.
  const AlertRow leapYearly = alert(d(2024, 2, 29), 0, false, false, true);
  const AlertRow leapMonthly = alert(d(2024, 2, 29), 0, false, true, false);
  // The five-day window before 2 January would start on 28 December, but the 29 December case
  // shows the window is not carried back over the year end, while 1 January 2023 falls inside it.
  const AlertRow jan2 = alert(d(2022, 1, 2), 5, true, false, true);
  const std::vector<Case> cases = {
      {"plain, on the day", alert(d(2022, 3, 20), 0, false, false, false), d(2022, 3, 20), "20-03-2022 - Revisar trampas"},
      {"plain, the day before", alert(d(2022, 3, 20), 0, false, false, false), d(2022, 3, 19), nullptr},
      {"ahead, 6 days before", ahead5, d(2022, 3, 14), nullptr},
      {"ahead, 5 days before", ahead5, d(2022, 3, 15), "20-03-2022 - Revisar trampas"},
      {"ahead, on the day", ahead5, d(2022, 3, 20), "20-03-2022 - Revisar trampas"},
      {"ahead, the day after", ahead5, d(2022, 3, 21), nullptr},
      {"ahead, a year later", ahead5, d(2023, 3, 18), nullptr},
      {"ahead unticked keeps days without effect", alert(d(2022, 3, 20), 5, false, false, false), d(2022, 3, 17), nullptr},
      {"yearly, later year, window start", yearly5, d(2025, 3, 15), "20-03-2025 - Revisar trampas"},
      {"yearly, later year, before the window", yearly5, d(2025, 3, 14), nullptr},
      {"yearly, earlier year too", yearly5, d(2020, 3, 20), "20-03-2020 - Revisar trampas"},
      {"monthly 31st, in a 31-day month", monthly31, d(2022, 5, 31), "31-05-2022 - Revisar trampas"},
      {"monthly 31st, 30th of a 30-day month", monthly31, d(2022, 4, 30), nullptr},
      {"monthly 31st, end of February", monthly31, d(2023, 2, 28), nullptr},
      {"monthly 15th, 3 ahead, on the 12th", monthly15, d(2023, 7, 12), "15-07-2023 - Revisar trampas"},
      {"monthly 15th, 3 ahead, on the 11th", monthly15, d(2023, 7, 11), nullptr},
      {"monthly 15th, 3 ahead, on the 16th", monthly15, d(2023, 7, 16), nullptr},
      {"29 February yearly, leap year", leapYearly, d(2028, 2, 29), "29-02-2028 - Revisar trampas"},
      {"29 February yearly, common year", leapYearly, d(2025, 2, 28), nullptr},
      {"29 February yearly, common year, 1 March", leapYearly, d(2025, 3, 1), nullptr},
      {"29th monthly, February of a common year", leapMonthly, d(2025, 2, 28), nullptr},
      {"29th monthly, March", leapMonthly, d(2025, 3, 29), "29-03-2025 - Revisar trampas"},
      {"yearly window does not reach back over the year", jan2, d(2022, 12, 29), nullptr},
      {"yearly window in the new year", jan2, d(2023, 1, 1), "02-01-2023 - Revisar trampas"},
      {"empty date never fires", alert(Date(), 0, false, false, false), d(2022, 3, 20), nullptr},
      {"empty date, repeating", alert(Date(), 5, true, true, true), d(2022, 3, 20), nullptr},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE names the failing case, since every case runs in this one loop.
    SCOPED_TRACE(c.name);
    const auto got = shell::dueAlertLine(c.a, c.today);
    if (c.line) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, QString::fromLatin1(c.line));
    } else {
      // The message is only built when the expectation fails, which is when got has a value, so
      // got-> is read only in that case.
      EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
  }
}

TEST(AlertScan, WholeMonthOfAnAheadAlertAndTitles) {
  const AlertRow a = alert(d(2022, 3, 20), 5, true, false, false);
  QStringList days;
  // Scans every day of March 2022; with 5 days ahead of the 20th the alert is due on the six days
  // 15 to 20.
  for (Date day = d(2022, 3, 1); day <= d(2022, 3, 31); day = day.addDays(1))
    if (shell::dueAlertLine(a, day)) days << QString::number(day.day());
  EXPECT_EQ(days.join(","), "15,16,17,18,19,20");

  // The second row falls on the 21st and is not due, while the yearly 2021 row fires on 20 March
  // 2022, so exactly two lines come back.
  const std::vector<AlertRow> rows = {alert(d(2022, 3, 20), 0, false, false, false),
                                      alert(d(2022, 3, 21), 0, false, false, false),
                                      alert(d(2021, 3, 20), 0, false, false, true)};
  EXPECT_EQ(shell::dueAlertLines(rows, d(2022, 3, 20)),
            (QStringList{"20-03-2022 - Revisar trampas", "20-03-2022 - Revisar trampas"}));
  // The title uses the singular Aviso only for a count of 1, and zero takes the plural.
  EXPECT_EQ(shell::todayAlertsTitle(0, d(2022, 3, 20)), "0 Avisos para hoy 20-03-2022");
  EXPECT_EQ(shell::todayAlertsTitle(1, d(2022, 3, 20)), "1 Aviso para hoy 20-03-2022");
  EXPECT_EQ(shell::todayAlertsTitle(2, d(2022, 3, 20)), "2 Avisos para hoy 20-03-2022");
}

}  // namespace
