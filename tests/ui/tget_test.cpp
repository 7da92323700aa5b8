#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QToolButton>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/db/cursor.h"
#include "platform/db/workspace.h"
#include "platform/gui/colors.h"
#include "support/fakes.h"
#include "support/tempdir.h"
#include "ui/services.h"
#include "ui/tget.h"

namespace {

using platform::expr::Type;
using platform::expr::Value;
using platform::text::Date;
using ui::TGet;
namespace gui = platform::gui;

Value N(double n) { return Value::ofNum(n); }
Value C(const std::string& s) { return Value::ofChar(s); }
Value D(int y, int m, int d) { return Value::ofDate(Date::fromYmd(y, m, d)); }

std::string show(const Value& v) {
  switch (v.type) {
    case Type::Nil: return "nil";
    case Type::Char: return "C[" + v.str + "]";
    case Type::Num: return "N" + QString::number(v.num, 'f', 6).toStdString();
    case Type::Date: return "D" + v.date.dtos();
    case Type::Logical: return v.log ? "L.T." : "L.F.";
  }
  return "?";
}

// A dialog of fields bound to values it owns, shown and active so that focus and keys behave
// as on screen.
class Form {
  std::vector<std::unique_ptr<Value>> vars_;  // first in, so they outlive the dialog

 public:
  Form() : box_(new QVBoxLayout(&dlg)) {}
  TGet* add(Value initial, const QString& picture = {}) {
    vars_.push_back(std::make_unique<Value>(std::move(initial)));
    auto* g = new TGet(ui::bindTo(*vars_.back()), picture, &dlg);
    box_->addWidget(g);
    return g;
  }
  Value& var(int i) { return *vars_[static_cast<size_t>(i)]; }
  bool open(QWidget* focus) {
    dlg.show();
    dlg.activateWindow();
    if (!QTest::qWaitForWindowActive(&dlg)) return false;
    focus->setFocus(Qt::OtherFocusReason);
    return focus->hasFocus();
  }
  QDialog dlg;

 private:
  QVBoxLayout* box_;
};

// Types characters (and "\t" as Tab) into the focused widget.
void type(const QString& keys) {
  for (QChar c : keys) {
    QWidget* w = QApplication::focusWidget();
    if (c == u'\t') QTest::keyClick(w, Qt::Key_Tab);
    else QTest::keyClicks(w, QString(c));
  }
}

class TGetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::setServices(fakes.services());
    TGet::setInsertMode(false);
  }
  void TearDown() override {
    TGet::setInsertMode(false);
    ui::setServices({});
  }
  testsupport::FakeServices fakes;
};

// ---------------------------------------------------------------------------------------------
// Typing through pictures

struct TypingCase {
  const char* name;
  Value initial;
  const char* picture;
  const char* keys;  // "\t" is Tab
  Value expected;
  bool focusMoves = true;
};

TEST_F(TGetTest, TypingThroughPicturesStoresTheValue) {
  const std::vector<TypingCase> cases = {
      {"european number, typed without groups", N(1234.5), "@E 99,999,999.99", "25,75", N(25.75)},
      {"point moves to the decimals", N(0), "99999.99", "12.5\t", N(12.5)},
      {"sign before the digits", N(7), "@E 999.999", "-1,5\t", N(-1.5)},
      {"first key replaces a number", N(4321), "9999", "7\t", N(7)},
      {"field typed full moves on without Tab", N(0), "9999", "1234", N(1234)},
      {"a letter in a number is refused, the digits taken", N(5), "999", "a1b2\t", N(12)},
      {"@! upper-cases what is typed", C("abc"), "@!", "xy\t", C("XYC")},
      {"@K! replaces the old text", C("old text  "), "@K!", "n\t", C("N         ")},
      {"overwrite keeps the rest", C("abcdef"), "", "XY\t", C("XYcdef")},
      {"template literals are skipped", C("      "), "!!-999", "ab123\t", C("AB-123")},
      {"date typed out", D(2024, 1, 1), "", "15032024", D(2024, 3, 15)},
      {"logical S is true", Value::ofLogical(false), "", "s", Value::ofLogical(true)},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    TGet* get = f.add(c.initial, QString::fromUtf8(c.picture));
    TGet* next = f.add(C("next"));
    ASSERT_TRUE(f.open(get));
    type(QString::fromUtf8(c.keys));
    EXPECT_EQ(show(f.var(0)), show(c.expected));
    EXPECT_EQ(next->hasFocus(), c.focusMoves);
  }
}

TEST_F(TGetTest, EuropeanNumberShowsGroupsOnlyWithoutFocus) {
  Form f;
  TGet* get = f.add(N(1234.5), "@E 99,999,999.99");
  TGet* other = f.add(C("x"));
  EXPECT_EQ(get->text().trimmed(), "1.234,50");
  ASSERT_TRUE(f.open(get));
  EXPECT_EQ(get->text().trimmed(), "1234,50");
  other->setFocus();
  EXPECT_EQ(get->text().trimmed(), "1.234,50");
}

// ---------------------------------------------------------------------------------------------
// Leaving the field: impossible dates, values that do not fit, validation

TEST_F(TGetTest, ImpossibleDateBeepsAndKeepsTheFocus) {
  Form f;
  TGet* get = f.add(D(2024, 1, 10));
  f.add(C("next"));
  ASSERT_TRUE(f.open(get));
  type("31022024");  // typed full, but there is no 31 February
  EXPECT_TRUE(get->hasFocus());
  EXPECT_EQ(fakes.sound.beeps, 1);
  EXPECT_EQ(show(f.var(0)), show(D(2024, 1, 10)));
  EXPECT_EQ(get->caret(), 0);
  EXPECT_TRUE(get->hasBadDate());
  EXPECT_EQ(get->text(), "31-02-2024");  // what was typed stays to be mended
  type("2\t");
  EXPECT_EQ(show(f.var(0)), show(D(2024, 2, 21)));
}

