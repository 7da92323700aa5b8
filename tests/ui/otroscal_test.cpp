/*
 * Checks the other-calculations helpers with tables of cases, then drives the same sums through
 * the window: the NIF letter of a DNI, the two control digits of a NAF or CCC number, and a date
 * span completed from two of its three parts. The window test types into edits by id and reads the
 * answers from its result labels, so the helpers and the window must agree.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "ui/otroscal.h"
#include "ui/otroscal_logic.h"
#include "ui/tget.h"

namespace {

using platform::text::Date;

TEST(OtherCalculations, DniLetter) {
  // Blanks around the number are trimmed, and 12345678Z gives the same Z as 12345678, while a
  // leading letter gives a blank; "23" and "00000000" both give T because both leave a remainder
  // of 0.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"12345678", "Z"}, {"00000000", "T"}, {"  12345678  ", "Z"}, {"12345678Z", "Z"},  {"X1234567", " "},
      {"", " "},         {"   ", " "},       {"23", "T"},         {"22", "E"},          {"99999999", "R"},
      // far longer than any number type: the remainder is taken digit by digit
      {"123456789012345678901234567890", "S"},
  };
  for (const auto& [dni, letter] : cases) {
    SCOPED_TRACE(dni);
    EXPECT_EQ(ui::nifLetter(QString::fromLatin1(dni)), QString::fromLatin1(letter));
  }
}

TEST(OtherCalculations, SocialSecurityControlDigits) {
  struct Case {
    bool naf;
    const char* province;
    const char* number;
    const char* control;
  };
  // Leading zeros do not change the result (01234567 and 1234567 both give 42), and an empty
  // number gives two blanks; for example, 28 with 1234567 reads as 281234567, whose remainder over
  // 97 is 42.
  const std::vector<Case> cases = {
      {true, "28", "1234567", "42"},  {true, "28", "01234567", "42"}, {true, "28", "12345678", "40"},
      {true, " 28 ", " 1234567 ", "42"}, {true, "28", "", "  "},     {true, "28", "123", "20"},
      {false, "28", "123456", "52"},  {false, "28", "1234567", "42"}, {false, "28", "12345", "06"},
      {false, "28", "0123456", "52"}, {false, "08", "", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.naf ? "NAF " : "CCC ") + c.province + "/" + c.number);
    const QString got = c.naf ? ui::nafControl(c.province, c.number) : ui::cccControl(c.province, c.number);
    EXPECT_EQ(got, QString::fromLatin1(c.control));
  }
}

TEST(OtherCalculations, DateSpan) {
  const Date jan1 = Date::fromYmd(2024, 1, 1), jan31 = Date::fromYmd(2024, 1, 31);
  const Date mar10 = Date::fromYmd(2024, 3, 10);
  struct Case {
    const char* name;
    ui::DateSpan in, out;
  };
  // Days count both end days, so 28 February to 1 March 2024 is 3 (28, 29, 1), and 1 January plus
  // 31 days ends on 31 January.
  const std::vector<Case> cases = {
      {"both dates count both end days", {jan1, jan31, 0}, {jan1, jan31, 31}},
      {"order does not matter", {jan31, jan1, 0}, {jan31, jan1, 31}},
      {"one day from the first", {mar10, {}, 1}, {mar10, mar10, 1}},
      {"second from first and days", {jan1, {}, 31}, {jan1, jan31, 31}},
      {"first from second and days", {{}, jan31, 31}, {jan1, jan31, 31}},
      {"days typed with both dates are recounted", {jan1, jan31, 5}, {jan1, jan31, 31}},
      {"leap day counted", {Date::fromYmd(2024, 2, 28), Date::fromYmd(2024, 3, 1), 0},
       {Date::fromYmd(2024, 2, 28), Date::fromYmd(2024, 3, 1), 3}},
      {"nothing to do without dates", {{}, {}, 7}, {{}, {}, 7}},
      {"one date without days stays", {jan1, {}, 0}, {jan1, {}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::DateSpan got = ui::completeDateSpan(c.in);
    EXPECT_EQ(got.first, c.out.first);
    EXPECT_EQ(got.second, c.out.second);
    EXPECT_EQ(got.days, c.out.days);
  }
}

TEST(OtherCalculations, WindowWritesResultsWhenEditsAreLeft) {
  QWidget owner;
  ui::OtrosCalDialog* w = ui::OTROSCAL(&owner);
  ASSERT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isModal());
  for (int id : {201, 202, 203}) EXPECT_TRUE(w->result(id)->text().trimmed().isEmpty());

  ui::TGet* dni = w->edit(301);
  dni->setFocus();
  QTest::keyClicks(dni, "12345678");
  // The letter is read only after Tab takes the focus away from the edit.
  QTest::keyClick(dni, Qt::Key_Tab);
  EXPECT_EQ(w->result(201)->text(), "Z");

  w->edit(302)->setCText("28");
  ui::TGet* naf = w->edit(303);
  naf->setCText("1234567");
  // Calling validate() fills the control digits without moving the focus.
  EXPECT_TRUE(naf->validate());
  EXPECT_EQ(w->result(202)->text(), "42");

  w->edit(304)->setCText("28");
  ui::TGet* ccc = w->edit(305);
  ccc->setCText("12345");
  EXPECT_TRUE(ccc->validate());
  EXPECT_EQ(w->result(203)->text(), "06");

  // A first date with one day gives that same day as the second date, as in the one-day case
  // above.
  w->edit(306)->setCText("10-03-2024");
  w->edit(308)->setCText("1");
  EXPECT_TRUE(w->edit(308)->validate());
  EXPECT_EQ(w->edit(307)->value().date, Date::fromYmd(2024, 3, 10));
  w->close();
}

}  // namespace
