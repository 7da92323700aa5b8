// The fertilisation section of the register: the nutrient loads, the fertiliser pick list, the
// share-out of an entry over the selected enclosures, and the dialog reached from the window.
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
#include "register/fertilisation_entries.h"
#include "register/register.h"
#include "register_testing.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace registertest;
using namespace farmregister;
using platform::gui::DataGrid;
using Fer = tables::CUADER4;
using Cat = tables::FERTILI;
using Con = tables::CONCEPTO;

namespace {

TEST(FertilisationLogic, NutrientLoads) {
  struct Case {
    const char* what;
    NutrientInput in;
    double plantasH, totalNi, grPNi, totalKi, importe;
    const char* dias;
  };
  // Builds a NutrientInput from positional figures: kilos per hectare, nitrogen content, surface,
  // plants, price, the fertigation flag and irrigation days.
  const auto input = [](double k, double n, double s, double pl, double price, bool fert, double days) {
    NutrientInput in;
    in.kilosH = k;
    in.tanNi = n;
    in.superTra = s;
    in.plantas = pl;
    in.precio = price;
    in.fertigation = fert;
    in.days = days;
    return in;
  };
  // Each case shows the pattern of the plain row (200 kg/ha, 15, 2 ha, 400 plants, price 0.5).
  // plantasH is 400 / 2 = 200. totalNi is 200 × 15 / 100 = 30. grPNi is 30 × 2 × 1000 / 400 = 150.
  // totalKi is 200 × 2 = 400. importe is 400 × 0.5 = 200. With fertigation over 10 days, every
  // load but plantasH is multiplied by 10, and the days are right-aligned in three characters.
  // With fertigation and 0 days, every load but plantasH becomes 0.
  const Case cases[] = {
      {"plain", input(200, 15, 2, 400, 0.5, false, 0), 200, 30, 150, 400, 200, "   "},
      {"fertigation", input(200, 15, 2, 400, 0.5, true, 10), 200, 300, 1500, 4000, 2000, " 10"},
      {"days ignored without fertigation", input(200, 15, 2, 400, 0.5, false, 10), 200, 30, 150, 400, 200, "   "},
      {"fertigation without days", input(200, 15, 2, 400, 0.5, true, 0), 200, 0, 0, 0, 0, "   "},
      {"no surface", input(200, 15, 0, 400, 0.5, false, 0), 0, 30, 0, 0, 0, "   "},
      {"no plants", input(200, 15, 2, 0, 0.5, false, 0), 0, 30, 0, 400, 200, "   "},
      {"roundings", input(33.33, 12.5, 1.5, 1000, 0.333, false, 0), 667, 4.17, 6.25, 49.995, 16.65, "   "},
  };
  for (const Case& c : cases) {
    const NutrientLoads l = VALIDAFERTILIZA(c.in);
    EXPECT_DOUBLE_EQ(l.plantasH, c.plantasH) << c.what;
    EXPECT_DOUBLE_EQ(l.totalNi, c.totalNi) << c.what;
    EXPECT_DOUBLE_EQ(l.grPNi, c.grPNi) << c.what;
    // None of the cases sets a phosphorus content, so totalFo must stay 0 in each of them.
    EXPECT_DOUBLE_EQ(l.totalFo, 0) << c.what;
    // totalKi is compared within a tolerance, because the rounding case keeps 49.995 unrounded.
    EXPECT_NEAR(l.totalKi, c.totalKi, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(l.importe, c.importe) << c.what;
    EXPECT_EQ(l.diasRI, QString::fromLatin1(c.dias)) << c.what;
  }
  // phosphorus and potassium follow the same formulas
  NutrientInput npk = input(100, 10, 1, 50, 0, false, 0);
  npk.tanFo = 20;
  npk.tanPo = 5.5;
  const NutrientLoads l = VALIDAFERTILIZA(npk);
  EXPECT_DOUBLE_EQ(l.totalFo, 20);
  EXPECT_DOUBLE_EQ(l.totalPo, 5.5);
  // grPFo is 20 × 1 ha × 1000 / 50 plants = 400, and grPPo is 5.5 × 1000 / 50 = 110, the same
  // formula as for nitrogen.
  EXPECT_DOUBLE_EQ(l.grPFo, 400);
  EXPECT_DOUBLE_EQ(l.grPPo, 110);
}

TEST(FertilisationLogic, PickListLinesSharesAndPeriods) {
  EXPECT_EQ(blankFertiliserLine(), QString(79, QLatin1Char(' ')));
  // The expected line shows the name held to its first 15 characters and padded to 45. It is
  // followed by the fertigation flag "1", then 1500.00, 21.00, 12.50, 0.00 and 0.35 in fixed
  // widths.
  const QString line = fertiliserLine({QStringLiteral("SULFATO AMONICO 21%"), true, 1500, 21, 12.5, 0, 0.35});
  EXPECT_EQ(line, QStringLiteral("SULFATO AMONICO") + QString(30, QLatin1Char(' ')) + QStringLiteral("11500.0021.0012.50 0.00    0.35"));
  const Fertiliser f = fertiliserFromLine(line);
  EXPECT_EQ(f.concepto, QStringLiteral("SULFATO AMONICO"));
  EXPECT_TRUE(f.fertigation);
  EXPECT_DOUBLE_EQ(f.cmxh, 1500);
  EXPECT_DOUBLE_EQ(f.tanNi, 21);
  EXPECT_DOUBLE_EQ(f.tanFo, 12.5);
  EXPECT_DOUBLE_EQ(f.tanPo, 0);
  EXPECT_DOUBLE_EQ(f.precio, 0.35);
  // A blank line reads back as a fertiliser without fertigation and with zero figures.
  const Fertiliser none = fertiliserFromLine(blankFertiliserLine());
  EXPECT_FALSE(none.fertigation);
  EXPECT_DOUBLE_EQ(none.cmxh, 0);

  // Shares are proportional to the weights: {1, 3} over 400 gives 100 and 300. {1, 2} over 10
  // gives 3.33 and 6.67, rounded to two decimals. All-zero weights give zeros instead of a
  // division by zero.
  EXPECT_EQ(fertiliserShares({1, 3}, 400), (std::vector<double>{100, 300}));
  EXPECT_EQ(fertiliserShares({1, 3}, 200), (std::vector<double>{50, 150}));
  EXPECT_EQ(fertiliserShares({1, 2}, 10), (std::vector<double>{3.33, 6.67}));
  EXPECT_EQ(fertiliserShares({0, 0}, 10), (std::vector<double>{0, 0}));

  EXPECT_EQ(periodOf(Date::fromYmd(2022, 1, 31)), QStringLiteral("ENERO"));
  EXPECT_EQ(periodOf(Date::fromYmd(2022, 9, 1)), QStringLiteral("SEPTIEMBRE"));
  EXPECT_EQ(periodOf(Date::fromYmd(2022, 12, 31)), QStringLiteral("DICIEMBRE"));
  // A null date has an empty period.
  EXPECT_TRUE(periodOf(Date()).isEmpty());
}

// The clock is fixed at 08:15, which becomes the Hora saved on new rows. Holding 5 has enclosure
// a, with 1.0 ha, and enclosure b, with 3.0 ha and crop "ALMENDRO". The fertilisation section is
// ordered by date and scoped to campaign 2022 and holding 5.
struct Fertilisation : Register {
  uint32_t a, b;
  Fertilisation() {
    fakes.clock.current = QDateTime(QDate(2022, 3, 10), QTime(8, 15, 0));
    holding(5, "LOS OLIVOS");
    a = enclosureRow(2022, 5, 1, 1, 1.0);
    b = enclosureRow(2022, 5, 1, 2, 3.0, " ", nullptr, "ALMENDRO");
    openRegister(2022, 5);
    Cursor& sec = c(al::CUADER4);
    sec.setOrder(kDateTag);
    sec.setScope(Value::ofChar(n4(2022) + n4(5)));  // the campaign, then the holding right-aligned
  }
  SectionCursors cursors() { return {c(al::CUADER4), c(al::CUADERNO), c(al::EXPLOTA)}; }
  // Adds a catalogue fertiliser with its code, name, fertigation flag, kilos per hectare, nitrogen
  // content and price, and returns its record number.
  uint32_t fertiliser(const char* code, const char* name, bool fertigation, double cmxh, double n, double price) {
    return add(al::FERTILI, RowValues()
                                .set(Cat::Codigo, QString::fromLatin1(code))
                                .set(Cat::Concepto, QString::fromLatin1(name))
                                .set(Cat::FRiego, fertigation)
                                .set(Cat::CMXH, cmxh)
                                .set(Cat::TanNi, n)
                                .set(Cat::Precio, price));
  }
};

TEST(FertilisationSaves, PickListSourcesAndRefusals) {
  Fertilisation f;
  f.fertiliser("000001", "NITRATO AMONICO CALCICO", false, 200, 27, 0.45);
  f.add(al::CONCEPTO, RowValues().set(Con::NCodigo, QStringLiteral("001")).set(Con::Concepto, QStringLiteral("COBRE")));
  f.add(al::CONCEPTO, RowValues()
                          .set(Con::NCodigo, QStringLiteral("002"))
                          .set(Con::Concepto, QStringLiteral("ESTIERCOL"))
                          .set(Con::CMXH, 30000 / 1000.0)
                          .set(Con::Precio, 12));
  // With one catalogue fertiliser the list has two entries, the first ahead of it, so the
  // fertiliser is entry 1. Its text from column 45 starts with the flag "0" and then " 200.00".
  const QStringList catalogue = FILTRANOMFERTILIZA(f.s().workspace(), true, 0);
  ASSERT_EQ(catalogue.size(), 2);
  EXPECT_TRUE(catalogue[1].startsWith(QStringLiteral("NITRATO AMONICO ")));
  EXPECT_EQ(catalogue[1].mid(45, 8), QStringLiteral("0 200.00"));
  const QStringList concepts = FILTRANOMFERTILIZA(f.s().workspace(), false, 0);
  ASSERT_EQ(concepts.size(), 2);  // group 002 only
  EXPECT_TRUE(concepts[1].startsWith(QStringLiteral("ESTIERCOL")));

  // loads too large for their fields refuse the whole entry before anything is written
  FertilisationValues v;
  v.fecha = Date::fromYmd(2022, 3, 1);
  v.kilosH = 99999;
  v.tanNi = 99;
  v.fertigation = true;
  v.days = 999;
  v.superTra = 4;
  v.loads = VALIDAFERTILIZA(v.input());
  // The prompter is set to answer yes to any question, so a refusal cannot come from a declined
  // prompt. The entry still comes back Refused and no row is written.
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(SALVARCUADER4(f.fakes.services(), f.cursors(), v, true, 2022, {f.a, f.b}).result, EntryResult::Refused);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("No se grabará el registro.")));
  EXPECT_TRUE(f.column(al::CUADER4, Fer::Identifi).isEmpty());

