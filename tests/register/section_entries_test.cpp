// The simple sections of the register (analyses, harvest sold, tillage and sowing): their
// share-outs and lists, their saves over the selection, and their dialogs reached from the
// register window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/gui/data_grid.h"
#include "register/browcuaderno.h"
#include "register/register.h"
#include "register/section_entries.h"
#include "register/section_logic.h"
#include "register_testing.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace registertest;
using namespace farmregister;
using platform::gui::DataGrid;
using testsupport::dialogs::click;
using testsupport::dialogs::onNextDialog;
using Ana = tables::CUADER2;
using Har = tables::CUADER3;
using Til = tables::CUADER5;

namespace {

TEST(SectionLogic, SharesBySurfaceToTreat) {
  struct Case {
    std::vector<double> surfaces;
    double quantity;
    bool harvest;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{0.5, 1.5}, 1000, true, {250, 750}},
      {{1, 1, 1}, 90, false, {30, 30, 30}},
      {{1, 2}, 100, true, {33, 67}},            // kilos are whole numbers
      {{1, 2}, 10, false, {3.33, 6.67}},        // seed to hundredths
      {{0, 0}, 500, true, {0, 0}},              // no surface: nothing, not a division by zero
      {{2.5}, 1234, true, {1234}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = c.harvest ? harvestShares(c.surfaces, c.quantity) : seedShares(c.surfaces, c.quantity);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << c.quantity << " #" << i;
  }
}

TEST(SectionLogic, ListsAndDates) {
  const QString blank20(20, QLatin1Char(' '));
  EXPECT_EQ(modalityLines({}), QStringList{blank20});
  // a blank modality recorded gives a second blank line; each modality appears once
  EXPECT_EQ(modalityLines({blank20, blank20, QStringLiteral("DISCO"), QStringLiteral("DISCO"), QStringLiteral("SIEMBRA DIRECTA")}),
            (QStringList{blank20, blank20, QStringLiteral("DISCO"), QStringLiteral("SIEMBRA DIRECTA")}));
  EXPECT_EQ(codeLine(sampleList(), QStringLiteral("O ")), QStringLiteral("O : Otros (indicar en observaciones)"));
  EXPECT_EQ(codeLine(sampleList(), QStringLiteral("Co")), QStringLiteral("Co: Control oficial"));
  EXPECT_EQ(codeLine(sampleList(), QStringLiteral("??")), QStringLiteral("Pi: Producción integrada"));
  // a harvest may be sold in January of the next year; other entries may not be dated so
  EXPECT_FALSE(VALIDAFECHACOSECHA(Date::fromYmd(2023, 1, 10), 2022));
  EXPECT_TRUE(VALIDAFECHA(Date::fromYmd(2023, 1, 10), 2022));
  EXPECT_TRUE(VALIDAFECHACOSECHA(Date::fromYmd(2024, 1, 10), 2022));
}

struct Sections : Register {
  uint32_t a, b, third;
  Sections() {
    fakes.clock.current = QDateTime(QDate(2022, 9, 20), QTime(9, 30, 0));
    holding(5, "LOS OLIVOS");
    a = enclosureRow(2022, 5, 1, 1, 0.5);
    b = enclosureRow(2022, 5, 1, 2, 1.5, " ", nullptr, "ALMENDRO");
    third = enclosureRow(2022, 5, 2, 3, 1.0);
    openRegister(2022, 5);
    for (auto alias : {al::CUADER3.name, al::CUADER5.name}) {
      Cursor& sec = s_cursor(alias);
      sec.setOrder(kDateTag);
      sec.setScope(Value::ofChar(n4(2022) + n4(5)));  // the campaign, then the holding right-aligned
    }
  }
  Cursor& s_cursor(std::string_view alias) { return s().cursor(alias); }
  SectionCursors cursors(std::string_view section) { return {s_cursor(section), c(al::CUADERNO), c(al::EXPLOTA)}; }
};

TEST(SectionSaves, HarvestOverTheSelectionSharesKilosAndNoKeepsEverything) {
  Sections f;
  HarvestValues v;
  v.fecha = Date::fromYmd(2022, 10, 1);
  v.hora = QStringLiteral("09:30:00");
  v.kilos = 1000;
  v.recepNom = QStringLiteral("COOPERATIVA");
  f.fakes.prompter.answers = {false};
  EXPECT_EQ(SALVARCUADER3(f.fakes.services(), f.cursors(al::CUADER3.name), v, true, 2022, {f.a, f.b}).result, EntryResult::Cancelled);
  EXPECT_TRUE(f.column(al::CUADER3, Har::Identifi).isEmpty());

  const uint32_t current = f.c(al::CUADERNO).recno();
  f.fakes.prompter.answers = {true};
  const EntryOutcome out = SALVARCUADER3(f.fakes.services(), f.cursors(al::CUADER3.name), v, true, 2022, {f.a, f.b});
  EXPECT_EQ(out.result, EntryResult::Saved);
  EXPECT_EQ(out.rows, 2);
  EXPECT_EQ(f.numbers(al::CUADER3, Har::Kilos), (std::vector<double>{250, 750}));
  EXPECT_EQ(f.column(al::CUADER3, Har::Cultivo), (QStringList{"OLIVO", "ALMENDRO"}));  // each enclosure's own crop
  EXPECT_EQ(f.column(al::CUADER3, Har::Hora), (QStringList{"09:30:00", "09:30:00"}));
  EXPECT_EQ(f.column(al::CUADER3, Har::NRecinto), (QStringList{"1", "2"}));
  EXPECT_EQ(f.c(al::CUADERNO).recno(), current);  // the enclosure rows come back to their row
}

TEST(SectionSaves, RefusedBeforeWritingAndSingleRowsAsTyped) {
  Sections f;
  // a group row selected with an enclosure of its group would count it twice
  const uint32_t g = f.enclosureRow(2022, 5, 0, 0, 2.0, "A", "TODAS");
  const uint32_t m = f.enclosureRow(2022, 5, 3, 4, 2.0, "A");
  TillageValues t;
  t.fecha = Date::fromYmd(2022, 3, 1);
  t.tipo = kSowing;
  t.dosis = 90;
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(SALVARCUADER5(f.fakes.services(), f.cursors(al::CUADER5.name), t, true, 2022, {g, m}).result, EntryResult::Refused);
  // a modality wider than its field refuses the whole entry with the table's message
  t.modalidad = QString(25, QLatin1Char('X'));
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(SALVARCUADER5(f.fakes.services(), f.cursors(al::CUADER5.name), t, true, 2022, {f.a, f.b}).result, EntryResult::Refused);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("No se grabará el registro.")));
  EXPECT_TRUE(f.column(al::CUADER5, Til::Identifi).isEmpty());

  // nothing selected: one row for the current enclosure, as typed, without a question
  t.modalidad = QStringLiteral("SEMBRADORA");
  t.superTra = 0.5;
  t.recintos = 1;
  f.c(al::CUADERNO).go(f.a);
  EXPECT_EQ(SALVARCUADER5(f.fakes.services(), f.cursors(al::CUADER5.name), t, true, 2022, {}).result, EntryResult::Saved);
  EXPECT_EQ(f.numbers(al::CUADER5, Til::Dosis), std::vector<double>{90});
  EXPECT_EQ(f.column(al::CUADER5, Til::NRecinto), QStringList{"1"});
}

