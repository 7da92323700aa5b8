#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <random>

#include <zip.h>

#include "platform/db/error.h"
#include "platform/db/workspace.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/grid_testing.h"
#include "platform/gui/workbook_export.h"
#include "platform/text/codepage.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::db;
using namespace platform::gui;
using platform::expr::Value;
using platform::text::Date;
using namespace gridtesting;

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

std::vector<uint32_t> modelRows(const CursorModel& m) {
  std::vector<uint32_t> out;
  for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.recnoAt(r));
  return out;
}

std::vector<QString> column(const CursorModel& m, int col) {
  std::vector<QString> out;
  for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.displayText(r, col));
  return out;
}

std::vector<GridColumn> plotColumns() {
  return {GridColumn::field("Núm.", "CODIGO", 50), GridColumn::field(" Nombre", "NOMBRE", 200),
          GridColumn::field("Importe", "IMPORTE", 80, "@E 999,999.99").withFooter(Footer::Sum),
          GridColumn::field("Fecha", "FECHA", 80)};
}

QStringList qs(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out << QString::fromUtf8(s);
  return out;
}

QStringList toList(const std::vector<QString>& v) { return QStringList(v.begin(), v.end()); }

// One member of a zip file (an .xlsx workbook), empty when it is not there.
QByteArray zipEntry(const QString& path, const char* name) {
  int err = 0;
  zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &err);
  if (!z) return {};
  QByteArray out;
  zip_stat_t st;
  if (zip_stat(z, name, 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
      out.resize(static_cast<qsizetype>(st.size));
      if (zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) out.clear();
      zip_fclose(f);
    }
  }
  zip_close(z);
  return out;
}

// Gradients are sampled where a band starts; a pixel row there may be a shade off.
bool near(const QColor& a, const QColor& b, int tolerance = 8) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

// The rows are exactly those the cursor visits, whatever its order, scope or filter.
TEST(CursorModel, RowsAreWhatTheCursorVisits) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  CursorModel m(Alias(ws, "PARCELAS"));
  m.setColumns(plotColumns());

  struct Case {
    const char* name;
    std::function<void()> set;
    QStringList codes;
  };
  const std::vector<Case> cases = {
      {"tag", [&] { c.setOrder("CODIGO"); }, qs({"000001", "000002", "000003", "000004", "000005", "000006"})},
      {"scoped tag", [&] { c.setOrder("GRUPO"); c.setScope(Value::ofChar("002")); }, qs({"000004", "000005"})},
      {"descending, scoped",
       [&] { c.setOrder("DESCOD"); c.setScope(Value::ofChar("000004"), Value::ofChar("000002")); },
       qs({"000004", "000003", "000002"})},
      {"record order", [&] { c.setOrder(0); }, qs({"000005", "000001", "000004", "000003", "000002", "000006"})},
      {"filtered",
       [&] {
         c.setOrder("NOMBRE");
         c.setFilter("ACTIVO");
       },
       qs({"000003", "000004", "000005", "000006"})},
      {"empty scope",
       [&] {
         c.clearFilter();
         c.setOrder("GRUPO");
         c.setScope(Value::ofChar("009"));
       },
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.set();
    c.goTop();
    m.refresh();
    EXPECT_EQ(modelRows(m), walk(c));
    EXPECT_EQ(toList(column(m, 0)), k.codes);
    // The cursor stays where the window left it.
    EXPECT_EQ(m.rowOfCursor(), k.codes.isEmpty() ? -1 : 0);
  }
}

