#include "register/register_store.h"

#include "data/locks.h"
#include "data/store.h"
#include "platform/db/error.h"

namespace farmregister {

using platform::db::Cursor;
using Value = platform::expr::Value;

OwnCursor::OwnCursor(platform::db::Workspace& ws, const std::string& table, int order) : ws_(ws), selected_(ws.selected()) {
  static unsigned serial = 0;
  alias_ = "~REG" + table + std::to_string(++serial);
  cursor_ = &ws_.open(alias_, table, platform::db::OpenMode::Shared);
  cursor_->setOrder(order);
  ws_.select(selected_);
}

OwnCursor::~OwnCursor() {
  try {
    ws_.close(alias_);
  } catch (...) {
  }
  ws_.select(selected_);
}

namespace {

// Walks the cursor's scope from the top and comes back to the row it was on.
template <typename Fn>
void walk(Cursor& c, Fn fn) {
  const bool wasEof = c.eof();
  const uint32_t at = c.recno();
  for (c.goTop(); !c.eof(); c.skip()) fn(c);
  if (wasEof) c.goTop();
  else c.go(at);
}

Target targetOf(Cursor& c) {
  Target t;
  t.recno = c.recno();
  t.identifi = c.text("Identifi");
  t.identi2 = c.text("Identi2");
  t.nexplota = c.text("NExplota");
  t.nparcela = c.text("NParcela");
  t.nrecinto = c.text("NRecinto");
  t.usoSig = c.text("UsoSig");
  t.superficie = c.num("Superficie");
  t.superTra = c.num("SuperTra");
  t.superCul = c.num("SuperCul");
  return t;
}

data::Row treatmentRow(const TreatmentHeader& h, const TreatmentRow& r) {
  data::Row row;
  row.set("CAMPANA", QString::fromStdString(campaignKey(h.year)))
      .set("Fecha", h.fecha)
      .set("Identifi", r.target.identifi)
      .set("Identi2", r.target.identi2)
      .set("NExplota", r.target.nexplota)
      .set("NParcela", r.target.nparcela)
      .set("NRecinto", r.target.nrecinto)
      .set("Objeto", h.objeto.left(2))
      .set("Cultivo", r.target.usoSig)
      .set("NifApli", h.nifApli)
      .set("CarApli", h.carApli)
      .set("NifAse", h.nifAse)
      .set("RopoAse", h.ropoAse)
      .set("DesEqui", h.desEqui)
      .set("CenEqui", h.cenEqui)
      .set("Observa", h.observa)
      .set("Hora", h.hora)
      .set("Plaga", r.product.plaga)
      .set("FitoNom", r.product.nombre)
      .set("FitoNum", r.product.nRegistro)
      .set("FitoAct", r.product.materia)
      .set("Eficacia", r.product.eficacia)
      .set("Precio", r.product.precio)
      .set("Superficie", r.target.superficie)
      .set("SuperTra", r.target.superTra)
      .set("SuperCul", r.target.superCul)
      .set("FitoCan", r.share.fitoCan)
      .set("FitoVol", r.share.fitoVol)
      .set("Importe", r.share.importe)
      .set("LitrosCal", r.share.litrosCal)
      .set("Dosis", r.share.dosis)
      .set("JustiAl", h.justiAl)
      .set("TiMedida", h.tiMedida)
      .set("InMedida", h.inMedida)
      .set("FeMedida", h.feMedida);
  return row;
}

// Puts every value into a scratch record: the table's own refusal of a value that does not fit,
// before anything is written.
void checkFits(platform::db::Table& table, const data::Row& row) {
  const platform::db::Dbf& dbf = table.dbf();
  std::string scratch = dbf.blankRecord();
  for (const auto& [field, value] : row.values()) dbf.putField(scratch, dbf.fieldIndex(field), value);
}

void stop(data::Store& store, const QString& text) {
  if (platform::Prompter* p = store.services().prompter) p->stop(text, data::kAttentionTitle);
}

bool ask(data::Store& store, const QString& text, const QString& title) {
  platform::Prompter* p = store.services().prompter;
  return p && p->yesNo(text, title, false);
}

// The record numbers of the entry of the current row of `c`, same campaign and holding only.
std::vector<uint32_t> entryRows(data::Store& store, Cursor& current) {
  const std::string key = entryKey(current.date("Fecha"), current.text("Hora"));
  const std::string campaign = current.get("CAMPANA").str;
  const std::string holding = current.get("NExplota").str;
  OwnCursor entry(store.workspace(), current.table().baseName(), kEntryTag);
  entry->setScope(Value::ofChar(key));
  std::vector<uint32_t> out;
  for (entry->goTop(); !entry->eof(); entry->skip())
    if (entry->get("CAMPANA").str == campaign && entry->get("NExplota").str == holding) out.push_back(entry->recno());
  return out;
}

// Runs `change` on each row of the entry under its lock; stops when the user gives up.
int forEachEntryRow(data::Store& store, Cursor& current, const QString& failure, const std::function<void(Cursor&)>& change) {
  const std::vector<uint32_t> rows = entryRows(store, current);
  OwnCursor c(store.workspace(), current.table().baseName(), 0);
  int count = 0;
  for (uint32_t recno : rows) {
    c->go(recno);
    if (c->eof()) continue;  // deleted meanwhile by another station
    if (!lockWithRetry(store, *c, failure)) break;
    try {
      change(*c);
    } catch (...) {
      c->unlock();
      throw;
    }
    c->unlock();
    ++count;
  }
  c->commit();
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

EnclosureRow enclosureRow(Cursor& c) {
  EnclosureRow r;
  if (c.eof()) return r;
  r.recno = c.recno();
  r.identifi = c.text("Identifi");
  r.identi2 = c.text("Identi2");
  r.poligono = c.text("Poligono");
  r.parcela = c.text("Parcela");
  r.usoSig = c.text("UsoSig");
  r.superficie = c.num("Superficie");
  r.superTra = c.num("SuperTra");
  r.superCul = c.num("SuperCul");
  r.plantas = c.num("Plantas");
  return r;
}

std::vector<EnclosureRow> enclosureRows(Cursor& c) {
  std::vector<EnclosureRow> rows;
  walk(c, [&rows](Cursor& x) { rows.push_back(enclosureRow(x)); });
  return rows;
}

std::vector<EnclosureRow> enclosureRows(data::Store& store, int year, const std::string& nexplota) {
  OwnCursor c(store.workspace(), kEnclosures, 1);
  c->setScope(Value::ofChar(campaignKey(year) + nexplota));
  std::vector<EnclosureRow> rows;
  for (c->goTop(); !c->eof(); c->skip()) rows.push_back(enclosureRow(*c));
  return rows;
}

QStringList treatmentPickList(data::Store& store, bool catalogue) {
  QStringList lines{blankPickLine()};
  auto add = [&lines](Cursor& c) {
    lines << pickLine({c.text("NRegistro"), c.text("Concepto"), c.text("MACTIVA"), c.text("Objeto"), c.num("CMXH"),
                       c.num("LitrosCal"), c.num("Precio")});
  };
  if (catalogue) {
    Cursor& products = store.cursor("PRODUFI");
    OwnCursor c(store.workspace(), "PRODUFI", products.order());
    for (c->goTop(); !c->eof(); c->skip()) add(*c);
  } else {
    OwnCursor c(store.workspace(), "CONCEPTO", 2);
    c->setScope(Value::ofChar("001"));
    for (c->goTop(); !c->eof(); c->skip()) add(*c);
  }
  return lines;
}

QStringList machineList(data::Store& store) {
  Cursor& h = store.cursor(kHoldings);
  std::vector<std::pair<QString, QString>> machines;
  for (int i = 1; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    machines.emplace_back(h.text("DesEqui" + n), h.text("CenEqui" + n));
  }
  return machineLines(machines);
}

EntryOutcome saveTreatmentEntry(data::Store& store, const TreatmentHeader& header, const Slots& products,
                                const std::vector<uint32_t>& selection) {
  const platform::Services& s = store.services();
  if (!ask(store,
           QStringLiteral("¡¡¡ Atención !!! :\n\n¿ Seguro que quiere añadir ese apunte a todos los recintos seleccionados ?\n "),
           QStringLiteral("Añadir apunte a todos los recintos seleccionados")))
    return {EntryResult::Cancelled};
  if (lastSlotWithQuantity(products) == 0) {
    stop(store, kZeroQuantity);
    return {EntryResult::Refused};
  }

  OwnCursor enclosures(store.workspace(), kEnclosures, 0);
  std::vector<Target> targets;
  std::vector<EnclosureRow> chosen;
  for (uint32_t recno : selection) {
    enclosures->go(recno);
    if (enclosures->eof()) continue;  // a row deleted meanwhile
    targets.push_back(targetOf(*enclosures));
    chosen.push_back(enclosureRow(*enclosures));
  }
  if (targets.empty()) {
    stop(store, QStringLiteral("No hay ningún recinto seleccionado. No se grabará el registro."));
    return {EntryResult::Refused};
  }
  for (const Target& t : targets) {
    if (t.nexplota.trimmed().isEmpty() || t.identifi.trimmed().isEmpty()) {
      stop(store, QStringLiteral("Un recinto seleccionado no tiene explotación o código. No se grabará el registro."));
      return {EntryResult::Refused};
    }
  }
  if (const std::optional<QString> conflict = groupConflict(chosen)) {
    stop(store, *conflict);
    return {EntryResult::Refused};
  }

  Cursor& treatments = store.cursor(kTreatments);
  const std::vector<TreatmentRow> plan = planTreatment(products, targets);
  std::vector<data::Row> rows;
  rows.reserve(plan.size());
  try {
    for (const TreatmentRow& r : plan) {
      rows.push_back(treatmentRow(header, r));
      checkFits(treatments.table(), rows.back());
    }
  } catch (const platform::db::DbError& e) {
    stop(store, QString::fromUtf8(e.what()) + QStringLiteral("\nNo se grabará el registro."));
    return {EntryResult::Refused};
  }

  EntryOutcome out{EntryResult::Saved};
  const int perEnclosure = lastSlotWithQuantity(products);
  size_t next = 0;
  for (const Target& t : targets) {
    enclosures->go(t.recno);
    if (!data::RECLOCK(*enclosures, *s.clock, data::kLockSeconds)) {
      data::saveFailed(s, data::SaveKind::NewRow);
      ++out.skipped;
      next += static_cast<size_t>(perEnclosure);
      continue;
    }
    try {
      for (int k = 0; k < perEnclosure; ++k, ++next)
        if (data::saveNew(s, treatments, rows[next])) ++out.rows;
    } catch (...) {
      enclosures->unlock();
      throw;
    }
    enclosures->unlock();
  }
  enclosures->commit();
  return out;
}

bool lockWithRetry(data::Store& store, Cursor& c, const QString& failure) {
  const platform::Services& s = store.services();
  constexpr int kRounds = 3;
  for (;;) {
    for (int round = 0; round < kRounds; ++round) {
      if (data::RECLOCK(c, *s.clock, data::kLockSeconds)) return true;
      data::failureTones(s.sound);
      stop(store, failure);
    }
    if (!ask(store,
             QStringLiteral("Otro puesto mantiene bloqueado el registro.\n¿ Desea intentarlo de nuevo ?\n"
                            "(Si responde No, los registros ya tratados quedan como están.)"),
             QStringLiteral("Registro bloqueado")))
      return false;
  }
}

int BORRAMISMODIA(data::Store& store, std::string_view alias, const QString& text) {
  Cursor& current = store.cursor(alias);
  if (current.eof()) return 0;
  if (!ask(store,
           QStringLiteral("Atención:\n Seguro que quiere eliminar todos los registros de este día: ?\n\n") + text,
           QStringLiteral("Eliminar varios registro")))
    return -1;
  const int count = forEachEntryRow(store, current, data::kCannotDelete, [](Cursor& c) { c.markDeleted(); });
  if (platform::Prompter* p = store.services().prompter) p->info(deletedMessage(count), QStringLiteral("Información"));
  return count;
}

int modifyEntryEfficacy(data::Store& store, const QString& title, const QString& efficacy) {
  Cursor& current = store.cursor(kTreatments);
  if (current.eof()) return 0;
  if (!ask(store, QStringLiteral("Atención:\n Seguro que quiere modificar todos los registros de este día: ?\n\n") + title,
           QStringLiteral("Modificar varios registro")))
    return -1;
  const int count =
      forEachEntryRow(store, current, QStringLiteral("No es posible modificar el registro;inténtelo más tarde, por favor."),
                      [&efficacy](Cursor& c) { c.put("Eficacia", efficacy); });
  if (platform::Prompter* p = store.services().prompter) p->info(changedMessage(count), QStringLiteral("Información"));
  return count;
}

bool saveGroupRow(data::Store& store, int year) {
  Cursor& current = store.cursor(kEnclosures);
  if (current.eof()) return false;
  const QString letter = current.text("Identi2");
  const Sums sums = groupSums(enclosureRows(current), letter);
  data::Row row;
  row.set("CAMPANA", QString::fromStdString(campaignKey(year)))
      .set("Identifi", kGroupCode)
      .set("Identi2", letter)
      .set("NExplota", current.get("NExplota"))
      .set("Superficie", sums.superficie)
      .set("SuperCul", sums.superCul)
      .set("SuperTra", sums.superTra)
      .set("Plantas", sums.plantas);
  for (const char* f : {"Provincia", "Municipio", "Fecha", "Localidad", "UsoSig1", "UsoSig", "SecaRi", "AirePro", "SisteCer"})
    row.set(f, current.get(f));
  return data::saveNew(store.services(), current, row);
}

}  // namespace farmregister
