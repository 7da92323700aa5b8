/*
 * Builds, reads and stores lot records (ADQUISI) and lowers their stock. A new lot starts as a
 * blank Record filled from the positioned catalogue product and operator. saveLot checks the
 * quantities, recomputes the amounts with ACTU and writes the lot under one ActionSave. A new
 * lot's save also carries the operator's VAT, and any save can carry the settings' document folder
 * when those rows can be locked. decrementLot locks one lot, reads it again and writes Utiliza and
 * Queda only when enough is left. lowerLots runs it over the lots of a new supply or application
 * and returns a summary to show later, and RESTACANTIDADPRODUCTO shows it at once.
 */
#include "products/lots.h"

#include <optional>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "data/totals.h"
#include "products/catalogue.h"
#include "products/products.h"

namespace products {

namespace {

using Lot = tables::ADQUISI;
using Cat = tables::PRODUFI;
using Op = tables::OPERADOR;

// Copies a catalogue field into the lot's copy of the same name, cut to the lot's width.
void copyText(Record& f, const Field<QString>& to, platform::db::Cursor& product, const Field<QString>& from) {
  // Text longer than the lot field is cut, not refused: a 15-character catalogue value going into
  // a 10-wide lot field keeps its first 10 characters.
  f.set(to, product.get(from).left(to.width));
}
template <class T>
void copyValue(Record& f, const Field<T>& to, platform::db::Cursor& product, const Field<T>& from) {
  // No width cut here; used for the numeric fields and the expiry date FCadu.
  f.set(to, product.get(from));
}

}  // namespace

// Built once on first call and shared: newLotFields blanks this set and positionedLotFields reads
// it, so both copies carry the same fields.
const FieldSet& lotDialogFields() {
  static const FieldSet f = fieldSet(
      Lot::NCodigo, Lot::Codigo, Lot::MACTIVA, Lot::Titular, Lot::Concepto, Lot::NRegistro, Lot::CMXH, Lot::CMXHL, Lot::LitrosCal,
      Lot::PlazoSe, Lot::FitoToxi, Lot::Precio, Lot::Objeto, Lot::Justifi, Lot::Ubicado1, Lot::Foto, Lot::IndiToxi, Lot::Observa1,
      Lot::Observa2, Lot::Observa3, Lot::Observa4, Lot::FCadu, Lot::SL, Lot::NifOper, Lot::RopoOper, Lot::Fecha, Lot::Lote,
      Lot::Cantidad, Lot::Utiliza, Lot::Queda, Lot::PrecioV, Lot::Importe, Lot::PorIVA, Lot::IVA, Lot::ImpTotal, Lot::Nombre,
      Lot::Nif, Lot::RopoSumi, Lot::Domicilio, Lot::Cpostal, Lot::Localidad, Lot::Provincia);
  return f;
}

// Each source is optional: with the product cursor at eof nothing is copied from the catalogue,
// with the operator cursor at eof no NIF, ROPO or VAT rate is filled, and Fecha is set in every
// case.
Record newLotFields(platform::db::Cursor& product, platform::db::Cursor& op, platform::text::Date today) {
  Record f = Record::blank(lotDialogFields());
  if (!product.eof()) {
    const std::pair<Field<QString>, Field<QString>> texts[] = {
        {Lot::NCodigo, Cat::NCodigo},   {Lot::Codigo, Cat::Codigo},     {Lot::Titular, Cat::Titular},   {Lot::NRegistro, Cat::NRegistro},
        {Lot::PlazoSe, Cat::PlazoSe},   {Lot::FitoToxi, Cat::FitoToxi}, {Lot::Objeto, Cat::Objeto},     {Lot::Justifi, Cat::Justifi},
        {Lot::Ubicado1, Cat::Ubicado1}, {Lot::IndiToxi, Cat::IndiToxi}, {Lot::Observa1, Cat::Observa1}, {Lot::Observa2, Cat::Observa2},
        {Lot::Observa3, Cat::Observa3}, {Lot::Observa4, Cat::Observa4}, {Lot::SL, Cat::SL},             {Lot::Foto, Cat::Foto},
        {Lot::Concepto, Cat::Concepto}, {Lot::MACTIVA, Cat::MACTIVA}};
    for (const auto& [to, from] : texts) copyText(f, to, product, from);
    // PrecioV takes the catalogue's Precio too, so both prices start equal.
    const std::pair<Field<double>, Field<double>> numbers[] = {
        {Lot::CMXH, Cat::CMXH}, {Lot::CMXHL, Cat::CMXHL}, {Lot::LitrosCal, Cat::LitrosCal}, {Lot::Precio, Cat::Precio},
        {Lot::PrecioV, Cat::Precio}};
    for (const auto& [to, from] : numbers) copyValue(f, to, product, from);
    copyValue(f, Lot::FCadu, product, Cat::FCadu);
  }
  if (!op.eof()) {
    // Only the NIF is trimmed; ROPO and the VAT rate go in as read.
    f.set(Lot::NifOper, op.trimmed(Op::Nif));
    f.set(Lot::RopoOper, op.get(Op::RopoOper));
    f.set(Lot::PorIVA, op.get(Op::PorIVA));
  }
  f.set(Lot::Fecha, today);
  return f;
}

Record positionedLotFields(platform::db::Cursor& lots) { return Record::read(lots, lotDialogFields()); }

void applyActu(Record& f) {
  // Importe, IVA, ImpTotal and Queda all come from these four inputs, so changing any of them in
  // the copy needs another applyActu.
  const LotAmounts a = ACTU(f.get(Lot::Precio), f.get(Lot::Cantidad), f.get(Lot::Utiliza), f.get(Lot::PorIVA));
  f.set(Lot::Importe, a.importe);
  f.set(Lot::IVA, a.iva);
  f.set(Lot::ImpTotal, a.impTotal);
  f.set(Lot::Queda, a.queda);
}

bool saveLot(data::Store& store, Record& f, bool isNew) {
  const platform::Services& services = store.services();
  // Checked before anything in `f` or the tables changes, so a refused save leaves the dialog's
  // copy untouched.
  if (const QStringList refusals = lotQuantityRefusals(f.get(Lot::Cantidad), f.get(Lot::Utiliza)); !refusals.isEmpty()) {
    data::failureTones(services.sound);
    if (platform::Prompter* p = services.prompter)
      for (const QString& m : refusals) p->stop(m, data::kAttentionTitle);
    return false;
  }
  // The trimmed NIF goes back into the copy, so the stored row and the search text both see it
  // without padding.
  f.set(Lot::Nif, f.trimmed(Lot::Nif));
  // Amounts are recomputed before buildRow runs, so the row written carries them.
  applyActu(f);
  platform::db::Cursor& lots = store.cursor(tables::alias::ADQUISI);
  // Captures `f` by reference and builds the row only when called, that is after the locks are
  // taken.
  auto buildRow = [&f] {
    platform::db::RowValues row = f.row();
    row.set(Lot::Texto, lotSearchText(f.get(Lot::Codigo), f.get(Lot::NRegistro), f.get(Lot::Concepto), f.get(Lot::MACTIVA),
                                      f.get(Lot::Titular), f.get(Lot::Nombre), f.get(Lot::Domicilio), f.get(Lot::Localidad)));
    row.set(Lot::IndiToxi, toxicityLetter(f.get(Lot::FitoToxi)));
    return row;
  };
  // The lot, (a new one) the operator's VAT, and the remembered document folder: one save. A
  // row of the operator or of the settings held elsewhere only sounds and stays as it was.
  platform::db::Cursor& op = store.cursor(tables::alias::OPERADOR);
  platform::db::Cursor& settings = store.cursor(tables::alias::FRECU2);
  // The settings row must be positioned before it is locked and written.
  if (settings.eof()) settings.goTop();
  if (isNew) {
    // A lock that cannot be had gives nullopt: that cursor is then left out of the save and its
    // value is not written, while the lot itself is still stored.
    const std::optional<data::SaveLock> opLock = data::lockIfFree(services, op);
    const std::optional<data::SaveLock> settingsLock = data::lockIfFree(services, settings);
    // Only the lot cursor and the locked cursors take part; a null entry stands for a cursor left
    // out.
    data::ActionSave save(services, {&lots, opLock ? &op : nullptr, settingsLock ? &settings : nullptr});
    if (!save) {
      data::saveFailed(services, data::SaveKind::NewRow);
      return false;
    }
    // A failed append returns before commit.
    if (!data::saveNew(services, lots, buildRow())) return false;
    if (opLock) op.put(Op::PorIVA, f.get(Lot::PorIVA));
    if (settingsLock) storeDocumentFolder(services, settings, f.trimmed(Lot::Ubicado1));
    save.commit();
    return true;
  }
  // An empty shown row or one from another table skips the locks; saveChange is called only so it
  // reports the problem.
  if (f.shown().empty() || f.shown().table() != &lots.table())
    return data::saveChange(services, lots, f.shown(), buildRow());  // says what is wrong
  std::optional<data::SaveLock> row;
  // The lock lives in `row` until the function returns, so the lot stays locked through the change
  // and the commit.
  if (!data::lockShownRow(services, lots, f.shown(), data::SaveKind::Change, row)) return false;
  const std::optional<data::SaveLock> settingsLock = data::lockIfFree(services, settings);
  data::ActionSave save(services, {&lots, settingsLock ? &settings : nullptr});
  if (!save) {
    data::saveFailed(services, data::SaveKind::Change);
    return false;
  }
  // What the user changed goes over the lot as it stands; the amounts and what is left then
  // follow from the lot as stored, supplies and treatments of other stations included.
  const bool written = data::saveChange(services, lots, f.shown(), buildRow(), [&](platform::db::Cursor& c) {
    const LotAmounts a = ACTU(c.get(Lot::Precio), c.get(Lot::Cantidad), c.get(Lot::Utiliza), c.get(Lot::PorIVA));
    c.replace(platform::db::RowValues()
                  .set(Lot::Importe, a.importe)
                  .set(Lot::IVA, a.iva)
                  .set(Lot::ImpTotal, a.impTotal)
                  .set(Lot::Queda, a.queda));
    f.set(Lot::Utiliza, c.get(Lot::Utiliza));
    applyActu(f);
  });
  // The folder is stored only when the lot was written and the settings row was locked.
  if (written && settingsLock) storeDocumentFolder(services, settings, f.trimmed(Lot::Ubicado1));
  save.commit();
  return written;
}

DecrementResult decrementLot(platform::db::Workspace& ws, const platform::Services& services, uint32_t lotRecno,
                             double quantity) {
  // A cursor of its own, so a grid's cursor on the lots does not move.
  data::OwnCursor lot(ws, Lot::kName);
  lot->go(lotRecno);
  // This first check runs before the lock, so its line carries empty registration, lot and
  // concept.
  if (lot->eof() || lot->deleted())
    return {false, failedDecrementLine(quantity, QString(), QString(), QString(), QStringLiteral("el lote ya no existe"))};
  auto line = [&](const QString& reason) {
    return failedDecrementLine(quantity, lot->get(Lot::NRegistro), lot->get(Lot::Lote), lot->get(Lot::Concepto), reason);
  };
  DecrementResult out;
  {
    // The lock is held only inside this block and is released before the commit below.
    data::SaveLock lock(*lot, data::SaveLock::Record, *services.clock);
    if (!lock) {
      data::saveFailed(services, data::SaveKind::Change);
      return {false, line(QStringLiteral("lote bloqueado por otro usuario"))};
    }
    // The row read before the lock may have changed since; the values below come from this read.
    lot->go(lotRecno);  // read again now that nobody else can change it
    if (lot->deleted()) return {false, line(QStringLiteral("el lote ya no existe"))};
    // Worked case with stored Cantidad 10 and Utiliza 7: a quantity of 4 gives Utiliza 11 and
    // Queda -1, which is refused; a quantity of 3 gives Utiliza 10 and Queda 0, which is written.
    const double q = stored2(quantity);
    // A negative use would put stock back that nobody bought.
    if (q < 0) return {false, line(QStringLiteral("la cantidad no puede ser negativa"))};
    const double cantidad = stored2(lot->get(Lot::Cantidad));
    const double utiliza = stored2(lot->get(Lot::Utiliza) + q);
    const double queda = stored2(cantidad - utiliza);
    if (queda < 0) {
      // The message shows the lot's stored Queda field, not the difference computed above.
      out = {false, line(QStringLiteral("sólo quedan ") + data::spanishNumber(stored2(lot->get(Lot::Queda)), 2))};
    } else {
      lot->replace(platform::db::RowValues().set(Lot::Utiliza, utiliza).set(Lot::Queda, queda));
      out = {true, decrementLine(quantity, lot->get(Lot::NRegistro), lot->get(Lot::Lote), lot->get(Lot::Concepto))};
    }
  }
  // Reached both after a write and after a refusal for too little left.
  lot->commit();
  return out;
}

// Reads what is left of up to six lots and lets stockCheck judge it. A missing `needed` entry
// counts as 0, a lot number of 0 keeps the slot's default left amount, and a lot past the end
// counts as 0 left. Messages are shown only when a prompter exists, and `labels` is filled only
// when given.
bool VALIDACANTIDADPRODUCTO(data::Store& store, const std::vector<uint32_t>& lots, const std::vector<double>& needed,
                            bool isNew, const QString& table, std::vector<QString>* labels) {
  std::vector<Slot> parts;
  {
    data::OwnCursor lot(store.workspace(), Lot::kName);
    // Lots beyond the sixth are ignored.
    for (size_t i = 0; i < lots.size() && i < 6; ++i) {
      Slot s;
      s.needed = i < needed.size() ? needed[i] : 0;
      if (lots[i] != 0) {
        lot->go(lots[i]);
        s.left = lot->eof() ? 0 : lot->get(Lot::Queda);
      }
      parts.push_back(s);
    }
  }
  const StockCheck check = stockCheck(parts, isNew, table);
  if (labels) labels->assign(check.labels.begin(), check.labels.end());
  if (platform::Prompter* p = store.services().prompter)
    for (const QString& m : check.messages) p->stop(m, data::kAttentionTitle);
  return check.ok;
}

// Acts only for a new record of SUMINIS or APLICA; anything else returns a count of 0 and no
// `tell`.
LoweredLots lowerLots(data::Store& store, const std::vector<uint32_t>& lots, bool isNew, const QString& table,
                      const std::vector<double>& quantities) {
  LoweredLots out;
  if (!isNew) return out;
  const bool supply = table == tableText(tables::SUMINIS::kName);
  if (!supply && table != tableText(tables::APLICA::kName)) return out;
  QStringList done, failed;
  // A supply lowers at most its first lot and an application lowers every lot: a supply with 3
  // lots gives n = 1, and one with none gives 0.
  const size_t n = supply ? std::min<size_t>(1, lots.size()) : lots.size();
  for (size_t i = 0; i < n; ++i) {
    // A missing quantity is passed as 0.
    const double q = i < quantities.size() ? quantities[i] : 0;
    const DecrementResult r = decrementLot(store.workspace(), store.services(), lots[i], q);
    (r.done ? done : failed) << r.line;
    if (r.done) ++out.count;
  }
  platform::Prompter* p = store.services().prompter;
  // The lists and the prompter pointer are captured by value, so the summary can be shown after
  // this function returns.
  out.tell = [p, supply, done, failed] {
    if (p) p->info(decrementSummary(supply, done, failed), supply ? kSupplySummaryTitle : kApplicationSummaryTitle);
  };
  return out;
}

// Returns how many lots were lowered. `tell` is checked first because lowerLots leaves it empty
// when it does nothing.
int RESTACANTIDADPRODUCTO(data::Store& store, const std::vector<uint32_t>& lots, bool isNew, const QString& table,
                          const std::vector<double>& quantities) {
  const LoweredLots l = lowerLots(store, lots, isNew, table, quantities);
  if (l.tell) l.tell();
  return l.count;
}

}  // namespace products
