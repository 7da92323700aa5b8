/*
 * Checks a supply's quantity against what its lot had left and works out the lot's used and left
 * quantities after it and the money amounts. Each check appends its own message and clears ok, so
 * one call can carry several refusals. A negative quantity returns before any amount is computed.
 */
#include "products/supply_logic.h"

#include "data/totals.h"
#include "platform/text/rounding.h"
#include "products/lot_logic.h"

namespace products {

SupplyCheck ACTUSUMI(double queda1, double utiliza1, double cantidad, double precioV, double porIva) {
  SupplyCheck out;
  // Both sides are compared as stored2 gives them, so the limit in the message is the same rounded
  // value that the test used.
  const double left = stored2(queda1), q = stored2(cantidad);
  if (q > left) {
    out.ok = false;
    out.messages << QStringLiteral("Cantidad incorrecta. No puede ser superior a ") + data::spanishNumber(left, 2);
  } else {
    out.utiliza = stored2(stored2(utiliza1) + q);
    out.queda = stored2(left - q);
  }
  // An exhausted lot is refused even when the quantity is also zero, and then both messages show.
  if (left == 0) {
    out.ok = false;
    out.messages << QStringLiteral("No queda producto para realizar la operación.");
  }
  if (q == 0) {
    out.ok = false;
    out.messages << QStringLiteral("No se puede realizar la operación. La cantidad no puede ser cero. ");
  } else if (q < 0) {
    // A negative supply would put its quantity back into the lot.
    out.ok = false;
    out.utiliza = out.queda = 0;
    out.messages << kNegativeQuantity;
  }
  if (q < 0) return out;  // a refused negative quantity shows no amounts computed from it
  // The amounts take the unrounded cantidad and precioV, with 0 passed as ACTU's third argument.
  const LotAmounts a = ACTU(precioV, cantidad, 0, porIva);
  out.importe = a.importe;
  out.iva = a.iva;
  out.impTotal = a.impTotal;
  return out;
}

}  // namespace products