TEST(CursorModel, FollowsScopeAppendAndDeleteThroughAnotherCursor) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& pane = ws.open("PARCELAS", "PARCELAS");
  Cursor& other = ws.open("PARCELAS2", "PARCELAS");
  pane.setOrder("GRUPO");
  pane.setScope(Value::ofChar("001"));
  pane.goTop();
  pane.skip();  // on 000002
  CursorModel m(Alias(ws, "PARCELAS"));
  m.setColumns(plotColumns());
  EXPECT_EQ(toList(column(m, 0)), qs({"000001", "000002", "000003"}));
  EXPECT_EQ(m.rowOfCursor(), 1);
  EXPECT_EQ(m.footerText(2), "0,30");  // 0.10 + 0.00 + 0.20, not 0.30000000000000004

  // A new row of the scope, added elsewhere, takes its place in key order.
  other.append(valuesOf({"000000", "Nueva", "001", 5, Date::fromYmd(2024, 1, 2), true}));
  other.append(valuesOf({"000007", "Fuera", "004", 5, Date::fromYmd(2024, 1, 2), true}));
  m.refresh();
  EXPECT_EQ(toList(column(m, 0)), qs({"000000", "000001", "000002", "000003"}));
  EXPECT_EQ(pane.trimmed("CODIGO"), "000002");  // refresh leaves the window's cursor alone
  EXPECT_EQ(m.rowOfCursor(), 2);
  EXPECT_EQ(m.footerText(2), "5,30");

  // A row that changes key leaves the scope; a deleted one vanishes.
  other.setOrder("CODIGO");
  ASSERT_TRUE(other.seek(QStringLiteral("000003")));
  other.put("GRUPO", QStringLiteral("002"));
  ASSERT_TRUE(other.seek(QStringLiteral("000001")));
  other.markDeleted();
  m.refresh();
  EXPECT_EQ(toList(column(m, 0)), qs({"000000", "000002"}));

  // A changed value shows once the event loop turns, without a call from the window.
  ASSERT_TRUE(other.seek(QStringLiteral("000002")));
  other.put("NOMBRE", QStringLiteral("Almendros viejos"));
  EXPECT_EQ(m.displayText(1, 1), "Almendros");  // what was read before
  QCoreApplication::processEvents();
  EXPECT_EQ(m.displayText(1, 1), "Almendros viejos");

  // Another scope.
  pane.setScope(Value::ofChar("002"));
  pane.goTop();
  m.refresh();
  EXPECT_EQ(toList(column(m, 0)), qs({"000003", "000004", "000005"}));
  EXPECT_EQ(m.footerText(2), "30,50");
}

AGRO_CHILD(grid_append_plot) {
  Workspace ws(args.at(0));
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.append(valuesOf({args.at(1), "De otro puesto", "001", 1, Date::fromYmd(2024, 5, 5), true}));
  ws.closeAll();
  return 0;
}

TEST(CursorModel, RowsAnotherProgramAddsShowOnRefresh) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  CursorModel m(Alias(ws, "PARCELAS"));
  m.setColumns(plotColumns());
  ASSERT_EQ(m.rowCount(), 6);
  EXPECT_EQ(m.displayText(5, 0), "000006");  // pages of the index now cached here
  ASSERT_EQ(testsupport::runChildren("grid_append_plot", {{dir.path().string(), "000035"}}), std::vector<int>{0});
  m.refresh();
  EXPECT_EQ(toList(column(m, 0)), qs({"000001", "000002", "000003", "000004", "000005", "000006", "000035"}));
  EXPECT_EQ(m.displayText(6, 1), "De otro puesto");
}

