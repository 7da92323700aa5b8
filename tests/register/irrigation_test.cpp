// Irrigation entries: the water consumption recompute and the share-out by surface as plain
// functions, the saves' refusals, and the window recording an entry for two selected
// enclosures and changing one of its rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/gui/data_grid.h"
#include "register/browcuaderno.h"
#include "register/irrigation_entries.h"
#include "register/irrigation_logic.h"
#include "register/register.h"
#include "register_testing.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace registertest;
using namespace farmregister;
using platform::gui::DataGrid;
using testsupport::dialogs::click;
using testsupport::dialogs::onNextDialog;
using Irr = tables::CUADER6;

namespace {

struct Pattern {
  double horas, emisor, caudal, plantas, superTra, precio;
  const char* riegos;
  double plantasH, conDP, conDH, conDS, conPH, conPS, totalM3, importe;
  const char* shown;
};

TEST(IrrigationRecompute, ConsumptionsCubicMetresAndAmount) {
  const Pattern cases[] = {
      // the worked example: 10 irrigations of 2 h, 4 emitters of 4 l/h, 400 plants on 2 ha
      {2, 4, 4, 400, 2, 0.25, "10", 200, 32.00, 6.40, 12.80, 64.00, 128.00, 128, 32.00, " 10"},
      // one irrigation, typed or not, counts as one and shows blank
      {2, 4, 4, 400, 2, 0.25, "1", 200, 32.00, 6.40, 12.80, 6.40, 12.80, 12.8, 3.20, "   "},
      {2, 4, 4, 400, 2, 0.25, "   ", 200, 32.00, 6.40, 12.80, 6.40, 12.80, 12.8, 3.20, "   "},
      {2, 4, 4, 400, 2, 0.25, "0", 200, 32.00, 6.40, 12.80, 6.40, 12.80, 12.8, 3.20, "   "},
      // no surface: no plants per hectare, no division fault
      {2, 4, 4, 400, 0, 0.25, "5", 0, 32.00, 0, 0, 0, 0, 0, 0, "  5"},
      // plants per hectare rounded to a whole number before it feeds the rest: 333.33 -> 333
      {1.5, 2, 2.3, 1000, 3, 0.1, "3", 333, 6.90, 2.30, 6.90, 6.90, 20.70, 20.7, 2.07, "  3"},
  };
  for (const Pattern& c : cases) {
    IrrigationValues v;
    v.horas = c.horas;
    v.emisor = c.emisor;
    v.caudal = c.caudal;
    v.plantas = c.plantas;
    v.superTra = c.superTra;
    v.precio = c.precio;
    v.riegos = QString::fromLatin1(c.riegos);
    v.totalM3 = 999;  // typed by hand earlier: a recompute replaces it
    VALIDARIEGO(v);
    SCOPED_TRACE(std::string("riegos '") + c.riegos + "' s " + std::to_string(c.superTra));
    EXPECT_DOUBLE_EQ(v.plantasH, c.plantasH);
    EXPECT_DOUBLE_EQ(v.conDP, c.conDP);
    EXPECT_DOUBLE_EQ(v.conDH, c.conDH);
    EXPECT_DOUBLE_EQ(v.conDS, c.conDS);
    EXPECT_DOUBLE_EQ(v.conPH, c.conPH);
    EXPECT_DOUBLE_EQ(v.conPS, c.conPS);
    EXPECT_NEAR(v.totalM3, c.totalM3, 1e-9);
    EXPECT_DOUBLE_EQ(v.importe, c.importe);
    EXPECT_EQ(v.riegos, QString::fromLatin1(c.shown));
  }
}

TEST(IrrigationShare, BySurfaceWithWholeCubicMetres) {
  struct Case {
    double s, total, m3, amount, wantM3, wantAmount;
  } const cases[] = {
      {1, 4, 400, 100.00, 100, 25.00},
      {3, 4, 400, 100.00, 300, 75.00},
      {1, 3, 100, 10.00, 33, 3.33},  // 33.33 m3 -> 33; 3.333 -> 3.33
      {2, 3, 100, 10.00, 67, 6.67},
      {1, 0, 400, 100.00, 0, 0},  // no surface at all: nothing to share, no division fault
  };
  for (const Case& c : cases) {
    const IrrigationShare r = shareIrrigation(c.s, c.total, c.m3, c.amount);
    EXPECT_DOUBLE_EQ(r.totalM3, c.wantM3) << c.s << "/" << c.total;
    EXPECT_DOUBLE_EQ(r.importe, c.wantAmount) << c.s << "/" << c.total;
  }
  EXPECT_EQ(monthName(Date::fromYmd(2022, 9, 1)), QStringLiteral("SEPTIEMBRE"));
  EXPECT_EQ(monthName(Date()), QString());
  const IrrigationStart start = irrigationStart(
      {{.recno = 1, .superTra = 1.5, .plantas = 300}, {.recno = 2, .superTra = 1.5, .plantas = 200}});
  EXPECT_DOUBLE_EQ(start.superTra, 3);
  EXPECT_DOUBLE_EQ(start.plantas, 500);
  EXPECT_EQ(start.recintos, 2);
  EXPECT_DOUBLE_EQ(start.plantasH, 167);
}

template <typename T = QPushButton>
T* find(QWidget& w, const char* name) {
  return w.findChild<T*>(QString::fromLatin1(name));
}

// Types into a field as a user does: focus, the whole buffer replaced, Tab on.
void type(QWidget& d, const char* field, const char* text) {
  auto* f = find<ui::TGet>(d, field);
  ASSERT_NE(f, nullptr) << field;
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  f->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(f->hasFocus()) << field;
  f->selectAll();
  QTest::keyClicks(f, QString::fromLatin1(text));
  QTest::keyClick(f, Qt::Key_Tab);
}

struct Irrigated : Register {
  uint32_t a, b;
  Irrigated() {
    fakes.clock.current = QDateTime(QDate(2022, 3, 15), QTime(10, 11, 12));
    holding(5, "LOS OLIVOS");
    a = enclosureRow(2022, 5, 1, 1, 1.0);
    b = enclosureRow(2022, 5, 1, 2, 3.0, " ", nullptr, "ALMENDRO");
    enclosureRow(2022, 5, 1, 3, 2.0);
    // an earlier irrigation of the holding gives the new entry its crop and price
    add(al::CUADER6, RowValues()
                         .set(Irr::CAMPANA, q4(2022))
                         .set(Irr::NExplota, q4(5))
                         .set(Irr::Identifi, QStringLiteral("513"))
                         .set(Irr::Fecha, Date::fromYmd(2022, 2, 1))
                         .set(Irr::Hora, QStringLiteral("09:00:00"))
                         .set(Irr::Cultivo, QStringLiteral("OLIVAR RIEGO"))
                         .set(Irr::Precio, 0.25));
    activate(5);
  }
  ~Irrigated() { selection().clear(); }
};

TEST(IrrigationWindow, RecordsAnEntryForTwoEnclosuresAndChangesOneRow) {
  Irrigated f;
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  DataGrid* enclosures = find<DataGrid>(w, "grid109");
  auto* model = enclosures->cursorModel();
  for (int r = 0; r < model->rowCount(); ++r)
    if (model->recnoAt(r) == f.a || model->recnoAt(r) == f.b) {
      enclosures->setCurrentIndex(model->index(r, 1));
      w.toggleCurrent();
    }
  ASSERT_EQ(selection().size(), 2);
  find<QTabWidget>(w, "sections")->setCurrentIndex(5);

  bool shown = false;
  onNextDialog([&](QDialog* d) {
    auto* dlg = qobject_cast<IrrigationDialog*>(d);
    ASSERT_NE(dlg, nullptr);
    shown = true;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de apunte de nuevo riego en varios recintos "));
    EXPECT_EQ(find<QLabel>(*d, "label800")->text(), QStringLiteral("2 Recintos seleccionados"));
    EXPECT_EQ(find<QLabel>(*d, "label604")->text(), QStringLiteral("5 - LOS OLIVOS"));
    IrrigationValues& v = dlg->values();
    EXPECT_DOUBLE_EQ(v.superTra, 4.0);
    EXPECT_DOUBLE_EQ(v.plantas, 200.0);
    EXPECT_DOUBLE_EQ(v.plantasH, 50.0);
    EXPECT_EQ(v.cultivo.trimmed(), QStringLiteral("OLIVAR RIEGO"));
    EXPECT_DOUBLE_EQ(v.precio, 0.25);
    // 10 irrigations of 2 h, 4 emitters of 4 l/h, 50 plants/ha on 4 ha: 64 m3, 16.00
    type(*d, "field203", "2");
    type(*d, "field204", "10");
    type(*d, "field206", "4");
    type(*d, "field207", "4");
    // no date yet: refused, the dialog stays with its values
    click(*d, "btnAccept");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("El año de la fecha debe ser 2022 ó 2021"));
    type(*d, "field201", "15032022");
    f.fakes.prompter.answers = {false};  // No keeps the dialog with its values
    click(*d, "btnAccept");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(v.periodo, QStringLiteral("MARZO"));
    EXPECT_DOUBLE_EQ(v.totalM3, 64.0);
    EXPECT_DOUBLE_EQ(v.importe, 16.0);
    EXPECT_EQ(v.riegos, QStringLiteral(" 10"));
    f.fakes.prompter.answers = {true};
    click(*d, "btnAccept");
  });
  click(w, "btn706");
  ASSERT_TRUE(shown);

