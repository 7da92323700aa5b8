/*
 * Checks that PdfFile writes the same PDF as writePdf does through the painter. The two files must
 * match in page count and page sizes, in extracted text, in word positions to within 0.6 pt, and
 * with a raster difference below 0.01. Two documents are compared: a column listing of several
 * pages whose cells hold accented letters, a euro sign, a backslash, parentheses and negative
 * numbers, and a landscape page with boxes, a dashed line, coloured and rotated text and a partly
 * transparent picture. PlainPdf::printsAlike tells which pages qualify, and text it rejects must
 * still reach the file. After finish no ".part" file may remain, and a PdfFile destroyed before
 * finish must leave neither file.
 */
#include "platform/report/plain_pdf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>

#include "platform/report/column_report.h"
#include "platform/report/painter.h"
#include "report_testing.h"
#include "support/tempdir.h"

using namespace platform::report;

namespace {

Document listing() {
  struct Row {
    QString name;
    double qty;
  };
  std::vector<Row> rows;
  // Every fourth quantity (k = 0, 4, 8, …) is -1.5, and the rest are 2.25·k, for example 2.25 for
  // k = 1 and 166.5 for k = 74.
  for (int k = 0; k < 75; ++k)
    rows.push_back({QStringLiteral("Artículo ñandú (%1) \\ año").arg(k), k % 4 == 0 ? -1.5 : 2.25 * k});
  int i = 0;
  ColumnReport r;
  r.name = QStringLiteral("Listado");
  r.headerLines = {{QStringLiteral("Cabecera"), Font::arial(14, true), Align::Center}};
  r.footerLines = {pageFooter()};
  r.cellFrames = true;
  // The cell lambdas capture i by reference and read rows[i], so each cell shows whichever row i
  // names when it is read; listRows is given the row count and i.
  r.columns = {Column::of(QStringLiteral("Nombre"), [&] { return CellValue(rows[static_cast<size_t>(i)].name); }, 20),
               Column::of(QStringLiteral("Cantidad"), [&] { return CellValue(rows[static_cast<size_t>(i)].qty); }, 9, Align::Right,
                          QStringLiteral("@E 99,999.99"), true),
               Column::of(QStringLiteral("Centro"), [] { return CellValue(QStringLiteral("ÁÉÍÓÚ €")); }, 8, Align::Center)};
  return r.build(listRows(static_cast<int>(rows.size()), i));
}

Document drawn() {
  QImage logo(60, 30, QImage::Format_ARGB32);
  // A fully transparent background with an opaque 50 by 20 pixel blue block inside a 5-pixel
  // border, so transparency is compared too.
  logo.fill(QColor(0, 0, 0, 0));
  for (int y = 5; y < 25; ++y)
    for (int x = 5; x < 55; ++x) logo.setPixelColor(x, y, QColor(20, 20, 160));
  Font blue = Font::arial(16, true);
  blue.color = QColor(0, 0, 200);
  Page p;
  p.orientation = Orientation::Landscape;
  p.items = {BoxItem{QRectF(2, 2, 10, 4), true, Pen{0.05}, QColor(200, 200, 200)},
             BoxItem{QRectF(14, 2, 10, 4), false, Pen{}, QColor(60, 60, 60)},
             LineItem{QPointF(2, 8), QPointF(26, 8), Pen{0.04, Qt::black, Qt::DashLine}},
             TextItem{QPointF(3, 3), 0, QStringLiteral("Recuadro"), blue},
             TextItem{QPointF(4, 18), 0, QStringLiteral("Girado hacia arriba"), Font::arial(18, true), Align::Left, 90},
             TextItem{QPointF(10, 12), 8, QStringLiteral("Derecha"), Font::arial(12), Align::Right},
             PictureItem{QRectF(15, 10, 6, 3), logo}};
  return Document{QStringLiteral("Portada"), {p}};
}

}  // namespace

