#include "platform/report/column_report.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "platform/db/cursor.h"
#include "platform/db/file.h"
#include "platform/db/table.h"
#include "platform/text/codepage.h"
#include "report_testing.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::report;
using platform::expr::Value;

namespace {

struct Rec {
  QString group, sub, name;
  double qty;
};

const TextItem* findText(const Page& p, const QString& s) {
  for (const auto& it : p.items)
    if (const auto* t = std::get_if<TextItem>(&it); t && t->text == s) return t;
  return nullptr;
}

// The texts printed on the same line as `label` (same page and top), left to right.
QStringList lineWith(const Document& d, const QString& label) {
  for (const Page& p : d.pages)
    if (const TextItem* at = findText(p, label)) {
      std::vector<const TextItem*> same;
      for (const auto& it : p.items)
        if (const auto* t = std::get_if<TextItem>(&it); t && std::fabs(t->anchor.y() - at->anchor.y()) < 1e-6)
          same.push_back(t);
      std::stable_sort(same.begin(), same.end(),
                       [](auto* a, auto* b) { return a->anchor.x() < b->anchor.x(); });
      QStringList out;
      for (auto* t : same) out << t->text;
      return out;
    }
  return {};
}

// A report over `items`: name, quantity ("@E 9,999.99", totalled) and ten times the quantity
// ("@E 999,999", totalled).
ColumnReport itemReport(const std::vector<Rec>& items, int& i) {
  ColumnReport r;
  r.name = QStringLiteral("Listado de prueba");
  r.headerLines = {{QStringLiteral("Cabecera"), Font::arial(14, true), Align::Center}};
  r.titleLines = {{QStringLiteral("Título"), Font::arial(12, true), Align::Left}};
  r.footerLines = {pageFooter()};
  r.columns = {Column::of(QStringLiteral("Nombre"), [&] { return CellValue(items[i].name); }, 20),
               Column::of(QStringLiteral("Cant."), [&] { return CellValue(items[i].qty); }, 8, Align::Right,
                          QStringLiteral("@E 9,999.99"), true),
               Column::of(QStringLiteral("Importe"), [&] { return CellValue(items[i].qty * 10); }, 8,
                          Align::Right, QStringLiteral("@E 999,999"), true)};
  return r;
}

Group groupBy(std::function<QString()> key, const QString& header, const QString& footer) {
  Group g;
  g.key = std::move(key);
  g.header = [header](const QString& k) { return header + k; };
  g.footer = [footer](const QString& k) { return footer + k; };
  return g;
}

QStringList allTexts(const Document& d) {
  QStringList out;
  for (const Page& p : d.pages) out << p.texts();
  return out;
}

double parseEuro(QString s) { return s.remove(u'.').replace(u',', u'.').toDouble(); }

}  // namespace

TEST(ColumnReport, NestedGroupsCloseInnerFirstAndCarrySubtotals) {
  // B/y follows A/y: the inner key is unchanged but the outer group closes, so the inner one
  // must close and reopen too.
  const std::vector<Rec> items = {{"A", "x", "uno", 1.5}, {"A", "x", "dos", 2}, {"A", "y", "tres", 3},
                                   {"B", "y", "cuatro", 4}, {"B", "y", "cinco", -0.25}};
  int i = 0;
  ColumnReport r = itemReport(items, i);
  r.groups = {groupBy([&] { return items[i].group; }, QStringLiteral("Grupo "), QStringLiteral("Total grupo ")),
              groupBy([&] { return items[i].sub; }, QStringLiteral("Sub "), QStringLiteral("Total sub "))};
  const Document d = r.build(listRows(static_cast<int>(items.size()), i));

  ASSERT_EQ(d.pages.size(), 1u);
  const QStringList expected = {
      "Cabecera", "Título", "Nombre", "Cant.", "Importe",
      "Grupo A", "Sub x", "uno", "1,50", "15", "dos", "2,00", "20", "Total sub x", "3,50", "35",
      "Sub y", "tres", "3,00", "30", "Total sub y", "3,00", "30", "Total grupo A", "6,50", "65",
      "Grupo B", "Sub y", "cuatro", "4,00", "40", "cinco", "-0,25", "-3", "Total sub y", "3,75", "38",
      "Total grupo B", "3,75", "38", "Total general", "10,25", "103", "Página:   1"};
  EXPECT_EQ(d.pages[0].texts(), expected);
  EXPECT_EQ(d.name, QStringLiteral("Listado de prueba"));
}

// A group's header longer than the table goes on over more lines inside the table's frame: a
// seller's tax number at its end is never left past the paper's edge.
TEST(ColumnReport, AGroupHeaderLongerThanTheTableWrapsInsideIt) {
  const std::vector<Rec> items = {{"A", "", "uno", 1}, {"A", "", "dos", 2}, {"B", "", "tres", 3}};
  const QString seller = QStringLiteral(" Producto : SULFATO COBRE20 - 16.223   Lote :  L2432-0417  Adquirido el 05-09-2023 a "
                                        "DISTRIBUCIONES AGRICOLAS SUBBETICA SL - B14556677");
  int i = 0;
  ColumnReport r = itemReport(items, i);
  r.cellFrames = true;
  Group g;
  g.key = [&] { return items[i].group; };
  g.header = [&](const QString& k) { return k == QStringLiteral("A") ? seller : QStringLiteral("Grupo ") + k; };
  r.groups = {g};
  const Document d = r.build(listRows(static_cast<int>(items.size()), i));
  ASSERT_EQ(d.pages.size(), 1u);
  double tableLeft = 1e9, tableRight = -1e9;
  for (const auto& it : d.pages[0].items)
    if (const auto* b = std::get_if<BoxItem>(&it)) tableLeft = std::min(tableLeft, b->rect.left()), tableRight = std::max(tableRight, b->rect.right());
  const TextItem* first = findText(d.pages[0], QStringLiteral("uno"));
  ASSERT_TRUE(first);
  QStringList headerWords;
  double lastTop = -1;
  for (const auto& it : d.pages[0].items) {
    const auto* t = std::get_if<TextItem>(&it);
    if (!t || t->anchor.y() >= first->anchor.y() || !seller.contains(t->text) || t->text.trimmed().isEmpty()) continue;
    EXPECT_GE(t->anchor.x(), tableLeft);
    EXPECT_LE(t->anchor.x() + TextMetrics::width(t->font, t->text), tableRight + 1e-9) << t->text.toStdString();
    EXPECT_GT(t->anchor.y(), lastTop);  // each part on a line of its own, below the one before
    lastTop = t->anchor.y();
    headerWords += t->text.split(u' ', Qt::SkipEmptyParts);
  }
  EXPECT_EQ(headerWords, seller.split(u' ', Qt::SkipEmptyParts));
  // The rows follow below the whole header; a header that fits stays on one line.
  EXPECT_GT(first->anchor.y(), lastTop);
  EXPECT_TRUE(findText(d.pages[0], QStringLiteral("Grupo B")));
}

