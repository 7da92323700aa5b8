// Windows without Aceptar that print, export or open what their fields select: with a value a
// field refuses (an impossible date, a "to" date before "from", a campaign out of range) no
// button of theirs prints, exports or opens anything; once the value is mended each one does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <vector>

#include "app_testing.h"
#include "ui/accept.h"
#include "ui/tget.h"

namespace {

using apptest::Edition;

// What is typed, field by field; "{Y}" stands for the year the window shows. Without keys the
// widget (a choice) is clicked.
struct Typing {
  const char* field;
  const char* keys;
};

struct Case {
  Edition edition;
  const char* ribbon;
  std::vector<const char*> steps;
  std::vector<Typing> wrong, right;
  std::vector<const char*> buttons;
};

const char* const kOperators = " Operadores y productos fitosanitarios";

const std::vector<Case>& cases() {
  static const std::vector<Case> list = {
      // The registers of lots and supplies, the yearly orders and the applications with their
      // breakdown: a "to" date earlier than "from".
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "operatorsGrid>Down", "btnLotPrint"},
       {{"dateFrom", "0103{Y}"}, {"dateTo", "0101{Y}"}}, {{"dateTo", "3112{Y}"}},
       {"btnAmounts", "btnCover", "btnList", "btnExport"}},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "btnSupplyPrint"},
       {{"dateFrom", "0103{Y}"}, {"dateTo", "0101{Y}"}}, {{"dateTo", "3112{Y}"}},
       {"btnAmounts", "btnCover", "btnList", "btnByProduct", "btnExport"}},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "btnOrdersAll"},
       {{"dateFrom", "0103{Y}"}, {"dateTo", "0101{Y}"}}, {{"dateTo", "3112{Y}"}}, {"btnCover", "btnList", "btnExport"}},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "operatorsGrid>Down", "btnApplicationPrint"},
       {{"dateFrom", "0103{Y}"}, {"dateTo", "0101{Y}"}}, {{"dateTo", "3112{Y}"}},
       {"btnCover", "btnList", "btnExport", "btnBook", "btnBookByProduct"}},
      // The expense reports' options and the dated general list: an impossible date.
      {Edition::Tarnelo, " Explotaciones ", {"btnExpensePrint"}, {{"rangeDates", nullptr}, {"dateFrom", "3102{Y}"}}, {{"dateFrom", "0101{Y}"}},
       {"btnPrint", "btnBalance", "btnGeneral"}},
      {Edition::Tarnelo, " Explotaciones ", {"btnExpensePrint", "btnGeneral"}, {{"dateTo", "3102{Y}"}}, {{"dateTo", "3112{Y}"}},
       {"btnPrint"}},
      // The holdings windows: a campaign out of range, then the one it showed.
      {Edition::Tarnelo, " Explotaciones ", {}, {{"field603", "1990"}}, {{"field603", "{Y}"}},
       {"btnPlotPrint", "btnEnclosurePrint", "btnExpensePrint", "btnProductionPrint", "btnExpenseNew", "btnExpenseExport",
        "btnRegister"}},
      {Edition::Plexira, " Explotaciones  y cuaderno de explotación", {}, {{"field603", "1990"}}, {{"field603", "{Y}"}},
       {"btnHoldingPrint", "btnPlotPrint", "btnEnclosurePrint", "btnRegister"}},
  };
  return list;
}

// The year the window shows (2022 where it has none).
int shownYear(QWidget* w) {
  for (const char* name : {"yearField", "field603"})
    if (auto* g = w->findChild<ui::TGet*>(QString::fromLatin1(name))) return static_cast<int>(g->value().num);
  return 2022;
}

void type(QWidget* w, const std::vector<Typing>& typing) {
  const QString year = QString::number(shownYear(w));
  // Opened from a timer inside another modal loop, the window is not made active by the
  // offscreen platform: it is made so here, as a user's click on it would.
  QApplication::setActiveWindow(w);
  for (const Typing& t : typing) {
    if (!t.keys) {
      auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(t.field));
      ASSERT_NE(b, nullptr) << t.field;
      b->click();
      continue;
    }
    auto* g = w->findChild<ui::TGet*>(QString::fromLatin1(t.field));
    ASSERT_NE(g, nullptr) << t.field;
    ui::focusField(g);
    ASSERT_TRUE(g->hasFocus()) << t.field << (g->isEnabled() ? "" : " (disabled)") << " focus: "
                               << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                               << " active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none")
                               << " w: " << w->windowTitle().toStdString() << " visible " << g->isVisible();
    g->selectAll();
    QTest::keyClicks(g, QString::fromLatin1(t.keys).replace(QStringLiteral("{Y}"), year));
    if (g->hasFocus()) QTest::keyClick(g, Qt::Key_Tab);  // a field typed full has moved on already
  }
}

class WindowChecks : public ::testing::TestWithParam<Edition> {};

TEST_P(WindowChecks, NoButtonPrintsExportsOrOpensWithARefusedField) {
  apptest::Run run(GetParam());
  ASSERT_TRUE(run.started()) << run.lastMessage().toStdString();
  run.seed();
  for (const Case& c : cases()) {
    if (c.edition != GetParam()) continue;
    SCOPED_TRACE(apptest::describe(c.ribbon, c.steps));
    const apptest::Outcome o = run.open(QString::fromUtf8(c.ribbon), c.steps, [&](QWidget* w) {
      auto clickEach = [&](bool refused) {
        for (const char* name : c.buttons) {
          SCOPED_TRACE(name);
          auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
          ASSERT_NE(b, nullptr);
          ASSERT_TRUE(b->isVisible() && b->isEnabled());
          const QStringList happened = run.clickInside(b);
          if (refused) EXPECT_TRUE(happened.isEmpty()) << happened.join(QStringLiteral("; ")).toStdString();
          else EXPECT_FALSE(happened.isEmpty()) << "nothing happened";
          ASSERT_TRUE(w->isVisible());
        }
      };
      type(w, c.wrong);
      auto* field = w->findChild<ui::TGet*>(QString::fromLatin1(c.wrong.back().field));
      EXPECT_TRUE(field->isRefused());
      clickEach(true);
      EXPECT_TRUE(field->hasFocus());  // brought back to be mended
      type(w, c.right);
      EXPECT_FALSE(field->isRefused());
      clickEach(false);
      // Left as its Salir leaves it.
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString() << " / " << run.lastMessage().toStdString();
  }
  EXPECT_TRUE(run.leftOpen().isEmpty()) << run.leftOpen().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Editions, WindowChecks, ::testing::Values(Edition::Tarnelo, Edition::Quindar, Edition::Plexira),
                         [](const auto& info) { return apptest::editionName(info.param).toStdString(); });

}  // namespace
