#include "products/operators.h"

#include <filesystem>

#include "data/locks.h"
#include "data/store.h"
#include "products/lot_logic.h"
#include "products/products.h"

namespace products {

namespace {

constexpr const char* kOperators = "OPERADOR";
constexpr const char* kOrders = "ORDENES";
constexpr const char* kLots = "ADQUISI";

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A look-up over every row of a table by a condition, on a cursor of our own.
template <typename Fn>
bool anyRow(data::Store& store, const char* table, Fn fn) {
  OwnCursor c(store.workspace(), table, 0);
  for (c->goTop(); !c->eof(); c->skip())
    if (fn(*c)) return true;
  return false;
}

}  // namespace

const std::vector<std::string>& operatorDialogFields() {
  static const std::vector<std::string> f = joined({{"Codigo", "Tipo", "Nombre", "Nif", "RopoOper", "Domicilio", "Cpostal",
                                                     "Localidad", "Provincia", "Telefono1", "Telefono2", "Mail"},
                                                    numbered("Observa", 1, 4),
                                                    {"NOrden"}});
  return f;
}

const std::vector<std::string>& contractFields() {
  static const std::vector<std::string> f =
      joined({{"Aplica", "Maquina", "NombreRe", "NifRe"}, numbered("NomApli", 1, 4), numbered("NifApli", 1, 4),
              numbered("CarApli", 1, 4), numbered("TipApli", 1, 4), numbered("DesEqui", 1, 8), numbered("CenEqui", 1, 8),
              numbered("FAEqui", 1, 8), numbered("FUEqui", 1, 8), numbered("Cuba", 1, 8)});
  return f;
}

Fields newOperatorFields(data::Store& store) {
  Fields f = blankFields(store.cursor(kOperators), operatorDialogFields());
  setText(f, "Tipo", QStringLiteral("1"));
  return f;
}

Fields positionedOperatorFields(data::Store& store) { return readFields(store.cursor(kOperators), operatorDialogFields()); }

std::vector<OperatorRef> operatorRefs(data::Store& store) {
  std::vector<OperatorRef> out;
  OwnCursor c(store.workspace(), kOperators, 0);
  for (c->goTop(); !c->eof(); c->skip()) out.push_back({c->recno(), c->text("Codigo"), c->text("Nombre"), c->text("Nif")});
  return out;
}

bool operatorCodeInUse(data::Store& store, const QString& code) {
  OwnCursor c(store.workspace(), kOperators, 1);
  return c->seek(code.leftJustified(3, QLatin1Char(' '), true));
}

bool operatorHasOrders(data::Store& store, const QString& nif) {
  const QString key = nif.trimmed();
  if (key.isEmpty()) return false;
  return anyRow(store, kOrders, [&](platform::db::Cursor& c) { return c.trimmed("NifAse") == key; });
}

bool operatorHasLots(data::Store& store, const QString& nif) {
  const QString key = nif.trimmed();
  if (key.isEmpty()) return false;
  return anyRow(store, kLots, [&](platform::db::Cursor& c) { return c.trimmed("NifOper") == key; });
}

bool positionedOperatorInUse(data::Store& store) {
  platform::db::Cursor& op = store.cursor(kOperators);
  if (op.eof()) return false;
  const QString tipo = op.text("Tipo");
  const QString nif = op.text("Nif");
  const QChar t = tipo.isEmpty() ? QChar() : tipo.at(0);
  return operatorInUse(t, t == QLatin1Char('1') && operatorHasOrders(store, nif),
                       (t == QLatin1Char('2') || t == QLatin1Char('3')) && operatorHasLots(store, nif));
}

QStringList operatorAcceptMessages(data::Store& store, const Fields& f, bool isNew, uint32_t selfRecno) {
  const QString tipo = trimmed(f, "Tipo");
  const QChar type = tipo.isEmpty() ? QLatin1Char('1') : tipo.at(0);
  const QString stored = isNew ? QString() : store.cursor(kOperators).text("Codigo");
  QStringList out = operatorCodeMessages(text(f, "Codigo"), type, isNew, stored,
                                         [&store](const QString& code) { return operatorCodeInUse(store, code); });
  out << operatorNifMessages(trimmed(f, "Nif"), isNew ? 0 : selfRecno, operatorRefs(store));
  return out;
}

bool saveOperator(data::Store& store, Fields& f, bool isNew, int startYear) {
  for (const char* n : {"Nif"}) setText(f, n, trimmed(f, n));
  platform::db::Cursor& op = store.cursor(kOperators);
  if (isNew) {
    setText(f, "NOrden", firstOrderNumber(startYear));
    if (!data::saveNew(store.services(), op, rowOf(f, operatorDialogFields()))) return false;
  } else {
    const bool inUse = positionedOperatorInUse(store);
    const QString oldNif = op.trimmed("Nif");
    const QString oldType = op.text("Tipo");
    if (inUse && (oldNif != trimmed(f, "Nif") || oldType != text(f, "Tipo"))) {
      data::failureTones(store.services().sound);
      if (platform::Prompter* p = store.services().prompter) p->stop(kFrozenOperator, data::kAttentionTitle);
      return false;
    }
    std::vector<std::string> names = operatorDialogFields();
    names.pop_back();  // NOrden belongs to the orders once the operator exists
    if (!data::saveChange(store.services(), op, rowOf(f, names))) return false;
  }
  if (const auto folder = operatorFolder(store.folder(), trimmed(f, "Nif"))) {
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);  // a folder that cannot be made stays missing
  }
  if (isNew && text(f, "Codigo").startsWith(QLatin1Char('2')))
    if (platform::Prompter* p = store.services().prompter) p->info(kApplicatorReminder, QStringLiteral("Información"));
  return true;
}

