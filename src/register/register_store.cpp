/*
 * Reads and writes the register's tables. Enclosure rows are read into EnclosureRow values, summed
 * or turned into pick and machine lists. A new treatment entry is built as raw records first and
 * saved in one call while its enclosures are held. Changes of a shown row go through
 * saveChangedFields, which writes only fields whose stored form differs. Whole-day deletions and
 * efficacy changes lock each row of the entry in turn through lockWithRetry. Most reads use their
 * own cursor under a ReadSession, so the caller's cursor keeps its row.
 */
#include "register/register_store.h"

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/totals.h"
#include "platform/core/strings.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"
#include "register/section_support.h"

namespace farmregister {

using platform::db::Cursor;
using platform::db::RowValues;
using Value = platform::expr::Value;
using E = tables::CUADERNO;
using T = tables::CUADER1;
using entry::stop;

namespace {

// Treatment products of the farm edition: the expense concepts of this group.
constexpr platform::db::TagRef kConceptGroupTag = tables::CONCEPTO::Tag::NCODIGO2;
// Used as the scope of the CONCEPTO cursor ordered by the group tag, so only concepts of this
// group reach the non-catalogue pick list.
const std::string kTreatmentConceptGroup = "001";

// Walks the cursor's scope from the top and comes back to the row it was on.
template <typename Fn>
void walk(Cursor& c, Fn fn) {
  // Returns c to its starting row once the walk ends.
  ComeBack back(c);
  // A single read session covers the whole walk rather than one per row.
  const platform::db::ReadSession reading(c.tablePtr());
  for (c.goTop(); !c.eof(); c.skip()) fn(c);
}

// A new entry's rows in parts, each made (its texts encoded) once: what every row shares, what
// each enclosure's rows share, what each product's rows share, and the row's own share.
RowValues headerValues(const TreatmentHeader& h) {
  RowValues row;
  // The campaign field is the key derived from the year, and only the first two characters of
  // objeto are kept.
  row.set(T::CAMPANA, QString::fromStdString(campaignKey(h.year)))
      .set(T::Fecha, h.fecha)
      .set(T::Objeto, h.objeto.left(2))
      .set(T::NifApli, h.nifApli)
      .set(T::CarApli, h.carApli)
      .set(T::NifAse, h.nifAse)
      .set(T::RopoAse, h.ropoAse)
      .set(T::DesEqui, h.desEqui)
      .set(T::CenEqui, h.cenEqui)
      .set(T::Observa, h.observa)
      .set(T::Hora, h.hora)
      .set(T::JustiAl, h.justiAl)
      .set(T::TiMedida, h.tiMedida)
      .set(T::InMedida, h.inMedida)
      .set(T::FeMedida, h.feMedida);
  return row;
}

RowValues targetValues(const EnclosureRow& t) {
  RowValues row;
  entry::identify<T>(row, t);
  // The crop of every treatment row is the enclosure's usoSig.
  row.set(T::Cultivo, t.usoSig)
      .set(T::Superficie, t.superficie)
      .set(T::SuperTra, t.superTra)
      .set(T::SuperCul, t.superCul);
  return row;
}

RowValues productValues(const ProductSlot& p) {
  RowValues row;
  row.set(T::Plaga, p.plaga)
      .set(T::FitoNom, p.nombre)
      .set(T::FitoNum, p.nRegistro)
      .set(T::FitoAct, p.materia)
      .set(T::Eficacia, p.eficacia)
      .set(T::Precio, p.precio);
  return row;
}

RowValues shareValues(const Share& share) {
  RowValues row;
  row.set(T::FitoCan, share.fitoCan)
      .set(T::FitoVol, share.fitoVol)
      .set(T::Importe, share.importe)
      .set(T::LitrosCal, share.litrosCal)
      .set(T::Dosis, share.dosis);
  return row;
}

// The records of the plan's rows back to back, `perEnclosure` rows for each target in turn. A
// value a field cannot hold throws (DbError) before anything is written.
std::string treatmentRecords(Cursor& treatments, const TreatmentHeader& header, const Slots& products,
                             const std::vector<TreatmentRow>& plan, int perEnclosure) {
  // Each record starts as blanks of the table's record length and takes the header fields once;
  // every later step copies this image and overlays its own fields.
  const size_t length = treatments.table().dbf().recordLength();
  std::string base(length, ' ');
  treatments.fill(base, headerValues(header));
  std::vector<RowValues> productRows;
  // Only the first perEnclosure slots get prepared rows; a plan row's slot is 1-based, hence slot
  // - 1 below.
  for (int k = 0; k < perEnclosure; ++k) productRows.push_back(productValues(products[static_cast<size_t>(k)]));
  std::string records, target, rec;
  records.reserve(plan.size() * length);
  for (size_t i = 0; i < plan.size(); ++i) {
    const TreatmentRow& r = plan[i];
    // The plan holds perEnclosure consecutive rows per target, so the target fields are refilled
    // only at the start of each group. With perEnclosure 2, rows 0 and 2 start new targets.
    if (i % static_cast<size_t>(perEnclosure) == 0) {
      target = base;
      treatments.fill(target, targetValues(r.target));
    }
    // Starts from the current target's image and overlays the product part, then the row's own
    // share.
    rec = target;
    treatments.fill(rec, productRows[static_cast<size_t>(r.slot - 1)]);
    treatments.fill(rec, shareValues(r.share));
    // Every record has the same length, so the result can later be sliced per enclosure by offset.
    records += rec;
  }
  return records;
}

bool ask(const platform::Services& s, const QString& text, const QString& title) {
  platform::Prompter* p = s.prompter;
  // Without a prompter the question counts as No.
  return p && p->yesNo(text, title, false);
}

// The record numbers of the entry of the current row of `c`, same campaign and holding only.
// Every section table has CAMPANA, NExplota, Fecha and Hora first, at the positions CUADER1's
// handles name.
std::vector<uint32_t> entryRows(data::Store& store, Cursor& current) {
  // The date-and-hour key scopes the entry tag; rows with the same key but another campaign or
  // holding are filtered out in the loop.
  const std::string key = entryKey(current.date(T::Fecha.name), current.text(T::Hora.name));
  const QString campaign = current.text(T::CAMPANA.name);
  const QString holding = current.text(T::NExplota.name);
  // A cursor of its own, so `current` keeps its row while the entry is scanned.
  data::OwnCursor entry(store.workspace(), current.table().baseName(), kEntryTag);
  entry->setScope(Value::ofChar(key));
  std::vector<uint32_t> out;
  const platform::db::ReadSession reading(entry->tablePtr());
  for (entry->goTop(); !entry->eof(); entry->skip())
    if (entry->text(T::CAMPANA.name) == campaign && entry->text(T::NExplota.name) == holding) out.push_back(entry->recno());
  return out;
}

// Runs `change` on each row of the entry under its lock; stops when the user gives up.
int forEachEntryRow(data::Store& store, Cursor& current, const QString& failure, const std::function<void(Cursor&)>& change) {
  // Record numbers are collected before any change, so deletions made by `change` do not alter
  // which rows get visited.
  const std::vector<uint32_t> rows = entryRows(store, current);
  data::OwnCursor c(store.workspace(), current.table().baseName(), 0);
  int count = 0;
  for (uint32_t recno : rows) {
    c->go(recno);
    if (c->eof()) continue;  // deleted meanwhile by another station
    std::optional<data::SaveLock> lock = lockWithRetry(store.services(), *c, failure);
    // Giving up stops at this row; rows already changed stay changed and are counted.
    if (!lock) break;
    change(*c);
    ++count;
  }
  // Commits whatever was changed, also when the loop stopped early.
  c->commit();
  return count;
}

}  // namespace
// ---------------------------------------------------------------------------------------------

EnclosureRow enclosureRow(Cursor& c) {
  EnclosureRow r;
  // At end of scope a default EnclosureRow is returned.
  if (c.eof()) return r;
  r.recno = c.recno();
  r.identifi = c.get(E::Identifi);
  r.identi2 = c.get(E::Identi2);
  r.nexplota = c.get(E::NExplota);
  r.nparcela = c.get(E::NParcela);
  r.nrecinto = c.get(E::NRecinto);
  r.poligono = c.get(E::Poligono);
  r.parcela = c.get(E::Parcela);
  r.usoSig = c.get(E::UsoSig);
  r.superficie = c.get(E::Superficie);
  r.superTra = c.get(E::SuperTra);
  r.superCul = c.get(E::SuperCul);
  r.plantas = c.get(E::Plantas);
  return r;
}

std::vector<EnclosureRow> enclosureRows(Cursor& c) {
  std::vector<EnclosureRow> rows;
  // Goes through walk, so the caller's cursor comes back to its row.
  walk(c, [&rows](Cursor& x) { rows.push_back(enclosureRow(x)); });
  return rows;
}

std::vector<EnclosureRow> enclosureRows(data::Store& store, int year, const std::string& nexplota) {
  data::OwnCursor c(store.workspace(), E::kName, E::Tag::CUADERNO);
  // Scoped to the campaign key followed by the holding code, on a cursor of its own.
  c->setScope(Value::ofChar(campaignKey(year) + nexplota));
  std::vector<EnclosureRow> rows;
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip()) rows.push_back(enclosureRow(*c));
  return rows;
}

