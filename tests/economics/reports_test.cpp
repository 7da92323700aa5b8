// The expense and production reports, the balances and the invoice: the option rules and sums
// as plain functions, the pages as page models (where every text and line stands), and the
// reports run against a started folder through the second cursors.
#include <gtest/gtest.h>

#include <QImage>

#include "data/tables.h"
#include "economics/report_logic.h"
#include "economics/report_pages.h"
#include "economics/reports.h"
#include "holdings/holdings_testing.h"
#include "platform/report/painter.h"

using namespace holdingstest;
using namespace economics;
namespace rp = platform::report;
using Kind = testsupport::Shown::Kind;

namespace {

// Shorthand for Date::fromYmd, so the case tables below read as year, month, day.
Date d(int y, int m, int day) { return Date::fromYmd(y, m, day); }

// The text items of a page.
std::vector<rp::TextItem> textItems(const rp::Page& page) {
  // Keeps only the TextItem alternatives of page.items, in page order, so callers can look at
  // anchor and font and not just the strings.
  std::vector<rp::TextItem> out;
  for (const rp::Item& i : page.items)
    if (const auto* t = std::get_if<rp::TextItem>(&i)) out.push_back(*t);
  return out;
}
// The first text item equal to `text`, or one with an empty text.
rp::TextItem textAt(const rp::Page& page, const QString& text) {
  // The first match in item order wins. A missing text gives a default item, so an anchor check
  // then fails on its value instead of stopping the test.
  for (const rp::TextItem& t : textItems(page))
    if (t.text == text) return t;
  return {};
}
bool has(const rp::Page& page, const QString& text) { return page.texts().contains(text); }
// Collects the BoxItem alternatives of a page in item order, as textItems does for text.
std::vector<rp::BoxItem> boxes(const rp::Page& page) {
  std::vector<rp::BoxItem> out;
  for (const rp::Item& i : page.items)
    if (const auto* b = std::get_if<rp::BoxItem>(&i)) out.push_back(*b);
  return out;
}
// The arguments come as top, left, bottom, right, not as QRectF's x, y, width, height. Each edge
// is compared within 1e-6 because positions such as 0.5 + 15.5 are built up in doubles.
bool hasBox(const rp::Page& page, double top, double left, double bottom, double right) {
  for (const rp::BoxItem& b : boxes(page))
    if (std::abs(b.rect.top() - top) < 1e-6 && std::abs(b.rect.left() - left) < 1e-6 && std::abs(b.rect.bottom() - bottom) < 1e-6 &&
        std::abs(b.rect.right() - right) < 1e-6)
      return true;
  return false;
}

// Builds one production row. The variety is padded to 10 characters and quality and grade are ten
// spaces, so the grouping code has to cope with fixed-width fields. The buyer defaults to "A01"
// and the date to 1 October 2022.
ProductionRow produce(const char* variety, double gross, double net, double amount, double days, Date date = d(2022, 10, 1),
                      const char* buyer = "A01") {
  ProductionRow r;
  r.variety = QString::fromLatin1(variety).leftJustified(10);
  r.quality = QString(10, u' ');
  r.grade = QString(10, u' ');
  r.buyer = QString::fromLatin1(buyer);
  r.gross = gross;
  r.net = net;
  r.amount = amount;
  r.days = days;
  r.date = date;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules and sums

TEST(ReportRules, DefaultDatesAreThePreviousQuarterInTheCampaignYear) {
  // Each today maps to the quarter before its own, always placed in campaign year 2022 whatever
  // today's year. For example, 15 May 2024 is in Q2, so it gives Q1, 01-01-2022 to 31-03-2022. 15
  // February wraps back to Q4, 1 October to 31 December 2022.
  const struct {
    Date today;
    Date from, to;
  } cases[] = {
      {d(2024, 5, 15), d(2022, 1, 1), d(2022, 3, 31)},   {d(2024, 2, 15), d(2022, 10, 1), d(2022, 12, 31)},
      {d(2024, 8, 1), d(2022, 4, 1), d(2022, 6, 30)},    {d(2024, 12, 31), d(2022, 7, 1), d(2022, 9, 30)},
      {d(2024, 1, 1), d(2022, 10, 1), d(2022, 12, 31)},  {d(2024, 4, 1), d(2022, 1, 1), d(2022, 3, 31)},
  };
  for (const auto& c : cases) {
    const auto [from, to] = defaultQuarter(c.today, 2022);
    // Dates are compared as text so a failure prints readable dates, and the streamed today names
    // the failing case.
    EXPECT_EQ(from.toText(), c.from.toText()) << c.today.toText().toStdString();
    EXPECT_EQ(to.toText(), c.to.toText()) << c.today.toText().toStdString();
  }
  // The campaign that starts in 2022 ends on 31 December of that same year.
  EXPECT_EQ(campaignYear(2022).second.toText(), QStringLiteral("31-12-2022"));
}

TEST(ReportRules, TagsAndKeysOfTheSet) {
  // by group: 2 4 3 5; by supplier: 6 8 7 9 (campaign/one plot, campaign/all, all/one, all/all)
  EXPECT_EQ(reportTag(false, false, false), 2);
  // The tags follow 2 + 4·bySupplier + allCampaigns + 2·allPlots, reading the arguments in that
  // order. For example, (true, false, true) gives 2 + 4 + 0 + 2 = 8.
  EXPECT_EQ(reportTag(false, false, true), 4);
  EXPECT_EQ(reportTag(false, true, false), 3);
  EXPECT_EQ(reportTag(false, true, true), 5);
  EXPECT_EQ(reportTag(true, false, false), 6);
  EXPECT_EQ(reportTag(true, false, true), 8);
  EXPECT_EQ(reportTag(true, true, false), 7);
  EXPECT_EQ(reportTag(true, true, true), 9);

  // The codes keep their padding, "   2" and "  1", and setKey concatenates them as they are.
  ReportPlace place{"   2", "  1", 2022, "2-FINCA", "1-OLIVAR", false};
  ReportOptions o;
  o.allCampaigns = true;  // counts only between dates
  // allCampaigns alone still keeps the year: the key is "   2" + "  1" + "2022".
  EXPECT_EQ(place.setKey(o), "   2  12022");
  o.betweenDates = true;
  // With betweenDates the campaign year drops out of the key. With allPlots as well, the plot code
  // drops out too.
  EXPECT_EQ(place.setKey(o), "   2  1");
  o.allPlots = true;
  EXPECT_EQ(place.setKey(o), "   2");
  o.from = d(2022, 1, 1);
  o.to = d(2022, 3, 31);
  // The dates appear as dd-mm-yyyy in parentheses, and no campaign is named while allCampaigns is
  // set.
  EXPECT_EQ(expenseSummaryTitle(o, place), QStringLiteral("RESUMEN Gastos/Ingresos  ( Del 01-01-2022 Al 31-03-2022 )"));
  EXPECT_EQ(expenseEmptyMessage(o), QStringLiteral("Finca sin Ingresos/Gastos en esas fechas"));
  o.allCampaigns = false;
  o.bySupplier = true;
  // Once allCampaigns is cleared, the title names the campaign as 2022/2023.
  EXPECT_EQ(expenseSummaryTitle(o, place),
            QStringLiteral("RESUMEN Gastos/Ingresos por Proveedores de la CAMPAÑA 2022/2023 ( Del 01-01-2022 Al 31-03-2022 )"));
  EXPECT_EQ(expenseSummaryJob(o), QStringLiteral("Resumen Gastos / Ingresos por Proveedores "));
  o.preview = false;
  // Outside preview the job name loses its inner spaces and the slash but keeps the trailing
  // space.
  EXPECT_EQ(expenseSummaryJob(o), QStringLiteral("ResumenGastosIngresosporProveedores "));
  o.listing = true;
  o.income = true;
  // With listing and income set, the heading switches to the income breakdown and ends with the
  // farm name.
  EXPECT_EQ(expenseListingHeading(o, place),
            QStringLiteral("DESGLOSE de los Ingresos por Proveedores de la CAMPAÑA 2022/2023 ( Del 01-01-2022 Al 31-03-2022 ) de 2-FINCA"));
  EXPECT_EQ(productionEmptyMessage(o), QStringLiteral("Empresa sin Producción en esta Campaña"));
}

TEST(ReportSums, TheSummaryGroupsByCodeWithTheToDateIncludedAndOneTipoRule) {
  // amount and total get the same value, so the sums read the same whichever field they add.
  auto row = [](const char* group, double tipo, double total, Date date) {
    ExpenseRow r;
    r.group = QString::fromLatin1(group);
    r.tipo = tipo;
    r.amount = total;
    r.total = total;
    r.date = date;
    return r;
  };
  ReportOptions o;
  o.betweenDates = true;
  o.from = d(2022, 1, 1);
  o.to = d(2022, 3, 31);
  const std::vector<ExpenseRow> rows = {
      row("001", 1, 100.10, d(2022, 3, 31)),  // on the "to" date
      row("001", 1, 0.20, d(2022, 1, 1)),
      row("001", 3, 50, d(2022, 2, 1)),  // a Tipo no dialog writes counts as income
      row("002", 1, 75, d(2022, 4, 1)),  // outside the dates: the group keeps its blank line
      row("003", 2, 10, d(2022, 2, 1)),
  };
  // Expected result: one line per group code, in order 001, 002, 003. Group 001 has expenses
  // 100.10 + 0.20 = 100.30, with the to date counted, and its Tipo 3 row of 50 goes to income.
  // Group 002's only row is after the period, so its line stays with zeros. Group 003's Tipo 2 row
  // of 10 is income.
  const std::vector<SummaryLine> lines = expenseSummary(rows, o);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].code, QStringLiteral("001"));
  EXPECT_DOUBLE_EQ(lines[0].expenses.total, 100.30);
  EXPECT_DOUBLE_EQ(lines[0].income.total, 50);
  EXPECT_DOUBLE_EQ(lines[1].expenses.total, 0);
  EXPECT_DOUBLE_EQ(lines[2].income.total, 10);
}

