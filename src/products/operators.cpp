/*
 * Reads and stores operator records (OPERADOR) and the contract data kept on the same row, and
 * answers look-ups on cursors of their own. Accept first gathers operatorAcceptMessages, which
 * combines the code rules and the NIF check against every operator row. saveOperator then appends
 * a new row with its first order number, or writes a change without NOrden, refusing to change the
 * NIF or type of an operator in use, and afterwards makes the documents folder. partyList builds
 * the distributor and buyer pick-lists in the operator grid's order.
 */
#include "products/operators.h"

#include <filesystem>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "products/lot_logic.h"
#include "products/products.h"

namespace products {

namespace {

using Op = tables::OPERADOR;

// A look-up over every row of a table by a condition, on a cursor of our own.
template <typename Fn>
bool anyRow(platform::db::Workspace& ws, std::string_view table, Fn fn) {
  data::OwnCursor c(ws, table);
  // The read session lasts for the whole scan, and the scan stops at the first matching row.
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip())
    if (fn(*c)) return true;
  return false;
}

}  // namespace

const FieldSet& operatorDialogFields() {
  static const FieldSet f = fieldSet(Op::Codigo, Op::Tipo, Op::Nombre, Op::Nif, Op::RopoOper, Op::Domicilio, Op::Cpostal,
                                     Op::Localidad, Op::Provincia, Op::Telefono1, Op::Telefono2, Op::Mail, Op::Observa1,
                                     Op::Observa2, Op::Observa3, Op::Observa4, Op::NOrden);
  return f;
}

const std::array<Field<QString>, 4>& applicatorNames() {
  // The four slots of each array line up by index, so slot i of names, NIFs, cards and card types
  // is one applicator.
  static const std::array<Field<QString>, 4> f = {Op::NomApli1, Op::NomApli2, Op::NomApli3, Op::NomApli4};
  return f;
}
const std::array<Field<QString>, 4>& applicatorNifs() {
  static const std::array<Field<QString>, 4> f = {Op::NifApli1, Op::NifApli2, Op::NifApli3, Op::NifApli4};
  return f;
}
const std::array<Field<QString>, 4>& applicatorCards() {
  static const std::array<Field<QString>, 4> f = {Op::CarApli1, Op::CarApli2, Op::CarApli3, Op::CarApli4};
  return f;
}
const std::array<Field<QString>, 4>& applicatorCardTypes() {
  static const std::array<Field<QString>, 4> f = {Op::TipApli1, Op::TipApli2, Op::TipApli3, Op::TipApli4};
  return f;
}

const FieldSet& contractFields() {
  // The groups are joined in this order into one set read and written as the contract data.
  static const FieldSet f = joined(
      {fieldSet(Op::Aplica, Op::Maquina, Op::NombreRe, Op::NifRe),
       fieldSet(Op::NomApli1, Op::NomApli2, Op::NomApli3, Op::NomApli4, Op::NifApli1, Op::NifApli2, Op::NifApli3, Op::NifApli4),
       fieldSet(Op::CarApli1, Op::CarApli2, Op::CarApli3, Op::CarApli4, Op::TipApli1, Op::TipApli2, Op::TipApli3, Op::TipApli4),
       fieldSet(Op::DesEqui1, Op::DesEqui2, Op::DesEqui3, Op::DesEqui4, Op::DesEqui5, Op::DesEqui6, Op::DesEqui7, Op::DesEqui8),
       fieldSet(Op::CenEqui1, Op::CenEqui2, Op::CenEqui3, Op::CenEqui4, Op::CenEqui5, Op::CenEqui6, Op::CenEqui7, Op::CenEqui8),
       fieldSet(Op::FAEqui1, Op::FAEqui2, Op::FAEqui3, Op::FAEqui4, Op::FAEqui5, Op::FAEqui6, Op::FAEqui7, Op::FAEqui8),
       fieldSet(Op::FUEqui1, Op::FUEqui2, Op::FUEqui3, Op::FUEqui4, Op::FUEqui5, Op::FUEqui6, Op::FUEqui7, Op::FUEqui8),
       fieldSet(Op::Cuba1, Op::Cuba2, Op::Cuba3, Op::Cuba4, Op::Cuba5, Op::Cuba6, Op::Cuba7, Op::Cuba8)});
  return f;
}

