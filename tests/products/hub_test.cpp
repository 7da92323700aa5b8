// The operators-and-products window as a desktop user works it: several catalogue products and
// lots selected with Ctrl+click, Shift+click and Ctrl+Space (on the frozen columns too), the lists
// and the farm register reached from their buttons, the catalogue's toxicity colours and the
// stock colours, and the operator's documents opened from the keyboard.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <map>
#include <set>
#include <string>

#include "data/store.h"
#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "platform/report/painter.h"
#include "products/browoper.h"
#include "products/dialogs.h"
#include "products/catalogue_logic.h"
#include "products/lot_logic.h"
#include "products/window_logic.h"
#include "products_testing.h"
#include "support/child.h"
#include "support/dialogs.h"
#include "ui/openers.h"

using namespace productstest;
using namespace testsupport::dialogs;
using platform::gui::DataGrid;

namespace {

DataGrid* grid(QWidget& w, const char* name) { return w.findChild<DataGrid*>(QString::fromLatin1(name)); }

// The view over the grid's frozen first columns, where the product's name is clicked.
QTableView* frozenOf(DataGrid* g) {
  for (QTableView* v : g->findChildren<QTableView*>())
    if (v != g) return v;
  return nullptr;
}

void clickRow(QTableView* view, int row, int column, Qt::KeyboardModifiers mods) {
  QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(view->model()->index(row, column)).center());
}

QColor background(DataGrid* g, int row, int column) {
  return g->model()->data(g->model()->index(row, column), Qt::BackgroundRole).value<QColor>();
}

// The colour most of a cell shows on screen (its fill; text and dividers are the smaller part),
// taken from a picture of the grid with its frozen columns over it.
QColor painted(DataGrid* g, const QImage& shot, int row, int column) {
  const QRect cell = g->visualRect(g->model()->index(row, column)).translated(g->viewport()->pos()).adjusted(1, 1, -1, -1);
  std::map<QRgb, int> counts;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x)
      if (shot.rect().contains(x, y)) ++counts[shot.pixel(x, y)];
  QRgb best = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) best = rgb, most = n;
  return QColor(best);
}

struct RecordingPrint : platform::report::PrintOutput {
  int previews = 0;
  void preview(const platform::report::Document&) override { ++previews; }
  void print(const platform::report::Document&) override {}
};

}  // namespace