TEST(ReportSums, TheGeneralListNumbersEveryEntryOfThePeriod) {
  // The Tipos run income, income, expense, income, expense, dated 10 to 14 January 2022, before
  // the last row moves into 2023.
  std::vector<ExpenseRow> rows(5);
  const double tipos[] = {2, 2, 1, 2, 1};
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].tipo = tipos[i];
    rows[i].date = d(2022, 1, 10 + static_cast<int>(i));
  }
  rows[4].date = d(2023, 1, 1);  // after the period: neither printed nor counted
  // Kind 2 keeps only expenses in the period, which leaves just row 2. Its number 3 counts every
  // entry of the period before it, rows 0 and 1 included.
  const auto expenses = generalList(rows, 2, d(2022, 1, 1), d(2022, 12, 31));
  ASSERT_EQ(expenses.size(), 1u);
  EXPECT_EQ(expenses[0].number, 3);  // after two income entries
  // Kind 3 keeps income rows 0, 1 and 3. The third of them is numbered 4 because the expense at
  // row 2 came before it.
  const auto income = generalList(rows, 3, d(2022, 1, 1), d(2022, 12, 31));
  ASSERT_EQ(income.size(), 3u);
  EXPECT_EQ(income[2].number, 4);
  EXPECT_EQ(generalList(rows, 1, d(2022, 1, 1), d(2022, 12, 31)).size(), 4u);
  // In the combined list (kind 1) an expense counts as -1. In the expense-only list it counts as
  // +1.
  EXPECT_EQ(generalSign(rows[2], 1), -1);
  EXPECT_EQ(generalSign(rows[2], 2), 1);
}