TEST(PlainPdf, PrintsPagesAsThePainterDoes) {
  const struct {
    const char* what;
    Document doc;
  } cases[] = {{"a listing of several pages", listing()}, {"a drawn page", drawn()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the first page is checked; if the plain writer did not claim it, the comparison would
    // not exercise that writer.
    ASSERT_TRUE(PlainPdf::printsAlike(c.doc.pages.at(0)));
    testsupport::TempDir dir;
    const QString painted = QString::fromStdString(dir.file("pintado.pdf")), plain = QString::fromStdString(dir.file("llano.pdf"));
    writePdf(c.doc, painted);
    {
      // The block destroys the PdfFile before the checks read the result.
      PdfFile file(plain, c.doc.name, true);
      for (const Page& p : c.doc.pages) file.add(p);
      file.finish();
    }
    ASSERT_FALSE(QFile::exists(plain + QStringLiteral(".part")));
    ASSERT_EQ(reporttest::pdfPages(plain), static_cast<int>(c.doc.pages.size()));
    EXPECT_EQ(reporttest::pageSizes(plain).toStdString(), reporttest::pageSizes(painted).toStdString());
    for (int page = 1; page <= static_cast<int>(c.doc.pages.size()); ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(reporttest::pdfText(plain, page).toStdString(), reporttest::pdfText(painted, page).toStdString());
      const std::vector<reporttest::Word> a = reporttest::words(plain, page), b = reporttest::words(painted, page);
      ASSERT_EQ(a.size(), b.size());
      // Words are compared pairwise in order, so both files must yield them in the same order.
      for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].text.toStdString(), b[k].text.toStdString());
        EXPECT_NEAR(a[k].start(), b[k].start(), 0.6) << a[k].text.toStdString();
        EXPECT_NEAR(a[k].end(), b[k].end(), 0.6) << a[k].text.toStdString();
      }
      EXPECT_LT(reporttest::differing(reporttest::raster(plain, page), reporttest::raster(painted, page)), 0.01);
    }
  }
}

TEST(PlainPdf, LeavesTextItCannotPrintAlikeToThePainter) {
  Page greek;
  greek.items = {TextItem{QPointF(2, 2), 0, QStringLiteral("αβγ"), Font::arial(10)}};
  Page sans;
  Font f = Font::arial(10);
  f.family = QStringLiteral("MS Sans Serif");
  sans.items = {TextItem{QPointF(2, 2), 0, QStringLiteral("Hola"), f}};
  // Greek letters and the MS Sans Serif family are each enough to make a page fail the check.
  EXPECT_FALSE(PlainPdf::printsAlike(greek));
  EXPECT_FALSE(PlainPdf::printsAlike(sans));
  testsupport::TempDir dir;
  const QString path = QString::fromStdString(dir.file("griego.pdf"));
  PdfFile file(path, QStringLiteral("Griego"), true);
  file.add(greek);
  file.finish();
  // Even so, the Greek text must be in the written file as extractable text.
  EXPECT_TRUE(reporttest::pdfText(path).contains(QStringLiteral("αβγ")));
}

TEST(PlainPdf, AFileThatCannotBeWrittenSaysWhichAndLeavesNothing) {
  const QString path = QStringLiteral("/nonexistent-folder/HOJA4.PDF");
  // The try covers construction, add and finish, so the error may come from any of them.
  try {
    PdfFile file(path, QStringLiteral("Hoja"), true);
    file.add(listing().pages.at(0));
    file.finish();
    FAIL() << "no error";
  } catch (const ReportError& e) {
    EXPECT_TRUE(e.text().contains(path)) << e.what();
  }
  // One never finished (a report that failed half-way) leaves no file and no part of one.
  testsupport::TempDir dir;
  const QString half = QString::fromStdString(dir.file("mitad.pdf"));
  {
    // Goes out of scope without finish, as when a report throws part-way.
    PdfFile file(half, QStringLiteral("Hoja"), true);
    file.add(listing().pages.at(0));
  }
  EXPECT_FALSE(QFile::exists(half));
  EXPECT_FALSE(QFile::exists(half + QStringLiteral(".part")));
}