  // nothing selected: one row for the current enclosure with the figures as shown
  v = FertilisationValues{};
  v.fecha = Date::fromYmd(2022, 3, 1);
  v.cultivo = QStringLiteral("OLIVAR");
  v.kilosH = 200;
  v.tanNi = 15;
  v.superTra = 2;
  v.plantas = 400;
  v.precio = 0.5;
  v.loads = VALIDAFERTILIZA(v.input());
  // With an empty selection, the one row goes to the current enclosure, b (enclosure 2). Its loads
  // use the values' 2 ha rather than b's 3: totalKi 400, importe 200, plantasH 200.
  f.c(al::CUADERNO).go(f.b);
  EXPECT_EQ(SALVARCUADER4(f.fakes.services(), f.cursors(), v, true, 2022, {}).result, EntryResult::Saved);
  EXPECT_EQ(f.column(al::CUADER4, Fer::NRecinto), QStringList{"2"});
  EXPECT_EQ(f.column(al::CUADER4, Fer::Cultivo), QStringList{"OLIVAR"});
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::TotalKi), std::vector<double>{400});
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::Importe), std::vector<double>{200});
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::PlantasH), std::vector<double>{200});
}

// A new entry takes the crop of the holding's last fertilisation of the campaign in date order.
TEST(FertilisationSaves, ANewEntryTakesTheCropOfTheHoldingsLastRow) {
  Fertilisation f;
  // Appends a bare fertilisation row with only the campaign, holding, date and crop.
  const auto row = [&f](int holding, Date d, const char* crop) {
    f.add(al::CUADER4, RowValues()
                           .set(Fer::CAMPANA, q4(2022))
                           .set(Fer::NExplota, q4(holding))
                           .set(Fer::Fecha, d)
                           .set(Fer::Cultivo, QString::fromLatin1(crop)));
  };
  // The rows are added out of date order. Holding 5's latest date is 1 May, "ALMENDRO", although
  // "OLIVO" was added after it. Holding 9's later June row must be ignored.
  row(5, Date::fromYmd(2022, 5, 1), "ALMENDRO");
  row(5, Date::fromYmd(2022, 3, 1), "OLIVO");
  row(9, Date::fromYmd(2022, 6, 1), "VID");
  f.c(al::CUADER4).goTop();
  FertilisationDialog d(f.fakes.services(), f.cursors(), selection(), {blankFertiliserLine()}, QStringLiteral("Alta"), true, 2022);
  EXPECT_EQ(d.values().cultivo.trimmed(), QStringLiteral("ALMENDRO"));
}

