// The one way dialogs accept: every field is asked first, the dialog stays open on the first
// refused one (marked, with what was typed), a validation's side effects never run twice, and a
// save that fails keeps the dialog and its values. Also what a field stores is what was typed:
// numbers never lose, move or spill a digit, and text other programs stored with control bytes
// never traps the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "support/fakes.h"
#include "ui/accept.h"
#include "ui/services.h"
#include "ui/tget.h"

namespace {

using platform::expr::Value;
using platform::text::Date;
using ui::TGet;

Value N(double n) { return Value::ofNum(n); }
Value C(const std::string& s) { return Value::ofChar(s); }
Value D(int y, int m, int d) { return Value::ofDate(Date::fromYmd(y, m, d)); }

// A dialog with fields on two tab pages and an Aceptar button, saving through `save`.
class Dialog {
  std::vector<std::unique_ptr<Value>> vars_;

 public:
  Dialog() {
    auto* box = new QVBoxLayout(&dlg);
    tabs = new QTabWidget(&dlg);
    for (QWidget** page : {&first, &second}) {
      *page = new QWidget;
      new QVBoxLayout(*page);
      tabs->addTab(*page, QStringLiteral("página"));
    }
    box->addWidget(tabs);
    ok = new QPushButton(QStringLiteral("    Aceptar"), &dlg);
    box->addWidget(ok);
    acceptance = new ui::Acceptance(&dlg, ok, [this] {
      ++saves;
      if (failSave) throw std::runtime_error("No se puede escribir en la tabla.");
      return true;
    });
  }
  TGet* add(QWidget* page, Value initial, const QString& picture = {}) {
    vars_.push_back(std::make_unique<Value>(std::move(initial)));
    auto* g = new TGet(ui::bindTo(*vars_.back()), picture, page);
    page->layout()->addWidget(g);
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
  void clickAccept() { QTest::mouseClick(ok, Qt::LeftButton); }

  QDialog dlg;
  QTabWidget* tabs = nullptr;
  QWidget* first = nullptr;
  QWidget* second = nullptr;
  QPushButton* ok = nullptr;
  ui::Acceptance* acceptance = nullptr;
  int saves = 0;
  bool failSave = false;
};

class AcceptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::setServices(fakes.services());
    TGet::setInsertMode(false);
  }
  void TearDown() override { ui::setServices({}); }
  testsupport::FakeServices fakes;
};

TEST_F(AcceptTest, AceptarStaysOpenOnARefusedDateMarkedUntilCorrected) {
  Dialog d;
  TGet* date = d.add(d.first, D(2024, 1, 10));
  TGet* name = d.add(d.first, C("ANA       "));
  ASSERT_TRUE(d.open(date));
  QTest::keyClicks(date, QStringLiteral("31022024"));  // typed full: no 31 February, beep
  EXPECT_EQ(fakes.sound.beeps, 1);
  d.clickAccept();
  QApplication::processEvents();
  EXPECT_TRUE(d.dlg.isVisible());
  EXPECT_EQ(d.saves, 0);
  EXPECT_EQ(d.var(0).date, Date::fromYmd(2024, 1, 10));  // nothing stored, nothing emptied
  EXPECT_TRUE(date->hasFocus());
  EXPECT_TRUE(date->isRefused());
  EXPECT_EQ(date->text(), QStringLiteral("31-02-2024"));  // what was typed, to be mended
  EXPECT_EQ(fakes.sound.beeps, 2);  // the click's attempt to leave beeps; Aceptar adds none

  // Without the focus the mark is a pale red field.
  name->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(date->hasFocus());  // a refused field takes the focus back
  date->selectAll();
  QTest::keyClicks(date, QStringLiteral("29022024"));
  EXPECT_FALSE(date->isRefused());
  d.clickAccept();
  EXPECT_EQ(d.saves, 1);
  EXPECT_FALSE(d.dlg.isVisible());
  EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
  EXPECT_EQ(d.var(0).date, Date::fromYmd(2024, 2, 29));
}

