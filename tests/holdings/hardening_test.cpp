// The holdings window and its dialogs when something goes wrong: a chosen document the file
// cannot name, notes it cannot store, a refused date under Aceptar, a lock that fails while
// saving; the plot selection kept by record; the window inside a small screen; its printer
// set-up and its exit button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <fstream>

#include "holdings/browfincas.h"
#include "holdings/notes_logic.h"
#include "holdings/plot_dialogs.h"
#include "holdings_testing.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/screen_fit.h"
#include "platform/report/painter.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace holdingstest;
using namespace testsupport::dialogs;
using platform::gui::DataGrid;
using Kind = testsupport::Shown::Kind;

namespace {

// Looks the grid up by its object name among all of the window's children.
DataGrid* grid(QWidget& w, const char* name) { return w.findChild<DataGrid*>(QString::fromLatin1(name)); }

// Focuses the grid before moving its current row, so key clicks sent afterwards reach that grid.
// Column 1 is used because column 0 holds the selection mark read at the DecorationRole further
// down.
void goToRow(QWidget& w, const char* gridName, int row) {
  DataGrid* g = grid(w, gridName);
  g->setFocus();
  g->setCurrentIndex(g->model()->index(row, 1));
}

// A prompter that also tells which filter a file dialog opened on.
struct FilterPrompter : testsupport::ScriptedPrompter {
  using ScriptedPrompter::openFile;
  // The filter the last file dialog was opened with; it stays empty until the window asks for a
  // file.
  QString selectedFilter;
  // Keeps the preselected filter and otherwise answers as the scripted prompter does, with the
  // next file queued under that title.
  QString openFile(const QString& title, const QString&, const QString&, const QString& selected) override {
    selectedFilter = selected;
    return nextFile(title);
  }
};

// A document path holding a character the table file cannot store is refused with a Stop message
// quoting that character. The plot dialog stays open and the plot is still saved, but with no
// document.
TEST(HoldingsHardening, ADocumentPathTheFileCannotNameIsRefusedAndNothingIsStored) {
  Farm f;
  FilterPrompter prompter;
  platform::Services services = f.fakes.services();
  services.prompter = &prompter;
  rewire(f, services);
  f.activate(1);
  holdings::HoldingsWindow w(f.s(), 2022);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  bool stillOpen = false;
  onNextDialog([&](QDialog* d) {
    // Queued inside the dialog callback so that only the click on btnOpen1 consumes this path.
    prompter.files = {QStringLiteral("/home/ana/Dokumenty/łka.pdf")};
    QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("btnOpen1")), Qt::LeftButton);
    stillOpen = d->isVisible();
    // After the refusal the document field is left empty instead of holding a partly converted
    // path.
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("Ubicado1"))->text().trimmed(), QString());
    type(d, "Nombre", QStringLiteral("la loma"));
    accept(d);
  }, isA<holdings::HoldingsWindow>);
  click(w, "btnPlotNew");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(prompter.selectedFilter, QStringLiteral("All Files (*.*)"));  // all files preselected
  bool named = false;
  // Passes only if at least one Stop message names the offending character between «».
  for (const auto& s : prompter.shown) named = named || (s.kind == Kind::Stop && s.text.contains(QStringLiteral("«ł»")));
  EXPECT_TRUE(named);
  EXPECT_EQ(f.column("PARCELAS", "Nombre").last(), QStringLiteral("LA LOMA"));
  EXPECT_EQ(f.column("PARCELAS", "Ubicado1").last(), QString());  // never "?ka.pdf"
  EXPECT_TRUE(w.isVisible());
}

