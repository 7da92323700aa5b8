#include "economics/sale_logic.h"

#include "economics/money.h"

namespace economics {

using platform::text::roundExact;
using platform::text::roundProduct;

Sale computeSale(const SaleInput& in) {
  Sale s;
  const double yield = in.yield1 + in.yield2;
  // Every figure that is stored is worked out on the decimals as stored (exact cents).
  s.net = in.factor ? roundExact({in.gross, yield}, 2) : roundExact({in.gross, yield}, 2, {100.0});
  s.amount = roundProduct(in.price, s.net, 2);
  for (size_t i = 0; i < 3; ++i) {
    s.wages[i] = roundProduct(in.dayPrices[i], in.days[i], 2);
    s.totalDays += in.days[i];
    s.totalWages += s.wages[i];
  }
  s.meanDayPrice = roundExact({s.totalWages}, 2, {s.totalDays});
  s.grossPerDay1 = div0(in.gross, in.days[0]);
  s.grossPerDayAll = div0(in.gross, s.totalDays);
  s.totalCosts = s.totalWages + in.fuel + in.otherCosts;
  s.discount = roundExact({s.amount, in.discountPct}, 2, {100.0});
  s.vatBase = cents(s.amount - s.discount);
  s.vat = roundExact({s.vatBase, in.vatPct}, 2, {100.0});
  s.withholdingBase = in.directEstimation ? s.vatBase : s.vatBase + s.vat;
  s.withholding = roundExact({s.withholdingBase, in.withholdingPct}, 2, {100.0});
  s.netAmount = cents(s.amount - s.discount + s.vat - s.withholding);
  s.netPerUnit = div0(s.netAmount, s.net);
  s.costsPerUnit = div0(s.totalCosts, s.net);
  s.marginPerUnit = s.netPerUnit - s.costsPerUnit;
  s.margin = s.netAmount - s.totalCosts;
  return s;
}

Breakdown computeBreakdown(const std::array<BreakdownLine, kBreakdownLines>& lines, bool factor) {
  Breakdown b;
  double sumNet = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    b.nets[i] = factor ? roundExact({lines[i].gross, lines[i].yield}, 2) : roundExact({lines[i].gross, lines[i].yield}, 2, {100.0});
    b.totalGross += lines[i].gross;
    sumNet += b.nets[i];
  }
  if (factor) {
    b.yield = roundExact({sumNet}, 2, {b.totalGross});
    b.totalNet = roundExact({b.totalGross, b.yield}, 2);
  } else {
    b.yield = roundExact({sumNet, 100.0}, 2, {b.totalGross});
    b.totalNet = roundExact({b.totalGross, b.yield}, 2, {100.0});
  }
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
  return year == campaign || year == campaign + 1;
}

QString campaignDateMessage(int campaign) {
  return QStringLiteral("El año de la fecha debe ser ") + QString::number(campaign).rightJustified(4, QLatin1Char(' ')) +
         QStringLiteral(" ó ") + QString::number(campaign + 1).rightJustified(4, QLatin1Char(' '));
}

namespace {
QString asNumberText(double value) { return QString::number(static_cast<long long>(value)).rightJustified(12, QLatin1Char(' ')); }
}  // namespace

QString proposedInvoiceNumber(const QString& counter, bool automatic) {
  if (!automatic) return QString(12, QLatin1Char(' '));
  return asNumberText(xbaseVal(counter) + 1);
}

QString invoiceNumberText(const QString& typed) { return typed.trimmed().rightJustified(12, QLatin1Char(' ')); }

std::optional<QString> invoiceCounterAfterSave(const QString& counter, const QString& saved) {
  const double number = xbaseVal(saved);
  if (number <= 0 || number <= xbaseVal(counter)) return std::nullopt;
  return invoiceNumberText(saved);
}

}  // namespace economics
