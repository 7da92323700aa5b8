// The holdings window driven through its widgets: a holding, two plots and three enclosures
// entered through the dialogs, the panes that follow them, the register rows seeded for the
// campaign, the spinner, the plot selection and the delete rules reached from the buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "economics/economics.h"
#include "holdings/browfincas.h"
#include "holdings/notes_logic.h"
#include "holdings_testing.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/hotkeys.h"
#include "register/register.h"
#include "ui/dialog_support.h"
#include "ui/tget.h"

using namespace holdingstest;
using platform::gui::DataGrid;
using Kind = testsupport::Shown::Kind;

namespace {

// Runs `fill` on the next modal dialog as soon as it shows; `fill` closes it.
void onNextDialog(std::function<void(QDialog*)> fill) {
  // The click that opens a dialog blocks in the dialog's own event loop until it closes, so the
  // filler has to run from a timer that polls every 5 ms for a visible modal QDialog.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fill] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    // The timer is stopped before fill runs, so it cannot fire again while fill is still working
    // on this dialog; each call serves exactly one dialog.
    timer->stop();
    timer->deleteLater();
    fill(dlg);
  });
  timer->start();
}

// Types into a field of the dialog the way a user does, then leaves it with Tab.
void type(QDialog* dlg, const char* field, const QString& keys) {
  // Fields are found by object name, so a wrong name fails the assertion and names the field.
  auto* g = dlg->findChild<ui::TGet*>(QString::fromLatin1(field));
  ASSERT_NE(g, nullptr) << field;
  // The window is activated and the field focused for Tab before typing, then left with Tab as a
  // user would. The tests rely on this for the text to be taken in; for example, Nif typed as
  // f41000001 is stored as F41000001.
  dlg->activateWindow();
  g->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(g, keys);
  QTest::keyClick(g, Qt::Key_Tab);
}

// Presses the dialog's btnAccept with the mouse, so the dialog's own accept handling runs.
void accept(QDialog* dlg) { QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("btnAccept")), Qt::LeftButton); }

// Fails at the click when the widget is missing or disabled, because a mouse click on a disabled
// button would pass silently and do nothing.
template <typename T = QPushButton>
void click(QWidget& w, const char* name) {
  T* b = w.findChild<T*>(QString::fromLatin1(name));
  ASSERT_NE(b, nullptr) << name;
  ASSERT_TRUE(b->isEnabled()) << name;
  QTest::mouseClick(b, Qt::LeftButton);
}

DataGrid* grid(QWidget& w, const char* name) { return w.findChild<DataGrid*>(QString::fromLatin1(name)); }
QString label(QWidget& w, const char* name) { return w.findChild<QLabel*>(QString::fromLatin1(name))->text(); }
bool visible(QWidget& w, const char* name) { return w.findChild<QWidget*>(QString::fromLatin1(name))->isVisible(); }
bool enabled(QWidget& w, const char* name) { return w.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled(); }

// Moves a grid to a row as the user does.
void goToRow(QWidget& w, const char* gridName, int row) {
  // Focus comes first, then the current index is set on column 1, so the grid's current-row
  // handling runs as for a user move and the dependent panes follow.
  DataGrid* g = grid(w, gridName);
  g->setFocus();
  g->setCurrentIndex(g->model()->index(row, 1));
}

