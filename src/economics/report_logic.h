#pragma once
// What the expense and production reports select, sum and call things, as plain functions on
// plain rows: the option rules, the tags and keys of a selection, the titles and job names, the
// summary groups, the dated general list's numbering and the balances over campaigns. The
// pages themselves are drawn by report_pages.h, the tables read by reports.h.
#include <QString>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "economics/expense_logic.h"
#include "platform/core/date.h"

namespace economics {

using platform::text::Date;

// One rule for every report: Tipo 1 is an expense, any other value income.
inline bool isExpense(double tipo) { return tipo == 1; }

// The options of the report dialogs.
struct ReportOptions {
  bool bySupplier = false;    // by supplier (buyer) instead of by group (classification)
  bool listing = false;       // the detailed listing instead of the summary page
  bool income = false;        // the listing shows income instead of expenses
  bool betweenDates = false;  // the dates instead of the whole campaign
  Date from, to;
  bool allCampaigns = false;  // counts only between dates
  bool allPlots = false;
  bool doubleLine = false;
  bool cellLines = false;
  bool preview = true;

  bool everyCampaign() const { return betweenDates && allCampaigns; }
  // The dates a row must lie between, both included: the whole campaign is 1900 to 2900.
  Date first() const;
  Date last() const;
  bool inRange(const Date& d) const { return d >= first() && d <= last(); }
};

// The previous calendar quarter by today's month, always in the campaign year.
std::pair<Date, Date> defaultQuarter(const Date& today, int campaign);
// 1 January and 31 December of the campaign year.
std::pair<Date, Date> campaignYear(int campaign);

// The tag of GASTOS or PRODU the report walks (both tables number them alike).
int reportTag(bool bySupplier, bool allCampaigns, bool allPlots);

// The holding, plot and campaign a report is about, as the tables hold and the labels show them.
struct ReportPlace {
  std::string nexplota;  // field bytes
  std::string nparcela;
  int campaign = 0;
  QString holdingLabel;  // trimmed number "-" trimmed name
  QString plotLabel;
  bool canarias = false;
  std::string campaignKey() const;
  QString campaignLabel() const;  // "2022/2023"
  // The leading key of the rows of the set: holding, the plot unless all plots, the campaign
  // unless all campaigns.
  std::string setKey(const ReportOptions& o) const;
  QString plotLine(const ReportOptions& o) const;  // "Todas las fincas" or the plot label
};
QString numberAndName(const QString& number, const QString& name, const QString& separator);
QString campaignText(int campaign);  // "2022/2023"

inline const QString kAttentionTitle = QStringLiteral(" ¡¡¡ Atención !!!");
inline const QString kAllPlots = QStringLiteral("Todas las fincas");
inline constexpr int kLowTone = 80;

// Texts of the expense reports.
QString expenseEmptyMessage(const ReportOptions& o);
QString expenseSummaryTitle(const ReportOptions& o, const ReportPlace& place);
QString expenseSummaryJob(const ReportOptions& o);
QString expenseListingHeading(const ReportOptions& o, const ReportPlace& place);
QString expenseListingJob(const ReportOptions& o);
// Texts of the production reports.
QString productionEmptyMessage(const ReportOptions& o);
QString productionSummaryTitle(const ReportOptions& o, const ReportPlace& place);
QString productionSummaryJob(const ReportOptions& o);
QString productionListingHeading(const ReportOptions& o, const ReportPlace& place);
QString productionListingJob(const ReportOptions& o);
// The dated general list: 1 expenses and income, 2 expenses, 3 income.
QString generalListHeading(int choice, const Date& from, const Date& to, const QString& holdingLabel);
inline const QString kNoEntries = QStringLiteral("Empresa sin Gastos/Ingresos");

// ---------------------------------------------------------------------------------------------
// Expenses

struct ExpenseRow {
  QString plot, group, supplier, conceptText, notes, supplierName, supplierNif;
  Date date, paid;
  double tipo = 1, price = 0, quantity = 0, amount = 0, vatPct = 0, vat = 0, total = 0;
};

// One group (supplier) of the summary page.
struct SummaryLine {
  QString code;
  Amounts expenses, income;
};
// The groups in the order of the rows (which the tag keeps together by code); sums over the
// rows dated within the options' range, a group without such rows keeping its blank line.
std::vector<SummaryLine> expenseSummary(const std::vector<ExpenseRow>& rows, const ReportOptions& o);

// The rows of the dated general list, with their running numbers: every row of the period is
// numbered in date order, and `choice` (2 expenses, 3 income) keeps only some of them.
struct NumberedRow {
  int number = 0;
  size_t row = 0;  // index into the rows
};
std::vector<NumberedRow> generalList(const std::vector<ExpenseRow>& rows, int choice, const Date& from, const Date& to);
// Whether the list of `choice` (1 both kinds, 2 expenses, 3 income) prints an entry of `tipo`;
// one it leaves out still takes its number.
inline bool generalListed(double tipo, int choice) {
  return !((choice == 2 && !isExpense(tipo)) || (choice == 3 && isExpense(tipo)));
}
// The sign an entry's amounts print with: expenses negative in the list of both kinds.
inline double generalSign(double tipo, int choice) { return choice == 1 && isExpense(tipo) ? -1 : 1; }
inline double generalSign(const ExpenseRow& r, int choice) { return generalSign(r.tipo, choice); }

// ---------------------------------------------------------------------------------------------
// Production

// Variety, quality and grade trimmed, one blank apart (the blanks of empty parts would only
// widen the text).
QString classificationText(const QString& variety, const QString& quality, const QString& grade);

struct ProductionRow {
  QString plot, buyer, product, variety, quality, grade, invoice;
  Date date, paid;
  double gross = 0, yield = 0, net = 0, price = 0, amount = 0, days = 0, discount = 0, vat = 0, withholding = 0,
         netAmount = 0, costs = 0, totalCosts = 0;
  QString classification() const { return classificationText(variety, quality, grade); }
  QString classificationKey() const { return variety + quality + grade; }
};

// G, N, A and J of a set of rows, and the figures printed from them (0 for a zero divisor).
struct ProductionSums {
  double gross = 0, net = 0, amount = 0, days = 0;
  void add(const ProductionRow& r);
  void add(const ProductionSums& s);
  double meanYield() const;   // N x 100 / G
  double meanPrice() const;   // A / N
  double grossPerDay() const;  // G / J
};

struct ProductionLine {
  QString buyer;  // the buyer's code on the first line of each buyer (by buyer), else empty
  QString classification;
  ProductionSums sums;
};
std::vector<ProductionLine> productionSummary(const std::vector<ProductionRow>& rows, const ReportOptions& o);

// ---------------------------------------------------------------------------------------------
// Balances over campaigns

inline constexpr int kBalanceCampaigns = 10;  // computed
inline constexpr int kPrintedCampaigns = 8;   // printed

// One plot's five series, index 0 the chosen campaign Y, index k the campaign Y-k.
struct PlotBalance {
  QString plot, name;
  std::array<double, kBalanceCampaigns> t{}, tt{}, ttt{}, tttt{}, ttttt{};
};
// "2022/2023" for index 0 of campaign 2022, "2021/2022" for index 1...
QString balanceHeader(int campaign, int index);
// The eight figures of one campaign of the production summary, in line order.
std::array<double, 8> productionBalanceLines(const PlotBalance& b, int index);
// Labels of lines 2-8 of the production summary, with their leading blanks.
const std::array<QString, 7>& productionBalanceLabels();

}  // namespace economics
