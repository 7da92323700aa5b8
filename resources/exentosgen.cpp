// Draws "EXENTOS.PDF", the document the holdings windows open from their pest-management
// button: which crops and holdings are exempt from integrated pest-management advice and
// which are not. The text is the project's own, written as a guide for the user; the official
// list is the one the rules in force and the regional authority publish, as the page says.
//
// Usage: exentosgen <output.pdf>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextOption>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// One coloured table of the page: table() draws the title on a band of this colour, then one
// two-column row per pair in vector order, and draws an outline of the same colour around it all.
struct Section {
  QString title;
  QColor colour;
  std::vector<std::pair<QString, QString>> rows;  // crop or case, remark
};

// Used both as the heading in the top band and as the PDF's document title.
const QString kTitle = QStringLiteral("Cultivos exentos y no exentos de asesoramiento");
const QString kSubtitle = QStringLiteral("Gestión Integrada de Plagas (GIP) · Lista orientativa para la campaña");

// Each string becomes its own wrapped paragraph, drawn in order below the band.
const QStringList kIntro = {
    QStringLiteral("Toda explotación que utiliza productos fitosanitarios aplica los principios de la Gestión Integrada "
                   "de Plagas: prevenir antes que tratar, vigilar las plagas y sus umbrales, preferir los métodos no "
                   "químicos y anotar cada tratamiento en el cuaderno de explotación."),
    QStringLiteral("Además, las explotaciones que no están exentas deben contar con el asesoramiento de un asesor "
                   "inscrito en el registro oficial, cuyo nombre y número se anotan en la ficha de la explotación "
                   "(pestaña «Datos del personal de la explotación»)."),
    QStringLiteral("Marque en la ficha la casilla de explotación obligada a asesoramiento cuando no esté en ninguno de "
                   "los casos de exención: la ventana de explotaciones mostrará entonces el botón GIP con este documento."),
};

// Drawn in this order, so the exempt table in green comes before the non-exempt one in red.
const std::vector<Section> kSections = {
    {QStringLiteral("Exentas de asesoramiento (casos habituales)"), QColor(0x2e, 0x7d, 0x32),
     {
         {QStringLiteral("Huertos familiares y cultivos para autoconsumo"), QStringLiteral("sin venta de la cosecha")},
         {QStringLiteral("Explotaciones en producción ecológica certificada"),
          QStringLiteral("sólo productos autorizados en ecológico")},
         {QStringLiteral("Explotaciones que sólo usan productos de bajo riesgo"),
          QStringLiteral("según su clasificación en el registro oficial")},
         {QStringLiteral("Prados, praderas y pastos permanentes"), QStringLiteral("sin tratamientos fitosanitarios")},
         {QStringLiteral("Cultivos extensivos de secano de pequeña superficie"),
          QStringLiteral("cereales, leguminosas y oleaginosas bajo el umbral regional")},
         {QStringLiteral("Explotaciones acogidas a una agrupación de producción integrada"),
          QStringLiteral("el asesor es el de la agrupación")},
     }},
    {QStringLiteral("No exentas: requieren asesor GIP"), QColor(0xc6, 0x28, 0x28),
     {
         {QStringLiteral("Frutales de pepita y de hueso"), QStringLiteral("manzano, peral, melocotonero, ciruelo, cerezo")},
         {QStringLiteral("Cítricos"), QStringLiteral("naranjo, mandarino, limonero")},
         {QStringLiteral("Viñedo"), QStringLiteral("uva de vinificación y de mesa")},
         {QStringLiteral("Olivar"), QStringLiteral("aceituna de almazara y de mesa")},
         {QStringLiteral("Frutos secos"), QStringLiteral("almendro, nogal, pistachero, avellano")},
         {QStringLiteral("Hortícolas al aire libre"), QStringLiteral("tomate, pimiento, lechuga, cebolla, melón")},
         {QStringLiteral("Cultivos protegidos y bajo plástico"), QStringLiteral("invernaderos y túneles")},
         {QStringLiteral("Cultivos industriales"), QStringLiteral("algodón, remolacha, tabaco, lúpulo")},
         {QStringLiteral("Arroz, patata y maíz"), QStringLiteral("en regadío")},
         {QStringLiteral("Extensivos por encima del umbral regional"), QStringLiteral("cereales, girasol, colza")},
     }},
};