  // the earlier row, then one row per selected enclosure with its share by surface
  EXPECT_EQ(f.column(al::CUADER6, Irr::Identifi), (QStringList{"513", "511", "512"}));
  EXPECT_EQ(f.column(al::CUADER6, Irr::Cultivo), (QStringList{"OLIVAR RIEGO", "OLIVO", "ALMENDRO"}));
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::SuperTra), (std::vector<double>{0, 1, 3}));
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::TotalM3), (std::vector<double>{0, 16, 48}));
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::Importe), (std::vector<double>{0, 4.0, 12.0}));
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::Plantas), (std::vector<double>{0, 100, 100}));
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::ConPS), (std::vector<double>{0, 64, 64}));  // the whole entry's
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::Recintos), (std::vector<double>{0, 2, 2}));
  EXPECT_EQ(f.column(al::CUADER6, Irr::Hora), (QStringList{"09:00:00", "10:11:12", "10:11:12"}));
  EXPECT_EQ(f.column(al::CUADER6, Irr::Riegos), (QStringList{"", "10", "10"}));
  EXPECT_EQ(f.column(al::CUADER6, Irr::NParcela), (QStringList{"", "1", "1"}));
  DataGrid* rows = find<DataGrid>(w, "grid709");
  ASSERT_EQ(rows->model()->rowCount(), 3);

  // Enter on the last row: its change dialog; a total typed by hand is kept (whole cubic
  // metres) and leaves the amount alone
  f.fakes.clock.current = QDateTime(QDate(2022, 3, 16), QTime(8, 0, 0));
  rows->setFocus();
  rows->setCurrentIndex(rows->model()->index(2, 0));
  shown = false;
  onNextDialog([&](QDialog* d) {
    shown = true;
    EXPECT_EQ(d->objectName(), QStringLiteral("PANCUADER6"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Ver/Modificar apunte de riego en el recinto 512 "));
    EXPECT_EQ(find<QLabel>(*d, "label605")->text(), QStringLiteral("Recinto SIGPAC código 512 "));
    type(*d, "field218", "50.6");
    click(*d, "btnAccept");
  });
  QTest::keyClick(rows, Qt::Key_Return);
  ASSERT_TRUE(shown);
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::TotalM3), (std::vector<double>{0, 16, 51}));
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::Importe), (std::vector<double>{0, 4.0, 12.0}));
  EXPECT_EQ(f.column(al::CUADER6, Irr::Hora), (QStringList{"09:00:00", "10:11:12", "08:00:00"}));
  EXPECT_EQ(f.column(al::CUADER6, Irr::Identifi), (QStringList{"513", "511", "512"}));  // the row keeps its own
}

