/*
 * Tests PagePrinter from both ends: the calls and helper macros that record boxes, lines, text and
 * pictures into a Document of pages, and the outputs that render that Document. DeviceGeometry
 * turns centimetres into device pixels measured from the paper's corner, and paintPage draws one
 * page onto a QImage through it. writePdf and paintOnPrinter produce PDF files whose word boxes
 * and page sizes are read back with the pdftotext and pdfinfo tools. QtPrintOutput is checked to
 * leave an earlier job's output file untouched when a later print fails. Positions in the calls
 * are given row first, then column, in centimetres.
 */
#include "platform/report/page_printer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>

#include "platform/report/painter.h"
#include "report_testing.h"
#include "support/tempdir.h"

using namespace platform::report;

namespace {

constexpr double kPtPerCm = 72.0 / 2.54;

QImage solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// Word boxes of one PDF page (points), from pdftotext -bbox.
struct Word {
  QString text;
  double xMin, yMin, xMax;
};
// Runs pdftotext on a single page, writing to standard output, and parses each word element's box
// and text; yMax is matched but not kept. It waits at most 30 seconds. If the tool is missing or
// fails, the output is empty and so is the result, which makes the callers' lookups fail rather
// than crash.
std::vector<Word> pdfWords(const QString& path, int page) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                        QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
  p.waitForFinished(30000);
  std::vector<Word> out;
  // Static, so the pattern is compiled once for all calls; a word's text is taken up to the next
  // '<'.
  static const QRegularExpression re(
      QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
  auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
  while (it.hasNext()) {
    auto m = it.next();
    out.push_back({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
  }
  return out;
}

}  // namespace

TEST(PagePrinter, CentimetresBecomeDevicePixelsFromThePaperEdge) {
  DeviceGeometry g;
  g.dpiX = g.dpiY = 600;
  // 5.2 × 600 / 2.54 = 1228.35, and 1.6 cm gives 377.95, yet 377 is expected, so sizes are
  // truncated rather than rounded; 2.54 cm is exactly one inch, 600 pixels.
  EXPECT_EQ(g.pictureWidth(5.2), 1228);  // a 5.2 x 1.6 cm logo at 600 dpi
  EXPECT_EQ(g.pictureHeight(1.6), 377);
  EXPECT_EQ(g.pictureWidth(2.54), 600);

  // A printer whose printable area starts 50 x 40 pixels in: positions stay measured from the
  // paper's corner, and a position inside the margin lands on the printable area's edge.
  g.offset = QPointF(50, 40);
  // 1 cm is 236.22 pixels from the paper edge; less the 50-pixel offset of the printable area,
  // that gives 186.22.
  EXPECT_NEAR(g.toDeviceX(1), 600 / 2.54 - 50, 1e-9);
  EXPECT_NEAR(g.toDeviceY(1), 600 / 2.54 - 40, 1e-9);
  EXPECT_EQ(g.toDevice(QPointF(0, 0)), QPointF(0, 0));
  // 0.1 cm is 23.6 pixels, and 23.6 - 50 and 23.6 - 40 are both negative, so both coordinates
  // clamp to 0.
  EXPECT_EQ(g.toDevice(QPointF(0.1, 0.1)), QPointF(0, 0));
}

TEST(PagePrinter, PaintsInCallOrderWithClampingAndPictureSizes) {
  testsupport::TempDir dir;
  const QString logo = QString::fromStdString(dir.file("LOGOTIPO.BMP"));
  ASSERT_TRUE(solid(40, 12, Qt::red).save(logo, "BMP"));

  PagePrinter p;
  p.setPictureFolder(QString::fromStdString(dir.path().string()));
  p.startPage();
  // CAJA takes two opposite corners and then a mode: mode 1 fills with the given colour, and mode
  // 0 draws an outline.
  CAJA(p, 0.5, 0.5, 2, 2, 1, QColor(223, 223, 223), std::nullopt);  // grey square
  CAJA(p, 1, 1, 2.5, 2.5, 0, {}, penWidth(3));  // outlined box over it: its inside turns white
  CAJA(p, 0, 0, 5, 5, 2, Qt::black, penWidth(6));  // no such mode: nothing
  // SAYBITMAP takes row, column, width and height in centimetres; the file was saved as
  // LOGOTIPO.BMP.
  SAYBITMAP(p, 3, 0, 5.2, 1.6, QStringLiteral("logotipo.bmp"));  // found whatever its case
  p.endPage();
  ASSERT_EQ(p.document().pages.size(), 1u);
  // The mode-2 box left no item, so the two boxes and the picture make three.
  EXPECT_EQ(p.document().pages[0].items.size(), 3u);

  DeviceGeometry g;
  g.dpiX = g.dpiY = 600;
  g.offset = QPointF(30, 0);  // the picture at column 0 is clamped onto the printable edge
  // 1400 × 1200 pixels hold the whole logo, which ends about 708.7 + 377 = 1085 pixels down.
  QImage device = solid(1400, 1200, Qt::white);
  {
    QPainter painter(&device);
    paintPage(painter, p.document().pages[0], g);
  }
  // Samples the pixel at a position in centimetres, column first here, truncating device
  // coordinates to whole pixels.
  auto px = [&](double colCm, double rowCm) {
    return device.pixelColor(static_cast<int>(g.toDeviceX(colCm)), static_cast<int>(g.toDeviceY(rowCm)));
  };
  // This point lies inside the grey square but outside the second box, which covers the first only
  // where the two overlap.
  EXPECT_EQ(px(0.75, 0.75), QColor(223, 223, 223));
  EXPECT_EQ(px(1.5, 1.5), QColor(Qt::white));
  EXPECT_EQ(px(2.5, 1.75), QColor(Qt::black));  // the box's right edge

  // Bounding box of the strongly red pixels, which only the logo has, since the fills and pens
  // here are grey, white or black.
  int minX = device.width(), maxX = -1, minY = device.height(), maxY = -1;
  for (int y = 0; y < device.height(); ++y)
    for (int x = 0; x < device.width(); ++x) {
      const QColor c = device.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
  // At column 0 the picture would start 30 pixels left of the printable area; clamping moves it to
  // 0 without shrinking it, so its size is still 1228 × 377 within one pixel.
  EXPECT_EQ(minX, 0);
  EXPECT_NEAR(maxX - minX + 1, 1228, 1);
  EXPECT_NEAR(maxY - minY + 1, 377, 1);
  // Row 3 cm is 1800 / 2.54 = 708.66 pixels, with no vertical offset.
  EXPECT_NEAR(minY, g.toDeviceY(3), 1);
}

TEST(PagePrinter, HelpersUseTheCurrentPenAndBrushAndSkipUnreadablePictures) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  {
    QFile bad(QString::fromStdString(dir.file("ROTO.BMP")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("BM not really a bitmap");
  }
  PagePrinter p;
  p.setPictureFolder(folder);
  const Pen thin = penWidth(1, Qt::blue);
  // The current pen and brush are what CAJA and LINEA use when they get no pen argument.
  p.setPen(thin);
  p.setBrush(Qt::yellow);
  // Drawing before startPage opens the page rather than losing the drawing.
  CAJA(p, 1, 1, 2, 2, 0, Qt::red, std::nullopt);
  CAJA(p, 1, 1, 2, 2, 1, Qt::red, penWidth(6));
  LINEA(p, 3, 1, 3, 10);
  LINEA(p, 4, 1, 4, 10, penWidth(6));
  SAYBITMAP(p, 5, 1, 3, 1, QStringLiteral("NOESTA.BMP"));
  SAYBITMAP(p, 5, 1, 3, 1, QStringLiteral("ROTO.BMP"));
  ASSERT_EQ(p.pageCount(), 1);
  const auto& items = p.document().pages[0].items;
  // Four items: the missing NOESTA.BMP and the unreadable ROTO.BMP add nothing and throw nothing.
  ASSERT_EQ(items.size(), 4u);

  // Mode 0 with no pen takes the current pen for its outline and the current brush for its fill,
  // not the red it was given; corners (1,1) and (2,2) give a 1 by 1 rect.
  const auto& outlined = std::get<BoxItem>(items[0]);
  EXPECT_TRUE(outlined.outlined);
  EXPECT_EQ(outlined.outline, thin);
  EXPECT_EQ(outlined.fill, QColor(Qt::yellow));
  EXPECT_EQ(outlined.rect, QRectF(1, 1, 1, 1));
  // Mode 1 fills with the given red and has no outline, even though a pen was passed.
  const auto& filled = std::get<BoxItem>(items[1]);
  EXPECT_FALSE(filled.outlined);
  EXPECT_EQ(filled.fill, QColor(Qt::red));
  EXPECT_EQ(std::get<LineItem>(items[2]).pen, thin);
  EXPECT_EQ(std::get<LineItem>(items[3]).pen, penWidth(6));
  // A larger penWidth argument gives a wider pen in centimetres.
  EXPECT_GT(penWidth(6).widthCm, penWidth(3).widthCm);

  // A picture missing from the folder comes from the resource library when it has it.
  p.setPictureFallback([](const QString& name) { return name == u"IMPRIMIR" ? solid(4, 4, Qt::green) : QImage(); });
  SAYBITMAP(p, 6, 1, 1, 1, QStringLiteral("IMPRIMIR"));
  SAYBITMAP(p, 6, 3, 1, 1, QStringLiteral("OTRO"));
  // The fallback returns a null image for OTRO, so only IMPRIMIR is added, after the first four,
  // since the page is still open.
  ASSERT_EQ(items.size(), 5u);
  // x is column 1 and y is row 6, with the 1 by 1 size asked for.
  EXPECT_EQ(std::get<PictureItem>(items[4]).rect, QRectF(1, 6, 1, 1));
}

TEST(PagePrinter, PdfPlacesTextWhereTheCallsSayAndKeepsEachPageOrientation) {
  PagePrinter p(QStringLiteral("Resumen"));
  const Font f = Font::arial(10);
  p.startPage();
  // say takes row, then column; left-aligned text starts at the column, and its top sits at the
  // row.
  p.say(2, 3, QStringLiteral("Izquierda"), f);
  p.say(4, 19, QStringLiteral("Derecha"), f, Align::Right);
  p.say(6, 10.5, QStringLiteral("Centro"), Font::arial(12, true), Align::Center);
  // Given a width, the column starts a 10 cm field, and right alignment ends the text at 2 + 10 =
  // 12 cm.
  p.say(8, 2, 10, QStringLiteral("Caja"), f, Align::Right);
  p.endPage();
  // Set after the first page has ended, so only the second page is expected to be landscape.
  p.setOrientation(Orientation::Landscape);
  p.startPage();
  p.say(1, 27, QStringLiteral("Apaisada"), f, Align::Right);
  p.endPage();

  testsupport::TempDir dir;
  const QString path = QString::fromStdString(dir.file("resumen.pdf"));
  writePdf(p.document(), path);

  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("2"), path});
  info.waitForFinished(30000);
  const QString sizes = QString::fromUtf8(info.readAllStandardOutput());
  // A4 in points is 595 × 842 portrait, with the two swapped for the landscape page.
  EXPECT_TRUE(sizes.contains(QRegularExpression(QStringLiteral("Page +1 size: +595(\\.\\d+)? x 842")))) << sizes.toStdString();
  EXPECT_TRUE(sizes.contains(QRegularExpression(QStringLiteral("Page +2 size: +842(\\.\\d+)? x 595")))) << sizes.toStdString();

  const auto words = pdfWords(path, 1);
  // Returns the first word with this text, or else records a failure and returns an empty Word, so
  // the later checks fail without crashing.
  auto word = [&](const QString& s) -> Word {
    for (const Word& w : words)
      if (w.text == s) return w;
    ADD_FAILURE() << "missing " << s.toStdString();
    return {};
  };
  // 0.6 pt is about 0.21 mm.
  const double tol = 0.6;  // points
  EXPECT_NEAR(word("Izquierda").xMin, 3 * kPtPerCm, tol);
  EXPECT_NEAR(word("Izquierda").yMin, 2 * kPtPerCm, tol);
  EXPECT_NEAR(word("Derecha").xMax, 19 * kPtPerCm, tol);
  const Word c = word("Centro");
  // Centred text has its midpoint on its column; 10.5 cm, about 297.6 pt, is the middle of the 21
  // cm page width.
  EXPECT_NEAR((c.xMin + c.xMax) / 2, 10.5 * kPtPerCm, tol);
  EXPECT_NEAR(word("Caja").xMax, 12 * kPtPerCm, tol);
  const auto landscape = pdfWords(path, 2);
  ASSERT_EQ(landscape.size(), 1u);
  EXPECT_NEAR(landscape[0].xMax, 27 * kPtPerCm, tol);
}

TEST(PagePrinter, PrinterWithMarginsStillMeasuresFromThePaperEdge) {
  // A printer (here one that prints to a file) has a printable area inside the paper; what the
  // page says at 3 cm must still land 3 cm from the paper's edge.
  testsupport::TempDir dir;
  const QString path = QString::fromStdString(dir.file("impresora.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  // 15 mm left and right and 12 mm top and bottom; measured from the printable area instead, the
  // text would move 1.5 cm right and 1.2 cm down.
  printer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);

  PagePrinter p(QStringLiteral("Orden"));
  p.say(3, 4, QStringLiteral("Margen"), Font::arial(10));
  p.setOrientation(Orientation::Landscape);
  // Begins a second, landscape page; no endPage follows, yet the test still expects its word on
  // page 2.
  p.startPage();
  p.say(2, 25, QStringLiteral("Girada"), Font::arial(10), Align::Right);
  ASSERT_TRUE(paintOnPrinter(printer, p.document()));

  const auto first = pdfWords(path, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(first[0].xMin, 4 * kPtPerCm, 0.6);
  EXPECT_NEAR(first[0].yMin, 3 * kPtPerCm, 0.6);
  const auto second = pdfWords(path, 2);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NEAR(second[0].xMax, 25 * kPtPerCm, 0.6);
  EXPECT_NEAR(second[0].yMin, 2 * kPtPerCm, 0.6);
}

TEST(PagePrinter, PdfThatCannotBeWrittenSaysWhichFile) {
  PagePrinter p(QStringLiteral("Hoja"));
  p.say(1, 1, QStringLiteral("x"));
  // A folder that does not exist makes the write fail, and the error text must name the file.
  const QString path = QStringLiteral("/nonexistent-folder/HOJA1.PDF");
  try {
    writePdf(p.document(), path);
    FAIL() << "no error";
  } catch (const ReportError& e) {
    EXPECT_TRUE(e.text().contains(path)) << e.what();
  }

  // An empty document still leaves a one-page file.
  testsupport::TempDir dir;
  const QString empty = QString::fromStdString(dir.file("vacio.pdf"));
  // An empty Document has no pages, yet the file must still get one.
  writePdf(Document{}, empty);
  EXPECT_EQ(reporttest::pdfPages(empty), 1);
}

// The preview's print dialog may send a job to a PDF file; the set-up keeps that file for the
// dialog to offer again. A listing printed at once afterwards goes to a printer and leaves the
// file as it was, or, with no printer installed, says so and writes nothing.
TEST(PrintOutput, PrintingWithoutPreviewNeverWritesTheFileOfAnEarlierJob) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a real printer would receive the job";
  testsupport::TempDir dir;
  const QString path = QString::fromStdString(dir.file("orden.pdf"));
  PagePrinter first(QStringLiteral("Orden de tratamiento"));
  first.say(2, 2, QStringLiteral("ORDEN"));
  PagePrinter second(QStringLiteral("Listado de gastos"));
  second.say(2, 2, QStringLiteral("GASTOS"));

  QtPrintOutput out;
  // The output file is set as the preview's print dialog would leave it, and the first job is
  // painted into it so there is content to guard.
  out.printer().setOutputFileName(path);
  ASSERT_TRUE(paintOnPrinter(out.printer(), first.document()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  ASSERT_FALSE(before.isEmpty());

  struct Case {
    const char* name;
    QStringList printers;
    QString said;
  };
  const Case cases[] = {
      {"no printer installed", {}, QStringLiteral("No hay ninguna impresora instalada: «Listado de gastos» no se ha impreso.")},
      {"a printer that refuses the job", {QStringLiteral("OFICINA")},
       QStringLiteral("La impresora OFICINA no acepta el trabajo Listado de gastos")},
  };
  PageStore pages;
  pages.start(second.document().name);
  // Each page is copied out of the document and moved into the store, so printPages gets the same
  // pages as print.
  for (Page page : second.document().pages) pages.add(std::move(page));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the printer names QtPrintOutput sees; the lambda captures the case by reference,
    // which stays valid through this iteration.
    out.setPrinterNames([&c] { return c.printers; });
    // asPages 0 prints the Document, and 1 prints the PageStore; both must fail the same way.
    for (int asPages = 0; asPages < 2; ++asPages) {
      try {
        if (asPages) out.printPages(pages);
        else out.print(second.document());
        ADD_FAILURE() << "printed";
      } catch (const ReportError& e) {
        // startsWith, because the message may go on past the part the case gives.
        EXPECT_TRUE(e.text().startsWith(c.said)) << e.what();
      }
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), before);
      file.close();
      EXPECT_EQ(out.printer().outputFileName(), path);  // still offered to the preview's next print
    }
  }
}