// Drawn last, in the shaded box that note() draws.
const QString kFootnote = QStringLiteral(
    "Lista orientativa preparada para los usuarios del programa. La relación oficial de cultivos y explotaciones "
    "exentas, y los umbrales de superficie, los fija la normativa vigente y la comunidad autónoma de la "
    "explotación: consúltela ante cualquier duda.");

// Stacks blocks down a single page: y_ is a cursor in device pixels, and each drawing method
// starts at y_ and then moves it below what it drew. Calls must come in reading order. No method
// starts a new page.
class Page {
 public:
  // The area's origin is at 0,0, the top-left corner inside the margins, so the cursor starts at
  // its top.
  Page(QPainter& p, const QRect& area) : p_(p), area_(area), y_(area.top()) {}

  void band(const QString& title, const QString& subtitle) {
    const QRect r(area_.left(), y_, area_.width(), mm(26));
    p_.fillRect(r, QColor(0x1b, 0x5e, 0x20));
    // A 1.2 mm yellow strip along the lower edge of the 26 mm band.
    p_.fillRect(QRect(r.left(), r.bottom() - mm(1.2), r.width(), mm(1.2)), QColor(0xff, 0xd5, 0x4f));
    p_.setPen(Qt::white);
    p_.setFont(font(17, true));
    // The title takes the band from 3 mm to 14 mm below its top, and the subtitle below it from 14
    // mm to 23 mm.
    p_.drawText(r.adjusted(mm(5), mm(3), -mm(5), -mm(12)), Qt::AlignLeft | Qt::AlignVCenter, title);
    p_.setFont(font(10, false));
    p_.drawText(r.adjusted(mm(5), mm(14), -mm(5), -mm(3)), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    // Leaves 7 mm of space under the band.
    y_ = r.bottom() + mm(7);
  }

  void paragraph(const QString& text) {
    p_.setFont(font(10, false));
    p_.setPen(QColor(0x26, 0x32, 0x38));
    QTextOption o(Qt::AlignLeft | Qt::AlignTop);
    o.setWrapMode(QTextOption::WordWrap);
    // The box reaches the bottom of the area so long text can wrap over as many lines as fit.
    // boundingRect measures the height actually used, so the cursor can move just past the last
    // line plus 3 mm.
    const QRectF box(area_.left(), y_, area_.width(), area_.bottom() - y_);
    const QRectF used = p_.boundingRect(box, text, o);
    p_.drawText(box, text, o);
    y_ = static_cast<int>(used.bottom()) + mm(3);
  }

  void table(const Section& s) {
    y_ += mm(2);
    const int head = mm(8);
    p_.fillRect(QRect(area_.left(), y_, area_.width(), head), s.colour);
    p_.setPen(Qt::white);
    p_.setFont(font(11, true));
    p_.drawText(QRect(area_.left() + mm(3), y_, area_.width() - mm(6), head), Qt::AlignLeft | Qt::AlignVCenter,
                s.title);
    y_ += head;
    // Rows have a fixed 8.8 mm height. Text wraps within a row, but a longer text gets no extra
    // height.
    const int rowHeight = mm(8.8);
    // The column split is at 52% of the width. At 300 dpi, the 174 mm area is mm(174) = 2055 px,
    // and 2055 * 52 / 100 = 1068 px in integer arithmetic.
    const int split = area_.left() + area_.width() * 52 / 100;
    for (size_t i = 0; i < s.rows.size(); ++i) {
      const QRect row(area_.left(), y_, area_.width(), rowHeight);
      // Odd rows get a pale tint, and row 0 stays white.
      p_.fillRect(row, i % 2 ? QColor(0xf4, 0xf7, 0xf2) : Qt::white);
      p_.setPen(QPen(QColor(0xd5, 0xe0, 0xd0), mm(0.2)));
      p_.drawLine(row.bottomLeft(), row.bottomRight());
      p_.setPen(QColor(0x26, 0x32, 0x38));
      p_.setFont(font(9, true));
      // The first column runs from 3 mm in to 1 mm before the split. The second runs from 2 mm
      // after the split to 2 mm before the right edge.
      p_.drawText(QRect(row.left() + mm(3), row.top(), split - row.left() - mm(4), rowHeight),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, s.rows[i].first);
      p_.setFont(font(9, false));
      p_.setPen(QColor(0x54, 0x6e, 0x7a));
      p_.drawText(QRect(split + mm(2), row.top(), area_.right() - split - mm(4), rowHeight),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, s.rows[i].second);
      y_ += rowHeight;
    }
    // The outline is drawn after the rows so its border lies over their fills. Without a brush,
    // drawRect only strokes the border.
    p_.setPen(QPen(s.colour, mm(0.4)));
    p_.setBrush(Qt::NoBrush);
    // Works back from the cursor by the header and row heights to get the table's top, so the
    // outline encloses exactly what was drawn.
    p_.drawRect(QRect(area_.left(), y_ - rowHeight * static_cast<int>(s.rows.size()) - head, area_.width(),
                      rowHeight * static_cast<int>(s.rows.size()) + head));
    y_ += mm(5);
  }

  void note(const QString& text) {
    p_.setFont(font(8.5, false));
    QTextOption o(Qt::AlignLeft | Qt::AlignTop);
    o.setWrapMode(QTextOption::WordWrap);
    // The text is inset 4 mm on each side and 3 mm from the top. The tinted background is the
    // measured height plus 6 mm, giving 3 mm of padding above and below, with a 1.2 mm amber bar
    // on its left. The cursor is not moved, as this block is the last one.
    const QRectF box(area_.left() + mm(4), y_ + mm(3), area_.width() - mm(8), mm(30));
    const QRectF used = p_.boundingRect(box, text, o);
    p_.fillRect(QRectF(area_.left(), y_, area_.width(), used.height() + mm(6)), QColor(0xff, 0xf8, 0xe1));
    p_.fillRect(QRectF(area_.left(), y_, mm(1.2), used.height() + mm(6)), QColor(0xff, 0xb3, 0x00));
    p_.setPen(QColor(0x5d, 0x40, 0x37));
    p_.drawText(box, text, o);
  }

 private:
  // Converts millimetres to device pixels and truncates the result. With the writer set to 300
  // dpi, mm(26) = 26 * 300 / 25.4 = 307 px.
  int mm(double v) const { return static_cast<int>(v * p_.device()->logicalDpiX() / 25.4); }
  // Sizes are in points, so text scales with the device by itself, without mm().
  QFont font(double points, bool bold) const {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
  }

  // Refers to the painter in main, which must stay begun for as long as Page draws.
  QPainter& p_;
  QRect area_;
  int y_;
};

}  // namespace

