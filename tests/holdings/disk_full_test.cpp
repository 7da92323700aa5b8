// Saves through the holdings window's own dialogs on a disk that has no room left: the refused
// save is a message, the dialog keeps what was typed, the window goes on working, and the next
// start finds every table and its index in step. The failure is real: a child process opens the
// window on the folder and lowers its file-size limit (RLIMIT_FSIZE) before it saves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "holdings/browfincas.h"
#include "holdings_testing.h"
#include "platform/db/index_testing.h"
#include "platform/gui/data_grid.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace holdingstest;
using namespace testsupport::dialogs;
namespace fs = std::filesystem;

namespace {

QString fieldText(QDialog* d, const char* field) {
  auto* g = d->findChild<ui::TGet*>(QString::fromLatin1(field));
  return g ? g->text().trimmed() : QStringLiteral("<no field>");
}

// Replaces what the field holds by `keys`, typed.
void retype(QDialog* d, const char* field, const QString& keys) {
  auto* g = d->findChild<ui::TGet*>(QString::fromLatin1(field));
  if (!g) return;
  d->activateWindow();
  g->setFocus(Qt::TabFocusReason);
  g->selectAll();
  QTest::keyClicks(g, keys);
  QTest::keyClick(g, Qt::Key_Tab);
}

void clickButton(QWidget* w, const char* name) {
  if (auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name)); b && b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
}

enum class Save { NewHolding, NewPlot, ChangeHolding, ChangePlot };

struct Case {
  const char* name;
  Save save;
};

void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

bool isNew(Save s) { return s == Save::NewHolding || s == Save::NewPlot; }
const char* tableOf(Save s) { return s == Save::NewHolding || s == Save::ChangeHolding ? "EXPLOTA" : "PARCELAS"; }
const char* buttonOf(Save s) {
  switch (s) {
    case Save::NewHolding: return "btnHoldingNew";
    case Save::NewPlot: return "btnPlotNew";
    case Save::ChangeHolding: return "btnHoldingEdit";
    case Save::ChangePlot: return "btnPlotEdit";
  }
  return "";
}

// The rows the parent puts in before the child saves: two holdings, three plots of the first.
const QStringList kHoldings = {QStringLiteral("EXPLOTACION NUMERO UNO"), QStringLiteral("LA VEGA")};
const QStringList kPlots = {QStringLiteral("OLIVAR"), QStringLiteral("HUERTA"), QStringLiteral("VINEDO")};

uint64_t sizeOf(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

// Where record `recno` of a table file starts.
uint64_t recordOffset(const std::string& dbf, uint32_t recno) {
  auto f = storetest::Dbf::open(dbf, storetest::OpenMode::Shared);
  const uint64_t at = f->headerLength() + uint64_t{recno - 1} * f->recordLength();
  f->close();
  return at;
}

}  // namespace

