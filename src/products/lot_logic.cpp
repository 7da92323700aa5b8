/*
 * Pure lot and stock arithmetic and text, with no table access except the APLICA table name:
 * ACTU's amounts, quantity refusals, date editability, grid colour, search text, fixed-width party
 * lines, the new-application stock check and the decrement summary. Every quantity is compared
 * after stored2, so values that differ only past the second decimal behave as equal.
 */
#include "products/lot_logic.h"

#include "data/tables.h"
#include "data/totals.h"
#include "platform/text/rounding.h"
#include "products/columns.h"
#include "products/copies.h"

namespace products {

using platform::text::roundHalfAway;

double stored2(double v) { return roundHalfAway(v, 2); }

// Each amount is rounded before the next is built from it, so the total is the sum of the rounded
// importe and IVA rather than a rounding of the unrounded sum.
LotAmounts ACTU(double precio, double cantidad, double utiliza, double porIva) {
  LotAmounts a;
  a.importe = platform::text::roundProduct(precio, cantidad, 2);
  a.iva = platform::text::roundExact({a.importe, porIva}, 2, {100.0});
  a.impTotal = stored2(a.importe + a.iva);
  a.queda = stored2(stored2(cantidad) - stored2(utiliza));
  return a;
}

QStringList lotQuantityRefusals(double cantidad, double utiliza) {
  QStringList out;
  if (stored2(cantidad) <= 0) out << kLotQuantityNotPositive;
  if (stored2(utiliza) < 0) out << kLotUsedNegative;
  return out;
}

// Compared at two decimals, so a lot whose Queda equals its Cantidad counts as untouched.
bool lotDateEditable(bool isNew, double cantidad, double queda) { return isNew || stored2(cantidad) == stored2(queda); }

// With Cantidad 10: Utiliza 8.5 gives plenty, because 9 > 8.5; Utiliza 9.5 gives last, because
// less than one unit is left; Utiliza 10 or more gives exhausted.
QColor lotColor(double cantidad, double utiliza) {
  const double c = stored2(cantidad), u = stored2(utiliza);
  if (c - 1 > u) return kLotPlenty;
  if (u < c) return kLotLast;
  return kLotExhausted;
}

QString lotSearchText(const QString& codigo, const QString& nregistro, const QString& concepto, const QString& mactiva,
                      const QString& titular, const QString& nombre, const QString& domicilio, const QString& localidad) {
  // Only Codigo and NRegistro and the trimmed name and active substance are space-separated; the
  // remaining parts run together with no separator.
  return (codigo + nregistro + QLatin1Char(' ') + concepto.trimmed() + QLatin1Char(' ') + mactiva.trimmed() +
          titular.trimmed() + nombre.trimmed() + domicilio.trimmed() + localidad.trimmed())
      .left(95);
}

QString partyLine(const PartyLine& p) {
  // The widths sum to kPartyLineWidth, 164, and parsePartyLine must read the same 1-based starts
  // (1, 51, 61, 75, 125, 130, 150), so both change together.
  return column(p.nombre, 50) + column(p.nif, 10) + column(p.ropo, 14) + column(p.domicilio, 50) + column(p.cpostal, 5) +
         column(p.localidad, 20) + column(p.provincia, 15);
}

PartyLine parsePartyLine(const QString& line) {
  return {cutTrimmed(line, 1, 50),  cutTrimmed(line, 51, 10),  cutTrimmed(line, 61, 14), cutTrimmed(line, 75, 50),
          cutTrimmed(line, 125, 5), cutTrimmed(line, 130, 20), cutTrimmed(line, 150, 15)};
}

// Edited rows and other tables come back ok with no messages; only the first six slots are
// checked.
StockCheck stockCheck(const std::vector<Slot>& parts, bool isNew, const QString& table) {
  StockCheck out;
  if (!isNew || table != tableText(tables::APLICA::kName)) return out;
  for (size_t i = 0; i < parts.size() && i < 6; ++i) {
    const double left = stored2(parts[i].left), needed = stored2(parts[i].needed);
    // Example: left 2.004 stores as 2.00 and needed is 2.5, so the slot is short by 0.50 and both
    // a label and a message are added.
    if (stored2(left - needed) < 0) {
      const QString x = data::spanishNumber(stored2(needed - left), 2);
      const int n = static_cast<int>(i) + 1;
      out.labels[i] = QStringLiteral("Cantidad insuficiente, faltan ") + x + QStringLiteral(" kgr./L.");
      out.messages << QStringLiteral("Faltan ") + x + QStringLiteral(" kgr./L. del producto ") + QString::number(n) +
                          QStringLiteral(" para poder realizar el tratamiento") + (n == 1 ? QStringLiteral(".") : QString()) +
                          QStringLiteral("\n\nNo se podrá guardar el tratamiento si no se soluciona este aviso.\n\n") +
                          QStringLiteral("Puede cancelar el proceso y elegir nuevos productos o si lo desea puede ajustar\n") +
                          QStringLiteral("la cantidad de producto reduciendo la dosis desde la ") +
                          (n <= 2 ? QStringLiteral("2ª") : QStringLiteral("3ª")) + QStringLiteral(" pestaña de esta ventana");
      out.ok = false;
    }
  }
  return out;
}

QString decrementLine(double quantity, const QString& nregistro, const QString& lote, const QString& concepto) {
  return numberColumn(quantity, 10, 2) + QStringLiteral(" kgr./lts. de ") + nregistro + QStringLiteral(" - ") + lote +
         QStringLiteral(" - ") + concepto.trimmed();
}

QString failedDecrementLine(double quantity, const QString& nregistro, const QString& lote, const QString& concepto,
                            const QString& reason) {
  return decrementLine(quantity, nregistro, lote, concepto) + QStringLiteral("  -- NO ANOTADO: ") + reason;
}

QString decrementSummary(bool supply, const QStringList& done, const QStringList& failed) {
  QString s = QStringLiteral("\n\n");
  s += supply ? QStringLiteral("Se ha restado del producto elegido, y anotado en su ficha, la cantidad siguiente:")
              : QStringLiteral("Se han restado de los productos elegidos, y anotado en su ficha, las cantidades siguientes:");
  s += QStringLiteral("\n\n");
  for (const QString& l : done) s += l + QLatin1Char('\n');
  // The failed section appears only when at least one lot could not be written.
  if (!failed.isEmpty()) {
    s += QStringLiteral("\nNo se ha podido anotar en su ficha:\n\n");
    for (const QString& l : failed) s += l + QLatin1Char('\n');
  }
  s += QStringLiteral("\n\n");
  return s;
}

}  // namespace products
