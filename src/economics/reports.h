#pragma once
// The expense and production reports, the dated general list, the balances over campaigns and
// the sale invoice, against the tables. The reports read GASTOS and PRODU only through their
// second cursors GASTOS2 and PRODU2 and leave them in their first order without a scope, so
// the holdings window's panes keep their rows; they write nothing.
#include <optional>
#include <string>
#include <vector>

#include "economics/report_logic.h"
#include "economics/report_pages.h"
#include "platform/report/page_model.h"

namespace data {
class Store;
}
namespace platform::db {
class Cursor;
}

namespace economics {

using platform::report::Document;

// The report's place from the positioned EXPLOTA and PARCELAS rows.
ReportPlace reportPlace(data::Store& store, int campaign);

// The rows of GASTOS2 (PRODU2) whose key starts with `key` in the order of `tag`; the cursor is
// left in its first order, unscoped.
std::vector<ExpenseRow> readExpenses(platform::db::Cursor& expenses, int tag, const std::string& key);
std::vector<ProductionRow> readProduction(platform::db::Cursor& production, int tag, const std::string& key);

// The report of the options as a page model; nothing when its set holds no row (the low tone
// and the message have been given).
std::optional<Document> expenseReport(data::Store& store, const ReportOptions& o, const ReportPlace& place);
std::optional<Document> productionReport(data::Store& store, const ReportOptions& o, const ReportPlace& place);

// The dated general list of the holding (choice 1 expenses and income, 2 expenses, 3 income).
struct GeneralListOptions {
  Date from, to;
  int choice = 1;
  bool doubleLine = false, cellLines = false, preview = true;
};
std::optional<Document> generalListReport(data::Store& store, const GeneralListOptions& o, const ReportPlace& place);

// The balances of every plot of the positioned holding over the campaign and the nine before.
std::vector<PlotBalance> expenseBalances(data::Store& store, int campaign);
std::vector<PlotBalance> productionBalances(data::Store& store, int campaign);
Document expenseBalanceDocument(const std::vector<PlotBalance>& plots, int campaign, const QString& holdingNumber,
                                const QString& holdingName);
Document productionBalanceDocument(const std::vector<PlotBalance>& plots, int campaign, const QString& holdingNumber,
                                   const QString& holdingName);

// The invoice of the positioned PRODU row (no entry: empty values), and its logo: the holding's
// own file (its tax number + ".BMP"), else the generic logo, else none.
InvoiceData invoiceData(data::Store& store);
QString invoiceLogo(const std::string& folder, const QString& nif);
Document invoice(data::Store& store);

// The routines the dialogs run: the report built and previewed or printed through the
// services' print output. Failures reach the user as a message.
void REPORTEGAST(data::Store& store, const ReportOptions& o, const ReportPlace& place);
void REPORTEPROVEEDO(data::Store& store, const ReportOptions& o, const ReportPlace& place);
void REPORTEPRODU(data::Store& store, const ReportOptions& o, const ReportPlace& place);
void REPORTEPROVEPRO(data::Store& store, const ReportOptions& o, const ReportPlace& place);
void REPORTELISTADOGENERAL(data::Store& store, const GeneralListOptions& o, const ReportPlace& place);
void SALDOTOTAL(data::Store& store, int campaign);
void PRODUTOTAL(data::Store& store, int campaign);
void FACTURA(data::Store& store);

}  // namespace economics