Fields contractDataFields(data::Store& store) {
  platform::db::Cursor& op = store.cursor(kOperators);
  Fields f = readFields(op, contractFields());
  if (trimmed(f, "NombreRe").isEmpty()) {
    setText(f, "NombreRe", op.trimmed("Nombre"));
    setText(f, "NifRe", op.trimmed("Nif"));
  }
  if (trimmed(f, "NomApli1").isEmpty()) {
    setText(f, "NomApli1", op.trimmed("Nombre").left(40));
    setText(f, "NifApli1", op.trimmed("Nif"));
    setText(f, "CarApli1", op.trimmed("RopoOper"));
  }
  return f;
}

bool saveContractData(data::Store& store, Fields& f) {
  setText(f, "NifRe", trimmed(f, "NifRe"));
  for (int i = 1; i <= 4; ++i) {
    const std::string nif = "NifApli" + std::to_string(i);
    setText(f, nif, trimmed(f, nif));
    const std::string card = "TipApli" + std::to_string(i);
    setText(f, card, trimmed(f, card).leftJustified(15, QLatin1Char(' ')));
  }
  return data::saveChange(store.services(), store.cursor(kOperators), rowOf(f, contractFields()));
}

// ---------------------------------------------------------------------------------------------
// Party pick-lists

namespace {

QStringList partyList(data::Store& store, const std::function<bool(platform::db::Cursor&)>& keep) {
  QStringList out{kPartyListHead};
  platform::db::Cursor& live = store.cursor(kOperators);
  OwnCursor c(store.workspace(), kOperators, live.order());
  for (c->goTop(); !c->eof(); c->skip()) {
    if (!keep(*c)) continue;
    out << partyLine({c->trimmed("Nombre"), c->trimmed("Nif"), c->trimmed("RopoOper"), c->trimmed("Domicilio"),
                      c->trimmed("Cpostal"), c->trimmed("Localidad"), c->trimmed("Provincia")});
  }
  return out;
}

}  // namespace

QStringList FILTRASUMINISTRADOR(data::Store& store, const QString& currentNif) {
  const QString self = currentNif.trimmed();
  // By tax number: another distributor of the same name stays choosable.
  return partyList(store, [&self](platform::db::Cursor& c) {
    return c.text("Tipo") == QLatin1String("3") && (self.isEmpty() || c.trimmed("Nif") != self);
  });
}

QStringList FILTRACOMPRADOR(data::Store& store) {
  return partyList(store, [](platform::db::Cursor& c) { return c.text("Tipo") == QLatin1String("2"); });
}

}  // namespace products
