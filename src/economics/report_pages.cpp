/*
 * Draws the economics pages in centimetres on a PagePrinter: the expense summary, the production
 * summary and the sale invoice. The two summaries share sheetRows, which opens pages, puts each
 * row 0.5 cm below the one before from 3.9 cm, and sets the totals block under the last row or on
 * a page of its own. Each summary passes a page lambda that redraws the heading lines, frame and
 * column titles on every page it opens. Figures go through pictured, or through amountText, which
 * leaves zeros blank. The invoice draws one copy at offset 0 and, when asked, a second copy 15.5
 * cm lower on the same sheet, then hands back the page model with take.
 */
#include "economics/report_pages.h"

#include "economics/money.h"
#include "platform/text/picture.h"
#include "ui/party_text.h"

namespace economics {

namespace rp = platform::report;
using rp::Align;
using rp::Font;
using rp::PagePrinter;

namespace {

const Font kNormal = Font::arial(10);
const Font kBold = Font::arial(10, true);
// Rows start just under the title rule at 3.7 cm that both page lambdas draw. With 46 rows a page,
// the last row stands at 3.9 + 0.5 × 45 = 26.4 cm, inside the portrait frame that ends at 28.5.
constexpr double kFirstRow = 3.9;
constexpr double kRowStep = 0.5;

// The picture is parsed as a numeric one ('N'), and the trimmed display is returned. Unlike
// amountText, a zero still prints as the picture shows it.
QString pictured(double v, const QString& picture) {
  return platform::text::Picture::parse(picture, 'N').display(platform::expr::Value::ofNum(v)).trimmed();
}

// Width 6 is the frame weight of the summaries; the invoice asks for 7.
rp::Pen thick(int width = 6) { return rp::penWidth(width); }
rp::Pen thin() { return rp::penWidth(1); }

// The title, holding and plot lines stand at 0.8, 1.3 and 1.8 cm, above the frame that starts at
// 2.5.
void headingLines(PagePrinter& p, const SheetHeading& h) {
  p.say(0.8, 1.1, h.title, kBold);
  p.say(1.3, 1.1, h.holdingLabel, kBold);
  p.say(1.8, 1.1, h.plotLine, kBold);
}

// Rows from 3.9 every 0.5 cm, `perPage` on a page; the totals block under the last row, or on
// a page of its own (with the page's heading, frame and titles) when it would cross the foot
// of the frame.
void sheetRows(PagePrinter& p, int count, int perPage, double frameBottom, double totalsHeight,
               const std::function<void()>& page, const std::function<void(int, double)>& row,
               const std::function<void(double)>& totals) {
  // The page open before is closed first; the first call finds none open. Every new page gets its
  // heading, frame and titles from page(), so a continuation page looks like the first.
  auto newPage = [&] {
    if (p.pageOpen()) p.endPage();
    p.startPage();
    page();
  };
  newPage();
  int onPage = 0;
  for (int i = 0; i < count; ++i) {
    // A page is full after perPage rows; the next row opens a page and starts again at kFirstRow.
    if (onPage == perPage) {
      newPage();
      onPage = 0;
    }
    row(i, kFirstRow + kRowStep * onPage);
    ++onPage;
  }
  // This is the place just under the last row of the last page; with no rows at all it is
  // kFirstRow on the only page.
  double y = kFirstRow + kRowStep * onPage;
  // The small tolerance keeps a block that ends exactly on the foot from being pushed over by
  // rounding. Expense summary, 46 rows: y = 3.9 + 23 = 26.9, and 26.9 + 2 = 28.9 > 28.5, so the
  // totals go to a new page at 3.9. With 45 rows, 26.4 + 2 = 28.4 fits.
  if (y + totalsHeight > frameBottom + 1e-9) {
    newPage();
    y = kFirstRow;
  }
  totals(y);
  // Only the last page is closed here; the callers take the document from the printer.
  p.endPage();
}

// The seven figures of a production row at their columns.
void productionFigures(PagePrinter& p, double y, const ProductionSums& s, const std::array<double, 7>& at, const Font& f) {
  const QString big = QStringLiteral("@E 9,999,999.99");
  const QString small = QStringLiteral("@E 999.99");
  // The order matches the seven figure titles of productionSummaryDocument. The means come from
  // ProductionSums and are 0 when their divisor is 0; through amountText they then print blank.
  const std::array<std::pair<double, QString>, 7> figures = {{{s.gross, big},
                                                              {s.meanYield(), small},
                                                              {s.net, big},
                                                              {s.meanPrice(), small},
                                                              {s.amount, big},
                                                              {s.days, QStringLiteral("@E 999,999")},
                                                              {s.grossPerDay(), big}}};
  // Each column value is the right edge of its figure, as the figures are right-aligned.
  for (size_t i = 0; i < figures.size(); ++i) p.say(y, at[i], amountText(figures[i].first, figures[i].second), f, Align::Right);
}

// A stamp's picture with its white paper made transparent.
QImage inked(const QImage& stamp) {
  // A picture that failed to load is passed through as it is.
  if (stamp.isNull()) return stamp;
  // ARGB32 gives every pixel a 32-bit QRgb with an alpha channel, which is what the scan lines are
  // read as and what makes transparency possible.
  QImage out = stamp.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    // Only near-white pixels, with all three channels above 235, become fully transparent; every
    // other pixel keeps its colour.
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if (qRed(line[x]) > 235 && qGreen(line[x]) > 235 && qBlue(line[x]) > 235) line[x] = qRgba(0, 0, 0, 0);
  }
  return out;
}

}  // namespace