TEST(ReportSums, ProductionFiguresComeFromTheSumsAndNeverDivideByZero) {
  ReportOptions o;
  // The rows group by variety, so the two PICUAL rows merge: gross 1500, net 1300, amount 650,
  // days 15. That gives mean yield 1300/1500·100 = 86,67, mean price 650/1300 = 0,50 and gross per
  // day 1500/15 = 100. ARBEQUINA, with 0 days, makes a second line.
  const auto lines = productionSummary({produce("PICUAL", 1000, 900, 450, 10), produce("PICUAL", 500, 400, 200, 5),
                                        produce("ARBEQUINA", 300, 250, 100, 0)},
                                       o);
  ASSERT_EQ(lines.size(), 2u);
  const ProductionSums& s = lines[0].sums;
  EXPECT_DOUBLE_EQ(s.gross, 1500);
  EXPECT_EQ(amountText(s.meanYield(), QStringLiteral("@E 999.99")), QStringLiteral("86,67"));
  EXPECT_DOUBLE_EQ(s.net, 1300);
  EXPECT_EQ(amountText(s.meanPrice(), QStringLiteral("@E 999.99")), QStringLiteral("0,50"));
  EXPECT_DOUBLE_EQ(s.amount, 650);
  EXPECT_DOUBLE_EQ(s.days, 15);
  EXPECT_DOUBLE_EQ(s.grossPerDay(), 100);
  // Without working days: neither J nor G / J is printed.
  EXPECT_EQ(amountText(lines[1].sums.days, QStringLiteral("@E 999,999")), QString());
  EXPECT_EQ(amountText(lines[1].sums.grossPerDay(), QStringLiteral("@E 9,999,999.99")), QString());
}

