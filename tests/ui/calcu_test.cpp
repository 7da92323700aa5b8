#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/dialogs.h"
#include "support/fakes.h"
#include "ui/calcu.h"
#include "ui/calcu_logic.h"
#include "ui/services.h"
#include "ui/tget.h"

namespace {

// Presses a line of keys as the window's buttons would: digits and '.', "+-*/", '=', 's' sign,
// 'b' delete, 'c' clear, 'p' pesetas, 'e' euros. Spaces separate nothing.
QString run(ui::Calcu& c, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    const QChar ch = QLatin1Char(*k);
    if (ch.isDigit() || ch == QLatin1Char('.')) c.DISPLAY(ch);
    else if (QStringLiteral("+-*/").contains(ch)) c.OPERA(QString(ch));
    else if (ch == QLatin1Char('=')) c.IGUAL();
    else if (ch == QLatin1Char('s')) c.SIGNO();
    else if (ch == QLatin1Char('b')) c.BORRAR();
    else if (ch == QLatin1Char('c')) c.clear();
    else if (ch == QLatin1Char('p')) c.CAMBIO(ui::kCalcuPesetas);
    else if (ch == QLatin1Char('e')) c.CAMBIO(ui::kCalcuEuros);
  }
  return c.state().display;
}

TEST(DeskCalculator, DecimalArithmeticAndChaining) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"10/3=", "3.33"},       {"10/3=*3=", "9.99"},   {"1.5*1.5=", "2.25"},   {"7+0.5=", "7.5"},
      {"2+3*4=", "20"},        {"2+3=", "5"},          {"2+3==", "8"},         {"2+3===", "11"},
      {"2+3=7=", "12"},        {"2+3=7+1=", "6"},      {"5/0=", "0.00"},       {"0.1+0.2=", "0.3"},
      {"2.5s", "-2.5"},        {"12.5b", "12"},        {"125b", "12"},         {"5b", ""},
      {"4+4-3-", "5"},         {"4+4-3-=", "2"},       {"12.=", "12."},        {"12.+1=", "13.0"},
      {"2/3=s", "-0.67"},      {"1.25*8=", "10.00"},  {"99999999999+0.99=", "99999999999.99"},
  };
  for (const auto& [keys, display] : cases) {
    SCOPED_TRACE(keys);
    ui::Calcu c;
    c.reset();
    EXPECT_EQ(run(c, keys), QString::fromLatin1(display));
  }
}

TEST(DeskCalculator, RefusedKeysLeaveTheNumber) {
  ui::Calcu c;
  c.reset();
  EXPECT_EQ(run(c, "12.345"), QStringLiteral("12.34"));  // a third decimal in euros
  c.reset();
  EXPECT_EQ(run(c, "1.2.3"), QStringLiteral("1.23"));    // a second point
  c.reset();
  EXPECT_EQ(run(c, "123456789012"), QStringLiteral("12345678901"));  // eleven integer digits
  c.reset();
  // A result past the display's eleven integer digits is refused as a twelfth digit is: the
  // number shown stays, and so do its lines (not a figure the lines cannot hold).
  const struct {
    const char* keys;
    const char* shown;
  } tooLong[] = {{"99999999999*99999999999=", "99999999999"}, {"99999999999+1=", "1"}, {"1s-99999999999=", "99999999999"},
                 {"99999999999*3+", "3"}, {"1/0.01=*1000000000=", "1000000000"}};
  for (const auto& t : tooLong) {
    SCOPED_TRACE(t.keys);
    c.reset();
    EXPECT_EQ(run(c, t.keys), QString::fromLatin1(t.shown));
    EXPECT_NE(c.euroLine().trimmed(), QStringLiteral("0,00"));
  }
  c.reset();
  run(c, "99999999999*99999999999");
  EXPECT_FALSE(c.IGUAL());
  c.reset();
  run(c, "99999999999");
  EXPECT_FALSE(c.PORCIEN(2, QStringLiteral("50")));
  EXPECT_EQ(c.state().display, QStringLiteral("99999999999"));
  c.reset();
  c.CAMBIO(ui::kCalcuPesetas);
  EXPECT_EQ(run(c, "12.5"), QStringLiteral("12."));  // no decimals in pesetas
  EXPECT_EQ(c.pesetaLine().trimmed(), QStringLiteral("12,00"));
  EXPECT_EQ(ui::DECIMALES(QStringLiteral("12.")), -1);
  EXPECT_EQ(ui::DECIMALES(QStringLiteral("-1.250")), 3);
  EXPECT_EQ(ui::DECIMALES(QStringLiteral("7")), -1);
}

TEST(DeskCalculator, PercentagesKeepTheirModeForTheRun) {
  const std::vector<std::tuple<int, const char*, const char*>> cases = {
      {3, "21", "82.64"}, {2, "21", "121.00"}, {1, "21", "21.00"}, {1, "12.5", "12.50"}, {2, "12.5", "112.50"},
  };
  for (const auto& [mode, percent, display] : cases) {
    SCOPED_TRACE(display);
    ui::Calcu c;
    c.reset();
    run(c, "100");
    ASSERT_TRUE(c.PORCIEN(mode, QString::fromLatin1(percent)));
    EXPECT_EQ(c.state().display, QString::fromLatin1(display));
    EXPECT_EQ(c.state().operand, c.state().display);
    c.reset();
    EXPECT_EQ(c.state().percentMode, mode);
    EXPECT_EQ(c.state().percent, QString::fromLatin1(percent));
  }
  ui::Calcu c;
  c.reset();
  run(c, "100");
  c.PORCIEN(3, QStringLiteral("21"));
  EXPECT_EQ(c.euroLine().trimmed(), QStringLiteral("82,64"));
}