TEST_F(AcceptTest, AValidationRunsOncePerValueAndItsLookupNeverOverwritesACorrection) {
  Dialog d;
  TGet* product = d.add(d.first, C("     "), QStringLiteral("99999"));
  TGet* dose = d.add(d.first, N(0), QStringLiteral("999.99"));
  TGet* other = d.add(d.first, C("x"));
  int lookups = 0;
  product->setValid([&](TGet& g) {
    ++lookups;  // the product's catalogue dose is copied into the dose field
    if (g.bufferValue()->str.rfind("123", 0) == 0) {
      dose->varPut(N(2.5));
      dose->refresh();
    }
    return true;
  });
  ASSERT_TRUE(d.open(product));
  QTest::keyClicks(product, QStringLiteral("12345"));  // a text typed full stays
  EXPECT_TRUE(product->hasFocus());
  QTest::keyClick(product, Qt::Key_Tab);
  EXPECT_EQ(lookups, 1);
  EXPECT_TRUE(dose->hasFocus());
  dose->selectAll();
  QTest::keyClicks(dose, QStringLiteral("3"));
  QTest::keyClick(dose, Qt::Key_Tab);
  EXPECT_EQ(d.var(1).num, 3);
  // Back through the product field without changing it, then Aceptar: no second look-up.
  product->setFocus();
  QTest::keyClick(product, Qt::Key_Tab);
  other->setFocus();
  d.clickAccept();
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(d.var(1).num, 3);
  EXPECT_EQ(d.saves, 1);
}

// Leaving a dialog by Cancelar, Escape or its close box never runs a field's check, even right
// after a click into a field whose value the check refuses. Aceptar runs every field's check,
// also on a date the window proposed and the user never touched.
TEST_F(AcceptTest, LeavingRunsNoCheckAndAceptarRunsEveryOne) {
  enum class Way { Cancelar, Escape, CloseBox, Aceptar };
  for (Way way : {Way::Cancelar, Way::Escape, Way::CloseBox, Way::Aceptar}) {
    SCOPED_TRACE(static_cast<int>(way));
    fakes.prompter.shown.clear();
    Dialog d;
    TGet* name = d.add(d.first, C("ANA       "));
    TGet* date = d.add(d.first, D(2026, 12, 15));  // today, proposed in a register of 2022
    int checks = 0;
    date->setValid([&](TGet& g) {
      ++checks;
      const std::optional<Value> v = g.bufferValue();
      if (v && (v->date.year() == 2022 || v->date.year() == 2021)) return true;
      fakes.prompter.stop(QStringLiteral("El año de la fecha debe ser 2022 ó 2021"), QStringLiteral("¡¡¡ Atención !!!"));
      return false;
    });
    auto* cancel = new QPushButton(QStringLiteral("    Cancelar"), &d.dlg);
    d.dlg.layout()->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &d.dlg, &QDialog::reject);
    ASSERT_TRUE(d.open(name));
    QTest::mouseClick(date, Qt::LeftButton);
    ASSERT_TRUE(date->hasFocus());
    switch (way) {
      case Way::Cancelar: QTest::mouseClick(cancel, Qt::LeftButton); break;
      case Way::Escape: QTest::keyClick(date, Qt::Key_Escape); break;
      case Way::CloseBox: {
        QCloseEvent close;  // as the window system sends it
        QSpontaneKeyEvent::setSpontaneous(&close);
        QApplication::instance()->notify(&d.dlg, &close);
        break;
      }
      case Way::Aceptar: d.clickAccept(); break;
    }
    QApplication::processEvents();
    if (way == Way::Aceptar) {
      EXPECT_TRUE(d.dlg.isVisible());
      EXPECT_EQ(d.saves, 0);
      EXPECT_EQ(checks, 1);
      EXPECT_EQ(fakes.prompter.lastText(), QStringLiteral("El año de la fecha debe ser 2022 ó 2021"));
      EXPECT_TRUE(date->hasFocus());
      date->selectAll();
      QTest::keyClicks(date, QStringLiteral("15122022"));
      d.clickAccept();
      EXPECT_EQ(d.saves, 1);
      EXPECT_EQ(d.var(1).date, Date::fromYmd(2022, 12, 15));
    } else {
      EXPECT_FALSE(d.dlg.isVisible());
      EXPECT_EQ(d.dlg.result(), QDialog::Rejected);
      EXPECT_EQ(checks, 0);
      EXPECT_TRUE(fakes.prompter.shown.empty());
      EXPECT_EQ(d.saves, 0);
    }
  }
}

TEST_F(AcceptTest, ARefusedFieldOnAnotherPageIsBroughtForward) {
  Dialog d;
  TGet* name = d.add(d.first, C("ANA"));
  TGet* amount = d.add(d.second, N(1), QStringLiteral("999.99"));
  amount->varPut(N(123456));  // set by the window, beyond the picture
  amount->refresh();
  ASSERT_TRUE(d.open(name));
  d.clickAccept();
  EXPECT_TRUE(d.dlg.isVisible());
  EXPECT_EQ(d.saves, 0);
  EXPECT_EQ(d.tabs->currentIndex(), 1);
  EXPECT_TRUE(amount->hasFocus());
  EXPECT_TRUE(amount->isRefused());
  EXPECT_EQ(fakes.prompter.lastText(), QStringLiteral("El valor 123456,00 no cabe en este campo."));
}

