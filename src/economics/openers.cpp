#include "economics/economics.h"
#include "ui/openers.h"

namespace economics {

void registerOpeners() {
  ui::Openers& o = ui::openers();
  o.openExpense = GASTOS;
  o.openProduction = PRODU;
  o.openCodes = BROWCODIGAS;
}

}  // namespace economics
