/*
 * Writes a PDF straight to a file, a page at a time, for pages drawn only with the twelve standard
 * Type 1 fonts, Windows-1252 text, lines, boxes and pictures. Objects 1 to 4 (catalog, page tree,
 * shared resources, info) are set aside at construction and written by finish; every other object
 * takes the next number from reserve, and begin records its byte offset as it is written. add
 * builds a page's operators in content_, compresses them, and writes the content stream and page
 * object, writing each font and image object the first time it is used. finish writes the
 * resources naming those fonts and images, the page tree, catalog and info, then the
 * cross-reference table built from the recorded offsets.
 */
#include "platform/report/plain_pdf.h"

#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/text/codepage.h"

namespace platform::report {

namespace {

// Fixed numbers written last: every page refers to 2 and 3 before they exist, which the
// cross-reference table resolves.
constexpr int kCatalog = 1, kPages = 2, kResources = 3, kInfo = 4;
constexpr double kPtPerCm = 72.0 / kCmPerInch;
constexpr double kPainterDpi = 1200;  // the painter's resolution: its thinnest pen and picture sizes

// Indexed by fontNumber: four styles a family, in the order plain, bold, italic, bold italic.
const char* const kFontNames[12] = {"Helvetica",   "Helvetica-Bold",   "Helvetica-Oblique",   "Helvetica-BoldOblique",
                                    "Times-Roman", "Times-Bold",       "Times-Italic",        "Times-BoldItalic",
                                    "Courier",     "Courier-Bold",     "Courier-Oblique",     "Courier-BoldOblique"};

// The standard family of a designed one: 0 Helvetica, 1 Times, 2 Courier, -1 none.
int standardFamily(const QString& family) {
  const QString f = family.trimmed().toLower();
  if (f == u"arial" || f == u"helvetica" || f == u"arial narrow") return 0;
  if (f == u"times new roman" || f == u"times") return 1;
  if (f == u"courier new" || f == u"courier") return 2;
  return -1;
}

// Family times four, plus 1 for bold and 2 for italic: Times bold italic is 4 + 1 + 2 = 7,
// Times-BoldItalic.
int fontNumber(const Font& f) {
  const int family = standardFamily(f.family);
  return family * 4 + (f.bold ? 1 : 0) + (f.italic ? 2 : 0);
}

// Numbers as PDF writes them: up to three decimals, no exponent.
void num(std::string& out, double v) {
  // Rounded to thousandths as an integer: -2.25 becomes -2250 and is written -2.25, while -0.0004
  // rounds to 0 and is written 0 with no sign.
  long long m = std::llround(v * 1000);
  if (m < 0) {
    out += '-';
    m = -m;
  }
  // A page holds thousands of numbers: to_chars writes what "%lld" writes without the format
  // machinery, which was most of the time of writing a page.
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, m / 1000);
  out.append(buf, r.ptr);
  // The three fraction digits lose their trailing zeros: 1.5 gives 1500, fraction 500, written
  // 1.5; a whole number gets no point.
  int frac = static_cast<int>(m % 1000);
  if (frac == 0) return;
  char d[4] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10), 0};
  int len = 3;
  while (len > 0 && d[len - 1] == '0') --len;
  out += '.';
  out.append(d, static_cast<size_t>(len));
}

void num(std::string& out, double a, double b) {
  num(out, a);
  out += ' ';
  num(out, b);
}

void colour(std::string& out, const QColor& c, const char* op) {
  const QColor rgb = c.isValid() ? c.toRgb() : QColor(Qt::black);
  num(out, rgb.redF());
  out += ' ';
  num(out, rgb.greenF(), rgb.blueF());
  out += ' ';
  out += op;
  out += '\n';
}

// A text string in Windows-1252 with PDF's escapes.
void pdfString(std::string& out, const std::string& bytes) {
  out += '(';
  for (unsigned char c : bytes) {
    // Parentheses and backslash are escaped, and control bytes are written as three octal digits
    // (a tab as \011); bytes from 128 up go through as they are.
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += ')';
}

double pt(double cm) { return cm * kPtPerCm; }

// The same layout the painter gives a page, so both writers put it on the same paper.
QPageLayout paperLayout(const Page& page) {
  const auto orientation = page.orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape;
  if (page.paper.isEmpty()) return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(0, 0, 0, 0));
  const QSizeF mm = page.paper * 10;
  const QSizeF upright(std::min(mm.width(), mm.height()), std::max(mm.width(), mm.height()));
  return QPageLayout(QPageSize(upright, QPageSize::Millimeter), orientation, QMarginsF(0, 0, 0, 0));
}

