// Numbers on screen show the decimal comma in every grid and edit field, whatever picture the
// window gave them (doses, surfaces, prices, amounts beside the "@E" ones); typing takes '.' and
// ',' alike for the decimals and the field holds the exact number typed.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTest>
#include <vector>

#include "app_testing.h"
#include "data/store.h"
#include "platform/gui/data_grid.h"
#include "shell/principal.h"
#include "support/named_row.h"
#include "ui/accept.h"
#include "ui/tget.h"

namespace {

using apptest::Edition;

const char* const kFarm = " Explotaciones ";
const char* const kOperators = " Operadores y productos fitosanitarios";

// What a window shows: a field's text, or the first row's cell under a grid's column header.
struct Shown {
  const char* widget;
  const char* column;  // nullptr: `widget` is an edit field
  const char* text;
};

struct Case {
  Edition edition;
  const char* ribbon;
  std::vector<const char*> steps;
  std::vector<Shown> shown;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> list = {
      // The holdings window's plots (surface "999.9999") and expenses (price "999999.9999",
      // amount "@E"): one mark in both.
      {Edition::Tarnelo, kFarm, {}, {{"plotsGrid", "Superf.", "2,5000"}, {"expensesGrid", "Precio", "2,0000"}}},
      // A plot's surface field.
      {Edition::Tarnelo, kFarm, {"btnPlotEdit"}, {{"Superficie", nullptr, "2,5000"}}},
      // The applications with their breakdown: the dose had no picture, the quantity "@E".
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "operatorsGrid>Down", "btnApplicationPrint"},
       {{"breakdownGrid", "Dosis", "2,000"}, {"breakdownGrid", "Cantidad", "5,00"}}},
      // The order's product slot: the price and the amount ("99999.99") beside the dose ("@E").
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "btnOrderEdit", "folder103>Tab1"},
       {{"get127", nullptr, "5,00"}, {"get132", nullptr, "10,00"}, {"get125", nullptr, "2,000"}}},
  };
  return list;
}

QString cellUnder(platform::gui::DataGrid* grid, const QString& header) {
  QAbstractItemModel* m = grid->model();
  for (int c = 0; c < m->columnCount(); ++c)
    if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed() == header)
      return m->data(m->index(0, c), Qt::DisplayRole).toString().trimmed();
  return QStringLiteral("(no hay columna %1)").arg(header);
}

class DecimalComma : public ::testing::TestWithParam<Edition> {};

TEST_P(DecimalComma, NumbersOnScreenShowTheComma) {
  apptest::Run run(GetParam());
  ASSERT_TRUE(run.started()) << run.lastMessage().toStdString();
  run.seed();
  // The order's first product at 5,00 a unit, 2 units: 10,00.
  for (const char* alias : {"ORDENES", "APLICA"}) {
    platform::db::Cursor& c = run.program().store()->cursor(alias);
    c.goTop();
    c.replace(data::Row().set("Precio1", 5.0).set("Importe1", 10.0).set("Dosis1", 2.0).values());
  }
  // The applicator's application broken down on its enclosure: 5 l over 2,5 ha.
  run.program().store()->cursor("APLICADE").append(data::Row()
                                                        .set("NifOper", "22222222J")
                                                        .set("FOrden", platform::text::Date::fromYmd(2022, 3, 15))
                                                        .set("NOrden", "20220001")
                                                        .set("FitoNom", "GLIFOSATO 36")
                                                        .set("FitoCan", 5.0)
                                                        .set("SuperTra", 2.5)
                                                        .set("Dosis", 2.0)
                                                        .values());
  for (const Case& c : cases()) {
    if (c.edition != GetParam()) continue;
    SCOPED_TRACE(apptest::describe(c.ribbon, c.steps));
    const apptest::Outcome o = run.open(QString::fromUtf8(c.ribbon), c.steps, [&](QWidget* w) {
      for (const Shown& s : c.shown) {
        SCOPED_TRACE(std::string(s.widget) + (s.column ? std::string(" > ") + s.column : std::string()));
        QString text;
        if (s.column) {
          auto* grid = w->findChild<platform::gui::DataGrid*>(QString::fromLatin1(s.widget));
          ASSERT_NE(grid, nullptr);
          text = cellUnder(grid, QString::fromUtf8(s.column));
        } else {
          auto* g = w->findChild<ui::TGet*>(QString::fromLatin1(s.widget));
          ASSERT_NE(g, nullptr);
          text = g->text().trimmed();
        }
        EXPECT_EQ(text, QString::fromUtf8(s.text));
      }
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
  }
  EXPECT_TRUE(run.leftOpen().isEmpty()) << run.leftOpen().toStdString();
}

// What is typed in a number field shown with the comma: the point and the comma both lead to
// the decimals, and the field holds the number typed, shown back with the comma.
TEST(DecimalCommaTyping, PointAndCommaTypeTheSameNumber) {
  apptest::Run run(Edition::Tarnelo);
  ASSERT_TRUE(run.started());
  run.seed();
  const struct {
    const char* keys;
    double value;
    const char* shown;
  } typed[] = {{"1.25", 1.25, "1,2500"}, {"1,25", 1.25, "1,2500"}, {"12,3456", 12.3456, "12,3456"}, {"0.1", 0.1, "0,1000"}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.keys);
    const apptest::Outcome o = run.open(QString::fromUtf8(kFarm), {"btnPlotEdit"}, [&](QWidget* w) {
      QApplication::setActiveWindow(w);
      auto* g = w->findChild<ui::TGet*>(QStringLiteral("Superficie"));
      ASSERT_NE(g, nullptr);
      ui::focusField(g);
      ASSERT_TRUE(g->hasFocus());
      QTest::keyClicks(g, QString::fromLatin1(t.keys));
      const std::optional<platform::expr::Value> v = g->bufferValue();
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(v->num, t.value);
      QTest::keyClick(g, Qt::Key_Tab);
      EXPECT_FALSE(g->isRefused());
      EXPECT_EQ(g->text().trimmed(), QString::fromLatin1(t.shown));
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, DecimalComma, ::testing::Values(Edition::Tarnelo, Edition::Quindar),
                         [](const auto& info) { return apptest::editionName(info.param).toStdString(); });

}  // namespace