// The first Aceptar, with text the file cannot hold, keeps the dialog and the text and names both
// characters. The second Aceptar, with plain text, stores the notes and closes the dialog.
TEST(HoldingsHardening, NotesTheFileCannotHoldKeepTheDialogOpenWithTheText) {
  Farm f;
  f.plot(1, 2, "DOS");
  f.activate(1);
  holdings::HoldingsWindow w(f.s(), 2022);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QString kept;
  onNextDialog([&](QDialog* d) {
    auto* editor = d->findChild<QPlainTextEdit*>();
    editor->setPlainText(QStringLiteral("Poda en łuty ☃"));
    accept(d);
    EXPECT_TRUE(d->isVisible());
    kept = editor->toPlainText();
    editor->setPlainText(QStringLiteral("Poda en febrero"));
    accept(d);
    EXPECT_FALSE(d->isVisible());
  }, isA<holdings::HoldingsWindow>);
  click(w, "btnPlotNotes");
  EXPECT_EQ(kept, QStringLiteral("Poda en łuty ☃"));
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  bool named = false;
  for (const auto& s : f.fakes.prompter.shown)
    named = named || (s.text.contains(QStringLiteral("«ł»")) && s.text.contains(QStringLiteral("«☃»")));
  EXPECT_TRUE(named);
  // The notes are looked up by holding and plot number, here holding 1 and plot 2.
  EXPECT_EQ(holdings::readNotes(f.s(), {QStringLiteral("1"), QStringLiteral("2")}), QStringLiteral("Poda en febrero"));
  // Saving notes also sets the plot's Anotacion flag. The farm has a single plot, so the column
  // holds one value.
  EXPECT_EQ(f.column("PARCELAS", "Anotacion"), QStringList{"S"});
}

// 31022024 names a day that does not exist, so the date field refuses it. Aceptar must not save
// over it, and only the corrected 28022024 may reach the file.
TEST(HoldingsHardening, AceptarNeverSavesAnEnclosureOverARefusedDate) {
  Farm f;
  f.plot(1, 1, "UNA");
  f.activate(1, 1);
  holdings::HoldingsWindow w(f.s(), 2022);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  bool openAfterRefusal = false;
  onNextDialog([&](QDialog* d) {
    auto* date = d->findChild<ui::TGet*>(QStringLiteral("Fecha"));
    date->setFocus();
    QTest::keyClicks(date, QStringLiteral("31022024"));  // beep, the focus stays
    accept(d);
    openAfterRefusal = d->isVisible();
    EXPECT_TRUE(date->isRefused());
    // Selects the refused text so the next keys replace it instead of appending to it.
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("28022024"));
    accept(d);
  }, isA<holdings::HoldingsWindow>);
  click(w, "btnEnclosureNew");
  EXPECT_TRUE(openAfterRefusal);
  ASSERT_EQ(f.column("RECINTOS", "NRecinto"), QStringList{"1"});  // one row, with the mended date
  data::OwnCursor r(f.s().workspace(), "RECINTOS", 0);
  r->goTop();
  EXPECT_EQ(r->date("Fecha"), Date::fromYmd(2024, 2, 28));
}

}  // namespace