// A 100,000-row table: the count and any row's record come from the index; only the rows
// asked for are read.
TEST(CursorModel, KeyPositionsOnALargeTableWithoutReadingIt) {
  constexpr int kRows = 100000;
  testsupport::TempDir dir;
  {
    std::vector<int> codes(kRows);
    std::iota(codes.begin(), codes.end(), 0);
    std::shuffle(codes.begin(), codes.end(), std::mt19937(5));
    std::vector<Plot> rows;
    rows.reserve(kRows);
    for (int code : codes) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%06d", code);
      rows.push_back({buf, "Parcela " + std::to_string(code), "001", code / 100.0, Date{}, true});
    }
    makePlots(dir, rows);
  }
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  CursorModel m(Alias(ws, "PARCELAS"));
  m.setColumns({GridColumn::field("Núm.", "CODIGO", 50), GridColumn::field("Nombre", "NOMBRE", 200),
                GridColumn::field("Importe", "IMPORTE", 80, "@E 9,999.99").withFooter(Footer::Count)});
  ASSERT_EQ(m.rowCount(), kRows);

  for (int row : {0, 1, 49999, 73456, 12, 99999, 73457})
    EXPECT_EQ(m.displayText(row, 1), QString("Parcela %1").arg(row));
  EXPECT_LT(m.recordReads(), 500u);

  // The grid and the cursor meet by key position both ways.
  ASSERT_TRUE(m.positionCursor(88888));
  EXPECT_EQ(c.trimmed("CODIGO"), "088888");
  ASSERT_TRUE(c.seek(QStringLiteral("031415")));
  EXPECT_EQ(m.rowOfCursor(), 31415);

  // Scoped and descending: positions count from the scope's first key in the tag's direction.
  c.setOrder("DESCOD");
  c.setScope(Value::ofChar("05"));
  c.goTop();
  m.refresh();
  ASSERT_EQ(m.rowCount(), 10000);
  EXPECT_EQ(m.displayText(0, 0), "059999");
  EXPECT_EQ(m.displayText(1234, 0), "058765");
  EXPECT_EQ(m.displayText(9999, 0), "050000");
  EXPECT_EQ(m.rowOfCursor(), 0);

  // A grid on it, scrolled to the end, reads a few screens, not the table.
  c.setOrder("CODIGO");
  c.goTop();
  DataGrid grid;
  grid.resize(500, 300);
  grid.setCursorModel(&m);
  ESTILO(grid);
  grid.show();
  const uint64_t before = m.recordReads();
  grid.scrollToBottom();
  QApplication::processEvents();
  grid.repaint();
  EXPECT_EQ(m.rowCount(), kRows);
  EXPECT_LT(m.recordReads() - before, 1000u);
  EXPECT_EQ(grid.rowAt(grid.viewport()->height() - 2), kRows - 1);
}

TEST(CursorModel, SelectionKeepsTheUsersOrder) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  CursorModel m(Alias(ws, "PARCELAS"));
  m.setColumns(plotColumns());
  const uint32_t r3 = m.recnoAt(3), r2 = m.recnoAt(2);
  EXPECT_TRUE(m.toggleSelection(3));
  EXPECT_TRUE(m.toggleSelection(0));
  EXPECT_TRUE(m.toggleSelection(2));
  EXPECT_FALSE(m.toggleSelection(0));
  EXPECT_EQ(m.selection(), (std::vector<uint32_t>{r3, r2}));
  EXPECT_TRUE(m.data(m.index(2, 0), CursorModel::SelectedRole).toBool());

  // Record numbers, so a new order keeps the same plots selected.
  c.setOrder("NOMBRE");
  m.refresh();
  EXPECT_EQ(m.selection(), (std::vector<uint32_t>{r3, r2}));
  for (int r = 0; r < m.rowCount(); ++r)
    EXPECT_EQ(m.data(m.index(r, 0), CursorModel::SelectedRole).toBool(), m.recnoAt(r) == r3 || m.recnoAt(r) == r2);

  m.selectAll();  // the rest follow in grid order
  ASSERT_EQ(m.selection().size(), 6u);
  EXPECT_EQ(m.selection()[0], r3);
  EXPECT_EQ(m.selection()[1], r2);
  std::vector<uint32_t> rest(m.selection().begin() + 2, m.selection().end());
  std::vector<uint32_t> expected;
  for (uint32_t r : modelRows(m))
    if (r != r3 && r != r2) expected.push_back(r);
  EXPECT_EQ(rest, expected);
  m.clearSelection();
  EXPECT_TRUE(m.selection().empty());
}

