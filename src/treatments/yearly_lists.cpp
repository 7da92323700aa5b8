/*
 * Builds the modal yearly windows over an operator's treatment orders and applications, the yearly
 * summary report of either, and the application book. setUpHeaders puts a grid on the shared
 * ORDENES or APLICA cursor, scopes it to the window's year and wires the cover, summary and export
 * buttons. APLICADESGLOSE adds a lower grid on APLICADE, which ACTUALIZA rescopes whenever the
 * upper grid's row changes or the year is stepped. Place records the shared cursors' order and row
 * before each window opens and puts them back after it closes. The reports read through their own
 * cursors, positioned by an operator-and-year key and narrowed by row conditions.
 */
#include "treatments/yearly_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/own_cursor.h"
#include "data/record.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/dbf.h"
#include "platform/db/table.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/report/column_report.h"
#include "platform/report/painter.h"
#include "platform/text/codepage.h"
#include "products/dialogs.h"
#include "products/window_logic.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui_APLICADES.h"
#include "ui/party_text.h"

namespace treatments {

namespace {

namespace rp = platform::report;
namespace alias = tables::alias;
using platform::db::Cursor;
using platform::expr::Value;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;
using Op = tables::OPERADOR;
using Ord = tables::ORDENES;
using App = tables::APLICA;
using De = tables::APLICADE;

using data::tableText;
using products::yearlist::column;
using products::yearlist::column2;
using products::yearlist::yearText;

// Pads the NIF with trailing blanks to the width of Op::Nif, and cuts it to that width when it is
// longer, so it compares equal to the fixed-width value the rows store.
QString padded(const QString& nif) { return nif.leftJustified(Op::Nif.width, QLatin1Char(' '), true); }

// The header is read as UTF-8 and the picture as Latin-1; an empty picture leaves the field
// unformatted.
GridColumn gridCol(const char* header, std::string_view field, int width, const char* picture = "") {
  GridColumn g = GridColumn::field(QString::fromUtf8(header), std::string(field), width, QString::fromLatin1(picture));
  return g;
}

// The columns take the width the template gives them, or what their texts need when that is more.
void fitColumns(platform::gui::DataGrid* grid) {
  // The template's widths are copied out before fitting starts, so the callback compares against
  // the template and not against widths the fitting has already changed.
  const std::vector<int> wanted = [grid] {
    std::vector<int> w;
    for (int c = 0; c < grid->cursorModel()->columnCount(); ++c) w.push_back(grid->cursorModel()->column(c).width);
    return w;
  }();
  grid->fitColumnsToContents([wanted](int c, int needed) {
    // Example: a template width of 62 with text needing 40 stays 62 (40 + 10 = 50 is smaller),
    // text needing 100 gives 110, and no column goes past 320; a column past the template's list
    // gets -1.
    return c < static_cast<int>(wanted.size()) ? std::min(std::max(wanted[static_cast<size_t>(c)], needed + 10), 320) : -1;
  });
}

// The orders or applications grid of the yearly windows (the applications add the applicator).
template <class T>
std::vector<GridColumn> headerColumns(bool orders) {
  // The number column's footer counts the rows. Orders add the deadline column, label the treated
  // area "Sup.Trat." and stop at "Anotada"; applications label it "Sup.Cult." and end with the
  // applicator.
  std::vector<GridColumn> c = {gridCol(orders ? "Núm.Orden" : "Núm.Tratam.", T::NOrden.name, 62).withFooter(platform::gui::Footer::Count),
                               gridCol("Fecha", T::FOrden.name, 63)};
  if (orders) c.push_back(gridCol("F.Límite", T::FLimite.name, 63));
  c.push_back(gridCol("F.Tratam.", T::Fecha.name, 63));
  c.push_back(gridCol("Sup.SIG.", T::Superficie.name, 48, "999.9999").right());
  c.push_back(gridCol(orders ? "Sup.Trat." : "Sup.Cult.", T::SuperTra.name, 48, "999.9999").right());
  // The columns from here to "Anotada" are the same for orders and applications.
  for (GridColumn g : {gridCol("Núm.", T::NExplota.name, 30), gridCol("Nombre explotación", T::NombreEx.name, 200),
                       gridCol("Cultivo", T::Cultivo.name, 80), gridCol("Num.Recintos", T::NumeRec.name, 60).right(),
                       gridCol("Núm.Productos", T::NumePro.name, 60).right(),
                       gridCol("Importe", T::Importe.name, 82, "@E 99,999.99").right(), gridCol("Anotada", T::Anotar.name, 50)})
    c.push_back(g);
  if (!orders) c.push_back(gridCol("Aplicador", T::NomAplix.name, 200));
  return c;
}

// The yearly window of orders or applications: the grid on `cursor`, scoped to the year, and
// the summary and cover buttons. Returns the window's grid.
template <class T>
platform::gui::DataGrid* setUpHeaders(data::Store& store, products::YearListWindow& w, Cursor& cursor, bool orders) {
  // The model is parented to the window, so it goes when the window is destroyed, and it reads
  // through the store's alias of the same cursor the window scopes.
  auto* model = new platform::gui::CursorModel(store.alias(std::string(cursor.alias())), &w);
  model->setColumns(headerColumns<T>(orders));
  // Text stays black, and the background colour follows each row's Terminar flag.
  model->setRowColors([](const RowView& r) { return RowColors{Qt::black, products::finishedColor(r.logical(T::Terminar.name))}; });
  platform::gui::DataGrid* grid = w.grid();
  grid->setCursorModel(model);
  grid->applyEstilo();
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Any earlier scope is cleared and the ANO order set first, because the year scope that rescope
  // applies is laid on the cursor's current order.
  cursor.clearScope();
  cursor.setOrder(T::Tag::ANO);
  w.rescope(cursor);
  fitColumns(grid);
  w.setParties(products::FILTRAEXPLOTACIONES(store), 71, 10);
  w.findChild<QLabel*>(QStringLiteral("label441"))->setText(QStringLiteral("Filtrar por explotación"));
  auto* const cover = w.findChild<QPushButton*>(QStringLiteral("btnCover"));
  auto* const list = w.findChild<QPushButton*>(QStringLiteral("btnList"));
  // These windows offer neither an amounts list nor a by-product list, so those buttons are
  // hidden.
  w.findChild<QPushButton*>(QStringLiteral("btnAmounts"))->hide();
  w.findChild<QPushButton*>(QStringLiteral("btnByProduct"))->hide();
  // This text travels to the summary, where orderSummaryDocument compares it with the ORDENES
  // table text to choose orders or applications.
  const QString table = tableText(T::kName);
  cover->setToolTip(orders ? QStringLiteral(" Ver/Imprimir portada de la lista de órdenes ")
                           : QStringLiteral(" Ver/Imprimir portada de la lista de tratamientos "));
  list->setToolTip(orders ? QStringLiteral(" Ver/Imprimir lista de órdenes del año seleccionado ")
                          : QStringLiteral(" Ver/Imprimir resumen de tratamientos del año seleccionado "));
  // The clicks pass through onCheckedClick, so the window's fields are checked before each action.
  // The year and the filters are read at the moment of the click, not when the buttons are wired.
  ui::onCheckedClick(cover, [&store, &w, table] { products::IMPRIMEPORTADALISTAORDENES(store, w.year(), table); });
  ui::onCheckedClick(list, [&store, &w, table] { IMPRIMELISTAORDENES(store, table, w.filters()); });
  ui::onCheckedClick(w.findChild<QToolButton*>(QStringLiteral("btnExport")), [&w, grid, table] { w.exportGrid(grid, table); });
  return grid;
}

// A cursor's order and row, put back when the window closes; the scope goes.
struct Place {
  Cursor& c;
  int order;
  uint32_t row;
  // A cursor at end of file records row 0.
  explicit Place(Cursor& cursor) : c(cursor), order(cursor.order()), row(cursor.eof() ? 0 : cursor.recno()) {}
  void restore() {
    c.clearScope();
    c.setOrder(order);
    // Row 0 means no row was positioned, so the cursor goes to the top instead.
    if (row) c.go(row);
    else c.goTop();
  }
};

// The summary of one year for the current operator. `issuer` is the field holding the NIF of the
// operator who issued each row (NifAse for orders, NifApli for applications).
template <class T>
rp::Document summaryDocument(data::Store& store, bool orders, const products::ListFilters& f,
                             const platform::db::Field<QString>& issuer) {
  const products::yearlist::OperatorData op = products::yearlist::currentOperator(store);
  const QString heading =
      orders ? products::operatorHeading(QStringLiteral("Asesor Técnico : "), op.nombre, QStringLiteral("Núm. R.O.P.O. :  "), op.ropo)
             : products::operatorHeading(QStringLiteral("Aplicador : "), op.nombre, QStringLiteral("Núm. Carné :  "), op.ropo);
  const QString title = (orders ? QStringLiteral("RESUMEN DE ÓRDENES DE TRATAMIENTOS FITOSANITARIOS ( Año ")
                                : QStringLiteral("RESUMEN DE APLICACIÓN DE TRATAMIENTOS FITOSANITARIOS ( Año ")) +
                        yearText(f.year) + QStringLiteral(" )");
  rp::ColumnReport r = products::yearlist::report(heading, title, title + QStringLiteral(" - ") + op.nombre, 10);
  // The summary reads through its own cursor on ANOASC, so the shared cursor behind the open
  // window keeps its order, row and scope.
  data::OwnCursor c(store.workspace(), T::kName, T::Tag::ANOASC);
  Cursor& cur = *c;
  const rp::Align centre = rp::Align::Center, right = rp::Align::Right;
  // Text columns handed over as the rows store them, and the printed number made once for each
  // order number: a year's summary lists thousands of rows.
  auto text = [&cur](const platform::db::Field<QString>& field) { return rp::fieldText(cur, field); };
  // The field is captured by value because the returned cell function is called long after
  // `number` has returned.
  auto number = [&cur](const platform::db::Field<double>& field) { return [&cur, field] { return rp::CellValue(cur.get(field)); }; };
  const rp::CellFn printed =
      rp::sameBytesCell(cur, {T::NOrden.index}, [&cur] { return rp::CellValue(products::printedOrderNumber(cur.get(T::NOrden))); });
  // Orders lead with order date, order number and treatment date; applications lead only with
  // operation date and treatment number, each a little wider.
  if (orders) {
    r.columns = {column(QStringLiteral("Fecha de "), QStringLiteral("la orden"), [&cur] { return rp::CellValue(cur.get(T::FOrden)); }, 8, centre),
                 column(QStringLiteral("Número de"), QStringLiteral("la orden"), printed, 8, centre),
                 column(QStringLiteral("Fecha del "), QStringLiteral("tratamiento"), [&cur] { return rp::CellValue(cur.get(T::Fecha)); }, 8, centre)};
  } else {
    r.columns = {column(QStringLiteral("Fecha de la "), QStringLiteral("operación"), [&cur] { return rp::CellValue(cur.get(T::FOrden)); }, 9, centre),
                 column(QStringLiteral("Número de"), QStringLiteral("tratamiento"), printed, 9, centre)};
  }
  for (rp::Column& k : std::vector<rp::Column>{
           column(QString(), QStringLiteral("Nombre de la explotación"), text(T::NombreEx), 32),
           column(QStringLiteral("NIF o CIF"), QStringLiteral("explotación"), text(T::NifEx), 8),
           column(QString(), QStringLiteral("Cultivo"), text(T::Cultivo), 10),
           column(QStringLiteral("Superficie"), QStringLiteral("SIGPAC"), number(T::Superficie), 7, right, QStringLiteral("@E 999.9999")),
           column(QStringLiteral("Superficie"), QStringLiteral("Tratada"), number(T::SuperTra), 7, right, QStringLiteral("@E 999.9999")),
           column(QStringLiteral("Número "), QStringLiteral("Recintos"), text(T::NumeRec), 7, centre),
           column(QStringLiteral("Número "), QStringLiteral("Productos"), text(T::NumePro), 7, centre)})
    r.columns.push_back(std::move(k));
  // With amounts, each row prints the sum of its six amount fields and the report keeps running
  // totals and a boxed grand total. Example: 12.50 in Importe1, 3.00 in Importe2 and zero in the
  // rest print 15.50.
  if (f.withAmounts) {
    r.columns.push_back(column(QString(), QStringLiteral("Importe"),
                            [&cur] {
                              double sum = 0;
                              for (const auto& field : {T::Importe1, T::Importe2, T::Importe3, T::Importe4, T::Importe5, T::Importe6})
                                sum += cur.get(field);
                              return rp::CellValue(sum);
                            },
                            8, right, QStringLiteral("@E 99,999.99"), true));
    r.runningTotals = true;
    r.boxedGrandTotal = true;
  }
  const QString key = padded(op.nif), year = yearText(f.year);
  // Puts the cursor on the first ANOASC row for the operator's NIF and the year, where the rows
  // below start reading.
  cur.seek(products::operatorYearKey(op.nif, f.year), true);
  // The holding's tax number is only read when the summary is of one holding.
  r.rowCondition = [&cur, f, oneParty = !f.party.trimmed().isEmpty()] {
    return f.selects(cur.get(T::FOrden), oneParty ? cur.trimmed(T::NifEx) : QString());
  };
  // Rows are read from the seek position under this test: the issuer field must equal the padded
  // NIF and the order number must begin with the year's text.
  return r.build(rp::cursorRows(cur, [&cur, key, year, issuer] { return cur.get(issuer) == key && cur.get(T::NOrden).left(4) == year; }));
}

}  // namespace

// Any table text other than that of ORDENES produces the applications summary.
rp::Document orderSummaryDocument(data::Store& store, const QString& table, const products::ListFilters& f) {
  return table == tableText(Ord::kName) ? summaryDocument<Ord>(store, true, f, Ord::NifAse)
                                        : summaryDocument<App>(store, false, f, App::NifApli);
}

void IMPRIMELISTAORDENES(data::Store& store, const QString& table, const products::ListFilters& f) {
  // The document is built and previewed inside ui::guarded, with the store's services.
  ui::guarded(store.services(), [&] { products::yearlist::preview(store, orderSummaryDocument(store, table, f)); });
}

namespace {

// The book's report over its rows, handed to the preview: the first page shows as soon as it is
// laid out, the rest come while the window is open.
void previewApplicationBook(data::Store& store, int year, bool byProduct, rp::PrintOutput& out) {
  const products::yearlist::OperatorData op = products::yearlist::currentOperator(store);
  const QString title = QStringLiteral("REGISTRO DE APLICACIÓN DE PRODUCTOS FITOSANITARIOS ( Año ") + yearText(year) + QStringLiteral(" )");
  rp::ColumnReport r = products::yearlist::report(
      products::operatorHeading(QStringLiteral("Aplicador : "), op.nombre, QStringLiteral("Núm. Carné :  "), op.ropo), title,
      QStringLiteral("REGISTRO DE APLICACIÓN DE DE PRODUCTOS FITOSANITARIOS ( Año ") + yearText(year) + QStringLiteral(" ) - ") + op.nombre,
      9);
  // By product, rows come in the NIFOPER2 order, so that rows sharing a registration number and
  // lot sit together for the grouping below.
  data::OwnCursor c(store.workspace(), De::kName, byProduct ? De::Tag::NIFOPER2 : De::Tag::NIFOPER);
  Cursor& cur = *c;
  const rp::Align centre = rp::Align::Center, right = rp::Align::Right;
  auto text = [&cur](const platform::db::Field<QString>& field) { return rp::fieldText(cur, field); };
  // Each column2 prints two values in one column. The sameBytesCell values are rebuilt only when
  // the bytes of the listed fields change from one row to the next.
  r.columns = {
      column2(QStringLiteral("Fecha oper."), QStringLiteral("Núm.tratam."), [&cur] { return rp::CellValue(cur.get(De::FOrden)); },
           rp::sameBytesCell(cur, {De::NOrden.index},
                             [&cur] { return rp::CellValue(products::printedOrderNumber(cur.get(De::NOrden))); }),
           8, centre),
      column2(QStringLiteral("Nombre comercial"), QStringLiteral("Núm.Reg/Clas.Toxic."), text(De::FitoNom),
           rp::sameBytesCell(cur, {De::FitoNum.index, De::FitoToxi.index},
                             [&cur] { return rp::CellValue(cur.get(De::FitoNum) + QStringLiteral("     -     ") + cur.get(De::FitoToxi)); }),
           13),
      column(QStringLiteral("Número"), QStringLiteral("de Lote"), text(De::Lote), 10, centre),
      column(QStringLiteral("Cantidad"), QStringLiteral("Kgr./Lts."), [&cur] { return rp::CellValue(cur.get(De::FitoCan)); }, 5, right,
          QStringLiteral("@E 999,999.99"), byProduct),
      column(QStringLiteral("Dosis Hª."), QStringLiteral("Kgr./Lts."), [&cur] { return rp::CellValue(cur.get(De::Dosis)); }, 5, right,
          QStringLiteral("@E 999,999.99")),
      column(QStringLiteral("Maquinaria"), QStringLiteral("Aplicación"), text(De::DesEqui), 9, right),
      column(QString(), QStringLiteral("Prov."), text(De::Provin), 3, centre),
      column(QString(), QStringLiteral("Mun."), text(De::Municipio), 3, centre),
      column(QString(), QStringLiteral("Pol."), text(De::Poligono), 3, centre),
      column(QString(), QStringLiteral("Par."), text(De::Parcela), 3, centre),
      column(QString(), QStringLiteral("Rec."), text(De::Recinto), 3, centre),
      column2(QStringLiteral("Nombre Contratante "), QStringLiteral("N.I.F. Contratante"), text(De::NombreEx),
           rp::sameBytesCell(cur, {De::NifEx.index}, [&cur] { return rp::CellValue(cur.trimmed(De::NifEx)); }), 22),
      column2(QStringLiteral("Domicilio Contratante"), QStringLiteral("Cód.Postal - Localidad - Provincia"), text(De::Domicilio),
           rp::sameBytesCell(cur, {De::Cpostal.index, De::Localidad.index, De::Provincia.index},
                             [&cur] {
                               return rp::CellValue(
                                   ui::placeText(cur.get(De::Cpostal), cur.get(De::Localidad), cur.get(De::Provincia)));
                             }),
           22),
      column2(QStringLiteral("Cultivo "), QStringLiteral("Objeto/Plaga"), text(De::Cultivo), text(De::Plaga), 11)};
  // By product, the rows are grouped on registration number plus lot. Each group's header names
  // the product, the lot, the purchase date and the seller, and only in this mode is the quantity
  // column totalled.
  if (byProduct) {
    rp::Group g;
    g.key = rp::sameBytesText(cur, {De::FitoNum.index, De::Lote.index}, [&cur] { return cur.get(De::FitoNum) + cur.get(De::Lote); });
    g.header = [&cur](const QString&) {
      return QStringLiteral(" Producto : ") + cur.trimmed(De::FitoNom) + QStringLiteral(" - ") + cur.get(De::FitoNum) +
             QStringLiteral("   Lote :  ") + cur.get(De::Lote) + QStringLiteral("  Adquirido el ") + cur.get(De::FechaAd).toText() +
             products::yearlist::seller(cur.get(De::NombreAd), cur.get(De::NifAd));
    };
    // The printed label's leading blanks only pushed it towards the quantity column.
    g.footer = [](const QString&) { return QStringLiteral("Total.............."); };
    r.groups = {g};
    r.groupFont = products::yearlist::groupFont();
    r.totalFont = products::yearlist::groupFont();
  }
  // The book has no grand total, with or without groups.
  r.grandTotal = false;
  // The tag's key picks the operator's rows of the year; the same test on the fields keeps out
  // any row whose key the index's collation only takes as equal. The tax number is compared as
  // the rows store it rather than decoded on every row, when its bytes read back as itself.
  const QString key = padded(op.nif);
  const platform::text::CodePage cp = cur.table().dbf().codePage();
  std::string stored;
  // Example: a NIF holding a character the table's code page cannot encode, or one that does not
  // decode back to the same text, is compared decoded on every row.
  if (!platform::text::encode(key, cp, stored) || platform::text::decode(stored, cp) != key)
    r.rowCondition = [&cur, key, year] { return cur.get(De::NifOper) == key && cur.get(De::FOrden).year() == year; };
  else
    r.rowCondition = [&cur, stored, year] {
      return cur.table().dbf().rawField(cur.record(), De::NifOper.index) == stored && cur.get(De::FOrden).year() == year;
    };
  // The rows come from the chosen tag at the operator-and-year key, and the row condition above is
  // then applied to each of them.
  r.preview(rp::taggedRows(cur, (byProduct ? De::Tag::NIFOPER2 : De::Tag::NIFOPER).number, products::operatorYearKey(op.nif, year)), out);
}

}  // namespace

// When the services have no print output, nothing is built or shown.
void IMPRIMELIBROAPLICA(data::Store& store, int year, bool byProduct) {
  ui::guarded(store.services(), [&] {
    if (rp::PrintOutput* out = store.services().print) previewApplicationBook(store, year, byProduct, *out);
  });
}

// The scope key is the padded operator NIF, then the year of the application's FOrden, then its
// NOrden, then its Hora.
void ACTUALIZA(data::Store& store, platform::gui::DataGrid* breakdown) {
  Cursor& a = store.cursor(alias::APLICA);
  Cursor& d = store.cursor(alias::APLICADE);
  const QString nif = padded(products::yearlist::currentOperator(store).nif);
  // The order is set to NIFOPER before the scope, because the scope key follows that tag's layout.
  d.setOrder(De::Tag::NIFOPER);
  // No application positioned: a key no breakdown row has.
  const QString key = a.eof() ? nif + QStringLiteral("0000")
                              : nif + yearText(a.get(App::FOrden).year()) + a.get(App::NOrden) + a.get(App::Hora);
  d.setScope(platform::db::RowValues::textValue(key, Op::Nif.name));
  d.goTop();
  // With no grid given, only the APLICADE cursor is moved.
  if (breakdown) {
    breakdown->refresh();
    breakdown->scrollToTop();
  }
}

// ORDENES is a shared cursor, so its place is saved before the window scopes it and restored once
// the modal loop ends.
void ORDENESTODAS(data::Store& store, int year, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    Cursor& orders = store.cursor(alias::ORDENES);
    Place place(orders);
    const products::yearlist::OperatorData op = products::yearlist::currentOperator(store);
    products::YearListWindow w(store, year, parent);
    w.setWindowTitle(QStringLiteral("Todas las órdenes de tratamiento del Asesor Técnico ") + op.nif + QStringLiteral(" - ") + op.nombre);
    w.setHeading(QStringLiteral("ÓRDENES DE TRATAMIENTOS FITOSANITARIOS del año "));
    setUpHeaders<Ord>(store, w, orders, true);
    w.exec();
    place.restore();
  });
}

