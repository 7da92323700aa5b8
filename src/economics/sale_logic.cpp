#include "economics/sale_logic.h"

#include "economics/money.h"

namespace economics {

Sale computeSale(const SaleInput& in) {
  Sale s;
  const double yield = in.yield1 + in.yield2;
  s.net = in.factor ? in.gross * yield : in.gross * yield / 100.0;
  s.amount = cents(in.price * s.net);
  for (size_t i = 0; i < 3; ++i) {
    s.wages[i] = in.dayPrices[i] * in.days[i];
    s.totalDays += in.days[i];
    s.totalWages += s.wages[i];
  }
  s.meanDayPrice = cents(div0(s.totalWages, s.totalDays));
  s.grossPerDay1 = div0(in.gross, in.days[0]);
  s.grossPerDayAll = div0(in.gross, s.totalDays);
  s.totalCosts = s.totalWages + in.fuel + in.otherCosts;
  s.discount = cents(s.amount * in.discountPct / 100.0);
  s.vatBase = cents(s.amount - s.discount);
  s.vat = cents(s.vatBase * in.vatPct / 100.0);
  s.withholdingBase = in.directEstimation ? s.vatBase : s.vatBase + s.vat;
  s.withholding = cents(s.withholdingBase * in.withholdingPct / 100.0);
  s.netAmount = s.amount - s.discount + s.vat - s.withholding;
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
    b.nets[i] = factor ? lines[i].gross * lines[i].yield : lines[i].gross * lines[i].yield / 100.0;
    b.totalGross += lines[i].gross;
    sumNet += b.nets[i];
  }
  if (factor) {
    b.yield = cents(div0(sumNet, b.totalGross));
    b.totalNet = b.totalGross * b.yield;
  } else {
    b.yield = cents(div0(sumNet * 100.0, b.totalGross));
    b.totalNet = b.totalGross * b.yield / 100.0;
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