Record newOperatorFields() {
  Record f = Record::blank(operatorDialogFields());
  // A new operator starts as type "1".
  f.set(Op::Tipo, QStringLiteral("1"));
  return f;
}

Record positionedOperatorFields(platform::db::Cursor& operators) { return Record::read(operators, operatorDialogFields()); }

std::vector<OperatorRef> operatorRefs(platform::db::Workspace& ws) {
  std::vector<OperatorRef> out;
  data::OwnCursor c(ws, Op::kName);
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip()) out.push_back({c->recno(), c->get(Op::Codigo), c->get(Op::Nombre), c->get(Op::Nif)});
  return out;
}

bool operatorCodeInUse(platform::db::Workspace& ws, const QString& code) {
  data::OwnCursor c(ws, Op::kName, Op::Tag::CODIGO);
  // Seeks the code padded to 3 characters, as operatorCodeMessages pads it.
  return c->seek(code.leftJustified(3, QLatin1Char(' '), true));
}

bool operatorHasOrders(platform::db::Workspace& ws, const QString& nif) {
  const QString key = nif.trimmed();
  // An empty NIF counts as no orders, without scanning.
  if (key.isEmpty()) return false;
  return anyRow(ws, tables::ORDENES::kName, [&](platform::db::Cursor& c) { return c.trimmed(tables::ORDENES::NifAse) == key; });
}

bool operatorHasLots(platform::db::Workspace& ws, const QString& nif) {
  const QString key = nif.trimmed();
  if (key.isEmpty()) return false;
  return anyRow(ws, tables::ADQUISI::kName, [&](platform::db::Cursor& c) { return c.trimmed(tables::ADQUISI::NifOper) == key; });
}

bool positionedOperatorInUse(platform::db::Cursor& op, platform::db::Workspace& ws) {
  // With the cursor at eof, nothing is frozen.
  if (op.eof()) return false;
  const QString tipo = op.get(Op::Tipo);
  const QString nif = op.get(Op::Nif);
  // An empty Tipo gives a null character, which operatorInUse never freezes.
  const QChar t = tipo.isEmpty() ? QChar() : tipo.at(0);
  // Short-circuiting means only the table that matters for the type is scanned: orders for '1',
  // lots for '2' and '3'.
  return operatorInUse(t, t == QLatin1Char('1') && operatorHasOrders(ws, nif),
                       (t == QLatin1Char('2') || t == QLatin1Char('3')) && operatorHasLots(ws, nif));
}

QStringList operatorAcceptMessages(platform::db::Cursor& operators, platform::db::Workspace& ws, const Record& f, bool isNew,
                                   uint32_t selfRecno) {
  const QString tipo = f.trimmed(Op::Tipo);
  // An empty type is checked as '1', the new operator's default.
  const QChar type = tipo.isEmpty() ? QLatin1Char('1') : tipo.at(0);
  // The stored code comes from the positioned row only when editing.
  const QString stored = isNew ? QString() : operators.get(Op::Codigo);
  QStringList out = operatorCodeMessages(f.get(Op::Codigo), type, isNew, stored,
                                         [&ws](const QString& code) { return operatorCodeInUse(ws, code); });
  // A new operator passes 0 as its own record number.
  out << operatorNifMessages(f.trimmed(Op::Nif), isNew ? 0 : selfRecno, operatorRefs(ws));
  return out;
}