// Headings wider than the paper (a long holder's name in them) print smaller on their line,
// within the paper; those that fit keep their size.
TEST(ColumnReport, AHeadingWiderThanThePaperPrintsSmallerWithinIt) {
  const std::vector<Rec> items = {{"A", "", "uno", 1}};
  const QString longName = QStringLiteral("Operador : SOCIEDAD COOPERATIVA ANDALUZA NUESTRA SEÑORA DE LOS REMEDIOS Y SAN ISIDRO "
                                          "LABRADOR DE LA CAMPIÑA ALTA  -  Núm. R.O.P.O. :  1402/CO/S");
  for (const Align a : {Align::Left, Align::Center, Align::Right}) {
    int i = 0;
    ColumnReport r = itemReport(items, i);
    r.headerLines = {{longName, Font::arial(16, true), a}, {QStringLiteral("Corto"), Font::arial(16, true), a}};
    const Document d = r.build(listRows(static_cast<int>(items.size()), i));
    ASSERT_EQ(d.pages.size(), 1u);
    const double paper = d.pages[0].size().width();
    const TextItem* heading = findText(d.pages[0], longName);
    ASSERT_TRUE(heading);
    EXPECT_LT(heading->font.pointSize, 16);
    const double left = heading->width > 0 && a != Align::Left
                            ? heading->anchor.x() + (a == Align::Right ? heading->width - TextMetrics::width(heading->font, longName)
                                                                       : (heading->width - TextMetrics::width(heading->font, longName)) / 2)
                            : heading->anchor.x();
    EXPECT_GE(left, 0);
    EXPECT_LE(left + TextMetrics::width(heading->font, longName), paper + 1e-9);
    const TextItem* shortOne = findText(d.pages[0], QStringLiteral("Corto"));
    ASSERT_TRUE(shortOne);
    EXPECT_EQ(shortOne->font.pointSize, 16);
  }
}

TEST(ColumnReport, PageBreaksRepeatHeadingsAndTotalEachPage) {
  // 40 groups of 1 to 3 rows over several pages. Rows are taller than group headers, so a
  // header alone would fit at the foot of some page: it must move on with its first row.
  std::vector<Rec> items;
  for (int g = 0; g < 40; ++g)
    for (int k = 0; k <= g % 3; ++k)
      items.push_back({QStringLiteral("G%1").arg(g, 2, 10, QChar(u'0')), {}, QStringLiteral("fila %1").arg(static_cast<int>(items.size())),
                       1.0 + items.size() % 3});
  int i = 0;
  ColumnReport r = itemReport(items, i);
  for (int extra = 0; extra < 2; ++extra)  // rows of three lines
    r.columns[0].data.push_back([] { return CellValue(QStringLiteral("detalle")); });
  r.pageTotals = true;
  Group g;
  g.key = [&] { return items[i].group; };
  g.header = [](const QString& k) { return QStringLiteral("Grupo ") + k; };
  g.totals = false;
  r.groups = {g};
  const Document d = r.build(listRows(static_cast<int>(items.size()), i));

  ASSERT_GE(d.pages.size(), 3u);
  QStringList rowsSeen;
  double pageTotalSum = 0;
  for (size_t p = 0; p < d.pages.size(); ++p) {
    const QStringList t = d.pages[p].texts();
    SCOPED_TRACE(p);
    ASSERT_GE(t.size(), 6);
    EXPECT_EQ(t.mid(0, 5), (QStringList{"Cabecera", "Título", "Nombre", "Cant.", "Importe"}));
    EXPECT_EQ(t.back(), pageLabel(static_cast<int>(p) + 1));
    // The foot of the page: the page's own total, then the footer.
    const int at = static_cast<int>(t.lastIndexOf(QStringLiteral("Total página")));
    ASSERT_GE(at, 0);
    double rowsSum = 0;
    for (int k = 5; k < at; ++k) {
      if (t[k].startsWith(u"fila")) {
        rowsSeen << t[k];
        rowsSum += parseEuro(t[k + 3]);
      }
      if (t[k].startsWith(u"Grupo")) {
        ASSERT_LT(k + 1, at);
        EXPECT_TRUE(t[k + 1].startsWith(u"fila")) << "group header without its first row: " << t[k].toStdString();
      }
    }
    EXPECT_DOUBLE_EQ(parseEuro(t[at + 1]), rowsSum);
    pageTotalSum += rowsSum;
    // Nothing printed below the footer line.
    const TextItem* footer = findText(d.pages[p], pageLabel(static_cast<int>(p) + 1));
    for (const auto& it : d.pages[p].items)
      if (const auto* ti = std::get_if<TextItem>(&it)) {
        EXPECT_LE(ti->anchor.y(), footer->anchor.y());
      }
  }
  ASSERT_EQ(rowsSeen.size(), static_cast<qsizetype>(items.size()));
  for (size_t k = 0; k < items.size(); ++k) EXPECT_EQ(rowsSeen[k], items[k].name);
  const double grand = std::accumulate(items.begin(), items.end(), 0.0, [](double s, const Rec& it) { return s + it.qty; });
  EXPECT_DOUBLE_EQ(pageTotalSum, grand);
  EXPECT_EQ(lineWith(d, QStringLiteral("Total general")).mid(0, 2),
            (QStringList{"Total general", QStringLiteral("%1,00").arg(grand)}));
}

TEST(ColumnReport, GrandTotalStaysWithTheLastRowsWhenTheFootHasRoom) {
  // From one row to well past a page: the last page always holds rows, its own total and the
  // grand total, all above the footer.
  std::vector<Rec> items;
  for (int n = 0; n < 120; ++n) items.push_back({{}, {}, QStringLiteral("fila %1").arg(n), 1});
  for (size_t n = 1; n <= items.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<Rec> some(items.begin(), items.begin() + static_cast<long>(n));
    int i = 0;
    ColumnReport r = itemReport(some, i);
    r.pageTotals = true;
    const Document d = r.build(listRows(static_cast<int>(some.size()), i));
    const Page& last = d.pages.back();
    const QStringList t = last.texts();
    ASSERT_TRUE(std::any_of(t.begin(), t.end(), [](const QString& s) { return s.startsWith(u"fila"); }))
        << "a last page of totals only, page " << d.pages.size();
    const TextItem* grand = findText(last, QStringLiteral("Total general"));
    const TextItem* page = findText(last, QStringLiteral("Total página"));
    const TextItem* footer = findText(last, pageLabel(static_cast<int>(d.pages.size())));
    ASSERT_TRUE(grand && page && footer);
    EXPECT_LT(page->anchor.y(), grand->anchor.y());
    EXPECT_LT(grand->anchor.y(), footer->anchor.y());
  }
}