TEST(OperatorsHub, RowsAreSelectedWithCtrlShiftAndCtrlSpaceWhereSeveralAreAllowed) {
  Shop s;
  s.op("201", "TRATAMIENTOS DEL SUR", "B41000002", "2");
  const uint32_t p1 = s.product("P1", "AZUFRE", "11111");
  const uint32_t p2 = s.product("P2", "COBRE", "22222");
  const uint32_t p3 = s.product("P3", "MANCOZEB", "33333");
  s.lot("B41000002", "AZUFRE", "L1", 10, 0);
  s.lot("B41000002", "COBRE", "L2", 10, 0);
  products::OperatorsWindow w(s.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  DataGrid* cat = grid(w, "catalogueGrid");
  using Sel = std::vector<uint32_t>;
  auto selected = [cat] { return cat->cursorModel()->selection(); };

  clickRow(frozenOf(cat), 0, 1, Qt::ControlModifier);  // on the name, in the frozen columns
  clickRow(cat, 2, 3, Qt::ControlModifier);
  EXPECT_EQ(selected(), (Sel{p1, p3}));
  EXPECT_EQ(cat->currentRow(), 2);  // the click also moves to the row
  clickRow(cat, 0, 3, Qt::ControlModifier);
  EXPECT_EQ(selected(), (Sel{p3}));
  clickRow(frozenOf(cat), 2, 1, Qt::ShiftModifier);  // from the last clicked row to this one
  EXPECT_EQ(selected(), (Sel{p3, p1, p2}));
  cat->setFocus();
  QTest::keyClick(cat, Qt::Key_Space, Qt::ControlModifier);  // the current row, the third
  EXPECT_EQ(selected(), (Sel{p1, p2}));
  // Space alone stays the filter's blank; a plain click selects its row alone, as on the
  // desktop, on the frozen columns too, and Ctrl+click adds to it again.
  QTest::keyClick(cat, Qt::Key_Space);
  EXPECT_EQ(w.filterText(), QStringLiteral(" "));
  QTest::keyClick(cat, Qt::Key_Delete);
  clickRow(cat, 1, 3, Qt::NoModifier);
  EXPECT_EQ(selected(), (Sel{p2}));
  EXPECT_EQ(cat->currentRow(), 1);
  clickRow(frozenOf(cat), 2, 1, Qt::NoModifier);
  EXPECT_EQ(selected(), (Sel{p3}));
  clickRow(cat, 0, 3, Qt::ControlModifier);
  EXPECT_EQ(selected(), (Sel{p3, p1}));

  // An applicator's lots allow several; a distributor's only one.
  DataGrid* lots = grid(w, "lotsGrid");
  clickRow(lots, 0, 3, Qt::ControlModifier);
  clickRow(lots, 1, 3, Qt::ControlModifier);
  EXPECT_EQ(lots->cursorModel()->selection().size(), 2u);
  Cursor& op = s.c("OPERADOR");
  op.put("Tipo", QStringLiteral("3"));
  w.ACTUALIZAOPER();
  EXPECT_TRUE(lots->cursorModel()->selection().empty());
  clickRow(lots, 0, 3, Qt::ControlModifier);
  clickRow(lots, 1, 3, Qt::ShiftModifier);
  clickRow(lots, 0, 3, Qt::NoModifier);
  EXPECT_TRUE(lots->cursorModel()->selection().empty());
  w.accept();
}

// Rows chosen with Ctrl+click look chosen in every cell, whatever colour their toxicity, expiry
// or stock gives them, on the frozen columns too; the rows left out keep their colours, and the
// current row the user left out again shows its own colour, not a chosen one.
TEST(OperatorsHub, ChosenRowsArePaintedAsChosenOverTheirOwnColours) {
  const QColor navy(0, 0, 128);
  const Date soon = Date::fromYmd(2000, 1, 1);  // expired: the name cell red
  struct Case {
    const char* what;
    const char* grid;
    bool wholeRows;                     // the toxicity box ticked
    std::vector<int> chosen;            // rows Ctrl+clicked, in order
    int unchosenAgain;                  // a chosen row Ctrl+clicked again (-1: none)
    std::vector<std::pair<int, QColor>> keep;  // (row, colour of its code cell) for rows not chosen
  };
  const Case cases[] = {
      {"catálogo, toxicidad en su columna", "catalogueGrid", false, {0, 2}, -1, {{1, Qt::white}, {3, Qt::white}}},
      {"catálogo, toxicidad en toda la fila", "catalogueGrid", true, {0, 2}, -1,
       {{1, products::toxicityColor(QStringLiteral("II "))}, {3, products::toxicityColor(QStringLiteral("IV "))}}},
      {"catálogo, fila actual desmarcada", "catalogueGrid", true, {1, 3, 1}, 1,
       {{0, products::toxicityColor(QStringLiteral("III"))}, {1, products::toxicityColor(QStringLiteral("II "))}}},
      {"lotes del aplicador", "lotsGrid", false, {0, 2}, -1, {{1, products::lotColor(10, 9.5)}, {3, products::lotColor(10, 2)}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Shop s;
    s.op("201", "TRATAMIENTOS DEL SUR", "B41000002", "2");
    s.product("P1", "AZUFRE", "11111", "III", soon);
    s.product("P2", "COBRE", "22222", "II ");
    s.product("P3", "GLIFOSATO", "33333", "Ia ", soon);
    s.product("P4", "MANCOZEB", "44444", "IV ");
    s.lot("B41000002", "AZUFRE", "L1", 10, 10, Date::fromYmd(2024, 3, 4));
    s.lot("B41000002", "COBRE", "L2", 10, 9.5, Date::fromYmd(2024, 3, 3));
    s.lot("B41000002", "GLIFOSATO", "L3", 10, 10, Date::fromYmd(2024, 3, 2));
    s.lot("B41000002", "MANCOZEB", "L4", 10, 2, Date::fromYmd(2024, 3, 1));
    products::OperatorsWindow w(s.s(), 2026, 2026);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    if (k.wholeRows) w.findChild<QAbstractButton*>(QStringLiteral("checkToxi"))->click();
    DataGrid* g = grid(w, k.grid);
    for (int row : k.chosen) clickRow(g, row, 3, Qt::ControlModifier);
    grid(w, "operatorsGrid")->setFocus();
    QApplication::processEvents();
    const QImage shot = g->grab().toImage();
    std::set<uint32_t> chosen(g->cursorModel()->selection().begin(), g->cursorModel()->selection().end());
    for (int row = 0; row < g->model()->rowCount(); ++row) {
      const bool isChosen = chosen.count(g->cursorModel()->recnoAt(row)) > 0;
      for (int col = 0; col < 8; ++col) {
        SCOPED_TRACE(testing::Message() << "fila " << row << " columna " << col);
        if (isChosen) EXPECT_EQ(painted(g, shot, row, col), navy);
        else EXPECT_NE(painted(g, shot, row, col), navy);
      }
    }
    for (const auto& [row, colour] : k.keep) EXPECT_EQ(painted(g, shot, row, 0), colour) << "fila " << row;
    if (k.unchosenAgain >= 0) {
      EXPECT_EQ(g->currentRow(), k.unchosenAgain);
      EXPECT_EQ(chosen.size(), k.chosen.size() - 2);
    } else {
      EXPECT_EQ(chosen.size(), k.chosen.size());
    }
    w.accept();
  }
}

// Opened on an empty folder, the hub fits its grids to their headers; operators, lots and
// supplies made afterwards show whole in the grids that were empty, and a longer name than the
// first widens its column; a width the user set stays.
TEST(OperatorsHub, GridsFittedEmptyFitAgainWhenTheirFirstRowsAreMade) {
  Shop s;
  products::OperatorsWindow w(s.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The first operator with a short name, the next with a long one: the column grows to it.
  const std::tuple<const char*, const char*, const char*> made[] = {{"Tipo3", "301", "SUR"},
                                                                    {"Tipo2", "201", "DISTRIBUCIONES AGRARIAS ANDALUZAS"}};
  for (const auto& [type, code, name] : made) {
    onNextDialog(
        [type = type, code = code, name = name](QDialog* d) {
          d->findChild<QRadioButton*>(QString::fromLatin1(type))->setChecked(true);
          testsupport::dialogs::type(d, "Codigo", code);
          testsupport::dialogs::type(d, "Nombre", name);
          testsupport::dialogs::type(d, "Nif", QString::fromLatin1(code) == QLatin1String("301") ? "B41000003" : "B41000002");
          accept(d, AfterAccept::MustClose);
        },
        isA<products::OperatorsWindow>);
    click(w, "btnOperatorNew", MustBe::Anything);
  }
  // The distributor's lot and supply, as their dialogs leave them, the panels refreshed.
  s.c("OPERADOR").setOrder(1);
  s.c("OPERADOR").goTop();  // 201, then 301
  s.c("OPERADOR").skip();
  s.lot("B41000003", "OXICLORURO CU50", "L-2026-001", 100, 10);
  s.add("SUMINIS", Row().set("NifOper", "B41000003").set("Concepto", "OXICLORURO CU50").set("Cantidad", 10.0)
                       .set("Nombre", "TRATAMIENTOS DEL ALJARAFE").set("Lote", "L-2026-001"));
  w.ACTUALIZAOPER();
  QApplication::processEvents();
  // Every text of the first row shows whole in the grids that opened empty.
  auto whole = [](DataGrid* g, std::initializer_list<int> columns) {
    ASSERT_GT(g->model()->rowCount(), 0) << g->objectName().toStdString();
    for (int c : columns) {
      const QModelIndex cell = g->model()->index(0, c);
      QStyleOptionViewItem option;
      option.initFrom(g);
      EXPECT_GE(g->columnWidth(c), g->itemDelegate()->sizeHint(option, cell).width())
          << g->objectName().toStdString() << ": " << cell.data().toString().toStdString();
    }
  };
  for (int row : {0, 1}) {  // 201 then 301 by code
    DataGrid* ops = grid(w, "operatorsGrid");
    QStyleOptionViewItem option;
    option.initFrom(ops);
    EXPECT_GE(ops->columnWidth(1), ops->itemDelegate()->sizeHint(option, ops->model()->index(row, 1)).width()) << row;
  }
  whole(grid(w, "lotsGrid"), {1, 3});
  whole(grid(w, "suppliesGrid"), {1, 3, 12});
  // A width the user gave a column stays through later rows.
  DataGrid* lots = grid(w, "lotsGrid");
  lots->setColumnWidth(1, 30);
  s.lot("B41000003", "AZUFRE MOJABLE", "L-2026-002", 10, 0);
  lots->refresh();
  EXPECT_EQ(lots->columnWidth(1), 30);
  w.accept();
}


AGRO_CHILD(hub_delete_product) {
  platform::db::Workspace ws(args.at(0));
  platform::db::Cursor& c = ws.open("PRODUFI", "PRODUFI");
  c.go(static_cast<uint32_t>(std::stoul(args.at(1))));
  if (!c.lock()) return 1;
  c.markDeleted();
  c.commit();
  ws.closeAll();
  return 0;
}

// A row another station deleted while the grid showed it: Borrar says so, and the grid shows the
// rows as they are, standing on one that exists; Ver/Modif. opens that one, never the deleted row.
TEST(OperatorsHub, ARowDeletedAtAnotherStationLeavesTheGridOnDelete) {
  Shop s;
  s.op("201", "TRATAMIENTOS DEL SUR", "B41000002", "2");
  s.product("P1", "AZUFRE", "11111");
  const uint32_t p2 = s.product("P2", "COBRE", "22222");
  const uint32_t p3 = s.product("P3", "MANCOZEB", "33333");
  products::OperatorsWindow w(s.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  DataGrid* cat = grid(w, "catalogueGrid");
  ASSERT_EQ(cat->cursorModel()->rowCount(), 3);
  cat->setCurrentIndex(cat->model()->index(1, 3));
  ASSERT_EQ(s.c("PRODUFI").recno(), p2);
  ASSERT_EQ(testsupport::runChildren("hub_delete_product", {{s.path(), std::to_string(p2)}}), std::vector<int>{0});

  s.fakes.prompter.answers = {true};
  click(w, "btnProductDelete");
  EXPECT_EQ(s.fakes.prompter.lastText(), QStringLiteral("Otro puesto ya ha eliminado este registro."));
  EXPECT_EQ(cat->cursorModel()->rowCount(), 2);
  EXPECT_EQ(s.c("PRODUFI").recno(), p3);
  EXPECT_EQ(cat->currentRow(), 1);
  QString opened;
  onNextDialog([&opened](QDialog* d) {
    opened = d->windowTitle();
    d->reject();
  });
  click(w, "btnProductEdit");
  EXPECT_TRUE(opened.startsWith(QStringLiteral("Ver/Modificar producto fitosanitario MANCOZEB"))) << opened.toStdString();
  w.accept();
}

// Typing to filter shows what was typed beside the panel titles, inside the window as it is:
// however long the text, the window keeps its width.
TEST(OperatorsHub, TheFilterLabelsNeverWidenTheWindow) {
  Shop s;
  s.op("201", "TRATAMIENTOS DEL SUR", "B41000002", "2");
  s.product("P1", "AZUFRE", "11111");
  s.lot("B41000002", "AZUFRE", "L1", 10, 0);
  products::OperatorsWindow w(s.s(), 2026, 2026);
  w.resize(1300, 700);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const int width = w.width();
  for (const char* name : {"catalogueGrid", "lotsGrid"}) {
    SCOPED_TRACE(name);
    DataGrid* g = grid(w, name);
    g->setFocus();
    QTest::keyClicks(g, QStringLiteral("materia activa de un nombre muy largo que nadie escribe entero"));
    QLabel* label = w.findChild<QLabel*>(QString::fromLatin1(name).replace(QStringLiteral("Grid"), QStringLiteral("Filter")));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(w.width(), width);
    EXPECT_LE(w.minimumSizeHint().width(), width);
    QTest::keyClick(g, Qt::Key_Delete);
  }
  w.accept();
}

TEST(OperatorsHub, ListsAndTheFarmRegisterOpenFromTheirButtons) {
  Shop s;
  RecordingPrint print;
  platform::Services services = s.fakes.services();
  services.print = &print;
  ui::setServices(services);
  s.op("101", "ASESORES DEL CAMPO", "B41000001", "1");
  s.product("P1", "AZUFRE", "11111");
  s.add("EXPLOTA", Row().set("NExplota", "   7").set("Nombre", "LA VEGA"));
  struct Opened {
    int startYear, year;
    QString mode, holding;
  };
  std::vector<Opened> opened;
  ui::openers().openRegister = [&opened](data::Store& st, int startYear, int year, const QString& mode, QWidget*) {
    opened.push_back({startYear, year, mode, st.cursor(tables::alias::EXPLOTA).get(tables::EXPLOTA::NExplota).trimmed()});
    return std::vector<uint32_t>{};
  };
  {
    products::OperatorsWindow w(s.s(), 2026, 2025);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    click(w, "btnOperatorPrint");
    click(w, "btnProductPrint");
    EXPECT_EQ(print.previews, 2);
    click<QToolButton>(w, "btnRegister2");  // the orders panel's, for an adviser
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].startYear, 2026);
    EXPECT_EQ(opened[0].year, 2025);
    EXPECT_EQ(opened[0].mode, QStringLiteral("GIP"));
    EXPECT_EQ(opened[0].holding, QStringLiteral("7"));
    EXPECT_TRUE(s.fakes.prompter.shown.empty());  // nothing says "not available"
    w.accept();
  }
  ui::openers().openRegister = nullptr;
}

TEST(OperatorsHub, ToxicityColoursFollowTheBoxAndStockColoursAreTheLotsAlone) {
  Shop s;
  const QColor yellow(255, 255, 0), white(Qt::white), red(255, 40, 40);
  s.product("P1", "COBRE", "22222", "II ");
  s.op("301", "DISTRIBUCIONES SUR", "B41000003", "3");
  s.lot("B41000003", "COBRE", "L1", 10, 10);  // used up: red
  s.add("SUMINIS", Row().set("NifOper", "B41000003").set("Concepto", "COBRE").set("Cantidad", 10.0).set("Utiliza", 10.0));
  products::OperatorsWindow w(s.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  DataGrid* cat = grid(w, "catalogueGrid");
  const int toxicity = 6, name = 1, code = 0;
  // Opened with the box clear: only the toxicity column.
  EXPECT_EQ(background(cat, 0, toxicity), yellow);
  EXPECT_EQ(background(cat, 0, code), white);
  auto* box = w.findChild<QAbstractButton*>(QStringLiteral("checkToxi"));
  box->click();
  EXPECT_EQ(background(cat, 0, code), yellow);
  EXPECT_EQ(background(cat, 0, name), white);  // the name keeps its expiry colour
  box->click();
  EXPECT_EQ(background(cat, 0, toxicity), white);
  EXPECT_EQ(background(cat, 0, code), white);

  EXPECT_EQ(background(grid(w, "lotsGrid"), 0, 3), red);
  EXPECT_NE(background(grid(w, "suppliesGrid"), 0, 3), red);
  w.accept();
}

TEST(OperatorsHub, TheOperatorsDocumentsOpenWithEnterAndSpace) {
  Shop s;
  s.op("201", "TRATAMIENTOS DEL SUR", "B41000002", "2");
  s.c("OPERADOR").goTop();
  const QString folder = QString::fromStdString(s.path()) + QStringLiteral("/OPERB41000002");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile file(folder + QStringLiteral("/carnet.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  bool stayedOpen = false;
  onNextDialog([&stayedOpen](QDialog* d) {
    auto* tree = d->findChild<QTreeWidget*>();
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QTest::keyClick(tree, Qt::Key_Return);
    QTest::keyClick(tree, Qt::Key_Space);
    stayedOpen = d->isVisible();
    d->reject();
  });
  products::LISTADOCUMENTOS(s.s(), nullptr);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(s.fakes.shell.opened.size(), 2u);
  EXPECT_TRUE(s.fakes.shell.opened[0].endsWith(QStringLiteral("carnet.pdf")));
  EXPECT_EQ(s.fakes.shell.opened[1], s.fakes.shell.opened[0]);
}

// The pest-management documents open for the active holding and year only while the holding is
// not exempt; the crop guides always.
TEST(OperatorsHub, PestManagementDocumentsAndCropGuidesOpenFromTheirButtons) {
  Shop s;
  s.op("101", "ASESORES DEL CAMPO", "B41000001", "1");
  s.add("EXPLOTA", Row().set("NExplota", "   7").set("Nombre", "LA VEGA").set("NoExenta", true));
  std::vector<int> ipmYears;
  int guides = 0;
  ui::openers().openIpmDocuments = [&ipmYears](data::Store&, int year, QWidget*) { ipmYears.push_back(year); };
  ui::openers().openGuides = [&guides](data::Store&, QWidget*) { ++guides; };
  {
    products::OperatorsWindow w(s.s(), 2026, 2025);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    click<QToolButton>(w, "btnIpm");
    click<QToolButton>(w, "btnGuides");
    EXPECT_EQ(ipmYears, std::vector<int>{2025});
    EXPECT_EQ(guides, 1);
    EXPECT_TRUE(s.fakes.prompter.shown.empty());
    w.accept();
  }
  s.s().cursor(tables::alias::EXPLOTA).put(tables::EXPLOTA::NoExenta, false);
  {
    products::OperatorsWindow w(s.s(), 2026, 2025);
    EXPECT_FALSE(w.findChild<QToolButton*>(QStringLiteral("btnIpm"))->isEnabled());
  }
  ui::openers().openIpmDocuments = nullptr;
  ui::openers().openGuides = nullptr;
}
