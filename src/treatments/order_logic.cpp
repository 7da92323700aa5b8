/*
 * Builds and reads the fixed-column text lines that carry a product from catalogue, lot and
 * template lists into an order's slots. It also keeps each slot's quantity, amount and volume in
 * step with its dose, litres and price over the treated surface. Every line builder starts with
 * the same 171-column prefix from common(), and slotFromLine reads it back by the same 1-based
 * columns before recalculating. The remaining functions format picker items and parse them back,
 * check order numbers and counters, and assemble the message and label texts shown to the user.
 */
#include "treatments/order_logic.h"

#include <algorithm>

#include "data/tables.h"
#include "products/catalogue_logic.h"
#include "platform/text/rounding.h"
#include "register/enclosure_logic.h"

namespace treatments {

namespace {

// A product of two stored decimals, exact to ten places, so that the rounding at the save lands
// on the right cent (the binary product of 1275 and 0.345 is just below 439.875).
double exactProduct(double a, double b) { return platform::text::roundExact({a, b}, 10); }

const QChar kBlank(QLatin1Char(' '));

// Cuts to width, then pads with blanks, so the result is exactly width characters; a 12-character
// lot in a 10-column field keeps its first 10.
QString column(const QString& text, int width) { return text.left(width).leftJustified(width, kBlank); }
QString number(double v, int width, int decimals) { return farmregister::fixed(v, width, decimals); }
// An empty date still takes ten blanks, the width dateAt reads, so later columns stay in place.
QString dateColumn(Date d) { return d.isEmpty() ? QString(10, kBlank) : d.toText(); }
// Columns [first, last] of a line, 1-based.
QString cols(const QString& line, int first, int last) { return line.mid(first - 1, last - first + 1).leftJustified(last - first + 1, kBlank); }
double numberAt(const QString& line, int first, int last) { return cols(line, first, last).trimmed().toDouble(); }
// A blank column, the literal below, or text that Date::parse rejects all count as no date.
Date dateAt(const QString& line, int first, int last) {
  const QString t = cols(line, first, last).trimmed();
  if (t.isEmpty() || t == QLatin1String("-  -")) return {};
  return Date::parse(t).value_or(Date{});
}

// This prefix is shared by catalogue, template and lot lines. The product goes through the
// catalogue line format with concepto and mactiva cut to 15 characters, and the result is cut at
// column 171, the last column slotFromLine reads before the lot fields.
QString common(const LineProduct& p) {
  products::ProductLine l;
  l.nregistro = p.nregistro;
  l.concepto = p.concepto.left(15);
  l.mactiva = p.mactiva.left(15);
  l.objeto = p.objeto;
  l.cmxh = p.cmxh;
  l.litrosCal = p.litrosCal;
  l.precio = p.precio;
  l.cmxhl = p.cmxhl;
  l.sl = p.sl;
  l.plazoSe = p.plazoSe;
  l.justifi = p.justifi;
  l.fitoToxi = p.fitoToxi;
  return products::catalogueProductLine(l).left(171);
}


}  // namespace

// Only the APLICA table name makes an Application, compared after trimming and without regard to
// case; any other name, empty included, gives Order.
Kind kindOf(const QString& table) {
  return table.trimmed().compare(platform::db::nameText(tables::APLICA::kName), Qt::CaseInsensitive) == 0 ? Kind::Application : Kind::Order;
}

// After the prefix come the lot in 10 columns, the quantity in 10 with 2 decimals, today's date
// and 60 blanks.
QString catalogueLine(const LineProduct& p, const QString& lote, double cantidad, Date today) {
  return common(p) + column(lote, 10) + number(cantidad, 10, 2) + dateColumn(today) + QString(60, kBlank);
}

// Same layout as catalogueLine with the lot left blank, plus the expiry date at the end:
// 171+10+10+10+60 = 261, so lineExpiry reads it at columns 262–271.
QString templateLine(const LineProduct& p, double cantidad, Date today, Date expiry) {
  return common(p) + QString(10, kBlank) + number(cantidad, 10, 2) + dateColumn(today) + QString(60, kBlank) + dateColumn(expiry);
}

// Lot lines give the lot 15 columns and add seller and NIF. This matches slotFromLine's fromLot
// reads: lot 172–186, queda 187–196, purchase date 197–206, seller 207–256, NIF 257–266.
QString lotLine(const LineProduct& p, const QString& lote, double queda, Date purchase, const QString& seller,
                const QString& sellerNif) {
  return common(p) + column(lote, 15) + number(queda, 10, 2) + dateColumn(purchase) + column(seller, 50) + column(sellerNif, 10);
}

// This only means something on template lines; on a lot line these columns overlap the seller NIF.
Date lineExpiry(const QString& line) { return dateAt(line, 262, 271); }

// An expiry at least 30 days away gives nothing. An empty expiry, or one earlier than today plus
// 30 days, gives the note, with no date text when the expiry is empty. If today plus 30 days is
// day D, an expiry on D gives nothing and one on D−1 gives the note.
QString expiryNote(Date expiry, Date today) {
  if (!expiry.isEmpty() && !(expiry < today.addDays(30))) return {};
  return QStringLiteral("  Fecha de caducidad:  ") + (expiry.isEmpty() ? QString() : expiry.toText());
}

// The new and stored labels differ only in one versus two spaces after identifi; both pass the
// surface as width 8 with 4 decimals.
QString newEnclosureLabel(const QString& identifi, double superTra) {
  return identifi + QLatin1Char(' ') + number(superTra, 8, 4) + QStringLiteral(" Has.");
}
QString storedEnclosureLabel(const QString& identifi, double superTra) {
  return identifi + QStringLiteral("  ") + number(superTra, 8, 4) + QStringLiteral(" Has.");
}
QString enclosureListLine(const QString& identifi, double superTra, const QString& localidad) {
  return identifi + QStringLiteral(" - ") + number(superTra, 8, 4) + QStringLiteral(" Has.  - ") + localidad.trimmed();
}

// The prefix is read by fixed columns whatever kind the line is, and columns 9, 25 and 41 are
// never read. The lot, queda, purchase date and seller fields are read only when fromLot is set,
// and otherwise keep their defaults.
Slot slotFromLine(const QString& line, bool fromLot, double superTra) {
  Slot s;
  s.plaga = cols(line, 42, 56);
  s.nRegistro = cols(line, 1, 8);
  s.nombre = cols(line, 10, 24);
  s.materia = cols(line, 26, 40);
  s.dosis = numberAt(line, 57, 63);
  s.litros = numberAt(line, 64, 69);
  s.precio = numberAt(line, 70, 77);
  s.cmxhl = numberAt(line, 78, 84);
  s.sl = cols(line, 85, 85);
  s.plazoSe = cols(line, 86, 88);
  s.justifi = cols(line, 89, 168);
  s.toxi = cols(line, 169, 171);
  if (fromLot) {
    s.lote = cols(line, 172, 186);
    s.queda = numberAt(line, 187, 196);
    s.fechaAd = dateAt(line, 197, 206);
    s.nombreAd = cols(line, 207, 256);
    s.nifAd = cols(line, 257, 266);
  }
  // Quantity and amount follow from the dose; volume is set on the next line because
  // recalcFromDose leaves it alone.
  recalcFromDose(s, superTra);
  s.volumen = exactProduct(s.litros, superTra);
  return s;
}

// Quantity is dose times surface, and the amount then follows: dose 2 over 3.5 ha gives quantity
// 7, and a price of 4 then gives an amount of 28.
void recalcFromDose(Slot& s, double superTra) {
  s.cantidad = exactProduct(s.dosis, superTra);
  recalcFromPrice(s);
}

// With a positive cmxhl, the dose is derived again from litres and cmxhl through roundExact, and
// quantity and amount follow from it. With cmxhl zero or negative, only the volume changes.
void recalcFromLitres(Slot& s, double superTra) {
  if (s.cmxhl > 0) {
    s.dosis = platform::text::roundExact({s.litros, s.cmxhl}, 10, {100.0});
    s.cantidad = exactProduct(s.dosis, superTra);
    recalcFromPrice(s);
  }
  s.volumen = exactProduct(s.litros, superTra);
}

void recalcFromPrice(Slot& s) { s.importe = exactProduct(s.precio, s.cantidad); }

// Refusals are only possible for a new Application record's slot that lies below numePro (capped
// at kSlots), has a nonzero source and is not empty; anything else returns nullopt. The edit is
// tried on a copy, so r is untouched. A which of 0 means a dose and 1 means litres; any other
// value is never refused.
std::optional<QString> slotQuantityRefusal(const OrderRecord& r, int slot, int which, double value) {
  if (!r.isNew || r.kind != Kind::Application || slot < 0 || slot >= std::min<int>(r.numePro, kSlots)) return std::nullopt;
  if (static_cast<size_t>(slot) >= r.sources.size() || r.sources[static_cast<size_t>(slot)] == 0) return std::nullopt;
  Slot s = r.productSlots[static_cast<size_t>(slot)];
  if (s.empty()) return std::nullopt;
  if (which == 0) {
    s.dosis = value;
    recalcFromDose(s, r.superTra);
  } else if (which == 1 && s.cmxhl > 0) {  // without a dose per hectolitre the litres leave the quantity alone
    s.litros = value;
    recalcFromLitres(s, r.superTra);
  } else {
    return std::nullopt;
  }
  // The edit is refused when the new quantity rounds to 0.00 or below: 0.004 rounds to 0.00 and is
  // refused, while 0.006 rounds to 0.01 and passes.
  if (platform::text::roundHalfAway(s.cantidad, 2) > 0) return std::nullopt;
  return kSlotQuantityNotPositive;
}

// Sums importe over all kSlots slots, not just the first numePro.
double OrderRecord::totalAmount() const {
  double t = 0;
  for (const Slot& s : productSlots) t += s.importe;
  return t;
}

// The first item is 25 blanks, meaning no machine. Each machine's description fills 10 columns and
// its cuba follows right-aligned in 4 with no decimals, so machineOfItem can split at column 10;
// description Pump with cuba 400 gives Pump padded to ten, then " 400".
QStringList machineItems(const std::vector<Machine>& machines) {
  QStringList items{QString(25, QLatin1Char(' '))};
  for (const Machine& m : machines)
    items << m.description.left(10).leftJustified(10, QLatin1Char(' ')) +
                 QString::number(m.cuba, 'f', 0).rightJustified(4, QLatin1Char(' '));
  return items;
}

// The blank first item gives a description of ten blanks and a cuba of 0.
Machine machineOfItem(const QString& item) {
  return {item.left(10), item.mid(10).trimmed().toDouble()};
}

// The blank first item is 64 wide, which is name 40 + nif 10 + card 14.
QStringList applicatorItems(const std::vector<Party>& people) {
  QStringList items{QString(64, QLatin1Char(' '))};
  for (const Party& p : people)
    items << p.name.left(40).leftJustified(40, QLatin1Char(' ')) + p.nif.left(10).leftJustified(10, QLatin1Char(' ')) +
                 p.card.left(14).leftJustified(14, QLatin1Char(' '));
  return items;
}

// Padding to 64 first means a shorter item still yields all three fields, using the same 0-based
// columns as applicatorItems.
Party applicatorOfItem(const QString& item) {
  const QString line = item.leftJustified(64, QLatin1Char(' '));
  return {line.mid(40, 10), line.mid(50, 14), line.left(40)};
}

// Reads three slots starting at first with no bounds check, so first can be at most kSlots − 3.
// Empty plaga values still add the two-space separators; if only the middle slot holds X, the
// result starts "  X  ".
QString joinedPests(const std::array<Slot, kSlots>& productSlots, int first) {
  QString out;
  for (int i = first; i < first + 3; ++i) {
    if (i > first) out += QStringLiteral("  ");
    out += productSlots[static_cast<size_t>(i)].plaga.trimmed();
  }
  return out + QString(60, kBlank);
}

// Applications whose applicator has a nonblank NIF different from the firm's store the applicator
// as the person; orders always store applicatorPerson.
Party storedPerson(const OrderRecord& r) {
  if (r.kind == Kind::Application && !r.applicator.nif.trimmed().isEmpty() &&
      r.applicator.nif.trimmed() != r.firm.nif.trimmed())
    return r.applicator;
  return r.applicatorPerson;
}

// Applications store the firm in the applicator role, and orders store the applicator itself.
Party storedApplicator(const OrderRecord& r) { return r.kind == Kind::Application ? r.firm : r.applicator; }

// Both problems can be reported together. The year is right-aligned in four columns, so a year
// below 1000 must be preceded by a blank. The length check counts only trimmed characters.
QStringList orderNumberProblems(const QString& number, int year) {
  QStringList out;
  const QString y = QString::number(year).rightJustified(4, kBlank);
  if (number.left(4) != y) out << QStringLiteral("El número de orden debe de comenzar por ") + y;
  if (number.trimmed().size() < 8) out << QStringLiteral("El número de orden debe de tener ocho dígitos");
  return out;
}

// A blank or non-numeric counter reads as 0, so the proposal is 1 right-aligned in eight columns.
QString proposedNumber(const QString& counter) {
  return QString::number(counter.trimmed().toLongLong() + 1).rightJustified(8, kBlank);
}

// The larger value is kept so the counter never moves back: counter 15 and saved 12 keep 15.
// Non-numeric text counts as 0.
QString nextCounter(const QString& counter, const QString& saved) {
  const long long a = counter.trimmed().toLongLong();
  const long long b = saved.trimmed().toLongLong();
  return QString::number(std::max(a, b)).rightJustified(8, kBlank);
}

QString usedNumberWarning(const QString& number) {
  return QStringLiteral("El número ") + number.trimmed() +
         QStringLiteral(" ya figura en otra orden o aplicación de este operador; se grabará igualmente.");
}

QString postingQuestion() {
  return QStringLiteral("¡¡¡ Atención !!! :\n\nQuiere anotar este tratamiento en el CUADERNO DE EXPLOTACIÓN de la Explotación activa y "
                        "en el REGISTRO DE ACTUACIONES FITOSANITARIAS ?");
}

// The count is right-aligned in three columns; the order and application texts differ in wording
// and spacing.
QString postedMessage(Kind kind, int count) {
  const QString n = QString::number(count).rightJustified(3, kBlank);
  return kind == Kind::Order ? QStringLiteral("En el CUADERNO DE EXPLOTACIÓN  se han anotado ") + n +
                                   QStringLiteral(" registros correspondientes a esta orden de tratamiento.")
                             : QStringLiteral("En el CUADERNO DE EXPLOTACIÓN se han anotado ") + n +
                                   QStringLiteral(" registros correspondientes a esta aplicación de tratamiento.");
}

// New or unfinished records get no label; otherwise the label depends only on kind.
QString finishedLabel(Kind kind, bool isNew, bool terminar) {
  if (isNew || !terminar) return {};
  return kind == Kind::Order ? QStringLiteral(" ORDEN TERMINADA ") : QStringLiteral(" TRATAMIENTO TERMINADO ");
}

// The count is numePro × numeRec, and padding followed by trimming leaves the bare number: 2
// products on 3 records give 6.
QString postedLabel(bool isNew, bool anotar, int numePro, int numeRec) {
  if (isNew || !anotar) return {};
  return QString::number(numePro * numeRec).rightJustified(3, kBlank).trimmed() +
         QStringLiteral(" registros anotados en Cuaderno de Explotación ");
}

// Any count of 1 or less takes the singular wording, so 0 does too.
QString enclosureCountLabel(int count, bool isNew) {
  const QString n = QString::number(count);
  if (isNew) return n + (count > 1 ? QStringLiteral(" Recintos seleccionados") : QStringLiteral(" Recinto seleccionado"));
  return n + (count > 1 ? QStringLiteral(" Recintos incluidos") : QStringLiteral(" Recinto incluido"));
}

// noExenta picks the longer ending that names both registers; otherwise the shorter ending names
// only the first.
QString treatmentDateNotice(bool noExenta) {
  QStringList l{QStringLiteral("Sólo se debe de anotar esta fecha si ya se ha anotado la eficacia del tratamiento en cada producto."),
                QStringLiteral("Al anotar la fecha de tratamiento, al ACEPTAR, se podrá optar para anotar el tratamiento en el  ")};
  if (noExenta)
    l << QStringLiteral("CUADERNO DE EXPLOTACIÓN y en el REGISTRO DE ACTUACIONES FITOSANITARIAS y se dará por ")
      << QStringLiteral("finalizado el registro cambiando en la lista de color rojo a color azulado.");
  else
    l << QStringLiteral("Cuaderno de Explotación y se dará por finalizado el registro cambiando en la lista de color rojo a color azulado.");
  return l.join(QLatin1Char('\n'));
}

QString treatmentDateTip(bool noExenta) {
  const QString head = QStringLiteral(
      "Anotar esta fecha una vez se conozca la eficacia del tratamiento y se haya anotado ésta en cada producto. Una vez anotada la "
      "fecha de tratamiento, al ACEPTAR, el sistema dará opción a anotar el tratamiento en el ");
  return head + (noExenta ? QStringLiteral("CUADERNO DE EXPLOTACIÓN y en el REGISTRO DE ACTUACIONES FITOSANITARIAS")
                          : QStringLiteral("Cuaderno de Explotación")) +
         QStringLiteral(" y se dará por finalizado el registro cambiando en la lista de color rojo a color azulado.");
}

// Application changes the separator before the year, the list named for picking, and the wording
// about enclosures.
QString genericQuestion(const Heading& h, const QStringList& lines, bool application) {
  QStringList t;
  t << QString()
    << QStringLiteral("Explotación ") + h.number.trimmed() + QLatin1Char('-') + h.name.trimmed() +
           (application ? QStringLiteral("  AÑO ") : QStringLiteral("  -  AÑO ")) + QString::number(h.year)
    << QString() << QStringLiteral("Ha seleccionado ") + QString::number(lines.size()) + QStringLiteral(" productos:") << QString();
  t << lines;
  t << QString() << QString()
    << QStringLiteral("Puede seleccionar hasta un máximo de seis productos manteniendo pulsada la tecla CTRL y ");
  if (application)
    t << QStringLiteral("haciendo click con el botón izquierdo del ratón sobre la lista de ADQUISICIÓN.") << QString()
      << QStringLiteral("A continuación, seleccione de la misma forma los recintos donde se aplicará el tratamiento    ");
  else
    t << QStringLiteral("haciendo click con el botón izquierdo del ratón sobre la lista de PRODUCTOS FITOSANITARIOS.") << QString()
      << QStringLiteral("A continuación, seleccione de la misma forma las parcelas/recintos donde se aplicará el tratamiento    ");
  t << QStringLiteral("y después pulse ESCAPE.");
  return t.join(QLatin1Char('\n'));
}

// Unlike the other two questions, this one uppercases the template name and ends with a trailing
// newline.
QString templateQuestion(const Heading& h, const QString& templateName, const QStringList& lines) {
  QStringList t;
  t << QString()
    << QStringLiteral("Explotación ") + h.number.trimmed() + QLatin1Char('-') + h.name.trimmed() + QStringLiteral("  -  AÑO ") +
           QString::number(h.year)
    << QString() << QString() << QStringLiteral("Ha seleccionado la plantilla  ") + templateName.trimmed().toUpper()
    << QStringLiteral("que contiene los productos siguientes:") << QString();
  t << lines;
  t << QString()
    << QStringLiteral("A continuación seleccione las parcelas/recintos donde se aplicará el tratamiento          ")
    << QStringLiteral("manteniendo pulsada la tecla CTRL y  haciendo click con el botón izquierdo  del           ")
    << QStringLiteral("ratón sobre la lista de parcelas/recintos. Después pulse ESCAPE.                          ");
  return t.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Ends with two blank lines after the enclosure lines and no closing instruction.
QString enclosureQuestion(const Heading& h, const QStringList& lines) {
  QStringList t;
  t << QString()
    << QStringLiteral("Explotación ") + h.number.trimmed() + QLatin1Char('-') + h.name.trimmed() + QStringLiteral("  AÑO ") +
           QString::number(h.year)
    << QString() << QStringLiteral("Ha seleccionado ") + QString::number(lines.size()) + QStringLiteral(" recintos :") << QString();
  t << lines;
  t << QString() << QString();
  return t.join(QLatin1Char('\n'));
}

}  // namespace treatments
