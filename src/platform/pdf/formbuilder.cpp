/*
 * Builds a fillable PDF form in two passes. paintPages draws every page's boxes, lines and texts
 * with Qt into an in-memory PDF. qpdf then loads those bytes, and addFields lays text, choice and
 * check-box widgets over the pages and registers them in an AcroForm dictionary with shared fonts.
 * writeFormTemplate has qpdf build the field appearances, writes the result beside the target and
 * renames it into place. formFieldNames reads a finished PDF back to list its fields. Template
 * coordinates are millimetres from the top-left corner and are converted to points along the way.
 */
#include "platform/pdf/formbuilder.h"

// qpdf warns unless told which smart pointer to use; we use none of its old ones.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <set>

#include "platform/pdf/toolkit.h"
#include "platform/pdf/xfdf.h"

namespace platform::pdf {

namespace {

// 72 points to the inch divided by 25.4 mm to the inch. For example, pt(210) is about 595.28, the
// width of A4 in points.
constexpr double kPointsPerMm = 72.0 / 25.4;

double pt(double mm) { return mm * kPointsPerMm; }

// Every error text in this file puts the path between « ».
QString quoted(const std::string& path) { return QStringLiteral("«%1»").arg(QString::fromStdString(path)); }

// Gives the horizontal part of the alignment only; the caller adds the vertical part.
int qtAlign(Align a) {
  switch (a) {
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    case Align::Left: break;
  }
  return Qt::AlignLeft;
}

// The printed part of every page, painted in points (the writer runs at 72 dots per inch).
QByteArray paintPages(const FormTemplate& form) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // Everything the writer produces lands in `bytes`. The inner scope below ends the painter and
  // the writer, which finishes the PDF, before the array is returned.
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    // Zero margins make page coordinates start at the paper's corner, which matches the template's
    // millimetres.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     form.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    // At 72 dots per inch one device unit is one point, so pt() values can be painted directly.
    writer.setResolution(72);
    writer.setTitle(form.title);
    writer.setCreator(QStringLiteral("agrorecords"));
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto mmRect = [](const QRectF& r) { return QRectF(pt(r.x()), pt(r.y()), pt(r.width()), pt(r.height())); };
    for (size_t p = 0; p < form.pages.size(); ++p) {
      // The writer starts with one page already open, so a new page is added only between pages.
      if (p > 0) writer.newPage();
      const FormPage& page = form.pages[p];
      // Boxes are drawn first, then lines, then texts, so text stays visible over filled boxes.
      for (const auto& b : page.boxes) {
        // A fully transparent fill, which is the default, draws only the outline. A line width of
        // 0 draws no outline, so a box with both settings draws nothing.
        painter.setBrush(b.fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(b.fill));
        if (b.line > 0) {
          QPen pen(b.stroke);
          pen.setWidthF(pt(b.line));
          pen.setJoinStyle(Qt::MiterJoin);
          painter.setPen(pen);
        } else {
          painter.setPen(Qt::NoPen);
        }
        painter.drawRect(mmRect(b.box));
      }
      for (const auto& l : page.lines) {
        QPen pen(l.color);
        pen.setWidthF(pt(l.line));
        painter.setPen(pen);
        painter.drawLine(QPointF(pt(l.from.x()), pt(l.from.y())), QPointF(pt(l.to.x()), pt(l.to.y())));
      }
      for (const auto& t : page.texts) {
        // If the named family is missing, the style hint lets Qt fall back to a sans-serif font.
        QFont font(QStringLiteral("Liberation Sans"));
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(t.size);
        font.setBold(t.bold);
        painter.setFont(font);
        painter.setPen(t.color);
        // Text is always centred vertically in its box; wrapping is asked for only where the
        // template sets wrap.
        const int flags = qtAlign(t.align) | Qt::AlignVCenter | (t.wrap ? Qt::TextWordWrap : 0);
        painter.drawText(mmRect(t.box), flags, t.text);
      }
    }
  }
  return bytes;
}

// Example on portrait A4 (297 mm): a box from 10 mm to 20 mm below the top gives y1 = pt(277) ≈
// 785.20 and y2 = pt(287) ≈ 813.54. The lower edge comes first, as PDF rectangles expect, and each
// value is written with two decimals.
QPDFObjectHandle rectOf(const QRectF& box, double pageHeightMm) {
  // PDF space grows upwards from the bottom-left corner.
  const double x1 = pt(box.left()), x2 = pt(box.right());
  const double y1 = pt(pageHeightMm - box.bottom()), y2 = pt(pageHeightMm - box.top());
  return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
      QPDFObjectHandle::newReal(x1, 2), QPDFObjectHandle::newReal(y1, 2), QPDFObjectHandle::newReal(x2, 2),
      QPDFObjectHandle::newReal(y2, 2)});
}