// The section cursors cover the holding's rows of the campaign: a new harvest takes its crop and
// receiver from the last row in date order (never from another holding's), and a change writes
// the row the cursor stands on.
TEST(SectionSaves, DefaultsFromTheLastRowAndAChangeOfTheCurrentRow) {
  Sections f;
  const auto harvestRow = [&f](int holding, Date d, const char* crop, const char* receiver) {
    f.add(al::CUADER3, RowValues()
                           .set(Har::CAMPANA, q4(2022))
                           .set(Har::NExplota, q4(holding))
                           .set(Har::NParcela, q3(1))
                           .set(Har::NRecinto, q3(1))
                           .set(Har::Identifi, QStringLiteral("511"))
                           .set(Har::Fecha, d)
                           .set(Har::Hora, QStringLiteral("07:00:00"))
                           .set(Har::Cultivo, QString::fromLatin1(crop))
                           .set(Har::RecepNom, QString::fromLatin1(receiver))
                           .set(Har::Kilos, 100.0));
  };
  harvestRow(5, Date::fromYmd(2022, 9, 1), "ALMENDRO", "COOPERATIVA B");
  harvestRow(5, Date::fromYmd(2022, 6, 1), "OLIVO", "COOPERATIVA A");
  harvestRow(9, Date::fromYmd(2022, 12, 1), "VID", "OTRA FINCA");
  Cursor& sec = f.s_cursor(al::CUADER3.name);
  sec.goTop();
  HarvestDialog added(f.fakes.services(), f.cursors(al::CUADER3.name), selection(), QStringLiteral("Alta"), true, 2022);
  EXPECT_EQ(added.values().cultivo.trimmed(), QStringLiteral("ALMENDRO"));
  EXPECT_EQ(added.values().recepNom.trimmed(), QStringLiteral("COOPERATIVA B"));

  sec.goTop();  // the June row, first in date order
  HarvestDialog changed(f.fakes.services(), f.cursors(al::CUADER3.name), selection(), QStringLiteral("Ver"), false, 2022);
  EXPECT_EQ(changed.values().recepNom.trimmed(), QStringLiteral("COOPERATIVA A"));
  changed.values().kilos = 300;
  EXPECT_TRUE(changed.save());
  EXPECT_EQ(f.numbers(al::CUADER3, Har::Kilos), (std::vector<double>{100, 300, 100}));
  EXPECT_EQ(f.column(al::CUADER3, Har::Hora), (QStringList{"07:00:00", "09:30:00", "07:00:00"}));  // the changed row's new stamp
}

