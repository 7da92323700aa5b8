// The register's catalogue windows: products with their toxicity colours remembered between
// openings and their sheet in the official register; fertilisers through their record dialog,
// codes shared, a quantity the table cannot hold refused, and the fertilisation pick list
// offering what was added. And the register window's three entries to these windows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "platform/gui/data_grid.h"
#include "products/catalogue_grid.h"
#include "products/window_logic.h"
#include "register/browcuaderno.h"
#include "register/catalogues.h"
#include "register/cover_logic.h"
#include "register/fertilisation_entries.h"
#include "register/register.h"
#include "register_testing.h"
#include "support/child.h"
#include "support/dialogs.h"
#include "support/fakes.h"
#include "ui/tget.h"

using namespace registertest;
using namespace testsupport::dialogs;
using namespace farmregister;
using platform::gui::DataGrid;
using F = tables::FERTILI;

namespace {

// Fixture for the catalogue windows: the QUINDAR edition, the clock fixed at 2022-03-15 10:11:12,
// and one FRECU2 row whose ColorToxi flag holds the state of the colour box.
struct Catalogue : Register {
  Catalogue() {
    settings().edition = QStringLiteral("QUINDAR");
    fakes.clock.current = QDateTime(QDate(2022, 3, 15), QTime(10, 11, 12));
    Cursor& s = c(al::FRECU2);
    s.goTop();
    // Appends the FRECU2 row only when the table is empty, with ColorToxi false, so every test
    // starts with the box unticked and the window has a row to write the box's state back to.
    if (s.eof()) s.append(RowValues().set(tables::FRECU2::ColorToxi, false));
  }
  // Resets the settings so the edition set here does not carry over into later tests.
  ~Catalogue() { settings() = Settings{}; }
  // Adds a copper catalogue product with fixed figures, then overwrites its toxicity class and
  // expiry date on the same record; returns that record number.
  uint32_t product(const char* number, const char* name, const char* toxicity, Date expiry) {
    const uint32_t r = catalogueProduct(number, name, "COBRE", 1, 400, 10);
    Cursor& p = c(al::PRODUFI);
    p.go(r);
    p.replace(RowValues().set(Prod::FitoToxi, QString::fromLatin1(toxicity)).set(Prod::FCadu, expiry));
    return r;
  }
};

// Reads the BackgroundRole of one cell through the grid's model; if the model gives no colour for
// that cell, the result is an invalid QColor.
QColor background(DataGrid* g, int row, int column) {
  return g->model()->data(g->model()->index(row, column), Qt::BackgroundRole).value<QColor>();
}

// Name column 1 takes its colour from the expiry: no date, or 20 days ahead, is red; 40 days ahead
// is white. Column 6 is yellow for class II. Column 2 stays white unless whole-row colours are on;
// then "II " is yellow, "Ib " is red and a blank class is white.
TEST(CatalogueColours, NameByExpiryToxicityByColumnOrWholeRow) {
  const Date today = Date::fromYmd(2022, 3, 15);
  const QColor red(255, 0, 0), white(Qt::white), yellow(255, 255, 0);
  struct Case {
    int column;
    Date expiry;
    const char* toxicity;
    bool wholeRows;
    QColor colour;
  };
  const Case cases[] = {
      {1, Date(), "II ", false, red},            // no expiry date counts as expired
      {1, today.addDays(20), "II ", true, red},  // the name keeps its expiry colour with whole rows too
      {1, today.addDays(40), "II ", true, white},
      {6, today.addDays(40), "II ", false, yellow},
      {2, today.addDays(40), "II ", false, white},
      {2, today.addDays(40), "II ", true, yellow},
      {2, today.addDays(40), "Ib ", true, red},
      {2, today.addDays(40), "   ", true, white},
  };
  // The failure message prints the column, class and flag, so a failing case can be told apart
  // from the others.
  for (const Case& c : cases)
    EXPECT_EQ(products::catalogueCellColour(c.column, c.expiry, QString::fromLatin1(c.toxicity), today, c.wholeRows), c.colour)
        << c.column << " " << c.toxicity << " " << c.wholeRows;
}

// Row 0 has no expiry and class II. Row 1 expires on 2022-06-01 with class IV, which shows green
// once whole-row colours are on.
TEST(ProductCatalogueWindow, ColourBoxIsRememberedAndTheSheetFollowsTheRow) {
  Catalogue f;
  f.product("12345", "COBRE 50", "II ", Date());
  f.product("25002", "AZUFRE 80", "IV ", Date::fromYmd(2022, 6, 1));
  {
    CatalogueWindow w(f.s(), CatalogueWindow::Kind::Products, 2022);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Lista de productos fitosanitarios "));
    DataGrid* g = w.findChild<DataGrid*>("grid509");
    ASSERT_EQ(g->model()->rowCount(), 2);
    EXPECT_EQ(background(g, 0, 1), QColor(255, 0, 0));  // no expiry date
    EXPECT_EQ(background(g, 0, 6), QColor(255, 255, 0));
    EXPECT_EQ(background(g, 0, 2), QColor(Qt::white));
    // Ticking check513 turns on whole-row colours, so column 2 now follows each row's toxicity
    // class.
    w.findChild<QCheckBox*>("check513")->setChecked(true);
    EXPECT_EQ(background(g, 0, 2), QColor(255, 255, 0));
    EXPECT_EQ(background(g, 1, 2), QColor(0, 255, 0));

    // The sheet button acts on the current row, so focus and the current index are put on row 0
    // first. The fake shell records the path it opens, which ends in that product's number, 12345.
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, 1));
    click<QToolButton>(w, "btn512");
    ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
    EXPECT_TRUE(f.fakes.shell.opened[0].endsWith(QStringLiteral("/agricultura/pags/fitos/registro/productos/pdf/12345.pdf")))
        << f.fakes.shell.opened[0].toStdString();
    // When this block ends the window is destroyed; the check below reads the box's state back
    // from FRECU2.
    click(w, "btn502");
  }
  EXPECT_TRUE(f.c(al::FRECU2).get(tables::FRECU2::ColorToxi));
  // A fresh window reads the stored flag, so its box opens ticked and whole-row colours are on.
  CatalogueWindow again(f.s(), CatalogueWindow::Kind::Products, 2022);
  EXPECT_TRUE(again.findChild<QCheckBox*>("check513")->isChecked());
  EXPECT_TRUE(again.wholeRowColours());
}