struct Window {
  // Builds the window over the fixture's session for the given campaign, 2022 by default. It waits
  // until the window is exposed, so the visibility checks that follow are meaningful.
  explicit Window(Farm& f, int campaign = 2022) : w(f.s(), campaign) {
    // The windows the holdings window opens, as the shell hands them over at start.
    farmregister::registerOpeners();
    economics::registerOpeners();
    w.resize(1500, 900);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
  holdings::HoldingsWindow w;
};

TEST(HoldingsWindow, AHoldingTwoPlotsAndThreeEnclosuresEnteredThroughTheDialogs) {
  Farm f;
  Window win(f);
  QWidget& w = win.w;

  // The handler is set up before the click, since the click only returns once the dialog has
  // closed.
  onNextDialog([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de nueva explotación"));
    type(d, "Nombre", QStringLiteral("Cooperativa La Esperanza"));
    type(d, "Nif", QStringLiteral("f41000001"));
    type(d, "Localidad", QStringLiteral("CARMONA"));
    accept(d);
  });
  click(w, "btnHoldingNew");
  // The farm already holds holding 1, so the new one becomes 2, and the grid and label604 follow
  // it.
  EXPECT_EQ(f.column("EXPLOTA", "NExplota"), (QStringList{"1", "2"}));
  EXPECT_EQ(f.column("EXPLOTA", "Nif").last(), QStringLiteral("F41000001"));
  EXPECT_EQ(grid(w, "holdingsGrid")->model()->rowCount(), 2);
  EXPECT_EQ(label(w, "label604"), QStringLiteral("2 - Cooperativa La Esperanza"));
  // Creating the holding also creates a directory named after its uppercased Nif under the data
  // path.
  EXPECT_TRUE(QDir(QString::fromStdString(f.path())).exists(QStringLiteral("F41000001")));
  EXPECT_FALSE(enabled(w, "btnEnclosureNew"));  // no plot yet

  // The last plot created becomes the current one, which is why label605 then shows plot 2.
  for (const auto& [name, surface] : {std::pair{"olivar de la loma", "12.5"}, std::pair{"huerta del rio", "3.25"}}) {
    onNextDialog([name = QString::fromLatin1(name), surface = QString::fromLatin1(surface)](QDialog* d) {
      type(d, "Nombre", name);
      type(d, "Superficie", surface);
      accept(d);
    });
    click(w, "btnPlotNew");
  }
  EXPECT_EQ(grid(w, "plotsGrid")->model()->rowCount(), 2);
  EXPECT_EQ(f.column("PARCELAS", "Nombre"), (QStringList{"OLIVAR DE LA LOMA", "HUERTA DEL RIO"}));
  EXPECT_EQ(label(w, "label605"), QStringLiteral("2 - HUERTA DEL RIO"));

  // Plot 1 has no enclosures yet, so btnSigpac stays hidden.
  goToRow(w, "plotsGrid", 0);
  EXPECT_EQ(label(w, "label605"), QStringLiteral("1 - OLIVAR DE LA LOMA"));
  EXPECT_FALSE(visible(w, "btnSigpac"));
  onNextDialog([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de nuevo recinto SIGPAC"));
    for (const auto& [field, value] : {std::pair{"Provincia", "41"}, {"Municipio", "91"}, {"Poligono", "12"},
                                       {"Parcela", "345"}, {"Recinto", "1"}, {"Superficie", "5.5"}})
      type(d, field, QString::fromLatin1(value));
    d->findChild<QListWidget*>(QStringLiteral("UsoSig1"))->setCurrentRow(19);  // OV-Olivar
    accept(d);
  });
  click(w, "btnEnclosureNew");
  onNextDialog([](QDialog* d) {
    // the second borrows the first's SIGPAC reference
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("Poligono"))->text().trimmed(), QStringLiteral("12"));
    // Only Recinto, Superficie and SuperTra are typed; the rest is carried over from the first
    // enclosure, including UsoSig1.
    type(d, "Recinto", QStringLiteral("2"));
    type(d, "Superficie", QStringLiteral("7"));
    type(d, "SuperTra", QStringLiteral("6.75"));
    accept(d);
  });
  click(w, "btnEnclosureNew");
  EXPECT_EQ(grid(w, "enclosuresGrid")->model()->rowCount(), 2);
  EXPECT_EQ(label(w, "totalSigpac"), QStringLiteral("12.5000"));
  EXPECT_EQ(label(w, "totalCultivated"), QStringLiteral("12.2500"));
  EXPECT_TRUE(visible(w, "btnSigpac"));
  // The address is built from the current enclosure's Provincia, Municipio, Poligono and Parcela.
  EXPECT_EQ(win.w.printableAddress().toString(),
            QStringLiteral("http://sigpac.mapa.gob.es/fega/serviciosvisorsigpac/PrintDocument.aspx?layer=parcela&id=41,91,0,0,12,345&visibleLayers=parcela;recinto;arboles&etiquetas=true"));
  // The viewer address goes to the shell fake, which records exactly one open.
  click<QToolButton>(w, "btnSigpac2");
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_EQ(f.fakes.shell.opened[0],
            QStringLiteral("http://sigpac.mapa.gob.es/fega/serviciosvisorsigpac/layerinfo.aspx?layer=parcela&id=41,91,0,0,12,345"));

  // Plot 2 has no enclosures yet, so the pane follows it and shows none.
  goToRow(w, "plotsGrid", 1);
  EXPECT_EQ(grid(w, "enclosuresGrid")->model()->rowCount(), 0);
  onNextDialog([](QDialog* d) {
    for (const auto& [field, value] : {std::pair{"Provincia", "41"}, {"Municipio", "24"}, {"Poligono", "3"},
                                       {"Parcela", "77"}, {"Recinto", "4"}, {"Superficie", "3.25"}})
      type(d, field, QString::fromLatin1(value));
    accept(d);
  });
  click(w, "btnEnclosureNew");

  // Identifi follows holding, plot and the enclosure's order within its plot, not the SIGPAC
  // Recinto typed: the third enclosure was typed as Recinto 4 yet reads 221.
  EXPECT_EQ(f.column("RECINTOS", "Identifi"), (QStringList{"211", "212", "221"}));
  EXPECT_EQ(f.column("RECINTOS", "Zona"), (QStringList{"0", "0", "0"}));
  // No land use was picked for the third enclosure, so UsoSig1 stays empty.
  EXPECT_EQ(f.column("RECINTOS", "UsoSig1"), (QStringList{"OV-Olivar", "OV-Olivar", ""}));
  EXPECT_EQ(f.numbers("RECINTOS", "SuperTra"), (std::vector<double>{5.5, 6.75, 3.25}));

  // The register button seeds the campaign's rows, then opens the register window.
  QString registerTitle;
  // The register window is modal; the handler keeps its title and rejects it so the test can go
  // on.
  onNextDialog([&registerTitle](QDialog* d) {
    registerTitle = d->windowTitle();
    d->reject();
  });
  click<QToolButton>(w, "btnRegister");
  // One 2022 row is seeded for each of the three enclosures before the register window opens.
  EXPECT_EQ(f.column("CUADERNO", "Identifi"), (QStringList{"211", "212", "221"}));
  EXPECT_EQ(f.column("CUADERNO", "CAMPANA"), (QStringList{"2022", "2022", "2022"}));
  EXPECT_TRUE(registerTitle.startsWith(QStringLiteral("Cuaderno de Explotación "))) << registerTitle.toStdString();
  // After the register window closes, the enclosures pane is still limited to plot 2's single
  // enclosure.
  EXPECT_EQ(grid(w, "enclosuresGrid")->model()->rowCount(), 1);  // still the active plot's
}

