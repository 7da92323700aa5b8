/*
 * Holds the pure report computations: date bounds and default periods, keys and title texts chosen
 * from ReportOptions, and the grouping of already ordered rows into summary lines. expenseSummary
 * and productionSummary need their rows sorted by the grouping key. A new line starts whenever the
 * key changes, and rows outside the dates still open their line but add nothing to it. Sums are
 * rounded to cents at each addition, and the ratios go through div0, so a zero divisor gives 0.
 */
#include "economics/report_logic.h"

#include "economics/money.h"

namespace economics {

namespace {

QString range(const ReportOptions& o) {
  return QStringLiteral(" ( Del ") + o.from.toText() + QStringLiteral(" Al ") + o.to.toText() + QStringLiteral(" )");
}

}  // namespace

// Without a date range, 1900-01-01 and 2900-12-31 bound every stored date.
Date ReportOptions::first() const { return betweenDates ? from : Date::fromYmd(1900, 1, 1); }
Date ReportOptions::last() const { return betweenDates ? to : Date::fromYmd(2900, 12, 31); }

std::pair<Date, Date> defaultQuarter(const Date& today, int campaign) {
  // The quarter before today's: January-March looks back to October-December.
  const int quarter = (today.month() - 1) / 3;  // 0..3
  // Adding 3 and taking the remainder by 4 wraps quarter 0 back to 3. The year is the campaign's,
  // not today's. Example: May is quarter 1, so the previous quarter is 0 and the period runs from
  // 1 Jan to 31 Mar.
  const int previous = (quarter + 3) % 4;
  const Date from = Date::fromYmd(campaign, previous * 3 + 1, 1);
  // The end is the day before the start plus three months, so month lengths need no table.
  return {from, from.addMonths(3).addDays(-1)};
}

std::pair<Date, Date> campaignYear(int campaign) {
  return {Date::fromYmd(campaign, 1, 1), Date::fromYmd(campaign, 12, 31)};
}

int reportTag(bool bySupplier, bool allCampaigns, bool allPlots) {
  // Group reports use tags 2 to 5 and supplier reports 6 to 9; all plots adds 2 and all campaigns
  // adds 1. Example: by supplier, all campaigns, one plot gives 6+0+1 = 7.
  return (bySupplier ? 6 : 2) + (allPlots ? 2 : 0) + (allCampaigns ? 1 : 0);
}

// 2023 gives "2023/2024".
QString campaignText(int campaign) { return QString::number(campaign) + u'/' + QString::number(campaign + 1); }

std::string ReportPlace::campaignKey() const {
  // The campaign is padded with leading blanks to four characters; 999 gives " 999".
  return QString::number(campaign).rightJustified(4, u' ').toStdString();
}
QString ReportPlace::campaignLabel() const { return campaignText(campaign); }

// The key always holds the holding, adds the plot unless all plots are chosen, and adds the
// campaign unless o.everyCampaign().
std::string ReportPlace::setKey(const ReportOptions& o) const {
  std::string key = nexplota;
  if (!o.allPlots) key += nparcela;
  if (!o.everyCampaign()) key += campaignKey();
  return key;
}

QString ReportPlace::plotLine(const ReportOptions& o) const { return o.allPlots ? kAllPlots : plotLabel; }

QString numberAndName(const QString& number, const QString& name, const QString& separator) {
  return number.trimmed() + separator + name.trimmed();
}

QString expenseEmptyMessage(const ReportOptions& o) {
  if (o.listing)
    return o.everyCampaign() ? kNoEntries : QStringLiteral("Empresa sin Ingresos/Gastos en esta Campaña");
  return o.everyCampaign() ? QStringLiteral("Finca sin Ingresos/Gastos en esas fechas")
                           : QStringLiteral("Explotación sin Ingresos/Gastos en esta Campaña");
}

QString expenseSummaryTitle(const ReportOptions& o, const ReportPlace& place) {
  const QString base = o.bySupplier ? QStringLiteral("RESUMEN Gastos/Ingresos por Proveedores") : QStringLiteral("RESUMEN Gastos/Ingresos");
  if (o.everyCampaign()) return base + u' ' + range(o);
  return base + QStringLiteral(" de la CAMPAÑA ") + place.campaignLabel() + (o.betweenDates ? range(o) : QString());
}

QString expenseSummaryJob(const ReportOptions& o) {
  const QString supplier = o.bySupplier ? QStringLiteral(" por Proveedores ") : QString();
  if (!o.preview) return o.bySupplier ? QStringLiteral("ResumenGastosIngresosporProveedores ") : QStringLiteral("ResumenGastosIngresos");
  return (o.everyCampaign() ? QStringLiteral("Resumen Gastos/Ingresos") : QStringLiteral("Resumen Gastos / Ingresos")) + supplier;
}

QString expenseListingHeading(const ReportOptions& o, const ReportPlace& place) {
  const QString base = QStringLiteral("DESGLOSE de los ") + (o.income ? QStringLiteral("Ingresos") : QStringLiteral("Gastos")) +
                       (o.bySupplier ? QStringLiteral(" por Proveedores") : QString());
  const QString of = QStringLiteral(" de ") + place.holdingLabel;
  if (o.everyCampaign()) return base + range(o) + of;
  return base + QStringLiteral(" de la CAMPAÑA ") + place.campaignLabel() + (o.betweenDates ? range(o) : QString()) + of;
}

QString expenseListingJob(const ReportOptions& o) {
  if (o.bySupplier && o.everyCampaign())
    return o.preview ? QStringLiteral("Listado de Gastos/Ingresos por Proveedores ") : QStringLiteral("ListadodeGastosIngresosporProveedores ");
  return o.preview ? QStringLiteral("Listado de Gastos/Ingresos") : QStringLiteral("ListadodeGastosIngresos");
}

QString productionEmptyMessage(const ReportOptions& o) {
  if (o.everyCampaign()) return QStringLiteral("Finca sin producción en esas fechas");
  return o.listing ? QStringLiteral("Empresa sin Producción en esta Campaña") : QStringLiteral("Explotación sin Producción en esta Campaña");
}

QString productionSummaryTitle(const ReportOptions& o, const ReportPlace& place) {
  const QString base = o.bySupplier ? QStringLiteral("RESUMEN de Producción por Almacenistas") : QStringLiteral("RESUMEN de Producción");
  if (o.everyCampaign()) return base + u' ' + range(o);
  return base + QStringLiteral(" de la CAMPAÑA ") + place.campaignLabel() + (o.betweenDates ? range(o) : QString());
}

QString productionSummaryJob(const ReportOptions& o) {
  return o.bySupplier ? QStringLiteral("Resumen Producción por Almacenistas") : QStringLiteral("Resumen Producción");
}

QString productionListingHeading(const ReportOptions& o, const ReportPlace& place) {
  const QString base = o.bySupplier ? QStringLiteral("DESGLOSE por Variedad/Calidad y Almacenistas") : QStringLiteral("DESGLOSE por Variedad/Calidad");
  const QString of = QStringLiteral(" de ") + place.holdingLabel;
  if (o.everyCampaign()) return base + range(o) + of;
  return base + QStringLiteral(" de la CAMPAÑA ") + place.campaignLabel() + (o.betweenDates ? range(o) : QString()) + of;
}

QString productionListingJob(const ReportOptions& o) {
  if (o.bySupplier && o.everyCampaign())
    return o.preview ? QStringLiteral("Listado de Producción por Almacenistas") : QStringLiteral("ListadodeProducciónporAlmacenistas");
  return o.preview ? QStringLiteral("Listado de Producción") : QStringLiteral("ListadodeProducción");
}

QString generalListHeading(int choice, const Date& from, const Date& to, const QString& holdingLabel) {
  const QString kind = choice == 2 ? QStringLiteral("Gastos") : choice == 3 ? QStringLiteral("Ingresos") : QStringLiteral("Gastos - Ingresos");
  return QStringLiteral("Listado general de los ") + kind + QStringLiteral(" ( Del ") + from.toText() + QStringLiteral(" Al ") +
         to.toText() + QStringLiteral(" ) de ") + holdingLabel;
}

std::vector<SummaryLine> expenseSummary(const std::vector<ExpenseRow>& rows, const ReportOptions& o) {
  std::vector<SummaryLine> out;
  for (const ExpenseRow& r : rows) {
    const QString& code = o.bySupplier ? r.supplier : r.group;
    // A row outside the dates still opens its code's line, so every code appears, with zero
    // amounts if none of its rows are in range.
    if (out.empty() || out.back().code != code) out.push_back({code, {}, {}});
    if (!o.inRange(r.date)) continue;
    Amounts& a = isExpense(r.tipo) ? out.back().expenses : out.back().income;
    // Each addition is rounded to cents, so the running sum never carries float residue.
    a.amount = cents(a.amount + r.amount);
    a.vat = cents(a.vat + r.vat);
    a.total = cents(a.total + r.total);
  }
  return out;
}

std::vector<NumberedRow> generalList(const std::vector<ExpenseRow>& rows, int choice, const Date& from, const Date& to) {
  std::vector<NumberedRow> out;
  int number = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ExpenseRow& r = rows[i];
    // Rows outside the dates are neither listed nor numbered. Rows of the other kind still take a
    // number, so numbers do not change with the choice. Example: in-range expense, income, expense
    // with choice 2 gives numbers 1 and 3.
    if (r.date < from || r.date > to) continue;
    ++number;
    if (!generalListed(r.tipo, choice)) continue;
    // i is the row's index in rows, for the caller to fetch the row.
    out.push_back({number, i});
  }
  return out;
}