TEST(ReportSums, ABuyerIsNamedOnItsFirstClassificationOnly) {
  // With bySupplier set, lines split by buyer and variety. A01's three varieties give three lines,
  // and B02's A gives a fourth.
  ReportOptions o;
  o.bySupplier = true;
  const auto lines = productionSummary({produce("A", 1, 1, 1, 1), produce("B", 1, 1, 1, 1), produce("C", 1, 1, 1, 1),
                                        produce("A", 1, 1, 1, 1, d(2022, 10, 1), "B02")},
                                       o);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].buyer, QStringLiteral("A01"));
  EXPECT_TRUE(lines[1].buyer.isEmpty());
  EXPECT_TRUE(lines[2].buyer.isEmpty());
  EXPECT_EQ(lines[3].buyer, QStringLiteral("B02"));
}

TEST(ReportSums, TheProductionBalanceOfOneCampaign) {
  // Slot 0 of each array is one campaign. In the expected line, 90 = 900/1000·100, 0.5 = 450/900
  // and 100 = 1000/10. The other values, 1000, 900, 450, 10 and 300, pass through unchanged.
  PlotBalance b;
  b.t[0] = 1000;
  b.tt[0] = 900;
  b.ttt[0] = 450;
  b.tttt[0] = 10;
  b.ttttt[0] = 300;
  const auto lines = productionBalanceLines(b, 0);
  EXPECT_EQ(lines, (std::array<double, 8>{1000, 90, 900, 0.5, 450, 10, 100, 300}));
  // Slot 1 was never set, so all its derived figures come out 0 rather than the result of 0/0.
  EXPECT_EQ(productionBalanceLines(b, 1), (std::array<double, 8>{}));  // nothing divided by zero
  EXPECT_EQ(balanceHeader(2022, 0), QStringLiteral("2022/2023"));
  // The second argument counts campaigns back: 2022 − 7 gives 2015/2016.
  EXPECT_EQ(balanceHeader(2022, 7), QStringLiteral("2015/2016"));
}

// ---------------------------------------------------------------------------------------------
// Pages