TEST(HoldingsWindow, OpensOnThePositionedHoldingWithItsFirstPlotsTotals) {
  Farm f;
  f.holding(2, "LA VEGA", true);
  f.plot(2, 1, "OLIVAR");
  f.plot(2, 2, "HUERTA");
  f.plot(1, 1, "DE LA UNO");
  f.enclosure(2, 1, 1, true, 1.5, 1.25);
  // Fourth argument 1 counts as an expense and 2 as income. totalExpenses is 80 + 10 = 90,
  // totalIncome is 200, totalBalance is 200 - 90 = 110, and expenseCounter counts all three
  // entries.
  f.expense(2, 1, 2022, 1, 80);
  f.expense(2, 1, 2022, 2, 200);
  f.expense(2, 1, 2022, 1, 10, Date::fromYmd(2022, 5, 5));
  // The production belongs to 2023 only, so the 2022 view hides the gross totals.
  f.production(2, 1, 2023, 100, 90, 45);
  f.holding(3, "SIN FINCAS");
  f.activate(2);
  const int before = platform::gui::HotKeys::wipeSuspensions();
  {
    Window win(f);
    QWidget& w = win.w;
    EXPECT_EQ(platform::gui::HotKeys::wipeSuspensions(), before + 1);
    EXPECT_EQ(grid(w, "plotsGrid")->model()->rowCount(), 2);
    EXPECT_EQ(label(w, "totalCultivated"), QStringLiteral("1.2500"));
    EXPECT_EQ(label(w, "totalExpenses"), QStringLiteral("90.00"));
    EXPECT_EQ(label(w, "totalIncome"), QStringLiteral("200.00"));
    EXPECT_EQ(label(w, "totalBalance"), QStringLiteral("110.00"));
    EXPECT_TRUE(visible(w, "btnAdvice"));
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("expenseCounter"))->property("count").toUInt(), 3u);
    // No production in 2022: totals hidden with their captions, and nothing to change.
    EXPECT_FALSE(visible(w, "totalGross"));
    EXPECT_FALSE(visible(w, "totalGrossCaption"));
    EXPECT_FALSE(enabled(w, "btnProductionEdit"));
    EXPECT_FALSE(enabled(w, "btnProductionPrint"));
    EXPECT_TRUE(enabled(w, "btnProductionNew"));

    // A step up shows 2023: the production entry, no expenses.
    win.w.stepCampaign(+1);
    EXPECT_EQ(label(w, "label601").trimmed(), QStringLiteral("2023"));
    EXPECT_EQ(w.findChild<ui::TGet*>(QStringLiteral("field603"))->value().num, 2024);
    // totalAmount shows 45, the production's last figure.
    EXPECT_EQ(label(w, "totalAmount"), QStringLiteral("45.00"));
    EXPECT_FALSE(visible(w, "totalExpenses"));
    EXPECT_FALSE(enabled(w, "btnExpenseEdit"));

    // The second plot has no enclosures: no viewer buttons.
    goToRow(w, "plotsGrid", 1);
    EXPECT_FALSE(visible(w, "btnSigpac"));
    EXPECT_FALSE(visible(w, "btnSigpac2"));
    EXPECT_FALSE(visible(w, "totalCultivated"));

    // The seeded holding has a plot of its own; a holding without plots disables the rest.
    goToRow(w, "holdingsGrid", 2);
    EXPECT_EQ(label(w, "label604"), QStringLiteral("3 - SIN FINCAS"));
    EXPECT_EQ(grid(w, "plotsGrid")->model()->rowCount(), 0);
    EXPECT_EQ(grid(w, "enclosuresGrid")->model()->rowCount(), 0);
    for (const char* b : {"btnEnclosureNew", "btnExpenseNew", "btnProductionNew", "btnPlotEdit", "btnPlotDelete",
                          "btnPlotNotes"})
      EXPECT_FALSE(enabled(w, b)) << b;
    EXPECT_TRUE(enabled(w, "btnPlotNew"));
    EXPECT_FALSE(visible(w, "btnAdvice"));
  }
  EXPECT_EQ(platform::gui::HotKeys::wipeSuspensions(), before);
}