// Formats every number put into a content stream or operator string with two decimals, so 9
// becomes "9.00".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Builds a fill-colour operator from the colour's 0–1 components; black gives "0.00 0.00 0.00 rg".
std::string colour(const QColor& c) {
  return num(c.redF()) + " " + num(c.greenF()) + " " + num(c.blueF()) + " rg";
}

std::string textDA(const FormField& f) {
  return std::string(f.bold ? "/HeBo " : "/Helv ") + num(f.size) + " Tf " + colour(f.color);
}

// The form's quadding values: 0 for left, 1 for centred, 2 for right.
int quadding(Align a) { return a == Align::Center ? 1 : a == Align::Right ? 2 : 0; }

// The bounding box is the widget's size in points, so the stream draws in the widget's own space
// from its lower-left corner. Resources are attached only when given.
QPDFObjectHandle formXObject(QPDF& pdf, double w, double h, const std::string& content, QPDFObjectHandle resources) {
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 " + num(w) + " " + num(h) + "]"));
  if (!resources.isNull()) dict.replaceKey("/Resources", resources);
  return stream;
}

void addFields(QPDF& pdf, const FormTemplate& form, const std::string& path) {
  // The three fonts are made once as indirect objects. Every field shares them through the form's
  // /DR, and the check-box appearances reuse the bold one.
  QPDFObjectHandle helv = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFObjectHandle helvBold = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"));
  QPDFObjectHandle zapf =
      pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"));
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/Helv", helv);
  fonts.replaceKey("/HeBo", helvBold);
  fonts.replaceKey("/ZaDb", zapf);
  QPDFObjectHandle dr = QPDFObjectHandle::newDictionary();
  dr.replaceKey("/Font", fonts);

  QPDFObjectHandle fieldList = QPDFObjectHandle::newArray();
  std::set<std::string> seen;
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  // Fields are added only to pages that exist both in the template and in the painted PDF. A
  // page's existing /Annots array is reused when present.
  for (size_t p = 0; p < form.pages.size() && p < pages.size(); ++p) {
    QPDFObjectHandle page = pages[p].getObjectHandle();
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) {
      annots = QPDFObjectHandle::newArray();
      page.replaceKey("/Annots", annots);
    }
    for (const FormField& f : form.pages[p].fields) {
      // The name set spans all pages, so a repeat on any later page aborts the whole write before
      // anything is saved.
      if (!seen.insert(f.name).second)
        throw PdfError(QStringLiteral("La plantilla %1 repite el campo «%2».")
                           .arg(quoted(path), QString::fromStdString(f.name)));
      QPDFObjectHandle w = QPDFObjectHandle::newDictionary();
      w.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
      w.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
      w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(f.name));
      if (!f.tooltip.isEmpty()) w.replaceKey("/TU", QPDFObjectHandle::newUnicodeString(f.tooltip.toStdString()));
      // The page height must match the orientation painted above: 210 mm for landscape, 297 mm for
      // portrait.
      w.replaceKey("/Rect", rectOf(f.box, form.landscape ? 210.0 : 297.0));
      w.replaceKey("/F", QPDFObjectHandle::newInteger(4));  // printed
      w.replaceKey("/P", page);
      // The boxes are part of the printed page, so the widgets draw no border of their own.
      w.replaceKey("/BS", QPDFObjectHandle::parse("<< /W 0 >>"));
      const double wPt = pt(f.box.width()), hPt = pt(f.box.height());
      switch (f.kind) {
        case FormField::Kind::Text:
          w.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
          w.replaceKey("/DA", QPDFObjectHandle::newString(textDA(f)));
          w.replaceKey("/Q", QPDFObjectHandle::newInteger(quadding(f.align)));
          w.replaceKey("/MK", QPDFObjectHandle::newDictionary());
          break;
        case FormField::Kind::Choice: {
          w.replaceKey("/FT", QPDFObjectHandle::newName("/Ch"));
          // 1 << 17 marks the field as a combo box and 1 << 18 makes it editable. These are the
          // flags that toolkit.cpp tests as kFlagCombo and kFlagEdit when filling.
          w.replaceKey("/Ff", QPDFObjectHandle::newInteger((1 << 17) | (f.editableChoice ? 1 << 18 : 0)));
          QPDFObjectHandle opt = QPDFObjectHandle::newArray();
          for (const auto& o : f.options) opt.appendItem(QPDFObjectHandle::newUnicodeString(o.toStdString()));
          w.replaceKey("/Opt", opt);
          w.replaceKey("/DA", QPDFObjectHandle::newString(textDA(f)));
          w.replaceKey("/Q", QPDFObjectHandle::newInteger(quadding(f.align)));
          w.replaceKey("/MK", QPDFObjectHandle::newDictionary());
          break;
        }
        case FormField::Kind::CheckBox: {
          w.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
          // A bold cross drawn as text, so a ticked box also reads as "X" in extracted text.
          const double fs = hPt * 0.78;
          const double x = (wPt - 0.667 * fs) / 2, y = (hPt - 0.718 * fs) / 2;
          QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
          QPDFObjectHandle resFonts = QPDFObjectHandle::newDictionary();
          resFonts.replaceKey("/HeBo", helvBold);
          res.replaceKey("/Font", resFonts);
          const std::string on =
              "q BT /HeBo " + num(fs) + " Tf 0 g " + num(x) + " " + num(y) + " Td (X) Tj ET Q\n";
          QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
          // The on appearance is keyed by the template's on state, so the default "Sí" gives the
          // key "/Sí", the name that filling later matches values against.
          const std::string onName = "/" + f.onState.toStdString();
          normal.replaceKey(onName, formXObject(pdf, wPt, hPt, on, res));
          // The off appearance is an empty stream, so an unticked box shows nothing over the
          // printed box.
          normal.replaceKey("/Off", formXObject(pdf, wPt, hPt, "", QPDFObjectHandle::newNull()));
          QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
          ap.replaceKey("/N", normal);
          w.replaceKey("/AP", ap);
          // Each box starts unticked, in both its shown state and its value.
          w.replaceKey("/AS", QPDFObjectHandle::newName("/Off"));
          w.replaceKey("/V", QPDFObjectHandle::newName("/Off"));
          w.replaceKey("/MK", QPDFObjectHandle::parse("<< /CA (8) >>"));
          w.replaceKey("/DA", QPDFObjectHandle::newString("/ZaDb 0 Tf 0 g"));
          break;
        }
      }
      // The same indirect reference goes into the page's annotations and into the form's field
      // list, so each widget is also its own field.
      QPDFObjectHandle ref = pdf.makeIndirectObject(w);
      annots.appendItem(ref);
      fieldList.appendItem(ref);
    }
  }
  QPDFObjectHandle acro = QPDFObjectHandle::newDictionary();
  acro.replaceKey("/Fields", fieldList);
  acro.replaceKey("/DR", dr);
  // NeedAppearances asks viewers to redraw text and choice fields. Their first appearances are
  // generated in writeFormTemplate, after this function returns.
  acro.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
  acro.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
  pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acro));
}

}  // namespace

