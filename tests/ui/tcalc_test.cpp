// The tape calculator: sums typed as the keys a user presses, checked on the tape and the two
// lines; and the window, its keys and what survives between openings.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "ui/tcalc.h"
#include "ui/tcalc_logic.h"

namespace {

using ui::TapeRow;
using ui::TCalc;

// Presses the buttons of the typed characters ('<' stands for Backspace).
void keys(TCalc& c, const char* typed) {
  for (const char* p = typed; *p; ++p) {
    const int id = TCalc::TCalc_Teclas(QLatin1Char(*p == '<' ? '\b' : *p));
    ASSERT_NE(id, 0) << "no button for " << *p;
    c.press(id);
  }
}

// The tape with its values trimmed: "7,00|=".
QStringList tape(const TCalc& c, size_t from = 1) {
  QStringList rows;
  for (size_t i = from; i < c.aRolloCalc().size(); ++i)
    rows << c.aRolloCalc()[i].value.trimmed() + QLatin1Char('|') + c.aRolloCalc()[i].sign;
  return rows;
}

TEST(TapeCalculator, SumsAsTheUserTypesThem) {
  struct Case {
    const char* typed;
    double result;
    const char* resultLine;
    QStringList tape;  // after the first row
  };
  const std::vector<Case> cases = {
      {"7=", 0, "0,00", {"7,00|", "0,00|="}},
      {"10-3=", 7, "7,00", {"10,00|-", "3,00| ", "7,00|="}},
      {"10-3+", 13, "13,00", {"10,00|-", "3,00|+"}},
      {"3+4*2=", 24, "24,00", {"3,00|+", "4,00|x", "2,00| ", "24,00|="}},
      {"6/=", 0, "0,00", {"6,00|/", "0,00|="}},
      {"6+=", 6, "6,00", {"6,00|+", "6,00|="}},
      {"8/0=", 0, "0,00", {"8,00|/", "0,00|="}},
      {"2+3=+4=", 9, "9,00", {"2,00|+", "3,00| ", "5,00|=", "5,00|+", "4,00| ", "9,00|="}},
      // + again without a number adds the last one once more
      {"5++", 10, "10,00", {"5,00|+", "5,00|+"}},
      // each operator applies itself with the number typed before it: 5, then / 3
      {"5*3/", 5.0 / 3, "1,67", {"5,00|x", "3,00|/"}},
      // typing after a result starts afresh under a blank row
      {"2+3=4+", 4, "4,00", {"2,00|+", "3,00| ", "5,00|=", "| ", "4,00|+"}},
      {"1234567.891+", 1234567.891, "1.234.567,89", {"1.234.567,89|+"}},
      {"10E", 1664, "1.664 pts", {"1.664|pts"}},
      {"10EP", 10, "10,00 €", {"1.664|pts", "10,00| €"}},
      {"10+E", 1664, "1.664 pts", {"10,00|+", "1.664|pts"}},
      {"1000P", 6.01, "6,01 €", {"6,01| €"}},
      {"5 -3=", -8, "-8,00", {"-5,00|-", "3,00| ", "-8,00|="}},
      // a running result of 0 is a result, not a fresh start
      {"4+4-3-", -3, "-3,00", {"4,00|+", "4,00|-", "3,00|-"}},
      {"4+4-3*", 0, "0,00", {"4,00|+", "4,00|-", "3,00|x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TCalc calc;
    calc.beginOpening();
    keys(calc, c.typed);
    EXPECT_DOUBLE_EQ(calc.nResult(), c.result);
    EXPECT_EQ(calc.resultLine(), QString::fromUtf8(c.resultLine));
    EXPECT_EQ(tape(calc), c.tape);
  }
}

TEST(TapeCalculator, EntryKeys) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"005", "5"},     {"5.05", "5.05"}, {"0.5", ".5"},   {"5..1", "5.1"},  {"5.0.", "5.0"},
      {"123<", "12"},   {"1<<", ""},      {"<", ""},      {"5 ", "-5"},     {"5  ", "5"},
      {"2.5 ", "-2.5"}, {"5 1", "-51"},   {"5,2", "5.2"}, {"1234567890123456789", "123456789012345"},
  };
  for (const auto& [typed, entry] : cases) {
    SCOPED_TRACE(typed);
    TCalc calc;
    calc.beginOpening();
    keys(calc, typed);
    EXPECT_EQ(calc.entryLine(), QString::fromLatin1(entry));
  }
  TCalc calc;
  calc.beginOpening();
  keys(calc, "2.");
  EXPECT_FALSE(calc.pointEnabled());
  keys(calc, "5 ");
  EXPECT_DOUBLE_EQ(calc.entryNumber(), -2.5);
  EXPECT_EQ(calc.cUltima(), QStringLiteral("signo"));
}

