#include "products/supplies.h"

#include <optional>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "products/catalogue.h"
#include "products/lot_logic.h"
#include "products/lots.h"

namespace products {

namespace {

using Lot = tables::ADQUISI;
using Sup = tables::SUMINIS;
using Op = tables::OPERADOR;

void stopAll(const platform::Services& services, const QStringList& messages) {
  if (platform::Prompter* p = services.prompter)
    for (const QString& m : messages) p->stop(m, data::kAttentionTitle);
}

// The dialog's fields but the stock ones, which a change of a saved supply never writes.
const FieldSet& withoutStock();

// The lot as it stands before the supply, copied into the supply's "1" fields.
void copyLotState(Record& f, platform::db::Cursor& lot) {
  f.set(Sup::Fecha1, lot.get(Lot::Fecha));
  f.set(Sup::Cantidad1, lot.get(Lot::Cantidad));
  f.set(Sup::Utiliza1, lot.get(Lot::Utiliza));
  f.set(Sup::Queda1, lot.get(Lot::Queda));
}

}  // namespace

const FieldSet& supplyDialogFields() {
  static const FieldSet f = joined(
      {fieldSet(Sup::NCodigo, Sup::Codigo, Sup::MACTIVA, Sup::Titular, Sup::Concepto, Sup::NRegistro, Sup::CMXH, Sup::CMXHL,
                Sup::LitrosCal, Sup::PlazoSe, Sup::FitoToxi, Sup::Precio, Sup::Objeto, Sup::Justifi, Sup::Ubicado1, Sup::Foto,
                Sup::IndiToxi, Sup::Observa1, Sup::Observa2, Sup::Observa3, Sup::Observa4, Sup::FCadu, Sup::SL),
       fieldSet(Sup::NifOper, Sup::RopoOper, Sup::Fecha, Sup::Lote, Sup::Cantidad, Sup::Utiliza, Sup::Queda, Sup::PrecioV,
                Sup::Importe, Sup::PorIVA, Sup::IVA, Sup::ImpTotal, Sup::Nombre, Sup::Nif, Sup::RopoSumi, Sup::Domicilio,
                Sup::Cpostal, Sup::Localidad, Sup::Provincia),
       fieldSet(Sup::Nombre1, Sup::Nif1, Sup::RopoSumi1, Sup::Domicilio1, Sup::Cpostal1, Sup::Localidad1, Sup::Provincia1,
                Sup::Fecha1, Sup::Cantidad1, Sup::Utiliza1, Sup::Queda1)});
  return f;
}

namespace {
const FieldSet& withoutStock() {
  static const FieldSet f = [] {
    FieldSet out = supplyDialogFields();
    std::erase_if(out.indexes, [](int i) { return i == Sup::Utiliza.index || i == Sup::Queda.index; });
    return out;
  }();
  return f;
}
}  // namespace

Record newSupplyFields(platform::db::Cursor& lot, platform::db::Cursor& op, platform::text::Date today) {
  Record f = Record::blank(supplyDialogFields());
  if (!lot.eof()) {
    const std::pair<Field<QString>, Field<QString>> texts[] = {
        {Sup::Foto, Lot::Foto},         {Sup::NCodigo, Lot::NCodigo},     {Sup::Codigo, Lot::Codigo},
        {Sup::Concepto, Lot::Concepto}, {Sup::MACTIVA, Lot::MACTIVA},     {Sup::Titular, Lot::Titular},
        {Sup::NRegistro, Lot::NRegistro}, {Sup::PlazoSe, Lot::PlazoSe},   {Sup::FitoToxi, Lot::FitoToxi},
        {Sup::Objeto, Lot::Objeto},     {Sup::Justifi, Lot::Justifi},     {Sup::Ubicado1, Lot::Ubicado1},
        {Sup::IndiToxi, Lot::IndiToxi}, {Sup::Observa1, Lot::Observa1},   {Sup::Observa2, Lot::Observa2},
        {Sup::Observa3, Lot::Observa3}, {Sup::Observa4, Lot::Observa4},   {Sup::SL, Lot::SL},
        {Sup::Lote, Lot::Lote},         {Sup::Nombre1, Lot::Nombre},      {Sup::Nif1, Lot::Nif},
        {Sup::RopoSumi1, Lot::RopoSumi}, {Sup::Domicilio1, Lot::Domicilio}, {Sup::Cpostal1, Lot::Cpostal},
        {Sup::Localidad1, Lot::Localidad}, {Sup::Provincia1, Lot::Provincia}};
    for (const auto& [to, from] : texts) f.set(to, lot.get(from).left(to.width));
    const std::pair<Field<double>, Field<double>> numbers[] = {{Sup::CMXH, Lot::CMXH},       {Sup::CMXHL, Lot::CMXHL},
                                                               {Sup::LitrosCal, Lot::LitrosCal}, {Sup::Precio, Lot::Precio},
                                                               {Sup::PrecioV, Lot::PrecioV}};
    for (const auto& [to, from] : numbers) f.set(to, lot.get(from));
    f.set(Sup::FCadu, lot.get(Lot::FCadu));
    copyLotState(f, lot);
  }
  if (!op.eof()) {
    f.set(Sup::NifOper, op.trimmed(Op::Nif));
    f.set(Sup::RopoOper, op.get(Op::RopoOper));
    f.set(Sup::PorIVA, op.get(Op::PorIVA));
  }
  f.set(Sup::Fecha, today);
  return f;
}

Record positionedSupplyFields(platform::db::Cursor& supplies) { return Record::read(supplies, supplyDialogFields()); }

SupplyCheck applyActusumi(Record& f) {
  const SupplyCheck c =
      ACTUSUMI(f.get(Sup::Queda1), f.get(Sup::Utiliza1), f.get(Sup::Cantidad), f.get(Sup::PrecioV), f.get(Sup::PorIVA));
  f.set(Sup::Utiliza, c.utiliza);
  f.set(Sup::Queda, c.queda);
  f.set(Sup::Importe, c.importe);
  f.set(Sup::IVA, c.iva);
  f.set(Sup::ImpTotal, c.impTotal);
  return c;
}

bool saveSupply(data::Store& store, Record& f, bool isNew, double loadedCantidad, uint32_t lotRecno) {
  const platform::Services& services = store.services();
  if (!isNew && stored2(f.get(Sup::Cantidad)) != stored2(loadedCantidad)) {
    stopAll(services, {kSupplyQuantityFixed});
    return false;
  }
  f.set(Sup::Nif, f.trimmed(Sup::Nif));
  auto buildRow = [&f](const FieldSet& fields) {
    platform::db::RowValues row = f.row(fields);
    row.set(Sup::Texto, lotSearchText(f.get(Sup::Codigo), f.get(Sup::NRegistro), f.get(Sup::Concepto), f.get(Sup::MACTIVA),
                                      f.get(Sup::Titular), f.get(Sup::Nombre), f.get(Sup::Domicilio), f.get(Sup::Localidad)));
    return row;
  };
  platform::db::Cursor& supplies = store.cursor(tables::alias::SUMINIS);
  platform::db::Cursor& settings = store.cursor(tables::alias::FRECU2);
  if (settings.eof()) settings.goTop();
  // The remembered document folder goes in the same save when its row can be had; a busy row
  // only sounds, as it never stops the supply.
  if (!isNew) {
    if (!applyActusumi(f).ok) {
      // A saved supply's copy of the lot may no longer allow it (nothing else changed): the
      // stored quantity stands, so only the amounts follow the price and VAT.
      f.set(Sup::Utiliza, supplies.get(Sup::Utiliza));
      f.set(Sup::Queda, supplies.get(Sup::Queda));
    }
    if (f.shown().empty() || f.shown().table() != &supplies.table())
      return data::saveChange(services, supplies, f.shown(), buildRow(withoutStock()));  // says what is wrong
    // The supply's row is locked before the save holds its tables, as every save does.
    std::optional<data::SaveLock> row;
    if (!data::lockShownRow(services, supplies, f.shown(), data::SaveKind::Change, row)) return false;
    const std::optional<data::SaveLock> settingsLock = data::lockIfFree(services, settings);
    data::ActionSave save(services, {&supplies, settingsLock ? &settings : nullptr});
    if (!save) {
      data::saveFailed(services, data::SaveKind::Change);
      return false;
    }
    // Stock fields stay as stored: the lot they describe was lowered when the supply was made.
    // A row another station deleted is said by the save and not brought back.
    const bool written = data::saveChange(services, supplies, f.shown(), buildRow(withoutStock()));
    if (written && settingsLock) storeDocumentFolder(services, settings, f.trimmed(Sup::Ubicado1));
    save.commit();
    return written;
  }

  data::OwnCursor lot(store.workspace(), Lot::kName);
  lot->go(lotRecno);
  if (lotRecno == 0 || lot->eof() || lot->deleted()) {
    stopAll(services, {kLotGone});
    return false;
  }
  data::SaveLock lock(*lot, data::SaveLock::Record, *services.clock);
  if (!lock) {
    data::saveFailed(services, data::SaveKind::NewRow);
    return false;
  }
  lot->go(lotRecno);  // what other stations left in the lot up to this moment
  if (lot->eof() || lot->deleted()) {
    lock.release();
    stopAll(services, {kLotGone});
    return false;
  }
  copyLotState(f, *lot);
  const SupplyCheck check = applyActusumi(f);
  if (!check.ok) {
    lock.release();
    stopAll(services, check.messages);
    return false;
  }
  // The supply, the lot it lowers, the operator's VAT and the document folder: one save.
  platform::db::Cursor& op = store.cursor(tables::alias::OPERADOR);
  const std::optional<data::SaveLock> opLock = data::lockIfFree(services, op);
  const std::optional<data::SaveLock> settingsLock = data::lockIfFree(services, settings);
  data::ActionSave save(services, {&supplies, &*lot, opLock ? &op : nullptr, settingsLock ? &settings : nullptr});
  if (!save) {
    data::saveFailed(services, data::SaveKind::NewRow);
    return false;
  }
  if (!data::saveNew(services, supplies, buildRow(f.fields()))) return false;
  lot->replace(platform::db::RowValues().set(Lot::Utiliza, f.get(Sup::Utiliza)).set(Lot::Queda, f.get(Sup::Queda)));
  const QString line = decrementLine(f.get(Sup::Cantidad), lot->get(Lot::NRegistro), lot->get(Lot::Lote), lot->get(Lot::Concepto));
  if (opLock) op.put(Op::PorIVA, f.get(Sup::PorIVA));
  if (settingsLock) storeDocumentFolder(services, settings, f.trimmed(Sup::Ubicado1));
  save.commit();
  if (platform::Prompter* p = services.prompter) p->info(decrementSummary(true, {line}, {}), kSupplySummaryTitle);
  return true;
}

}  // namespace products
