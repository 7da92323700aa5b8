#include "holdings/holdings.h"

#include "data/store.h"
#include "data/tables.h"
#include "holdings/browfincas.h"
#include "holdings/seeding_logic.h"

namespace holdings {

using Value = platform::expr::Value;

Settings& settings() {
  static Settings s;
  return s;
}

SharedState& shared() {
  static SharedState s;
  return s;
}

void BROWFINCAS(data::Store& store, int campaign, QWidget* parent) { openHoldingsWindow(store, campaign, parent); }

int openHoldingsWindow(data::Store& store, int campaign, QWidget* parent) {
  HoldingsWindow w(store, campaign, parent);
  w.exec();
  return w.campaign();
}

int COMPRUEBARECINTOS(data::Store& store, int campaign) {
  platform::db::Cursor& holding = store.cursor("EXPLOTA");
  int added = 0;
  if (!holding.eof())
    added = seedRegisterRows(store.services(), store.cursor(tables::alias::RECINTOS), store.cursor(tables::alias::CUADERNO),
                             campaign, holding.get(tables::EXPLOTA::NExplota));
  platform::db::Cursor& enclosures = store.cursor("RECINTOS");
  enclosures.setOrder(1);
  enclosures.setScope(Value::ofChar(holding.get("NExplota").str + store.cursor("PARCELAS").get("NParcela").str));
  enclosures.goTop();
  return added;
}

namespace {

QStringList listOf(platform::db::Cursor& c, std::string_view nameField) {
  QStringList out;
  for (c.goTop(); !c.eof(); c.skip()) out << c.text("Codigo") + QStringLiteral(" - ") + c.trimmed(nameField);
  c.goTop();
  return out;
}

}  // namespace

void CARGACODIGOS(data::Store& store) {
  platform::db::Cursor& codes = store.cursor("CODIGOS");
  if (codes.order() == 0) codes.setOrder(1);
  shared().codigos = listOf(codes, "NomCodigo");
}

void CARGAPROVEEDO(data::Store& store) {
  platform::db::Cursor& suppliers = store.cursor("PROVEEDO");
  platform::db::Cursor& settingsRow = store.cursor("FRECU2");
  if (settingsRow.eof()) settingsRow.goTop();
  suppliers.setOrder(static_cast<int>(settingsRow.num("ProveOrd")) == 1 ? 1 : 2);
  shared().proveedores = listOf(suppliers, "Nombre");
}

}  // namespace holdings