SurfaceTotals surfaceTotals(Cursor& c) {
  SurfaceTotals t;
  // The group row is told by its code's bytes: the walk reads every row of the holding.
  const std::string group = platform::text::encode(kGroupCode);
  walk(c, [&](Cursor& x) {
    // The raw field bytes are trimmed at both ends and compared uppercased with the encoded group
    // code, so no row's text has to be decoded.
    std::string_view id = platform::core::rtrim(x.table().dbf().rawField(x.record(), E::Identifi.index));
    while (!id.empty() && id.front() == ' ') id.remove_prefix(1);
    // Group rows hold the sums of their enclosures (see saveGroupRow), so counting them would add
    // those surfaces a second time.
    if (id.size() == group.size() && platform::core::upperAscii(id) == group) return;
    t.toTreat += x.get(E::SuperTra);
    t.sigpac += x.get(E::Superficie);
  });
  return t;
}

QStringList treatmentPickList(data::Store& store, bool catalogue) {
  // The list always starts with a blank line, even when no product or concept follows.
  QStringList lines{blankPickLine()};
  if (catalogue) {
    using P = tables::PRODUFI;
    Cursor& products = store.cursor(tables::alias::PRODUFI);
    // Walks a cursor of its own in the shared PRODUFI cursor's current order, without moving that
    // cursor.
    data::OwnCursor c(store.workspace(), P::kName, products.order());
    const platform::db::ReadSession reading(c->tablePtr());
    for (c->goTop(); !c->eof(); c->skip())
      lines << pickLine({c->get(P::NRegistro), c->get(P::Concepto), c->get(P::MACTIVA), c->get(P::Objeto), c->get(P::CMXH),
                         c->get(P::LitrosCal), c->get(P::Precio)});
  } else {
    using C = tables::CONCEPTO;
    data::OwnCursor c(store.workspace(), C::kName, kConceptGroupTag);
    c->setScope(Value::ofChar(kTreatmentConceptGroup));
    const platform::db::ReadSession reading(c->tablePtr());
    for (c->goTop(); !c->eof(); c->skip())
      lines << pickLine({c->get(C::NRegistro), c->get(C::Concepto), c->get(C::MACTIVA), c->get(C::Objeto), c->get(C::CMXH),
                         c->get(C::LitrosCal), c->get(C::Precio)});
  }
  return lines;
}