TEST_F(AcceptTest, ARefusedValueLeftOnAPageThatWentOutOfViewIsKeptAndBroughtBack) {
  Dialog d;
  TGet* name = d.add(d.first, C("ANA"));
  TGet* date = d.add(d.second, D(2024, 1, 10));
  d.tabs->setCurrentIndex(1);
  ASSERT_TRUE(d.open(date));
  QTest::keyClicks(date, QStringLiteral("31022024"));  // refused, the focus stays
  d.tabs->setCurrentIndex(0);  // the user looks at the other page, and back, and away again
  d.tabs->setCurrentIndex(1);
  d.tabs->setCurrentIndex(0);
  name->setFocus();
  EXPECT_TRUE(date->isRefused());
  d.clickAccept();
  EXPECT_TRUE(d.dlg.isVisible());
  EXPECT_EQ(d.saves, 0);
  EXPECT_EQ(d.tabs->currentIndex(), 1);
  EXPECT_TRUE(date->hasFocus());
  EXPECT_EQ(date->text(), QStringLiteral("31-02-2024"));  // still what was typed
  EXPECT_EQ(d.var(1).date, Date::fromYmd(2024, 1, 10));
}

TEST_F(AcceptTest, AFailedSaveKeepsTheDialogAndWhatWasTyped) {
  Dialog d;
  TGet* name = d.add(d.first, C("          "));
  ASSERT_TRUE(d.open(name));
  QTest::keyClicks(name, QStringLiteral("ROSA"));
  d.failSave = true;
  d.clickAccept();
  EXPECT_TRUE(d.dlg.isVisible());
  EXPECT_EQ(d.saves, 1);
  EXPECT_EQ(fakes.prompter.lastText(), QStringLiteral("No se puede escribir en la tabla."));
  EXPECT_EQ(d.var(0).str, "ROSA      ");
  d.failSave = false;
  d.clickAccept();
  EXPECT_FALSE(d.dlg.isVisible());
  EXPECT_EQ(d.saves, 2);
}

TEST_F(AcceptTest, ExtraChecksOfOtherControlsRefuseWithTheirMessage) {
  Dialog d;
  TGet* name = d.add(d.first, C("ANA"));
  QString notes = QStringLiteral("olivo ☃");
  d.acceptance->addCheck(name, [&] { return notes.contains(u'☃') ? QStringLiteral("no") : QString(); });
  ASSERT_TRUE(d.open(name));
  d.clickAccept();
  EXPECT_TRUE(d.dlg.isVisible());
  EXPECT_EQ(fakes.prompter.lastText(), QStringLiteral("no"));
  EXPECT_TRUE(ui::checkFields(&d.dlg) == false);
  notes = QStringLiteral("olivo");
  d.clickAccept();
  EXPECT_FALSE(d.dlg.isVisible());
}

// ---------------------------------------------------------------------------------------------
// What is stored is what was typed.

TEST_F(AcceptTest, NumbersNeverLoseMoveOrSpillADigit) {
  struct Case {
    const char* picture;
    const char* keys;     // "\t" is Tab
    bool stored;          // false: refused in the field, the focus stays
    double value;         // stored value when stored
    const char* shown = nullptr;  // what a refused field shows, when not the keys typed
  };
  const std::vector<Case> cases = {
      {"999.9999", "1234", false, 0, "123"},  // the fourth digit is refused: never 123.4
      {"999.9999", "123.4\t", true, 123.4},
      {"999.9999", "-99.5\t", true, -99.5},
      {"999.9999", "-999.9999", false, 0},     // never -99.9999
      {"99999999", "-12345678", false, 0},     // no digit spills into the next field
      {"99999999", "-1234567\t", true, -1234567},
      {"@E 99,999,999.99", "-1234,5\t", true, -1234.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " keys " + c.keys);
    fakes.prompter.shown.clear();
    fakes.sound.beeps = 0;
    Dialog d;
    TGet* get = d.add(d.first, N(7), QString::fromLatin1(c.picture));
    TGet* next = d.add(d.first, C("     "));
    ASSERT_TRUE(d.open(get));
    for (char k : std::string(c.keys)) {
      QWidget* w = QApplication::focusWidget();
      if (k == '\t') QTest::keyClick(w, Qt::Key_Tab);
      else QTest::keyClicks(w, QString(QLatin1Char(k)));
    }
    EXPECT_EQ(d.var(1).str, "     ");  // the next field got nothing
    if (c.stored) {
      EXPECT_TRUE(next->hasFocus());
      EXPECT_DOUBLE_EQ(d.var(0).num, c.value);
    } else {
      EXPECT_TRUE(get->hasFocus());
      EXPECT_TRUE(get->isRefused());
      EXPECT_DOUBLE_EQ(d.var(0).num, 7);
      // Said by the field itself: a message box would take the keys typed next.
      EXPECT_TRUE(fakes.prompter.shown.empty());
      EXPECT_TRUE(get->toolTip().contains(QStringLiteral("admite como máximo")) || get->toolTip().contains(QStringLiteral("no cabe")))
          << get->toolTip().toStdString();
      EXPECT_GE(fakes.sound.beeps, 1);
      EXPECT_EQ(get->text().trimmed().remove(u'.').remove(u','), QString::fromLatin1(c.shown ? c.shown : c.keys).remove(u'.'));
    }
  }
}