TEST(TapeCalculator, FreshCalculatorClearAllAndTheKeysOfTheButtons) {
  TCalc calc;
  EXPECT_EQ(calc.aRolloCalc(), (std::vector<TapeRow>{{"C", " "}}));
  EXPECT_EQ(calc.nResult(), 0);
  EXPECT_TRUE(calc.cUltimaop().isEmpty());
  EXPECT_TRUE(calc.cPatronSalida().isEmpty());
  calc.beginOpening();
  EXPECT_EQ(calc.cPatronSalida(), QStringLiteral("@E 999,999,999,999.99 "));

  keys(calc, "4+4+R");
  EXPECT_EQ(calc.aRolloCalc(), (std::vector<TapeRow>{{" ", "C"}}));
  EXPECT_EQ(calc.nResult(), 0);
  EXPECT_EQ(calc.cUltimaop(), QStringLiteral("R"));
  EXPECT_EQ(calc.resultLine(), QStringLiteral("0"));
  // Right after clear all the next number written by = carries "R"; nothing cleared comes back.
  keys(calc, "7=");
  EXPECT_EQ(tape(calc), (QStringList{"7,00|R", "0,00|="}));
  keys(calc, "+");
  EXPECT_EQ(calc.nResult(), 0);

  // Tape values are right-aligned in the picture, one blank after.
  TCalc fresh;
  fresh.beginOpening();
  keys(fresh, "7+");
  EXPECT_EQ(fresh.aRolloCalc().back().value, QStringLiteral("              7,00 "));
  fresh.End();
  EXPECT_EQ(fresh.aRolloCalc().size(), 1u);

  // The keys: letters in either case, Backspace, and nothing else.
  const std::vector<std::pair<char, int>> map = {
      {'0', 100}, {'9', 109}, {'.', 110}, {' ', 111}, {'-', 401}, {'+', 402}, {'*', 403}, {'/', 404},
      {'=', 405}, {'r', 425}, {'R', 425}, {'\b', 426}, {'e', 407}, {'P', 408}, {'s', 500}, {'x', 0}, {'\r', 0},
  };
  for (const auto& [key, id] : map) EXPECT_EQ(TCalc::TCalc_Teclas(QLatin1Char(key)), id) << int(key);
}

TEST(TapeCalculator, EqualsAppliesTheLastOperation) {
  // The state is reached through the buttons, then the operation applied with n.
  const std::vector<std::tuple<const char*, double, double>> cases = {
      {"10-", 4, 6},  {"10+", 4, 14}, {"10*", 4, 40}, {"10/", 4, 2.5},
      {"10/", 0, 0},  // a division by zero gives 0
      {"1+9=", 4, 10}, {"10E", 4, 1664}, {"", 4, 0},
  };
  for (const auto& [typed, n, expected] : cases) {
    SCOPED_TRACE(typed);
    TCalc calc;
    calc.beginOpening();
    keys(calc, typed);
    calc.nCalculadigual(n);
    EXPECT_DOUBLE_EQ(calc.nResult(), expected);
  }
}

TEST(TapeCalculator, WindowKeepsTheTapeBetweenOpeningsAndTakesTheKeys) {
  TCalc calc;
  QWidget owner;
  owner.resize(800, 600);
  owner.show();
  int openings = 0;
  QString entryAfterTyping, resultAfterEquals, resultAtSecondOpening;
  int tapeRowsAtSecondOpening = 0;
  bool pointDisabled = false, modal = false;
  auto script = [&] {
    auto* w = qobject_cast<ui::CalculadoraDialog*>(QApplication::activeModalWidget());
    if (!w) return;
    ++openings;
    modal = w->isModal();
    if (openings == 1) {
      // The keys go to the button that has the focus, which is always "=".
      auto focus = [w] { return w->focusWidget(); };
      ASSERT_EQ(focus(), w->button(ui::calc::kEquals));
      // Digits, the point and Backspace by key; the operators by key and by click.
      QTest::keyClicks(focus(), "0012.5");
      pointDisabled = !w->button(ui::calc::kPoint)->isEnabled();
      QTest::keyClick(focus(), Qt::Key_Backspace);
      entryAfterTyping = w->entryLine();
      QTest::keyClick(focus(), Qt::Key_Minus);
      QTest::keyClicks(focus(), "2 ");  // Space changes the sign, not a click of "="
      w->button(ui::calc::kSubtract)->click();
      EXPECT_EQ(focus(), w->button(ui::calc::kEquals));
      QTest::keyClick(focus(), Qt::Key_Return);  // Enter is "="
      resultAfterEquals = w->resultLine();
      QTest::keyClick(focus(), Qt::Key_S);
    } else {
      resultAtSecondOpening = w->resultLine();
      tapeRowsAtSecondOpening = w->tape()->rowCount();
      EXPECT_EQ(w->tape()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("valor"));
      const QModelIndex last = w->tape()->index(tapeRowsAtSecondOpening - 1, 0);
      EXPECT_EQ(w->tape()->data(last, Qt::BackgroundRole).value<QColor>(), QColor(200, 255, 125));
      // F9 inside the open window opens no second one.
      EXPECT_EQ(calc.calculadora(&owner, QString()), calc.nResult());
      w->button(ui::calc::kExit)->click();
    }
  };
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, script);
  poll.start();
  EXPECT_DOUBLE_EQ(calc.calculadora(&owner, QStringLiteral("@E 9,999,999.9999 ")), 14);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(pointDisabled);
  EXPECT_EQ(entryAfterTyping, QStringLiteral("12."));
  EXPECT_EQ(resultAfterEquals, QStringLiteral("14,00"));
  EXPECT_EQ(tape(calc), (QStringList{"12,00|-", "-2,00|-", "14,00|="}));

  EXPECT_DOUBLE_EQ(calc.calculadora(&owner, QString()), 14);
  EXPECT_EQ(openings, 2);
  EXPECT_EQ(resultAtSecondOpening, QStringLiteral("14,00"));
  EXPECT_EQ(tapeRowsAtSecondOpening, 4);

  // Opening with clear: the tape starts over.
  QObject::disconnect(&poll, nullptr, nullptr, nullptr);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* w = qobject_cast<ui::CalculadoraDialog*>(QApplication::activeModalWidget())) {
      EXPECT_EQ(w->resultLine(), QStringLiteral("0"));
      w->reject();
    }
  });
  EXPECT_EQ(calc.calculadora(&owner, QString(), true), 0);
  EXPECT_EQ(calc.aRolloCalc().size(), 1u);
  EXPECT_FALSE(calc.windowOpen());
}

}  // namespace