// Only an exact zero prints blank: 0.004 still goes through the picture.
QString amountText(double v, const QString& picture) { return v == 0 ? QString() : pictured(v, picture); }

rp::Document expenseSummaryDocument(const SheetHeading& heading, const std::vector<SummaryLine>& lines, const CodeLabel& label) {
  PagePrinter p(heading.job);
  const QString pic = QStringLiteral("@E 999,999,999.99");
  // The right edges of the amount, VAT and total columns, under "Gastos" and then under
  // "Ingresos".
  constexpr std::array<double, 3> kExpenseAt = {8.3, 10.4, 12.9};
  constexpr std::array<double, 3> kIncomeAt = {15.5, 17.6, 19.9};
  // With always set, zero amounts print through the picture instead of blank; only the balance
  // line uses this, so a zero balance still shows its figures.
  auto amounts = [&](double y, const Amounts& a, const std::array<double, 3>& at, const Font& f, bool always) {
    const std::array<double, 3> v = {a.amount, a.vat, a.total};
    for (size_t i = 0; i < 3; ++i)
      p.say(y, at[i], always ? pictured(v[i], pic) : amountText(v[i], pic), f, Align::Right);
  };
  // The frame runs from 2.5 to 28.5 cm down and from 1 to 20 cm across. The rules at 6 and 13
  // split the group, expense and income columns, and the thin rule at 3.1 separates the
  // "Gastos"/"Ingresos" line from the column titles.
  auto page = [&] {
    headingLines(p, heading);
    rp::CAJA(p, 2.5, 1, 28.5, 20, 0, {}, thick());
    rp::LINEA(p, 3.7, 1, 3.7, 20, thick());
    rp::LINEA(p, 2.5, 6, 28.5, 6, thick());
    rp::LINEA(p, 2.5, 13, 28.5, 13, thick());
    rp::LINEA(p, 3.1, 6, 3.1, 20, thin());
    p.say(2.6, 9.3, QStringLiteral("Gastos"), kBold);
    p.say(2.6, 16.0, QStringLiteral("Ingresos"), kBold);
    const std::array<std::pair<double, const char*>, 7> titles = {{{2.3, "Grupo"},
                                                                   {7.0, "Importe"},
                                                                   {9.6, "IVA"},
                                                                   {11.8, "Total"},
                                                                   {14.0, "Importe"},
                                                                   {16.4, "IVA"},
                                                                   {18.9, "Total"}}};
    for (const auto& [col, text] : titles) p.say(3.2, col, QString::fromUtf8(text), kBold);
  };
  // The totals are summed before any page is laid out, and each step is rounded through cents so
  // the totals match the rounded lines.
  Amounts expenses, income;
  for (const SummaryLine& l : lines) {
    expenses = {cents(expenses.amount + l.expenses.amount), cents(expenses.vat + l.expenses.vat), cents(expenses.total + l.expenses.total)};
    income = {cents(income.amount + l.income.amount), cents(income.vat + l.income.vat), cents(income.total + l.income.total)};
  }
  // There are 46 rows a page, the frame foot is at 28.5, and the totals block is 2 cm tall: three
  // rules at y, y + 1 and y + 2, with two text lines between them.
  sheetRows(
      p, static_cast<int>(lines.size()), 46, 28.5, 2, page,
      [&](int i, double y) {
        const SummaryLine& l = lines[static_cast<size_t>(i)];
        p.say(y, 1.2, label(l.code), kNormal);
        amounts(y, l.expenses, kExpenseAt, kNormal, false);
        amounts(y, l.income, kIncomeAt, kNormal, false);
      },
      [&](double y) {
        rp::LINEA(p, y, 1, y, 20, thick());
        p.say(y + 0.4, 1.2, QStringLiteral("TOTALES.........................."), kNormal);
        amounts(y + 0.4, expenses, kExpenseAt, kNormal, false);
        amounts(y + 0.4, income, kIncomeAt, kNormal, false);
        rp::LINEA(p, y + 1, 1, y + 1, 20, thick());
        p.say(y + 1.4, 1.2, QStringLiteral("SALDO (Ingresos - Gastos )"), kBold);
        // Each column is income less expenses. For example, income total 1200.50 and expenses
        // total 1500.00 give −299.50, printed under the income columns in bold.
        const Amounts balance{cents(income.amount - expenses.amount), cents(income.vat - expenses.vat),
                              cents(income.total - expenses.total)};
        amounts(y + 1.4, balance, kIncomeAt, kBold, true);
        rp::LINEA(p, y + 2, 1, y + 2, 20, thick());
      });
  return p.take();
}

