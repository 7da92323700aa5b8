// Writes a sample column report and a sample page drawn in centimetres to PDF, the way the
// windows will produce them. Set AGRO_KEEP_SAMPLES to a folder to keep the files for a look
// (pdftoppm -png -r 60).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "platform/report/column_report.h"
#include "platform/report/page_printer.h"
#include "platform/report/painter.h"
#include "report_testing.h"
#include "support/tempdir.h"

using namespace platform::report;
using platform::text::Date;

namespace {

// Copies the file into the folder named by AGRO_KEEP_SAMPLES under its own file name, and does
// nothing when the variable is unset or empty. The old copy is removed first because QFile::copy
// does not overwrite an existing file.
void keep(const QString& file) {
  const char* dir = std::getenv("AGRO_KEEP_SAMPLES");
  if (!dir || !*dir) return;
  const QString target = QDir(QString::fromLocal8Bit(dir)).filePath(QFileInfo(file).fileName());
  QFile::remove(target);
  QFile::copy(file, target);
}

// One expense row of the sample listing; groupName belongs to the group code, and quantity times
// price is the row's amount in the report's columns.
struct Entry {
  QString group, groupName, supplier, item;
  Date date;
  double quantity, price;
};

// Builds the rows already ordered by expense group and then by supplier, the order in which the
// report's two groups break.
std::vector<Entry> sampleEntries() {
  const struct {
    const char* code;
    const char* name;
  } groups[] = {{"001", "Productos fitosanitarios"}, {"002", "Fertilizantes y enmiendas"},
                {"004", "Gasóleo y lubricantes"}, {"007", "Reparaciones de maquinaria"}};
  const char* suppliers[] = {"Agrosuministros del Valle, S.L.", "Cooperativa San Isidro",
                             "Talleres Hermanos Ruiz"};
  const char* concepts[] = {"Abono complejo 15-15-15 en sacos de 25 kg", "Fungicida sistémico",
                            "Gasóleo agrícola B", "Sustitución de rodamientos de la sembradora",
                            "Herbicida de preemergencia", "Aceite hidráulico"};
  std::vector<Entry> out;
  // Running row number across every block; it rotates the concepts (k % 6) and drives the dates
  // and amounts, so the rows differ from one another yet come out the same on every run.
  int k = 0;
  // The inner bound 4 + (k % 5) is read again on each pass with k grown. The first block starts at
  // k = 0 and stops at i = 5, when k = 5 gives a bound of 4, so it has five rows.
  for (const auto& g : groups)
    for (int s = 0; s < 3; ++s)
      for (int i = 0; i < 4 + (k % 5); ++i, ++k)
        out.push_back({QString::fromUtf8(g.code), QString::fromUtf8(g.name), QString::fromUtf8(suppliers[s]),
                       QString::fromUtf8(concepts[k % 6]), Date::fromYmd(2024, 1 + k % 12, 1 + (k * 7) % 28),
                       1.0 + (k * 37) % 400 / 4.0, 0.85 + (k * 13) % 90 / 10.0});
  // Days run from 1 to 28, valid in every month. Quantities go in quarters from 1.0 to 100.75, and
  // prices go in tenths from 0.85 to 9.75.
  return out;
}

}  // namespace

