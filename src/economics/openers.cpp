/*
 * Fills the shared ui::openers() table with the economics entry points, so other code opens these
 * dialogs and the invoice through it.
 */
#include "economics/economics.h"
#include "ui/openers.h"

namespace economics {

void registerOpeners() {
  ui::Openers& o = ui::openers();
  o.openExpense = GASTOS;
  o.openProduction = PRODU;
  o.openCodes = BROWCODIGAS;
  o.openExpenseReports = LISTAGASTOS;
  o.openProductionReports = LISTAPRODU;
  o.openInvoice = printInvoice;
}

}  // namespace economics