// A pen as the painter draws it: never thinner than one dot of its device, square caps, mitred
// joins, Qt's dash patterns in pen widths.
void pen(std::string& out, const Pen& p) {
  // The thinnest pen is one dot at 1200 dpi. The width in points also scales the dashes: DashLine
  // at width w is 4w drawn, 2w skipped; every other style resets to a solid line.
  const double w = std::max(p.widthCm, kCmPerInch / kPainterDpi);
  num(out, pt(w));
  out += " w 2 J 0 j\n";
  colour(out, p.color, "RG");
  const double u = pt(w);
  auto dash = [&](std::initializer_list<double> pattern) {
    out += '[';
    for (double d : pattern) {
      num(out, d * u);
      out += ' ';
    }
    out += "] 0 d\n";
  };
  switch (p.style) {
    case Qt::DashLine: dash({4, 2}); break;
    case Qt::DotLine: dash({1, 2}); break;
    case Qt::DashDotLine: dash({4, 2, 1, 2}); break;
    case Qt::DashDotDotLine: dash({4, 2, 1, 2, 1, 2}); break;
    default: out += "[] 0 d\n"; break;
  }
}

// The quickest level: a page's plain operators shrink nearly as much as at the default, at a
// fraction of its time (a book of thousands of pages is written while the user waits).
QByteArray deflate(const char* data, size_t n) {
  QByteArray z = qCompress(reinterpret_cast<const uchar*>(data), static_cast<qsizetype>(n), 1);
  return z.mid(4);  // qCompress puts the length first; what follows is the zlib stream
}

}  // namespace

// Opening truncates whatever is at the path; messages name shownPath, the target the user knows.
// The four fixed objects hold offset 0 until finish writes them.
PlainPdf::PlainPdf(const QString& path, const QString& shownPath, const QString& title)
    : file_(path), shown_(shownPath), title_(title) {
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw ReportError(QStringLiteral("No se puede crear el archivo %1").arg(shown_));
  offsets_.assign(4, 0);
  write(std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
}

PlainPdf::~PlainPdf() = default;

// Only texts are checked: each needs a standard family and must encode wholly to Windows-1252; a
// page without text qualifies.
bool PlainPdf::printsAlike(const Page& page) {
  std::string bytes;
  for (const Item& item : page.items)
    if (const auto* t = std::get_if<TextItem>(&item)) {
      if (standardFamily(t->font.family) < 0) return false;
      bytes.clear();
      if (!text::encode(t->text, text::CodePage::Win1252, bytes)) return false;
    }
  return true;
}

void PlainPdf::fail() {
  failed_ = true;
  file_.close();
  throw ReportError(QStringLiteral("No se puede escribir el archivo %1").arg(shown_));
}

void PlainPdf::write(const char* s, size_t n) {
  // offset_ counts only bytes actually written, so begin records exactly where each object starts
  // for the cross-reference table.
  if (failed_) return;
  if (file_.write(s, static_cast<qint64>(n)) != static_cast<qint64>(n)) fail();
  offset_ += static_cast<int64_t>(n);
}

void PlainPdf::write(const std::string& s) { write(s.data(), s.size()); }

// Object numbers are one-based, so the first reserved after the four fixed ones is 5.
int PlainPdf::reserve() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size());
}

void PlainPdf::begin(int object) {
  offsets_[static_cast<size_t>(object - 1)] = offset_;
  write(std::to_string(object) + " 0 obj\n");
}

// Each font is written once, at its first use, with WinAnsiEncoding to read the Windows-1252
// bytes; 0 in fonts_ marks one not yet written.
int PlainPdf::fontObject(int font) {
  if (fonts_[font] == 0) {
    fonts_[font] = reserve();
    begin(fonts_[font]);
    write(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + kFontNames[font] +
          " /Encoding /WinAnsiEncoding >>\nendobj\n");
  }
  return fonts_[font];
}

int PlainPdf::imageObject(const QImage& image) {
  // Images are shared by cache key, so one QImage drawn on every page is written once.
  auto it = images_.find(image.cacheKey());
  if (it != images_.end()) return it->second;
  const bool alpha = image.hasAlphaChannel();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::string pixels;
  pixels.reserve(static_cast<size_t>(rgb.width()) * static_cast<size_t>(rgb.height()) * 3);
  for (int y = 0; y < rgb.height(); ++y)
    pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), static_cast<size_t>(rgb.width()) * 3);
  int mask = 0;
  // An alpha channel is written first as a greyscale image so the colour image can name it as its
  // soft mask.
  if (alpha) {
    const QImage a = image.convertToFormat(QImage::Format_Alpha8);
    std::string alphas;
    for (int y = 0; y < a.height(); ++y) alphas.append(reinterpret_cast<const char*>(a.constScanLine(y)), static_cast<size_t>(a.width()));
    const QByteArray z = deflate(alphas.data(), alphas.size());
    mask = reserve();
    begin(mask);
    write("<< /Type /XObject /Subtype /Image /Width " + std::to_string(a.width()) + " /Height " + std::to_string(a.height()) +
          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n");
    write(z.constData(), static_cast<size_t>(z.size()));
    write(std::string("\nendstream\nendobj\n"));
  }
  const QByteArray z = deflate(pixels.data(), pixels.size());
  const int object = reserve();
  begin(object);
  write("<< /Type /XObject /Subtype /Image /Width " + std::to_string(rgb.width()) + " /Height " + std::to_string(rgb.height()) +
        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode" +
        (mask ? " /SMask " + std::to_string(mask) + " 0 R" : std::string()) + " /Length " + std::to_string(z.size()) +
        " >>\nstream\n");
  write(z.constData(), static_cast<size_t>(z.size()));
  write(std::string("\nendstream\nendobj\n"));
  images_.emplace(image.cacheKey(), object);
  // Names follow first use: the first image is /Im0, the second /Im1.
  imageNames_.emplace_back(object, static_cast<int>(imageNames_.size()));
  return object;
}