void writeFormTemplate(const FormTemplate& form, const std::string& path) {
  // The painted bytes are the base document; if Qt produced nothing, there is nothing for qpdf to
  // load.
  const QByteArray painted = paintPages(form);
  if (painted.isEmpty())
    throw PdfError(QStringLiteral("No se pudo dibujar la plantilla %1.").arg(quoted(path)));
  try {
    // qpdf reads the painted bytes from memory; the target path only names the document in qpdf's
    // messages.
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile(path.c_str(), painted.constData(), static_cast<size_t>(painted.size()));
    // A repeated field name throws here, before the .part file exists, so the target is left as it
    // was.
    addFields(pdf, form, path);
    QPDFAcroFormDocumentHelper acro(pdf);
    acro.generateAppearancesIfNeeded();
    // The file is written beside the target and then renamed over it, so a failed write never
    // leaves a half-written template under the real name.
    const std::string partial = path + ".part";
    {
      QPDFWriter writer(pdf, partial.c_str());
      // The file ID is derived from the content, so the same template writes the same bytes each
      // time.
      writer.setDeterministicID(true);
      writer.write();
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
      std::remove(partial.c_str());
      throw PdfError(QStringLiteral("No se puede escribir la plantilla %1.").arg(quoted(path)));
    }
  } catch (const PdfError&) {
    throw;
  } catch (const std::exception& e) {
    throw PdfError(QStringLiteral("No se puede escribir la plantilla %1 (%2).")
                       .arg(quoted(path), QString::fromLocal8Bit(e.what())));
  }
}

std::vector<std::string> formFieldNames(const std::string& path) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    QPDFAcroFormDocumentHelper acro(pdf);
    std::vector<std::string> names;
    // Fully qualified names join parent and child names with dots, so they can differ from a
    // widget's own /T.
    for (auto& f : acro.getFormFields()) names.push_back(f.getFullyQualifiedName());
    return names;
  } catch (const std::exception& e) {
    throw PdfError(unreadablePdf(quoted(path), e));
  }
}

}  // namespace platform::pdf