TEST(IrrigationSave, ValuesTooWideOrBlankEnclosuresWriteNothing) {
  Irrigated f;
  f.openRegister(2022, 5);
  Cursor& irrigations = f.c(al::CUADER6);
  Cursor& enclosures = f.c(al::CUADERNO);
  enclosures.go(f.b);
  IrrigationValues v;
  v.fecha = Date::fromYmd(2022, 3, 15);
  v.totalM3 = 999999;
  v.importe = 99999999999.0;  // more than the amount field holds
  f.fakes.prompter.answers = {true};
  const EntryOutcome out = saveIrrigationEntry(f.s().services(), irrigations, enclosures, v, QStringLiteral("10:11:12"), 2022, {f.a, f.b});
  EXPECT_EQ(out.result, EntryResult::Refused);
  EXPECT_EQ(f.column(al::CUADER6, Irr::Identifi).size(), 1);
  EXPECT_EQ(enclosures.recno(), f.b);  // the enclosure table back on its row

  // nothing selected: the current enclosure alone, with the dialog's values; a blank code refused
  v.importe = 10;
  EnclosureRow blank = enclosureRow(enclosures);
  blank.identifi = QStringLiteral("   ");
  EXPECT_FALSE(saveIrrigation(f.s().services(), irrigations, v, QStringLiteral("10:11:12"), 2022, &blank));
  const EnclosureRow current = enclosureRow(enclosures);
  EXPECT_TRUE(saveIrrigation(f.s().services(), irrigations, v, QStringLiteral("10:11:12"), 2022, &current));
  EXPECT_EQ(f.column(al::CUADER6, Irr::Identifi), (QStringList{"513", "512"}));
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::Importe), (std::vector<double>{0, 10}));
}

}  // namespace