// A number on screen shows the decimal comma whatever picture its column has, or none: a grid
// never shows "0.10" beside another showing "0,10". The picture's places and thousands stay.
TEST(CursorModel, NumbersShowTheDecimalCommaWhateverThePicture) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  const auto doubled = [](const RowView& r) { return Value::ofNum(r.num("IMPORTE") * 2); };
  const struct {
    GridColumn column;
    QStringList cells;
    const char* sum;
  } cases[] = {
      {GridColumn::field("Sin", "IMPORTE"), qs({"0,10", "0,00", "0,20", "20,20", "10,10", "1,00"}), "31,60"},
      {GridColumn::field("Punto", "IMPORTE", 60, "999.9999"), qs({"0,1000", "0,0000", "0,2000", "20,2000", "10,1000", "1,0000"}),
       "31,6000"},
      {GridColumn::field("Miles", "IMPORTE*1000", 60, "9,999,999.9"),
       qs({"100,0", "0,0", "200,0", "20.200,0", "10.100,0", "1.000,0"}), "31.600,0"},
      {GridColumn::field("Europea", "IMPORTE", 60, "@E 9,999.99"), qs({"0,10", "0,00", "0,20", "20,20", "10,10", "1,00"}), "31,60"},
      {GridColumn::field("Cero", "IMPORTE", 60, "@Z 999.99"), qs({"0,10", "", "0,20", "20,20", "10,10", "1,00"}), "31,60"},
      {GridColumn::computed("Calculada", doubled, 60), qs({"0,2", "0", "0,4", "40,4", "20,2", "2"}), "63,2"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.column.header.toStdString());
    CursorModel m(Alias(ws, "PARCELAS"));
    GridColumn col = k.column;
    m.setColumns({col.withFooter(Footer::Sum)});
    EXPECT_EQ(toList(column(m, 0)), k.cells);
    EXPECT_EQ(m.footerText(0), QString::fromLatin1(k.sum));
  }
}