TEST(ColumnReport, RowConditionAndEmptySource) {
  const std::vector<Rec> items = {{"", "", "uno", 1}, {"", "", "dos", 2}, {"", "", "tres", 3}};
  int i = 0;
  ColumnReport r = itemReport(items, i);
  r.rowCondition = [&] { return items[i].qty != 2; };
  const Document d = r.build(listRows(3, i));
  EXPECT_FALSE(allTexts(d).contains(QStringLiteral("dos")));
  EXPECT_EQ(lineWith(d, QStringLiteral("Total general")), (QStringList{"Total general", "4,00", "40"}));

  // Nothing to list: titles, headings, zero totals and the page number, on one page.
  const Document empty = r.build(listRows(0, i));
  ASSERT_EQ(empty.pages.size(), 1u);
  EXPECT_EQ(empty.pages[0].texts(),
            (QStringList{"Cabecera", "Título", "Nombre", "Cant.", "Importe", "Total general", "0,00", "0",
                         "Página:   1"}));
}

TEST(ColumnReport, WidthsWrapTextAndWidenNumbersWithoutCutting) {
  const QString longText = QStringLiteral("Sustitución de rodamientos de la sembradora monograno");
  int i = 0;
  ColumnReport r;
  r.columns = {Column::of(QStringLiteral("Concepto"), [&] { return CellValue(longText); }, 10),
               Column::of(QStringLiteral("Cant."), [] { return CellValue(12345678.9); }, 3, Align::Right,
                          QStringLiteral("@E 9,999.99")),
               Column::of(QStringLiteral("Observaciones"), [] { return CellValue(QStringLiteral("sin incidencias")); })};
  const Document d = r.build(listRows(1, i));
  ASSERT_EQ(d.pages.size(), 1u);
  QStringList conceptLines;
  for (const auto& it : d.pages[0].items) {
    const auto* t = std::get_if<TextItem>(&it);
    if (!t) continue;
    if (t->width > 0) {
      EXPECT_LE(TextMetrics::width(t->font, t->text), t->width + 1e-6) << t->text.toStdString();
    }
    if (longText.contains(t->text) && t->text != longText) conceptLines << t->text;
  }
  EXPECT_GE(conceptLines.size(), 3);
  EXPECT_EQ(conceptLines.join(u' '), longText);
  EXPECT_TRUE(allTexts(d).contains(QStringLiteral("12.345.678,90")));
  EXPECT_TRUE(allTexts(d).contains(QStringLiteral("sin incidencias")));  // automatic: one line
  EXPECT_EQ(d.pages[0].orientation, Orientation::Portrait);
}

TEST(ColumnReport, FillRunsOfTotalLabelsShrinkToTheTableAndNoFurther) {
  // Group footers end in a run of dashes or dots as wide as the widest sheet; on a narrower
  // table the run is cut to the longest that fits, and a label ending in text is left whole.
  const QString dashes(300, u'-');
  struct Case {
    QString footer;
    bool shortened;
  } cases[] = {{QStringLiteral("Total ") + dashes, true},
               {QString(300, u'.'), true},
               {QStringLiteral(" Totales ") + dashes + QStringLiteral(" fin"), false},
               {QStringLiteral("Total -"), false}};
  const std::vector<Rec> items = {{"A", "x", "uno", 1}, {"B", "x", "dos", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.footer.left(12).toStdString());
    int i = 0;
    ColumnReport r = itemReport(items, i);
    r.groups = {groupBy([&] { return items[i].group; }, QStringLiteral("Grupo "), QString())};
    r.groups[0].footer = [&c](const QString&) { return c.footer; };
    const Document d = r.build(listRows(static_cast<int>(items.size()), i));
    ASSERT_EQ(d.pages.size(), 1u);
    // The table's span: the shaded heading band of a table without cell frames.
    double tableW = 0;
    for (const auto& it : d.pages[0].items)
      if (const auto* b = std::get_if<BoxItem>(&it); b && !b->outlined && b->fill == QColor(228, 228, 228))
        tableW = b->rect.width();
    ASSERT_GT(tableW, 0);
    const double room = tableW - 2 * 0.09;  // the cell padding either side
    int footers = 0;
    for (const auto& it : d.pages[0].items) {
      const auto* t = std::get_if<TextItem>(&it);
      if (!t || t->text.size() < 3 || !c.footer.startsWith(t->text)) continue;
      ++footers;
      if (!c.shortened) {
        EXPECT_EQ(t->text, c.footer);
        continue;
      }
      EXPECT_TRUE(c.footer.startsWith(t->text));
      EXPECT_LT(t->text.size(), c.footer.size());
      EXPECT_LE(TextMetrics::width(t->font, t->text), room + 1e-9);
      EXPECT_GT(TextMetrics::width(t->font, t->text + c.footer.back()), room);  // the longest that fits
    }
    EXPECT_EQ(footers, 2);
  }
}

TEST(ColumnReport, WideTablesTurnLandscapeThenPrintSmaller) {
  struct Case {
    int columns;
    Orientation orientation;
    bool smaller;
  } cases[] = {{3, Orientation::Portrait, false}, {5, Orientation::Landscape, false}, {14, Orientation::Landscape, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    ColumnReport r;
    for (int k = 0; k < c.columns; ++k)
      r.columns.push_back(Column::of(QStringLiteral("C%1").arg(k), [] { return CellValue(QStringLiteral("x")); }, 25));
    int i = 0;
    const Document d = r.build(listRows(1, i));
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].orientation, c.orientation);
    double right = 0, size = 0;
    for (const auto& it : d.pages[0].items)
      if (const auto* t = std::get_if<TextItem>(&it)) {
        right = std::max(right, t->anchor.x() + t->width);
        size = t->font.pointSize;
      }
    EXPECT_LE(right, d.pages[0].size().width());
    EXPECT_EQ(size < 10, c.smaller);
  }
}

TEST(ColumnReport, ReadsACursorWhileItsConditionHolds) {
  using namespace platform::db;
  testsupport::TempDir dir;
  auto t = Table::create(dir.file("GASTOS.DBF"), {{"GRUPO", 'C', 3, 0}, {"NOMBRE", 'C', 20, 0}, {"IMPORTE", 'N', 10, 2}});
  t->createIndex({{"GRUPO", "GRUPO+NOMBRE"}});
  Cursor c(t, "GASTOS");
  const struct {
    const char* group;
    const char* name;
    double amount;
  } rows[] = {{"002", "Peñas", 5}, {"001", "Ávila", 1}, {"002", "Ñora", 7}, {"003", "Soto", 9}, {"002", "Albar", 3}};
  for (const auto& row : rows)
    c.append({{"GRUPO", Value::ofChar(row.group)},
              {"NOMBRE", Value::ofChar(platform::text::encode(QString::fromUtf8(row.name)))},
              {"IMPORTE", Value::ofNum(row.amount)}});
  c.setOrder(1);
  ASSERT_TRUE(c.seek(QStringLiteral("002")));

  ColumnReport r;
  r.columns = {Column::of(QStringLiteral("Nombre"), [&] { return CellValue(c.get("NOMBRE")); }),
               Column::of(QStringLiteral("Importe"), [&] { return CellValue(c.get("IMPORTE")); }, 0, Align::Right,
                          QStringLiteral("@E 99,999.99"), true)};
  const Document d = r.build(cursorRows(c, [&] { return c.trimmed("GRUPO") == u"002"; }));
  const QStringList texts = d.pages.at(0).texts();
  EXPECT_EQ(texts.mid(2), (QStringList{"Albar", "3,00", "Ñora", "7,00", "Peñas", "5,00", "Total general", "15,00"}));
  EXPECT_EQ(c.trimmed("GRUPO"), QStringLiteral("003"));  // stopped on the first row past the condition
}