void PlainPdf::add(const Page& page) {
  // The paper in whole points, as Qt's PDF writer gives it (A4: 595 x 842); positions are
  // measured from its top-left corner.
  const QRect paper = paperLayout(page).fullRectPoints();
  // Used to flip every y, since PDF measures up from the bottom-left and the model down from the
  // top-left.
  const double height = paper.height();
  std::string& c = content_;
  c.clear();
  std::string bytes;
  // Font, size and fill are tracked so consecutive texts in one BT block repeat none of them.
  int currentFont = -1;
  double currentSize = -1;
  QColor currentFill;
  bool inText = false;
  auto endText = [&] {
    if (inText) c += "ET\n";
    inText = false;
  };
  for (const Item& item : page.items) {
    if (const auto* t = std::get_if<TextItem>(&item)) {
      if (t->text.isEmpty()) continue;
      // A family without a standard match takes the Helvetica style with the same bold and italic.
      const int font = standardFamily(t->font.family) < 0 ? (t->font.bold ? 1 : 0) + (t->font.italic ? 2 : 0) : fontNumber(t->font);
      fontObject(font);
      const double size = t->font.pointSize > 0 ? t->font.pointSize : 10;
      const double k = t->align == Align::Left ? 0 : t->align == Align::Center ? 0.5 : 1;
      // A text that starts at its anchor needs no measuring (most of a listing's are), unless
      // it is underlined.
      const double width = k != 0 || t->font.underline ? TextMetrics::width(t->font, t->text) : 0;
      // Right alignment in a 5 cm cell with a 2 cm text gives dx = 3 cm, centre 1.5 cm; left gives
      // 0 without measuring.
      const double dx = (t->width - width) * k;  // from the anchor along the text's line, in cm
      const double ascent = TextMetrics::ascent(t->font);
      // A new BT block forgets the font and fill, so its first text writes both again.
      if (!inText) {
        c += "BT\n";
        inText = true;
        currentFont = -1;
        currentFill = QColor();
      }
      if (font != currentFont || size != currentSize) {
        c += "/F" + std::to_string(font) + ' ';
        num(c, size);
        c += " Tf\n";
        currentFont = font;
        currentSize = size;
      }
      const QColor fill = t->font.color.isValid() ? t->font.color : QColor(Qt::black);
      if (fill != currentFill) {
        colour(c, fill, "rg");
        currentFill = fill;
      }
      bytes.clear();
      text::encode(t->text, text::CodePage::Win1252, bytes);
      // The matrix places the baseline an ascent below the anchor: anchor y 2 cm with ascent 0.3
      // cm on A4 gives 842 - 65.197, written 776.803.
      if (t->angle == 0) {
        c += "1 0 0 1 ";
        num(c, pt(t->anchor.x() + dx), height - pt(t->anchor.y() + ascent));
      } else {
        // The painter turns about the anchor counter-clockwise and sets the text's top there.
        const double a = t->angle * M_PI / 180, cs = std::cos(a), sn = std::sin(a);
        // The baseline start moves along the turned text by dx and across it by the ascent: at 90
        // degrees x is anchor x plus ascent and y is anchor y minus dx, the text reading upward.
        const double x = t->anchor.x() + dx * cs + ascent * sn, y = t->anchor.y() - dx * sn + ascent * cs;
        num(c, cs, sn);
        c += ' ';
        num(c, -sn, cs);
        c += ' ';
        num(c, pt(x), height - pt(y));
      }
      c += " Tm ";
      pdfString(c, bytes);
      c += " Tj\n";
      if (t->font.underline) {
        endText();
        const double lineW = size * 0.05;
        const double base = t->anchor.y() + ascent;
        c += "q ";
        num(c, lineW);
        c += " w 0 J ";
        colour(c, fill, "RG");
        num(c, pt(t->anchor.x() + dx), height - pt(base) - size * 0.1);
        c += " m ";
        num(c, pt(t->anchor.x() + dx + width), height - pt(base) - size * 0.1);
        c += " l S Q\n";
      }
      continue;
    }
    endText();
    if (const auto* l = std::get_if<LineItem>(&item)) {
      c += "q ";
      pen(c, l->pen);
      num(c, pt(l->from.x()), height - pt(l->from.y()));
      c += " m ";
      num(c, pt(l->to.x()), height - pt(l->to.y()));
      c += " l S Q\n";
    } else if (const auto* b = std::get_if<BoxItem>(&item)) {
      const QRectF r = b->rect.normalized();
      const bool filled = b->fill.isValid();
      // A box with neither fill nor outline adds nothing.
      if (!filled && !b->outlined) continue;
      c += "q ";
      if (b->outlined) pen(c, b->outline);
      if (filled) colour(c, b->fill, "rg");
      // re takes the lower-left corner, so y is the flipped bottom edge; B fills and strokes, f
      // only fills, S only strokes.
      num(c, pt(r.x()), height - pt(r.y() + r.height()));
      c += ' ';
      num(c, pt(r.width()), pt(r.height()));
      c += filled && b->outlined ? " re B Q\n" : filled ? " re f Q\n" : " re S Q\n";
    } else if (const auto* p = std::get_if<PictureItem>(&item)) {
      if (p->image.isNull()) continue;
      // The painter's whole dots at its resolution.
      const double w = std::floor(p->rect.width() / kCmPerInch * kPainterDpi + 1e-9) / kPainterDpi * 72;
      const double h = std::floor(p->rect.height() / kCmPerInch * kPainterDpi + 1e-9) / kPainterDpi * 72;
      if (w <= 0 || h <= 0) continue;
      const int object = imageObject(p->image);
      int name = 0;
      for (const auto& [o, n] : imageNames_)
        if (o == object) name = n;
      c += "q ";
      num(c, w);
      c += " 0 0 ";
      num(c, h);
      c += ' ';
      num(c, pt(p->rect.x()), height - pt(p->rect.y()) - h);
      c += " cm /Im" + std::to_string(name) + " Do Q\n";
    }
  }
  endText();

  const QByteArray z = deflate(c.data(), c.size());
  const int contents = reserve();
  begin(contents);
  write("<< /Length " + std::to_string(z.size()) + " /Filter /FlateDecode >>\nstream\n");
  write(z.constData(), static_cast<size_t>(z.size()));
  write(std::string("\nendstream\nendobj\n"));
  const int object = reserve();
  begin(object);
  std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  num(dict, paper.width(), height);
  dict += "] /Resources 3 0 R /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n";
  write(dict);
  pages_.push_back(object);
}

