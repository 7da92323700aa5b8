/*
 * Builds the printed treatment order, the application contract and the treatment certificate as
 * page documents. Each entry point checks that its header cursor stands on a live row, then loads
 * the order record, its enclosure rows and, for the contract and certificate, the operator's firm
 * and the contract settings. It hands these to drawOrder, drawContract or drawCertificate, whose
 * pages are drawn through the Sheet helper, and shows the result through the print service's
 * preview. The contract and certificate share commonPart for their first three sections. All three
 * documents print at most seven enclosure rows on the first page and move the whole list to
 * attached pages beyond that.
 */
#include "treatments/documents.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>

#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/report/painter.h"
#include "platform/text/rounding.h"
#include "products/products.h"
#include "treatments/contract.h"
#include "treatments/order_store.h"
#include "ui/dialog_support.h"
#include "ui/party_text.h"

namespace treatments {

using platform::db::Cursor;
using platform::db::RowValues;
using platform::report::Align;
using platform::report::Font;
using platform::report::PagePrinter;
using platform::report::Pen;
using platform::text::Date;

namespace {

namespace alias = tables::alias;
using Op = tables::OPERADOR;
using Set = tables::FRECU2;

// Padding character shared by padded and numberText.
const QChar kBlank(QLatin1Char(' '));
const QColor kGrey(223, 223, 223);

// Cuts to `width`, then pads with blanks: padded("AB", 4) is "AB  " and padded("ABCDE", 4) is
// "ABCD".
QString padded(const QString& s, int width) { return s.left(width).leftJustified(width, kBlank); }

// Font::arial sets size and weight; italic is added here for the section titles.
Font arial(double size, bool bold = false, bool italic = false) {
  Font f = Font::arial(size, bold);
  f.italic = italic;
  return f;
}
const Font kTitleFont = arial(14, true);
const Font kValueFont = arial(10);
const Font kSectionFont = arial(8, true, true);
const Font kItemFont = arial(9);
const Font kCaptionFont = arial(8);
const Font kNoteFont = arial(10);

// Thin serves table rules and section frames; thick serves the page frame and head boxes.
Pen thin() { return platform::report::penWidth(4); }
Pen thick() { return platform::report::penWidth(6); }

// Reads one enclosure row from either row table, since ORDENESR and APLICAR share these field
// names.
template <class R>
PrintEnclosure readEnclosure(Cursor& c) {
  return {c.get(R::Localidad), c.get(R::Provincia), c.get(R::Municipio), c.get(R::Poligono), c.get(R::Parcela),
          c.get(R::Recinto),   c.get(R::Identifi),  c.get(R::Identi2),   c.get(R::Superficie), c.get(R::SuperTra)};
}

// The drawing every document shares, on one printer whose boxes are outlines only (so the
// order of drawing never hides a text or a rule).
class Sheet {
 public:
  explicit Sheet(PagePrinter& p) : p_(p) { p_.setBrush(QColor()); }

  PagePrinter& printer() { return p_; }

  void text(double row, double col, const QString& s, const Font& f) { p_.say(row, col, s, f); }
  // A text of a column that ends at the rule `ruleCol`: in the font given when it fits before
  // the rule, otherwise in the largest size that does (half points down to 6, then quarter
  // points), so that no character goes under the rule or into the next column: a field's
  // widest value (eight capital W) still fits at 5 points. The widths measured are those of
  // the PDF's own font (the installed twin has the same).
  void within(double row, double col, double ruleCol, const QString& s, const Font& f) {
    constexpr double kSmallest = 4;
    Font fitted = f;
    // Trailing blanks are left out of the measurement, so a blank-padded field is not shrunk for
    // its padding, yet the padded text is what prints. Example at 8 points: each pass lowers the
    // size to 7.5, 7, 6.5, 6, then 5.75 and on by quarters. It stops at 4, or once the text ends
    // 0.05 before the rule.
    QString shown = s;
    while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
    while (fitted.pointSize > kSmallest && platform::report::TextMetrics::width(fitted, shown) > ruleCol - 0.05 - col)
      fitted.pointSize -= fitted.pointSize > 6 ? 0.5 : 0.25;
    p_.say(row, col, s, fitted);
  }
  // A number of a column that ends at the rule `ruleCol`: its figures end where a usual value,
  // blank-padded to the width as the column prints it, would end from `col`, and never past the
  // rule; a wider value grows to the left.
  void number(double row, double col, double ruleCol, int width, int decimals, double value, const Font& f) {
    // `usual` is a string of zeros shaped like a typical value. Width 8 with 4 decimals gives
    // "00.0000", width 7 with 2 gives "000.00", and width 4 with none gives "000".
    const QString usual = decimals > 0 ? QString(std::max(1, width - decimals - 2), QLatin1Char('0')) + QLatin1Char('.') +
                                             QString(decimals, QLatin1Char('0'))
                                       : QString(width - 1, QLatin1Char('0'));
    // The right edge is where a blank plus that shape ends, measured from `col` and capped at 0.08
    // before the rule. The figures are right-aligned in a box 6 wide ending there, so longer
    // values grow leftwards.
    const double right = std::min(col + platform::report::TextMetrics::width(f, QLatin1Char(' ') + usual), ruleCol - 0.08);
    p_.say(row, right - 6, 6, numberText(value, width, decimals), f, Align::Right);
  }
  void rule(double top, double left, double bottom, double right) { platform::report::LINEA(p_, top, left, bottom, right, thin()); }
  void box(double top, double left, double bottom, double right, const Pen& pen) {
    platform::report::CAJA(p_, top, left, bottom, right, 0, {}, pen);
  }
  void fill(double top, double left, double bottom, double right) {
    platform::report::CAJA(p_, top, left, bottom, right, 1, kGrey, std::nullopt);
  }
  // A grey band from 0.5 above to 0.1 below a section's top line, the title at its top.
  void band(double top, const QString& title) {
    fill(top - 0.5, 1.5, top + 0.1, 19.5);
    text(top - 0.5, 1.5, title, kSectionFont);
  }
  void section(double top, double bottom, const QString& title) {
    band(top, title);
    box(top, 1.5, bottom, 19.5, thin());
  }
  // A head box: thick frame, grey just inside it.
  void headBox(double top, double bottom) {
    box(top, 1.5, bottom, 19.5, thick());
    // The grey is inset by 0.01 on every side so that it stays inside the thick frame.
    fill(top + 0.01, 1.51, bottom - 0.01, 19.49);
  }
  // Four rows 0.5 apart from `row`, each a text at column 2.0 and another at 14.4.
  void pairs(double row, const std::array<QString, 8>& texts) {
    // Text i goes to row i / 2, in the left column when i is even. So the eight texts fill four
    // rows with left and right pairs, and empty texts are skipped.
    for (size_t i = 0; i < texts.size(); ++i)
      if (!texts[i].isEmpty()) text(row + 0.5 * static_cast<double>(i / 2), i % 2 == 0 ? 2.0 : 14.4, texts[i], kItemFont);
  }
  void signature(double row, double col, const QString& nif) {
    // A NIF that does not give a plain file name prints no signature.
    const QString file = signatureFile(nif);
    if (!file.isEmpty()) platform::report::SAYBITMAP(p_, row, col, 3, 4, file);
  }