// The child: the holdings window on the folder, on holding 1 and its second plot, saving with
// a file-size limit until a save is refused; then Aceptar again, Cancel, moving about and
// closing. Writes the names it saved, one a line, to `result`; what went wrong to result.error.
// Arguments: folder, case (0-3, as Save), result.
AGRO_CHILD(holdings_saves_on_a_full_disk) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "agro";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const std::string folder = args.at(0), result = args.at(2);
  const Save save = static_cast<Save>(std::stoi(args.at(1)));
  std::vector<std::string> faults;
  auto fault = [&](const std::string& what) { faults.push_back(what); };
  QStringList saved;
  {
    testsupport::FakeServices fakes;
    data::Store store(folder, fakes.services(), storetest::installation());
    store.ABREFI();
    ui::setServices(fakes.services());
    holdings::shared().selection.clear();
    Cursor& h = store.cursor("EXPLOTA");
    h.setOrder(1);
    h.seek(Value::ofChar(n4(1)));
    Cursor& p = store.cursor("PARCELAS");
    p.setOrder(1);
    p.setScope(Value::ofChar(n4(1)));
    p.seek(Value::ofChar(n4(1) + n3(2)));
    Cursor& r = store.cursor("RECINTOS");
    r.setOrder(1);
    r.setScope(Value::ofChar(n4(1) + n3(2)));
    r.goTop();

    holdings::HoldingsWindow w(store, 2022);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) fault("the window does not show");
    // The row Modificar changes: the one the window stands on.
    const uint32_t changed = isNew(save) ? 0 : (save == Save::ChangePlot ? p.recno() : h.recno());

    // New rows: no file of the holdings may grow past the largest of them now. A change grows
    // no file: the disk refuses the row's own bytes (a share gone, a quota reached).
    uint64_t limit = 0;
    if (isNew(save)) {
      for (const char* file : {"EXPLOTA.DBF", "EXPLOTA.CDX", "PARCELAS.DBF", "PARCELAS.CDX", "FRECU2.DBF", "FRECU2.CDX"})
        limit = std::max(limit, sizeOf(store.file(file)));
      limit += 1;
    } else {
      limit = recordOffset(store.file(std::string(tableOf(save)) + ".DBF"), changed);
    }
    rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) fault("setrlimit");

    const int tries = isNew(save) ? 60 : 1;
    bool refused = false;
    for (int i = 0; i < tries && !refused && faults.empty(); ++i) {
      const QString typed = QStringLiteral("FINCA DE PRUEBA NUMERO %1").arg(i + 1);
      const size_t shownBefore = fakes.prompter.shown.size();
      bool closedAfterCancel = false;
      onNextDialog([&](QDialog* d) {
        retype(d, "Nombre", typed);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnAccept")), Qt::LeftButton);
        if (!d->isVisible()) return;  // saved
        refused = true;
        if (fieldText(d, "Nombre") != typed) fault("the dialog lost what was typed: " + fieldText(d, "Nombre").toStdString());
        // A second Aceptar is refused the same way and keeps the dialog.
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnAccept")), Qt::LeftButton);
        if (!d->isVisible()) fault("a second Aceptar closed the dialog on a full disk");
        if (fieldText(d, "Nombre") != typed) fault("the second Aceptar lost what was typed");
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
        closedAfterCancel = !d->isVisible();
      }, isA<holdings::HoldingsWindow>);
      QTest::mouseClick(w.findChild<QPushButton*>(QString::fromLatin1(buttonOf(save))), Qt::LeftButton);
      if (!refused) {
        saved << typed;
        if (fakes.prompter.shown.size() != shownBefore) fault("a save that went through showed: " + fakes.prompter.lastText().toStdString());
        continue;
      }
      if (!closedAfterCancel) fault("Cancel did not close the dialog");
      // Two messages, one per Aceptar, in Spanish, saying why.
      std::vector<QString> messages;
      for (size_t m = shownBefore; m < fakes.prompter.shown.size(); ++m) messages.push_back(fakes.prompter.shown[m].text);
      if (messages.size() != 2) fault("messages shown: " + std::to_string(messages.size()));
      // A plot is saved with its holding's totals: the file refused may be either's.
      const bool plotSave = save == Save::NewPlot || save == Save::ChangePlot;
      for (const QString& m : messages)
        if (!m.contains(QStringLiteral("tamaño máximo")) ||
            !(m.contains(QString::fromLatin1(tableOf(save))) || (plotSave && m.contains(QStringLiteral("EXPLOTA")))))
          fault("message: " + m.toStdString());
    }
    if (!refused) fault("no save was refused");
    if (!w.isVisible()) fault("the window closed");

    // Still working: the panes move and show what is stored, a dialog opens and cancels.
    auto* plots = w.findChild<platform::gui::DataGrid*>(QStringLiteral("plotsGrid"));
    auto* holdingsGrid = w.findChild<platform::gui::DataGrid*>(QStringLiteral("holdingsGrid"));
    const int wantHoldings = static_cast<int>(kHoldings.size()) + (save == Save::NewHolding ? static_cast<int>(saved.size()) : 0);
    if (holdingsGrid->model()->rowCount() != wantHoldings)
      fault("holdings listed: " + std::to_string(holdingsGrid->model()->rowCount()));
    holdingsGrid->setFocus();
    holdingsGrid->setCurrentIndex(holdingsGrid->model()->index(0, 1));
    QApplication::processEvents();
    const int wantPlots = static_cast<int>(kPlots.size()) + (save == Save::NewPlot ? static_cast<int>(saved.size()) : 0);
    if (plots->model()->rowCount() != wantPlots) fault("plots listed: " + std::to_string(plots->model()->rowCount()));
    plots->setFocus();
    plots->setCurrentIndex(plots->model()->index(0, 1));
    QTest::keyClick(plots, Qt::Key_Down);
    QApplication::processEvents();
    bool opened = false;
    onNextDialog([&](QDialog* d) {
      opened = fieldText(d, "Nombre") == kPlots[1];
      QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    }, isA<holdings::HoldingsWindow>);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("btnPlotEdit")), Qt::LeftButton);
    if (!opened) fault("the second plot's dialog did not open on it");
    const size_t shownBeforeExit = fakes.prompter.shown.size();
    clickButton(&w, "btnExit");
    QApplication::processEvents();
    if (w.isVisible()) fault("the window did not close");
    for (size_t m = shownBeforeExit; m < fakes.prompter.shown.size(); ++m)
      fault("closing showed: " + fakes.prompter.shown[m].text.toStdString());
    store.closeAll();
    ui::setServices({});
  }
  std::ofstream out(result);
  for (const QString& s : saved) out << s.toStdString() << '\n';
  if (!faults.empty()) {
    std::ofstream err(result + ".error");
    for (const std::string& f : faults) err << f << '\n';
    return 1;
  }
  return 0;
}