rp::Document productionSummaryDocument(const SheetHeading& heading, const std::vector<ProductionLine>& lines, bool byBuyer,
                                       const CodeLabel& buyerLabel) {
  // By buyer the page is landscape, so the frame's right edge and foot swap between 28.8/20 and
  // 20/28.5.
  PagePrinter p(heading.job, byBuyer ? rp::Orientation::Landscape : rp::Orientation::Portrait);
  const double right = byBuyer ? 28.8 : 20;
  const double bottom = byBuyer ? 20 : 28.5;
  // Where the classification and the seven figures stand, and the titles of the figures.
  const double classAt = byBuyer ? 9.7 : 1.2;
  const std::array<double, 7> at = byBuyer ? std::array<double, 7>{15.2, 17.1, 19.6, 21.4, 24.2, 25.8, 28.5}
                                           : std::array<double, 7>{6.2, 8.1, 10.6, 12.4, 15.2, 16.8, 19.5};
  // By buyer there is one more rule, at 9.5, which sets the buyer column off from the
  // classification.
  const std::vector<double> verticals = byBuyer ? std::vector<double>{9.5, 13, 15.5, 17.5, 20, 22, 24.5, 26.5}
                                                : std::vector<double>{4, 6.5, 8.5, 11, 13, 15.5, 17.5};
  struct Title {
    double row, col;
    const char* text;
  };
  const double shift = byBuyer ? 9.0 : 0;  // the figure titles stand 9 cm further right by buyer
  std::vector<Title> titles = {{2.6, 1.6 + shift, "Variedad /"},     {3.1, 1.6 + shift, "Calidad"},
                               {3.1, 4.5 + shift, "Cantidad"}, {2.6, 6.7 + shift, "Rendimient"},
                               {3.1, 6.7 + shift, "    Medio"},      {2.6, 8.6 + shift, "Cantidad según"},
                               {3.1, 8.6 + shift, "Rendimiento"},    {2.6, 11.5 + shift, "Precio"},
                               {3.1, 11.5 + shift, "Medio"},         {3.1, 13.6 + shift, "Importe"},
                               {3.1, 15.8 + shift, "Jornales"},      {2.6, 17.6 + shift, "      Media"},
                               {3.1, 17.6 + shift, "Cantidad/Jorn."}};
  // The buyer column title stands at 1.6 unshifted, where the classification title stands in
  // portrait.
  if (byBuyer) titles.push_back({3.1, 1.6, "Almacenista"});
  auto page = [&] {
    headingLines(p, heading);
    rp::CAJA(p, 2.5, 1, bottom, right, 0, {}, thick());
    rp::LINEA(p, 3.7, 1, 3.7, right, thick());
    for (double x : verticals) rp::LINEA(p, 2.5, x, bottom, x, thick());
    // In the normal weight: the titles of these narrow columns stay within their rules.
    for (const Title& t : titles) p.say(t.row, t.col, QString::fromUtf8(t.text), kNormal);
  };
  // The total line's means are worked out from the summed figures, not averaged over the lines'
  // means.
  ProductionSums total;
  for (const ProductionLine& l : lines) total.add(l.sums);
  // With a totals height of 1, portrait takes 46 rows and the totals still fit: 26.9 + 1 ≤ 28.5.
  // Landscape takes 32 rows, but the block moves to its own page from 31 rows on, since 19.4 + 1 >
  // 20; with 30 rows, 18.9 + 1 fits.
  sheetRows(
      p, static_cast<int>(lines.size()), byBuyer ? 32 : 46, bottom, 1, page,
      [&](int i, double y) {
        const ProductionLine& l = lines[static_cast<size_t>(i)];
        // Only a buyer's first line carries its code, so the label prints once per buyer.
        if (byBuyer && !l.buyer.isEmpty()) p.say(y, 1.2, buyerLabel(l.buyer), kNormal);
        p.say(y, classAt, l.classification, kNormal);
        productionFigures(p, y, l.sums, at, kNormal);
      },
      [&](double y) {
        rp::LINEA(p, y, 1, y, right, thick());
        p.say(y + 0.4, 1.2, QStringLiteral("TOTALES.........."), kNormal);
        productionFigures(p, y + 0.4, total, at, kNormal);
        rp::LINEA(p, y + 1, 1, y + 1, right, thick());
      });
  return p.take();
}