TEST(HoldingsWindow, CampaignCannotGoBelow2000) {
  Farm f;
  Window win(f, 2000);
  // Stepping below 2000 shows a Stop prompt and leaves the campaign, label601 and field603
  // unchanged.
  win.w.stepCampaign(-1);
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, Kind::Stop);
  EXPECT_EQ(f.fakes.prompter.shown.back().text, QStringLiteral("Campaña 1999/2000 fuera de rango"));
  EXPECT_EQ(f.fakes.prompter.shown.back().title, QStringLiteral("¡¡¡ Atención !!!"));
  EXPECT_EQ(win.w.campaign(), 2000);
  EXPECT_EQ(label(win.w, "label601").trimmed(), QStringLiteral("2000"));
  EXPECT_EQ(win.w.findChild<ui::TGet*>(QStringLiteral("field603"))->value().num, 2001);
}

TEST(HoldingsWindow, PlotSelectionBySpaceRightClickAndSelectAll) {
  Farm f;
  f.holding(2, "LA VEGA");
  // plot() returns the record number, which the selection is checked against.
  const uint32_t one = f.plot(2, 1, "OLIVAR");
  f.plot(2, 2, "HUERTA");
  const uint32_t three = f.plot(2, 3, "VIÑA");
  f.activate(2);
  Window win(f);
  QWidget& w = win.w;
  const auto& sel = holdings::shared().selection;
  DataGrid* plots = grid(w, "plotsGrid");

  goToRow(w, "plotsGrid", 0);
  // Space on row 0 and a right click on row 2 each toggle a plot, so the selection holds plots 1
  // and 3 in that order.
  QTest::keyClick(plots, Qt::Key_Space);
  goToRow(w, "plotsGrid", 2);
  const QRect third = plots->visualRect(plots->model()->index(2, 2));
  QTest::mouseClick(plots->viewport(), Qt::RightButton, {}, third.center());
  EXPECT_EQ(sel.records(), (std::vector<uint32_t>{one, three}));
  EXPECT_TRUE(enabled(w, "btnViewSelection"));
  goToRow(w, "plotsGrid", 0);
  // btnSelect on row 0 toggles plot 1 off again, leaving only plot 3.
  click<QToolButton>(w, "btnSelect");
  // The text is the plot number right-aligned in three characters, a dash and the name, here
  // followed by 46 spaces.
  EXPECT_EQ(sel.texts(), QStringList{QStringLiteral("  3-VIÑA") + QString(46, QLatin1Char(' '))});
  EXPECT_EQ(sel.records(), std::vector<uint32_t>{three});

  onNextDialog([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("1 Finca seleccionada"));
    EXPECT_EQ(d->findChild<QListWidget*>()->count(), 1);
    accept(d);
  });
  click<QToolButton>(w, "btnViewSelection");

  // btnSelectAll toggles: with anything selected it clears everything, and a second press selects
  // every plot.
  click<QToolButton>(w, "btnSelectAll");  // something selected: all off
  EXPECT_TRUE(sel.empty());
  EXPECT_FALSE(enabled(w, "btnViewSelection"));
  click<QToolButton>(w, "btnSelectAll");  // nothing selected: all on, in grid order
  EXPECT_EQ(sel.size(), 3);
  // Selecting all walks the plots grid, then returns PARCELAS to the record that was active
  // before.
  EXPECT_EQ(f.c("PARCELAS").recno(), one);  // back on the plot that was active

  // Changing holding empties the selection.
  goToRow(w, "holdingsGrid", 0);  // another holding empties the selection
  EXPECT_TRUE(sel.empty());
}