void PlainPdf::finish() {
  // With no page added, one blank page is written so the file is still a whole document.
  if (pages_.empty()) add(Page{});
  begin(kResources);
  std::string r = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
  // Only fonts that were used get an entry; every page shares this one resources object.
  for (int f = 0; f < 12; ++f)
    if (fonts_[f]) r += " /F" + std::to_string(f) + ' ' + std::to_string(fonts_[f]) + " 0 R";
  r += " >> /XObject <<";
  for (const auto& [object, name] : imageNames_) r += " /Im" + std::to_string(name) + ' ' + std::to_string(object) + " 0 R";
  r += " >> >>\nendobj\n";
  write(r);
  begin(kPages);
  std::string kids = "<< /Type /Pages /Count " + std::to_string(pages_.size()) + " /Kids [";
  for (int p : pages_) kids += std::to_string(p) + " 0 R ";
  kids += "] >>\nendobj\n";
  write(kids);
  begin(kCatalog);
  write(std::string("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"));
  begin(kInfo);
  // The title in UTF-16 with its byte-order mark, as hexadecimal.
  std::string info = "<< /Creator (Agro) /Producer (Agro) /Title <FEFF";
  char hex[8];
  // Each UTF-16 unit becomes four hex digits, so a character beyond the basic plane is written as
  // its surrogate pair.
  for (QChar ch : title_) {
    std::snprintf(hex, sizeof hex, "%04X", ch.unicode());
    info += hex;
  }
  info += "> >>\nendobj\n";
  write(info);
  // startxref points at the table itself, so its offset is taken before it is written.
  const int64_t xref = offset_;
  // Entry 0 is the free head, so the count is one more than the objects; each entry line is twenty
  // bytes.
  std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  char line[24];
  for (int64_t o : offsets_) {
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(o));
    table += line;
  }
  table += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  write(table);
  // A failed write or flush, or an error left after closing, throws ReportError.
  if (failed_ || !file_.flush()) fail();
  file_.close();
  if (file_.error() != QFileDevice::NoError) fail();
}

}  // namespace platform::report
