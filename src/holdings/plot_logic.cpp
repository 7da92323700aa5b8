#include "holdings/plot_logic.h"

#include <QFileInfo>
#include <algorithm>

#include "data/locks.h"
#include "data/numbering.h"
#include "data/tables.h"
#include "holdings/notes_logic.h"
#include "platform/text/codepage.h"

namespace holdings {

using P = tables::PARCELAS;
using R = tables::RECINTOS;

namespace {

// What a new enclosure takes from the plot's last one.
const std::vector<std::string>& lentFields() {
  static const std::vector<std::string> f =
      names(R::Fecha, R::Provincia, R::Municipio, R::Agregado, R::Zona, R::Poligono, R::Parcela, R::Localidad,
            R::UsoSig1, R::UsoSig, R::SecaRi, R::AirePro, R::SisteCer);
  return f;
}

// The names without those the numbering writes.
std::vector<std::string> without(std::vector<std::string> names, std::initializer_list<std::string_view> left) {
  std::erase_if(names, [&](const std::string& n) { return std::find(left.begin(), left.end(), n) != left.end(); });
  return names;
}

}  // namespace

const std::vector<std::string>& plotFields() {
  static const std::vector<std::string> f =
      joined({names(P::NExplota, P::NParcela, P::Nombre, P::Superficie, P::Plantas), run(P::Nota1, 4),
              names(P::Latitud, P::Longitud, P::Concepto1, P::Ubicado1, P::Concepto2, P::Ubicado2, P::Concepto3,
                    P::Ubicado3)});
  return f;
}

const std::vector<std::string>& enclosureFields() {
  static const std::vector<std::string> f =
      joined({names(R::NExplota, R::NParcela, R::NRecinto, R::Identifi, R::Identi2, R::Fecha, R::Provincia,
                    R::Municipio, R::Agregado, R::Zona, R::Poligono, R::Parcela, R::Recinto, R::Localidad,
                    R::Superficie, R::SuperTra, R::Plantas),
              run(R::Nota1, 4), names(R::Cuaderno, R::UsoSig1, R::UsoSig, R::SecaRi, R::AirePro, R::SisteCer, R::SiAgua)});
  return f;
}

Fields newPlotFields(platform::db::Cursor& plots, const std::string& nexplota) {
  Fields f = blankFields(plots, plotFields());
  at(f, P::NExplota) = Value::ofChar(nexplota);
  return f;
}

Fields plotFieldsOf(platform::db::Cursor& plots) { return readFields(plots, plotFields()); }

bool savePlot(const Holdings& h, Fields& f, data::ShownRow& shown) {
  platform::db::Cursor& plots = h.parcelas;
  if (!shown.empty()) return data::saveChange(h.services, plots, shown, rowValuesOf(P::kLayout, f, plotFields()));
  const std::optional<QString> number = data::saveNewNumbered(
      h.services, plots, tables::PARCELAS::NParcela,
      data::NumberScope::plotsOf(h.numbered, text(f, P::NExplota)),
      rowValuesOf(P::kLayout, f, without(plotFields(), {P::NParcela.name})));
  if (!number) return false;
  setText(f, P::NParcela, *number);
  shown = data::ShownRow(plots);
  retireInheritedNotes(h, {trimmed(f, P::NExplota), number->trimmed()});
  return true;
}

QString folderOf(const QString& path) {
  if (path.trimmed().isEmpty()) return {};
  return QFileInfo(path.trimmed()).path();
}

bool saveLastDocumentFolder(platform::db::Cursor& settings, const platform::Services& services, const QString& folder) {
  if (platform::text::encode(folder).size() > tables::FRECU2::RutaDocu.width) return true;
  if (settings.eof()) settings.goTop();
  return data::saveFields(services, settings, platform::db::RowValues().set(tables::FRECU2::RutaDocu, folder));
}

Fields newEnclosureFields(platform::db::Cursor& enclosures, const std::string& nexplota, const std::string& nparcela) {
  Fields f = blankFields(enclosures, enclosureFields());
  at(f, R::NExplota) = Value::ofChar(nexplota);
  at(f, R::NParcela) = Value::ofChar(nparcela);
  at(f, R::Cuaderno) = Value::ofLogical(true);
  // A cursor of its own: the window's keeps its row.
  platform::db::Cursor last(enclosures.tablePtr(), "~NUEVORECINTO");
  last.setOrder(R::Tag::RECINTOS);
  last.setScope(Value::ofChar(nexplota + nparcela));
  last.goBottom();
  if (!last.eof())
    for (const std::string& n : lentFields()) f[n] = last.get(n);
  return f;
}

Fields enclosureFieldsOf(platform::db::Cursor& enclosures) { return readFields(enclosures, enclosureFields()); }

QString enclosureCode(const QString& holding, const QString& plot, const QString& enclosure) {
  return holding.trimmed() + plot.trimmed() + enclosure.trimmed();
}

bool saveEnclosure(const Holdings& h, Fields& f, data::ShownRow& shown) {
  for (const auto& n : {R::Agregado, R::Zona})
    if (trimmed(f, n).isEmpty()) setText(f, n, QStringLiteral("0"));
  platform::db::Cursor& enclosures = h.recintos;
  if (!shown.empty()) {
    setText(f, R::Identifi, enclosureCode(text(f, R::NExplota), text(f, R::NParcela), text(f, R::NRecinto)));
    return data::saveChange(h.services, enclosures, shown, rowValuesOf(R::kLayout, f, enclosureFields()));
  }
  const std::optional<QString> number = data::saveNewNumbered(
      h.services, enclosures, tables::RECINTOS::NRecinto,
      data::NumberScope::enclosuresOf(h.numbered, text(f, R::NExplota), text(f, R::NParcela)),
      rowValuesOf(R::kLayout, f, without(enclosureFields(), {R::NRecinto.name, R::Identifi.name})),
      [&f](platform::db::RowValues& row, const QString& number) {
        row.set(R::Identifi, enclosureCode(text(f, R::NExplota), text(f, R::NParcela), number));
      });
  if (!number) return false;
  setText(f, R::NRecinto, *number);
  setText(f, R::Identifi, enclosureCode(text(f, R::NExplota), text(f, R::NParcela), *number));
  shown = data::ShownRow(enclosures);
  return true;
}

double cultivatedAfterSigpacSurface(double sigpacSurface, double cultivated) {
  return cultivated < 0.0001 ? sigpacSurface : cultivated;
}

}  // namespace holdings
