#pragma once
// The treatment entry's computations: the product pick-list lines and how a picked line fills a
// product slot, the slot's recompute, the machine list, and the share-out of each product's
// quantity, volume, amount and litres among the selected enclosures by their surface to treat.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/date.h"
#include "register/enclosure_logic.h"

namespace farmregister {

// A catalogue product (PRODUFI) or a group-001 expense concept (CONCEPTO): the fields of the same
// names the pick list reads.
struct Product {
  QString nRegistro;
  QString concepto;
  QString mactiva;
  QString objeto;
  double cmxh = 0;       // dose per hectare
  double litrosCal = 0;  // spray litres per hectare
  double precio = 0;
};

// The pick list's first line: no product.
QString blankPickLine();
// One product's fixed-column line (77 characters).
QString pickLine(const Product& p);

// One of the six product products of a new entry, or the single product of a changed row.
struct ProductSlot {
  QString plaga;
  QString nRegistro;
  QString nombre;
  QString materia;
  double dosis = 0;   // per hectare
  double litros = 0;  // spray litres per hectare
  double precio = 0;
  double cantidad = 0;
  double volumen = 0;
  double importe = 0;
  QString eficacia = QString(10, QLatin1Char(' '));
  bool modify = false;

  bool hasQuantity() const { return cantidad > 0; }
};
inline constexpr int kSlots = 6;
using Slots = std::array<ProductSlot, kSlots>;

// Picking a line fills the slot from its columns; the blank first line empties it. `surface`
// is the treated surface the quantities are for.
void pickIntoSlot(ProductSlot& slot, const QString& line, double surface);
// Leaving the dose, the litres or the price recomputes what follows from it.
void recomputeFromDose(ProductSlot& slot, double surface);
void recomputeFromLitres(ProductSlot& slot, double surface);
void recomputeFromPrice(ProductSlot& slot);

// The highest slot (1-based) with a quantity above zero; 0 when none.
int lastSlotWithQuantity(const Slots& products);

// The machine list: a blank line of 25, then each machine's first 10 characters of description
// followed by its census number.
QStringList machineLines(const std::vector<std::pair<QString, QString>>& machines);
// Picking a machine line: (description, census number).
std::pair<QString, QString> machineFromLine(const QString& line);

const QStringList& objectList();    // "Cu: Cultivo", ...
const QStringList& efficacyList();  // blank, "Buena     ", ...
// The list line of a stored object code ("Cu" -> "Cu: Cultivo"); the first line when unknown.
QString objectLine(const QString& code);

// What one enclosure's row of one product gets: its share s/S of the slot's figures, each
// rounded to its field's decimals; a zero surface gives zero.
struct Share {
  double fitoCan = 0;    // 2 decimals
  double fitoVol = 0;    // 0
  double importe = 0;    // 2
  double litrosCal = 0;  // 0: the entry's spray litres per hectare, not shared
  double dosis = 0;      // 3: the unrounded share per hectare of this enclosure
};
Share shareOut(const ProductSlot& slot, double s, double total);

// What the new-entry dialog holds besides the products.
struct TreatmentHeader {
  int year = 0;
  platform::text::Date fecha;
  QString hora;
  QString objeto;  // the list line; the row keeps its first two characters
  QString nifApli, carApli, nifAse, ropoAse, desEqui, cenEqui, observa;
  QString justiAl, tiMedida, inMedida;
  platform::text::Date feMedida;
};

// One row to append to CUADER1.
struct TreatmentRow {
  EnclosureRow target;
  int slot = 0;  // 1-based
  ProductSlot product;
  Share share;
};

// S: the sum of the targets' surfaces to treat.
double treatedSurface(const std::vector<EnclosureRow>& targets);
// The rows of a new entry: for each target in order, products 1 to the last with a quantity (an
// empty slot between them gives its zero row).
std::vector<TreatmentRow> planTreatment(const Slots& products, const std::vector<EnclosureRow>& targets);

// The change dialog's surface fall-backs: Superficie from the enclosure row when zero, SuperTra
// from Superficie, SuperCul from SuperTra.
struct Surfaces {
  double superficie = 0, superTra = 0, superCul = 0;
};
Surfaces fallbackSurfaces(Surfaces row, double enclosureSuperficie);
// The dose a changed row stores: FitoCan / SuperTra to 3 decimals, zero without surface.
double changedDose(double fitoCan, double superTra);

inline const QString kZeroQuantity = QStringLiteral("La cantidad de producto no puede ser cero. No se grabará el registro.");

}  // namespace farmregister
