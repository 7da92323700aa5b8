/*
 * Reads, builds and saves the rows of the codes window's catalogues: groups, concepts, suppliers
 * and machinery log entries. It also derives the pane state, labels, the code check and machine
 * totals. Each save stamps the common holding and normalises the key fields, then writes through
 * saveRow: new rows whole, changes as the difference between the row as read and as edited.
 * Numeric totals are checked with firstMisfit before anything is written, and a misfit returns
 * Refused so the dialog stays open. A new concept gets its number inside saveNewNumbered, which
 * appends through the pane's cursor.
 */
#include "economics/codes_records.h"

#include "data/locks.h"
#include "data/numbering.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/codes_logic.h"
#include "economics/expense_logic.h"
#include "economics/money.h"
#include "platform/text/codepage.h"

namespace economics {

using platform::db::Cursor;
using Cod = tables::CODIGOS;
using Con = tables::CONCEPTO;
using Pro = tables::PROVEEDO;
using Alm = tables::ALMACEN;
using Fit = tables::FITOSA;

namespace {

// Every catalogue row carries the first holding's number: the catalogues are common to all.
const QString kCommonHolding = QStringLiteral("   1");

// Text is encoded to bytes for storage and used as character keys for seeks.
std::string bytes(const QString& s) { return platform::text::encode(s); }
Value key(const QString& s) { return Value::ofChar(bytes(s)); }
// Cuts or pads to three characters: "7" becomes "7  " and "12345" becomes "123".
QString code3(const QString& s) { return s.left(3).leftJustified(3, QLatin1Char(' ')); }

// A false return from the store helpers becomes Failed, unlike Refused, which is returned before
// any writing.
SaveOutcome saved(bool ok) { return ok ? SaveOutcome::Saved : SaveOutcome::Failed; }

// A change writes what the form changed from the row it was read from.
SaveOutcome saveRow(const platform::Services& services, Cursor& c, const Record& f, bool isNew) {
  return saved(isNew ? data::saveNew(services, c, f.row()) : data::saveChange(services, c, f.shown(), f.row()));
}

// Returns true when a value does not fit its field, after failure tones and a stop message (when a
// prompter exists). Callers then return Refused.
bool refuseMisfit(const platform::Services& services, const std::vector<FieldValue>& values) {
  const std::optional<QString> misfit = firstMisfit(values);
  if (!misfit) return false;
  data::failureTones(services.sound);
  if (platform::Prompter* p = services.prompter) p->stop(*misfit, data::kAttentionTitle);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pane rules

ConceptTemplate conceptTemplate(const QString& groupCode) {
  if (groupCode == kProductsGroup) return ConceptTemplate::Product;
  if (groupCode == kFertilisersGroup) return ConceptTemplate::Fertiliser;
  return ConceptTemplate::Plain;
}

QString conceptListKey(const QString& groupCode) {
  if (groupCode == kProductsGroup) return QStringLiteral("FITOSAN");
  if (groupCode == kFertilisersGroup) return QStringLiteral("FERTISAN");
  return platform::db::nameText(Con::kName);
}

// Example: the machinery group with 3 concepts and no log entries allows a new entry but not
// editing one. Any other group turns off both log actions.
PaneState paneState(const QString& groupCode, unsigned concepts, unsigned logEntries) {
  PaneState s;
  s.registerButton = groupCode == kProductsGroup;
  s.machinery = groupCode == kMachineryGroup;
  s.conceptEdit = concepts > 0;
  s.logNew = s.machinery && concepts > 0;
  s.logEdit = s.machinery && concepts > 0 && logEntries > 0;
  return s;
}

// The stored value is truncated, so 1.0 and 1.7 give 1, while 0 or anything else gives 2.
int supplierOrder(double stored) { return static_cast<int>(stored) == 1 ? 1 : 2; }

QString groupLabel(const QString& code, const QString& name) {
  return QStringLiteral("Grupo ") + code + QStringLiteral(" - ") + name.trimmed();
}

QString groupHeader(const QString& code, const QString& name) {
  return code.trimmed() + QStringLiteral(" - ") + name.trimmed();
}

QString machineLabel(const QString& number, const QString& name) {
  return number.trimmed() + QStringLiteral(" - ") + name.trimmed();
}

// Example: if cents gives 1234.5, the text is "1234,50" right-justified to "  1234,50". A zero
// total shows nothing.
QString machineTotalText(double total) {
  const double c = cents(total);
  if (c == 0) return {};
  // As the windows write amounts: a decimal comma (no thousands point, so that nine places hold it).
  return QString::number(c, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')).rightJustified(9, QLatin1Char(' '));
}

// ---------------------------------------------------------------------------------------------
// Code check

bool VALIDACODIGO(data::Store& store, std::string_view table, const QString& code, bool isNew,
                  const QString& ownCode) {
  // Both codes are normalised, so "AB" and "AB " compare as equal.
  const QString typed = code3(code);
  const QString own = code3(ownCode);
  bool exists = false;
  if (codeNeedsLookup(typed, isNew, own)) {
    // A separate cursor leaves the pane's cursors where they are. The tag is chosen between the
    // PROVEEDO and CODIGOS tags only.
    data::OwnCursor c(store.workspace(), table, table == Pro::kName ? Pro::Tag::CODIGO : Cod::Tag::Codigo);
    exists = c->seek(key(typed));
  }
  const CodeCheck check = checkCode(typed, isNew, own, exists);
  if (!check.ok)
    if (platform::Prompter* p = store.services().prompter) p->info(check.message, data::kAttentionTitle);
  return check.ok;
}

// ---------------------------------------------------------------------------------------------
// Groups

const FieldSet& groupFields() {
  static const FieldSet f = data::fieldSet(Cod::NExplota, Cod::Codigo, Cod::NomCodigo);
  return f;
}

Record newGroup() { return Record::blank(groupFields()); }
Record groupOf(Cursor& groups) { return Record::read(groups, groupFields()); }

SaveOutcome saveGroup(const platform::Services& services, Cursor& groups, Record& f, bool isNew) {
  // The holding is stamped at save time, so a blank or old value in the form never reaches the
  // table.
  f.set(Cod::NExplota, kCommonHolding);
  return saveRow(services, groups, f, isNew);
}

// ---------------------------------------------------------------------------------------------
// Concepts

const FieldSet& conceptFields() {
  static const FieldSet f =
      data::fieldSet(Con::NExplota, Con::NCodigo, Con::NConcepto, Con::MACTIVA, Con::Concepto, Con::NRegistro,
                         Con::CMXH, Con::CMXHL, Con::LitrosCal, Con::PlazoSe, Con::FitoToxi, Con::Precio, Con::Objeto,
                         Con::Justifi, Con::FRiego, Con::TanNi, Con::TanFo, Con::TanPo);
  return f;
}

Record newConcept(Cursor& official, const QString& groupCode) {
  Record f = Record::blank(conceptFields());
  // The group code is normalised to three characters. The registration is proposed only when
  // FITOSA has a positioned row.
  f.set(Con::NCodigo, code3(groupCode));
  if (!official.eof()) f.set(Con::NRegistro, proposedRegistration(official.get(Fit::Registro)));
  return f;
}

Record conceptOf(Cursor& concepts) { return Record::read(concepts, conceptFields()); }

std::optional<OfficialProduct> officialProduct(data::Store& store, const QString& registration) {
  // A blank registration is never looked up.
  if (registration.trimmed().isEmpty()) return std::nullopt;
  // The engine gives FITOSA's DOS text as Windows-1252, as every other table's.
  data::OwnCursor c(store.workspace(), Fit::kName, Fit::Tag::REGISTRO);
  // The registration is padded or cut to FITOSA's Registro width so the seek compares whole keys.
  if (!c->seek(key(registration.leftJustified(Fit::Registro.width, QLatin1Char(' '), true)))) return std::nullopt;
  return OfficialProduct{c->get(Fit::Nombre), c->get(Fit::Formulado)};
}

bool applyDoseRule(Record& f) {
  const Dose d = dosePerHectare(f.get(Con::CMXH), f.get(Con::CMXHL), f.get(Con::LitrosCal));
  f.set(Con::CMXH, d.perHectare);
  return d.typed;
}

SaveOutcome saveConcept(data::Store& store, Record& f, bool isNew) {
  const QString group = f.get(Con::NCodigo);
  const platform::Services& services = store.services();
  // For products, the dose rule is applied again at save, so the stored dose per hectare always
  // agrees with the dose per hectolitre and spray litres.
  if (conceptTemplate(group) == ConceptTemplate::Product) applyDoseRule(f);
  // The dose-per-hectare field is named "Cantidad" for fertilisers and "Dosis por Ha." otherwise.
  if (refuseMisfit(services,
                   {{Con::CMXH,
                     conceptTemplate(group) == ConceptTemplate::Fertiliser ? QStringLiteral("Cantidad")
                                                                           : QStringLiteral("Dosis por Ha."),
                     f.get(Con::CMXH)},
                    {Con::CMXHL, QStringLiteral("Dosis por Hl."), f.get(Con::CMXHL)},
                    {Con::LitrosCal, QStringLiteral("Litros caldo/Ha."), f.get(Con::LitrosCal)},
                    {Con::Precio, QStringLiteral("Precio"), f.get(Con::Precio)},
                    {Con::TanNi, QStringLiteral("% Nitrógeno"), f.get(Con::TanNi)},
                    {Con::TanFo, QStringLiteral("% Fósforo"), f.get(Con::TanFo)},
                    {Con::TanPo, QStringLiteral("% Potasio"), f.get(Con::TanPo)}}))
    return SaveOutcome::Refused;
  f.set(Con::NExplota, kCommonHolding);
  // The stored toxicity is cut to its three-character class, or three blanks when it matches no
  // class.
  f.set(Con::FitoToxi, keptToxicity(f.get(Con::FitoToxi)));
  Cursor& concepts = store.cursor(tables::alias::CONCEPTO);
  // An edit keeps its NConcepto and writes only the changed fields.
  if (!isNew) return saveRow(services, concepts, f, false);

  // The number is read under the append lock; the row is appended through the pane's cursor,
  // which stands on it afterwards.
  static const FieldSet numberless = data::fieldSet(
      Con::NExplota, Con::NCodigo, Con::MACTIVA, Con::Concepto, Con::NRegistro, Con::CMXH, Con::CMXHL, Con::LitrosCal,
      Con::PlazoSe, Con::FitoToxi, Con::Precio, Con::Objeto, Con::Justifi, Con::FRiego, Con::TanNi, Con::TanFo,
      Con::TanPo);
  const data::NumberScope scope{Con::Tag::NCODIGO, group, true, {}};
  const std::optional<QString> given =
      data::saveNewNumbered(services, concepts, Con::NConcepto, scope, f.row(numberless));
  if (!given) return SaveOutcome::Failed;
  f.set(Con::NConcepto, *given);
  return SaveOutcome::Saved;
}

// ---------------------------------------------------------------------------------------------
// Suppliers

const FieldSet& supplierFields() {
  static const FieldSet f = data::fieldSet(Pro::NExplota, Pro::Codigo, Pro::Grupo, Pro::Nombre, Pro::Nif,
                                               Pro::Domicilio, Pro::Telefono1, Pro::Telefono2, Pro::Mail, Pro::Cpostal,
                                               Pro::Localidad, Pro::Provincia, Pro::Observa1, Pro::Observa2,
                                               Pro::Observa3, Pro::Observa4);
  return f;
}

SupplierForm newSupplier() { return {Record::blank(supplierFields()), {}}; }

SupplierForm supplierOf(data::Store& store) {
  SupplierForm s{Record::read(store.cursor(tables::alias::PROVEEDO), supplierFields()), {}};
  // The group code stored with the supplier is shown in the combo as the text groupText gives for
  // it.
  s.group = groupText(store.workspace(), s.f.get(Pro::Grupo));
  return s;
}

QStringList groupItems(data::Store& store) {
  QStringList out;
  data::OwnCursor c(store.workspace(), Cod::kName, Cod::Tag::Codigo);
  // The read session is held for the whole walk over the groups.
  const platform::db::ReadSession reading(c->tablePtr());
  // One combo item per group, in the Codigo tag's order.
  for (c->goTop(); !c->eof(); c->skip()) out << listText(c->get(Cod::Codigo), c->get(Cod::NomCodigo));
  return out;
}

SaveOutcome saveSupplier(const platform::Services& services, Cursor& suppliers, SupplierForm& s, bool isNew) {
  s.f.set(Pro::NExplota, kCommonHolding);
  // The combo text's first three characters become the stored group code. The blank item gives
  // three blanks.
  s.f.set(Pro::Grupo, code3(s.group));
  return saveRow(services, suppliers, s.f, isNew);
}

bool GRABAPROVEORD(const platform::Services& services, Cursor& settingsRow, int order) {
  // An unpositioned settings row is moved to the top. An empty table writes nothing and returns
  // false.
  if (settingsRow.eof()) settingsRow.goTop();
  if (settingsRow.eof()) return false;
  return data::saveFields(services, settingsRow, platform::db::RowValues().set(tables::FRECU2::ProveOrd, order));
}

// ---------------------------------------------------------------------------------------------
// Machinery log

const FieldSet& logFields() {
  static const FieldSet f = data::fieldSet(Alm::NExplota, Alm::NConcepto, Alm::Fecha, Alm::NCodigo, Alm::Concepto,
                                               Alm::Contador, Alm::Importe, Alm::Observa1, Alm::Observa2,
                                               Alm::Observa3);
  return f;
}

Record newLogEntry(const platform::text::Date& today) {
  Record f = Record::blank(logFields());
  f.set(Alm::Fecha, today);
  return f;
}

Record logEntryOf(Cursor& log) { return Record::read(log, logFields()); }

SaveOutcome saveLogEntry(data::Store& store, Record& f, bool isNew, const QString& groupCode, const QString& machine) {
  const platform::Services& services = store.services();
  if (refuseMisfit(services, {{Alm::Importe, QStringLiteral("Importe"), f.get(Alm::Importe)}})) return SaveOutcome::Refused;
  f.set(Alm::NExplota, kCommonHolding);
  f.set(Alm::NCodigo, code3(groupCode));
  // The machine number is right-aligned, "7" becoming "  7", unlike code3, which pads on the
  // right. machineKey uses the same layout.
  f.set(Alm::NConcepto, machine.left(3).rightJustified(3, QLatin1Char(' ')));
  return saveRow(services, store.cursor(tables::alias::ALMACEN), f, isNew);
}

// Example: group "010" and machine "7" give the key "010  7", the layout saveLogEntry stores.
std::string machineKey(const QString& groupCode, const QString& machine) {
  return bytes(code3(groupCode) + machine.left(3).rightJustified(3, QLatin1Char(' ')));
}

double machineTotal(data::Store& store, const std::string& machine) {
  data::OwnCursor c(store.workspace(), Alm::kName, Alm::Tag::NCODIGO);
  // The scope on the NCODIGO tag limits the walk to that machine's entries.
  c->setScope(Value::ofChar(machine));
  double sum = 0;
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip()) sum += c->get(Alm::Importe);
  // The sum of Importe over the scoped entries is passed through cents before it is returned.
  return cents(sum);
}

}  // namespace economics
