// Every change dialog of the register opened on a stored row from the register window and
// accepted without an edit: every stored field stays as it was, whatever the dialog derives for
// display (the fall-back surfaces of a treatment row, the loads of a fertilisation, the
// consumptions of an irrigation).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include "platform/gui/data_grid.h"
#include "register/browcuaderno.h"
#include "register/register.h"
#include "register/row_dialogs.h"
#include "register_testing.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace registertest;
using namespace farmregister;
using platform::gui::DataGrid;
using testsupport::dialogs::AfterAccept;
using testsupport::dialogs::click;
using testsupport::dialogs::onNextDialog;

namespace {

// A section row of the second enclosure of holding 5 in 2022.
template <class T>
RowValues ofTheSecond() {
  RowValues row;
  row.set(T::CAMPANA, q4(2022)).set(T::NExplota, q4(5)).set(T::NParcela, q3(1)).set(T::NRecinto, q3(2)).set(T::Identifi, QStringLiteral("512"));
  return row;
}

// Holding 5 with two register enclosures of 2022 (1 ha and 3 ha to treat) and, in every section,
// one row of the second enclosure stored with figures no recompute would give.
struct StoredRows : Register {
  uint32_t a = 0, b = 0;
  StoredRows() {
    fakes.clock.current = QDateTime(QDate(2022, 9, 20), QTime(9, 30, 0));
    holding(5, "LOS OLIVOS", true);
    a = enclosureRow(2022, 5, 1, 1, 1.0);
    b = enclosureRow(2022, 5, 1, 2, 3.0, " ", nullptr, "ALMENDRO");
    openRegister(2022, 5);
    using T = tables::CUADER1;
    add(al::CUADER1, ofTheSecond<T>()
                      .set(T::Fecha, Date::fromYmd(2022, 5, 10))
                      .set(T::Hora, QStringLiteral("08:00:00"))
                      .set(T::Objeto, QStringLiteral("Co"))
                      .set(T::Cultivo, QStringLiteral("ALMENDRO"))
                      .set(T::Plaga, QStringLiteral("MOSCA"))
                      .set(T::FitoNom, QStringLiteral("COBRE"))
                      .set(T::FitoNum, QStringLiteral("25001"))
                      .set(T::FitoCan, 6.0)
                      .set(T::FitoVol, 3000.0)
                      .set(T::Dosis, 2.0)  // stored without surfaces, as old rows were
                      .set(T::LitrosCal, 1000.0)
                      .set(T::Precio, 5.0)
                      .set(T::Importe, 30.0)
                      .set(T::Eficacia, QStringLiteral("Buena"))
                      .set(T::NOrden, QStringLiteral("20220001"))
                      .set(T::JustiAl, QStringLiteral("UMBRAL")));
    using A = tables::CUADER2;
    add(al::CUADER2, ofTheSecond<A>()
                      .set(A::Fecha, Date::fromYmd(2022, 6, 1))
                      .set(A::Muestra, QStringLiteral("Pc"))
                      .set(A::Objeto, QStringLiteral("Co"))
                      .set(A::NombreLa, QStringLiteral("LABORATORIO SUR"))
                      .set(A::Materia, QStringLiteral("COBRE"))
                      .set(A::Concentra, QStringLiteral("0,1 mg/kg")));
    using H = tables::CUADER3;
    add(al::CUADER3, ofTheSecond<H>()
                      .set(H::Fecha, Date::fromYmd(2022, 9, 1))
                      .set(H::Hora, QStringLiteral("08:00:00"))
                      .set(H::Cultivo, QStringLiteral("ALMENDRO"))
                      .set(H::Kilos, 750.0)
                      .set(H::RecepNom, QStringLiteral("COOPERATIVA")));
    using F = tables::CUADER4;
    add(al::CUADER4, ofTheSecond<F>()
                      .set(F::Fecha, Date::fromYmd(2022, 3, 1))
                      .set(F::Hora, QStringLiteral("08:00:00"))
                      .set(F::Periodo, QStringLiteral("MARZO"))
                      .set(F::Cultivo, QStringLiteral("ALMENDRO"))
                      .set(F::Momento, 1.0)
                      .set(F::TipoFer, 1.0)
                      .set(F::TipoAbo, QStringLiteral("NITRATO"))
                      .set(F::KilosH, 200.0)
                      .set(F::TanNi, 15.0)
                      .set(F::TotalNi, 30.0)
                      .set(F::GrPNi, 300.0)  // the entry's: 50 plants a hectare
                      .set(F::PlantasH, 50.0)
                      .set(F::Plantas, 100.0)  // the row's own: 100 on 1 ha would give 100 and 150.00
                      .set(F::SuperTra, 1.0)
                      .set(F::TotalKi, 200.0)
                      .set(F::Precio, 0.5)
                      .set(F::Importe, 100.0)
                      .set(F::Recintos, 2.0));
    using L = tables::CUADER5;
    add(al::CUADER5, ofTheSecond<L>()
                      .set(L::Fecha, Date::fromYmd(2022, 2, 1))
                      .set(L::Hora, QStringLiteral("08:00:00"))
                      .set(L::Cultivo, QStringLiteral("ALMENDRO"))
                      .set(L::Tipo, 2.0)
                      .set(L::Modalidad, QStringLiteral("SEMBRADORA"))
                      .set(L::Dosis, 22.5)
                      .set(L::SuperTra, 1.5)
                      .set(L::Recintos, 2.0));
    using R = tables::CUADER6;
    add(al::CUADER6, ofTheSecond<R>()
                      .set(R::Fecha, Date::fromYmd(2022, 6, 15))
                      .set(R::Hora, QStringLiteral("08:00:00"))
                      .set(R::Periodo, QStringLiteral("JUNIO"))
                      .set(R::Cultivo, QStringLiteral("ALMENDRO"))
                      .set(R::Horas, 2.0)
                      .set(R::Riegos, QStringLiteral(" 10"))
                      .set(R::Emisor, 4.0)
                      .set(R::Caudal, 4.0)
                      .set(R::Plantas, 100.0)
                      .set(R::SuperTra, 1.0)
                      .set(R::PlantasH, 50.0)  // the entry's, not 100 / 1
                      .set(R::ConDP, 32.0)
                      .set(R::ConDH, 6.4)
                      .set(R::ConDS, 25.6)
                      .set(R::ConPH, 64.0)
                      .set(R::ConPS, 256.0)
                      .set(R::TotalM3, 64.0)
                      .set(R::Precio, 0.25)
                      .set(R::Importe, 16.0)
                      .set(R::Recintos, 2.0));
  }
  std::vector<std::string> stored(std::string_view table) { return storetest::liveRecords(path(), std::string(table)); }
};

TEST(ChangeDialogs, AcceptedWithoutAnEditLeaveEveryStoredFieldAsItWas) {
  StoredRows f;
  settings().edition = QStringLiteral("QUINDAR");
  const struct {
    int tab;
    const char* button;
    std::string_view table;
  } cases[] = {{0, "btn205", tables::CUADER1::kName}, {1, "btn305", tables::CUADER2::kName}, {2, "btn405", tables::CUADER3::kName},
               {3, "btn505", tables::CUADER4::kName}, {4, "btn605", tables::CUADER5::kName}, {5, "btn705", tables::CUADER6::kName},
               {-1, "btn105", tables::CUADERNO::kName}};
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("sections"));
  auto* enclosures = w.findChild<DataGrid*>(QStringLiteral("grid109"));
  ASSERT_TRUE(tabs && enclosures);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table));
    const std::vector<std::string> before = f.stored(c.table);
    ASSERT_EQ(before.size(), c.tab < 0 ? 2u : 1u);
    if (c.tab >= 0) {
      tabs->setCurrentIndex(c.tab);
      // the window stands on the first enclosure; every row belongs to the second
      enclosures->setCurrentIndex(enclosures->model()->index(0, 1));
    } else {
      enclosures->setCurrentIndex(enclosures->model()->index(1, 1));
    }
    bool shown = false;
    onNextDialog([&](QDialog* d) {
      shown = true;
      // a treatment row stored without surfaces shows those of its own enclosure (3.5 SIGPAC
      // hectares), not those of the window's current one (1.5)
      if (c.tab == 0) EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("field128"))->cText().trimmed(), QStringLiteral("3,5000"));
      testsupport::dialogs::accept(d, AfterAccept::MustClose);
    });
    click(w, c.button);
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.stored(c.table), before);
  }

  // The justification of a treatment row, accepted as it stands.
  const std::vector<std::string> before = f.stored(tables::CUADER1::kName);
  Cursor& t = f.c(al::CUADER1);
  t.goTop();
  AlternativeDialog alt(f.fakes.services(), t);
  alt.show();
  click(alt, "btnAccept");
  EXPECT_EQ(alt.result(), QDialog::Accepted);
  EXPECT_EQ(f.stored(tables::CUADER1::kName), before);
  settings() = Settings{};
}