TEST(SummaryPages, FortySevenGroupsTakeTwoPagesAndTheTotalsNeverCrossTheFrame) {
  const SheetHeading heading{QStringLiteral("Resumen"), QStringLiteral("RESUMEN"), QStringLiteral("2-FINCA"), kAllPlots};
  auto groups = [](int n) {
    std::vector<SummaryLine> lines;
    // Each group gets a three-digit zero-padded code and the same expense figures. The totals add
    // the third value, 11, per group, so 47 groups give 517, shown as a balance of -517 against
    // zero income.
    for (int i = 1; i <= n; ++i) lines.push_back({QString::number(i).rightJustified(3, u'0'), {10, 1, 11}, {}});
    return lines;
  };
  const CodeLabel label = [](const QString& code) { return code + QStringLiteral(" GRUPO"); };
  const rp::Document two = expenseSummaryDocument(heading, groups(47), label);
  ASSERT_EQ(two.pages.size(), 2u);
  const rp::Page& second = two.pages[1];
  for (const QString& line : {QStringLiteral("RESUMEN"), QStringLiteral("2-FINCA"), kAllPlots}) EXPECT_TRUE(has(second, line));
  // Group 47 is the first row of page 2 at 3.9 cm, and the totals follow it at 4.8.
  EXPECT_DOUBLE_EQ(textAt(second, QStringLiteral("047 GRUPO")).anchor.y(), 3.9);
  EXPECT_DOUBLE_EQ(textAt(second, QStringLiteral("TOTALES..........................")).anchor.y(), 4.8);
  EXPECT_TRUE(has(second, QStringLiteral("517,00")));  // 47 x 11
  EXPECT_FALSE(has(two.pages[0], QStringLiteral("TOTALES..........................")));
  // The balance is always printed, in bold.
  EXPECT_TRUE(textAt(second, QStringLiteral("-517,00")).font.bold);

  // 46 rows leave no room for 2 cm of totals above 28.5: they start a page of their own.
  const rp::Document full = expenseSummaryDocument(heading, groups(46), label);
  ASSERT_EQ(full.pages.size(), 2u);
  // When the totals do not fit under the last row, they sit alone at 4.3 on the next page, the
  // same position as the buyer summary's totals there.
  EXPECT_DOUBLE_EQ(textAt(full.pages[1], QStringLiteral("TOTALES..........................")).anchor.y(), 4.3);
  EXPECT_EQ(expenseSummaryDocument(heading, groups(45), label).pages.size(), 1u);
  // With no groups, one page is still produced.
  EXPECT_EQ(expenseSummaryDocument(heading, {}, label).pages.size(), 1u);
}

TEST(SummaryPages, TheBuyerSummaryIsLandscapeAndMovesTotalsUnderRow31ToANewPage) {
  const SheetHeading heading{QStringLiteral("Resumen Producción por Almacenistas"), QStringLiteral("RESUMEN"),
                             QStringLiteral("2-FINCA"), QStringLiteral("1-OLIVAR")};
  auto lines = [](int n) {
    std::vector<ProductionLine> out;
    // Only the first line carries the buyer code, and each line has the same sums.
    for (int i = 0; i < n; ++i) out.push_back({i == 0 ? QStringLiteral("A01") : QString(), QStringLiteral("PICUAL"), {100, 90, 45, 1}});
    return out;
  };
  const CodeLabel buyer = [](const QString& code) { return code + QStringLiteral(" COOPERATIVA"); };
  const rp::Document doc = productionSummaryDocument(heading, lines(31), true, buyer);
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].orientation, rp::Orientation::Landscape);
  // The frame on the continuation page spans 1 to 28.8 cm across, which matches a landscape sheet.
  EXPECT_TRUE(hasBox(doc.pages[1], 2.5, 1, 20, 28.8));
  EXPECT_TRUE(has(doc.pages[1], QStringLiteral("1-OLIVAR")));
  EXPECT_TRUE(has(doc.pages[1], QStringLiteral("Cantidad/Jorn.")));
  EXPECT_DOUBLE_EQ(textAt(doc.pages[1], QStringLiteral("TOTALES..........")).anchor.y(), 4.3);
  // The buyer once, on its first row.
  EXPECT_EQ(doc.pages[0].texts().count(QStringLiteral("A01 COOPERATIVA")), 1);
  // 30 lines fit with their totals on one landscape page. The 31st line pushes the totals over.
  EXPECT_EQ(productionSummaryDocument(heading, lines(30), true, buyer).pages.size(), 1u);
  // By classification: portrait, and 46 rows still hold their totals.
  const rp::Document portrait = productionSummaryDocument(heading, lines(46), false, buyer);
  EXPECT_EQ(portrait.pages.size(), 1u);
  EXPECT_EQ(portrait.pages[0].orientation, rp::Orientation::Portrait);
  EXPECT_EQ(productionSummaryDocument(heading, lines(47), false, buyer).pages.size(), 2u);
}

