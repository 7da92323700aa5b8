/*
 * Works out a production entry's sale from its inputs: the net quantity, the amount, wages, costs,
 * discount, VAT, withholding and margin. Money steps are rounded to cents, and sums of two-decimal
 * values are held at two or four decimals. The same file also gives the five-line same-day
 * breakdown, the campaign date check and its message, and the invoice number text and counter.
 * Each function takes values and returns values; none of them reads or writes a table.
 */
#include "economics/sale_logic.h"

#include "economics/money.h"

namespace economics {

using platform::text::roundExact;

namespace {

// Yields, days and prices per day carry two decimals: their sums are held at two decimals and
// products of two of them at four, exactly the decimal values they are, so that a later
// rounding to cents sees that value and never the binary fraction beside it.
double sum2(double a, double b, double c = 0) { return platform::text::roundHalfAway(a + b + c, 2); }
double held4(double x) { return platform::text::roundHalfAway(x, 4); }

}  // namespace

Sale computeSale(const SaleInput& in) {
  Sale s;
  const double yield = sum2(in.yield1, in.yield2);
  // With the factor box set, the yield multiplies the gross quantity as it is; otherwise it is a
  // percentage. For example, gross 1000 with yields 70 and 10 gives a net of 800 without the
  // factor.
  const double per = in.factor ? 1.0 : 100.0;
  // The net quantity is not rounded: the amount is the price times it, rounded once.
  s.net = roundExact({in.gross, yield}, 6, {per});
  s.amount = roundExact({in.price, in.gross, yield}, 2, {per});
  // Each wage line is the day price times its days, held at four decimals, so the totals below add
  // exact values.
  for (size_t i = 0; i < 3; ++i) s.wages[i] = roundExact({in.dayPrices[i], in.days[i]}, 4);
  s.totalDays = sum2(in.days[0], in.days[1], in.days[2]);
  s.totalWages = held4(s.wages[0] + s.wages[1] + s.wages[2]);
  // The mean day price is the total wages over the total days, rounded to cents. For example,
  // 300.00 over 4.00 days gives 75.00.
  s.meanDayPrice = roundExact({s.totalWages}, 2, {s.totalDays});
  s.grossPerDay1 = div0(in.gross, in.days[0]);
  s.grossPerDayAll = div0(in.gross, s.totalDays);
  s.totalCosts = held4(s.totalWages + in.fuel + in.otherCosts);
  // The steps run in this order. The discount comes off the amount, VAT falls on that base, and
  // withholding falls on the base alone under direct estimation, otherwise on the base plus VAT.
  // For example, an amount of 100.00 with 10% discount, 10% VAT and 2% direct withholding gives
  // 10.00, 90.00, 9.00 and 1.80, so the net amount is 97.20.
  s.discount = roundExact({s.amount, in.discountPct}, 2, {100.0});
  s.vatBase = cents(s.amount - s.discount);
  s.vat = roundExact({s.vatBase, in.vatPct}, 2, {100.0});
  s.withholdingBase = in.directEstimation ? s.vatBase : cents(s.vatBase + s.vat);
  s.withholding = roundExact({s.withholdingBase, in.withholdingPct}, 2, {100.0});
  s.netAmount = cents(s.amount - s.discount + s.vat - s.withholding);
  s.netPerUnit = div0(s.netAmount, s.net);
  s.costsPerUnit = div0(s.totalCosts, s.net);
  s.marginPerUnit = s.netPerUnit - s.costsPerUnit;
  s.margin = held4(s.netAmount - s.totalCosts);
  return s;
}

Breakdown computeBreakdown(const std::array<BreakdownLine, kBreakdownLines>& lines) {
  Breakdown b;
  double sumNet = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The yield of each line is always a percentage, divided by 100.
    b.nets[i] = roundExact({lines[i].gross, lines[i].yield}, 6, {100.0});
    b.totalGross = sum2(b.totalGross, lines[i].gross);
    sumNet = platform::text::roundHalfAway(sumNet + b.nets[i], 6);
  }
  // The overall yield is the sum of the line nets times 100 over the total gross. For example, 100
  // at 80 and 300 at 60 give nets of 80 and 180, so the yield is 260×100/400 = 65.00 and the total
  // net is 260.
  b.yield = roundExact({sumNet, 100.0}, 2, {b.totalGross});
  b.totalNet = roundExact({b.totalGross, b.yield}, 6, {100.0});
  return b;
}

QString breakdownIndicator(const std::array<double, kBreakdownLines>& grossLines, bool isNew) {
  if (isNew) return QString();
  for (int i = kBreakdownLines; i >= 2; --i)
    if (grossLines[static_cast<size_t>(i - 1)] > 0) return QString::number(i);
  return QString();
}

bool breakdownAvailable(bool isNew, double net) { return !isNew && net > 0; }

bool dateInCampaign(const platform::text::Date& date, int campaign) {
  if (date.isEmpty()) return false;
  const int year = date.year();
  // Campaign 2022 accepts dates in 2022 or 2023.
  return year == campaign || year == campaign + 1;
}

QString campaignDateMessage(int campaign) {
  return QStringLiteral("El año de la fecha debe ser ") + QString::number(campaign).rightJustified(4, QLatin1Char(' ')) +
         QStringLiteral(" ó ") + QString::number(campaign + 1).rightJustified(4, QLatin1Char(' '));
}

namespace {
// The cast drops the decimals before the number is right-aligned in 12 characters.
QString asNumberText(double value) { return QString::number(static_cast<long long>(value)).rightJustified(12, QLatin1Char(' ')); }
}  // namespace

QString proposedInvoiceNumber(const QString& counter, bool automatic) {
  if (!automatic) return QString(12, QLatin1Char(' '));
  return asNumberText(xbaseVal(counter) + 1);
}

QString invoiceNumberText(const QString& typed) { return typed.trimmed().rightJustified(12, QLatin1Char(' ')); }

std::optional<QString> invoiceCounterAfterSave(const QString& counter, const QString& saved) {
  const double number = xbaseVal(saved);
  // The counter moves only forward. For example, with counter 41, a saved number of 42 returns
  // "42" right-aligned, while 41, 40 or 0 return nothing.
  if (number <= 0 || number <= xbaseVal(counter)) return std::nullopt;
  return invoiceNumberText(saved);
}

}  // namespace economics
