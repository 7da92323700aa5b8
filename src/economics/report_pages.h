#pragma once
// The economics pages drawn in centimetres: the summary page of expenses and income, the two
// production summaries and the sale invoice. Each takes plain values and gives the page model.
#include <QString>
#include <functional>
#include <vector>

#include "economics/report_logic.h"
#include "platform/report/page_printer.h"

namespace economics {

// The three heading lines of a summary page and its print job.
struct SheetHeading {
  QString job, title, holdingLabel, plotLine;
};

// The label of a summary row from its code: the group's (supplier's, buyer's) text.
using CodeLabel = std::function<QString(const QString& code)>;

// One A4 page per 46 groups, the totals and the balance under the last one.
platform::report::Document expenseSummaryDocument(const SheetHeading& heading, const std::vector<SummaryLine>& lines,
                                                  const CodeLabel& label);
// By classification: portrait, 46 rows a page. By buyer: landscape, 32 rows a page, the
// buyer's label on its first row.
platform::report::Document productionSummaryDocument(const SheetHeading& heading, const std::vector<ProductionLine>& lines,
                                                     bool byBuyer, const CodeLabel& buyerLabel);

// What the sale invoice prints.
struct InvoiceParty {
  QString name, nif, address, postcode, town, province, phone1, phone2, mail;
};
struct InvoiceData {
  InvoiceParty seller, buyer;
  QString representative, currency = QStringLiteral("€");
  bool canarias = false, secondCopy = false;
  QString number, conceptText, product, variety, quality, grade;
  Date date, paid;
  double gross = 0, yield = 0, net = 0, price = 0, amount = 0, discountPct = 0, discount = 0, vatBase = 0, vatPct = 0,
         vat = 0, withholdingBase = 0, withholdingPct = 0, withholding = 0, netAmount = 0;
  QString logo;       // the logo's file name, empty for none
  bool entry = true;  // false: no entry to invoice, the values print empty
};
inline const QString kPaidStamp = QStringLiteral("PAGADO.BMP");
inline const QString kGenericLogo = QStringLiteral("LOGOTIPO.BMP");
inline const QString kInvoiceJob = QStringLiteral("Factura");

// One sheet of 210 x 300 mm; the printer gives the pictures (its folder and fallback).
platform::report::Document invoiceDocument(const InvoiceData& d, platform::report::PagePrinter& p);

// A number through its picture, blank when it is 0.
QString amountText(double v, const QString& picture);

}  // namespace economics