// The dialog opens wide enough for every caption of its type row: a minimum width of its own
// (made for the title) once let the layout squeeze "En cobertera" and "Fertirriego".
TEST(FertilisationSaves, TheTypeCaptionsShowWholeAtOpening) {
  Fertilisation f;
  FertilisationDialog d(f.fakes.services(), f.cursors(), selection(), {blankFertiliserLine()}, QStringLiteral("Alta"), true, 2022);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // Each type caption must be at least as wide as its size hint once the dialog is shown, or its
  // text is cut.
  for (const char* name : {"radio303", "radio304", "radio305", "radio306", "check210"}) {
    auto* b = d.findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    EXPECT_GE(b->width(), b->sizeHint().width()) << name << " \"" << b->text().toStdString() << "\"";
  }
}

// ---------------------------------------------------------------------------------------------

void onNextDialog(std::function<void(QDialog*)> fill) { testsupport::dialogs::onNextDialog(std::move(fill)); }

// Finds a child widget of the given type by object name, or null.
template <typename T = QPushButton>
T* find(QWidget& w, const char* name) {
  return w.findChild<T*>(QString::fromLatin1(name));
}

// Fails the test when the button is missing or disabled, so a click on a disabled control cannot
// pass unnoticed as a no-op.
void click(QWidget& w, const char* name) {
  auto* b = find<QAbstractButton>(w, name);
  ASSERT_NE(b, nullptr) << name;
  ASSERT_TRUE(b->isEnabled()) << name;
  QTest::mouseClick(b, Qt::LeftButton);
}