namespace {

class DiskFull : public ::testing::TestWithParam<Case> {};

TEST_P(DiskFull, ARefusedSaveIsAMessageAndTheNextStartFindsTablesAndIndexesInStep) {
  const Case k = GetParam();
  Farm f;
  f.holding(2, "LA VEGA");
  for (int i = 0; i < kPlots.size(); ++i) f.plot(1, i + 1, kPlots[i].toLatin1().constData());
  f.s().closeAll();
  const std::string result = f.path() + "/result.txt";
  const int code = testsupport::runChildren("holdings_saves_on_a_full_disk",
                                            {{f.path(), std::to_string(static_cast<int>(k.save)), result}})[0];
  std::ifstream errors(result + ".error");
  const std::string faults((std::istreambuf_iterator<char>(errors)), {});
  ASSERT_EQ(code, 0) << faults;
  QStringList saved;
  {
    std::ifstream in(result);
    for (std::string line; std::getline(in, line);) saved << QString::fromStdString(line);
  }
  if (isNew(k.save)) {
    EXPECT_FALSE(saved.isEmpty() && k.save == Save::NewPlot) << "the limit left no room for one plot";
  }

  // The normal start: nothing to rebuild, and every tag holds each row's key exactly once.
  testsupport::FakeServices fakes;
  data::Store store(f.path(), fakes.services(), storetest::installation());
  store.startUp();
  for (const auto& s : fakes.prompter.shown) EXPECT_NE(s.title, data::kIndexNoticeTitle) << s.text.toStdString();
  for (const char* table : {"EXPLOTA", "PARCELAS"}) {
    platform::db::Table& t = store.cursor(table).table();
    EXPECT_TRUE(indextest::tagsMatchTable(t)) << table;
    // No half row: the file holds whole records and nothing after them but the end mark.
    const uint64_t whole = t.dbf().headerLength() + uint64_t{t.recordCount()} * t.dbf().recordLength();
    const uint64_t size = fs::file_size(store.file(std::string(table) + ".DBF"));
    EXPECT_TRUE(size == whole || size == whole + 1) << table << ": " << size << " bytes for " << t.recordCount() << " records";
  }

  // The rows are the ones put in and the ones reported saved, each once, whole.
  QStringList wantHoldings = kHoldings, wantPlots = kPlots;
  (k.save == Save::NewHolding ? wantHoldings : wantPlots) << (isNew(k.save) ? saved : QStringList{});
  std::map<const char*, QStringList> want = {{"EXPLOTA", wantHoldings}, {"PARCELAS", wantPlots}};
  for (const auto& [table, names] : want) {
    data::OwnCursor c(store.workspace(), table, 0);
    QStringList got, numbers;
    for (c->goTop(); !c->eof(); c->skip()) {
      got << c->text("Nombre").trimmed();
      numbers << c->text(std::string(table) == "EXPLOTA" ? "NExplota" : "NParcela").trimmed();
    }
    EXPECT_EQ(got, names) << table;
    numbers.removeDuplicates();
    EXPECT_EQ(numbers.size(), got.size()) << table << ": a number given twice";
  }
  store.closeAll();
}

INSTANTIATE_TEST_SUITE_P(Saves, DiskFull,
                         ::testing::Values(Case{"NewHolding", Save::NewHolding}, Case{"NewPlot", Save::NewPlot},
                                           Case{"ChangeHolding", Save::ChangeHolding},
                                           Case{"ChangePlot", Save::ChangePlot}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
