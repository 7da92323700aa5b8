#include "holdings/plot_logic.h"

#include <QFileInfo>
#include <algorithm>

#include "data/locks.h"
#include "data/numbering.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/notes_logic.h"
#include "holdings/own_cursor.h"
#include "platform/text/codepage.h"

namespace holdings {

namespace {

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What a new enclosure takes from the plot's last one.
const std::vector<std::string>& lentFields() {
  static const std::vector<std::string> f = {"Fecha",     "Provincia", "Municipio", "Agregado", "Zona",
                                             "Poligono",  "Parcela",   "Localidad", "UsoSig1",  "UsoSig",
                                             "SecaRi",    "AirePro",   "SisteCer"};
  return f;
}

// A row without its number field, which the numbering adds.
data::Row withoutField(const data::Row& row, const std::string& field) {
  data::Row out;
  for (const auto& [name, value] : row.values())
    if (name != field) out.set(name, value);
  return out;
}

}  // namespace

const std::vector<std::string>& plotFields() {
  static const std::vector<std::string> f =
      joined({{"NExplota", "NParcela", "Nombre", "Superficie", "Plantas"}, numbered("Nota", 1, 4),
              {"Latitud", "Longitud", "Concepto1", "Ubicado1", "Concepto2", "Ubicado2", "Concepto3", "Ubicado3"}});
  return f;
}

const std::vector<std::string>& enclosureFields() {
  static const std::vector<std::string> f =
      joined({{"NExplota", "NParcela", "NRecinto", "Identifi", "Identi2", "Fecha", "Provincia", "Municipio", "Agregado",
               "Zona", "Poligono", "Parcela", "Recinto", "Localidad", "Superficie", "SuperTra", "Plantas"},
              numbered("Nota", 1, 4),
              {"Cuaderno", "UsoSig1", "UsoSig", "SecaRi", "AirePro", "SisteCer", "SiAgua"}});
  return f;
}

Fields newPlotFields(data::Store& store, const std::string& nexplota) {
  Fields f = blankFields(store.cursor("PARCELAS"), plotFields());
  at(f, "NExplota") = Value::ofChar(nexplota);
  return f;
}

Fields plotFieldsOf(data::Store& store) { return readFields(store.cursor("PARCELAS"), plotFields()); }

bool savePlot(data::Store& store, Fields& f, bool isNew) {
  platform::db::Cursor& plots = store.cursor("PARCELAS");
  data::Row row = rowOf(f, plotFields());
  if (!isNew) return data::saveChange(store.services(), plots, row);
  const std::optional<QString> number = data::saveNewNumbered(
      store.services(), plots, tables::PARCELAS::NParcela,
      data::NumberScope::plotsOf(data::NumberedTables::of(store), text(f, "NExplota")), withoutField(row, "NParcela"));
  if (!number) return false;
  setText(f, "NParcela", *number);
  retireInheritedNotes(store, {trimmed(f, "NExplota"), number->trimmed()});
  return true;
}

QString folderOf(const QString& path) {
  if (path.trimmed().isEmpty()) return {};
  return QFileInfo(path.trimmed()).path();
}

bool saveLastDocumentFolder(data::Store& store, const QString& folder) {
  platform::db::Cursor& settings = store.cursor("FRECU2");
  const auto& field = settings.table().dbf().fields()[static_cast<size_t>(settings.fieldIndex("RutaDocu"))];
  if (platform::text::encode(folder).size() > field.length) return true;
  if (settings.eof()) settings.goTop();
  return data::saveChange(store.services(), settings, data::Row().set("RutaDocu", folder));
}

Fields newEnclosureFields(data::Store& store, const std::string& nexplota, const std::string& nparcela) {
  Fields f = blankFields(store.cursor("RECINTOS"), enclosureFields());
  at(f, "NExplota") = Value::ofChar(nexplota);
  at(f, "NParcela") = Value::ofChar(nparcela);
  at(f, "Cuaderno") = Value::ofLogical(true);
  OwnCursor last(store.workspace(), "RECINTOS", 1);
  last->setScope(Value::ofChar(nexplota + nparcela));
  last->goBottom();
  if (!last->eof())
    for (const std::string& n : lentFields()) f[n] = last->get(n);
  return f;
}

Fields enclosureFieldsOf(data::Store& store) { return readFields(store.cursor("RECINTOS"), enclosureFields()); }

QString enclosureCode(const QString& holding, const QString& plot, const QString& enclosure) {
  return holding.trimmed() + plot.trimmed() + enclosure.trimmed();
}

bool saveEnclosure(data::Store& store, Fields& f, bool isNew) {
  for (const char* n : {"Agregado", "Zona"})
    if (trimmed(f, n).isEmpty()) setText(f, n, QStringLiteral("0"));
  platform::db::Cursor& enclosures = store.cursor("RECINTOS");
  if (!isNew) {
    setText(f, "Identifi", enclosureCode(text(f, "NExplota"), text(f, "NParcela"), text(f, "NRecinto")));
    return data::saveChange(store.services(), enclosures, rowOf(f, enclosureFields()));
  }
  const std::optional<QString> number = data::saveNewNumbered(
      store.services(), enclosures, tables::RECINTOS::NRecinto,
      data::NumberScope::enclosuresOf(data::NumberedTables::of(store), text(f, "NExplota"), text(f, "NParcela")),
      withoutField(withoutField(rowOf(f, enclosureFields()), "NRecinto"), "Identifi"),
      [&f](data::Row& row, const QString& number) {
        row.set("Identifi", enclosureCode(text(f, "NExplota"), text(f, "NParcela"), number));
      });
  if (!number) return false;
  setText(f, "NRecinto", *number);
  setText(f, "Identifi", enclosureCode(text(f, "NExplota"), text(f, "NParcela"), *number));
  return true;
}

double cultivatedAfterSigpacSurface(double sigpacSurface, double cultivated) {
  return cultivated < 0.0001 ? sigpacSurface : cultivated;
}

}  // namespace holdings