TEST_F(TGetTest, ValidationKeepsTheFocusAgainstKeysAndClicks) {
  Form f;
  TGet* get = f.add(N(0), "999");
  TGet* other = f.add(C("other"));
  bool allow = false;
  int runs = 0;
  get->setValid([&](TGet& g) {
    ++runs;
    EXPECT_EQ(g.bufferValue()->num, 42);  // the check judges what was typed...
    EXPECT_EQ(g.value().num, 0);           // ...while the variable still holds the value before it
    return allow;
  });
  ASSERT_TRUE(f.open(get));
  type("42\t");
  EXPECT_TRUE(get->hasFocus());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(TGet::lastKey(&f.dlg), 0);  // cleared by the refusal

  QTest::mouseClick(other, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(get->hasFocus());
  EXPECT_FALSE(other->isEditing());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(f.var(0).num, 0);  // refused twice, never stored

  allow = true;
  QTest::keyClick(get, Qt::Key_Return);
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(f.var(0).num, 42);
}

// Whatever a window's check does with the variable, a value it refuses is not there afterwards,
// and a value it passes is, unless the check put another one there on purpose.
TEST_F(TGetTest, ARefusedValueNeverStaysInTheVariable) {
  struct Case {
    const char* name;
    bool storesFirst;       // the check writes the typed value itself (assign) before deciding
    bool passes;
    std::optional<double> puts;  // the check puts this value in the variable instead
    double expected;
  };
  const Case cases[] = {
      {"refused", false, false, std::nullopt, 7},
      {"refused after storing it itself", true, false, std::nullopt, 7},
      {"passed", false, true, std::nullopt, 42},
      {"passed after storing it itself", true, true, std::nullopt, 42},
      {"passed, the check's own value stands", false, true, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    TGet* get = f.add(N(7), "999");
    f.add(C("other"));
    std::vector<double> seenBefore;
    get->setValid([&](TGet& g) {
      seenBefore.push_back(g.value().num);
      if (c.storesFirst) g.assign();
      if (c.puts) g.varPut(N(*c.puts));
      return c.passes;
    });
    ASSERT_TRUE(f.open(get));
    type("42\t");
    EXPECT_EQ(f.var(0).num, c.expected);
    EXPECT_EQ(get->hasFocus(), !c.passes);
    EXPECT_EQ(get->isRefused(), !c.passes);
    ASSERT_EQ(seenBefore.size(), 1u);
    EXPECT_EQ(seenBefore[0], 7);
    if (!c.passes) EXPECT_EQ(get->text().trimmed(), "42");  // what was typed stays to be mended
  }
}

// Every way a value leaves the field for its variable runs the window's check first, which
// sees the typed value beside the old one: refused, the variable keeps the old one (and whatever
// acts on it sees that); passed, it holds the new one.
TEST_F(TGetTest, EveryWayOutOfTheFieldChecksBeforeStoring) {
  struct Fixture {
    QDialog dlg;
    QTabWidget* tabs = new QTabWidget(&dlg);
    QWidget* first = new QWidget;
    Value var = N(7);
    Value otherVar = C("other");
    bool on = true;
    TGet* get = new TGet(ui::bindTo(var), QStringLiteral("999"), first);
    TGet* other = new TGet(ui::bindTo(otherVar), {}, first);
    QToolButton* tool = new QToolButton(first);       // takes no focus
    QPushButton* push = new QPushButton(QStringLiteral("&Calcular"), first);  // reached by Alt+C
    std::vector<double> actedOn;                       // the variable as each button found it
    Fixture() {
      auto* box = new QVBoxLayout(first);
      for (QWidget* w : std::initializer_list<QWidget*>{get, other, tool, push}) box->addWidget(w);
      tabs->addTab(first, QStringLiteral("uno"));
      tabs->addTab(new QWidget, QStringLiteral("dos"));
      (new QVBoxLayout(&dlg))->addWidget(tabs);
      tool->setFocusPolicy(Qt::NoFocus);
      get->setWhen([this] { return on; });
      for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{tool, push})
        QObject::connect(b, &QAbstractButton::clicked, [this] { actedOn.push_back(var.num); });
    }
  };
  struct Route {
    const char* name;
    std::function<void(Fixture&, int)> enterAndLeave;  // puts the value in the field and leaves it
    bool acts = false;                                  // a button acts on the variable
  };
  auto typed = [](Fixture& x, int n) {
    x.get->selectAll();
    QTest::keyClicks(x.get, QString::number(n));
  };
  const Route routes[] = {
      {"Tab", [&](Fixture& x, int n) { typed(x, n); QTest::keyClick(x.get, Qt::Key_Tab); }},
      {"click on another field", [&](Fixture& x, int n) { typed(x, n); QTest::mouseClick(x.other, Qt::LeftButton); }},
      {"tab page changed", [&](Fixture& x, int n) { typed(x, n); x.tabs->setCurrentIndex(1); }},
      {"field hidden by the window", [&](Fixture& x, int n) { typed(x, n); x.get->hide(); }},
      {"field switched off", [&](Fixture& x, int n) { typed(x, n); x.on = false; TGet::evalWhenAll(&x.dlg); }},
      {"button that takes no focus", [&](Fixture& x, int n) { typed(x, n); QTest::mouseClick(x.tool, Qt::LeftButton); }, true},
      {"button by its mnemonic",
       [&](Fixture& x, int n) {
         typed(x, n);
         QTest::keyClick(x.get, Qt::Key_C, Qt::AltModifier);
         QTest::qWait(300);  // the button shows itself pressed before it clicks
       },
       true},
      {"spin step", [](Fixture& x, int n) { x.get->setPos(2); n > 7 ? x.get->spinUp() : x.get->spinDown(); }},
      {"paste into a field not being edited", [](Fixture& x, int n) { x.other->setFocus(); x.get->paste(QString::number(n)); }},
  };
  for (const Route& r : routes) {
    for (const bool passes : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (passes ? ", passed" : ", refused"));
      Fixture x;
      const int value = passes ? 8 : 6;
      std::vector<double> seen;  // the variable while the check judged the value put in
      x.get->setValid([&](TGet& g) {
        if (g.bufferValue()->num == value) seen.push_back(g.value().num);
        return g.bufferValue()->num != 6;
      });
      x.dlg.show();
      x.dlg.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&x.dlg));
      x.get->setFocus();
      ASSERT_TRUE(x.get->hasFocus());
      r.enterAndLeave(x, value);
      QApplication::processEvents();
      EXPECT_EQ(seen, std::vector<double>{7});  // judged once, beside the old value
      EXPECT_EQ(x.var.num, passes ? 8 : 7);
      if (r.acts) EXPECT_EQ(x.actedOn, passes ? std::vector<double>{8} : std::vector<double>{});
      // A refusal stays marked where the user (or Aceptar) finds it, unless the window switched
      // the field off, which then shows the variable's value.
      EXPECT_EQ(x.get->isRefused(), !passes && x.on);
    }
  }
}

