/*
 * Holds the data side of plot and enclosure records: which fields each copy carries, how a blank
 * or existing copy is filled, and how it is written. Saving a plot also writes the owning
 * holding's surface and plant totals in the same save, under a lock on the holding's row. The
 * whole save is refused when the new totals would not fit the holding's fields. Deleting a plot
 * and writeHoldingTotals recompute the same totals. Most lookups go through cursors of their own,
 * named with "~", so the cursors the windows use keep their rows. New plots and enclosures get
 * their numbers from data::saveNewNumbered.
 */
#include "holdings/plot_logic.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/numbering.h"
#include "data/totals.h"
#include "data/tables.h"
#include "holdings/notes_logic.h"
#include "platform/text/codepage.h"
#include "platform/text/rounding.h"

namespace holdings {

using P = tables::PARCELAS;
using R = tables::RECINTOS;
using X = tables::EXPLOTA;

namespace {

struct PlotTotals {
  double surface = 0;
  double plants = 0;
};

// What the holding's plots add up to, read now; the plot `replaced` (0: none) counted with the
// values `instead` (a new plot: counted besides them).
PlotTotals plotTotals(const Holdings& h, const std::string& nexplota, uint32_t replaced = 0,
                      const PlotTotals* instead = nullptr) {
  platform::db::Cursor plots(h.parcelas.tablePtr(), "~TOTALESPARCELAS");
  plots.setOrder(P::Tag::PARCELAS);
  plots.setScope(Value::ofChar(nexplota));
  PlotTotals t;
  const platform::db::ReadSession reading(plots.tablePtr());
  for (plots.goTop(); !plots.eof(); plots.skip()) {
    if (plots.recno() == replaced) continue;
    t.surface += plots.get(P::Superficie);
    t.plants += plots.get(P::Plantas);
  }
  if (instead) {
    t.surface += instead->surface;
    t.plants += instead->plants;
  }
  // Four decimals and whole plants at most: the sums are those decimal values.
  t.surface = platform::text::roundHalfAway(t.surface, 4);
  t.plants = platform::text::roundHalfAway(t.plants, 0);
  return t;
}

// The message when the totals cannot be stored in the holding's row.
std::optional<QString> totalsMisfit(const PlotTotals& t) {
  // The surface is checked first, and only the first total that does not fit is reported. Gives
  // nullopt when both fit.
  if (auto m = data::totalMisfit(QStringLiteral("La superficie total de la explotación"), t.surface, X::Superficie,
                                 QStringLiteral(" ha")))
    return m;
  return data::totalMisfit(QStringLiteral("El número total de plantas de la explotación"), t.plants, X::Plantas,
                           QStringLiteral(" plantas"));
}

// The failure tones always play, and the message appears only when a prompter exists.
void refuse(const platform::Services& services, const QString& message) {
  data::failureTones(services.sound);
  if (services.prompter) services.prompter->stop(message, data::kAttentionTitle);
}

// Only the two total columns are written, and the rest of the holding's row is left alone.
platform::db::RowValues totalsRow(const PlotTotals& t) {
  return platform::db::RowValues().set(X::Superficie, t.surface).set(X::Plantas, t.plants);
}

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

// The fields a plot copy carries. A change writes exactly these, and a new plot writes them all
// except its number.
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

// The plot number stays blank here because savePlot has it assigned by numbering.
Fields newPlotFields(platform::db::Cursor& plots, const std::string& nexplota) {
  Fields f = blankFields(plots, plotFields());
  at(f, P::NExplota) = Value::ofChar(nexplota);
  return f;
}

Fields plotFieldsOf(platform::db::Cursor& plots) { return readFields(plots, plotFields()); }

bool savePlot(const Holdings& h, Fields& f, data::ShownRow& shown) {
  const std::string nexplota = at(f, P::NExplota).str;
  // The holding's row, through a cursor of its own: the window's keeps its row and filter.
  platform::db::Cursor holding(h.explota.tablePtr(), "~EXPLOTACIONPARCELA");
  // Reuses the window's holding row when it is this plot's holding, and otherwise seeks the
  // holding by number. If no holding is found, there is no lock, no totals check and no totals
  // write.
  if (!h.explota.eof() && h.explota.get(X::NExplota.name).str == nexplota) {
    holding.go(h.explota.recno());
  } else {
    holding.setOrder(X::Tag::NEXPLOTA);
    holding.seek(Value::ofChar(nexplota));
  }
  // Held until the totals are written, so no other station's plot change comes in between.
  std::optional<data::SaveLock> lock;
  if (!holding.eof()) {
    lock.emplace(holding, data::SaveLock::Record, *h.services.clock);
    if (!*lock) {
      data::saveFailed(h.services, shown.empty() ? data::SaveKind::NewRow : data::SaveKind::Change);
      return false;
    }
    // The totals are checked against the copy's values before anything is written, so a refusal
    // leaves every table as it was.
    const PlotTotals plot{number(f, P::Superficie), number(f, P::Plantas)};
    if (const std::optional<QString> misfit = totalsMisfit(plotTotals(h, nexplota, shown.recno(), &plot))) {
      refuse(h.services, *misfit + QStringLiteral("\nNo se ha grabado nada: corrija la superficie o las plantas de la parcela."));
      return false;
    }
  }

  // The plot and its holding's totals are one save; a changed plot's row is locked first.
  platform::db::Cursor& plots = h.parcelas;
  // An empty shown row means a new plot, which is also why the totals check above counts it
  // besides the stored plots.
  const data::SaveKind kind = shown.empty() ? data::SaveKind::NewRow : data::SaveKind::Change;
  std::optional<data::SaveLock> rowLock;
  if (!data::lockShownRow(h.services, plots, shown, kind, rowLock)) return false;
  // The plot table, and the holding when there is one, are written as one save that counts only
  // after commit.
  data::ActionSave save(h.services, {&plots, holding.eof() ? nullptr : &holding});
  if (!save) {
    data::saveFailed(h.services, kind);
    return false;
  }
  std::optional<QString> number;
  if (!shown.empty()) {
    if (!data::saveChange(h.services, plots, shown, rowValuesOf(P::kLayout, f, plotFields()))) return false;
  } else {
    // The number is assigned within the holding, which is why NParcela is left out of the values
    // written.
    number = data::saveNewNumbered(h.services, plots, tables::PARCELAS::NParcela,
                                   data::NumberScope::plotsOf(h.numbered, text(f, P::NExplota)),
                                   rowValuesOf(P::kLayout, f, without(plotFields(), {P::NParcela.name})));
    if (!number) return false;
  }
  // Recomputed from the table, because the plot row written above already carries the new values.
  // The holding's lock is still held at this point.
  if (!holding.eof()) data::saveFields(h.services, holding, totalsRow(plotTotals(h, nexplota)));
  save.commit();
  // After commit, the copy gets its number and shown points at the new row, so a second save
  // changes that row instead of adding one.
  if (number) {
    setText(f, P::NParcela, *number);
    shown = data::ShownRow(plots);
    retireInheritedNotes(h, {trimmed(f, P::NExplota), number->trimmed()});
  }
  return true;
}

data::DeleteOutcome deletePlot(data::Store& store, const QString& description) {
  const Holdings h(store);
  // With no positioned plot there is nothing to delete.
  if (h.parcelas.eof()) return data::DeleteOutcome::Cancelled;
  const std::string nexplota = h.parcelas.get(P::NExplota.name).str;
  // The holding's row, through a cursor of its own: the window's keeps its row and filter.
  platform::db::Cursor holding(h.explota.tablePtr(), "~BORRAPARCELA");
  holding.setOrder(X::Tag::NEXPLOTA);
  holding.seek(Value::ofChar(nexplota));
  data::AlsoWritten totals;
  if (!holding.eof())
    totals = {&holding, [&h, &nexplota](platform::db::Cursor& c) {
                // Fewer plots add up to less: totals the row held before still fit.
                const PlotTotals t = plotTotals(h, nexplota);
                if (!totalsMisfit(t)) c.replace(totalsRow(t));
              }};
  // The totals callback captures h and nexplota by reference, which is valid only until
  // BORRAREGISTRO returns. When the recomputed totals do not fit, the holding's row keeps its old
  // ones.
  return data::BORRAREGISTRO(store, tables::alias::PARCELAS.name, description, totals);
}

// Works on the window's holding cursor and its current row, and gives false with no row. The lock
// is held until the totals are written. Totals that do not fit leave the row untouched.
bool writeHoldingTotals(const Holdings& h) {
  platform::db::Cursor& holding = h.explota;
  if (holding.eof()) return false;
  data::SaveLock lock(holding, data::SaveLock::Record, *h.services.clock);
  if (!lock) {
    data::saveFailed(h.services, data::SaveKind::Change);
    return false;
  }
  const PlotTotals t = plotTotals(h, holding.get(X::NExplota.name).str);
  if (const std::optional<QString> misfit = totalsMisfit(t)) {
    refuse(h.services, *misfit + QStringLiteral("\nLa explotación conserva sus totales anteriores: corrija la superficie o las "
                                                "plantas de sus parcelas."));
    return false;
  }
  return data::saveFields(h.services, holding, totalsRow(t));
}

// A blank path gives an empty folder. Otherwise "C:/docs/a.pdf" gives "C:/docs", and a bare name
// such as "a.pdf" gives "." as QFileInfo::path does.
QString folderOf(const QString& path) {
  if (path.trimmed().isEmpty()) return {};
  return QFileInfo(path.trimmed()).path();
}

bool saveLastDocumentFolder(platform::db::Cursor& settings, const platform::Services& services, const QString& folder) {
  // A folder too long for the settings field is not written, and the call still returns true.
  if (platform::text::encode(folder).size() > tables::FRECU2::RutaDocu.width) return true;
  // With the settings cursor off its rows, it moves to the first one before writing.
  if (settings.eof()) settings.goTop();
  return data::saveFields(services, settings, platform::db::RowValues().set(tables::FRECU2::RutaDocu, folder));
}

Fields newEnclosureFields(platform::db::Cursor& enclosures, const std::string& nexplota, const std::string& nparcela) {
  Fields f = blankFields(enclosures, enclosureFields());
  at(f, R::NExplota) = Value::ofChar(nexplota);
  at(f, R::NParcela) = Value::ofChar(nparcela);
  // A new enclosure is marked for the notebook field by default.
  at(f, R::Cuaderno) = Value::ofLogical(true);
  // A cursor of its own: the window's keeps its row.
  platform::db::Cursor last(enclosures.tablePtr(), "~NUEVORECINTO");
  last.setOrder(R::Tag::RECINTOS);
  // The scope is the holding and plot numbers joined as one key. goBottom then lands on the plot's
  // last enclosure in that order, and with none the copy stays blank.
  last.setScope(Value::ofChar(nexplota + nparcela));
  last.goBottom();
  if (!last.eof())
    for (const std::string& n : lentFields()) f[n] = last.get(n);
  return f;
}

Fields enclosureFieldsOf(platform::db::Cursor& enclosures) { return readFields(enclosures, enclosureFields()); }

// Each part is trimmed before joining, so holding " 12", plot " 3 " and enclosure "4" give "1234".
QString enclosureCode(const QString& holding, const QString& plot, const QString& enclosure) {
  return holding.trimmed() + plot.trimmed() + enclosure.trimmed();
}

bool saveEnclosure(const Holdings& h, Fields& f, data::ShownRow& shown) {
  // A blank Agregado or Zona is stored as "0".
  for (const auto& n : {R::Agregado, R::Zona})
    if (trimmed(f, n).isEmpty()) setText(f, n, QStringLiteral("0"));
  platform::db::Cursor& enclosures = h.recintos;
  if (!shown.empty()) {
    // A change rebuilds the code from the current numbers before writing, so the code always
    // matches them.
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
  // The copy gets the new number and code, and shown points at the new row, so a later save
  // changes it.
  setText(f, R::NRecinto, *number);
  setText(f, R::Identifi, enclosureCode(text(f, R::NExplota), text(f, R::NParcela), *number));
  shown = data::ShownRow(enclosures);
  return true;
}

double cultivatedAfterSigpacSurface(double sigpacSurface, double cultivated) {
  // Anything below 0.0001, the smallest value four decimals can hold, counts as empty and takes
  // the SIGPAC surface. A negative value does too. So (2.5, 0) gives 2.5 and (2.5, 1.2) gives 1.2.
  return cultivated < 0.0001 ? sigpacSurface : cultivated;
}

}  // namespace holdings