// check513 is hidden for fertilisers. Each pass registers a dialog handler before clicking btn506.
// Ticking check405 changes the unit label. Both fertilisers are given the same code, F01.
TEST(FertiliserCatalogueWindow, NewFertilisersShareCodesAndReachThePickList) {
  Catalogue f;
  CatalogueWindow w(f.s(), CatalogueWindow::Kind::Fertilisers, 2022);
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Lista de productos fertilizantes "));
  EXPECT_FALSE(w.findChild<QCheckBox*>("check513")->isVisible());
  for (const char* name : {"NITRATO AMONICO", "UREA 46"}) {
    onNextDialog([name](QDialog* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de nuevo producto fertilizante"));
      auto* per = d->findChild<QLabel*>("label410");
      EXPECT_EQ(per->text(), QStringLiteral("Por Hectarea"));
      d->findChild<QCheckBox*>("check405")->setChecked(true);
      EXPECT_EQ(per->text(), QStringLiteral("Por Hectarea y dia de riego"));
      type(d, "field401", "F01", Typing::Replace);
      type(d, "field402", QString::fromLatin1(name), Typing::Replace);
      type(d, "field404", "250.5", Typing::Replace);
      type(d, "field407", "33.5", Typing::Replace);
      accept(d, AfterAccept::MustClose);
    });
    click(w, "btn506");
  }
  // Two rows with the same code F01 are both stored: the add dialog does not require codes to be
  // unique.
  EXPECT_EQ(f.column(al::FERTILI, F::Codigo), (QStringList{"F01", "F01"}));
  EXPECT_EQ(f.numbers(al::FERTILI, F::CMXH), (std::vector<double>{250.5, 250.5}));
  EXPECT_EQ(w.findChild<DataGrid*>("grid509")->model()->rowCount(), 2);

  // a quantity one digit wider than the field holds is refused by the field, nothing stored
  DataGrid* g = w.findChild<DataGrid*>("grid509");
  // With row 0 current, btn505 opens its change dialog.
  g->setFocus();
  g->setCurrentIndex(g->model()->index(0, 1));
  // The dialog stays open after Aceptar with a non-empty tooltip on field404; it is then rejected,
  // so the stored 250.5 must be unchanged.
  onNextDialog([&f](QDialog* d) {
    type(d, "field404", "12345.5", Typing::Replace);
    accept(d);
    EXPECT_TRUE(d->isVisible());
    // Refused in the field itself: the reason in its tip, the field kept.
    auto* field = d->findChild<QWidget*>(QStringLiteral("field404"));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->toolTip().isEmpty());
    d->reject();
  });
  click(w, "btn505");
  EXPECT_EQ(f.numbers(al::FERTILI, F::CMXH), (std::vector<double>{250.5, 250.5}));

  // The fertilisation pick list built from the FERTILI order lists the new UREA 46 exactly once.
  const QStringList picks = FILTRANOMFERTILIZA(f.s().workspace(), true, f.c(al::FERTILI).order());
  EXPECT_TRUE(picks.filter(QStringLiteral("UREA 46")).size() == 1) << picks.join('|').toStdString();
}