namespace {

// The figures agree with each other. amount = 1000 × 0.35 = 350, and 2 % of it gives a discount of
// 7, so the VAT base is 343. 10 % VAT gives 34.3, so the withholding base is 377.3. 2 % of that is
// 7.546, printed as 7.55, so the amount to pay is 377.3 − 7.55 = 369.75.
InvoiceData sale() {
  InvoiceData d;
  d.seller = {QStringLiteral("HERMANOS GARCÍA"), QStringLiteral("B41000001"), QStringLiteral("Calle Real, 4"),
              QStringLiteral("41400"), QStringLiteral("Écija"), QStringLiteral("Sevilla"), QStringLiteral("955000000"), {}, {}};
  d.buyer = {QStringLiteral("Cooperativa San Isidro"), QStringLiteral("F41000002"), QStringLiteral("Camino Viejo, 1"),
             QStringLiteral("41400"), QStringLiteral("Écija"), {}, {}, {}, {}};
  // The number is right-justified to 12 characters.
  d.number = QStringLiteral("          14");
  d.date = Date::fromYmd(2022, 11, 7);
  d.gross = 1000;
  d.yield = 100;
  d.net = 1000;
  d.price = 0.35;
  d.amount = 350;
  d.discountPct = 2;
  d.discount = 7;
  d.vatBase = 343;
  d.vatPct = 10;
  d.vat = 34.3;
  d.withholdingBase = 377.3;
  d.withholdingPct = 2;
  d.withholding = 7.55;
  d.netAmount = 369.75;
  return d;
}

rp::Page invoicePage(const InvoiceData& d) {
  rp::PagePrinter p;
  const rp::Document doc = invoiceDocument(d, p);
  EXPECT_EQ(doc.name, QStringLiteral("Factura"));
  EXPECT_EQ(doc.pages.size(), 1u);
  // The EXPECTs above do not stop the test, so an empty document returns a blank page instead of
  // calling front() on no pages.
  return doc.pages.empty() ? rp::Page{} : doc.pages.front();
}

}  // namespace

TEST(InvoicePage, TheSaleWithItsBlocksOnASheetOf210By300) {
  const rp::Page page = invoicePage(sale());
  // Sizes are in centimetres, so this is the 210 by 300 mm sheet.
  EXPECT_EQ(page.size(), QSizeF(21, 30));
  EXPECT_TRUE(has(page, QStringLiteral("369,75 €")));  // empty currency
  EXPECT_TRUE(has(page, QStringLiteral("Descuento ( 2.00 %)")));
  EXPECT_TRUE(has(page, QStringLiteral("-7,00")));
  EXPECT_TRUE(has(page, QStringLiteral("Código Postal - Localidad")));  // the buyer has no province
  EXPECT_TRUE(has(page, QStringLiteral("41400-Écija (Sevilla)")));
  // This is the outer frame of the first copy, from 0.5 to 13.5 cm down.
  EXPECT_TRUE(hasBox(page, 0.5, 0.5, 13.5, 20.5));
  EXPECT_TRUE(hasBox(page, 5, 1.2, 8.4, 19.8));    // no conceptText: the product box at 5-8.4
  EXPECT_TRUE(hasBox(page, 9.6, 5.7, 12.5, 19.8));
  EXPECT_EQ(page.texts().count(QStringLiteral("07-11-2022")), 1);  // the date; unpaid, no payment date
  for (const rp::Item& i : page.items) EXPECT_FALSE(std::holds_alternative<rp::PictureItem>(i));  // no stamp, no logo
}