rp::Document invoiceDocument(const InvoiceData& d, PagePrinter& p) {
  const Font small = Font::arial(8);
  const Font normal = Font::arial(10);
  const Font large = Font::arial(14, true);
  const rp::Pen heavy = thick(7);
  const rp::Pen light = thin();
  const QString money = QStringLiteral("@E 999,999.99");
  // A stored percentage with two decimals, right-justified to 5 characters: 7 gives " 7.00" and 21
  // gives "21.00".
  auto storedPct = [](double v) { return QString::number(v, 'f', 2).rightJustified(5, u' '); };
  // Without an entry the invoice prints its frame and titles with empty values.
  auto figure = [&d](double v, const QString& picture) { return d.entry ? pictured(v, picture) : amountText(v, picture); };
  // Each part of a party only when given: a holding without address or phones prints no stray
  // separators.
  auto place = [](const InvoiceParty& who) { return ui::placeText(who.postcode, who.town, who.province); };
  p.setJobName(kInvoiceJob);
  // The sheet is 21 × 30 cm, so two copies of 13 cm each fit one above the other.
  p.setPaper(QSizeF(21.0, 30.0));
  p.startPage();
  // o is the vertical offset of the whole copy: 0 for the first copy and 15.5 for the second.
  auto copy = [&](double o) {
    // A concept line takes 1 cm. The product box (b) moves down by it, while the totals block
    // keeps its place relative to o.
    const double c = d.conceptText.trimmed().isEmpty() ? 0 : 1;
    rp::CAJA(p, o + 0.5, 0.5, o + 13.5, 20.5, 0, {}, heavy);
    // An empty logo name draws nothing, which is what invoiceLogo returns when no file was found.
    if (!d.logo.isEmpty()) rp::SAYBITMAP(p, o + 0.7, 1.2, 5.2, 1.6, d.logo);
    // The seller
    p.say(o + 2.3, 1.2, d.seller.name.trimmed(), small);
    p.say(o + 2.6, 1.2, QStringLiteral("N.I.F.: ") + d.seller.nif.trimmed(), small);
    p.say(o + 3.0, 1.2, d.seller.address.trimmed(), small);
    p.say(o + 3.3, 1.2, place(d.seller), small);
    const QString phones = ui::joinParts(d.seller.phone1, QStringLiteral(" - "), d.seller.phone2);
    // The phone and mail lines are left out when empty, so no bare "Tfnos.:" or "e-mail :" prints.
    if (!phones.isEmpty()) p.say(o + 3.7, 1.2, QStringLiteral("Tfnos.: ") + phones, small);
    if (!d.seller.mail.trimmed().isEmpty()) p.say(o + 4.0, 1.2, QStringLiteral("e-mail : ") + d.seller.mail.trimmed(), small);
    // Number and date
    p.say(o + 1, 15.5, QStringLiteral("Número.....:"), small);
    p.say(o + 0.8, 17.1, d.number, large);
    p.say(o + 1.5, 15.5, QStringLiteral("Fecha........:"), small);
    // An empty date prints nothing rather than an empty date's text.
    p.say(o + 1.4, 18.0, d.date.isEmpty() ? QString() : d.date.toText(), normal);
    // The buyer
    rp::CAJA(p, o + 2, 8, o + 4.4, 19.8, 0, {}, light);
    rp::LINEA(p, o + 2, 8.02, o + 2, 19.8, heavy);
    rp::LINEA(p, o + 2, 19.8, o + 4.4, 19.8, heavy);
    rp::LINEA(p, o + 2.8, 8, o + 2.8, 19.8, light);
    rp::LINEA(p, o + 3.6, 8, o + 3.6, 19.8, light);
    rp::LINEA(p, o + 2, 17.3, o + 2.8, 17.3, light);
    // Without a province, the label drops "Provincia", matching the shorter place text under it.
    const bool province = !d.buyer.province.trimmed().isEmpty();
    p.say(o + 2, 8.1, QStringLiteral("Nombre o Razón Social"), small);
    p.say(o + 2, 17.5, QStringLiteral("NIF o CIF"), small);
    p.say(o + 2.8, 8.1, QStringLiteral("Domicilio"), small);
    p.say(o + 3.65, 8.1, province ? QStringLiteral("Código Postal - Localidad - Provincia") : QStringLiteral("Código Postal - Localidad"), small);
    // The name is cut to 42 characters, so it stays left of the NIF column at 17.3.
    p.say(o + 2.35, 8.3, d.buyer.name.left(42).trimmed(), normal);
    p.say(o + 2.35, 17.5, d.buyer.nif.trimmed(), normal);
    p.say(o + 3.15, 8.3, d.buyer.address.trimmed(), normal);
    p.say(o + 3.95, 8.3, place(d.buyer), normal);
    // The product
    if (c > 0) p.say(o + 5.2, 2.5, QStringLiteral("Concepto:   ") + d.conceptText.trimmed(), small);
    const double b = o + c;
    rp::CAJA(p, b + 5, 1.2, b + 8.4, 19.8, 0, {}, light);
    rp::LINEA(p, b + 5.9, 1.2, b + 5.9, 19.8, light);
    rp::LINEA(p, b + 7.4, 1.2, b + 7.4, 19.8, light);
    // These rules divide the product, quantity, yield, net, price and amount columns, from the box
    // top down to the rule at 7.4.
    for (double x : {8.0, 10.5, 12.5, 15.0, 17.0}) rp::LINEA(p, b + 5.0, x, b + 7.4, x, light);
    p.say(b + 5.5, 2.5, QStringLiteral("Producto"), small);
    p.say(b + 5.5, 8.9, QStringLiteral("Cantidad"), small);
    p.say(b + 5.5, 11.1, QStringLiteral("% Rdto."), small);
    p.say(b + 5.1, 13.2, QStringLiteral("Cantidad"), small);
    p.say(b + 5.5, 13.2, QStringLiteral("según Rdto."), small);
    p.say(b + 5.5, 15.8, QStringLiteral("Precio"), small);
    p.say(b + 5.5, 18.2, QStringLiteral("Importe"), small);
    p.say(b + 6.3, 1.7, d.product.trimmed() + u' ' + d.variety.trimmed(), normal);
    p.say(b + 6.8, 1.7, d.quality.trimmed() + u' ' + d.grade, normal);
    p.say(b + 6.3, 10.1, figure(d.gross, QStringLiteral("@E 9,999,999.99")), normal, Align::Right);
    p.say(b + 6.3, 12.1, figure(d.yield, QStringLiteral("@E 999.99")), normal, Align::Right);
    p.say(b + 6.3, 14.5, figure(d.net, QStringLiteral("@E 9,999,999.99")), normal, Align::Right);
    p.say(b + 6.3, 16.7, figure(d.price, QStringLiteral("@E 9,999.9999")), normal, Align::Right);
    p.say(b + 6.3, 19.5, figure(d.amount, money), normal, Align::Right);
    // The discount line is drawn only above a tenth of a cent. Its percentage shows only when it
    // is stored above 0.001 too, and the amount prints negative, as it is taken off the amount
    // above it.
    if (d.discount > 0.001) {
      p.say(b + 7.8, 13.6,
            d.discountPct > 0.001 ? QStringLiteral("Descuento (") + storedPct(d.discountPct) + QStringLiteral(" %)")
                                  : QStringLiteral("Descuento "),
            normal);
      rp::LINEA(p, b + 7.4, 17.0, b + 8.4, 17.0, light);
      p.say(b + 7.8, 19.5, pictured(-d.discount, money), normal, Align::Right);
    }
    // The totals: the grey band of titles under the thick frame, rules over it
    rp::CAJA(p, o + 9.6, 5.7, o + 12.5, 19.8, 0, {}, heavy);
    // The grey band is inset 0.02 cm inside the heavy frame and drawn with no pen, so the frame's
    // lines stay on top of it.
    rp::CAJA(p, o + 9.62, 5.72, o + 11.09, 19.78, 1, QColor(223, 223, 223), std::nullopt);
    rp::LINEA(p, o + 11.1, 5.7, o + 11.1, 19.8, heavy);
    rp::LINEA(p, o + 10.35, 7.8, o + 12.5, 7.8, heavy);
    for (double x : {11.3, 16.8}) rp::LINEA(p, o + 9.6, x, o + 12.5, x, heavy);
    for (double x : {9.3, 13.3, 14.8}) rp::LINEA(p, o + 10.35, x, o + 12.5, x, light);
    rp::LINEA(p, o + 10.35, 5.7, o + 10.35, 16.8, light);
    p.say(o + 10.6, 6.4, QStringLiteral("Base"), normal);
    if (d.canarias) p.say(o + 9.8, 8.2, QStringLiteral("I.G.I.C."), normal);
    else p.say(o + 9.8, 8.3, QStringLiteral("I.V.A."), normal);
    p.say(o + 9.8, 13.6, QStringLiteral("I.R.P.F."), normal);
    p.say(o + 10.2, 16.9, QStringLiteral("TOTAL A PAGAR"), normal);
    for (const auto& [col, text] : {std::pair{8.3, "Tipo"}, {10.0, "Cuota"}, {12.0, "Base"}, {13.8, "Tipo"}, {15.5, "Cuota"}})
      p.say(o + 10.6, col, QString::fromUtf8(text), small);
    // The bases go through amountText and print blank when zero. The rate and quota follow only
    // when there is a tax amount.
    p.say(o + 11.7, 7.6, amountText(d.vatBase, money), normal, Align::Right);
    if (d.vat != 0) {
      p.say(o + 11.7, 8.2, storedPct(d.vatPct), normal);
      p.say(o + 11.7, 11.0, pictured(d.vat, money), normal, Align::Right);
    }
    p.say(o + 11.7, 13.0, amountText(d.withholdingBase, money), normal, Align::Right);
    if (d.withholding != 0) {
      p.say(o + 11.7, 13.7, storedPct(d.withholdingPct), normal);
      p.say(o + 11.7, 16.5, pictured(d.withholding, money), normal, Align::Right);
    }
    // The net amount is followed by the currency, which defaults to € in InvoiceData.
    p.say(o + 11.6, 19.7, figure(d.netAmount, money) + u' ' + d.currency, large, Align::Right);
    p.say(o + 13.0, 1.2, QStringLiteral("Fdo. ") + d.representative.trimmed(), small);
    // The stamp goes on last, as ink on the printed sheet: its white paper is left out so the
    // boxes under it still show.
    if (!d.paid.isEmpty()) {
      // The stamp is loaded through the printer's picture folder or fallback that invoice() set.
      // It is drawn after the boxes so that, with its white made transparent, the boxes under it
      // stay visible.
      p.picture(o + 8.0, 0.7, 5.2, 4, inked(p.loadPicture(kPaidStamp)));
      p.say(o + 10.75, 3.5, d.paid.toText(), small);
    }
  };
  copy(0);
  if (d.secondCopy) {
    // The second copy's frame spans 16 to 29 cm; the rule at 14.8 marks the cut between the two
    // copies.
    rp::LINEA(p, 14.8, 0.5, 14.8, 20.5, light);
    copy(15.5);
  }
  p.endPage();
  return p.take();
}

}  // namespace economics