QStringList machineList(Cursor& h) {
  using X = tables::EXPLOTA;
  const std::array<std::pair<const platform::db::Field<QString>*, const platform::db::Field<QString>*>, 12> fields = {{
      {&X::DesEqui1, &X::CenEqui1}, {&X::DesEqui2, &X::CenEqui2}, {&X::DesEqui3, &X::CenEqui3},
      {&X::DesEqui4, &X::CenEqui4}, {&X::DesEqui5, &X::CenEqui5}, {&X::DesEqui6, &X::CenEqui6},
      {&X::DesEqui7, &X::CenEqui7}, {&X::DesEqui8, &X::CenEqui8}, {&X::DesEqui9, &X::CenEqui9},
      {&X::DesEqui10, &X::CenEqui10}, {&X::DesEqui11, &X::CenEqui11}, {&X::DesEqui12, &X::CenEqui12},
  }};
  std::vector<std::pair<QString, QString>> machines;
  // All twelve description and centre pairs are passed on, blank ones included.
  for (const auto& [des, cen] : fields) machines.emplace_back(h.get(*des), h.get(*cen));
  return machineLines(machines);
}
EntryOutcome saveTreatmentEntry(data::Store& store, const TreatmentHeader& header, const Slots& products,
                                const std::vector<uint32_t>& selection) {
  const platform::Services& s = store.services();
  // The checks run in this order before anything is written: the question, the quantities, the
  // selection, the codes, the group conflicts, then building the records; each refusal returns
  // with nothing saved.
  if (!ask(s,
           QStringLiteral("¡¡¡ Atención !!! :\n\n¿ Seguro que quiere añadir ese apunte a todos los recintos seleccionados ?\n "),
           QStringLiteral("Añadir apunte a todos los recintos seleccionados")))
    return {EntryResult::Cancelled};
  // Its result is the number of product slots each enclosure gets (perEnclosure below); zero means
  // no slot has a quantity.
  if (lastSlotWithQuantity(products) == 0) {
    stop(s, kZeroQuantity);
    return {EntryResult::Refused};
  }

  // Order 0 lets readSelected go to the selected enclosures by record number.
  data::OwnCursor enclosures(store.workspace(), E::kName, 0);
  const std::vector<EnclosureRow> targets = entry::readSelected(*enclosures, selection);
  if (targets.empty()) {
    stop(s, QStringLiteral("No hay ningún recinto seleccionado. No se grabará el registro."));
    return {EntryResult::Refused};
  }
  for (const EnclosureRow& t : targets) {
    // Each row is keyed by holding and code, so a target missing either refuses the whole entry.
    if (t.nexplota.trimmed().isEmpty() || t.identifi.trimmed().isEmpty()) {
      stop(s, QStringLiteral("Un recinto seleccionado no tiene explotación o código. No se grabará el registro."));
      return {EntryResult::Refused};
    }
  }
  if (const std::optional<QString> conflict = groupConflict(targets)) {
    stop(s, *conflict);
    return {EntryResult::Refused};
  }

  Cursor& treatments = store.cursor(kTreatments);
  const int perEnclosure = lastSlotWithQuantity(products);
  std::string records;
  try {
    // A value a field cannot hold throws while the records are built, so the refusal comes before
    // any write.
    records = treatmentRecords(treatments, header, products, planTreatment(products, targets), perEnclosure);
  } catch (const platform::db::DbError& e) {
    stop(s, QString::fromUtf8(e.what()) + QStringLiteral("\nNo se grabará el registro."));
    return {EntryResult::Refused};
  }

  // Every enclosure that can be locked is held while the rows of all of them go in as one save.
  EntryOutcome out{EntryResult::Saved};
  // Bytes of one enclosure's rows: target i's rows start at i * block.
  const size_t block = static_cast<size_t>(perEnclosure) * treatments.table().dbf().recordLength();
  entry::HeldEnclosures held(*enclosures, *s.clock, targets);
  std::string toSave;
  toSave.reserve(records.size());
  uint32_t count = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    const entry::HeldEnclosures::Got got = held.take(targets[i].recno);
    // A busy enclosure is reported and skipped; the other enclosures are still saved.
    if (got == entry::HeldEnclosures::Got::Busy) {
      data::saveFailed(s, data::SaveKind::NewRow);
      ++out.skipped;
      continue;
    }
    // An enclosure deleted in the meantime refuses the whole entry, including rows already sliced.
    if (got == entry::HeldEnclosures::Got::Deleted) {
      stop(s, entry::kDeletedMeanwhile);
      return {EntryResult::Refused};
    }
    // Relies on planTreatment keeping the targets' order with perEnclosure rows each, so slice i
    // belongs to target i.
    toSave.append(records, i * block, block);
    count += static_cast<uint32_t>(perEnclosure);
  }
  // Reading of the enclosures ends before the rows are written.
  held.doneReading();
  // rows is set only when saveNewRecords succeeds; otherwise it stays at its initial value.
  if (data::saveNewRecords(s, treatments, toSave, count)) out.rows = static_cast<int>(count);
  held.release();
  enclosures->commit();
  return out;
}

