/*
 * Builds the product pick list and fills, recomputes and shares out the product slots of a
 * treatment entry. A pick-list line is built by pickLine and read back column by column by
 * pickIntoSlot, which then recomputes quantity, volume and amount through the recompute functions.
 * planTreatment takes the filled slots and the selected enclosures, fixes one dose per product
 * against the summed surface to treat, and gives each enclosure its surface's share of every
 * product. The machine, object and efficacy lists are fixed-width texts whose lines are cut back
 * into stored values.
 */
#include "register/treatment_logic.h"

#include "platform/text/rounding.h"
#include "register/enclosure_logic.h"

namespace farmregister {

using platform::text::roundExact;
using platform::text::roundHalfAway;

namespace {

// Cuts or pads with spaces to exactly `width` characters, so every pick-list field lands in fixed
// columns.
QString column(const QString& text, int width) { return text.left(width).leftJustified(width, QLatin1Char(' ')); }

// The number in columns [first, first+width) (1-based), 0 when blank.
double numberAt(const QString& line, int first, int width) { return line.mid(first - 1, width).trimmed().toDouble(); }

// A zero divisor gives 0 instead of infinity or NaN.
double ratio(double a, double b) { return b == 0 ? 0 : a / b; }

}  // namespace

// Blank after trimming, which is what makes pickIntoSlot empty a slot when this line is picked.
QString blankPickLine() { return QString(79, QLatin1Char(' ')); }

// The layout is 8+1+15+1+15+1+15 = 56 characters, then the dose fills columns 57–63, the litres
// 64–69 and the price 70–77. pickIntoSlot reads exactly these columns back.
QString pickLine(const Product& p) {
  const QChar dash(QLatin1Char('-'));
  return column(p.nRegistro, 8) + dash + column(p.concepto, 15) + dash + column(p.mactiva, 15) + dash +
         column(p.objeto, 15) + fixed(p.cmxh, 7, 3) + fixed(p.litrosCal, 6, 0) + fixed(p.precio, 8, 2);
}

// Picking the blank line resets every field but the efficacy. Text fields keep their padding
// because they are not trimmed. Numbers outside the line's length read as 0.
void pickIntoSlot(ProductSlot& slot, const QString& line, double surface) {
  if (line.trimmed().isEmpty()) {
    const QString efficacy = slot.eficacia;
    slot = ProductSlot{};
    slot.eficacia = efficacy;
    return;
  }
  slot.nRegistro = line.mid(0, 8);
  slot.nombre = line.mid(9, 15);
  slot.materia = line.mid(25, 15);
  slot.plaga = line.mid(41, 15);
  slot.dosis = numberAt(line, 57, 7);
  slot.litros = numberAt(line, 64, 6);
  slot.precio = numberAt(line, 70, 8);
  // The dose is recomputed first, so that cantidad is set before recomputeFromDose passes it on to
  // importe.
  recomputeFromDose(slot, surface);
  recomputeFromLitres(slot, surface);
}

// cantidad is dose × surface to 2 decimals, and importe follows from it. For example, 1.5 per
// hectare over 2.25 ha gives 3.38.
void recomputeFromDose(ProductSlot& slot, double surface) {
  slot.cantidad = roundExact({slot.dosis, surface}, 2);
  recomputeFromPrice(slot);
}

void recomputeFromLitres(ProductSlot& slot, double surface) { slot.volumen = roundExact({slot.litros, surface}, 0); }

void recomputeFromPrice(ProductSlot& slot) { slot.importe = roundExact({slot.precio, slot.cantidad}, 2); }

// Scans down from slot 6. With quantities in slots 1 and 3 it returns 3, and planTreatment then
// also writes slot 2 as a zero row.
int lastSlotWithQuantity(const Slots& products) {
  for (int i = kSlots; i >= 1; --i)
    if (products[static_cast<size_t>(i - 1)].hasQuantity()) return i;
  return 0;
}

QStringList machineLines(const std::vector<std::pair<QString, QString>>& machines) {
  // The leading 25-space line is the "no machine" choice.
  QStringList out{QString(25, QLatin1Char(' '))};
  for (const auto& [description, census] : machines) out << column(description, 10) + census;
  return out;
}

// The reverse of machineLines. A census number longer than 15 characters is cut.
std::pair<QString, QString> machineFromLine(const QString& line) { return {line.left(10), line.mid(10, 15)}; }

const QStringList& objectList() {
  static const QStringList list = {QStringLiteral("Cu: Cultivo"), QStringLiteral("Co: Cosecha"), QStringLiteral("Lo: Local"),
                                   QStringLiteral("Mt: Medio de transporte")};
  return list;
}

const QStringList& efficacyList() {
  // Every entry is 10 characters wide, the same width as ProductSlot's default blank eficacia.
  static const QStringList list = {QString(10, QLatin1Char(' ')), QStringLiteral("Buena     "),
                                   QStringLiteral("Regular   "), QStringLiteral("Nula      ")};
  return list;
}

// Matches the first two characters case-insensitively against the trimmed code, so "cu " finds
// "Cu: Cultivo". An empty or unknown code falls back to "Cu: Cultivo".
QString objectLine(const QString& code) {
  for (const QString& line : objectList())
    if (line.left(2).compare(code.trimmed(), Qt::CaseInsensitive) == 0) return line;
  return objectList().first();
}

namespace {
// The entry's quantity over its surface, which every enclosure's row of the product repeats.
double entryDose(const ProductSlot& slot, double total) { return roundExact({slot.cantidad}, 3, {total}); }

Share shareOf(const ProductSlot& slot, double s, double total, double dose) {
  Share r;
  // Each share worked out on the decimals as stored: s / total of the entry's figure.
  r.fitoCan = roundExact({slot.cantidad, s}, 2, {total});
  r.fitoVol = roundExact({slot.volumen, s}, 0, {total});
  r.importe = roundExact({slot.importe, s}, 2, {total});
  // A rate per hectare is the same on every enclosure: only quantities are shared out.
  r.litrosCal = roundHalfAway(slot.litros, 0);
  r.dosis = s == 0 ? 0.0 : dose;
  return r;
}
}  // namespace

Share shareOut(const ProductSlot& slot, double s, double total) { return shareOf(slot, s, total, entryDose(slot, total)); }

double treatedSurface(const std::vector<EnclosureRow>& targets) {
  double s = 0;
  for (const EnclosureRow& t : targets) s += t.superTra;
  return s;
}

// Each dose is computed once per product against the total surface. Rows are grouped by enclosure:
// 2 targets and n = 3 give 6 rows, ordered target 1 slots 1–3, then target 2.
std::vector<TreatmentRow> planTreatment(const Slots& products, const std::vector<EnclosureRow>& targets) {
  std::vector<TreatmentRow> rows;
  const int n = lastSlotWithQuantity(products);
  const double total = treatedSurface(targets);
  std::vector<double> doses;
  for (int k = 1; k <= n; ++k) doses.push_back(entryDose(products[static_cast<size_t>(k - 1)], total));
  rows.reserve(targets.size() * static_cast<size_t>(n));
  for (const EnclosureRow& t : targets) {
    for (int k = 1; k <= n; ++k) {
      const ProductSlot& p = products[static_cast<size_t>(k - 1)];
      rows.push_back({t, k, p, shareOf(p, t.superTra, total, doses[static_cast<size_t>(k - 1)])});
    }
  }
  return rows;
}

// The fall-backs are chained in this order. A row that is all zeros with an enclosure of 3.5 gets
// 3.5 in all three fields.
Surfaces fallbackSurfaces(Surfaces row, double enclosureSuperficie) {
  if (row.superficie == 0) row.superficie = enclosureSuperficie;
  if (row.superTra == 0) row.superTra = row.superficie;
  if (row.superCul == 0) row.superCul = row.superTra;
  return row;
}

// For example, FitoCan 12.5 over SuperTra 2 gives 6.250, and a zero SuperTra gives 0 through
// ratio.
double changedDose(double fitoCan, double superTra) { return roundHalfAway(ratio(fitoCan, superTra), 3); }

}  // namespace farmregister