TEST(ColumnReport, PdfTextKeepsLinesTotalsAndPageNumbers) {
  std::vector<Rec> items;
  for (int k = 0; k < 90; ++k)
    items.push_back({k < 60 ? QStringLiteral("A") : QStringLiteral("B"), {}, QStringLiteral("Artículo %1").arg(k), 0.5});
  int i = 0;
  ColumnReport r = itemReport(items, i);
  r.cellFrames = true;
  r.groups = {groupBy([&] { return items[i].group; }, QStringLiteral("Grupo "), QStringLiteral("Total grupo "))};
  testsupport::TempDir dir;
  const QString path = QString::fromStdString(dir.file("HOJA5.PDF"));
  r.toPdf(listRows(static_cast<int>(items.size()), i), path);

  const int pages = reporttest::pdfPages(path);
  ASSERT_GE(pages, 2);
  const QString first = reporttest::pdfText(path, 1);
  const QString last = reporttest::pdfText(path, pages);
  EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("^\\s*Nombre\\s+Cant\\.\\s+Importe\\s*$"),
                                                QRegularExpression::MultilineOption)))
      << first.toStdString();
  EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("Artículo 0\\s+0,50\\s+5\\n")))) << first.toStdString();
  EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("Página:\\s+1")))) << first.toStdString();
  EXPECT_TRUE(last.contains(QStringLiteral("Nombre"))) << last.toStdString();
  EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("Total grupo A\\s+30,00\\s+300")))) << last.toStdString();
  EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("Total grupo B\\s+15,00\\s+150")))) << last.toStdString();
  EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("Total general\\s+45,00\\s+450")))) << last.toStdString();
  EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("Página:\\s+%1").arg(pages)))) << last.toStdString();

  // The preview and the printer receive the same document.
  reporttest::RecordingOutput out;
  r.preview(listRows(static_cast<int>(items.size()), i), out);
  r.print(listRows(static_cast<int>(items.size()), i), out);
  ASSERT_EQ(out.previewed.size(), 1u);
  ASSERT_EQ(out.printed.size(), 1u);
  EXPECT_EQ(out.previewed[0].pages.size(), static_cast<size_t>(pages));
  EXPECT_EQ(out.printed[0].name, QStringLiteral("Listado de prueba"));
}

TEST(ColumnReport, RunningTotalsCarryForwardAndTheBoxedGrandTotalStaysAboveTheFooter) {
  std::vector<Rec> items;
  for (int n = 0; n < 130; ++n) items.push_back({"", "", QStringLiteral("fila %1").arg(n), 1.25});
  int i = 0;
  ColumnReport r = itemReport(items, i);
  r.runningTotals = true;
  r.boxedGrandTotal = true;
  const Document d = r.build(listRows(static_cast<int>(items.size()), i));
  ASSERT_GE(d.pages.size(), 3u);
  double carried = 0;
  for (size_t p = 0; p < d.pages.size(); ++p) {
    SCOPED_TRACE(p);
    const Page& page = d.pages[p];
    int rows = 0;
    for (const QString& t : page.texts()) rows += t.startsWith(u"fila") ? 1 : 0;
    carried += rows * 1.25;
    const TextItem* footer = findText(page, pageLabel(static_cast<int>(p) + 1));
    ASSERT_TRUE(footer);
    const bool last = p + 1 == d.pages.size();
    const TextItem* running = findText(page, QStringLiteral("Suma y sigue"));
    const TextItem* grand = findText(page, QStringLiteral("Total general"));
    // Every page but the last carries the sums of all the rows so far; the last the grand total.
    ASSERT_EQ(running != nullptr, !last);
    ASSERT_EQ(grand != nullptr, last);
    const TextItem* total = last ? grand : running;
    const QStringList line = last ? lineWith(Document{{}, {page}}, QStringLiteral("Total general"))
                                  : lineWith(Document{{}, {page}}, QStringLiteral("Suma y sigue"));
    ASSERT_EQ(line.size(), 3);
    EXPECT_DOUBLE_EQ(parseEuro(line[1]), carried);
    EXPECT_LT(total->anchor.y() + TextMetrics::lineHeight(total->font), footer->anchor.y());
    if (last) {
      // The frame around the grand total, drawn with the heavier pen, ends above the footer.
      const auto framed = std::find_if(page.items.begin(), page.items.end(), [](const Item& it) {
        const auto* b = std::get_if<BoxItem>(&it);
        return b && b->outlined && b->outline.widthCm > 0.04;
      });
      ASSERT_NE(framed, page.items.end());
      const QRectF box = std::get<BoxItem>(*framed).rect;
      EXPECT_LE(box.top(), total->anchor.y());
      EXPECT_LT(box.bottom(), footer->anchor.y());
    }
  }
  EXPECT_DOUBLE_EQ(carried, 130 * 1.25);

  // Without the grand total, a totalled column closes with its last group only.
  r.runningTotals = false;
  r.grandTotal = false;
  const Document none = r.build(listRows(3, i));
  EXPECT_FALSE(allTexts(none).contains(QStringLiteral("Total general")));
}