std::optional<data::SaveLock> lockWithRetry(const platform::Services& s, Cursor& c, const QString& failure) {
  // Three lock attempts, each followed by tones and the failure message, come before the question;
  // Yes starts three more.
  constexpr int kRounds = 3;
  for (;;) {
    for (int round = 0; round < kRounds; ++round) {
      data::SaveLock lock(c, data::SaveLock::Record, *s.clock);
      if (lock) return std::optional<data::SaveLock>(std::move(lock));
      data::failureTones(s.sound);
      stop(s, failure);
    }
    if (!ask(s,
             QStringLiteral("Otro puesto mantiene bloqueado el registro.\n¿ Desea intentarlo de nuevo ?\n"
                            "(Si responde No, los registros ya tratados quedan como están.)"),
             QStringLiteral("Registro bloqueado")))
      return std::nullopt;
  }
}

int BORRAMISMODIA(data::Store& store, Cursor& current, const QString& text) {
  // Returns 0 without a current row, -1 when the user answers No, and otherwise the number of rows
  // deleted.
  if (current.eof()) return 0;
  if (!ask(store.services(),
           QStringLiteral("Atención:\n Seguro que quiere eliminar todos los registros de este día: ?\n\n") + text,
           QStringLiteral("Eliminar varios registro")))
    return -1;
  // Each row of the entry is marked deleted under its own lock.
  const int count = forEachEntryRow(store, current, data::kCannotDelete, [](Cursor& c) { c.markDeleted(); });
  if (platform::Prompter* p = store.services().prompter) p->info(deletedMessage(count), QStringLiteral("Información"));
  return count;
}