// Child process: it opens the station at args[0], goes to record args[1] and saves only Observa1.
// It exits with 0 when the save succeeds, 1 when it fails, and 100 with the exception text on
// stderr.
AGRO_CHILD(register_fertiliser_note) {
  try {
    storetest::ChildStation station(args.at(0));
    data::Store& store = station.store;
    Cursor& c = store.cursor(al::FERTILI);
    c.go(static_cast<uint32_t>(std::stoul(args.at(1))));
    const bool ok = data::saveFields(store.services(), c, RowValues().set(F::Observa1, QStringLiteral("NOTA DE OTRA ESTACION")));
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 100;
  }
}

// The values are read before the child writes its note. Saving a changed price afterwards must
// keep the note, so only the changed fields are written over the row as it stands on disk.
TEST(FertiliserCatalogueWindow, ChangeKeepsWhatAnotherStationWroteMeanwhile) {
  Catalogue f;
  Cursor& c = f.c(al::FERTILI);
  c.append(RowValues().set(F::Codigo, QStringLiteral("F01")).set(F::Concepto, QStringLiteral("UREA 46")).set(F::Precio, 0.5));
  const uint32_t r = c.recno();
  c.commit();
  FertiliserValues v = fertiliserValues(c);  // the dialog opens on the row
  // runChildren returns one exit code per child; {0} means the note was saved.
  EXPECT_EQ(testsupport::runChildren("register_fertiliser_note", {{f.path(), std::to_string(r)}}), std::vector<int>{0});
  EXPECT_EQ(f.column(al::FERTILI, F::Observa1), QStringList{"NOTA DE OTRA ESTACION"}) << "before";
  v.precio = 0.62;
  ASSERT_TRUE(saveFertiliser(f.s().services(), c, v, false));
  EXPECT_EQ(f.column(al::FERTILI, F::Observa1), QStringList{"NOTA DE OTRA ESTACION"});
  EXPECT_EQ(f.numbers(al::FERTILI, F::Precio), std::vector<double>{0.62});
}

// Holding 5 with one 2022 enclosure, made active before the register window opens.
TEST(RegisterWindowEntries, CataloguesAndCoverOpenTheirWindows) {
  Catalogue f;
  f.holding(5, "LOS OLIVOS");
  f.enclosureRow(2022, 5, 1, 1, 1.0);
  f.activate(5);
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  QString opened;
  // take records the title of whichever dialog opens next, then rejects it, so each click returns
  // without leaving a window open.
  const auto take = [&opened](QDialog* d) {
    opened = d->windowTitle();
    d->reject();
  };
  onNextDialog(take);
  click<QToolButton>(w, "btn116");
  EXPECT_EQ(opened, QStringLiteral("Lista de productos fitosanitarios "));
  auto* sections = w.findChild<QTabWidget*>("sections");
  // btn510 is clicked on tab 3 and link1408 on tab 2, so each tab is selected before its click.
  sections->setCurrentIndex(3);
  onNextDialog(take);
  click<QToolButton>(w, "btn510");
  EXPECT_EQ(opened, QStringLiteral("Lista de productos fertilizantes "));

  sections->setCurrentIndex(2);
  // outside Andalusia: the stop box, no window
  click(w, "link1408");
  EXPECT_EQ(f.fakes.prompter.lastText(), kAndalusiaOnly);
  // 41001 is one of the postal codes the CoverLogic test accepts for Andalusia. After this change
  // the same link opens the cover window, titled with the holding and the year.
  f.c(al::EXPLOTA).replace(RowValues().set(tables::EXPLOTA::CpostalEx, QStringLiteral("41001")));
  onNextDialog(take);
  click(w, "link1408");
  EXPECT_EQ(opened, QStringLiteral("Cubiertas vegetales y restos de poda de la Explotación 5-LOS OLIVOS del AÑO 2022"));
}

}  // namespace