TEST_F(TGetTest, ValueThatDoesNotFitItsTableFieldIsRefusedWithTheReason) {
  testsupport::TempDir dir;
  platform::db::Table::create(dir.file("PRECIOS.DBF"), {{"PRECIO", 'N', 5, 2}, {"NOMBRE", 'C', 5, 0}})->close();
  platform::db::Workspace ws(dir.path().string());
  ws.open("PRECIOS", "PRECIOS");
  platform::db::Alias precios(ws, "PRECIOS");

  Form f;
  TGet* price = f.add(N(1.5), "@E 9,999.99");  // the picture takes more than the field holds
  TGet* name = f.add(C(""));
  TGet* last = f.add(C("x"));
  price->setTableField(precios, "PRECIO");
  name->setTableField(precios, "NOMBRE");
  ASSERT_TRUE(f.open(price));

  type("1234\t");
  EXPECT_TRUE(price->hasFocus());
  EXPECT_TRUE(fakes.prompter.shown.empty());  // said by the field, which keeps the next keys
  EXPECT_NE(price->toolTip().indexOf("PRECIO"), -1) << price->toolTip().toStdString();
  EXPECT_NE(price->toolTip().indexOf("no cabe"), -1);
  EXPECT_EQ(f.var(0).num, 1.5);  // nothing stored, nothing cut
  EXPECT_EQ(price->text().trimmed(), "1234,");  // what was typed stays to be mended

  price->selectAll();
  type("12,5\t");
  EXPECT_TRUE(name->hasFocus());
  EXPECT_EQ(f.var(0).num, 12.5);

  EXPECT_EQ(name->pictureEngine().length(), 5);  // a text without picture takes the field's width
  name->paste("abcdefgh");  // longer than the field: said, not cut
  EXPECT_EQ(fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.var(1).str, "");
  type("abcdef");  // typed full: fits, and stays; the sixth letter is refused for room
  EXPECT_TRUE(name->hasFocus());
  EXPECT_TRUE(name->isRefused());
  EXPECT_EQ(name->toolTip(), "Este campo admite como máximo 5 caracteres.");
  QTest::keyClick(name, Qt::Key_Tab);  // the five letters that fit are right: the field is left
  EXPECT_TRUE(last->hasFocus());
  EXPECT_EQ(f.var(1).str, "abcde");
}

TEST_F(TGetTest, ValueSetFromCodeBeyondThePictureIsNeverShownCut) {
  Form f;
  TGet* get = f.add(N(1), "999.99");
  f.add(C("x"));
  get->varPut(N(123456));
  get->refresh();
  EXPECT_EQ(get->text().trimmed(), "123456,00");
  ASSERT_TRUE(f.open(get));
  QTest::keyClick(get, Qt::Key_Tab);
  EXPECT_TRUE(get->hasFocus());
  EXPECT_EQ(fakes.prompter.lastText(), "El valor 123456,00 no cabe en este campo.");
}

// ---------------------------------------------------------------------------------------------
// Change handlers, the keys around them, and fields set from code

TEST_F(TGetTest, ChangeHandlerGatesTabAndSetsOtherFields) {
  Form f;
  TGet* qty = f.add(N(2), "999");
  TGet* total = f.add(N(0), "@E 9,999.99");
  std::vector<int> keys;
  std::optional<bool> answer;  // "nothing" at first
  qty->setChange([&](int key, Qt::KeyboardModifiers, TGet& g) {
    keys.push_back(key);
    if (std::optional<Value> v = g.bufferValue()) {
      total->varPut(N(v->num * 1.5));
      total->refresh();
    }
    return answer;
  });
  ASSERT_TRUE(f.open(qty));
  type("4");
  EXPECT_EQ(total->text().trimmed(), "6,00");  // updated while typing
  QTest::keyClick(qty, Qt::Key_Tab);
  EXPECT_TRUE(qty->hasFocus());  // changed, and the handler gave nothing
  answer = true;
  QTest::keyClick(qty, Qt::Key_Tab);
  EXPECT_TRUE(total->hasFocus());
  EXPECT_EQ(f.var(0).num, 4);
  EXPECT_EQ((std::vector<int>{'4', Qt::Key_Tab, Qt::Key_Tab}), keys);

  // Back again: Shift+Tab always asks the handler, changed or not.
  answer = false;
  total->setFocus();
  qty->setFocus();
  keys.clear();
  QTest::keyClick(qty, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(qty->hasFocus());
  EXPECT_EQ(keys, std::vector<int>{Qt::Key_Backtab});
  // Unchanged: Tab moves on without asking.
  QTest::keyClick(qty, Qt::Key_Tab);
  EXPECT_TRUE(total->hasFocus());
  EXPECT_EQ(keys.size(), 1u);
}

TEST_F(TGetTest, EnterMovesOnAndPressesTheDefaultButtonEscapeCloses) {
  Form f;
  TGet* a = f.add(C("abc"));
  TGet* b = f.add(C("def"));
  auto* ok = new QPushButton("Aceptar", &f.dlg);
  ok->setDefault(true);
  int pressed = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
  ASSERT_TRUE(f.open(a));
  QTest::keyClick(a, Qt::Key_Return);
  EXPECT_TRUE(b->hasFocus());
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(TGet::lastKey(&f.dlg), Qt::Key_Return);
  QTest::keyClick(b, Qt::Key_Escape);
  EXPECT_FALSE(f.dlg.isVisible());
  EXPECT_EQ(f.dlg.result(), QDialog::Rejected);
}

TEST_F(TGetTest, InsertModeIsOneSwitchForTheWholeProgram) {
  Form f;
  TGet* a = f.add(C("abc  "));
  TGet* b = f.add(C("def  "));
  ASSERT_TRUE(f.open(a));
  EXPECT_EQ(a->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, a), 2);
  QTest::keyClick(a, Qt::Key_Insert);
  EXPECT_TRUE(TGet::insertMode());
  EXPECT_EQ(a->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, a), 6);  // a block
  type("x\t");
  EXPECT_EQ(f.var(0).str, "xabc ");
  type("y");  // still inserting in the other field
  QTest::keyClick(b, Qt::Key_Insert);
  type("z\t");
  EXPECT_FALSE(TGet::insertMode());
  EXPECT_EQ(f.var(1).str, "yzef ");
}