// A holding or buyer with parts of its address or phones missing: each part only when given,
// no separator alone.
TEST(InvoicePage, PartiesPrintOnlyThePartsGiven) {
  // Each field below is padded to its stored width of 5, 20, 15 and 10 characters, so the invoice
  // has to trim before deciding whether a part is given.
  const struct {
    const char *postcode, *town, *province, *phone1, *phone2;
    const char *place, *phones;  // what the seller block prints; "" for nothing
  } cases[] = {
      {"41400", "Écija", "Sevilla", "955000000", "600111222", "41400-Écija (Sevilla)", "Tfnos.: 955000000 - 600111222"},
      {"41400", "Écija", "", "955000000", "", "41400-Écija", "Tfnos.: 955000000"},
      {"", "Écija", "", "", "600111222", "Écija", "Tfnos.: 600111222"},
      {"", "", "Sevilla", "", "", "(Sevilla)", ""},
      {"", "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.place) + "|" + c.phones);
    InvoiceData d = sale();
    d.seller.address.clear();
    d.seller.postcode = QString::fromUtf8(c.postcode).leftJustified(5);
    d.seller.town = QString::fromUtf8(c.town).leftJustified(20);
    d.seller.province = QString::fromUtf8(c.province).leftJustified(15);
    d.seller.phone1 = QString::fromUtf8(c.phone1).leftJustified(10);
    d.seller.phone2 = QString::fromUtf8(c.phone2).leftJustified(10);
    d.buyer.postcode = d.seller.postcode;
    d.buyer.town = d.seller.town;
    d.buyer.province = d.seller.province;
    const rp::Page page = invoicePage(d);
    QStringList sellerBlock, buyerPlace;
    for (const rp::TextItem& t : textItems(page)) {
      // The seller block is picked out by position, x 1.2 and y 3.0 to 3.8, and the buyer's place
      // by x 8.3 and y 3.95. The anchors are compared exactly and blank texts are skipped.
      if (t.anchor.x() == 1.2 && t.anchor.y() >= 3.0 && t.anchor.y() <= 3.8 && !t.text.trimmed().isEmpty()) sellerBlock << t.text;
      if (t.anchor.x() == 8.3 && t.anchor.y() == 3.95 && !t.text.trimmed().isEmpty()) buyerPlace << t.text;
    }
    QStringList expected;
    if (*c.place) expected << QString::fromUtf8(c.place);
    if (*c.phones) expected << QString::fromUtf8(c.phones);
    EXPECT_EQ(sellerBlock, expected);
    EXPECT_EQ(buyerPlace, *c.place ? QStringList{QString::fromUtf8(c.place)} : QStringList{});
    // Neither a lone dash nor an empty phone before the separator may appear anywhere on the page.
    for (const QString& t : page.texts()) EXPECT_FALSE(t.trimmed() == QStringLiteral("-") || t.contains(QStringLiteral("Tfnos.:  -")));
  }
}

// The invoice of a holding without address or phones, as a PDF in the folder named by
// AGRO_SCREENSHOTS (skipped without it): for looking at.
TEST(InvoicePage, ToLookAt) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Without the variable the test is skipped, so normal runs write no file.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  InvoiceData d = sale();
  d.seller.address.clear();
  d.seller.postcode.clear();
  d.seller.town.clear();
  d.seller.province.clear();
  d.seller.phone1.clear();
  d.buyer.postcode.clear();
  rp::PagePrinter p;
  rp::writePdf(invoiceDocument(d, p), folder + QStringLiteral("/factura-sin-direccion.pdf"));
}