// Both shared cursors are saved here, since the window rescopes APLICA by year and ACTUALIZA
// rescopes APLICADE to the positioned application.
void APLICADESGLOSE(data::Store& store, int year, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    Cursor& apps = store.cursor(alias::APLICA);
    Cursor& breakdown = store.cursor(alias::APLICADE);
    Place appsPlace(apps), breakdownPlace(breakdown);
    const products::yearlist::OperatorData op = products::yearlist::currentOperator(store);
    products::YearListWindow w(store, year, parent);
    w.setWindowTitle(QStringLiteral("Todos los tratamientos del Aplicador ") + op.nif + QStringLiteral(" - ") + op.nombre);
    w.setHeading(QStringLiteral("APLICACIÓN TRATAMIENTOS FITOSANITARIOS del año "));
    // The generated panel holds the breakdown grid and its book and exit buttons, and is added to
    // the window beneath the applications grid.
    Ui::APLICADES lower;
    auto* panel = new QWidget(&w);
    lower.setupUi(panel);
    w.addPanel(panel);
    platform::gui::DataGrid* grid = setUpHeaders<App>(store, w, apps, false);

    // This model is parented to the window as well, and reads APLICADE through the store's alias,
    // the same cursor that ACTUALIZA scopes.
    auto* model = new platform::gui::CursorModel(store.alias(std::string(alias::APLICADE.name)), &w);
    const platform::gui::Footer sum = platform::gui::Footer::Sum;
    model->setColumns({gridCol("Núm.Tratam.", De::NOrden.name, 62).withFooter(platform::gui::Footer::Count),
                       gridCol("Fecha", De::FOrden.name, 63), gridCol("Nombre Co.", De::FitoNom.name, 85),
                       gridCol("Núm.Reg.", De::FitoNum.name, 48), gridCol("Lote", De::Lote.name, 85),
                       gridCol("Tox.", De::FitoToxi.name, 25), gridCol("Cantidad", De::FitoCan.name, 50, "@E 99,999.99").right().withFooter(sum),
                       gridCol("Dosis", De::Dosis.name, 50).right(), gridCol("Equipo Aplic.", De::DesEqui.name, 80),
                       gridCol("Superf.Tra", De::SuperTra.name, 50, "999.9999").right(), gridCol("Provinc.", De::Provin.name, 30),
                       gridCol("Munic.", De::Municipio.name, 30), gridCol("Políg.", De::Poligono.name, 30),
                       gridCol("Parc.", De::Parcela.name, 30), gridCol("Recin.", De::Recinto.name, 30),
                       gridCol("Parte Contratante", De::NombreEx.name, 150), gridCol("Cultivo", De::Cultivo.name, 80),
                       gridCol("Objeto", De::Plaga.name, 80), gridCol("Importe", De::Importe.name, 50, "@E 99,999.99").right().withFooter(sum)});
    // The row colours alternate between two greens by row parity, which sets the breakdown apart
    // from the applications grid above it.
    model->setRowColors([](const RowView& r) {
      return RowColors{Qt::black, r.row() % 2 == 0 ? QColor(198, 255, 198) : QColor(232, 255, 232)};
    });
    platform::gui::DataGrid* lowerGrid = lower.breakdownGrid;
    lowerGrid->setCursorModel(model);
    lowerGrid->applyEstilo();
    lowerGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    lowerGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each refresh runs inside ui::guarded, so a failure while rescoping goes through the store's
    // services and does not leave the signal handler.
    auto refreshBreakdown = [&store, lowerGrid] { ui::guarded(store.services(), [&] { ACTUALIZA(store, lowerGrid); }); };
    // The breakdown follows the upper grid's current row, and is rebuilt when the year is stepped
    // because the positioned application changes then.
    QObject::connect(grid, &platform::gui::DataGrid::rowChanged, &w, refreshBreakdown);
    w.onYearStepped(refreshBreakdown);
    for (QPushButton* b : {lower.btnBook, lower.btnBookByProduct}) b->setIcon(products::buttonIcon(QStringLiteral("IMPRIMIR"), 18));
    lower.btnExitLower->setIcon(products::buttonIcon(QStringLiteral("SALIR"), 18));
    // These lambdas capture the locals by reference; that holds because w.exec() does not return
    // until the window closes.
    ui::onCheckedClick(lower.btnBook, [&] { IMPRIMELIBROAPLICA(store, w.year(), false); });
    ui::onCheckedClick(lower.btnBookByProduct, [&] { IMPRIMELIBROAPLICA(store, w.year(), true); });
    QObject::connect(lower.btnExitLower, &QPushButton::clicked, &w, &QDialog::accept);
    // The first refresh comes before fitting, so the column widths are measured on the rows of the
    // positioned application.
    refreshBreakdown();
    fitColumns(lowerGrid);
    w.resize(1180, 760);
    w.exec();
    // Both cursors are restored only after the modal loop has ended.
    appsPlace.restore();
    breakdownPlace.restore();
  });
}

}  // namespace treatments