TEST(HoldingsWindow, DeleteRulesReachedFromTheButtons) {
  Farm f;
  f.holding(2, "CON FINCAS");
  f.holding(3, "VACIA");
  f.plot(2, 1, "CON RECINTOS");
  f.enclosure(2, 1, 1);
  f.enclosure(2, 1, 2);
  f.plot(2, 2, "CON GASTOS");
  // The only entry lies in 2015, yet it still blocks the delete while the window shows 2022.
  f.expense(2, 2, 2015, 1, 5);  // only in another campaign
  f.activate(1);
  Window win(f);
  QWidget& w = win.w;
  auto& prompter = f.fakes.prompter;

  // The scripted answer confirms the question, so the refusal message that follows is the last one
  // shown.
  prompter.answers = {true};
  click(w, "btnHoldingDelete");  // the seeded holding
  EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("La explotación numero 1 no se puede eliminar.")));

  goToRow(w, "holdingsGrid", 1);
  prompter.answers = {true};
  click(w, "btnHoldingDelete");
  // The confirmation is the second-to-last prompt, padded with 60 spaces; the refusal, because the
  // holding has plots, comes last.
  EXPECT_EQ(prompter.shown[prompter.shown.size() - 2].text,
            QStringLiteral("Atención:\n¿ Seguro que quiere borrar este registro ?\n\nExplotación:    2 - CON FINCAS") +
                QString(60, QLatin1Char(' ')));
  EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("mientras tenga fincas o parcelas en alta.")));

  prompter.answers = {true};
  click(w, "btnPlotDelete");  // plot 1 has enclosures
  EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("mientras tenga recintos anotados.")));
  goToRow(w, "plotsGrid", 1);
  prompter.answers = {true};
  click(w, "btnPlotDelete");  // plot 2 has entries in 2015
  EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("mientras tenga apuntes anotados.")));
  EXPECT_EQ(grid(w, "plotsGrid")->model()->rowCount(), 2);

  goToRow(w, "plotsGrid", 0);
  goToRow(w, "enclosuresGrid", 1);
  // A false answer cancels the delete, and both enclosures remain.
  prompter.answers = {false};
  click(w, "btnEnclosureDelete");
  EXPECT_EQ(grid(w, "enclosuresGrid")->model()->rowCount(), 2);
  prompter.answers = {true};
  click(w, "btnEnclosureDelete");
  // The confirmation ends with the enclosure's SIGPAC reference, each part padded with spaces.
  EXPECT_TRUE(prompter.shown.back().text.endsWith(QStringLiteral("Recinto SIGPAC: 41  - 91  - 12  - 302   - 2  ")))
      << prompter.shown.back().text.toStdString();
  EXPECT_EQ(grid(w, "enclosuresGrid")->model()->rowCount(), 1);
  EXPECT_EQ(f.column("RECINTOS", "NRecinto"), QStringList{"1"});

  // Holding 3 has no plots, so it is deleted after confirmation, and EXPLOTA keeps holdings 1 and
  // 2.
  goToRow(w, "holdingsGrid", 2);
  prompter.answers = {true};
  click(w, "btnHoldingDelete");
  EXPECT_EQ(f.column("EXPLOTA", "NExplota"), (QStringList{"1", "2"}));
  EXPECT_EQ(grid(w, "holdingsGrid")->model()->rowCount(), 2);
}

TEST(HoldingsWindow, NotesOfAPlotFromTheWindowMarkTheRow) {
  Farm f;
  f.holding(12, "DOCE");
  f.plot(1, 2, "DOS");
  f.activate(1);
  Window win(f);
  onNextDialog([](QDialog* d) {
    // The plot number is padded to two characters, hence the double space before "2".
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Notas de  2 - DOS"));
    auto* editor = d->findChild<QPlainTextEdit*>();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("Riego por goteo"));
    accept(d);
  });
  click(win.w, "btnPlotNotes");
  // Saving notes marks the plot row's Anotacion with "S". readNotes finds the text by holding and
  // plot number, and returns an empty string for holding 12 with no plot given.
  EXPECT_EQ(f.column("PARCELAS", "Anotacion"), QStringList{"S"});
  EXPECT_EQ(holdings::readNotes(f.s(), {QStringLiteral("1"), QStringLiteral("2")}), QStringLiteral("Riego por goteo"));
  EXPECT_EQ(holdings::readNotes(f.s(), {QStringLiteral("12"), {}}), QString());
}

}  // namespace