TEST(InvoicePage, TheEdgeCases) {
  {  // a second copy: 15.5 cm lower, frame 16.0-29.0, the cutting line at 14.8
    InvoiceData d = sale();
    d.secondCopy = true;
    const rp::Page page = invoicePage(d);
    // Everything moves 15.5 cm down: the frame 0.5–13.5 becomes 16.0–29.0.
    EXPECT_TRUE(hasBox(page, 16.0, 0.5, 29.0, 20.5));
    const auto texts = textItems(page);
    std::vector<double> rows;
    for (const rp::TextItem& t : texts)
      if (t.text == QStringLiteral("TOTAL A PAGAR")) rows.push_back(t.anchor.y());
    // TOTAL A PAGAR appears at 10.2 and again at 10.2 + 15.5 = 25.7.
    EXPECT_EQ(rows, (std::vector<double>{10.2, 25.7}));
    EXPECT_EQ(page.texts().count(QStringLiteral("369,75 €")), 2);
  }
  {  // a conceptText moves the product box down 1 cm; the totals stay
    InvoiceData d = sale();
    d.conceptText = QStringLiteral("Entrega de aceituna");
    const rp::Page page = invoicePage(d);
    // The product box moves from 5–8.4 to 6–9.4, while the totals box stays at 9.6–12.5.
    EXPECT_TRUE(hasBox(page, 6, 1.2, 9.4, 19.8));
    EXPECT_TRUE(hasBox(page, 9.6, 5.7, 12.5, 19.8));
    EXPECT_DOUBLE_EQ(textAt(page, QStringLiteral("Concepto:   Entrega de aceituna")).anchor.y(), 5.2);
  }
  // Returns the first text on the page that starts with "Descuento", or an empty string if there
  // is none.
  auto discountLine = [](const rp::Page& page) {
    for (const QString& t : page.texts())
      if (t.startsWith(QStringLiteral("Descuento"))) return t;
    return QString();
  };
  {  // no discount line at 0.001 or less; "Descuento " without a percentage
    InvoiceData d = sale();
    d.discount = 0.001;
    EXPECT_EQ(discountLine(invoicePage(d)), QString());
    d.discount = 7;
    d.discountPct = 0;
    EXPECT_EQ(discountLine(invoicePage(d)), QStringLiteral("Descuento "));
  }
  {  // paid: the stamp and its date; IGIC; the holding's currency
    InvoiceData d = sale();
    d.paid = Date::fromYmd(2022, 12, 1);
    d.canarias = true;
    d.currency = QStringLiteral("$");
    rp::PagePrinter p;
    // The fallback supplies an image for each requested picture, red for the paid stamp and green
    // otherwise. This lets the stamp be drawn without image files.
    p.setPictureFallback([](const QString& name) {
      QImage img(10, 10, QImage::Format_RGB32);
      img.fill(name == kPaidStamp ? Qt::red : Qt::green);
      return img;
    });
    const rp::Page page = invoiceDocument(d, p).pages.at(0);
    // The payment date is printed at 10.75 cm down.
    EXPECT_DOUBLE_EQ(textAt(page, QStringLiteral("01-12-2022")).anchor.y(), 10.75);
    int pictures = 0;
    for (const rp::Item& i : page.items)
      if (const auto* pic = std::get_if<rp::PictureItem>(&i)) {
        ++pictures;
        // QRectF takes x, y, width, height, so the stamp covers 0.7–5.9 across and 8–12 down.
        EXPECT_EQ(pic->rect, QRectF(0.7, 8.0, 5.2, 4));
      }
    EXPECT_EQ(pictures, 1);
    EXPECT_TRUE(has(page, QStringLiteral("I.G.I.C.")));
    EXPECT_TRUE(has(page, QStringLiteral("369,75 $")));
  }
  {  // no entry: frame and titles, no values
    // A default InvoiceData with no entry still prints the frame and titles. The total shows only
    // " €", and no zero amounts are printed.
    InvoiceData d;
    d.entry = false;
    const rp::Page page = invoicePage(d);
    EXPECT_TRUE(has(page, QStringLiteral("TOTAL A PAGAR")));
    EXPECT_TRUE(has(page, QStringLiteral(" €")));
    EXPECT_FALSE(has(page, QStringLiteral("0,00")));
  }
}