TEST(CursorModel, ColumnsPicturesColoursAndFooters) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  CursorModel m(Alias(ws, "PARCELAS"));
  QPixmap mark(8, 8);
  mark.fill(Qt::red);
  m.setColumns({GridColumn::field("Núm.", "CODIGO", 40).withFooter(Footer::Count),
                GridColumn::field("Nombre", "TRIM(NOMBRE) + '*'", 120),
                GridColumn::computed("Doble", [](const RowView& r) { return Value::ofNum(r.num("IMPORTE") * 2); }, 60,
                                     "@E 9,999.99")
                    .right()
                    .withFooter(Footer::Sum),
                GridColumn::field("Fecha", "FECHA", 70), GridColumn::field("Activo", "ACTIVO", 20),
                GridColumn::image("S", [&](const RowView& r) { return r.logical("ACTIVO") ? mark : QPixmap(); })});
  m.setRowColors([](const RowView& r) {
    return RowColors{Qt::black, r.keyNo() % 2 ? QColor(0xE6, 0xE6, 0xE6) : QColor(0xBE, 0xD7, 0xBE)};
  });
  EXPECT_EQ(toList(column(m, 1)),
            qs({"Viña Alta*", "Almendros*", "Cereal Peña*", "Huerta*", "Olivar Núñez*", "Secano*"}));
  EXPECT_EQ(toList(column(m, 2)), qs({"0,20", "0,00", "0,40", "40,40", "20,20", "2,00"}));
  EXPECT_EQ(m.displayText(0, 3), "15-03-2024");
  EXPECT_EQ(m.displayText(1, 3), "");  // an empty date shows blank
  EXPECT_EQ(m.displayText(1, 4), "F");
  EXPECT_EQ(m.data(m.index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(m.data(m.index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_TRUE(m.data(m.index(2, 5), Qt::DecorationRole).canConvert<QPixmap>());
  EXPECT_FALSE(m.data(m.index(1, 5), Qt::DecorationRole).isValid());
  EXPECT_EQ(m.data(m.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(0xE6, 0xE6, 0xE6));
  EXPECT_EQ(m.data(m.index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(0xBE, 0xD7, 0xBE));
  EXPECT_EQ(m.footerText(0), "6");
  EXPECT_EQ(m.footerText(2), "63,20");
  EXPECT_EQ(m.footerText(1), "");

  // A text field on its own shows as stored, accents decoded and trailing blanks dropped;
  // roles the model does not answer are empty.
  m.addColumn(GridColumn::field("Nombre", "NOMBRE", 120));
  EXPECT_EQ(toList(column(m, 6)), qs({"Viña Alta", "Almendros", "Cereal Peña", "Huerta", "Olivar Núñez", "Secano"}));
  EXPECT_FALSE(m.data(m.index(0, 6), Qt::FontRole).isValid());
  EXPECT_FALSE(m.data(m.index(0, 6), Qt::DecorationRole).isValid());

  // A column on a field the table lacks stays blank instead of failing.
  m.addColumn(GridColumn::field("Nada", "NOEXISTE", 20));
  EXPECT_EQ(m.displayText(0, 7), "");
  EXPECT_FALSE(m.lastError().isEmpty());

  // A text field with blanks around it (read from its bytes, not evaluated) shows as the
  // expression evaluated would, a blank field blank.
  c.append({{"CODIGO", Value::ofChar("000007")}});
  for (const std::string e : {"' '+NOMBRE+' '", "' '+TRIM(NOMBRE)+' '", "' '+nombre"}) {
    m.addColumn(GridColumn::field("Con blancos", e, 120));
    m.addColumn(GridColumn::field("Evaluada", e + "+''", 120));
    const int k = m.columnCountTotal();
    EXPECT_EQ(toList(column(m, k - 2)), toList(column(m, k - 1))) << e;
    EXPECT_EQ(m.displayText(0, k - 2), " Viña Alta") << e;
    EXPECT_EQ(m.displayText(6, k - 2), "") << e;
  }
  // Numbers read from their bytes (STR() of a field, a field through a picture) show as they
  // would evaluated, whatever form another program stored them in.
  const char* stored[] = {"   01.50", "     1.5", "        ", "   -0.00", "  -12.30", " 1234.56", "    0.07"};
  for (uint32_t recno = 1; recno <= 7; ++recno) {
    std::string rec;
    c.table().read(recno, rec);
    const std::string_view field = c.table().dbf().rawField(rec, 3);
    const std::string bytes = std::string("  ") + stored[recno - 1];
    rec.replace(static_cast<size_t>(field.data() - rec.data()), field.size(), bytes);
    ASSERT_TRUE(c.table().lock(recno));
    c.table().write(recno, rec);
    c.table().unlock(recno);
  }
  m.refresh();
  for (const auto& [shown, evaluated] : std::vector<std::pair<GridColumn, GridColumn>>{
           {GridColumn::field("S", "STR(IMPORTE,10,2)"), GridColumn::field("E", "STR(IMPORTE,10,2)+''")},
           {GridColumn::field("S", "' '+STR(IMPORTE,12,2)+' '"), GridColumn::field("E", "' '+STR(IMPORTE,12,2)+' '+''")},
           {GridColumn::field("S", "STR(IMPORTE,10,1)"), GridColumn::field("E", "STR(IMPORTE,10,1)+''")},
           {GridColumn::field("S", "IMPORTE", 60, "@E 9,999.99"),
            GridColumn::computed("E", [](const RowView& r) { return Value::ofNum(r.num("IMPORTE")); }, 60, "@E 9,999.99")}}) {
    m.addColumn(shown);
    m.addColumn(evaluated);
    const int k = m.columnCountTotal();
    EXPECT_EQ(toList(column(m, k - 2)), toList(column(m, k - 1))) << shown.expression;
  }
  EXPECT_EQ(m.displayText(5, m.columnCountTotal() - 2), "1.234,56");

  // So does a grid whose table was closed.
  ws.close("PARCELAS");
  m.refresh();
  EXPECT_EQ(m.rowCount(), 0);
}

TEST(DataGrid, EstiloLook) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  CursorModel m(Alias(ws, "PARCELAS"));
  m.setColumns(plotColumns());
  QWidget window;
  DataGrid grid(&window);
  QLineEdit other(&window);
  grid.setGeometry(0, 0, 420, 260);
  other.setGeometry(0, 270, 100, 20);
  grid.setCursorModel(&m);
  ESTILO(grid);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(grid.frozenColumns(), 2);
  EXPECT_TRUE(grid.footerVisible());
  EXPECT_EQ(grid.currentRow(), 0);

  auto pixel = [&](QPoint at) { return grid.grab().toImage().pixelColor(at); };
  // A point of the current row away from its text: the name column's right end.
  const QRect cell = grid.visualRect(m.index(0, 1));
  const QPoint rowPoint = grid.viewport()->mapTo(&grid, QPoint(cell.right() - 4, cell.center().y()));

  other.setFocus();
  QApplication::processEvents();
  ASSERT_FALSE(grid.hasFocus());
  EXPECT_EQ(pixel(rowPoint), QColor(255, 248, 220));  // cornsilk while unfocused
  grid.setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(grid.hasFocus());
  EXPECT_EQ(pixel(rowPoint), grid.palette().color(QPalette::Active, QPalette::Highlight));

  // Header bands: silver at the top, white at 0.3 of the height.
  QHeaderView* hh = grid.horizontalHeader();
  const QPoint headerTop = hh->mapTo(&grid, QPoint(hh->sectionPosition(2) + 20, 0));
  const QPoint headerBand = hh->mapTo(&grid, QPoint(hh->sectionPosition(2) + 20, hh->height() * 3 / 10));
  EXPECT_TRUE(near(pixel(headerTop), QColor(197, 197, 197))) << pixel(headerTop).name().toStdString();
  EXPECT_GT(pixel(headerBand).red(), 240);
  // Amber while the mouse holds a header down.
  const QPoint inHeader(hh->sectionViewportPosition(2) + 20, hh->height() / 2);
  const QPoint headerLow =
      hh->mapTo(&grid, QPoint(hh->sectionPosition(2) + hh->sectionSize(2) - 4, hh->height() * 8 / 10));  // no text
  EXPECT_EQ(pixel(headerLow), QColor(197, 197, 197));
  QTest::mousePress(hh->viewport(), Qt::LeftButton, {}, inHeader);
  EXPECT_EQ(pixel(headerLow), QColor(251, 224, 142));
  QTest::mouseRelease(hh->viewport(), Qt::LeftButton, {}, inHeader);
  EXPECT_EQ(pixel(headerLow), QColor(197, 197, 197));

  // Dividers run to the bottom of the grid, below the last row.
  const int x = grid.viewport()->mapTo(&grid, QPoint(grid.columnViewportPosition(1) + grid.columnWidth(1) - 1, 0)).x();
  const int below = grid.viewport()->mapTo(&grid, QPoint(0, grid.viewport()->height() - 3)).y();
  ASSERT_GT(grid.viewport()->height() - 3, grid.rowViewportPosition(5) + grid.rowHeight(5));
  EXPECT_EQ(pixel(QPoint(x, below)), QColor(Qt::black));

  EXPECT_EQ(m.footerText(2), "31,60");

  // Scrolling sideways leaves the first two columns in place.
  grid.setColumnWidth(3, 900);
  QApplication::processEvents();
  grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
  QApplication::processEvents();
  const QPoint codeCell = grid.viewport()->mapTo(&grid, QPoint(5, grid.rowViewportPosition(0) + 3));
  QWidget* under = grid.childAt(codeCell);
  ASSERT_NE(under, nullptr);
  auto* frozenView = qobject_cast<QTableView*>(under->parentWidget());
  ASSERT_NE(frozenView, nullptr);
  EXPECT_NE(frozenView, &grid);
  EXPECT_EQ(frozenView->indexAt(under->mapFrom(&grid, codeCell)).column(), 0);

  // The footer row takes the bottom of the grid: scrolled to the end, the last row shows whole
  // above it.
  grid.resize(420, 110);
  QApplication::processEvents();
  grid.scrollToBottom();
  QApplication::processEvents();
  const QRect vg = grid.viewport()->geometry();
  EXPECT_LE(grid.rowViewportPosition(5) + grid.rowHeight(5), vg.height());
  EXPECT_GE(grid.rowViewportPosition(5) + grid.rowHeight(5), vg.height() - 2);
  EXPECT_LE(vg.bottom() + hh->sizeHint().height(), grid.height() - grid.frameWidth());
  const QImage shot = grid.grab().toImage();
  const QPoint footerTop(vg.left() + 5, vg.bottom() + 2);
  EXPECT_TRUE(near(shot.pixelColor(footerTop), QColor(197, 197, 197), 12))  // the footer's first band
      << shot.pixelColor(footerTop).name().toStdString();

  // A one-column grid takes the look too: everything it has is frozen.
  CursorModel one(Alias(ws, "PARCELAS"));
  one.setColumns({GridColumn::field("Núm.", "CODIGO", 50)});
  DataGrid small;
  small.setCursorModel(&one);
  ESTILO(small);
  EXPECT_EQ(small.frozenColumns(), 1);
  EXPECT_FALSE(small.footerVisible());
}

TEST(DataGrid, KeysRowsAndSorting) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  CursorModel m(Alias(ws, "PARCELAS"));
  auto columns = plotColumns();
  columns[1].sortBy("NOMBRE");
  columns[0].sortBy("CODIGO");
  m.setColumns(columns);
  DataGrid grid;
  grid.resize(420, 260);
  grid.setCursorModel(&m);
  ESTILO(grid);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.setFocus();
  QSignalSpy moved(&grid, &DataGrid::rowChanged);
  QSignalSpy edit(&grid, &DataGrid::editRequested);
  QSignalSpy toggled(&grid, &DataGrid::selectionToggled);

  // Moving in the grid moves the cursor.
  QTest::keyClick(&grid, Qt::Key_Down);
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(grid.currentRow(), 2);
  EXPECT_EQ(c.trimmed("CODIGO"), "000003");
  ASSERT_EQ(moved.count(), 2);
  EXPECT_EQ(moved.last().at(0).toInt(), 2);

  // Letters are not the view's to search with.
  QTest::keyClick(&grid, 'V');
  EXPECT_EQ(grid.currentRow(), 2);

  QTest::keyClick(&grid, Qt::Key_Return);
  ASSERT_EQ(edit.count(), 1);
  EXPECT_EQ(edit.last().at(0).toInt(), 2);
  QTest::keyClick(&grid, Qt::Key_Space);
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_TRUE(toggled.last().at(1).toBool());
  EXPECT_EQ(m.selection(), std::vector<uint32_t>{c.recno()});

  // The window moves the cursor; the grid follows without telling the window back.
  ASSERT_TRUE(c.seek(QStringLiteral("000005")));
  grid.syncToCursor();
  EXPECT_EQ(grid.currentRow(), 4);
  EXPECT_EQ(moved.count(), 2);

  // Clicking a header with a tag orders by it and stays on the same record.
  QHeaderView* hh = grid.horizontalHeader();
  const uint32_t before = c.recno();
  QTest::mouseClick(hh->viewport(), Qt::LeftButton, {}, QPoint(hh->sectionViewportPosition(1) + 10, hh->height() / 2));
  EXPECT_EQ(c.order(), c.table().tagIndex("NOMBRE") + 1);
  EXPECT_EQ(m.sortColumn(), 1);
  EXPECT_EQ(c.recno(), before);
  EXPECT_EQ(toList(column(m, 1)),
            qs({"Almendros", "Cereal Peña", "Huerta", "Olivar Núñez", "Secano", "Viña Alta"}));
  EXPECT_EQ(grid.currentRow(), 3);
  // A header without a tag leaves the order.
  QTest::mouseClick(hh->viewport(), Qt::LeftButton, {}, QPoint(hh->sectionViewportPosition(2) + 10, hh->height() / 2));
  EXPECT_EQ(m.sortColumn(), 1);

  // Rows added and removed keep the widths the user dragged, and the current row.
  grid.setColumnWidth(1, 150);
  Cursor& other = ws.open("OTRA", "PARCELAS");
  other.append(valuesOf({"000009", "Zarzal", "001", 1, Date{}, true}));
  grid.refresh();
  EXPECT_EQ(m.rowCount(), 7);
  EXPECT_EQ(grid.columnWidth(1), 150);
  EXPECT_EQ(grid.currentRow(), 3);
  other.markDeleted();
  ASSERT_TRUE(other.seek(QStringLiteral("000001")));
  other.markDeleted();
  grid.refresh();
  EXPECT_EQ(m.rowCount(), 5);
  EXPECT_EQ(grid.columnWidth(1), 150);
  EXPECT_EQ(grid.currentRow(), 3);  // Olivar Núñez, after Almendros, Cereal Peña, Huerta
}

// Columns fitted to what a grid shows while it has no rows are fitted again when the first rows
// come: names and dates are not left cut until the window is opened again. Once fitted on
// rows, a width the user set stays.
TEST(DataGrid, ColumnsFittedWhileEmptyFitAgainWhenRowsCome) {
  testsupport::TempDir dir;
  makePlots(dir, {});
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  CursorModel m(Alias(ws, "PARCELAS"));
  m.setColumns(plotColumns());
  DataGrid grid;
  grid.resize(700, 260);
  grid.setCursorModel(&m);
  ESTILO(grid);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.fitColumnsToContents([](int, int needed) { return needed + 8; });
  const int emptyWidth = grid.columnWidth(1);

  const QString name = QStringLiteral("Olivar de regadío junto al río");
  c.append(valuesOf({"000001", name.toStdString(), "001", 12.5, Date::fromYmd(2024, 5, 5), true}));
  m.refresh();
  EXPECT_GE(grid.columnWidth(1), grid.fontMetrics().horizontalAdvance(name));
  EXPECT_GT(grid.columnWidth(1), emptyWidth);

  grid.setColumnWidth(1, 120);  // the user narrows it
  c.append(valuesOf({"000002", "Otra", "001", 1, Date::fromYmd(2024, 5, 6), true}));
  m.refresh();
  EXPECT_EQ(grid.columnWidth(1), 120);
}

TEST(DataGrid, ExportsTheRowsToAWorkbook) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("GRUPO");
  c.setScope(Value::ofChar("001"));
  CursorModel m(Alias(ws, "PARCELAS"));
  auto columns = plotColumns();
  columns.push_back(GridColumn::field("Activo", "ACTIVO", 20));
  columns.push_back(GridColumn::image("S", [](const RowView&) { return QPixmap(); }));
  m.setColumns(columns);
  const QString path = QString::fromStdString(dir.file("parcelas.xlsx"));
  exportXlsx(m, path, QStringLiteral("PARCELAS"));

  const QString xml = QString::fromUtf8(zipEntry(path, "xl/worksheets/sheet1.xml"));
  ASSERT_FALSE(xml.isEmpty());
  // Header, then the scope's rows in grid order, then the footer's sum.
  EXPECT_TRUE(xml.contains("<c r=\"B1\" s=\"1\" t=\"inlineStr\"><is><t>Nombre</t></is></c>")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<c r=\"A2\" t=\"inlineStr\"><is><t>000001</t></is></c>"));
  EXPECT_TRUE(xml.contains("<c r=\"B2\" t=\"inlineStr\"><is><t>Viña Alta</t></is></c>"));
  EXPECT_TRUE(xml.contains("<c r=\"B4\" t=\"inlineStr\"><is><t>Cereal Peña</t></is></c>"));
  EXPECT_TRUE(xml.contains(QRegularExpression("<c r=\"C2\" s=\"\\d+\"><v>0.1</v></c>")));
  EXPECT_TRUE(xml.contains(QRegularExpression("<c r=\"D2\" s=\"\\d+\"><v>45366</v></c>")));  // 15-03-2024
  EXPECT_FALSE(xml.contains("r=\"D3\""));                                                     // empty date: no cell
  EXPECT_TRUE(xml.contains("<c r=\"E2\" t=\"b\"><v>0</v></c>"));
  EXPECT_TRUE(xml.contains(QRegularExpression("<c r=\"C5\" s=\"\\d+\"><v>0.3</v></c>")));
  EXPECT_FALSE(xml.contains("r=\"F1\""));  // picture columns are left out
  EXPECT_FALSE(xml.contains("r=\"A6\""));

  // A file that cannot be written is an error naming it.
  const QString bad = QString::fromStdString(dir.file("no/such/folder/x.xlsx"));
  try {
    exportXlsx(m, bad);
    FAIL() << "no error";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("x.xlsx"), std::string::npos) << e.what();
  }
}