TEST(SampleDocuments, GroupedReportAndDrawnPage) {
  testsupport::TempDir dir;

  // A listing the way the expense reports build theirs: two heading lines, groups by expense
  // group and by supplier, subtotals, grand total, every cell framed, page numbers.
  const std::vector<Entry> entries = sampleEntries();
  // Index of the row being printed; the column and group lambdas capture it by reference and read
  // entries[i], and listRows is handed the same variable at the call below.
  int i = 0;
  ColumnReport r;
  r.name = QStringLiteral("Listado de Gastos/Ingresos");
  r.headerLines = {{QStringLiteral("DESGLOSE de los Gastos de la CAMPAÑA 2024/2025 de 12-La Vega del Soto"),
                    Font::arial(12, true), Align::Left}};
  r.titleLines = {{QStringLiteral("Todas las fincas"), Font::arial(12, true), Align::Left}};
  r.footerLines = {pageFooter()};
  r.cellFrames = true;
  r.grandTotalLabel = QStringLiteral("TOTALES...");
  // I.V.A. is a flat 21 % of the amount and Total is the amount times 1.21, so on each row Total
  // equals Importe plus I.V.A.; for example, 2 × 10.00 gives 20.00, 4.20 and 24.20.
  r.columns = {
      Column::of(QStringLiteral("Fecha"), [&] { return CellValue(entries[i].date); }, 8, Align::Center),
      Column::of(QStringLiteral("Cód."), [&] { return CellValue(entries[i].group); }, 4, Align::Center),
      Column::of(QStringLiteral("   Concepto"), [&] { return CellValue(entries[i].item); }, 23),
      Column::of(QStringLiteral("Precio"), [&] { return CellValue(entries[i].price); }, 8, Align::Right,
                 QStringLiteral("@E 99,999,999.9999")),
      Column::of(QStringLiteral("Cantidad"), [&] { return CellValue(entries[i].quantity); }, 8, Align::Right,
                 QStringLiteral("@E 99,999,999.99"), true),
      Column::of(QStringLiteral("Importe"), [&] { return CellValue(entries[i].quantity * entries[i].price); }, 8,
                 Align::Right, QStringLiteral("@E 99,999,999.99"), true),
      Column::of(QStringLiteral("% IVA"), [&] { return CellValue(21.0); }, 5, Align::Center,
                 QStringLiteral("@E 999.99")),
      Column::of(QStringLiteral("I.V.A."), [&] { return CellValue(entries[i].quantity * entries[i].price * 0.21); },
                 7, Align::Right, QStringLiteral("@E 99,999,999.99"), true),
      Column::of(QStringLiteral("Total"), [&] { return CellValue(entries[i].quantity * entries[i].price * 1.21); },
                 9, Align::Right, QStringLiteral("@E 999,999,999.99"), true),
  };
  Group byGroup;
  // The group header takes its code from the key and its name from the current row,
  // entries[i].groupName, which the check for "Grupo 007-Reparaciones de maquinaria" below relies
  // on.
  byGroup.key = [&] { return entries[i].group; };
  byGroup.header = [&](const QString& k) { return QStringLiteral("Grupo %1-%2").arg(k, entries[i].groupName); };
  byGroup.footer = [](const QString& k) { return QStringLiteral("Total Grupo %1").arg(k); };
  byGroup.lineAfter = true;
  Group bySupplier;
  bySupplier.key = [&] { return entries[i].supplier; };
  bySupplier.header = [](const QString& k) { return QStringLiteral("Proveedor ") + k; };
  bySupplier.footer = [](const QString& k) { return QStringLiteral("Total ") + k; };
  // byGroup is listed first, so it is the outer group and bySupplier breaks inside it.
  r.groups = {byGroup, bySupplier};
  r.groupFont = Font::arial(10, true);
  // The colour is set after the font is chosen, because Font::arial is given no colour.
  r.groupFont->color = QColor(0, 0, 255);

  const QString reportPdf = QString::fromStdString(dir.file("muestra_listado.pdf"));
  r.toPdf(listRows(static_cast<int>(entries.size()), i), reportPdf);
  keep(reportPdf);
  EXPECT_GE(reporttest::pdfPages(reportPdf), 2);
  const QString text = reporttest::pdfText(reportPdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Grupo 007-Reparaciones de maquinaria"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("TOTALES..."))) << text.toStdString();

  // A page drawn in centimetres: outer frame, heading band with a shaded year box, labelled
  // boxes with their values, a logo and a rule.
  const QString logo = QString::fromStdString(dir.file("LOGOTIPO.BMP"));
  {
    // The logo is written as a BMP named in capitals, while SAYBITMAP below asks for it in lower
    // case inside the picture folder set on the printer.
    QImage img(520, 160, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(46, 125, 50));
    p.setPen(Qt::NoPen);
    p.drawEllipse(10, 10, 140, 140);
    p.setBrush(QColor(200, 230, 120));
    p.drawEllipse(45, 45, 70, 70);
    p.setPen(QColor(46, 125, 50));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(170, 0, 350, 160), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("AGRO"));
    p.end();
    ASSERT_TRUE(img.save(logo, "BMP"));
  }
  PagePrinter pp(QStringLiteral("Portada"), Orientation::Landscape);
  pp.setPictureFolder(QString::fromStdString(dir.path().string()));
  const QColor grey(223, 223, 223);
  const Font label = Font::arial(8), value = Font::arial(12), strong = Font::arial(12, true);
  pp.startPage();
  // CAJA takes top, left, bottom and right in centimetres, in the same order as the fields of the
  // boxes table below; this call draws the outer frame of the landscape page.
  CAJA(pp, 2, 2, 19, 27.5, 0, {}, penWidth(6));
  SAYBITMAP(pp, 2.4, 2.4, 5.2, 1.6, QStringLiteral("logotipo.bmp"));
  CAJA(pp, 5, 4, 7, 25.5, 0, {}, penWidth(3));
  CAJA(pp, 5.5, 11.2, 6.5, 18.1, 0, {}, penWidth(3));
  // Inset by 0.01 cm inside the box above it, so the grey fill, drawn with no pen, stays within
  // that box's outline.
  CAJA(pp, 5.51, 11.21, 6.49, 18.09, 1, grey, std::nullopt);
  // The leading spaces push the heading to the right; the text check at the end collapses them
  // with simplified(), so this line and the year below it read as one phrase.
  pp.say(3.2, 6.3, QStringLiteral("               CUADERNO  DE  EXPLOTACIÓN"), Font::arial(20, true));
  pp.say(5.7, 11.9, QStringLiteral("          AÑO 2024"), Font::arial(16, true));
  // Each row gives a caption drawn 0.3 cm above its box and 0.1 cm in from its left edge, the box
  // itself, and the value placed inside it.
  const struct {
    double labelRow, labelCol, top, left, bottom, right, valueRow, valueCol;
    const char* caption;
    const char* text;
    bool bold;
  } boxes[] = {
      {8.7, 4.1, 9, 4, 11, 19, 9.8, 5, "Nombre Agricultor o Empresa", "Explotaciones La Vega del Soto, S.L.", true},
      {8.7, 20.1, 9, 20, 11, 25.5, 9.8, 21.7, "NIF o CIF", "B12345674", true},
      {11.7, 4.1, 12, 4, 14, 19, 12.8, 5, "Nombre Representante o Responsable", "María José Peñalver Ortiz", false},
      {11.7, 20.1, 12, 20, 14, 25.5, 12.8, 21.7, "NIF", "12345678Z", false},
      {14.7, 4.1, 15, 4, 17, 25.5, 15.5, 5, "Domicilio", "Camino de la Vega, 14", false},
  };
  for (const auto& b : boxes) {
    pp.say(b.labelRow, b.labelCol, QString::fromUtf8(b.caption), label);
    CAJA(pp, b.top, b.left, b.bottom, b.right, 0, {}, penWidth(3));
    pp.say(b.valueRow, b.valueCol, QString::fromUtf8(b.text), b.bold ? strong : value);
  }
  pp.say(16.1, 5, QStringLiteral("30800-Lorca (Murcia)"), value);
  LINEA(pp, 18.2, 4, 18.2, 25.5, penWidth(1));
  // Right-aligned at column 25.5, the right edge shared by the boxes and the rule above.
  pp.say(18.3, 25.5, QStringLiteral("Hoja 1 de 1"), label, Align::Right);
  pp.endPage();

  const QString pagePdf = QString::fromStdString(dir.file("muestra_portada.pdf"));
  writePdf(pp.document(), pagePdf);
  keep(pagePdf);
  EXPECT_EQ(reporttest::pdfPages(pagePdf), 1);
  const QString pageText = reporttest::pdfText(pagePdf);
  EXPECT_TRUE(pageText.simplified().contains(QStringLiteral("CUADERNO DE EXPLOTACIÓN AÑO 2024"))) << pageText.toStdString();
  EXPECT_TRUE(pageText.contains(QStringLiteral("María José Peñalver Ortiz"))) << pageText.toStdString();
}
