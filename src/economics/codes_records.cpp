#include "economics/codes_records.h"

#include "data/locks.h"
#include "data/numbering.h"
#include "data/tables.h"
#include "data/store.h"
#include "economics/codes_logic.h"
#include "economics/expense_logic.h"
#include "economics/money.h"
#include "holdings/own_cursor.h"
#include "platform/text/codepage.h"

namespace economics {

using holdings::at;
using holdings::number;
using holdings::OwnCursor;
using holdings::setText;
using holdings::text;
using holdings::trimmed;
using platform::db::Cursor;

namespace {

// Every catalogue row carries the first holding's number: the catalogues are common to all.
const QString kCommonHolding = QStringLiteral("   1");

std::string bytes(const QString& s) { return platform::text::encode(s); }
Value key(const QString& s) { return Value::ofChar(bytes(s)); }
QString code3(const QString& s) { return s.left(3).leftJustified(3, QLatin1Char(' ')); }

std::vector<std::string> without(const std::vector<std::string>& names, const std::string& left) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (n != left) out.push_back(n);
  return out;
}

SaveOutcome saved(bool ok) { return ok ? SaveOutcome::Saved : SaveOutcome::Failed; }

SaveOutcome saveRow(data::Store& store, const char* alias, const data::Row& row, bool isNew) {
  Cursor& c = store.cursor(alias);
  return saved(isNew ? data::saveNew(store.services(), c, row) : data::saveChange(store.services(), c, row));
}

bool refuseMisfit(data::Store& store, const std::string& table, const std::vector<FieldValue>& values) {
  const std::optional<QString> misfit = firstMisfit(table, values);
  if (!misfit) return false;
  data::failureTones(store.services().sound);
  if (platform::Prompter* p = store.services().prompter) p->stop(*misfit, data::kAttentionTitle);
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
  return QStringLiteral("CONCEPTO");
}

PaneState paneState(const QString& groupCode, unsigned concepts, unsigned logEntries) {
  PaneState s;
  s.registerButton = groupCode == kProductsGroup;
  s.machinery = groupCode == kMachineryGroup;
  s.conceptEdit = concepts > 0;
  s.logNew = s.machinery && concepts > 0;
  s.logEdit = s.machinery && concepts > 0 && logEntries > 0;
  return s;
}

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

QString machineTotalText(double total) {
  const double c = cents(total);
  if (c == 0) return {};
  return QString::number(c, 'f', 2).rightJustified(9, QLatin1Char(' '));
}

// ---------------------------------------------------------------------------------------------
// Code check

bool VALIDACODIGO(data::Store& store, const std::string& table, const QString& code, bool isNew,
                  const QString& ownCode) {
  const QString typed = code3(code);
  const QString own = code3(ownCode);
  bool exists = false;
  if (codeNeedsLookup(typed, isNew, own)) {
    OwnCursor c(store.workspace(), table, 1);
    exists = c->seek(key(typed));
  }
  const CodeCheck check = checkCode(typed, isNew, own, exists);
  if (!check.ok)
    if (platform::Prompter* p = store.services().prompter) p->info(check.message, data::kAttentionTitle);
  return check.ok;
}

// ---------------------------------------------------------------------------------------------
// Groups

const std::vector<std::string>& groupFields() {
  static const std::vector<std::string> f = {"NExplota", "Codigo", "NomCodigo"};
  return f;
}

Fields newGroup(data::Store& store) { return holdings::blankFields(store.cursor("CODIGOS"), groupFields()); }
Fields groupOf(data::Store& store) { return holdings::readFields(store.cursor("CODIGOS"), groupFields()); }

SaveOutcome saveGroup(data::Store& store, Fields& f, bool isNew) {
  setText(f, "NExplota", kCommonHolding);
  return saveRow(store, "CODIGOS", holdings::rowOf(f, groupFields()), isNew);
}

// ---------------------------------------------------------------------------------------------
// Concepts

const std::vector<std::string>& conceptFields() {
  static const std::vector<std::string> f = {"NExplota", "NCodigo",  "NConcepto", "MACTIVA", "Concepto", "NRegistro",
                                             "CMXH",     "CMXHL",    "LitrosCal", "PlazoSe", "FitoToxi", "Precio",
                                             "Objeto",   "Justifi",  "FRiego",    "TanNi",   "TanFo",    "TanPo"};
  return f;
}

Fields newConcept(data::Store& store, const QString& groupCode) {
  Fields f = holdings::blankFields(store.cursor("CONCEPTO"), conceptFields());
  setText(f, "NCodigo", code3(groupCode));
  Cursor& official = store.cursor("FITOSA");
  if (!official.eof()) setText(f, "NRegistro", proposedRegistration(official.text("Registro")));
  return f;
}

Fields conceptOf(data::Store& store) { return holdings::readFields(store.cursor("CONCEPTO"), conceptFields()); }

std::optional<OfficialProduct> officialProduct(data::Store& store, const QString& registration) {
  if (registration.trimmed().isEmpty()) return std::nullopt;
  // The engine gives FITOSA's DOS text as Windows-1252, as every other table's.
  OwnCursor c(store.workspace(), "FITOSA", 1);
  if (!c->seek(key(registration.leftJustified(8, QLatin1Char(' '), true)))) return std::nullopt;
  return OfficialProduct{c->text("Nombre"), c->text("Formulado")};
}

bool applyDoseRule(Fields& f) {
  const Dose d = dosePerHectare(number(f, "CMXH"), number(f, "CMXHL"), number(f, "LitrosCal"));
  at(f, "CMXH") = Value::ofNum(d.perHectare);
  return d.typed;
}

SaveOutcome saveConcept(data::Store& store, Fields& f, bool isNew) {
  const QString group = text(f, "NCodigo");
  if (conceptTemplate(group) == ConceptTemplate::Product) applyDoseRule(f);
  if (refuseMisfit(store, "CONCEPTO",
                   {{"CMXH", conceptTemplate(group) == ConceptTemplate::Fertiliser ? QStringLiteral("Cantidad")
                                                                                    : QStringLiteral("Dosis por Ha."),
                     number(f, "CMXH")},
                    {"CMXHL", QStringLiteral("Dosis por Hl."), number(f, "CMXHL")},
                    {"LitrosCal", QStringLiteral("Litros caldo/Ha."), number(f, "LitrosCal")},
                    {"Precio", QStringLiteral("Precio"), number(f, "Precio")},
                    {"TanNi", QStringLiteral("% Nitrógeno"), number(f, "TanNi")},
                    {"TanFo", QStringLiteral("% Fósforo"), number(f, "TanFo")},
                    {"TanPo", QStringLiteral("% Potasio"), number(f, "TanPo")}}))
    return SaveOutcome::Refused;
  setText(f, "NExplota", kCommonHolding);
  setText(f, "FitoToxi", keptToxicity(text(f, "FitoToxi")));
  if (!isNew) return saveRow(store, "CONCEPTO", holdings::rowOf(f, conceptFields()), false);

  // The number is read under the append lock; the row is appended through the pane's cursor,
  // which stands on it afterwards.
  const data::NumberScope scope{tables::CONCEPTO::Tag::NCODIGO, group, true, {}};
  const std::optional<QString> given =
      data::saveNewNumbered(store.services(), store.cursor(tables::alias::CONCEPTO), tables::CONCEPTO::NConcepto, scope,
                            holdings::rowOf(f, without(conceptFields(), "NConcepto")));
  if (!given) return SaveOutcome::Failed;
  setText(f, "NConcepto", *given);
  return SaveOutcome::Saved;
}

// ---------------------------------------------------------------------------------------------
// Suppliers

const std::vector<std::string>& supplierFields() {
  static const std::vector<std::string> f = {"NExplota", "Codigo",   "Grupo",    "Nombre",   "Nif",
                                             "Domicilio", "Telefono1", "Telefono2", "Mail",     "Cpostal",
                                             "Localidad", "Provincia", "Observa1",  "Observa2", "Observa3",
                                             "Observa4"};
  return f;
}

SupplierForm newSupplier(data::Store& store) { return {holdings::blankFields(store.cursor("PROVEEDO"), supplierFields()), {}}; }

SupplierForm supplierOf(data::Store& store) {
  SupplierForm s{holdings::readFields(store.cursor("PROVEEDO"), supplierFields()), {}};
  s.group = groupText(store, text(s.f, "Grupo"));
  return s;
}

QStringList groupItems(data::Store& store) {
  QStringList out;
  OwnCursor c(store.workspace(), "CODIGOS", 1);
  for (c->goTop(); !c->eof(); c->skip()) out << listText(c->text("Codigo"), c->text("NomCodigo"));
  return out;
}

SaveOutcome saveSupplier(data::Store& store, SupplierForm& s, bool isNew) {
  setText(s.f, "NExplota", kCommonHolding);
  setText(s.f, "Grupo", code3(s.group));
  return saveRow(store, "PROVEEDO", holdings::rowOf(s.f, supplierFields()), isNew);
}

bool GRABAPROVEORD(data::Store& store, int order) {
  Cursor& settingsRow = store.cursor("FRECU2");
  if (settingsRow.eof()) settingsRow.goTop();
  if (settingsRow.eof()) return false;
  return data::saveChange(store.services(), settingsRow, data::Row().set("ProveOrd", order));
}

// ---------------------------------------------------------------------------------------------
// Machinery log

const std::vector<std::string>& logFields() {
  static const std::vector<std::string> f = {"NExplota", "NConcepto", "Fecha",    "NCodigo",  "Concepto",
                                             "Contador", "Importe",   "Observa1", "Observa2", "Observa3"};
  return f;
}

Fields newLogEntry(data::Store& store, const platform::text::Date& today) {
  Fields f = holdings::blankFields(store.cursor("ALMACEN"), logFields());
  at(f, "Fecha") = Value::ofDate(today);
  return f;
}

Fields logEntryOf(data::Store& store) { return holdings::readFields(store.cursor("ALMACEN"), logFields()); }

SaveOutcome saveLogEntry(data::Store& store, Fields& f, bool isNew, const QString& groupCode, const QString& machine) {
  if (refuseMisfit(store, "ALMACEN", {{"Importe", QStringLiteral("Importe"), number(f, "Importe")}}))
    return SaveOutcome::Refused;
  setText(f, "NExplota", kCommonHolding);
  setText(f, "NCodigo", code3(groupCode));
  setText(f, "NConcepto", machine.left(3).rightJustified(3, QLatin1Char(' ')));
  return saveRow(store, "ALMACEN", holdings::rowOf(f, logFields()), isNew);
}

std::string machineKey(const QString& groupCode, const QString& machine) {
  return bytes(code3(groupCode) + machine.left(3).rightJustified(3, QLatin1Char(' ')));
}

double machineTotal(data::Store& store, const std::string& machine) {
  OwnCursor c(store.workspace(), "ALMACEN", 1);
  c->setScope(Value::ofChar(machine));
  double sum = 0;
  for (c->goTop(); !c->eof(); c->skip()) sum += c->num("Importe");
  return cents(sum);
}

}  // namespace economics