// The harvest dialog's title names the enclosure at its end: the window opens wide enough for
// the frame to show it whole, in the bold face title bars use.
TEST(SectionSaves, TheHarvestDialogOpensAsWideAsItsTitle) {
  Sections f;
  f.add(al::CUADER3, RowValues()
                         .set(Har::CAMPANA, q4(2022))
                         .set(Har::NExplota, q4(5))
                         .set(Har::Identifi, QStringLiteral("511"))
                         .set(Har::Identi2, QStringLiteral("B"))
                         .set(Har::Fecha, Date::fromYmd(2022, 9, 1)));
  f.s_cursor(al::CUADER3.name).goTop();
  for (const bool isNew : {true, false}) {
    HarvestDialog d(f.fakes.services(), f.cursors(al::CUADER3.name), selection(),
                    isNew ? QStringLiteral("Alta de apunte de cosecha comercializada")
                          : QStringLiteral("Ver/Modificar apunte de cosecha comercializada"),
                    isNew, 2022);
    SCOPED_TRACE(d.windowTitle().toStdString());
    EXPECT_TRUE(d.windowTitle().endsWith(isNew ? QStringLiteral("en varios recintos ") : QStringLiteral("en el recinto 511 B")));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QFont bold = d.font();
    bold.setBold(true);
    EXPECT_GT(d.width(), QFontMetrics(bold).horizontalAdvance(d.windowTitle()));
  }
}

// ---------------------------------------------------------------------------------------------

template <typename T = QPushButton>
T* find(QWidget& w, const char* name) {
  return w.findChild<T*>(QString::fromLatin1(name));
}

void type(QDialog& d, const char* field, const QString& text) {
  auto* f = find<ui::TGet>(d, field);
  ASSERT_NE(f, nullptr) << field;
  f->setCText(text);
}