// Ticking "modify" and changing the dose writes the figures the dialog shows, with the surfaces
// they were computed on; the stamp of the row stays (a treatment row keeps its entry).
TEST(ChangeDialogs, AChangedDoseWritesTheShownFiguresAndLeavesTheRest) {
  StoredRows f;
  Cursor& t = f.c(al::CUADER1);
  t.setOrder(kDateTag);
  t.goTop();
  TreatmentChangeDialog d(f.fakes.services(), t, f.c(al::EXPLOTA), QStringList{blankPickLine()}, ownEnclosureSuperficie(f.s(), t),
                          QStringLiteral("Ver/Modificar"), 2022);
  d.show();
  d.setModify(true);
  auto* dose = d.findChild<ui::TGet*>(QStringLiteral("field125"));
  ASSERT_NE(dose, nullptr);
  dose->setFocus();
  dose->selectAll();
  QTest::keyClicks(dose, QStringLiteral("1"));
  QTest::keyClick(dose, Qt::Key_Tab);
  EXPECT_EQ(d.findChild<ui::TGet*>(QStringLiteral("field130"))->cText().trimmed(), QStringLiteral("3,50"));
  click(d, "btnAccept");
  EXPECT_EQ(d.result(), QDialog::Accepted);
  t.goTop();
  using T = tables::CUADER1;
  EXPECT_DOUBLE_EQ(t.get(T::SuperTra), 3.5);  // the fall-back the quantity was computed on
  EXPECT_DOUBLE_EQ(t.get(T::FitoCan), 3.5);
  EXPECT_DOUBLE_EQ(t.get(T::Dosis), 1.0);
  EXPECT_DOUBLE_EQ(t.get(T::Importe), 17.5);
  EXPECT_EQ(t.get(T::Hora), QStringLiteral("08:00:00"));
  EXPECT_EQ(t.get(T::NOrden), QStringLiteral("20220001"));
  EXPECT_EQ(t.get(T::Objeto), QStringLiteral("Co"));
}

}  // namespace