void type(QDialog& d, const char* field, const QString& text) {
  auto* f = find<ui::TGet>(d, field);
  ASSERT_NE(f, nullptr) << field;
  // Puts the text straight into the field without typing keys.
  f->setCText(text);
}

// Gives "?" for a missing field so that any expected text fails the comparison.
QString shown(QDialog& d, const char* field) {
  auto* f = find<ui::TGet>(d, field);
  return f ? f->cText().trimmed() : QStringLiteral("?");
}

// A figure typed below zero is refused in its field and never reaches the loads or the save.
TEST(FertilisationWindow, NegativeFiguresAreRefusedInTheirFields) {
  Fertilisation f;
  FertilisationDialog d(f.fakes.services(), f.cursors(), selection(), {blankFertiliserLine()}, QStringLiteral("Alta"), true, 2022);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // Choosing fertigation makes the days field editable. Without it, the days case would test a
  // read-only field.
  click(d, "radio305");  // fertigation opens the days
  const struct {
    const char* field;
    std::function<double()> kept;
  } cases[] = {
      {"field206", [&] { return d.values().days; }},
      {"field207", [&] { return d.values().kilosH; }},
      {"field209", [&] { return d.values().precio; }},
      {"field215", [&] { return d.values().tanNi; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    auto* g = find<ui::TGet>(d, c.field);
    ASSERT_NE(g, nullptr);
    // For each field, Ctrl+A selects the contents and "-5" replaces them. On Tab the value stays
    // as before and the focus stays in the field. Typing "5" afterwards is accepted and stored.
    const double before = c.kept();
    g->setFocus();
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g, QStringLiteral("-5"));
    QTest::keyClick(g, Qt::Key_Tab);
    EXPECT_EQ(c.kept(), before);
    EXPECT_TRUE(g->hasFocus()) << "a refused figure keeps the focus";
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g, QStringLiteral("5"));
    QTest::keyClick(g, Qt::Key_Tab);
    EXPECT_EQ(c.kept(), 5);
  }
}