int main(int argc, char** argv) {
  // Created before the argument check because fonts and painting need a QGuiApplication.
  QGuiApplication app(argc, argv);
  // Exit codes: 2 for bad usage, 1 when the file cannot be opened or finished, and 0 on success.
  if (argc != 2) {
    std::fprintf(stderr, "usage: exentosgen <output.pdf>\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  // Creates the parent folder so the writer can open the file. A failure is not checked here and
  // shows up as painter.begin failing.
  QDir().mkpath(QFileInfo(out).absolutePath());
  QPdfWriter pdf(out);
  pdf.setTitle(kTitle);
  pdf.setCreator(QStringLiteral("Agro records"));
  // 300 dpi is the resolution on which every mm() conversion depends.
  pdf.setResolution(300);
  // A4 portrait with 18 mm side margins and 16 mm top and bottom margins leaves an area of 174 by
  // 265 mm to draw in.
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 16, 18, 16),
                                QPageLayout::Millimeter));
  QPainter painter;
  if (!painter.begin(&pdf)) {
    std::fprintf(stderr, "exentosgen: cannot write %s\n", argv[1]);
    return 1;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  // paintRectPixels gives the area inside the margins, offset by the margins. The painter's origin
  // already sits at that corner, so the rectangle is shifted back to start at 0,0.
  Page page(painter, pdf.pageLayout().paintRectPixels(pdf.resolution()).translated(
                         -pdf.pageLayout().paintRectPixels(pdf.resolution()).topLeft()));
  page.band(kTitle, kSubtitle);
  for (const QString& p : kIntro) page.paragraph(p);
  for (const Section& s : kSections) page.table(s);
  page.note(kFootnote);
  // end() finishes writing the PDF, and its result decides the exit code.
  return painter.end() ? 0 : 1;
}