TEST_F(AcceptTest, TextWithControlBytesFromOtherProgramsNeverTrapsTheUser) {
  Dialog d;
  TGet* padded = d.add(d.first, C(std::string("OLIVO\0\0\0\0\0", 10)));
  TGet* tabbed = d.add(d.first, C("A\tB\x81" "C     "), QStringLiteral("@!"));
  TGet* last = d.add(d.first, C("x"));
  EXPECT_EQ(padded->text(), QStringLiteral("OLIVO     "));  // NUL shows as a blank
  ASSERT_TRUE(d.open(padded));
  QTest::keyClick(padded, Qt::Key_Tab);
  EXPECT_TRUE(tabbed->hasFocus());
  EXPECT_EQ(d.var(0).str, "OLIVO     ");  // and reads as one
  QTest::keyClick(tabbed, Qt::Key_Tab);  // untouched: left as it is
  EXPECT_TRUE(last->hasFocus());
  EXPECT_EQ(d.var(1).str, "A\tB\x81" "C     ");
  // Typing elsewhere in it keeps the bytes the user did not touch.
  tabbed->setFocus();
  tabbed->setPos(5);
  QTest::keyClicks(tabbed, QStringLiteral("z"));
  QTest::keyClick(tabbed, Qt::Key_Tab);
  EXPECT_TRUE(last->hasFocus());
  EXPECT_EQ(d.var(1).str, "A\tB\x81" "CZ    ");
  EXPECT_EQ(fakes.sound.beeps, 0);
  EXPECT_TRUE(fakes.prompter.shown.empty());
  d.clickAccept();
  EXPECT_EQ(d.saves, 1);
}

TEST_F(AcceptTest, ACharacterTheFileCannotStoreIsSaidByNameNotDroppedQuietly) {
  Dialog d;
  TGet* town = d.add(d.first, C("          "), QStringLiteral("@!"));
  ASSERT_TRUE(d.open(town));
  for (QChar c : QStringLiteral("łódź")) {  // as a keyboard with these letters sends them
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(town, &press);
  }
  EXPECT_EQ(town->buffer().trimmed(), QStringLiteral("ÓD"));  // what the file can hold went in
  ASSERT_EQ(fakes.prompter.shown.size(), 2u);  // «ł» and «ź», each when typed
  EXPECT_NE(fakes.prompter.shown[0].text.indexOf(QStringLiteral("«ł»")), -1);
  EXPECT_NE(fakes.prompter.shown[1].text.indexOf(QStringLiteral("«ź»")), -1);
}

TEST_F(AcceptTest, AChosenFileTheTableCannotNameIsRefusedByName) {
  Dialog d;
  TGet* path = d.add(d.first, C(std::string(40, ' ')));
  TGet::setFileChooser([](const QString& mask, const QString& title) {
    EXPECT_EQ(mask, QStringLiteral("*.*"));
    EXPECT_EQ(title, QStringLiteral("Seleccione un archivo"));
    return QStringLiteral("/datos/łka.pdf");
  });
  path->selFile();
  EXPECT_EQ(d.var(0).str, std::string(40, ' '));  // never "/datos/?ka.pdf"
  ASSERT_EQ(fakes.prompter.shown.size(), 1u);
  EXPECT_NE(fakes.prompter.lastText().indexOf(QStringLiteral("«ł»")), -1);
  TGet::setFileChooser([](const QString&, const QString&) { return QStringLiteral("/datos/ñora.pdf"); });
  path->selFile();
  EXPECT_EQ(path->value().str.substr(0, 15), "/datos/\xf1ora.pdf");
  TGet::setFileChooser({});
}

}  // namespace