TEST(FertilisationWindow, RecordsOneFertilisationForTwoSelectedEnclosuresAndChangesARow) {
  Fertilisation f;
  // The global settings are changed here and put back to defaults at the end of the test.
  settings().edition = QStringLiteral("QUINDAR");
  f.fertiliser("000001", "NITRATO AMONICO CALCICO", false, 200, 15, 0.5);
  f.fertiliser("000002", "SOLUCION NPK FERTIRRIEGO", true, 1500, 10, 0.2);
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  DataGrid* enclosures = find<DataGrid>(w, "grid109");
  enclosures->setFocus();
  // Toggling the first two grid rows selects enclosures a and b, in that order, for the
  // multi-enclosure entry.
  for (int r : {0, 1}) {
    enclosures->setCurrentIndex(enclosures->model()->index(r, 1));
    w.toggleCurrent();
  }
  ASSERT_EQ(selection().records(), (std::vector<uint32_t>{f.a, f.b}));
  find<QTabWidget>(w, "sections")->setCurrentIndex(3);

  bool opened = false;
  // The callback is registered before the button is clicked. It runs on the next dialog that opens
  // and makes every check while that dialog is up.
  onNextDialog([&](QDialog* d) {
    opened = true;
    EXPECT_EQ(d->objectName(), QStringLiteral("PANCUADER4N2"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de apunte de nueva fertilización  en varios recintos "));
    EXPECT_EQ(find<QLabel>(*d, "label800")->text(), QStringLiteral("2 Recintos seleccionados"));
    EXPECT_EQ(find<QListWidget>(*d, "list801")->count(), 2);
    // The surface 4 is the 1 ha of a plus the 3 ha of b.
    EXPECT_EQ(shown(*d, "field211"), QStringLiteral("4,0000"));  // S
    EXPECT_EQ(shown(*d, "field214"), QStringLiteral("200"));
    EXPECT_EQ(shown(*d, "field218"), QStringLiteral("50"));
    EXPECT_EQ(find<QLabel>(*d, "label410")->text(), QStringLiteral("por Ha."));
    EXPECT_TRUE(find<ui::TGet>(*d, "field206")->isReadOnly());
    EXPECT_EQ(shown(*d, "field206"), QString());  // no fertigation: the days are blank, not "0"
    auto* dlg = static_cast<FertilisationDialog*>(d);
    auto* list = find<QComboBox>(*d, "combo120");
    ASSERT_EQ(list->count(), 3);
    // Entry 1 is the first catalogue fertiliser: 200 kg/ha at 15 for the 4 selected hectares.
    // Nitrogen is 200 × 15 / 100 = 30. Grams per plant is 30 × 4 × 1000 / 200 = 600. Total kilos
    // is 200 × 4 = 800, and the amount is 800 × 0.5 = 400.
    dlg->pick(1);
    EXPECT_EQ(dlg->values().tipoAbo, QStringLiteral("NITRATO AMONICO"));
    EXPECT_EQ(shown(*d, "field315"), QStringLiteral("30,00"));
    EXPECT_EQ(shown(*d, "field415"), QStringLiteral("600,00"));
    EXPECT_EQ(shown(*d, "field213"), QStringLiteral("800,00"));
    EXPECT_EQ(shown(*d, "field212"), QStringLiteral("400,00"));

    // the third type is fertigation: days open and multiply the loads
    click(*d, "radio305");
    EXPECT_FALSE(find<ui::TGet>(*d, "field206")->isReadOnly());
    EXPECT_EQ(find<QLabel>(*d, "label410")->text(), QStringLiteral(" por Ha. y dia de riego"));
    EXPECT_EQ(find<QLabel>(*d, "label411")->text(), QStringLiteral("Días riego"));
    EXPECT_EQ(shown(*d, "field206"), QString());  // fertigation without days yet: blank too
    // Ten days of fertigation multiply the nitrogen load by 10, giving 300. Going back to the
    // first type blanks the days again and restores 30.
    type(*d, "field206", QStringLiteral("10"));
    EXPECT_EQ(shown(*d, "field315"), QStringLiteral("300,00"));
    EXPECT_EQ(shown(*d, "field206"), QStringLiteral("10"));
    click(*d, "radio303");
    EXPECT_TRUE(find<ui::TGet>(*d, "field206")->isReadOnly());
    EXPECT_EQ(shown(*d, "field206"), QString());
    EXPECT_EQ(shown(*d, "field315"), QStringLiteral("30,00"));

    // A 2024 date is refused on Accept with the campaign-year message, and the dialog stays open.
    type(*d, "field201", QStringLiteral("15-03-2024"));
    click(*d, "btnAccept");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("El año de la fecha debe ser 2022 ó 2021"));
    type(*d, "field201", QStringLiteral("15-03-2022"));
    EXPECT_EQ(shown(*d, "field2001"), QStringLiteral("MARZO"));
    // The first Accept is answered no. The dialog stays open with its figures intact, and the next
    // Accept, answered yes, saves and closes it.
    f.fakes.prompter.answers = {false};  // No keeps the dialog and what it holds
    click(*d, "btnAccept");
    EXPECT_TRUE(d->isVisible());
    EXPECT_DOUBLE_EQ(dlg->values().kilosH, 200);
    f.fakes.prompter.answers = {true};
    click(*d, "btnAccept");
    EXPECT_FALSE(d->isVisible());
  });
  click(w, "btn506");
  EXPECT_TRUE(opened);
  // One row is written per selected enclosure. Each keeps its own crop and surface, and the kilos
  // and amount are shared 1 : 3, giving 200/600 and 100/300. The per-hectare and per-plant loads
  // are the same on both rows. Recintos records the two enclosures, and the date gives the period
  // "MARZO".
  EXPECT_EQ(f.column(al::CUADER4, Fer::NRecinto), (QStringList{"1", "2"}));
  EXPECT_EQ(f.column(al::CUADER4, Fer::Cultivo), (QStringList{"OLIVO", "ALMENDRO"}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::SuperTra), (std::vector<double>{1, 3}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::TotalKi), (std::vector<double>{200, 600}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::Importe), (std::vector<double>{100, 300}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::Plantas), (std::vector<double>{100, 100}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::PlantasH), (std::vector<double>{50, 50}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::TotalNi), (std::vector<double>{30, 30}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::GrPNi), (std::vector<double>{600, 600}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::Recintos), (std::vector<double>{2, 2}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::Momento), (std::vector<double>{1, 1}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::TipoFer), (std::vector<double>{1, 1}));
  EXPECT_EQ(f.column(al::CUADER4, Fer::TipoAbo), (QStringList{"NITRATO AMONICO", "NITRATO AMONICO"}));
  EXPECT_EQ(f.column(al::CUADER4, Fer::Periodo), (QStringList{"MARZO", "MARZO"}));
  EXPECT_EQ(f.column(al::CUADER4, Fer::Hora), (QStringList{"08:15:00", "08:15:00"}));
  // Without fertigation, the days column is saved blank.
  EXPECT_EQ(f.column(al::CUADER4, Fer::DiasRI), (QStringList{"", ""}));
  EXPECT_EQ(find<DataGrid>(w, "grid509")->model()->rowCount(), 2);
  // The selection survives the save, and the section grid shows both new rows.
  EXPECT_EQ(selection().size(), 2);

  // a change: a fertiliser applied by fertigation turns the type to the third and opens the days
  f.fakes.clock.current = QDateTime(QDate(2022, 3, 10), QTime(9, 0, 0));
  opened = false;
  onNextDialog([&](QDialog* d) {
    opened = true;
    EXPECT_EQ(d->objectName(), QStringLiteral("PANCUADER4N"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Ver/Modificar apunte de fertilización  en el recinto 511 "));
    EXPECT_EQ(find<QLabel>(*d, "label605")->text(), QStringLiteral("Recinto SIGPAC código 511 "));
    EXPECT_EQ(shown(*d, "field211"), QStringLiteral("1,0000"));
    // Entry 2 is the fertigation fertiliser. Picking it checks the fertigation type, opens the
    // days and fills in 1500 kg/ha.
    static_cast<FertilisationDialog*>(d)->pick(2);
    EXPECT_TRUE(find<QRadioButton>(*d, "radio305")->isChecked());
    EXPECT_FALSE(find<ui::TGet>(*d, "field206")->isReadOnly());
    EXPECT_EQ(shown(*d, "field207"), QStringLiteral("1500,00"));
    type(*d, "field206", QStringLiteral("2"));
    click(*d, "btnAccept");
    EXPECT_FALSE(d->isVisible());
  });
  click(w, "btn505");
  EXPECT_TRUE(opened);
  // Only the first row (enclosure 1, 1 ha, 100 plants) changes. Nitrogen is 1500 × 10 / 100 × 2
  // days = 300. Grams per plant is 300 × 1 × 1000 / 100 = 3000. Total kilos is 1500 × 1 × 2 =
  // 3000, and the amount is 3000 × 0.2 = 600.
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::KilosH), (std::vector<double>{1500, 200}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::TipoFer), (std::vector<double>{3, 1}));
  EXPECT_EQ(f.column(al::CUADER4, Fer::DiasRI), (QStringList{"2", ""}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::TotalNi), (std::vector<double>{300, 30}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::GrPNi), (std::vector<double>{3000, 600}));  // 100 plants on 1 ha
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::TotalKi), (std::vector<double>{3000, 600}));
  EXPECT_EQ(f.numbers(al::CUADER4, Fer::Importe), (std::vector<double>{600, 300}));
  EXPECT_EQ(f.column(al::CUADER4, Fer::Hora), (QStringList{"09:00:00", "08:15:00"}));
  EXPECT_EQ(f.column(al::CUADER4, Fer::NRecinto), (QStringList{"1", "2"}));
  // Restores the default settings so the edition set above does not carry into later tests.
  settings() = Settings{};
}

}  // namespace