// The closing block follows the grand total on its page while it fits, placed at the report's
// own position in centimetres and at the columns' places; when it does not fit it moves whole
// to a new page (with its page number) instead of splitting or running over the foot.
TEST(ColumnReport, ClosingBlockStaysWholeOnOnePage) {
  for (int rows : {3, 40}) {
    SCOPED_TRACE(rows);
    std::vector<Rec> items;
    for (int n = 0; n < rows; ++n) items.push_back({"", "", QStringLiteral("Fila %1").arg(n), 1});
    int i = 0;
    ColumnReport r = itemReport(items, i);
    r.pageTotals = true;
    ClosingLayout seen;
    const double tall = 8.0;
    r.closingBlock = ClosingBlock{[&](const ClosingLayout& at) { return at.lineHeight > 0 ? tall : 0; },
                                  [&](const ClosingLayout& at, Page& page) {
                                    seen = at;
                                    page.items.emplace_back(TextItem{{at.columnLeft[1], at.top}, 0, QStringLiteral("Firma :"), Font::arial(9)});
                                    page.items.emplace_back(TextItem{{at.columnLeft[1], at.top + tall - at.lineHeight}, 0,
                                                                     QStringLiteral("Fecha :"), Font::arial(9)});
                                  }};
    const Document d = r.build(listRows(static_cast<int>(items.size()), i));
    const Page& last = d.pages.back();
    const TextItem* total = findText(last, QStringLiteral("Total general"));
    const TextItem* first = findText(last, QStringLiteral("Firma :"));
    const TextItem* end = findText(last, QStringLiteral("Fecha :"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(end, nullptr);
    const TextItem* footer = findText(last, pageLabel(static_cast<int>(d.pages.size())));
    ASSERT_NE(footer, nullptr);
    EXPECT_LT(end->anchor.y() + seen.lineHeight, footer->anchor.y());  // never over the foot
    EXPECT_NEAR(first->anchor.y(), seen.top, 1e-9);
    const TextItem* heading = findText(last, QStringLiteral("Cant."));
    ASSERT_NE(heading, nullptr);
    EXPECT_NEAR(seen.columnLeft[1], heading->anchor.x(), 1e-6);
    if (rows == 3) {
      ASSERT_EQ(d.pages.size(), 1u);
      ASSERT_NE(total, nullptr);
      EXPECT_GT(first->anchor.y(), total->anchor.y());
      EXPECT_LT(first->anchor.y() - total->anchor.y(), 1.0);
    } else {
      // the rows end low on the page: the block starts the next one, below its headings
      ASSERT_GE(d.pages.size(), 2u);
      EXPECT_EQ(total, nullptr);
      EXPECT_GT(first->anchor.y(), heading->anchor.y());
      const Page& before = d.pages[d.pages.size() - 2];
      EXPECT_NE(findText(before, QStringLiteral("Total general")), nullptr);
      EXPECT_EQ(findText(last, QStringLiteral("Total página")), nullptr);
    }
  }
}

// ---- Rows read in one read session; pages laid out one at a time ---------------------------

namespace {

// Everything an item paints with, as text: two pages dump alike only when they print alike.
QString dump(const Page& page) {
  QString out = QStringLiteral("%1 %2x%3\n").arg(static_cast<int>(page.orientation)).arg(page.paper.width()).arg(page.paper.height());
  auto pen = [](const Pen& p) { return QStringLiteral("%1/%2/%3").arg(p.widthCm).arg(p.color.name()).arg(static_cast<int>(p.style)); };
  for (const Item& item : page.items) {
    if (const auto* t = std::get_if<TextItem>(&item))
      out += QStringLiteral("T %1 %2 %3 [%4] %5 %6 %7%8%9 %10 %11 %12\n")
                 .arg(t->anchor.x()).arg(t->anchor.y()).arg(t->width).arg(t->text, t->font.family).arg(t->font.pointSize)
                 .arg(t->font.bold).arg(t->font.italic).arg(t->font.underline).arg(t->font.color.name(QColor::HexArgb))
                 .arg(static_cast<int>(t->align)).arg(t->angle);
    else if (const auto* l = std::get_if<LineItem>(&item))
      out += QStringLiteral("L %1 %2 %3 %4 %5\n").arg(l->from.x()).arg(l->from.y()).arg(l->to.x()).arg(l->to.y()).arg(pen(l->pen));
    else if (const auto* b = std::get_if<BoxItem>(&item))
      out += QStringLiteral("B %1 %2 %3 %4 %5 %6 %7\n").arg(b->rect.x()).arg(b->rect.y()).arg(b->rect.width()).arg(b->rect.height())
                 .arg(b->outlined).arg(pen(b->outline)).arg(b->fill.isValid() ? b->fill.name(QColor::HexArgb) : QStringLiteral("-"));
    else if (const auto* p = std::get_if<PictureItem>(&item))
      out += QStringLiteral("P %1 %2 %3 %4 %5\n").arg(p->rect.x()).arg(p->rect.y()).arg(p->rect.width()).arg(p->rect.height())
                 .arg(p->image.cacheKey());
  }
  return out;
}

QStringList dumps(const Document& d) {
  QStringList out;
  for (const Page& p : d.pages) out << dump(p);
  return out;
}

class CountingSink : public PageSink {
 public:
  QString name;
  std::vector<size_t> items;
  void start(const QString& job) override { name = job; }
  void add(Page&& page) override { items.push_back(page.items.size()); }
};

}  // namespace

TEST(ColumnReport, PagesLaidOutOneAtATimeOrKeptCompactlyAreThePagesOfTheDocument) {
  std::vector<Rec> items;
  for (int k = 0; k < 140; ++k)
    items.push_back({k < 70 ? QStringLiteral("A") : QStringLiteral("B"), k % 3 ? QStringLiteral("x") : QStringLiteral("y"),
                     k % 7 ? QStringLiteral("Artículo %1").arg(k)
                           : QStringLiteral("Artículo con un nombre largo que no cabe en su columna %1").arg(k),
                     0.25 * (k % 5) - 0.5});
  const struct {
    const char* what;
    bool frames, groups, running;
  } cases[] = {{"plain", false, false, false}, {"framed with groups", true, true, false}, {"running totals", false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int i = 0;
    ColumnReport r = itemReport(items, i);
    r.cellFrames = c.frames;
    r.runningTotals = c.running;
    if (c.groups)
      r.groups = {groupBy([&] { return items[i].group; }, QStringLiteral("Grupo "), QStringLiteral("Total grupo ")),
                  groupBy([&] { return items[i].sub; }, QStringLiteral("Sub "), QString())};
    r.closingBlock = ClosingBlock{[](const ClosingLayout&) { return 2.0; }, [](const ClosingLayout& at, Page& page) {
                                    page.items.emplace_back(TextItem{QPointF(at.columnLeft.at(1), at.top), 0, QStringLiteral("Firma"),
                                                                     Font::arial(9)});
                                  }};
    const Document whole = r.build(listRows(static_cast<int>(items.size()), i));
    ASSERT_GE(whole.pages.size(), 3u);

    const PageStore kept = r.buildPages(listRows(static_cast<int>(items.size()), i));
    EXPECT_EQ(kept.name, QStringLiteral("Listado de prueba"));
    ASSERT_EQ(kept.size(), whole.pages.size());
    EXPECT_EQ(dumps(kept.document()), dumps(whole));

    CountingSink sink;
    EXPECT_EQ(r.build(listRows(static_cast<int>(items.size()), i), sink), static_cast<int>(whole.pages.size()));
    EXPECT_EQ(sink.name, QStringLiteral("Listado de prueba"));
    ASSERT_EQ(sink.items.size(), whole.pages.size());
    for (size_t p = 0; p < whole.pages.size(); ++p) EXPECT_EQ(sink.items[p], whole.pages[p].items.size());
  }
}

TEST(PageStore, GivesBackEveryKindOfItemAsItWasAdded) {
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::red);
  Font blue = Font::arial(11, true);
  blue.color = Qt::blue;
  blue.italic = true;
  Font mono;
  mono.family = QStringLiteral("Courier New");
  mono.pointSize = 8.5;
  mono.underline = true;
  Page first;
  first.items = {TextItem{QPointF(1.25, 2.5), 3.75, QStringLiteral("Año ñandú"), blue, Align::Center},
                 TextItem{QPointF(1, 3), 0, QStringLiteral("derecha"), mono, Align::Right},
                 TextItem{QPointF(2, 8), 0, QStringLiteral("girado"), blue, Align::Left, 90},
                 TextItem{QPointF(2, 9), 0, QString(), mono},
                 LineItem{QPointF(0.5, 1), QPointF(20.5, 1), Pen{0.02, Qt::darkGreen, Qt::DashLine}},
                 BoxItem{QRectF(1, 1, 5, 2), true, Pen{0.05}, QColor(228, 228, 228)},
                 BoxItem{QRectF(1, 4, 5, 2), false, Pen{}, QColor()},
                 PictureItem{QRectF(3, 3, 2, 1.5), picture}};
  Page second;
  second.orientation = Orientation::Landscape;
  second.paper = QSizeF(21, 14.8);
  second.items = {TextItem{QPointF(1, 1), 0, QStringLiteral("Año ñandú"), blue}};
  PageStore store;
  store.add(Page(first));
  store.add(Page());
  store.add(Page(second));
  ASSERT_EQ(store.size(), 3u);
  EXPECT_EQ(dump(store.page(0)), dump(first));
  EXPECT_EQ(dump(store.page(1)), dump(Page()));
  EXPECT_EQ(dump(store.page(2)), dump(second));
  EXPECT_EQ(std::get<PictureItem>(store.page(0).items.at(7)).image, picture);
}

// What the compact form cannot hold (characters beyond Latin-1, a text longer than its length
// field, more fonts and pens than its style field names) comes back as it went in, in its place
// among the others, and so do the pages after it.
TEST(PageStore, GivesBackWhatItCannotPackAsItCame) {
  Page odd;
  odd.items = {TextItem{QPointF(1, 1), 2, QStringLiteral("Total 12,50 €"), Font::arial(10), Align::Right},
               TextItem{QPointF(1, 2), 0, QString(70000, u'x'), Font::arial(10)},
               TextItem{QPointF(1, 3), 0, QStringLiteral("después"), Font::arial(10)}};
  for (int k = 0; k < 300; ++k) {
    odd.items.emplace_back(TextItem{QPointF(2, 4 + k * 0.01), 0, QStringLiteral("t%1").arg(k), Font::arial(6 + k * 0.05)});
    odd.items.emplace_back(LineItem{QPointF(1, 4 + k * 0.01), QPointF(3, 4 + k * 0.01), Pen{0.01 + k * 0.001}});
    odd.items.emplace_back(BoxItem{QRectF(1, 4 + k * 0.01, 1, 0.01), true, Pen{0.5 + k * 0.001}, QColor(k % 256, 0, 0)});
  }
  Page after;
  after.items = {TextItem{QPointF(5, 5), 0, QStringLiteral("Página:   2"), Font::arial(10)}};
  PageStore store;
  store.add(Page(odd));
  store.add(Page(after));
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(dump(store.page(0)), dump(odd));
  EXPECT_EQ(dump(store.page(1)), dump(after));
}

// args: index file. Another station asking, without waiting, for the index's update lock: 0 when
// it would be granted, 1 when a reader holds the index.
AGRO_CHILD(report_index_probe) {
  try {
    platform::db::File f = platform::db::File::open(args.at(0));
    return f.tryLock(0x7FFFFFFEull, 1, platform::db::File::LockType::Exclusive) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
}

// args: table, name. Another station adding a row to the listed table.
AGRO_CHILD(report_row_appender) {
  try {
    auto t = platform::db::Table::open(args.at(0), platform::db::OpenMode::Shared);
    platform::db::Cursor c(t, "LISTA");
    c.append({{"NOMBRE", Value::ofChar(args.at(1))}});
    t->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
}

// A cell is made into its line again only when it is given something else than the row above:
// a text rewritten where it stands, or read through from a buffer rewritten between rows, a
// number or a date that changes, each row shows its own.
TEST(ColumnReport, ACellGivenWhatTheRowAboveGotShowsItsOwnRow) {
  const QStringList names = {"AVENA", "AVENA", "CEBADA", "CEBADA", "AVENA", "TRIGO"};
  const std::vector<double> qtys = {1, 1, 2.5, 2.5, 1, 0};
  int i = 0;
  QString kept;           // rewritten in place for every row
  char16_t buffer[8]{};   // the characters of a text that only looks at them
  ColumnReport r;
  r.grandTotal = false;
  r.columns = {Column::of(QStringLiteral("Propio"), [&] { return CellValue(kept = names[i]); }),
               Column::of(QStringLiteral("Prestado"), [&] {
                 std::fill(std::begin(buffer), std::end(buffer), u' ');
                 std::copy_n(names[i].utf16(), names[i].size(), buffer);
                 return CellValue(QString::fromRawData(reinterpret_cast<const QChar*>(buffer), names[i].size()));
               }),
               Column::of(QStringLiteral("Cant."), [&] { return CellValue(qtys[static_cast<size_t>(i)]); }, 6, Align::Right,
                          QStringLiteral("@E 999.99")),
               Column::of(QStringLiteral("Día"), [&] { return CellValue(platform::text::Date::fromYmd(2024, 1, 1 + i / 2)); })};
  const Document d = r.build(listRows(static_cast<int>(names.size()), i));
  QStringList expected = {"Propio", "Prestado", "Cant.", "Día"};
  for (int k = 0; k < static_cast<int>(names.size()); ++k)
    expected << names[k] << names[k] << QString::number(qtys[static_cast<size_t>(k)], 'f', 2).replace(u'.', u',')
             << QStringLiteral("0%1-01-2024").arg(1 + k / 2);
  EXPECT_EQ(allTexts(d), expected);
}

// The user waits for the first page: the slice that finishes reading lays out that page and
// hands it over, however long the slice may run, and the rest follow as they did.
TEST(ColumnReport, AJobHandsOverItsFirstPageAsSoonAsItStands) {
  std::vector<Rec> items;
  for (int k = 0; k < 600; ++k) items.push_back({QString(), QString(), QStringLiteral("Artículo %1").arg(k), 0.5 * (k % 9)});
  int i = 0;
  const ColumnReport r = itemReport(items, i);
  const Document whole = r.build(listRows(static_cast<int>(items.size()), i));
  ASSERT_GE(whole.pages.size(), 5u);
  const std::unique_ptr<PageJob> job = r.startPages(listRows(static_cast<int>(items.size()), i));
  while (job->ready() == 0) ASSERT_FALSE(job->more(60000));
  EXPECT_EQ(job->ready(), 1u);
  EXPECT_FALSE(job->done());
  EXPECT_TRUE(job->more(60000));
  EXPECT_EQ(dumps(job->pages().document()), dumps(whole));
}

TEST(ColumnReport, ReadsACursorsRowsInOneReadSessionAndLetsItGoBeforeThePagesAreShown) {
  using namespace platform::db;
  testsupport::TempDir dir;
  const std::string path = dir.file("LISTA.DBF"), index = dir.file("LISTA.CDX");
  {
    auto t = Table::create(path, {{"NOMBRE", 'C', 20, 0}});
    t->createIndex({{"NOMBRE", "NOMBRE"}});
    Cursor c(t, "LISTA");
    for (const char* name : {"CEBADA", "AVENA", "BERZA"}) c.append({{"NOMBRE", Value::ofChar(name)}});
    t->close();
  }
  auto t = Table::open(path, OpenMode::Shared);
  Cursor c(t, "LISTA");
  c.setOrder(1);
  c.goTop();
  auto othersWait = [&index] { return testsupport::runChildren("report_index_probe", {{index}}).at(0); };
  ASSERT_EQ(othersWait(), 0);
  // Another station's save waits while the rows are read (one session holds the index), and
  // not once they are laid out.
  std::vector<int> whileRead;
  int whileLaidOut = -1;
  ColumnReport r;
  r.name = QStringLiteral("Lista");
  r.columns = {Column::of(QStringLiteral("Nombre"), [&] {
    whileRead.push_back(othersWait());
    return CellValue(c.get("NOMBRE"));
  })};
  r.closingBlock = ClosingBlock{[&](const ClosingLayout&) {
                                  whileLaidOut = othersWait();
                                  return 1.0;
                                },
                                {}};

  // While the user looks at the preview, another station saves into the listed table.
  struct Watching : reporttest::RecordingOutput {
    std::string path;
    int otherStation = -1;
    void preview(const Document& d) override {
      otherStation = testsupport::runChildren("report_row_appender", {{path, "DEHESA"}}).at(0);
      RecordingOutput::preview(d);
    }
  } out;
  out.path = path;
  r.preview(cursorRows(c), out);
  EXPECT_EQ(whileRead, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(whileLaidOut, 0);
  EXPECT_EQ(out.otherStation, 0);
  ASSERT_EQ(out.previewed.size(), 1u);
  EXPECT_EQ(out.previewed[0].pages.at(0).texts(), (QStringList{"Nombre", "AVENA", "BERZA", "CEBADA"}));
  c.goTop();
  const Document again = r.build(cursorRows(c));
  EXPECT_TRUE(again.pages.at(0).texts().contains(QStringLiteral("DEHESA")));
  EXPECT_EQ(othersWait(), 0);
  t->close();
}

// A tag's rows read in file order and put back in the tag's order list as the walk of the tag
// lists them: groups break where the walk breaks them, a group's header is read from its first
// listed row, rows left out, deleted or of another key stay out; a cursor with a filter walks.
TEST(ColumnReport, ATagsRowsReadInFileOrderListAsTheWalkOfTheTag) {
  using namespace platform::db;
  testsupport::TempDir dir;
  auto t = Table::create(dir.file("MOVI.DBF"), {{"OPER", 'C', 2, 0}, {"GRUPO", 'C', 2, 0}, {"NOMBRE", 'C', 10, 0}, {"CANT", 'N', 8, 2}});
  t->createIndex({{"CLAVE", "OPER+GRUPO+NOMBRE"}});
  Cursor c(t, "MOVI");
  const struct {
    const char *oper, *group, *name;
    double qty;
  } rows[] = {{"A1", "G2", "TRIGO", 3},  {"B2", "G1", "ALGARROBA", 9}, {"A1", "G1", "CEBADA", 2}, {"A1", "G3", "ZANAHORIA", 4},
              {"A1", "G2", "BERZA", 0},  {"A1", "G1", "AVENA", 1},     {"B2", "G2", "MAIZ", 8},    {"A1", "G2", "VEZA", 0.5}};
  for (const auto& r : rows)
    c.append({{"OPER", Value::ofChar(r.oper)}, {"GRUPO", Value::ofChar(r.group)}, {"NOMBRE", Value::ofChar(r.name)},
              {"CANT", Value::ofNum(r.qty)}});
  c.go(4);  // ZANAHORIA, the only row of its group
  c.markDeleted();

  ColumnReport r;
  r.name = QStringLiteral("Movimientos");
  r.columns = {Column::of(QStringLiteral("Nombre"), [&] { return CellValue(c.get("NOMBRE")); }, 10),
               Column::of(QStringLiteral("Cant."), [&] { return CellValue(c.get("CANT")); }, 8, Align::Right, QStringLiteral("@E 9,999.99"), true)};
  Group g;
  g.key = [&] { return c.trimmed("GRUPO"); };
  g.header = [&](const QString& k) { return QStringLiteral("Grupo %1 desde %2").arg(k, c.trimmed("NOMBRE")); };
  g.footer = [](const QString& k) { return QStringLiteral("Total ") + k; };
  r.groups = {g};
  r.rowCondition = [&] { return c.num("CANT") != 0; };

  const Document read = r.build(taggedRows(c, 1, Value::ofChar("A1")));
  EXPECT_EQ(allTexts(read), (QStringList{"Nombre", "Cant.", "Grupo G1 desde AVENA", "AVENA", "1,00", "CEBADA", "2,00", "Total G1",
                                         "3,00", "Grupo G2 desde TRIGO", "TRIGO", "3,00", "VEZA", "0,50", "Total G2", "3,50",
                                         "Total general", "6,50"}));
  c.setOrder(1);
  c.seek(Value::ofChar("A1"), true);
  const Document walked = r.build(cursorRows(c, [&] { return c.text("OPER") == QStringLiteral("A1"); }));
  EXPECT_EQ(dumps(read), dumps(walked));

  c.setFilter([](Cursor& k) { return k.text("NOMBRE") != QStringLiteral("TRIGO     "); });
  const QStringList filtered = allTexts(r.build(taggedRows(c, 1, Value::ofChar("A1"))));
  EXPECT_TRUE(filtered.contains(QStringLiteral("Grupo G2 desde VEZA")));
  EXPECT_FALSE(filtered.contains(QStringLiteral("TRIGO")));
  EXPECT_FALSE(filtered.contains(QStringLiteral("ALGARROBA")));
  t->close();
}

// A book's millions of items run through many of the store's blocks of items and characters:
// every page comes back as it went in, whichever block its items and texts fell in.
TEST(PageStore, PagesComeBackWholeAcrossItsBlocks) {
  std::vector<Page> pages(12);
  for (size_t p = 0; p < pages.size(); ++p) {
    pages[p].orientation = p % 2 ? Orientation::Landscape : Orientation::Portrait;
    for (int k = 0; k < 9000; ++k) {
      const double y = 1 + k * 1e-4 + static_cast<double>(p);  // a new top for every row, as rows have
      pages[p].items.emplace_back(TextItem{QPointF(1.5 + k % 7, y), 2.25, QString(k % 13 * 9, QChar(u'a' + k % 26)), Font::arial(9),
                                           static_cast<Align>(k % 3)});
      pages[p].items.emplace_back(BoxItem{QRectF(1.5 + k % 7, y, 2.25, 0.4), k % 2 == 0, Pen{}, k % 5 ? QColor() : QColor(242, 242, 242)});
      if (k % 50 == 0) pages[p].items.emplace_back(LineItem{QPointF(1, y), QPointF(20, y), Pen{0.02}});
    }
  }
  PageStore store;
  for (const Page& p : pages) store.add(Page(p));
  ASSERT_EQ(store.size(), pages.size());
  for (size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(dump(store.page(p)), dump(pages[p])) << "page " << p;
}

// A character field handed over as its bytes shows what its decoded text shows: trailing blanks
// dropped, leading ones kept, letters beyond ASCII through the table's code page, an empty
// field empty.
TEST(ColumnReport, AFieldsBytesShowAsItsText) {
  using namespace platform::db;
  static constexpr FieldDef kFields[] = {{"NOMBRE", 'C', 12, 0}};
  static constexpr Layout kLayout{"CAMPOS", kFields, 1};
  const Field<QString> nombre{&kLayout, 0, "NOMBRE", 12, 0};
  testsupport::TempDir dir;
  auto t = Table::create(dir.file("CAMPOS.DBF"), {{"NOMBRE", 'C', 12, 0}});
  Cursor c(t, "CAMPOS");
  for (const QString& name : {QStringLiteral("AÑO Y DÍA"), QStringLiteral("  SANGRADO"), QString(), QStringLiteral("PLAIN\tTAB")})
    c.append({{"NOMBRE", Value::ofChar(platform::text::encode(name))}});
  ColumnReport r;
  r.name = QStringLiteral("Campos");
  r.grandTotal = false;
  r.columns = {Column::of(QStringLiteral("Bytes"), fieldText(c, nombre)),
               Column::of(QStringLiteral("Texto"), [&] { return CellValue(c.get(nombre)); })};
  c.setOrder(0);
  c.goTop();
  const Document d = r.build(cursorRows(c));
  for (const QString& name : {QStringLiteral("AÑO Y DÍA"), QStringLiteral("  SANGRADO"), QStringLiteral("PLAIN\tTAB")})
    EXPECT_EQ(lineWith(d, name), (QStringList{name, name})) << name.toStdString();
  // The empty field prints nothing in either column: headings and the three other rows.
  EXPECT_EQ(allTexts(d).size(), 2 + 3 * 2);
}

// A column holding thousands of distinct amounts and codes is as wide as its widest text
// wherever that row stands, and no text is cut: texts differing only in their digits are
// measured once for their shape.
TEST(ColumnReport, AColumnOfManyAmountsIsAsWideAsItsWidestTextWhereverItStands) {
  std::vector<Rec> base;
  for (int k = 0; k < 3000; ++k)
    base.push_back({QString(), QString(), QStringLiteral("Lote %1-%2").arg(k * 7 % 1000).arg(k % 10), (k * 37 % 99999) / 100.0});
  const Rec widest{QString(), QString(), QStringLiteral("Lote WWW-M"), -9999.99};
  std::vector<double> nameWidths, qtyWidths;
  for (size_t at : {size_t(0), base.size() / 2, base.size()}) {
    std::vector<Rec> items = base;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), widest);
    int i = 0;
    ColumnReport r;
    r.columns = {Column::of(QStringLiteral("Lote"), [&] { return CellValue(items[i].name); }),
                 Column::of(QStringLiteral("Cant."), [&] { return CellValue(items[i].qty); }, 0, Align::Right,
                            QStringLiteral("@E 99,999.99"))};
    const Document d = r.build(listRows(static_cast<int>(items.size()), i));
    double nameWidth = 0, qtyWidth = 0;
    for (const Page& p : d.pages)
      for (const auto& it : p.items)
        if (const auto* t = std::get_if<TextItem>(&it); t && t->width > 0) {
          ASSERT_LE(TextMetrics::width(t->font, t->text), t->width + 1e-9) << t->text.toStdString();
          if (t->text == widest.name) nameWidth = t->width;
          if (t->text == QStringLiteral("-9.999,99")) qtyWidth = t->width;
        }
    ASSERT_GT(nameWidth, 0);
    ASSERT_GT(qtyWidth, 0);
    nameWidths.push_back(nameWidth);
    qtyWidths.push_back(qtyWidth);
  }
  for (size_t k = 1; k < nameWidths.size(); ++k) {
    EXPECT_DOUBLE_EQ(nameWidths[k], nameWidths[0]);
    EXPECT_DOUBLE_EQ(qtyWidths[k], qtyWidths[0]);
  }
}

// A cell made once for each distinct content of its fields gives, row after row, what making it
// on that row gives: fields whose joined texts would read alike stay apart, a value coming back
// after others is not made again, and past the most it keeps it starts over without giving a
// stale one.
TEST(ColumnReport, ACellMadeOncePerDistinctFieldsShowsEachRowsOwn) {
  using namespace platform::db;
  testsupport::TempDir dir;
  auto t = Table::create(dir.file("PARES.DBF"), {{"A", 'C', 4, 0}, {"B", 'C', 4, 0}});
  Cursor c(t, "PARES");
  std::vector<std::pair<QString, QString>> rows = {{"AB", "C"}, {"A", "BC"}, {"AB", "C"}, {"AB", "C"}, {"X", ""}, {"A", "BC"}};
  for (int i = 0; i < 5000; ++i) rows.emplace_back(QString::number(i), QString::number(i % 7));
  rows.emplace_back("AB", "C");
  for (const auto& [a, b] : rows) c.append({{"A", Value::ofChar(a.toStdString())}, {"B", Value::ofChar(b.toStdString())}});
  int made = 0;
  auto join = [&] {
    ++made;
    return CellValue(c.text("A").trimmed() + u'|' + c.text("B").trimmed());
  };
  const CellFn cell = sameBytesCell(c, {0, 1}, join);
  c.setOrder(0);
  c.goTop();
  for (size_t i = 0; i < rows.size(); ++i, c.skip()) {
    ASSERT_FALSE(c.eof());
    EXPECT_EQ(cell().text(), rows[i].first + u'|' + rows[i].second) << "row " << i;
    if (i == 5) EXPECT_EQ(made, 3) << "the first six rows hold three distinct pairs";
  }
  EXPECT_LT(made, static_cast<int>(rows.size()));
}

// Thousands of amounts in fonts whose digits are alike and in ones whose are not: each measures
// what it measures alone, whether or not an amount of its shape was measured before.
TEST(TextMetrics, AmountsMeasureAsTheyDoAlone) {
  QImage device(8, 8, QImage::Format_ARGB32);
  const int dpm = static_cast<int>(1200 / 0.0254 + 0.5);
  device.setDotsPerMeterX(dpm);
  device.setDotsPerMeterY(dpm);
  for (const Font& f : {Font::arial(9), Font::arial(12, true), Font{QStringLiteral("Times New Roman"), 10},
                        Font{QStringLiteral("DejaVu Serif"), 11}}) {
    const QFontMetricsF alone(qfont(f), &device);
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
      x = x * 1103515245u + 12345u;
      const QString t = QString::number((x >> 8) % 10000000 / 100.0, 'f', 2).replace(u'.', u',') + (i % 3 ? QString() : QStringLiteral(" €"));
      ASSERT_DOUBLE_EQ(TextMetrics::width(f, t), alone.horizontalAdvance(t) * 2.54 / 1200) << f.family.toStdString() << " " << t.toStdString();
    }
  }
}
