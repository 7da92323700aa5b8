/*
 * Builds three printed listings as framed column reports: the plots and the enclosures under the
 * current holding, and all holdings. Each listing walks its own cursor from the top through
 * `listing()`, which is the shared page setup. The cell functions read the walked cursor's current
 * row, so each evaluation gives the value of the row the report is on. The IMPRE* entry points
 * pass a builder to `show()`, which previews the document or reports a failure.
 */
#include "holdings/listings.h"

#include <functional>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/report/column_report.h"
#include "platform/report/painter.h"
#include "ui/imprimir.h"

namespace holdings {

namespace {

namespace rp = platform::report;
namespace al = tables::alias;
using platform::db::Cursor;
using platform::db::Field;
using rp::Align;
using rp::CellValue;
using rp::Column;
using X = tables::EXPLOTA;
using P = tables::PARCELAS;
using R = tables::RECINTOS;

// Display pictures for the number columns: four decimals, and thousands separators with no
// decimals.
const QString kFourDecimals = QStringLiteral("@E 999.9999");
const QString kThousands = QStringLiteral("@E 999,999");

// The lambda holds the cursor by reference and copies the field. Each call therefore reads
// whatever row the walk has reached.
rp::CellFn text(Cursor& c, const Field<QString>& f) {
  return [&c, f]() -> CellValue { return c.trimmed(f); };
}
rp::CellFn number(Cursor& c, const Field<double>& f) {
  return [&c, f]() -> CellValue { return c.get(f); };
}

// The common page of the three: Arial 10, the title on the left, framed cells, page numbers.
rp::Document listing(data::Store& store, Cursor& walked, const QString& document, const QString& title,
                     const QString& header, std::vector<Column> columns) {
  // The document is declared outside the block so that the `ListPosition` ends right after the
  // build, before EXPLOTA becomes the selected work area.
  rp::Document doc;
  {
    ui::ListPosition back(store, walked);
    rp::ColumnReport report;
    report.name = document;
    report.headerLines.push_back({header, rp::Font::arial(10), Align::Left});
    report.titleLines.push_back({title, rp::Font::arial(10), Align::Left});
    report.footerLines.push_back(rp::pageFooter());
    report.cellFrames = true;
    report.columns = std::move(columns);
    // The report walks the whole table from its first row in the cursor's current order.
    walked.goTop();
    doc = report.build(rp::cursorRows(walked));
  }
  store.workspace().select(al::EXPLOTA.name);
  return doc;
}

QString holdingName(data::Store& store) {
  Cursor& h = store.cursor(al::EXPLOTA);
  // At end of file there is no current holding, so the header line is empty.
  return h.eof() ? QString() : h.trimmed(X::Nombre);
}

// Builds and previews one listing. A `std::exception` thrown while building or previewing becomes
// a stop message with its text, and no preview is shown.
void show(data::Store& store, const std::function<rp::Document(data::Store&)>& build) {
  const platform::Services& s = store.services();
  try {
    const rp::Document doc = build(store);
    if (s.print) s.print->preview(doc);
  } catch (const std::exception& e) {
    if (s.prompter) s.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

}  // namespace

rp::Document plotListing(data::Store& store) {
  Cursor& c = store.cursor(al::PARCELAS);
  return listing(store, c, QStringLiteral("Listado de Parcelas"), QStringLiteral("Listado de parcelas"),
                 holdingName(store),
                 {Column::of(QStringLiteral("Núm."), text(c, P::NParcela), 5),
                  Column::of(QStringLiteral("Nombre parcela o finca"), text(c, P::Nombre), 30),
                  Column::of(QStringLiteral("Superf.Cult."), number(c, P::Superficie), 9, Align::Right, kFourDecimals, true),
                  Column::of(QStringLiteral("Plantas"), number(c, P::Plantas), 9, Align::Right, kThousands, true),
                  Column::of(QStringLiteral("Observaciones 1"), text(c, P::Nota1), 30),
                  Column::of(QStringLiteral("Observaciones 2"), text(c, P::Nota2), 30)});
}

rp::Document enclosureListing(data::Store& store) {
  Cursor& plot = store.cursor(al::PARCELAS);
  // The plot's name is read before the RECINTOS walk starts and is used in the title.
  const QString plotName = plot.eof() ? QString() : plot.trimmed(P::Nombre);
  Cursor& c = store.cursor(al::RECINTOS);
  return listing(store, c, QStringLiteral("Listado de Recintos"), QStringLiteral("Listado de recintos de la parcela ") + plotName,
                 holdingName(store),
                 {Column::of(QStringLiteral("Código"), text(c, R::Identifi), 3, Align::Center),
                  Column::of(QStringLiteral("Provincia"), text(c, R::Provincia), 6, Align::Center),
                  Column::of(QStringLiteral("Municipio"), text(c, R::Municipio), 6, Align::Center),
                  Column::of(QStringLiteral("Localidad"), text(c, R::Localidad), 20),
                  Column::of(QStringLiteral("Políg."), text(c, R::Poligono), 5, Align::Center),
                  Column::of(QStringLiteral("Parcela"), text(c, R::Parcela), 5, Align::Center),
                  Column::of(QStringLiteral("Recinto"), text(c, R::Recinto), 5, Align::Center),
                  Column::of(QStringLiteral("Superf.SIGPAC"), number(c, R::Superficie), 10, Align::Right, kFourDecimals, true),
                  Column::of(QStringLiteral("Superf.Cultiv."), number(c, R::SuperTra), 10, Align::Right, kFourDecimals, true),
                  Column::of(QStringLiteral("Plantas"), number(c, R::Plantas), 6, Align::Right, kThousands, true)});
}

rp::Document holdingsListing(data::Store& store) {
  Cursor& c = store.cursor(al::EXPLOTA);
  // Each holdings column has two title lines and one or two data lines stacked in the same cell
  // width.
  auto lines = [](QStringList titles, std::vector<rp::CellFn> data, int width) {
    return Column::lines(std::move(titles), std::move(data), width);
  };
  // This column is built apart because it needs right alignment, the four-decimal picture and the
  // last argument `true`, none of which the `lines` helper passes on.
  Column surface = Column::lines({QStringLiteral("Superficie"), QStringLiteral("Cultivada")}, {number(c, X::Superficie)}, 9,
                                 Align::Right, kFourDecimals, true);
  return listing(store, c, QStringLiteral("Listado de Explotaciones"), QStringLiteral("Listado de Explotaciones"), QString(),
                 {lines({QStringLiteral("Núm."), QString()}, {text(c, X::NExplota)}, 5),
                  lines({QStringLiteral("Nombre explotación"), QStringLiteral("Nombre representante")},
                        {text(c, X::Nombre), text(c, X::NombreRe)}, 28),
                  lines({QStringLiteral("Nombre asesor 1"), QStringLiteral("Nombre aplicador 1")},
                        {text(c, X::NomAse1), text(c, X::NomApli1)}, 25),
                  surface,
                  lines({QStringLiteral("Asesoramiento"), QStringLiteral("en G.I.P")},
                        {[&c]() -> CellValue { return c.get(X::NoExenta) ? QStringLiteral("SI") : QString(); }}, 10)});
}

// Entry points: each one previews its listing through `show`.
void IMPREPAR(data::Store& store) { show(store, plotListing); }
void IMPREREC(data::Store& store) { show(store, enclosureListing); }
void IMPREEXPLOTA(data::Store& store) { show(store, holdingsListing); }

}  // namespace holdings