// Another copy of the program holding a record lock. args: folder, table, record, ready file,
// release file.
AGRO_CHILD(holdings_hold_record) {
  // Exit codes tell the parent what happened: 1 for an exception while opening the table, 2 when
  // the lock is not obtained, 3 when the release file does not appear within the wait, and 0
  // otherwise.
  try {
    auto t = platform::db::Table::open(platform::findFile(args.at(0), args.at(1) + ".DBF"), platform::db::OpenMode::Shared);
    if (!t->lock(static_cast<uint32_t>(std::stoul(args.at(2))))) return 2;
    // The ready file tells the parent, waiting at its waitForFile, that the lock is now held.
    storetest::touch(args.at(3));
    return storetest::waitForFile(args.at(4), 120) ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

// A save that finds the plot's record locked by another process is refused with a message. The
// dialog keeps the typed name, and once the lock is released a second Aceptar stores it.
TEST(HoldingsHardening, ALockThatFailsWhileSavingKeepsTheDialogAndWhatWasTyped) {
  Farm f;
  const uint32_t plot = f.plot(1, 1, "UNA");
  f.activate(1, 1);
  holdings::HoldingsWindow w(f.s(), 2022);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // Another copy holds the plot's record lock while the user saves.
  const std::string ready = f.path() + "/.ready", release = f.path() + "/.release";
  // The child is started without waiting for it, so that it can hold the lock while this process
  // saves; the parent collects it later with waitChild.
  const int holder = testsupport::startChild("holdings_hold_record", {f.path(), "PARCELAS", std::to_string(plot), ready, release});
  ASSERT_TRUE(storetest::waitForFile(ready));
  bool openAfterLock = false;
  QString typed;
  onNextDialog([&](QDialog* d) {
    type(d, "Nombre", QStringLiteral("cambiada"));
    accept(d);
    openAfterLock = d->isVisible();
    typed = d->findChild<ui::TGet*>(QStringLiteral("Nombre"))->text().trimmed();
    // Releases the lock and waits for the holder to exit before the retry, so the second Aceptar
    // finds the record free.
    storetest::touch(release);
    testsupport::waitChild(holder);
    accept(d);
  }, isA<holdings::HoldingsWindow>);
  click(w, "btnPlotEdit");
  EXPECT_TRUE(openAfterLock);
  // The lock refusal is the first message shown during this test.
  EXPECT_EQ(f.fakes.prompter.shown.front().text, QStringLiteral("No es posible la modificación;inténtelo más tarde, por favor."));
  // The field upper-cases what is typed, so "cambiada" is kept as CAMBIADA.
  EXPECT_EQ(typed, QStringLiteral("CAMBIADA"));
  EXPECT_EQ(f.column("PARCELAS", "Nombre"), QStringList{"CAMBIADA"});
}

// The selection is keyed by record number, not by name. Renaming a plot leaves it selected, Space
// toggles it, and deleting it removes it from the selection.
TEST(HoldingsHardening, TheSelectionKeepsPlotsByRecord) {
  Farm f;
  const uint32_t one = f.plot(1, 1, "OLIVAR");
  const uint32_t two = f.plot(1, 2, "HUERTA");
  f.activate(1);
  holdings::HoldingsWindow w(f.s(), 2022);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const auto& sel = holdings::shared().selection;
  DataGrid* plots = grid(w, "plotsGrid");

  goToRow(w, "plotsGrid", 0);
  QTest::keyClick(plots, Qt::Key_Space);
  goToRow(w, "plotsGrid", 1);
  QTest::keyClick(plots, Qt::Key_Space);
  // Records are listed in the order they were selected.
  ASSERT_EQ(sel.records(), (std::vector<uint32_t>{one, two}));

  // Renamed while selected: still selected, marked, listed under its new name.
  goToRow(w, "plotsGrid", 0);
  onNextDialog([](QDialog* d) {
    auto* name = d->findChild<ui::TGet*>(QStringLiteral("Nombre"));
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("OLIVAR VIEJO"));
    QTest::keyClick(name, Qt::Key_Tab);
    accept(d);
  }, isA<holdings::HoldingsWindow>);
  click(w, "btnPlotEdit");
  EXPECT_EQ(sel.records(), (std::vector<uint32_t>{one, two}));
  // A selection text is the plot number padded to three characters, a hyphen and the name, for
  // example "  1-OLIVAR VIEJO" after the rename.
  EXPECT_TRUE(sel.texts().first().startsWith(QStringLiteral("  1-OLIVAR VIEJO")));
  const QVariant mark = plots->model()->data(plots->model()->index(0, 0), Qt::DecorationRole);
  // The mark may be given either as a pixmap or as an icon, and either one counts.
  EXPECT_FALSE(mark.value<QPixmap>().isNull() && mark.value<QIcon>().isNull());

  // Selected again: it leaves, it is not booked twice.
  goToRow(w, "plotsGrid", 0);
  QTest::keyClick(plots, Qt::Key_Space);
  // Space on a plot that is already selected removes it.
  EXPECT_EQ(sel.records(), std::vector<uint32_t>{two});
  QTest::keyClick(plots, Qt::Key_Space);
  // Selecting the plot again appends it at the end, which gives {two, one}.
  EXPECT_EQ(sel.records(), (std::vector<uint32_t>{two, one}));

  // Deleted while selected: gone from the selection.
  goToRow(w, "plotsGrid", 1);
  // Answers yes to the deletion question.
  f.fakes.prompter.answers = {true};
  click(w, "btnPlotDelete");
  EXPECT_EQ(f.column("PARCELAS", "NParcela"), QStringList{"1"});
  EXPECT_EQ(sel.records(), std::vector<uint32_t>{one});
  EXPECT_EQ(sel.texts().size(), 1);
}

}  // namespace

