#pragma once
// Lots and stock without tables: the amounts of a lot (ACTU), when its date and number may
// change, its row colour, the seller/buyer pick-list line, the stock check of a new
// application's product slots and the lines of the decrement's summary.
#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace products {

// Quantities are stored with two decimals; every comparison of stock is made on that form.
double stored2(double v);

struct LotAmounts {
  double importe = 0, iva = 0, impTotal = 0, queda = 0;
};
// ACTU: Importe = Precio x Cantidad, IVA = Importe x %IVA / 100, total, Queda = Cantidad - Utiliza.
LotAmounts ACTU(double precio, double cantidad, double utiliza, double porIva);

// The quantities of a lot as typed: what was bought must be more than zero and what is used
// can never be negative, or the stock would grow out of nothing. The refusals, empty when both
// may be taken.
inline const QString kLotQuantityNotPositive =
    QStringLiteral("No se puede realizar la operación. La cantidad adquirida debe ser mayor que cero.");
inline const QString kLotUsedNegative =
    QStringLiteral("No se puede realizar la operación. La cantidad utilizada no puede ser negativa.");
QStringList lotQuantityRefusals(double cantidad, double utiliza);

// A lot's date and number change only while new or while nothing of it is used.
bool lotDateEditable(bool isNew, double cantidad, double queda);

// Row colour of the lots grid by what is left.
inline const QColor kLotPlenty{224, 236, 125};
inline const QColor kLotLast{255, 125, 0};
inline const QColor kLotExhausted{255, 40, 40};
QColor lotColor(double cantidad, double utiliza);

// The search text of a lot: Codigo + NRegistro + " " + trimmed name + " " + trimmed active
// substance, holder, seller's name, address and town run together; cut at 95.
QString lotSearchText(const QString& codigo, const QString& nregistro, const QString& concepto, const QString& mactiva,
                      const QString& titular, const QString& nombre, const QString& domicilio, const QString& localidad);

// Seller and buyer pick-list line (164 columns).
struct PartyLine {
  QString nombre, nif, ropo, domicilio, cpostal, localidad, provincia;
};
inline constexpr int kPartyLineWidth = 164;
inline const QString kPartyListHead = QString(150, QLatin1Char(' '));
QString partyLine(const PartyLine& p);
PartyLine parsePartyLine(const QString& line);

// The stock check of a new application: per product slot the quantity left in its lot (as
// stored) and the quantity the slot needs. Empty slots are {0, 0}.
struct Slot {
  double left = 0;
  double needed = 0;
};
struct StockCheck {
  bool ok = true;
  std::array<QString, 6> labels;  // "Cantidad insuficiente, faltan X kgr./L." or empty
  QStringList messages;           // one stop box per short slot, in slot order
};
// VALIDACANTIDADPRODUCTO: acts only for a new application (table "APLICA"); the slot and the
// lot are compared as they will be stored (two decimals).
StockCheck stockCheck(const std::vector<Slot>& parts, bool isNew, const QString& table);

// A line of the decrement's summary.
QString decrementLine(double quantity, const QString& nregistro, const QString& lote, const QString& concepto);
// The same line for a lot whose stock could not be lowered, with the reason.
QString failedDecrementLine(double quantity, const QString& nregistro, const QString& lote, const QString& concepto,
                            const QString& reason);
inline const QString kApplicationSummaryTitle = QStringLiteral("Anotación en productos de la cantidad utilizada en el tratamiento");
inline const QString kSupplySummaryTitle = QStringLiteral("Anotación en el producto de la cantidad suministrada al comprador");
// The summary box's text: `supply` picks the wording of a supply; `failed` lines follow the
// ones that were written.
QString decrementSummary(bool supply, const QStringList& done, const QStringList& failed);

}  // namespace products
