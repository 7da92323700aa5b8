#include "holdings/seeding_logic.h"

#include <QString>

#include "data/locks.h"
#include "data/store.h"
#include "holdings/own_cursor.h"

namespace holdings {

using Value = platform::expr::Value;

std::string campaignKey(int campaign) {
  return QString::number(campaign).rightJustified(4, QLatin1Char(' ')).toStdString();
}

int seedRegisterRows(data::Store& store, int campaign, const std::string& nexplota) {
  const platform::Services& s = store.services();
  const std::string year = campaignKey(campaign);
  OwnCursor enclosures(store.workspace(), "RECINTOS", 1);
  OwnCursor rows(store.workspace(), "CUADERNO", 1);
  enclosures->setScope(Value::ofChar(nexplota));

  // Fields copied under the same name; Agregado and Zona stay out of the register.
  static const char* const kCopied[] = {
      "Fecha",     "NExplota", "NParcela", "NRecinto", "Identifi", "Identi2", "Provincia", "Municipio",
      "Poligono",  "Parcela",  "Recinto",  "Localidad", "Superficie", "SuperTra", "Plantas", "Nota1",
      "Nota2",     "Nota3",    "Nota4",    "Cuaderno", "UsoSig",   "UsoSig1", "SecaRi",    "AirePro",
      "SisteCer",  "SiAgua"};

  int added = 0;
  platform::db::Table& table = rows->table();
  for (enclosures->goTop(); !enclosures->eof(); enclosures->skip()) {
    if (!enclosures->logical("Cuaderno")) continue;
    const std::string key = year + enclosures->get("NExplota").str + enclosures->get("NParcela").str +
                            enclosures->get("NRecinto").str;
    if (rows->seek(Value::ofChar(key))) continue;

    data::Row row;
    row.set("CAMPANA", Value::ofChar(year));
    for (const char* f : kCopied) row.set(f, enclosures->get(f));
    row.set("SuperCul", enclosures->get("SuperTra"));

    if (!data::lockAppendTimed(table, *s.clock, data::kLockSeconds)) {
      data::saveFailed(s, data::SaveKind::NewRow);
      continue;
    }
    // Another copy may have seeded this enclosure while we waited for the lock.
    bool appended = false;
    try {
      if (!rows->seek(Value::ofChar(key))) {
        rows->append(row.values());
        rows->commit();
        appended = true;
      }
    } catch (...) {
      table.unlockHeader();
      throw;
    }
    table.unlockHeader();
    if (appended) ++added;
  }
  return added;
}

}  // namespace holdings