bool saveOperator(data::Store& store, Record& f, bool isNew, int startYear) {
  // The trimmed NIF is put back first, so the frozen check, the stored row and the folder all use
  // the same value.
  f.set(Op::Nif, f.trimmed(Op::Nif));
  platform::db::Cursor& op = store.cursor(tables::alias::OPERADOR);
  if (isNew) {
    f.set(Op::NOrden, firstOrderNumber(startYear));
    if (!data::saveNew(store.services(), op, f.row())) return false;
  } else {
    // Frozen state and old values come from the positioned, stored row, before anything is
    // written.
    const bool inUse = positionedOperatorInUse(op, store.workspace());
    const QString oldNif = op.trimmed(Op::Nif);
    const QString oldType = op.get(Op::Tipo);
    if (inUse && (oldNif != f.trimmed(Op::Nif) || oldType != f.get(Op::Tipo))) {
      data::failureTones(store.services().sound);
      if (platform::Prompter* p = store.services().prompter) p->stop(kFrozenOperator, data::kAttentionTitle);
      return false;
    }
    FieldSet changed = operatorDialogFields();
    // Relies on NOrden being last in operatorDialogFields; any field added after it would be
    // dropped here instead.
    changed.indexes.pop_back();  // NOrden belongs to the orders once the operator exists
    if (!data::saveChange(store.services(), op, f.shown(), f.row(changed))) return false;
  }
  // The folder is made after the row is stored, from the trimmed NIF.
  if (const auto folder = operatorFolder(store.folder(), f.trimmed(Op::Nif))) {
    std::error_code ec;
    // The error_code overload does not throw, so a failure leaves the save reported as successful.
    std::filesystem::create_directories(*folder, ec);  // a folder that cannot be made stays missing
  }
  // The reminder follows the code's first digit, not Tipo.
  if (isNew && f.get(Op::Codigo).startsWith(QLatin1Char('2')))
    if (platform::Prompter* p = store.services().prompter) p->info(kApplicatorReminder, QStringLiteral("Información"));
  return true;
}

Record contractDataFields(platform::db::Cursor& op) {
  Record f = Record::read(op, contractFields());
  // A representative with no name takes the operator's own name and NIF.
  if (f.trimmed(Op::NombreRe).isEmpty()) {
    f.set(Op::NombreRe, op.trimmed(Op::Nombre));
    f.set(Op::NifRe, op.trimmed(Op::Nif));
  }
  if (f.trimmed(Op::NomApli1).isEmpty()) {
    // The name is cut to the slot's width; the NIF and ROPO are not cut.
    f.set(Op::NomApli1, op.trimmed(Op::Nombre).left(Op::NomApli1.width));
    f.set(Op::NifApli1, op.trimmed(Op::Nif));
    f.set(Op::CarApli1, op.trimmed(Op::RopoOper));
  }
  return f;
}

bool saveContractData(const platform::Services& services, platform::db::Cursor& operators, Record& f) {
  f.set(Op::NifRe, f.trimmed(Op::NifRe));
  // Each of the four applicator NIFs and card types is stored trimmed.
  for (int i = 0; i < 4; ++i) {
    f.set(applicatorNifs()[i], f.trimmed(applicatorNifs()[i]));
    f.set(applicatorCardTypes()[i], f.trimmed(applicatorCardTypes()[i]));
  }
  return data::saveChange(services, operators, f.shown(), f.row());
}

// ---------------------------------------------------------------------------------------------
// Party pick-lists

namespace {

QStringList partyList(data::Store& store, const std::function<bool(platform::db::Cursor&)>& keep) {
  // The header line always comes first, even when no operator passes `keep`.
  QStringList out{kPartyListHead};
  platform::db::Cursor& live = store.cursor(tables::alias::OPERADOR);
  data::OwnCursor c(store.workspace(), Op::kName);
  // The list follows the grid cursor's order without moving that cursor.
  c->setOrder(live.order());
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip()) {
    if (!keep(*c)) continue;
    out << partyLine({c->trimmed(Op::Nombre), c->trimmed(Op::Nif), c->trimmed(Op::RopoOper), c->trimmed(Op::Domicilio),
                      c->trimmed(Op::Cpostal), c->trimmed(Op::Localidad), c->trimmed(Op::Provincia)});
  }
  return out;
}

}  // namespace

QStringList FILTRASUMINISTRADOR(data::Store& store, const QString& currentNif) {
  const QString self = currentNif.trimmed();
  // By tax number: another distributor of the same name stays choosable.
  return partyList(store, [&self](platform::db::Cursor& c) {
    // Only distributors (type "3") are listed, leaving out the one with the current NIF.
    return c.get(Op::Tipo) == QLatin1String("3") && (self.isEmpty() || c.trimmed(Op::Nif) != self);
  });
}

QStringList FILTRACOMPRADOR(data::Store& store) {
  // Only type "2" operators are listed, with no exclusion.
  return partyList(store, [](platform::db::Cursor& c) { return c.get(Op::Tipo) == QLatin1String("2"); });
}

}  // namespace products