TEST_F(TGetTest, CaretKeysSkipLiteralsAndEditKeysCloseUp) {
  Form f;
  TGet* get = f.add(C("AB-123"), "!!-999");
  f.add(C("x"));
  ASSERT_TRUE(f.open(get));
  QTest::keyClick(get, Qt::Key_End);
  EXPECT_EQ(get->caret(), 5);
  QTest::keyClick(get, Qt::Key_Left);
  QTest::keyClick(get, Qt::Key_Left);
  QTest::keyClick(get, Qt::Key_Left);
  EXPECT_EQ(get->caret(), 1);  // over the '-'
  QTest::keyClick(get, Qt::Key_Delete);
  EXPECT_EQ(get->buffer(), "A -123");
  QTest::keyClick(get, Qt::Key_Right);
  QTest::keyClick(get, Qt::Key_Right);
  QTest::keyClick(get, Qt::Key_Backspace);
  EXPECT_EQ(get->buffer(), "A -23 ");
  QTest::keyClick(get, Qt::Key_Home);
  QTest::keyClick(get, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(get->getSel(), "A -23 ");
}

TEST_F(TGetTest, ClickPlacesTheCaretAndAnEmptyValueStartsAfresh) {
  Form f;
  TGet* amount = f.add(N(0), "@E 999.99");
  TGet* phone = f.add(C("(976) 12 34 56"));
  TGet* other = f.add(C("x"));
  ASSERT_TRUE(f.open(other));
  // A click anywhere in a zero number puts the caret at its start and the first digit replaces
  // the zero (typing after it would read 50).
  QTest::mouseClick(amount, Qt::LeftButton, {}, QPoint(amount->width() - 8, amount->height() / 2));
  EXPECT_EQ(amount->caret(), amount->pictureEngine().firstEditable());  // after the sign's place
  type("5\t");
  EXPECT_EQ(f.var(0).num, 5);
  QTest::mouseClick(phone, Qt::LeftButton, {}, QPoint(phone->width() - 8, phone->height() / 2));
  EXPECT_EQ(phone->caret(), 1);  // inside the brackets
  // Up and Down walk the fields.
  QTest::keyClick(phone, Qt::Key_Down);
  EXPECT_TRUE(other->hasFocus());
  QTest::keyClick(other, Qt::Key_Up);
  QTest::keyClick(phone, Qt::Key_Up);
  EXPECT_TRUE(amount->hasFocus());
}

// ---------------------------------------------------------------------------------------------
// Spinners

TEST_F(TGetTest, SpinningNumbersStepsTheDigitLeftOfTheCaretWithinLimits) {
  Form f;
  TGet* get = f.add(N(12.34), "99.99");
  get->setSpinner(true, {}, {}, [] { return N(10); }, [] { return N(13.5); });
  TGet* other = f.add(N(1), "99");
  other->setSpinner(true);
  ASSERT_TRUE(f.open(get));
  get->setPos(5);  // after the second decimal
  EXPECT_TRUE(get->spinUp());
  EXPECT_DOUBLE_EQ(f.var(0).num, 12.35);
  EXPECT_EQ(get->caret(), 5);
  get->setPos(3);  // right after the point
  EXPECT_TRUE(get->spinUp());
  EXPECT_DOUBLE_EQ(f.var(0).num, 12.45);
  get->setPos(0);
  EXPECT_TRUE(get->spinUp());
  EXPECT_DOUBLE_EQ(f.var(0).num, 13.45);
  EXPECT_FALSE(get->spinUp());  // 14.45 is above the highest
  EXPECT_EQ(fakes.sound.beeps, 1);
  EXPECT_DOUBLE_EQ(f.var(0).num, 13.45);
  for (int i = 0; i < 4; ++i) get->spinDown();
  EXPECT_DOUBLE_EQ(f.var(0).num, 10.45);
  EXPECT_EQ(fakes.sound.beeps, 2);  // 9.45 is below the lowest

  // The arrows inside the field step it too, taking the focus first.
  QList<QToolButton*> arrows = other->findChildren<QToolButton*>();
  ASSERT_EQ(arrows.size(), 2);
  QTest::mouseClick(arrows[0], Qt::LeftButton);
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(f.var(1).num, 2);
}

TEST_F(TGetTest, SpinningDatesStepsThePartUnderTheCaretAndSelectsIt) {
  Form f;
  TGet* get = f.add(D(2024, 1, 31));
  get->setSpinner(true, {}, {}, {}, [] { return D(2025, 2, 28); });
  ASSERT_TRUE(f.open(get));
  struct Step {
    int pos;
    int direction;
    Value expected;
    const char* selected;
  };
  const std::vector<Step> steps = {
      {3, +1, D(2024, 2, 29), "02"},    // month: 31 January becomes the last day of February
      {5, +1, D(2024, 3, 29), "03"},    // on the separator: the part before it
      {0, -1, D(2024, 3, 28), "28"},    // day
      {8, -1, D(2023, 3, 28), "2023"},  // year
      {4, -1, D(2023, 2, 28), "02"},
      {7, +1, D(2024, 2, 28), "2024"},
      {0, +1, D(2024, 2, 29), "29"},    // leap day
      {0, +1, D(2024, 3, 1), "01"},
      {3, -1, D(2024, 2, 1), "02"},
      {7, +1, D(2025, 2, 1), "2025"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(show(s.expected));
    get->setPos(s.pos);
    EXPECT_TRUE(s.direction > 0 ? get->spinUp() : get->spinDown());
    EXPECT_EQ(show(f.var(0)), show(s.expected));
    EXPECT_EQ(get->getSel(), s.selected);
  }
  get->setPos(7);
  EXPECT_FALSE(get->spinUp());  // 2026 is past the highest date
  EXPECT_EQ(show(f.var(0)), show(D(2025, 2, 1)));
}

// ---------------------------------------------------------------------------------------------
// Read-only and password fields, clipboard

TEST_F(TGetTest, ReadOnlyFieldChangesNothing) {
  Form f;
  TGet* get = f.add(C("fixed"));
  TGet* next = f.add(C("x"));
  get->setReadOnly(true);
  get->setSpinner(true);
  EXPECT_FALSE(get->hasSpinner());
  EXPECT_EQ(get->palette().color(QPalette::Base), gui::syscolor::buttonFace());
  EXPECT_EQ(get->palette().color(QPalette::Text), gui::syscolor::grayText());
  ASSERT_TRUE(f.open(get));
  QTest::keyClick(get, Qt::Key_End);
  QTest::keyClick(get, Qt::Key_Backspace);
  QTest::keyClick(get, Qt::Key_Delete);
  type("zz");
  get->paste("pasted");
  EXPECT_EQ(get->buffer(), "fixed");
  get->selectAll();
  QTest::keyClick(get, Qt::Key_X, Qt::ControlModifier);
  ASSERT_EQ(fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(fakes.prompter.shown[0].text, "Este campo es de solo lectura.");
  EXPECT_EQ(fakes.prompter.shown[0].title, "No se puede cortar");
  QTest::keyClick(get, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(f.var(0).str, "fixed");
}

TEST_F(TGetTest, PasswordShowsOneMarkPerCharacter) {
  Form f;
  TGet* get = f.add(C("        "));
  f.add(C("x"));
  get->setPassword(true);
  EXPECT_TRUE(get->font().bold());
  ASSERT_TRUE(f.open(get));
  type("abc");
  EXPECT_EQ(get->displayText(), QStringLiteral("•••"));
  get->selectAll();
  get->copy();
  EXPECT_NE(QApplication::clipboard()->text(), "abc");  // a password never reaches the clipboard
  QTest::keyClick(get, Qt::Key_Tab);
  EXPECT_EQ(f.var(0).str, "abc     ");
  EXPECT_EQ(get->displayText().size(), 3);
}

// Cut and paste are typing: what they leave in the field is read by its type and reaches the
// variable when the field is left, through the same checks as keys.
TEST_F(TGetTest, ClipboardCutAndPasteStoreByType) {
  Form f;
  TGet* amount = f.add(N(0), "@E 99,999,999.99");
  TGet* text = f.add(C("hello world"));
  int changes = 0;
  amount->setChange([&](int key, Qt::KeyboardModifiers, TGet&) {
    EXPECT_EQ(key, 0);
    ++changes;
    return true;
  });
  ASSERT_TRUE(f.open(amount));
  QApplication::clipboard()->setText("  1.234,50 \n");
  QTest::keyClick(amount, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(amount->bufferValue()->num, 1234.5);
  EXPECT_EQ(f.var(0).num, 0);  // not before the field is left
  EXPECT_EQ(changes, 1);
  QApplication::clipboard()->setText("doce");
  QTest::keyClick(amount, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(amount->bufferValue()->num, 1234.5);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(fakes.prompter.lastText(), QString::fromUtf8("«doce» no es un valor válido para este campo."));

  text->setFocus();
  EXPECT_EQ(f.var(0).num, 1234.5);
  text->setSel(5, 11);
  QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), " world");
  EXPECT_EQ(text->buffer().trimmed(), "hello");
  text->setPos(0);
  QApplication::clipboard()->setText("say ");
  QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text->caret(), 3);
  EXPECT_EQ(f.var(1).str, "hello world");
  amount->setFocus();
  EXPECT_EQ(f.var(1).str, "sayhello   ");  // pasted text is trimmed
}

// ---------------------------------------------------------------------------------------------
// Colours

// The colour painted inside the field, away from its frame and text.
QColor paneOf(QWidget* w) {
  QImage img = w->grab().toImage();
  return img.pixelColor(img.width() - 4, img.height() / 2);
}

TEST_F(TGetTest, WindowColoursComeBackAfterTheFocusLeaves) {
  Form f;
  TGet* result = f.add(N(5), "999");
  TGet* other = f.add(C("x"));
  const QColor green = gui::fromWinColor(gui::winRgb(150, 250, 150));
  const QColor navy = gui::fromWinColor(gui::winRgb(0, 0, 128));
  result->setColors(navy, green);
  ASSERT_TRUE(f.open(other));
  EXPECT_EQ(paneOf(result), green);
  result->setFocus();
  EXPECT_EQ(result->palette().color(QPalette::Base), QColor(255, 255, 0));
  EXPECT_EQ(result->palette().color(QPalette::Text), QColor(0, 0, 0));
  EXPECT_EQ(paneOf(result), QColor(255, 255, 0));
  for (int round = 0; round < 2; ++round) {
    other->setFocus();
    EXPECT_EQ(result->palette().color(QPalette::Text), navy);
    EXPECT_EQ(paneOf(result), green);
    result->setFocus();
  }
  // A field without colours of its own goes back to the standard ones.
  EXPECT_EQ(paneOf(other), QApplication::palette().color(QPalette::Base));
}

// A text variable holding a character the field cannot show (a chosen file's name) keeps it:
// the '?' the field shows in its place is never stored.
TEST_F(TGetTest, BoundTextKeepsACharacterTheFieldShowsAsPlaceholder) {
  QString path = QString::fromUtf8("łka.pdf");
  TGet get(ui::bindTo(path), QString());
  EXPECT_EQ(get.value().str, "?ka.pdf");
  get.setCText(QStringLiteral("?ka.pdf"));  // given back untouched
  EXPECT_EQ(path, QString::fromUtf8("łka.pdf"));
  EXPECT_TRUE(fakes.prompter.shown.empty());
  get.setCText(QStringLiteral("?kb.pdf"));  // edited with the placeholder left in: refused, naming it
  EXPECT_EQ(path, QString::fromUtf8("łka.pdf"));
  ASSERT_EQ(fakes.prompter.shown.size(), 1u);
  EXPECT_NE(fakes.prompter.lastText().indexOf(QString::fromUtf8("ł")), -1) << fakes.prompter.lastText().toStdString();
  get.setCText(QStringLiteral("Lka.pdf"));  // the placeholder replaced: taken
  EXPECT_EQ(path, QStringLiteral("Lka.pdf"));
}

TEST_F(TGetTest, VariableHoldingNothingBecomesBlanks) {
  Value nothing;
  TGet bound(ui::bindTo(nothing), QString());
  EXPECT_EQ(nothing.str, std::string(30, ' '));
  EXPECT_EQ(bound.pictureEngine().length(), 30);
  TGet own;  // no variable at all: a text of its own
  EXPECT_EQ(own.value().str, std::string(50, ' '));
}

TEST_F(TGetTest, WhenConditionEnablesTheFieldKeepingWhatWasTyped) {
  Form f;
  bool editable = false;
  TGet* get = f.add(N(1), "999");
  TGet* other = f.add(C("x"));
  get->setWhen([&] { return editable; });
  EXPECT_FALSE(get->isEnabled());
  editable = true;
  TGet::evalWhenAll(&f.dlg);
  EXPECT_TRUE(get->isEnabled());
  ASSERT_TRUE(f.open(get));
  type("25");
  editable = false;
  TGet::evalWhenAll(&f.dlg);  // switched off under the user's hands
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(f.var(0).num, 25);
  EXPECT_EQ(get->text().trimmed(), "25");
}

}  // namespace


namespace {

// ---------------------------------------------------------------------------------------------
// Clearing a number and typing a new one: what is stored is the number typed, whichever way the
// old one was taken out.

TEST_F(TGetTest, ANumberClearedByAnyKeyThenTypedStoresWhatWasTyped) {
  enum class Clear { Delete, EndBackspace, HomeDelete, BackspaceAtStart, SelectAllDelete, SelectAllThenType, CtrlA };
  const std::vector<std::pair<Clear, const char*>> ways = {
      {Clear::Delete, "Delete"},           {Clear::EndBackspace, "End+Backspace"},
      {Clear::HomeDelete, "Home+Delete"},  {Clear::BackspaceAtStart, "Backspace at the start"},
      {Clear::SelectAllDelete, "select all+Delete"}, {Clear::SelectAllThenType, "select all, then type"},
      {Clear::CtrlA, "Ctrl+A+Backspace"}};
  struct Case {
    const char* picture;
    double old;
    const char* typed;
    double expected;
  };
  const std::vector<Case> cases = {
      {"999999", 1000, "800", 800},                 // litres
      {"@E 99,999,999.99", 1000, "250", 250},       // a lot quantity
      {"@E 99,999,999.99", 1234.5, "250,5", 250.5},
      {"9999.99", 12.34, "7.5", 7.5},
      {"@E 999999", 123456, "42", 42},
      {"@E 999.9999", -1.5, "-3", -3},
  };
  for (const Case& c : cases) {
    for (const auto& [way, name] : ways) {
      SCOPED_TRACE(std::string(c.picture) + ", " + name + ", typed " + c.typed);
      Form f;
      TGet* get = f.add(N(c.old), QString::fromLatin1(c.picture));
      TGet* next = f.add(C("next"));
      ASSERT_TRUE(f.open(get));
      const int presses = get->pictureEngine().length() + 2;  // more than enough
      switch (way) {
        case Clear::Delete:
          for (int i = 0; i < presses; ++i) QTest::keyClick(get, Qt::Key_Delete);
          break;
        case Clear::EndBackspace:
          QTest::keyClick(get, Qt::Key_End);
          for (int i = 0; i < presses; ++i) QTest::keyClick(get, Qt::Key_Backspace);
          break;
        case Clear::HomeDelete:
          QTest::keyClick(get, Qt::Key_Right);
          QTest::keyClick(get, Qt::Key_Home);
          for (int i = 0; i < presses; ++i) QTest::keyClick(get, Qt::Key_Delete);
          break;
        case Clear::BackspaceAtStart:
          for (int i = 0; i < 3; ++i) QTest::keyClick(get, Qt::Key_Backspace);  // takes nothing
          break;
        case Clear::SelectAllDelete:
          get->selectAll();
          QTest::keyClick(get, Qt::Key_Delete);
          break;
        case Clear::SelectAllThenType:
          get->selectAll();
          break;
        case Clear::CtrlA:
          QTest::keyClick(get, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClick(get, Qt::Key_Backspace);
          break;
      }
      type(QString::fromLatin1(c.typed) + u'\t');
      EXPECT_TRUE(next->hasFocus());
      EXPECT_EQ(show(f.var(0)), show(N(c.expected)));
      EXPECT_TRUE(fakes.prompter.shown.empty());
    }
  }
}

// Digits taken out of the middle or the end close up: the screen shows what will be stored.
TEST_F(TGetTest, DeletingInsideANumberKeepsItsDigitsTogether) {
  Form f;
  TGet* get = f.add(N(1234.5), "@E 99,999,999.99");
  f.add(C("next"));
  ASSERT_TRUE(f.open(get));
  QTest::keyClick(get, Qt::Key_Home);
  QTest::keyClick(get, Qt::Key_Right);
  QTest::keyClick(get, Qt::Key_Delete);  // the 2
  EXPECT_EQ(get->text().trimmed(), "134,50");
  QTest::keyClick(get, Qt::Key_End);
  QTest::keyClick(get, Qt::Key_Backspace);
  QTest::keyClick(get, Qt::Key_Backspace);
  QTest::keyClick(get, Qt::Key_Backspace);  // past the point: the 4
  EXPECT_EQ(get->text().trimmed(), "13,");
  type("7");
  EXPECT_EQ(get->text().trimmed(), "137,");
  type(",25\t");
  EXPECT_EQ(f.var(0).num, 137.25);
}

// A key the picture refuses, or one a full field has no room for, is refused where the user
// sees it (mark, tip, beep), never by a message box that would take the keys typed next, and
// never dropped unseen. It is then forgotten: a content that is right leaves on Tab as usual;
// only a content that is itself wrong holds the focus. Every kind of picture.
TEST_F(TGetTest, ARefusedKeyShowsInTheFieldAndOnlyAWrongContentHoldsTheFocus) {
  struct Case {
    const char* name;
    Value initial;
    const char* picture;
    const char* typed;
    const char* shown;   // the field's text after the typing (trimmed)
    bool refusal;        // a refusal showed (beep, mark, tip)
    const char* tip;     // part of the tooltip while refused ("" for none)
    Value stored;        // after Tab
    bool leaves = true;  // Tab (or the typing itself) took the focus to the next field
  };
  const std::vector<Case> cases = {
      {"postcode: letters refused", C("     "), "99999", "45OO1", "451", true, "«O» no es una cifra", C("451  ")},
      {"postcode: digits", C("     "), "99999", "45001", "45001", false, "", C("45001")},
      {"province of a NAF typed on past its end", C("  "), "99", "281234567", "28", true, "máximo 2 caracteres", C("28")},
      {"! upper-cases letters and digits", C("   "), "!!!", "ab1", "AB1", false, "", C("AB1")},
      {"! full: the next key is refused", C("   "), "!!!", "abcd", "ABC", true, "máximo 3 caracteres", C("ABC")},
      {"@! full: the next key is refused", C("  "), "@!", "abc", "AB", true, "máximo 2 caracteres", C("AB")},
      {"date: a letter refused, digits go on", D(2024, 1, 1), "", "1503x2024", "15-03-2024", true, "", D(2024, 3, 15)},
      {"date: only a letter", D(2024, 1, 1), "", "x", "01-01-2024", true, "«x» no es una cifra", D(2024, 1, 1)},
      {"date: an impossible date holds", D(2024, 1, 1), "", "3102202", "31-02-2024", false, "", D(2024, 1, 1), false},
      {"number: a letter refused", N(7), "999999", "45OO1", "451", true, "sólo admite números", N(451)},
      {"number: past its integers", N(0), "@E 999.99", "1500", "150,", true, "999,99", N(150)},
      {"number: a point where it has no decimals", N(7), "9999", "1.5", "15", true, "", N(15)},
      {"number: typed full moves on", N(0), "9999", "1234", "1234", false, "", N(1234)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.sound.beeps = 0;
    Form f;
    TGet* get = f.add(c.initial, QString::fromLatin1(c.picture));
    TGet* next = f.add(C("next"));
    ASSERT_TRUE(f.open(get));
    type(QString::fromUtf8(c.typed));
    if (get->hasFocus()) {
      EXPECT_EQ(get->text().trimmed(), QString::fromUtf8(c.shown));
      EXPECT_EQ(get->isRefused(), c.refusal);
      EXPECT_NE(get->toolTip().indexOf(QString::fromUtf8(c.tip)), -1) << get->toolTip().toStdString();
      type("\t");
    }
    EXPECT_EQ(fakes.sound.beeps > 0, c.refusal || !c.leaves);
    EXPECT_EQ(next->hasFocus(), c.leaves);
    EXPECT_EQ(show(f.var(0)), show(c.stored));
    EXPECT_TRUE(fakes.prompter.shown.empty());  // never a message box
    if (c.leaves) EXPECT_FALSE(get->isRefused());  // forgotten once left
  }
}

// A year, a date or a code is drawn as wide as what it holds, not stretched to the width of the
// 100-character field beside it; the whole of what it holds still shows.
TEST_F(TGetTest, AShortFieldIsDrawnAsWideAsWhatItHolds) {
  Form f;
  TGet* wide = f.add(C(std::string(100, 'x')));
  TGet* date = f.add(D(2024, 12, 31));
  TGet* year = f.add(N(2022), "@E 9999");
  TGet* code = f.add(C("   "), "!!!");
  year->setSpinner(true);
  f.dlg.resize(900, 200);
  ASSERT_TRUE(f.open(date));
  for (TGet* g : {date, year, code}) {
    EXPECT_LT(g->width(), wide->width() / 3);
    // Room for what it shows, beside the spin arrows and inside the frame the style draws.
    QStyleOptionFrame frame;
    frame.initFrom(g);
    frame.lineWidth = g->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, g);
    const int text = g->fontMetrics().horizontalAdvance(g->text()) + (g->hasSpinner() ? 16 : 0);
    EXPECT_GE(g->width(), g->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(text, 10), g).width())
        << g->text().toStdString();
  }
}

// A click in the blanks after a text puts the caret right after it: the next key goes on there,
// not at the field's end, where no key has room.
TEST_F(TGetTest, AClickPastTheTextPutsTheCaretRightAfterIt) {
  Form f;
  TGet* name = f.add(C(std::string("FINCA EL OLIVO") + std::string(26, ' ')));
  TGet* next = f.add(C("next"));
  ASSERT_TRUE(f.open(next));
  QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(name->width() - 6, name->height() / 2));
  EXPECT_EQ(name->caret(), 14);
  type("S\t");
  EXPECT_EQ(fakes.sound.beeps, 0);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(QString::fromStdString(f.var(0).str).trimmed(), "FINCA EL OLIVOS");
  // End still goes to the field's last position.
  name->setFocus();
  QTest::keyClick(name, Qt::Key_End);
  EXPECT_EQ(name->caret(), 39);
}

TEST_F(TGetTest, AnImpossibleDateSaysWhatIsWrong) {
  Form f;
  TGet* date = f.add(D(2022, 1, 10));
  date->setToolTip("Fecha del apunte");
  f.add(C("next"));
  ASSERT_TRUE(f.open(date));
  type("31022022");
  EXPECT_TRUE(date->isRefused());
  EXPECT_EQ(date->toolTip(), "La fecha 31-02-2022 no existe.");
  date->selectAll();
  type("28022022");
  EXPECT_EQ(f.var(0).date, Date::fromYmd(2022, 2, 28));
  EXPECT_EQ(date->toolTip(), "Fecha del apunte");
}

}  // namespace

namespace {

TEST_F(TGetTest, EscapeOnAChangedDialogAsksBeforeThrowingTheTypingAway) {
  Form f;
  TGet* name = f.add(C("          "));
  f.add(N(0), "999");
  ASSERT_TRUE(f.open(name));
  QTest::keyClick(name, Qt::Key_Escape);  // nothing changed: closes without a question
  EXPECT_FALSE(f.dlg.isVisible());

  ASSERT_TRUE(f.open(name));
  type("FINCA");
  fakes.prompter.answers = {false};
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_TRUE(f.dlg.isVisible());
  ASSERT_EQ(fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(fakes.prompter.lastText(), "¿Desea salir sin guardar los cambios?");
  EXPECT_EQ(name->text().trimmed(), "FINCA");  // nothing lost
  type("\t");  // stored in its variable, and still a change to the dialog
  fakes.prompter.answers = {true};
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(f.dlg.isVisible());
  EXPECT_EQ(f.dlg.result(), QDialog::Rejected);
}

// The close box and Alt+F4 reach the dialog as the window system's close: they ask as Escape
// does, and a No keeps the dialog and the typing.
TEST_F(TGetTest, TheCloseBoxAsksAsEscapeDoes) {
  Form f;
  TGet* name = f.add(C("          "));
  f.add(N(0), "999");
  auto closeBox = [&f] {
    QCloseEvent close;  // as the window system sends it
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::instance()->notify(&f.dlg, &close);
    QApplication::processEvents();
  };
  ASSERT_TRUE(f.open(name));
  closeBox();  // nothing changed: closes without a question
  EXPECT_FALSE(f.dlg.isVisible());
  EXPECT_TRUE(fakes.prompter.shown.empty());

  ASSERT_TRUE(f.open(name));
  type("FINCA");
  fakes.prompter.answers = {false};
  closeBox();
  EXPECT_TRUE(f.dlg.isVisible());
  ASSERT_EQ(fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(fakes.prompter.lastText(), "¿Desea salir sin guardar los cambios?");
  EXPECT_TRUE(name->hasFocus());
  type(" SUR");
  EXPECT_EQ(name->text().trimmed(), "FINCA SUR");  // nothing lost, and typing goes on
  fakes.prompter.answers = {true};
  closeBox();
  EXPECT_FALSE(f.dlg.isVisible());
  EXPECT_EQ(f.dlg.result(), QDialog::Rejected);
  // The program's own closing (a save, its buttons) asks nothing.
  ASSERT_TRUE(f.open(name));
  type("X");
  f.dlg.close();
  EXPECT_FALSE(f.dlg.isVisible());
  EXPECT_EQ(fakes.prompter.shown.size(), 2u);
}

}  // namespace

namespace {

TEST_F(TGetTest, APictureNarrowerThanItsTableFieldTakesWhatTheFieldHolds) {
  testsupport::TempDir dir;
  platform::db::Table::create(dir.file("ABONOS.DBF"), {{"KILOSH", 'N', 7, 2}, {"OBSERVA", 'C', 20, 0}})->close();
  platform::db::Workspace ws(dir.path().string());
  ws.open("ABONOS", "ABONOS");
  platform::db::Alias abonos(ws, "ABONOS");
  Form f;
  TGet* kilos = f.add(N(0), "@E 999.99");
  TGet* notes = f.add(C(""));
  f.add(C("x"));
  kilos->setTableField(abonos, "KILOSH");
  notes->setTableField(abonos, "OBSERVA");
  ASSERT_TRUE(f.open(kilos));
  type("1500\t");
  EXPECT_EQ(f.var(0).num, 1500);
  EXPECT_EQ(notes->pictureEngine().length(), 20);  // a text takes no more than its field
  type("Riego por goteo en fila");
  EXPECT_EQ(notes->text(), "Riego por goteo en f");  // the rest refused in the field
  EXPECT_TRUE(notes->isRefused());
  type("\t");
  EXPECT_EQ(f.var(1).str, "Riego por goteo en f");
}

}  // namespace