TEST(DeskCalculator, CurrencySwitch) {
  ui::Calcu c;
  c.reset();
  run(c, "10");
  c.CAMBIO(ui::kCalcuPesetas);
  EXPECT_EQ(c.state().display, QStringLiteral("1664"));
  EXPECT_EQ(c.pesetaLine().trimmed(), QStringLiteral("1.664,00"));
  EXPECT_EQ(c.euroLine().trimmed(), QStringLiteral("10,00"));
  c.CAMBIO(ui::kCalcuEuros);
  EXPECT_EQ(c.state().display, QStringLiteral("10.00"));
  EXPECT_EQ(c.pesetaLine().trimmed(), QStringLiteral("1.663,86"));

  // The operand stays as typed: a repeated "=" after a switch adds the euros typed.
  c.reset();
  run(c, "10+5=");
  c.CAMBIO(ui::kCalcuPesetas);
  EXPECT_EQ(c.state().accumulator, QStringLiteral("2496"));
  c.IGUAL();
  EXPECT_EQ(c.state().display, QStringLiteral("2501"));
}

TEST(DeskCalculator, WindowButtonsKeysAndPercentPlace) {
  ui::Calcu calcu;
  calcu.state().percentMode = 2;
  calcu.state().percent = QStringLiteral("10");
  run(calcu, "55+");
  ui::CalcuDialog w(calcu);
  w.show();
  // Opening resets the sums but not the percentage settings.
  EXPECT_EQ(calcu.state().display, QStringLiteral("0"));
  EXPECT_EQ(calcu.state().percentMode, 2);
  for (int id : {201, 202, 300, 205}) w.button(id)->click();
  EXPECT_EQ(w.euroLine()->text().trimmed(), QStringLiteral("12,50"));
  QTest::keyClick(&w, Qt::Key_Plus, Qt::KeypadModifier);
  w.button(202)->click();
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_EQ(calcu.state().display, QStringLiteral("14.5"));
  QTest::keyClick(&w, Qt::Key_S);
  EXPECT_EQ(calcu.state().display, QStringLiteral("-14.5"));
  QTest::keyClick(&w, Qt::Key_Backspace);
  EXPECT_EQ(calcu.state().display, QStringLiteral("-14"));
  int askedMode = 0;
  QString askedPercent;
  w.askPercent = [&](int& mode, QString& percent) {
    askedMode = mode;
    askedPercent = percent;
    mode = 1;
    percent = QStringLiteral("50");
    return true;
  };
  w.button(306)->click();
  EXPECT_EQ(askedMode, 2);
  EXPECT_EQ(askedPercent, QStringLiteral("10"));
  EXPECT_EQ(calcu.state().display, QStringLiteral("-7.00"));
  EXPECT_EQ(w.percentPlace(), w.frameGeometry().topLeft() + QPoint(10, 105));
  QTest::keyClick(&w, Qt::Key_C);
  EXPECT_EQ(calcu.state().display, QStringLiteral("0"));
  // Pesetas: the peseta line becomes the active one.
  w.findChild<QAbstractButton*>(QStringLiteral("c400"))->click();
  EXPECT_EQ(calcu.state().currency, ui::kCalcuPesetas);
  EXPECT_EQ(w.pesetaLine()->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(w.euroLine()->palette().color(QPalette::WindowText), QColor(255, 255, 0));
}

// The percentage is an edit field like every other: the figures typed replace the old one whole
// (21 is 21, not 20; 5 is 5, not 50), a digit past 99.99 is refused in the field, and the
// dialog shows the last percentage used.
TEST(DeskCalculator, ThePercentageIsTypedAsInEveryField) {
  testsupport::FakeServices fakes;
  ui::setServices(fakes.services());
  ui::Calcu calcu;
  calcu.state().percentMode = 1;
  calcu.state().percent = QStringLiteral("0");
  ui::CalcuDialog w(calcu);
  w.show();
  const struct {
    const char* typed;
    const char* mode;   // the radio button
    const char* before;  // the field at opening
    const char* result;
    int beeps;
  } cases[] = {
      {"21", "c105", "0,00", "82.64", 0},   // 100 before 21 % was added
      {"5", "c104", "21,00", "105.00", 0},  // 100 plus 5 %
      {"123", "c103", "5,00", "12.00", 1},  // the 3 has no room: 12 %
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fakes.sound.beeps = 0;
    QTest::keyClick(&w, Qt::Key_C);
    for (int id : {201, 200, 200}) w.button(id)->click();
    QString shownAtOpening;
    testsupport::dialogs::onNextDialog([&](QDialog* d) {
      auto* field = d->findChild<ui::TGet*>(QStringLiteral("c102"));
      ASSERT_NE(field, nullptr);
      ASSERT_TRUE(field->hasSpinner());
      shownAtOpening = field->text().trimmed();
      field->setFocus();
      QTest::keyClicks(field, QString::fromLatin1(c.typed));
      d->findChild<QAbstractButton*>(QString::fromLatin1(c.mode))->click();
      QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("c1")), Qt::LeftButton);
    });
    w.button(306)->click();
    EXPECT_EQ(shownAtOpening, QString::fromLatin1(c.before));
    EXPECT_EQ(calcu.state().display, QString::fromLatin1(c.result));
    EXPECT_EQ(fakes.sound.beeps, c.beeps);
  }
  ui::setServices({});
}

}  // namespace
