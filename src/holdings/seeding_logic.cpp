#include "holdings/seeding_logic.h"

#include "data/locks.h"
#include "data/tables.h"
#include "platform/text/codepage.h"

namespace holdings {

using platform::db::Cursor;
using platform::db::RowValues;
using Value = platform::expr::Value;

std::string campaignKey(int campaign) {
  return QString::number(campaign).rightJustified(4, QLatin1Char(' ')).toStdString();
}

namespace {

using R = tables::RECINTOS;
using C = tables::CUADERNO;

Value key(const QString& text) { return Value::ofChar(platform::text::encode(text)); }

// The register row of the enclosure `e` stands on: its fields under the same names (Agregado
// and Zona stay out of the register), the cultivated surface as the campaign's.
RowValues registerRowOf(Cursor& e, const QString& campaign) {
  RowValues row;
  row.set(C::CAMPANA, campaign);
  const auto same = [&row, &e](const auto& to, const auto& from) { row.set(to, e.get(from)); };
  same(C::Fecha, R::Fecha); same(C::NExplota, R::NExplota); same(C::NParcela, R::NParcela);
  same(C::NRecinto, R::NRecinto); same(C::Identifi, R::Identifi); same(C::Identi2, R::Identi2);
  same(C::Provincia, R::Provincia); same(C::Municipio, R::Municipio); same(C::Poligono, R::Poligono);
  same(C::Parcela, R::Parcela); same(C::Recinto, R::Recinto); same(C::Localidad, R::Localidad);
  same(C::Superficie, R::Superficie); same(C::SuperTra, R::SuperTra); same(C::Plantas, R::Plantas);
  same(C::Nota1, R::Nota1); same(C::Nota2, R::Nota2); same(C::Nota3, R::Nota3); same(C::Nota4, R::Nota4);
  same(C::Cuaderno, R::Cuaderno); same(C::UsoSig, R::UsoSig); same(C::UsoSig1, R::UsoSig1);
  same(C::SecaRi, R::SecaRi); same(C::AirePro, R::AirePro); same(C::SisteCer, R::SisteCer);
  same(C::SiAgua, R::SiAgua);
  same(C::SuperCul, R::SuperTra);
  return row;
}

}  // namespace

int seedRegisterRows(const platform::Services& services, Cursor& enclosuresCursor, Cursor& registerCursor,
                     int campaign, const QString& nexplota) {
  const QString year = QString::fromStdString(campaignKey(campaign));
  Cursor enclosures(enclosuresCursor.tablePtr(), "~SIEMBRA" + std::string(R::kName));
  Cursor rows(registerCursor.tablePtr(), "~SIEMBRA" + std::string(C::kName));
  enclosures.setOrder(R::Tag::RECINTOS);
  rows.setOrder(C::Tag::CUADERNO);
  enclosures.setScope(key(nexplota));

  int added = 0;
  // Each row is written (and seen by other stations) as its lock is released; the rows go to
  // disk together at the end, one sync for the campaign rather than one per row. A failure
  // half-way still syncs what was added before it is reported.
  try {
    for (enclosures.goTop(); !enclosures.eof(); enclosures.skip()) {
      if (!enclosures.get(R::Cuaderno)) continue;
      const Value rowKey =
          key(year + enclosures.get(R::NExplota) + enclosures.get(R::NParcela) + enclosures.get(R::NRecinto));
      if (rows.seek(rowKey)) continue;
      const RowValues row = registerRowOf(enclosures, year);

      data::SaveLock lock(rows, data::SaveLock::Append, *services.clock);
      if (!lock) {
        data::saveFailed(services, data::SaveKind::NewRow);
        continue;
      }
      // Another copy may have seeded this enclosure while we waited for the lock.
      if (rows.seek(rowKey)) continue;
      rows.append(row);
      ++added;
    }
  } catch (...) {
    if (added > 0) {
      try {
        rows.commit();
      } catch (...) {
        // The first failure is the one reported.
      }
    }
    throw;
  }
  if (added > 0) rows.commit();
  return added;
}

}  // namespace holdings