int modifyEntryEfficacy(data::Store& store, Cursor& current, const QString& title, const QString& efficacy) {
  // Same returns as BORRAMISMODIA, counting changed rows.
  if (current.eof()) return 0;
  if (!ask(store.services(),
           QStringLiteral("Atención:\n Seguro que quiere modificar todos los registros de este día: ?\n\n") + title,
           QStringLiteral("Modificar varios registro")))
    return -1;
  const int count =
      forEachEntryRow(store, current, QStringLiteral("No es posible modificar el registro;inténtelo más tarde, por favor."),
                      [&efficacy](Cursor& c) { c.put(T::Eficacia, efficacy); });
  if (platform::Prompter* p = store.services().prompter) p->info(changedMessage(count), QStringLiteral("Información"));
  return count;
}

bool saveGroupRow(const platform::Services& services, Cursor& current, int year, const RowValues* edited) {
  if (current.eof()) return false;
  const QString letter = current.get(E::Identi2);
  // Sums the rows of current's scope that carry this group letter; walk brings current back to the
  // group row.
  const Sums sums = groupSums(enclosureRows(current), letter);
  // Sums the row's fields cannot hold are said in the user's terms, and nothing is written.
  const QString group = QStringLiteral(" de la agrupación TODAS ") + letter.trimmed();
  // Each sum is checked against its field's capacity; the first misfit stops the save with its
  // message.
  const std::optional<QString> misfits[] = {
      data::totalMisfit(QStringLiteral("La superficie SIGPAC") + group, sums.superficie, E::Superficie, QStringLiteral(" ha")),
      data::totalMisfit(QStringLiteral("La superficie cultivada") + group, sums.superCul, E::SuperCul, QStringLiteral(" ha")),
      data::totalMisfit(QStringLiteral("La superficie a tratar") + group, sums.superTra, E::SuperTra, QStringLiteral(" ha")),
      data::totalMisfit(QStringLiteral("El número de plantas") + group, sums.plantas, E::Plantas, QStringLiteral(" plantas"))};
  for (const std::optional<QString>& misfit : misfits) {
    if (!misfit) continue;
    data::failureTones(services.sound);
    if (services.prompter)
      services.prompter->stop(*misfit + QStringLiteral("\nNo se ha grabado la agrupación: sus recintos suman más de lo que "
                                                      "puede guardar."),
                              data::kAttentionTitle);
    return false;
  }
  // The dialog's values hold only the descriptive fields; identification and sums are ours.
  RowValues row = edited ? *edited : RowValues();
  row.set(E::CAMPANA, QString::fromStdString(campaignKey(year)))
      .set(E::Identifi, kGroupCode)
      .set(E::Identi2, letter)
      .set(E::NExplota, current.get(E::NExplota))
      .set(E::Superficie, sums.superficie)
      .set(E::SuperCul, sums.superCul)
      .set(E::SuperTra, sums.superTra)
      .set(E::Plantas, sums.plantas)
      .set(E::Provincia, current.get(E::Provincia))
      .set(E::Municipio, current.get(E::Municipio));
  // Without dialog values, the descriptive fields of the new group row are copied from the current
  // row.
  if (!edited) {
    row.set(E::Fecha, current.get(E::Fecha))
        .set(E::Localidad, current.get(E::Localidad))
        .set(E::UsoSig1, current.get(E::UsoSig1))
        .set(E::UsoSig, current.get(E::UsoSig))
        .set(E::SecaRi, current.get(E::SecaRi))
        .set(E::AirePro, current.get(E::AirePro))
        .set(E::SisteCer, current.get(E::SisteCer));
  }
  // The group is always written as a new row.
  return data::saveNew(services, current, row);
}

