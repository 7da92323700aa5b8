/*
 * Module state lives in function-local statics made on first use, so every caller shares one copy;
 * the window entry points, the register seeding and the list loaders below all work through the
 * store's open cursors, leaving each on a row the callers expect.
 */
#include "holdings/holdings.h"

#include "data/store.h"
#include "data/tables.h"
#include "holdings/browfincas.h"
#include "holdings/seeding_logic.h"

namespace holdings {

using Value = platform::expr::Value;

// One instance for the process; setSettings overwrites it in place rather than replacing the
// reference.
Settings& settings() {
  static Settings s;
  return s;
}

SharedState& shared() {
  static SharedState s;
  return s;
}

// The closing campaign returned by openHoldingsWindow is dropped here.
void BROWFINCAS(data::Store& store, int campaign, QWidget* parent) { openHoldingsWindow(store, campaign, parent); }

int openHoldingsWindow(data::Store& store, int campaign, QWidget* parent) {
  HoldingsWindow w(store, campaign, parent);
  // exec blocks until the window closes, so campaign() then gives the campaign active at closing.
  w.exec();
  return w.campaign();
}

int COMPRUEBARECINTOS(data::Store& store, int campaign) {
  platform::db::Cursor& holding = store.cursor(tables::alias::EXPLOTA);
  int added = 0;
  // With no positioned holding nothing is seeded and 0 is returned.
  if (!holding.eof())
    added = seedRegisterRows(store.services(), store.cursor(tables::alias::RECINTOS), store.cursor(tables::alias::CUADERNO),
                             campaign, holding.get(tables::EXPLOTA::NExplota));
  platform::db::Cursor& enclosures = store.cursor(tables::alias::RECINTOS);
  enclosures.setOrder(tables::RECINTOS::Tag::RECINTOS);
  // The scope key is the holding number's stored text followed by the positioned plot's stored
  // text, neither trimmed.
  enclosures.setScope(Value::ofChar(holding.get(tables::EXPLOTA::NExplota.name).str +
                                    store.cursor(tables::alias::PARCELAS).get(tables::PARCELAS::NParcela.name).str));
  enclosures.goTop();
  return added;
}

namespace {

QStringList listOf(platform::db::Cursor& c, const platform::db::Field<QString>& code,
                   const platform::db::Field<QString>& name) {
  QStringList out;
  const platform::db::ReadSession reading(c.tablePtr());
  // Each entry is the code as stored, " - ", then the trimmed name; one read session covers the
  // whole walk.
  for (c.goTop(); !c.eof(); c.skip()) out << c.get(code) + QStringLiteral(" - ") + c.trimmed(name);
  c.goTop();
  return out;
}

}  // namespace

void CARGACODIGOS(data::Store& store) {
  platform::db::Cursor& codes = store.cursor(tables::alias::CODIGOS);
  // The code order is set only when the cursor's order is 0; any other order is kept.
  if (codes.order() == 0) codes.setOrder(tables::CODIGOS::Tag::Codigo);
  shared().codigos = listOf(codes, tables::CODIGOS::Codigo, tables::CODIGOS::NomCodigo);
}

void CARGAPROVEEDO(data::Store& store) {
  using S = tables::PROVEEDO;
  platform::db::Cursor& suppliers = store.cursor(tables::alias::PROVEEDO);
  platform::db::Cursor& settingsRow = store.cursor(tables::alias::FRECU2);
  // If FRECU2 stands past its last row, its first row is read instead.
  if (settingsRow.eof()) settingsRow.goTop();
  // ProveOrd 1 orders by code; any other value, 0 included, by name.
  suppliers.setOrder(static_cast<int>(settingsRow.get(tables::FRECU2::ProveOrd)) == 1 ? S::Tag::CODIGO : S::Tag::NOMBRE);
  shared().proveedores = listOf(suppliers, S::Codigo, S::Nombre);
}

}  // namespace holdings