QString classificationText(const QString& variety, const QString& quality, const QString& grade) {
  // The outer trim drops the blanks left by empty parts: ("A", "", "") gives "A".
  return (variety.trimmed() + u' ' + quality.trimmed() + u' ' + grade.trimmed()).trimmed();
}

void ProductionSums::add(const ProductionRow& r) {
  gross = cents(gross + r.gross);
  net = cents(net + r.net);
  amount = cents(amount + r.amount);
  days = cents(days + r.days);
}

void ProductionSums::add(const ProductionSums& s) {
  gross = cents(gross + s.gross);
  net = cents(net + s.net);
  amount = cents(amount + s.amount);
  days = cents(days + s.days);
}

// Net as a percentage of gross: net 80 and gross 100 give 80; a zero gross gives 0.
double ProductionSums::meanYield() const { return div0(net * 100, gross); }
double ProductionSums::meanPrice() const { return div0(amount, net); }
double ProductionSums::grossPerDay() const { return div0(gross, days); }

std::vector<ProductionLine> productionSummary(const std::vector<ProductionRow>& rows, const ReportOptions& o) {
  std::vector<ProductionLine> out;
  QString lastBuyer, lastKey;
  for (const ProductionRow& r : rows) {
    // By supplier, the buyer is part of the key, so the same classification under two buyers makes
    // two lines.
    const QString key = (o.bySupplier ? r.buyer : QString()) + r.classificationKey();
    if (out.empty() || key != lastKey) {
      // The buyer's name appears only on the first line of each run of the same buyer; the
      // following lines leave it blank.
      const bool newBuyer = o.bySupplier && (out.empty() || r.buyer != lastBuyer);
      out.push_back({newBuyer ? r.buyer : QString(), r.classification(), {}});
      lastKey = key;
      lastBuyer = r.buyer;
    }
    if (o.inRange(r.date)) out.back().sums.add(r);
  }
  return out;
}

