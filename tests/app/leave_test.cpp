// Leaving a window with something typed in it: where the window saves nothing (print and
// listing options, the yearly lists, the holdings windows, the map page, the calculators, the
// access code) Escape and the close box leave at once; where it saves (a plot, an expense) they
// ask "¿Desea salir sin guardar los cambios?" and a No keeps the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <vector>

#include "app_testing.h"
#include "shell/main_window.h"
#include "shell/principal.h"
#include "ui/accept.h"
#include "ui/otroscal.h"
#include "ui/tget.h"

namespace {

using apptest::Edition;

const QString kQuestion = QStringLiteral("¿Desea salir sin guardar los cambios?");

// What the user does in the window before leaving it: a field typed into (left with the focus
// on it, the typing still in the field), after clicking what enables it.
struct Case {
  Edition edition;
  const char* ribbon;  // nullptr: `opens` opens the window, as its hot key does
  std::vector<const char*> steps;
  std::vector<const char*> clicks;
  const char* field;
  const char* keys;
  bool saves;
  std::function<QWidget*(QWidget* main)> opens = {};
};

const char* const kFarm = " Explotaciones ";
const char* const kRegisterFarm = " Explotaciones  y cuaderno de explotación";
const char* const kOperators = " Operadores y productos fitosanitarios";

const std::vector<Case>& cases() {
  static const std::vector<Case> list = {
      // The holdings windows: a campaign the field refuses, as in the field's own complaint.
      {Edition::Tarnelo, kFarm, {}, {}, "field603", "1990", false},
      {Edition::Plexira, kRegisterFarm, {}, {}, "field603", "1990", false},
      // The expense and production listing options and the dated general list.
      {Edition::Tarnelo, kFarm, {"btnExpensePrint"}, {"rangeDates"}, "dateFrom", "01022022", false},
      {Edition::Tarnelo, kFarm, {"btnProductionPrint"}, {"rangeDates"}, "dateFrom", "01022022", false},
      {Edition::Tarnelo, kFarm, {"btnExpensePrint", "btnGeneral"}, {}, "dateTo", "01022022", false},
      // The map page, from a plot and from a supplier.
      {Edition::Tarnelo, kFarm, {"btnPlotMap"}, {}, "c200", "CALLE MAYOR", false},
      {Edition::Tarnelo, " Códigos y Proveedores ", {"btnSupplierMap"}, {}, "c300", "SEVILLA", false},
      // The yearly lists of purchases, supplies, orders and applications.
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "operatorsGrid>Down", "btnLotPrint"}, {},
       "dateFrom", "01022022", false},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "btnSupplyPrint"}, {}, "dateTo", "01022022",
       false},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "btnOrdersAll"}, {}, "dateFrom", "01022022", false},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "operatorsGrid>Down", "btnApplicationPrint"},
       {}, "dateTo", "01022022", false},
      // The pest-management documents, whose date goes only with the contract it prints.
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "btnIpm"}, {}, "edit317", "01022022", false},
      // The access code of the maintenance (the about box's hidden button, or its hot key).
      {Edition::Plexira, " Acerca de... ", {"333"}, {}, "code", "12", false},
      // The other calculations of the desk calculator.
      {Edition::Tarnelo, nullptr, {}, {}, "c301", "12345678", false, [](QWidget* main) { return ui::OTROSCAL(main); }},
      // Windows that save what is typed: the question stays.
      {Edition::Tarnelo, kFarm, {"btnPlotEdit"}, {}, "Nombre", "OLIVAR BAJO", true},
      {Edition::Tarnelo, kFarm, {"btnExpenseNew"}, {}, "Cantidad", "12", true},
  };
  return list;
}

// The window system's close box, or Alt+F4.
void closeBox(QWidget* w) {
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  QApplication::instance()->notify(w, &close);
  QApplication::processEvents();
}

class Leaving : public ::testing::TestWithParam<Edition> {};

TEST_P(Leaving, AsksOnlyWhereSomethingIsSaved) {
  apptest::Run run(GetParam());
  ASSERT_TRUE(run.started()) << run.lastMessage().toStdString();
  run.seed();
  for (const Case& c : cases()) {
    if (c.edition != GetParam()) continue;
    for (const bool byCloseBox : {false, true}) {
      SCOPED_TRACE(std::string(c.ribbon ? apptest::describe(c.ribbon, c.steps) : "hot key") + " > " + c.field +
                   (byCloseBox ? " > close box" : " > Escape"));
      const auto inside = [&](QWidget* w) {
        QApplication::setActiveWindow(w);  // as the user's click on it would
        for (const char* name : c.clicks) {
          auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
          ASSERT_NE(b, nullptr) << name;
          b->click();
        }
        auto* g = w->findChild<ui::TGet*>(QString::fromLatin1(c.field));
        ASSERT_NE(g, nullptr);
        ui::focusField(g);
        ASSERT_TRUE(g->hasFocus());
        g->selectAll();
        QTest::keyClicks(g, QString::fromUtf8(c.keys));
        // The refused campaign has said why; what counts is what leaving asks.
        const size_t before = run.prompter().shown.size();
        QPointer<QWidget> alive(w);
        if (byCloseBox) closeBox(w);
        else QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QStringList asked;
        for (size_t k = before; k < run.prompter().shown.size(); ++k) asked << run.prompter().shown[k].text;
        if (c.saves) {
          EXPECT_EQ(asked, QStringList{kQuestion});
          ASSERT_TRUE(alive && alive->isVisible()) << "a No to the question keeps the window";
          EXPECT_TRUE(g->text().trimmed().startsWith(QString::fromUtf8(c.keys))) << g->text().toStdString();  // and the typing
          if (auto* d = qobject_cast<QDialog*>(w)) d->reject();  // left as its Cancelar leaves
        } else {
          EXPECT_FALSE(asked.contains(kQuestion)) << asked.join(QStringLiteral("; ")).toStdString();
          EXPECT_TRUE(!alive || !alive->isVisible()) << "still shown";
        }
      };
      if (!c.ribbon) {
        QWidget* w = c.opens(run.program().window());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QPointer<QWidget> alive(w);
        inside(w);
        if (alive) delete alive.data();
        continue;
      }
      const apptest::Outcome o = run.open(QString::fromUtf8(c.ribbon), c.steps, inside);
      EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString() << " / " << run.lastMessage().toStdString();
    }
  }
  EXPECT_TRUE(run.leftOpen().isEmpty()) << run.leftOpen().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Editions, Leaving, ::testing::Values(Edition::Tarnelo, Edition::Quindar, Edition::Plexira),
                         [](const auto& info) { return apptest::editionName(info.param).toStdString(); });

}  // namespace