bool saveChangedFields(const platform::Services& services, Cursor& c, const data::ShownRow& shown, const RowValues& row,
                       std::string_view stamp) {
  // Without a shown row there is nothing to compare against, and the save reports failure.
  if (shown.empty()) return false;
  const std::string& before = shown.image();
  const platform::db::Dbf& dbf = c.table().dbf();
  std::vector<std::pair<std::string, Value>> changed;
  bool beyondStamp = false;
  std::string probe, was;
  for (const RowValues::Entry& e : row.entries()) {
    // Compared as the table stores them, the loaded value written back the same way: a figure
    // shown to its field's decimals, or a blank number shown as zero, is no change.
    probe = before;
    // Both sides go through putField: if a field keeps two decimals, a loaded 1.5 and a shown 1.50
    // encode to the same bytes and are skipped.
    dbf.putField(probe, e.index, e.value);
    was = before;
    dbf.putField(was, e.index, dbf.getField(before, e.index));
    if (probe == was) continue;
    if (e.name != stamp) beyondStamp = true;
    changed.emplace_back(std::string(e.name), e.value);
  }
  // When nothing but the stamp differs, success is reported without writing, so a stamp alone
  // never counts as a change.
  if (!beyondStamp) return true;
  // All changed fields, the stamp included, go in one replace.
  return data::saveChange(services, c, shown, [&changed](Cursor& x) { x.replace(changed); });
}

bool saveEnclosureRow(const platform::Services& services, Cursor& enclosures, const data::ShownRow& shown, const RowValues& values) {
  return saveChangedFields(services, enclosures, shown, values);
}

bool saveTreatmentChange(const platform::Services& services, Cursor& treatments, const data::ShownRow& shown, const RowValues& values) {
  return saveChangedFields(services, treatments, shown, values);
}

bool saveAlternative(const platform::Services& services, Cursor& treatments, const data::ShownRow& shown, const QString& justiAl,
                     const QString& tiMedida, const QString& inMedida, platform::text::Date feMedida) {
  return saveChangedFields(services, treatments, shown,
                           RowValues()
                               .set(T::JustiAl, justiAl)
                               .set(T::TiMedida, tiMedida)
                               .set(T::InMedida, inMedida)
                               .set(T::FeMedida, feMedida));
}

double ownEnclosureSuperficie(data::Store& store, Cursor& section) {
  // Returns 0 without a current section row, or when no enclosure matches.
  if (section.eof()) return 0;
  const QString campaign = section.text(T::CAMPANA.name);
  const QString holding = section.text(T::NExplota.name);
  const QString plot = section.text(T::NParcela.name);
  const QString enclosure = section.text(T::NRecinto.name);
  data::OwnCursor c(store.workspace(), E::kName, E::Tag::CUADERNO);
  // The scope value is the joined campaign, holding, plot and enclosure codes, encoded the way the
  // CAMPANA field is.
  c->setScope(RowValues::textValue(campaign + holding + plot + enclosure, E::CAMPANA.name));
  std::optional<double> first;
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip()) {
    // Group rows share blank plot and enclosure codes: the code and letter tell them apart.
    if (c->get(E::Identifi) == section.text(T::Identifi.name) && c->get(E::Identi2) == section.text(T::Identi2.name))
      return c->get(E::Superficie);
    // Falls back to the first row of the scope when none matches both the code and the letter.
    if (!first) first = c->get(E::Superficie);
  }
  return first.value_or(0);
}

}  // namespace farmregister