// index counts years back: balanceHeader(2023, 1) gives "2022/2023".
QString balanceHeader(int campaign, int index) { return campaignText(campaign - index); }

// Gives eight values for column k, in order: t, tt×100/t, tt, ttt/tt, ttt, tttt, t/tttt and ttttt,
// with each division giving 0 on a zero divisor.
std::array<double, 8> productionBalanceLines(const PlotBalance& b, int k) {
  return {b.t[k],
          div0(b.tt[k] * 100, b.t[k]),
          b.tt[k],
          div0(b.ttt[k], b.tt[k]),
          b.ttt[k],
          b.tttt[k],
          div0(b.t[k], b.tttt[k]),
          b.ttttt[k]};
}

const std::array<QString, 7>& productionBalanceLabels() {
  // Built once, on the first call, and shared by every later call.
  static const std::array<QString, 7> labels = {
      QString(23, u' ') + QStringLiteral("% Rendimiento medio"),
      QString(12, u' ') + QStringLiteral("Cantidad según Rendimiento"),
      QString(37, u' ') + QStringLiteral("Precio Medio"),
      QString(45, u' ') + QStringLiteral("Importe"),
      QString(44, u' ') + QStringLiteral("Jornales"),
      QString(18, u' ') + QStringLiteral("Media Cantidad/Jornales"),
      QString(17, u' ') + QStringLiteral("Productividad recolección"),
  };
  return labels;
}

}  // namespace economics