// The holdings window on a 1366x768 laptop screen (an offscreen screen of that size): it opens
// within the screen, its exit button on it. Exit code 0 when it does; args: the screen file.
AGRO_CHILD(holdings_window_on_a_laptop) {
  // The offscreen platform reads its screen from the JSON file written by the parent. It is set
  // before QApplication is built, because the platform is chosen at that point.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + args.at(0)).c_str());
  int argc = 1;
  char name[] = "agro";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  // Returns 10, a code apart from the window's codes 1 and 2, when the configured screen size did
  // not take effect.
  if (screen.size() != QSize(1366, 768)) return 10;
  int code = 0;
  {
    Farm f;
    f.activate(1);
    platform::gui::ScreenFit fit;
    holdings::HoldingsWindow w(f.s(), 2022);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return 11;
    QApplication::processEvents();
    auto* exit = w.findChild<QPushButton*>(QStringLiteral("btnExit"));
    // Maps the button to global coordinates so that it can be compared with the screen's geometry.
    const QRect exitOnScreen(exit->mapToGlobal(QPoint(0, 0)), exit->size());
    // Returns 1 when the window frame spills over the screen and 2 when only the exit button does.
    if (!screen.contains(w.frameGeometry())) code = 1;
    else if (!screen.contains(exitOnScreen)) code = 2;
  }
  return code;
}

namespace {

// Runs in a child process, because this process already chose its platform and screen when its
// QApplication started.
TEST(HoldingsHardening, OnA1366x768ScreenTheWindowAndItsButtonsAreOnTheScreen) {
  testsupport::TempDir dir;
  const std::string config = (dir.path() / "screen.json").string();
  // Describes a single screen of 1366 by 768 at device pixel ratio 1 and 96 dpi.
  std::ofstream(config) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  EXPECT_EQ(testsupport::runChildren("holdings_window_on_a_laptop", {{config}})[0], 0);
}

TEST(HoldingsHardening, TheWindowOpensWithinTheScreenAndItsButtonsSayWhatTheyDo) {
  Farm f;
  RecordingPrint print;
  platform::Services services = f.fakes.services();
  services.print = &print;
  rewire(f, services);
  f.activate(1);
  platform::gui::ScreenFit fit;
  holdings::HoldingsWindow w(f.s(), 2022);
  w.show();  // at its template's size, larger than this screen
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QRect area = w.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(w.geometry().topLeft()));
  // The window cannot shrink below its minimum size, so each bound is the larger of the free area
  // and that minimum.
  EXPECT_LE(w.width(), std::max(area.width(), w.minimumWidth()));
  EXPECT_LE(w.height(), std::max(area.height(), w.minimumHeight()));

  // The leading spaces are part of the button's text.
  EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("btnExit"))->text(), QStringLiteral("       Salir"));
  click<QToolButton>(w, "btnPrinter");
  // The printer button opens the printer set-up exactly once, with the title "Elegir impresora".
  EXPECT_EQ(print.setUps, std::vector<QString>{QStringLiteral("Elegir impresora")});
}

}  // namespace