 private:
  PagePrinter& p_;
};

// Column rules of the attached enclosure pages: the two frame edges plus the seven column borders
// of the first-page table.
const double kRuleCols[] = {1.5, 5.7, 7.5, 9.5, 11.5, 13.5, 15.5, 17.5, 19.5};

void enclosureCaptions(Sheet& s, double row) {
  // Each caption from its column to the rule that closes it: "Superf.SIGPAC" is as wide as its
  // column in the caption font and ran under its rule towards the next caption.
  const std::tuple<double, const char*, double> captions[] = {
      {1.6, "         Localidad", 5.7}, {5.6, "      Provincia", 7.5}, {7.6, "    Municipio", 9.5},
      {9.6, "    Polígono", 11.5},      {11.6, "     Parcela", 13.5},  {13.6, "     Recinto", 15.5},
      {15.55, "Superf.SIGPAC", 17.5},   {17.6, "Superf.Tratada", 19.5}};
  // Each caption shrinks only if it would pass its rule. The leading blanks push the shorter
  // captions to the right within their columns.
  for (const auto& [col, caption, rule] : captions) s.within(row, col, rule, QString::fromUtf8(caption), kCaptionFont);
}

void enclosureRow(Sheet& s, double row, const PrintEnclosure& e, bool groups) {
  s.text(row, 1.6, e.localidad, kItemFont);
  s.text(row, 6.4, e.provincia, kItemFont);
  s.text(row, 8.2, e.municipio, kItemFont);
  s.text(row, 10.2, e.poligono, kItemFont);
  // Only the first-page table (groups true) prints a whole-group row as TODAS followed by Identi2.
  // It takes the parcel's place but starts 0.4 further left; attached pages always print the
  // parcel.
  if (groups && e.identifi.trimmed() == QLatin1String("TODAS"))
    s.text(row, 11.8, QStringLiteral("TODAS ") + e.identi2, kItemFont);
  else
    s.text(row, 12.2, e.parcela, kItemFont);
  s.text(row, 14.2, e.recinto, kItemFont);
  // Areas print with four decimals as 8-wide figures, ending before the rule at 17.5 or at 19.5.
  s.number(row, 16.1, 17.5, 8, 4, e.superficie, kItemFont);
  s.number(row, 18.1, 19.5, 8, 4, e.superTra, kItemFont);
}

void totalLine(Sheet& s, double row, const OrderRecord& r) {
  // No total is printed when the header's area is zero or negative.
  if (r.superficie <= 0) return;
  s.text(row + 0.05, 14.4, QStringLiteral("Total  :"), kItemFont);
  s.number(row, 16.1, 17.5, 8, 4, r.superficie, kItemFont);
  s.number(row, 18.1, 19.5, 8, 4, r.superTra, kItemFont);
}

// Rows the first-page table holds. With more rows, every row goes to the attached pages.
constexpr int kRowsOnFirstPage = 7;

// The enclosure table of the first page, `shift` below where the order has it (its section's
// box is drawn by the caller).
void enclosureTable(Sheet& s, double shift, const OrderRecord& r, const std::vector<PrintEnclosure>& rows) {
  const double top = 7.8 + shift;
  enclosureCaptions(s, 7.85 + shift);
  // Eight horizontal rules 0.4 apart, from 8.2 to 11.0, frame seven data rows below the caption
  // row. The inner verticals of the first five columns stop at 11.0, and the two area columns go
  // down to 11.4 to frame the total line.
  for (int i = 0; i <= 7; ++i) s.rule(8.2 + shift + 0.4 * i, 1.5, 8.2 + shift + 0.4 * i, 19.5);
  for (double col : {5.7, 7.5, 9.5, 11.5, 13.5}) s.rule(top, col, 11.0 + shift, col);
  for (double col : {15.5, 17.5}) s.rule(top, col, 11.4 + shift, col);
  // Up to seven rows print here. Beyond that the table holds only a turned note, and attachedSheet
  // prints all rows, the first seven included.
  if (static_cast<int>(rows.size()) <= kRowsOnFirstPage) {
    for (size_t i = 0; i < rows.size(); ++i) enclosureRow(s, 8.2 + shift + 0.4 * static_cast<double>(i), rows[i], true);
  } else {
    s.printer().sayTurned(10.6 + shift, 9.6, 60, QStringLiteral("Ver hoja adjunta"), kNoteFont);
  }
  totalLine(s, 11.0 + shift, r);
}

// Every enclosure row on pages of their own, when the first page cannot hold them.
void attachedSheet(Sheet& s, const QString& title, const OrderRecord& r, const std::vector<PrintEnclosure>& rows) {
  // Uses the same limit as enclosureTable, so attached pages appear exactly when the first page
  // points to them.
  if (static_cast<int>(rows.size()) <= kRowsOnFirstPage) return;
  PagePrinter& p = s.printer();
  // Ends the document's current page; the caller ends the last attached page.
  p.endPage();
  p.startPage();
  s.fill(1.0, 1.5, 1.6, 19.5);
  s.text(1.0, 1.5, title, kSectionFont);
  s.rule(1.5, 1.5, 1.5, 19.5);
  enclosureCaptions(s, 1.55);
  int onPage = 0;
  double row = 1.9;
  for (size_t i = 0; i < rows.size(); ++i) {
    row = 1.9 + 0.4 * onPage;
    s.rule(row, 1.5, row, 19.5);
    // The first row's column rules start at 1.5, the line under the title band, so the caption row
    // is closed as well. Later rows draw only their own height of 0.4.
    for (double col : kRuleCols) s.rule(i == 0 && onPage == 0 ? 1.5 : row, col, row + 0.4, col);
    enclosureRow(s, row, rows[i], false);
    ++onPage;
    // Compared in tenths of a millimetre: 1.9 + 0.4 x 64 is 27.5, not a hair below it.
    if (std::lround(row * 100) > 2750 && i + 1 < rows.size()) {
      // Closes the last row of a full page before the page ends. A page holds 66 rows: onPage 65
      // puts the row at 27.9, the first position above 27.5. The next page restarts at 1.9 without
      // captions.
      s.rule(row + 0.4, 1.5, row + 0.4, 19.5);
      p.endPage();
      p.startPage();
      onPage = 0;
    }
  }
  // After the last row, the closing rule and the total go at row + 0.4.
  s.rule(row + 0.4, 1.5, row + 0.4, 19.5);
  totalLine(s, row + 0.4, r);
}

// Which columns close the product table.
enum class LastColumns { Amounts, Tanks, SafetyOnly };

// Layout of the product table. The defaults fit the order, and drawCertificate overrides them for
// its lower position and its columns.
struct ProductTable {
  double shift = 0;        // below the order's position
  double lastRule = 19.2;  // the last horizontal rule (the order's)
  double numberCaptionCol = 1.6;
  double plazoCol = 16.3;
  double importeCaptionCol = 18.4;
  double sumCol = 18.4;
  bool firstDoseWide = false;
  bool conditions = true;
  LastColumns last = LastColumns::Amounts;
};

// The slots printed: slot 1, then every later one with a registration number.
std::vector<size_t> printedSlots(const OrderRecord& r) {
  // Slot 0 always prints, even when empty. Later slots print only with a registration number, so
  // gaps among slots leave no blank lines.
  std::vector<size_t> out{0};
  for (size_t i = 1; i < kSlots; ++i)
    if (!r.productSlots[i].nRegistro.trimmed().isEmpty()) out.push_back(i);
  return out;
}

// "S" marks a solid product, shown in kilograms; any other value prints as litres.
QString unitOf(const Slot& s) { return s.sl == QLatin1String("S") ? QStringLiteral(" kgr.") : QStringLiteral(" lts."); }

void productTable(Sheet& s, const ProductTable& t, const OrderRecord& r) {
  const double d = t.shift;
  const double bottom = 19.2 + d;
  const double captions = 16.45 + d;
  s.within(16.5 + d, t.numberCaptionCol, 3.0, QStringLiteral("N.Reg."), kCaptionFont);
  s.text(captions, 3.2, QStringLiteral("   Nombre comercial"), kCaptionFont);
  s.text(captions, 6.2, QStringLiteral("    Sustancia activa"), kCaptionFont);
  s.text(captions, 9.2, QStringLiteral("    Dosificación      -     Total"), kCaptionFont);
  s.text(captions, 13.2, QStringLiteral("      lts./ha  -   Total lts."), kCaptionFont);
  // Horizontal rules every 0.4 from 16.8 + shift up to lastRule, compared in hundredths so
  // accumulated float error cannot drop the last one. The order gets 7 rules (16.8 to 19.2),
  // framing 6 product rows. The certificate gets 6 rules (19.9 to 21.9).
  for (double row = 16.8 + d; std::lround(row * 100) <= std::lround(t.lastRule * 100); row += 0.4) s.rule(row, 1.5, row, 19.5);
  for (double col : {3.0, 6.1, 9.3, 13.4, 16.0}) s.rule(16.4 + d, col, bottom, col);
  for (double col : {11.5, 14.6}) s.rule(16.8 + d, col, bottom, col);
  switch (t.last) {
    case LastColumns::Amounts:
      s.text(captions, 15.9, QStringLiteral("    Plazo segur."), kCaptionFont);
      s.within(captions, t.importeCaptionCol, 19.5, QStringLiteral("Importe"), kCaptionFont);  // the certificate's starts at 18.6
      // Amounts adds a column rule at 17.9 before the amount, Tanks adds one at 17.6, and
      // SafetyOnly adds none.
      s.rule(16.4 + d, 17.9, bottom, 17.9);
      break;
    case LastColumns::Tanks:
      s.text(captions, 15.9, QStringLiteral("   Plazo seg."), kCaptionFont);
      s.text(captions, 17.7, QStringLiteral("Cuba ") + numberText(r.cuba, 4, 0) + QStringLiteral(" lts"), kCaptionFont);
      s.rule(16.4 + d, 17.6, bottom, 17.6);
      break;
    case LastColumns::SafetyOnly:
      s.text(captions, 15.9, QStringLiteral("    Plazo de seguridad"), kCaptionFont);
      break;
  }
  if (t.conditions) {
    s.text(19.3 + d, 1.6, r.condicion1, kItemFont);
    s.text(19.65 + d, 1.6, r.condicion2, kItemFont);
  }
  double row = 16.8 + d;
  bool first = true;
  // Printed slots fill consecutive rows from 16.8 + shift, so a slot's number can differ from its
  // row. Only the first printed line can get the wider dose.
  for (size_t i : printedSlots(r)) {
    const Slot& p = r.productSlots[i];
    s.within(row, 1.6, 3.0, p.nRegistro, kItemFont);
    s.text(row, 3.1, p.nombre, kItemFont);
    s.text(row, 6.2, p.materia, kItemFont);
    s.text(row, 9.4, dosageText(p, first && t.firstDoseWide ? 6 : 5), kItemFont);
    // Litres per hectare (width 4) and total litres (width 6), separated by eight blanks.
    s.text(row, 13.6, numberText(p.litros, 4, 0) + QString(8, kBlank) + numberText(p.volumen, 6, 0), kItemFont);
    // An empty safety period prints nothing rather than "días" alone.
    if (!p.plazoSe.trimmed().isEmpty()) s.text(row, t.plazoCol, p.plazoSe + QStringLiteral(" días"), kItemFont);
    // Tanks prints, per slot with a positive cmxhl, cuba / 100 × cmxhl in the product's unit.
    // Example: a 500 litre tank at 0.25 per 100 litres gives 1.25.
    if (t.last == LastColumns::Amounts) {
      s.number(row, 18.5, 19.5, 7, 2, p.importe, kItemFont);
    } else if (t.last == LastColumns::Tanks && p.cmxhl > 0) {
      // From the third slot on the figure starts further right and reached the frame: it stays inside.
      s.within(row, i < 2 ? 17.8 : 18.0, 19.5, numberText(r.cuba / 100 * p.cmxhl, 8, 2) + unitOf(p), kItemFont);
    }
    row += 0.4;
    first = false;
  }
  // The total amount sits on the table's bottom line at sumCol.
  if (t.last == LastColumns::Amounts) s.number(bottom, t.sumCol, 19.5, 8, 2, r.totalAmount(), kItemFont);
  // The tank count is the first slot's total volume over the tank size, divided through safeDiv.
  // Example: 1500 over 500 prints " 3.00 cubas".
  if (t.last == LastColumns::Tanks && r.productSlots[0].volumen > 0)
    s.text(19.3 + d, 17.7,
           numberText(platform::text::safeDiv(r.productSlots[0].volumen, r.cuba), 5, 2) + QStringLiteral(" cubas"), kItemFont);
}

QString postalLine(const QString& cpostal, const QString& localidad, const QString& provincia) {
  return ui::placeText(cpostal, localidad, provincia);
}

// The contract's and the certificate's first page down to their enclosure table.
void commonPart(Sheet& s, const QString& title, const OrderRecord& r, const std::vector<PrintEnclosure>& rows, const Firm& f) {
  // Page frame from 2 to 28.3 and a head box with number, date and crop, then sections 1 to 3. The
  // enclosure table is moved 3.0 down from the order's position to sit inside section 3.
  s.text(1, 0.5, title, kTitleFont);
  s.box(2, 1, 28.3, 20, thick());
  s.headBox(2.3, 3.5);
  s.text(2.5, 2.0, QStringLiteral("Número de contrato       :    ") + numberShown(r.nOrden), kValueFont);
  s.text(3.0, 2.0, QStringLiteral("Fecha de formalización  :   ") + r.fOrden.toText(), kValueFont);
  s.text(3.0, 14.4, QStringLiteral("Cultivo  :     ") + r.cultivo, kValueFont);

  s.section(4.4, 6.7, QStringLiteral(" 1.- Datos de la empresa aplicadora o aplicador profesional"));
  s.pairs(4.6, {QStringLiteral("Nombre            :  ") + f.nombre, QStringLiteral("NIF o CIF    :  ") + f.nif,
                QStringLiteral("Representante :  ") + f.nombreRe, QStringLiteral("NIF o NIE    :  ") + f.nifRe,
                QStringLiteral("Domicilio          :  ") + f.domicilio, QStringLiteral("Teléfono      :  ") + f.telefono1,
                QStringLiteral("CP./Loc./Prov. :  ") + postalLine(f.cpostal, f.localidad, f.provincia),
                QStringLiteral("Núm.ROPO :  ") + f.ropoOper});

  s.section(7.6, 9.9, QStringLiteral(" 2.- Datos de la explotación"));
  // The eighth text is empty, so nothing prints right of the postal line.
  s.pairs(7.8, {QStringLiteral("Explotación      :  ") + r.nombreEx, QStringLiteral("NIF o CIF     :  ") + r.nifEx,
                QStringLiteral("Representante :  ") + r.nombreRe, QStringLiteral("NIF o NIE     :  ") + r.nifRe,
                QStringLiteral("Domicilio          :  ") + r.domicilio, QStringLiteral("Teléfono       :  ") + r.teleEx1,
                QStringLiteral("CP./Loc./Prov. :  ") + postalLine(r.cpostal, r.localidad, r.provincia), QString()});

  s.section(10.8, 14.4, QStringLiteral(" 3.- Fincas/Parcelas destinatarias "));
  enclosureTable(s, 3.0, r, rows);
}

template <class T>
std::array<T, 4> four(T a, T b, T c, T d) {
  return {a, b, c, d};
}

}  // namespace

// ---- Texts -------------------------------------------------------------------------------------

QString numberText(double value, int width, int decimals) {
  // Rounds half away from zero at `decimals`, then right-justifies to `width`; longer results are
  // not cut. Example: numberText(12.5, 5, 0) gives "   13", and a value that rounds to a negative
  // zero prints as "0.00".
  double v = platform::text::roundHalfAway(value, decimals);
  if (v == 0) v = 0;  // no "-0.00"
  return QString::number(v, 'f', decimals).rightJustified(width, kBlank);
}

QString dosageText(const Slot& s, int width) {
  const bool solid = s.sl == QLatin1String("S");
  QString text;
  // cmxhl and dosis are multiplied by 1000 to print in grams or cc; zero or negative cmxhl falls
  // back to the dose per hectare. Example: cmxhl 0.25 of a liquid at width 5 gives "  250
  // cc./100l.   ". The quantity then follows, 7 wide with two decimals, and the unit.
  if (s.cmxhl > 0)
    text = numberText(s.cmxhl * 1000, width, 0) + (solid ? QStringLiteral(" gr./100l.   ") : QStringLiteral(" cc./100l.   "));
  else
    text = numberText(s.dosis * 1000, width, 0) + (solid ? QStringLiteral(" gr./ha.      ") : QStringLiteral(" cc./ha.      "));
  return text + numberText(s.cantidad, 7, 2) + unitOf(s);
}

// Shows the four characters after the first four, a slash, then the first four: "ABCD1234" prints
// as "1234/ABCD".
QString numberShown(const QString& nOrden) { return nOrden.mid(4, 4) + QLatin1Char('/') + nOrden.left(4); }

QString monthNameEs(int month) {
  static const char* const names[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                      "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  // Months outside 1 to 12 give an empty name.
  return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString placeLine(const QString& lugar, Date date) {
  const QString head = QStringLiteral("En ") + lugar.trimmed() + QStringLiteral(", a ");
  // Without a date the line keeps blank gaps for day, month and year.
  if (date.isEmpty()) return head + QStringLiteral("      de                      de        ");
  return head + QString::number(date.day()) + QStringLiteral(" de ") + monthNameEs(date.month()) + QStringLiteral(" de ") +
         QString::number(date.year());
}

QString priceClause(const QString& pie10, double price) {
  // The price prints with two decimals, trimmed, after two blanks: a price of 12.5 appends "12.50
  // €" to the clause.
  return pie10.trimmed() + QStringLiteral("  ") + numberText(price, 8, 2).trimmed() + QStringLiteral(" €");
}

// An empty issue date stays empty, so the certificate's place line then gets its blank gaps.
Date certificateDate(Date fOrden, int days) { return fOrden.isEmpty() ? fOrden : fOrden.addDays(days); }

QString signatureFile(const QString& nif) {
  // Only letters, digits, underscore and hyphen pass. So "X-1" gives "X-1.BMP", while "A/B", a NIF
  // with inner blanks or an empty NIF give no file.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
  const QString n = nif.trimmed();
  if (!plain.match(n).hasMatch()) return {};
  return n + QStringLiteral(".BMP");
}

// ---- Rows --------------------------------------------------------------------------------------

std::vector<PrintEnclosure> printEnclosures(platform::db::Workspace& ws, Kind kind, const OrderRecord& r) {
  const bool order = kind == Kind::Order;
  data::OwnCursor c(ws, order ? tables::ORDENESR::kName : tables::APLICAR::kName, platform::db::TagRef{1, ""});
  // The scope key is the issuer NIF padded to 10, the order number to 8 and the hour to 8: 26
  // characters, matched under index tag 1. The scope names ORDENESR's NifAse field for both
  // tables.
  const QString key = padded(r.issuerNif(), 10) + padded(r.nOrden, 8) + padded(r.hora, 8);
  c->setScope(RowValues::textValue(key, tables::ORDENESR::NifAse.name));
  std::vector<PrintEnclosure> out;
  // All rows are read within one ReadSession on the cursor's table, in index order.
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip())
    out.push_back(order ? readEnclosure<tables::ORDENESR>(*c) : readEnclosure<tables::APLICAR>(*c));
  return out;
}

Applicator Firm::chosenApplicator() const {
  // Aplica counts from 1; 0 or anything above 4 gives an empty applicator.
  return aplica >= 1 && aplica <= 4 ? applicators[static_cast<size_t>(aplica - 1)] : Applicator{};
}

FirmMachine Firm::chosenMachine() const {
  // Maquina picks one of eight machines the same way, counting from 1.
  return maquina >= 1 && maquina <= 8 ? machines[static_cast<size_t>(maquina - 1)] : FirmMachine{};
}

Firm readFirm(Cursor& o) {
  Firm f;
  // At end of file every field keeps its default.
  if (o.eof()) return f;
  f.nombre = o.get(Op::Nombre);
  f.nif = o.get(Op::Nif);
  f.nombreRe = o.get(Op::NombreRe);
  f.nifRe = o.get(Op::NifRe);
  f.domicilio = o.get(Op::Domicilio);
  f.telefono1 = o.get(Op::Telefono1);
  f.cpostal = o.get(Op::Cpostal);
  f.localidad = o.get(Op::Localidad);
  f.provincia = o.get(Op::Provincia);
  f.ropoOper = o.get(Op::RopoOper);
  // The applicators' columns in slot order, read by the same index in the loop below.
  const auto names = four(Op::NomApli1, Op::NomApli2, Op::NomApli3, Op::NomApli4);
  const auto nifs = four(Op::NifApli1, Op::NifApli2, Op::NifApli3, Op::NifApli4);
  const auto cards = four(Op::CarApli1, Op::CarApli2, Op::CarApli3, Op::CarApli4);
  const auto types = four(Op::TipApli1, Op::TipApli2, Op::TipApli3, Op::TipApli4);
  for (size_t i = 0; i < 4; ++i) f.applicators[i] = {o.get(names[i]), o.get(nifs[i]), o.get(cards[i]), o.get(types[i])};
  const std::array desc{Op::DesEqui1, Op::DesEqui2, Op::DesEqui3, Op::DesEqui4, Op::DesEqui5, Op::DesEqui6, Op::DesEqui7, Op::DesEqui8};
  const std::array cen{Op::CenEqui1, Op::CenEqui2, Op::CenEqui3, Op::CenEqui4, Op::CenEqui5, Op::CenEqui6, Op::CenEqui7, Op::CenEqui8};
  const std::array fa{Op::FAEqui1, Op::FAEqui2, Op::FAEqui3, Op::FAEqui4, Op::FAEqui5, Op::FAEqui6, Op::FAEqui7, Op::FAEqui8};
  const std::array fu{Op::FUEqui1, Op::FUEqui2, Op::FUEqui3, Op::FUEqui4, Op::FUEqui5, Op::FUEqui6, Op::FUEqui7, Op::FUEqui8};
  for (size_t i = 0; i < 8; ++i) f.machines[i] = {o.get(desc[i]), o.get(cen[i]), o.get(fa[i]), o.get(fu[i])};
  f.aplica = static_cast<int>(o.get(Op::Aplica));
  f.maquina = static_cast<int>(o.get(Op::Maquina));
  return f;
}

Applicator certificateApplicator(const Firm& firm, const OrderRecord& a) {
  // An empty stored applicator falls back to the firm's chosen one. Otherwise, if its NIF matches
  // one of the firm's four, that entry is used and brings its card type. If not, the stored name,
  // NIF and card print with no card type.
  const Party& stored = a.applicatorPerson;
  if (stored.empty()) return firm.chosenApplicator();
  if (!stored.nif.trimmed().isEmpty())
    for (const Applicator& p : firm.applicators)
      if (p.nif.trimmed() == stored.nif.trimmed()) return p;
  return {stored.name, stored.nif, stored.card, QString()};
}

FirmMachine certificateMachine(const Firm& firm, const OrderRecord& a) {
  // The machine follows the same rule, matched by ROMA number; a machine not found among the
  // firm's prints with no dates.
  if (a.desEqui.trimmed().isEmpty() && a.cenEqui.trimmed().isEmpty()) return firm.chosenMachine();
  if (!a.cenEqui.trimmed().isEmpty())
    for (const FirmMachine& m : firm.machines)
      if (m.number.trimmed() == a.cenEqui.trimmed()) return m;
  return {a.desEqui, a.cenEqui, QString(), QString()};
}

ContractSettings readContractSettings(Cursor& c) {
  ContractSettings s;
  // Clauses never set (the settings window not yet accepted) print as that window offers them.
  s.clauses = defaultClauses();
  // At end of file the default clauses print, and every other field is empty.
  if (c.eof()) return s;
  s.plagaA = c.get(Set::PlagaA);
  s.tecnica = c.get(Set::Tecnica);
  s.plazoA = c.get(Set::PlazoA);
  s.lugarA = c.get(Set::LugarA);
  s.diasDifA = static_cast<int>(c.get(Set::DiasDifA));
  s.precioA = c.get(Set::PrecioA);
  s.lImporteA = c.get(Set::LImporteA);
  const std::array pies{Set::Pie1A,  Set::Pie2A,  Set::Pie3A,  Set::Pie4A,  Set::Pie5A,  Set::Pie6A,
                        Set::Pie7A,  Set::Pie8A,  Set::Pie9A,  Set::Pie10A, Set::Pie11A, Set::Pie12A,
                        Set::Pie13A, Set::Pie14A, Set::Pie15A, Set::Pie16A, Set::Pie17A, Set::Pie18A};
  std::array<QString, 18> stored;
  for (size_t i = 0; i < pies.size(); ++i) stored[i] = c.get(pies[i]);
  // Uses the same fallback as the settings window, so the printed clauses match what the window
  // shows.
  s.clauses = clausesOrDefaults(stored);
  return s;
}

// ---- Pages -------------------------------------------------------------------------------------

void drawOrder(PagePrinter& p, const OrderRecord& r, const std::vector<PrintEnclosure>& rows, const std::array<QString, 5>& footer) {
  // Order page: a frame from 2 to 26.5 and head boxes for number, date, crop and the holding. Then
  // come six sections top to bottom, the two signatures and the template's five footer lines.
  Sheet s(p);
  p.startPage();
  s.text(1, 0.5, r.titulo, kTitleFont);
  s.box(2, 1, 26.5, 20, thick());
  s.headBox(2.3, 3.5);
  s.text(2.5, 2.0, QStringLiteral("Número de orden  :      ") + numberShown(r.nOrden), kValueFont);
  s.text(3.0, 2.0, QStringLiteral("Fecha de emisión  :     ") + r.fOrden.toText(), kValueFont);
  s.text(3.0, 14.7, QStringLiteral("Cultivo  :     ") + r.cultivo, kValueFont);
  s.headBox(3.8, 5.0);
  s.text(4.0, 2.0, QStringLiteral("Explotación   :   ") + r.nombreEx, kValueFont);
  s.text(4.0, 14.7, QStringLiteral("NIF o CIF    :   ") + r.nifEx, kValueFont);
  s.text(4.5, 2.0, QStringLiteral("Representante :   ") + r.nombreRe, kValueFont);
  s.text(4.5, 14.7, QStringLiteral("NIF o NIE    :   ") + r.nifRe, kValueFont);

  s.section(5.8, 7.0, QStringLiteral(" 1.- Plaga o enfermedad objeto del tratamiento "));
  s.text(6.0, 2.0, r.plaga11, kItemFont);
  s.text(6.5, 2.0, r.plaga22, kItemFont);

  s.section(7.8, 11.4, QStringLiteral(" 2.- Fincas/Parcelas destinatarias "));
  // Shift 0 puts the enclosure table right under section 2's band at 7.8.
  enclosureTable(s, 0, r, rows);

  s.section(12.2, 14.0, QStringLiteral(" 3.- Justificación del tratamiento "));
  for (size_t i = 0; i < 3; ++i) s.text(12.4 + 0.5 * static_cast<double>(i), 2.0, r.justifi[i], kItemFont);

  s.section(14.8, 15.7, QStringLiteral(" 4.- Alternativas no químicas de intervención "));
  s.text(14.95, 2.3, QStringLiteral("Tipo de  "), kCaptionFont);
  s.text(15.25, 2.3, QStringLiteral("medida   "), kCaptionFont);
  s.box(15.0, 3.5, 15.5, 6.8, thin());
  s.text(15.06, 3.7, r.tiMedida, kItemFont);
  s.text(14.95, 7.6, QStringLiteral("Intensidad"), kCaptionFont);
  s.text(15.25, 7.6, QStringLiteral("de la medida   "), kCaptionFont);
  s.box(15.0, 9.4, 15.5, 12.7, thin());
  s.text(15.06, 9.6, r.inMedida, kItemFont);
  s.text(14.95, 13.9, QStringLiteral("Fecha de"), kCaptionFont);
  s.text(15.25, 13.9, QStringLiteral("actuación"), kCaptionFont);
  s.box(15.0, 15.3, 15.5, 17.8, thin());
  // An empty action date leaves its box blank.
  if (!r.feMedida.isEmpty()) s.text(15.06, 15.7, r.feMedida.toText(), kItemFont);

  s.section(16.4, 20.0, QStringLiteral(" 5.- Productos fitosanitarios a emplear y condiciones de uso "));
  ProductTable t;
  // The record's own lImportes flag chooses the amount columns; otherwise the tank columns print.
  t.last = r.lImportes ? LastColumns::Amounts : LastColumns::Tanks;
  productTable(s, t, r);

  s.section(20.8, 22.0, QStringLiteral(" 6.- Validez de la orden y observaciones "));
  s.text(20.9, 1.85, QStringLiteral("Fecha límite "), kCaptionFont);
  s.text(21.2, 1.75, QStringLiteral("de realización"), kCaptionFont);
  s.rule(20.8, 3.8, 22.0, 3.8);
  s.text(21.6, 1.8, r.fLimite.toText(), kItemFont);
  s.text(21.0, 4.0, r.observa1, kItemFont);
  s.text(21.5, 4.0, r.observa2, kItemFont);

  s.rule(22.0, 10.5, 26.5, 10.5);
  // Only the adviser's signature image is printed, looked up by the adviser's NIF.
  s.signature(22.4, 4, r.adviser.nif);
  s.text(22.2, 2.0, QStringLiteral("EL ASESOR TÉCNICO"), kItemFont);
  s.text(22.6, 2.0, QStringLiteral("Núm.ROPO.: ") + r.adviser.card, kItemFont);
  s.text(23.0, 2.0, QStringLiteral("N.I.F.: ") + r.adviser.nif, kItemFont);
  s.text(26.0, 2.0, QStringLiteral("Fdo.:  ") + r.adviser.name, kItemFont);
  s.text(22.2, 12.0, QStringLiteral("EL RESPONSABLE DEL TRATAMIENTO"), kItemFont);
  s.text(22.6, 12.0, QStringLiteral("Núm.Carné.: ") + r.applicator.card, kItemFont);
  s.text(23.0, 12.0, QStringLiteral("N.I.F.: ") + r.applicator.nif, kItemFont);
  s.text(23.4, 12.0, QStringLiteral("Fecha tratamiento: ") + r.fecha.toText(), kItemFont);
  s.text(26.0, 12.0, QStringLiteral("Fdo.:  ") + r.applicator.name, kItemFont);

  // Footer lines print 0.4 apart from 26.7, below the frame's bottom edge at 26.5.
  for (size_t i = 0; i < footer.size(); ++i) s.text(26.7 + 0.4 * static_cast<double>(i), 1.2, footer[i], kCaptionFont);

  // Attached enclosure pages come last, and endPage then closes whichever page is current.
  attachedSheet(s, QStringLiteral(" 2.- Fincas/Parcelas destinatarias "), r, rows);
  p.endPage();
}

void drawContract(PagePrinter& p, const OrderRecord& r, const std::vector<PrintEnclosure>& rows, const Firm& firm,
                  const ContractSettings& cs) {
  Sheet s(p);
  p.startPage();
  commonPart(s, QStringLiteral("                  CONTRATO DE APLICACIÓN DE PRODUCTOS FITOSANITARIOS"), r, rows, firm);

  s.section(15.3, 17.0, QStringLiteral(" 4.- Condiciones técnicas de aplicación "));
  s.text(15.5, 2.0, QStringLiteral("Plaga o enfermedad     : ") + cs.plagaA, kItemFont);
  // Product names are joined with " - ", starting with slot 0 and skipping later empty names.
  QString products = r.productSlots[0].nombre.trimmed();
  for (size_t i = 1; i < kSlots; ++i)
    if (!r.productSlots[i].nombre.trimmed().isEmpty()) products += QStringLiteral(" - ") + r.productSlots[i].nombre.trimmed();
  s.text(16.0, 2.0, QStringLiteral("Productos fitosanitarios: ") + products, kItemFont);
  s.text(16.5, 2.0, QStringLiteral("Técnica de aplicación   : ") + cs.tecnica, kItemFont);
  s.text(16.5, 14.6, QStringLiteral("Plazo de seguridad : ") + cs.plazoA.trimmed() + QStringLiteral(" días"), kItemFont);

  for (size_t i = 0; i < cs.clauses.size(); ++i) {
    // Index 9, the tenth line, gets the price appended. Lines print 0.4 apart from 17.5, so the
    // 18th sits at 24.3.
    const QString line = i == 9 ? priceClause(cs.clauses[i], cs.precioA) : cs.clauses[i];
    s.text(17.5 + 0.4 * static_cast<double>(i), 1.5, line, kCaptionFont);
  }
  // The contract is dated with the order's date.
  s.text(24.8, 7.3, placeLine(cs.lugarA, r.fOrden), kItemFont);
  // Only the firm representative's signature image is printed.
  s.signature(24.25, 15.5, firm.nifRe);
  s.text(25.3, 3.0, QStringLiteral("POR LA EXPLOTACIÓN"), kItemFont);
  s.text(25.3, 14.3, QStringLiteral("POR LA EMPRESA"), kItemFont);
  s.text(27.8, 2.5, QStringLiteral("Fdo.: ") + r.nombreRe, kItemFont);
  s.text(27.8, 13.0, QStringLiteral("Fdo.: ") + firm.nombreRe, kItemFont);

  attachedSheet(s, QStringLiteral(" 3.- Fincas/Parcelas destinatarias "), r, rows);
  p.endPage();
}

void drawCertificate(PagePrinter& p, const OrderRecord& r, const std::vector<PrintEnclosure>& rows, const Firm& firm,
                     const ContractSettings& cs) {
  Sheet s(p);
  p.startPage();
  commonPart(s, QStringLiteral("             ACTA ACREDITATIVA DE TRATAMIENTO FITOSANITARIO REALIZADO"), r, rows, firm);

  const Applicator a = certificateApplicator(firm, r);
  s.section(15.3, 16.5, QStringLiteral(" 4.- Datos del aplicador "));
  s.text(15.5, 2.0, QStringLiteral("Nombre      :  ") + a.name, kItemFont);
  s.text(16.0, 2.0, QStringLiteral("NIF / NIE    :  ") + a.nif, kItemFont);
  s.text(15.5, 14.2, QStringLiteral("Núm. carné  :  ") + a.card, kItemFont);
  s.text(16.0, 14.2, QStringLiteral("Tipo carné    :  ") + a.cardType, kItemFont);

  const FirmMachine m = certificateMachine(firm, r);
  s.section(17.4, 18.6, QStringLiteral(" 5.- Datos de la maquinaria utilizada "));
  s.text(17.6, 2.0, QStringLiteral("Nombre / Tipo         :  ") + m.description, kItemFont);
  s.text(18.1, 2.0, QStringLiteral("Núm.Inscrip.ROMA :  ") + m.number, kItemFont);
  s.text(17.6, 13.6, QStringLiteral("Fecha adquisión         :  ") + m.acquired, kItemFont);
  s.text(18.1, 13.6, QStringLiteral("Fecha última revisión :  ") + m.inspected, kItemFont);

  s.section(19.5, 22.3, QStringLiteral(" 6.- Productos fitosanitarios empleados"));
  ProductTable t;
  // The table moves 3.1 down, its rules stop at 21.9 and the product conditions are left out. The
  // first dose gets width 6.
  t.shift = 3.1;
  t.lastRule = 21.9;
  t.numberCaptionCol = 2.0;
  t.plazoCol = 16.4;
  t.importeCaptionCol = 18.6;
  t.sumCol = 18.6;
  t.firstDoseWide = true;
  t.conditions = false;
  // Here the settings' LImporteA, not the record's flag, decides whether amounts print. Without
  // them the safety period closes the table.
  t.last = cs.lImporteA ? LastColumns::Amounts : LastColumns::SafetyOnly;
  productTable(s, t, r);

  s.text(23.3, 2.8,
         QStringLiteral("Comprobados los datos anteriormente descritos y de acuerdo con las estipulaciones del contrato firman "
                        "la presente acta"),
         kItemFont);
  // The certificate's date is the order date plus the settings' DiasDifA days.
  s.text(24.3, 7.3, placeLine(cs.lugarA, certificateDate(r.fOrden, cs.diasDifA)), kItemFont);
  s.signature(23.75, 15.5, firm.nifRe);
  s.text(24.8, 3.0, QStringLiteral("POR LA EXPLOTACIÓN"), kItemFont);
  s.text(24.8, 14.3, QStringLiteral("POR LA EMPRESA"), kItemFont);
  s.text(27.3, 2.5, QStringLiteral("Fdo.: ") + r.nombreRe, kItemFont);
  s.text(27.3, 13.0, QStringLiteral("Fdo.: ") + firm.nombreRe, kItemFont);

  attachedSheet(s, QStringLiteral(" 3.- Fincas/Parcelas destinatarias "), r, rows);
  p.endPage();
}

// ---- Entry points ------------------------------------------------------------------------------

namespace {

OrderRecord currentRecord(data::Store& store, Kind kind) {
  const bool order = kind == Kind::Order;
  // Orders read ORDENES and ORDENESR, and applications read APLICA and APLICAR; the other four
  // cursors are the same for both.
  OrderTables t{store.workspace(),
                order ? store.cursor(alias::ORDENES) : store.cursor(alias::APLICA),
                order ? store.cursor(alias::ORDENESR) : store.cursor(alias::APLICAR),
                store.cursor(alias::APLICADE),
                store.cursor(alias::CUADER1),
                store.cursor(alias::OPERADOR),
                store.cursor(alias::CUADERNO)};
  return loadRecord(kind, 0, t);
}

PagePrinter printerFor(data::Store& store, const QString& job) {
  PagePrinter p(job);
  p.setPictureFolder(QString::fromStdString(store.folder()));
  return p;
}

// The header row a document prints; false when there is none (a row another station deleted
// reads as none).
bool onRow(Cursor& c) { return !c.eof() && !c.deleted(); }

void preview(data::Store& store, const std::function<platform::report::Document()>& make) {
  ui::guarded(store.services(), [&] {
    const platform::report::Document doc = make();
    // An empty document (no header row) opens no preview, and neither does a missing print
    // service.
    if (doc.pages.empty()) return;
    if (platform::report::PrintOutput* out = store.services().print) out->preview(doc);
  });
}

}  // namespace

platform::report::Document orderDocument(data::Store& store) {
  // With no current order, or a deleted one, the result is an empty document and so no preview.
  if (!onRow(store.cursor(alias::ORDENES))) return {};
  const OrderRecord r = currentRecord(store, Kind::Order);
  Cursor& templates = store.cursor(alias::PATRON);
  // The footer lines come from the PATRON record that positionTemplate selects with 0.
  products::positionTemplate(templates, 0);
  using Tpl = tables::PATRON;
  const std::array<QString, 5> footer{templates.get(Tpl::Pie1), templates.get(Tpl::Pie2), templates.get(Tpl::Pie3),
                                      templates.get(Tpl::Pie4), templates.get(Tpl::Pie5)};
  PagePrinter p = printerFor(store, kOrderJob);
  drawOrder(p, r, printEnclosures(store.workspace(), Kind::Order, r), footer);
  return p.take();
}

platform::report::Document contractDocument(data::Store& store, bool certificate) {
  // Applications follow the same rule. At end of file the settings cursor goes to its first
  // record, as the settings window does.
  if (!onRow(store.cursor(alias::APLICA))) return {};
  const OrderRecord r = currentRecord(store, Kind::Application);
  const Firm firm = readFirm(store.cursor(alias::OPERADOR));
  Cursor& settings = store.cursor(alias::FRECU2);
  if (settings.eof()) settings.goTop();
  const ContractSettings cs = readContractSettings(settings);
  PagePrinter p = printerFor(store, certificate ? kCertificateJob : kContractJob);
  // The enclosure rows are read once and serve both the first-page table and the attached pages.
  const std::vector<PrintEnclosure> rows = printEnclosures(store.workspace(), Kind::Application, r);
  if (certificate) drawCertificate(p, r, rows, firm, cs);
  else drawContract(p, r, rows, firm, cs);
  return p.take();
}

void IMPRIMIRORDEN(data::Store& store) {
  // Each print command builds its document inside preview's guard and shows it only if it has
  // pages.
  preview(store, [&] { return orderDocument(store); });
}

void IMPRIMIRCONTRATO(data::Store& store) {
  preview(store, [&] { return contractDocument(store, false); });
}

void IMPRIMIRACTA(data::Store& store) {
  preview(store, [&] { return contractDocument(store, true); });
}

}  // namespace treatments
