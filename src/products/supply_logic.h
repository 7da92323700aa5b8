#pragma once
// A supply without tables: ACTUSUMI's checks of the quantity against what the lot had left
// before the supply, the lot's state after it and the amounts.
#include <QString>
#include <QStringList>

namespace products {

struct SupplyCheck {
  bool ok = true;
  QStringList messages;  // stop boxes, in the order they show
  double utiliza = 0;    // the lot's used quantity after the supply (0 when refused for size)
  double queda = 0;      // the lot's left quantity after the supply (0 when refused for size)
  double importe = 0, iva = 0, impTotal = 0;
};

// ACTUSUMI: `queda1` and `utiliza1` are the lot's left and used quantities before the supply.
// Every step runs, so every message that applies is shown; amounts are always computed.
SupplyCheck ACTUSUMI(double queda1, double utiliza1, double cantidad, double precioV, double porIva);

inline const QString kNegativeQuantity =
    QStringLiteral("No se puede realizar la operación. La cantidad no puede ser negativa.");
inline const QString kProductExhausted = QStringLiteral("Producto agotado. No se puede continuar.");
// A lot or supply another station deleted while the dialog was open.
inline const QString kLotGone = QStringLiteral("El lote ya no existe: se ha eliminado desde otro puesto. No se ha grabado el suministro.");
inline const QString kSupplyQuantityFixed = QStringLiteral(
    "No se puede modificar la cantidad de producto. Debe de eliminar el registro y añadirlo nuevamente.");

}  // namespace products