TEST(SectionWindow, RecordsAnalysisHarvestAndSowingForTwoSelectedEnclosures) {
  Sections f;
  settings().edition = QStringLiteral("QUINDAR");
  f.add(al::CUADER5, RowValues().set(Til::CAMPANA, q4(2021)).set(Til::NExplota, q4(9)).set(Til::Modalidad, QStringLiteral("ARADO")));
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  DataGrid* enclosures = find<DataGrid>(w, "grid109");
  enclosures->setFocus();
  for (int r : {0, 1}) {
    enclosures->setCurrentIndex(enclosures->model()->index(r, 1));
    w.toggleCurrent();
  }
  ASSERT_EQ(selection().records(), (std::vector<uint32_t>{f.a, f.b}));
  auto* tabs = find<QTabWidget>(w, "sections");

  // analysis: always the current enclosure; a January date of the next year is refused
  tabs->setCurrentIndex(1);
  bool shown = false;
  onNextDialog([&](QDialog* d) {
    shown = true;
    EXPECT_EQ(d->objectName(), QStringLiteral("PANCUADER2"));
    EXPECT_TRUE(d->windowTitle().contains(QStringLiteral(" en el recinto 512")));
    type(*d, "field201", QStringLiteral("10-01-2023"));
    type(*d, "field207", QStringLiteral("COBRE"));
    click<QAbstractButton>(*d, "btnAccept");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("El año de la fecha debe ser 2022 ó 2021"));
    type(*d, "field201", QStringLiteral("10-06-2022"));
    find<QComboBox>(*d, "combo210")->setCurrentIndex(3);
    click<QAbstractButton>(*d, "btnAccept");
    EXPECT_FALSE(d->isVisible());
  });
  click<QAbstractButton>(w, "btn306");
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.column(al::CUADER2, Ana::NRecinto), QStringList{"2"});
  EXPECT_EQ(f.column(al::CUADER2, Ana::Muestra), QStringList{"O"});
  EXPECT_EQ(f.column(al::CUADER2, Ana::Materia), QStringList{"COBRE"});
  EXPECT_EQ(find<DataGrid>(w, "grid309")->model()->rowCount(), 1);

  // harvest: January of the next year is fine; 1000 kg shared 250/750
  tabs->setCurrentIndex(2);
  shown = false;
  onNextDialog([&](QDialog* d) {
    shown = true;
    EXPECT_EQ(d->objectName(), QStringLiteral("PANCUADER32"));
    EXPECT_EQ(find<QLabel>(*d, "label800")->text(), QStringLiteral("2 Recintos seleccionados"));
    EXPECT_EQ(find<QListWidget>(*d, "list801")->count(), 2);
    type(*d, "field201", QStringLiteral("15-01-2023"));
    type(*d, "field203", QStringLiteral("1000"));
    type(*d, "field204", QStringLiteral("COOPERATIVA SAN JOSE"));
    f.fakes.prompter.answers = {false};  // No keeps the dialog and what was typed
    click<QAbstractButton>(*d, "btnAccept");
    EXPECT_TRUE(d->isVisible());
    EXPECT_DOUBLE_EQ(static_cast<HarvestDialog*>(d)->values().kilos, 1000);
    f.fakes.prompter.answers = {true};
    click<QAbstractButton>(*d, "btnAccept");
    EXPECT_FALSE(d->isVisible());
  });
  click<QAbstractButton>(w, "btn406");
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.numbers(al::CUADER3, Har::Kilos), (std::vector<double>{250, 750}));
  EXPECT_EQ(f.column(al::CUADER3, Har::RecepNom), (QStringList{"COOPERATIVA SAN JOSE", "COOPERATIVA SAN JOSE"}));
  EXPECT_EQ(find<DataGrid>(w, "grid409")->model()->rowCount(), 2);

  // sowing: the quantity opens only for a sowing; a new modality is typed
  tabs->setCurrentIndex(4);
  shown = false;
  onNextDialog([&](QDialog* d) {
    shown = true;
    EXPECT_EQ(d->objectName(), QStringLiteral("PANCUADER52"));
    auto* modality = find<QComboBox>(*d, "combo203");
    EXPECT_EQ(modality->count(), 2);  // the blank line and the one recorded
    EXPECT_TRUE(find<ui::TGet>(*d, "field204")->isReadOnly());
    click<QAbstractButton>(*d, "radio302");
    EXPECT_FALSE(find<ui::TGet>(*d, "field204")->isReadOnly());
    EXPECT_EQ(find<ui::TGet>(*d, "field211")->cText().trimmed(), QStringLiteral("2,0000"));
    type(*d, "field201", QStringLiteral("01-03-2022"));
    type(*d, "field204", QStringLiteral("90"));
    modality->setEditText(QStringLiteral("SEMBRADORA"));
    f.fakes.prompter.answers = {true};
    click<QAbstractButton>(*d, "btnAccept");
    EXPECT_FALSE(d->isVisible());
  });
  click<QAbstractButton>(w, "btn606");
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.column(al::CUADER5, Til::Modalidad), (QStringList{"ARADO", "SEMBRADORA", "SEMBRADORA"}));
  EXPECT_EQ(f.numbers(al::CUADER5, Til::Dosis), (std::vector<double>{0, 22.5, 67.5}));
  EXPECT_EQ(f.numbers(al::CUADER5, Til::Recintos), (std::vector<double>{0, 2, 2}));
  EXPECT_EQ(f.numbers(al::CUADER5, Til::Tipo), (std::vector<double>{0, 2, 2}));
  EXPECT_EQ(selection().size(), 2);

  // a change of a harvest row takes the dialog's stamp, so it leaves its former entry
  f.fakes.clock.current = QDateTime(QDate(2022, 9, 21), QTime(11, 0, 0));
  tabs->setCurrentIndex(2);
  shown = false;
  onNextDialog([&](QDialog* d) {
    shown = true;
    EXPECT_EQ(d->objectName(), QStringLiteral("PANCUADER3"));
    type(*d, "field203", QStringLiteral("800"));
    click<QAbstractButton>(*d, "btnAccept");
  });
  click<QAbstractButton>(w, "btn405");
  EXPECT_TRUE(shown);
  const QStringList stamps = f.column(al::CUADER3, Har::Hora);
  EXPECT_EQ(stamps.count(QStringLiteral("11:00:00")), 1);
  EXPECT_EQ(f.column(al::CUADER3, Har::NRecinto).size(), 2);
  settings() = Settings{};
}

}  // namespace
