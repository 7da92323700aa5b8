/*
 * Builds the yearly lists of lots and supplies for the operator shown in OPERADOR, and the window
 * that browses them. One template builds each list from shared column and report helpers. A layout
 * callable then either turns it into a document or sends it to the print preview. Each list reads
 * through its own private cursor, limited to the operator's tax number and the year. ADQUISITODAS
 * opens the window on the table's shown cursor and clears that cursor's scope for the grid. When
 * the window closes, it restores the cursor's order and scopes it to the operator again.
 */
#include "products/registers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "platform/report/column_report.h"
#include "platform/report/page_printer.h"
#include "platform/report/painter.h"
#include "platform/text/codepage.h"
#include "products/columns.h"
#include "products/copies.h"
#include "products/dialogs.h"
#include "products/lot_logic.h"
#include "products/products.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/tget.h"
#include "ui_ORDENESTO.h"
#include "ui/party_text.h"

namespace products {

namespace {

namespace rp = platform::report;
namespace alias = tables::alias;
using platform::db::Cursor;
using platform::expr::Value;
using platform::gui::GridColumn;
using platform::text::Date;
using Op = tables::OPERADOR;
using Lot = tables::ADQUISI;
using Sup = tables::SUMINIS;
using Hold = tables::EXPLOTA;

const QColor kYearPane(255, 255, 150);

using yearlist::OperatorData;
using yearlist::currentOperator;
using yearlist::yearText;
using yearlist::preview;

// Only the name of the lot table counts as lots. The callers below handle every other name as the
// supply register.
bool isLots(const QString& table) { return table == tableText(Lot::kName); }

// "Aplicador : ..." for the lots of an applicator, "Operador : ..." otherwise.
QString registerHeading(const OperatorData& op, bool lots) {
  // The applicator title and card label are used only when lots are listed and the operator is of
  // type "2". Every other case uses the operator title and the register-number label.
  return lots && op.tipo == QLatin1String("2")
             ? operatorHeading(QStringLiteral("Aplicador : "), op.nombre, QStringLiteral("Núm. Carné :  "), op.ropo)
             : operatorHeading(QStringLiteral("Operador : "), op.nombre, QStringLiteral("Núm. R.O.P.O. :  "), op.ropo);
}

const QString kQty = QStringLiteral("@E 999,999.99");

// The operator's rows of the year on `tag`: every tag the registers walk begins with the tax
// number and the year, and a year's records are read in file order, each block once.
rp::RowSource yearRows(Cursor& c, int tag, const QString& nif, int year) {
  // The key is the tax number, padded to its field width, followed by the four-digit year. Only
  // the operator's rows of that year match the prefix on the tag.
  return rp::taggedRows(c, tag, operatorYearKey(nif, year));
}

// The party columns of both registers: name, tax number and register number; address.
template <class T>
std::vector<rp::Column> partyColumns(Cursor& c, bool lots, int width) {
  // The same T fields hold the other party of the operation: the seller for lots and the buyer for
  // supplies. Only the headings change.
  const QString who = lots ? QStringLiteral("Suministrador") : QStringLiteral("Comprador");
  return {yearlist::column2(QStringLiteral("Nombre ") + who + QLatin1Char(' '),
               lots ? QStringLiteral("N.I.F. o C.I.F.  -  Núm.  R.O.P.O.") : QStringLiteral("N.I.F. o C.I.F.  -  Núm.  Carné"),
               rp::fieldText(c, T::Nombre),
               rp::sameBytesCell(c, {T::Nif.index, T::RopoSumi.index},
                                 [&c] {
                                   return rp::CellValue(ui::joinParts(c.trimmed(T::Nif), QStringLiteral("  -  "), c.trimmed(T::RopoSumi)));
                                 }),
               width),
          yearlist::column2(QStringLiteral("Domicilio ") + who, QStringLiteral("Cód.Postal - Localidad - Provincia"),
               rp::fieldText(c, T::Domicilio),
               rp::sameBytesCell(c, {T::Cpostal.index, T::Localidad.index, T::Provincia.index},
                                 [&c] { return rp::CellValue(ui::placeText(c.get(T::Cpostal), c.get(T::Localidad), c.get(T::Provincia))); }),
               width)};
}

// Lays a listing out into a document (what the tests and the sheets take).
const auto asDocument = [](const rp::ColumnReport& r, rp::RowSource rows) { return r.build(std::move(rows)); };
// Shown as it is laid out: the first page at once, the rest while the preview is open.
auto asPreview(data::Store& store) {
  // The preview takes the rows itself and nothing is built for the caller. The 0 only gives both
  // layouts a return value. Without a print service, nothing is shown.
  return [&store](const rp::ColumnReport& r, rp::RowSource rows) {
    if (rp::PrintOutput* out = store.services().print) r.preview(std::move(rows), *out);
    return 0;
  };
}

// Lays out the year's register of T and returns what lay makes of the report and its rows. When
// byProduct is set, the supplies are read in NIFOPER3 order and grouped by product and lot.
// Otherwise the NIFOPER2 order is used.
template <class T, class Lay>
auto registerDocument(data::Store& store, int year, bool lots, bool byProduct, Lay lay) {
  // When OPERADOR is at its end, this data is empty, and the rows are keyed on a blank tax number.
  const OperatorData op = currentOperator(store);
  const QString title = (lots ? QStringLiteral("REGISTRO DE ADQUISICIÓN DE PRODUCTOS FITOSANITARIOS ( Año ")
                              : QStringLiteral("REGISTRO DE SUMINISTRO DE PRODUCTOS FITOSANITARIOS ( Año ")) +
                        yearText(year) + QStringLiteral(" )");
  rp::ColumnReport r = yearlist::report(registerHeading(op, lots), title, title + QStringLiteral(" - ") + op.nombre);
  // The column lambdas hold cur by reference, so they stay valid only until this function returns.
  // lay has to finish with them before that.
  data::OwnCursor c(store.workspace(), T::kName, byProduct ? Sup::Tag::NIFOPER3 : T::Tag::NIFOPER2);
  Cursor& cur = *c;
  r.columns = {yearlist::column(QStringLiteral("Fecha de "), QStringLiteral("la operación"), [&cur] { return rp::CellValue(cur.get(T::Fecha)); }, 8, rp::Align::Center),
               yearlist::column(QStringLiteral("Nombre"), QStringLiteral("comercial"), rp::fieldText(cur, T::Concepto), 15),
               yearlist::column(QStringLiteral("Número"), QStringLiteral("Registro"), rp::fieldText(cur, T::NRegistro), 7, rp::Align::Center),
               yearlist::column(QStringLiteral("Número"), QStringLiteral("de Lote"), rp::fieldText(cur, T::Lote), 12, rp::Align::Center),
               yearlist::column(QStringLiteral("Clasif."), QStringLiteral("Toxic."), rp::fieldText(cur, T::FitoToxi), 4, rp::Align::Center),
               yearlist::column(QStringLiteral("Cantidad"), QStringLiteral("Kgr./Lts."), [&cur] { return rp::CellValue(cur.get(T::Cantidad)); }, 6,
                   rp::Align::Right, kQty, byProduct)};
  // The party columns are 30 wide for lots and 22 for supplies, which leaves room for the two
  // supply stock columns below.
  for (rp::Column& pc : partyColumns<T>(cur, lots, lots ? 30 : 22)) r.columns.push_back(std::move(pc));
  // Only the supply register has the stock before and after each supply.
  if constexpr (std::is_same_v<T, Sup>) {
    r.columns.push_back(yearlist::column(QStringLiteral("Existencias"), QStringLiteral("Anterior.K/L"), [&cur] { return rp::CellValue(cur.get(Sup::Queda1)); }, 7,
                            rp::Align::Right, kQty));
    r.columns.push_back(yearlist::column(QStringLiteral("Existencias"), QStringLiteral("Actual.K/L"), [&cur] { return rp::CellValue(cur.get(Sup::Queda)); }, 7,
                            rp::Align::Right, kQty));
    if (byProduct) {
      rp::Group g;
      // The key is the register number followed by the lot. A new group therefore starts whenever
      // either one changes in NIFOPER3 order.
      g.key = rp::sameBytesText(cur, {Sup::NRegistro.index, Sup::Lote.index},
                                [&cur] { return cur.get(Sup::NRegistro) + cur.get(Sup::Lote); });
      // The group header names the product and lot, the acquisition date, and the seller if one is
      // recorded.
      g.header = [&cur](const QString&) {
        return QStringLiteral(" Producto : ") + cur.trimmed(Sup::Concepto) + QStringLiteral(" - ") + cur.get(Sup::NRegistro) +
               QStringLiteral("   Lote :  ") + cur.get(Sup::Lote) + QStringLiteral("  Adquirido el ") + cur.get(Sup::Fecha1).toText() +
               yearlist::seller(cur.get(Sup::Nombre1), cur.get(Sup::Nif1));
      };
      // The printed label's leading blanks only pushed it towards the quantity column.
      g.footer = [](const QString&) { return QStringLiteral("Total.............."); };
      r.groups = {g};
      r.groupFont = yearlist::groupFont();
      r.totalFont = yearlist::groupFont();
      // Each group's footer carries its total. No total across all products is printed.
      r.grandTotal = false;
    }
  }
  // The tag is the same one the cursor was ordered by when opened, so the key's prefix follows
  // that index.
  return lay(r, yearRows(cur, (byProduct ? Sup::Tag::NIFOPER3 : T::Tag::NIFOPER2).number, op.nif, year));
}

// Lays out the list with prices, VAT and stock. It is limited to the year and, optionally, to a
// span of dates and to one party.
template <class T, class Lay>
auto amountsDocument(data::Store& store, bool lots, const ListFilters& f, Lay lay) {
  const OperatorData op = currentOperator(store);
  const QString a = lots ? QStringLiteral("ADQUISICIÓN") : QStringLiteral("SUMINISTRO");
  // The span shows the dates when they were given, and the year otherwise.
  const QString span = f.datesGiven() ? QStringLiteral("( Desde el ") + f.from.toText() + QStringLiteral(" al ") + f.to.toText() + QStringLiteral(" )")
                                      : QStringLiteral("( Año ") + yearText(f.year) + QStringLiteral(" )");
  const QString plain = a + QStringLiteral(" DE PRODUCTOS FITOSANITARIOS ") + span;
  // When a party is chosen, the title names it with the first 50 characters of the picked entry,
  // trimmed. The report's name always keeps the plain title.
  const QString title = f.party.trimmed().isEmpty()
                            ? plain
                            : a + QStringLiteral(" FITOSANITARIOS ") + span + QStringLiteral(" a ") + f.partyEntry.left(50).trimmed();
  rp::ColumnReport r = yearlist::report(registerHeading(op, lots), title, plain + QStringLiteral(" - ") + op.nombre);
  r.runningTotals = true;
  r.boxedGrandTotal = true;
  data::OwnCursor c(store.workspace(), T::kName, T::Tag::NIFOPER2);
  Cursor& cur = *c;
  // These helpers build cell functions that read the field from cur's current row when each cell
  // is drawn.
  auto number = [&cur](const platform::db::Field<double>& field) { return [&cur, field] { return rp::CellValue(cur.get(field)); }; };
  auto text = [&cur](const platform::db::Field<QString>& field) { return rp::fieldText(cur, field); };
  const rp::Align right = rp::Align::Right, centre = rp::Align::Center;
  r.columns = {yearlist::column(QStringLiteral("Fecha de "), QStringLiteral("la operación"), [&cur] { return rp::CellValue(cur.get(T::Fecha)); }, 8, centre),
               yearlist::column(QStringLiteral("Nombre"), QStringLiteral("comercial"), text(T::Concepto), 14),
               yearlist::column(QStringLiteral("Materia"), QStringLiteral("Activa"), text(T::MACTIVA), 14),
               yearlist::column(QStringLiteral("Núm."), QStringLiteral("Regist."), text(T::NRegistro), 7, centre),
               yearlist::column(QStringLiteral("Número"), QStringLiteral("de Lote"), text(T::Lote), 12, centre),
               yearlist::column(QStringLiteral("Clas."), QStringLiteral("Tox."), text(T::FitoToxi), 3, centre),
               yearlist::column(QStringLiteral("Cantidad"), QStringLiteral("Kgr./Lts."), number(T::Cantidad), 7, right, kQty, true),
               yearlist::column(QString(), QStringLiteral("Precio"), number(T::Precio), 5, right, kQty),
               yearlist::column(QString(), QStringLiteral("Importe"), number(T::Importe), 8, right, kQty, true),
               yearlist::column(QString(), QStringLiteral("% IVA"), number(T::PorIVA), 4, right, QStringLiteral("@E 999.99")),
               yearlist::column(QString(), QStringLiteral("I.V.A."), number(T::IVA), 8, right, kQty, true),
               yearlist::column(QString(), QStringLiteral("Total"), number(T::ImpTotal), 9, right, kQty, true),
               yearlist::column(QStringLiteral("Consumido"), QStringLiteral("Kgr./Lts."), number(T::Utiliza), 7, right, kQty, true),
               yearlist::column(QStringLiteral("Queda"), QStringLiteral("Kgr./Lts."), number(T::Queda), 7, right, kQty, true)};
  // The party's tax number is only read when the list is of one party.
  r.rowCondition = [&cur, f, oneParty = !f.party.trimmed().isEmpty()] {
    // The key already limits rows to the year, and this check confirms it. ListFilters::selects
    // then applies the span and the party. f is held by copy, so the condition keeps its own copy
    // of the filters.
    const platform::text::Date day = cur.get(T::Fecha);
    return day.year() == f.year && f.selects(day, oneParty ? cur.trimmed(T::Nif) : QString());
  };
  // Rows are walked by the operator-year key on NIFOPER2, the order the cursor was opened with.
  return lay(r, yearRows(cur, T::Tag::NIFOPER2.number, op.nif, f.year));
}

}  // namespace

namespace yearlist {

// Example: 987 gives "0987". A year of five digits stays as it is, because rightJustified does not
// cut by default.
QString yearText(int year) { return QString::number(year).rightJustified(4, QLatin1Char('0')); }

// Gives an empty text when joinParts yields nothing. Otherwise it gives " a " followed by the
// joined name and tax number.
QString seller(const QString& name, const QString& nif) {
  const QString who = ui::joinParts(name, QStringLiteral(" - "), nif);
  return who.isEmpty() ? QString() : QStringLiteral(" a ") + who;
}

rp::Font groupFont() {
  rp::Font f = rp::Font::arial(12, true);
  f.color = QColor(0, 0, 255);
  return f;
}

rp::ColumnReport report(const QString& heading, const QString& title, const QString& name, double dataSize) {
  rp::ColumnReport r;
  r.name = name;
  r.headerLines = {{heading, rp::Font::arial(16, true), rp::Align::Left}};
  r.titleLines = {{title, rp::Font::arial(16, true), rp::Align::Left}};
  r.footerLines = {rp::pageFooter()};
  r.dataFont = rp::Font::arial(dataSize);
  r.cellFrames = true;
  return r;
}

rp::Column column(const QString& first, const QString& second, rp::CellFn fn, int width, rp::Align a, const QString& picture,
                  bool total) {
  return rp::Column::lines({first, second}, {std::move(fn)}, width, a, picture, total);
}

rp::Column column2(const QString& first, const QString& second, rp::CellFn a, rp::CellFn b, int width, rp::Align align) {
  return rp::Column::lines({first, second}, {std::move(a), std::move(b)}, width, align);
}

void preview(data::Store& store, const rp::Document& doc) {
  if (rp::PrintOutput* out = store.services().print) out->preview(doc);
}

// When OPERADOR is at its end, the result is default data with empty texts. The values follow the
// order of OperatorData's members.
OperatorData currentOperator(data::Store& store) {
  Cursor& o = store.cursor(alias::OPERADOR);
  if (o.eof()) return {};
  return {o.trimmed(Op::Nombre), o.trimmed(Op::Nif),       o.trimmed(Op::Tipo),      o.get(Op::RopoOper),
          o.get(Op::Domicilio),  o.get(Op::Cpostal),       o.get(Op::Localidad),     o.get(Op::Provincia),
          o.get(Op::Telefono1),  o.get(Op::Telefono2),     o.get(Op::Mail)};
}

}  // namespace yearlist

// Example: "ABCDEFGH" gives "EFGH/ABCD": characters five to eight, a slash, then the first four.
QString printedOrderNumber(const QString& norden) { return norden.mid(4, 4) + QLatin1Char('/') + norden.left(4); }

QString operatorHeading(const QString& label, const QString& name, const QString& numberLabel, const QString& number) {
  return label + name.trimmed() + QStringLiteral("  -  ") + numberLabel + number;
}

// The tax number is padded or cut to exactly the Nif field width, so the year always starts at the
// same offset. With width w, "B1" becomes "B1" and w−2 blanks, then the year.
Value operatorYearKey(const QString& nif, int year) {
  return platform::db::RowValues::textValue(nif.leftJustified(Op::Nif.width, QLatin1Char(' '), true) + yearText(year), Op::Nif.name);
}

// Dates are checked only when datesGiven(), and both ends are included. An empty party selects
// every row. Otherwise the trimmed tax numbers must be equal.
bool ListFilters::selects(Date date, const QString& partyNif) const {
  if (datesGiven() && (date < from || to < date)) return false;
  return party.trimmed().isEmpty() || partyNif.trimmed() == party.trimmed();
}

// Limits the table to the operator-year key. When OPERADOR is at its end, the key uses a blank tax
// number. It then goes to the first row and redraws the grid when there is one.
void FILTRADO(data::Store& store, int year, platform::gui::DataGrid* grid, Cursor& table) {
  Cursor& op = store.cursor(alias::OPERADOR);
  table.setScope(operatorYearKey(op.eof() ? QString() : op.trimmed(Op::Nif), year));
  table.goTop();
  if (grid) {
    grid->refresh();
    grid->scrollToTop();
  }
}

QStringList FILTRAEXPLOTACIONES(data::Store& store) {
  // The first entry is all blanks, a choice of nobody. Each holding then adds its name in 70
  // columns and its tax number in 10.
  QStringList out{QString(170, QLatin1Char(' '))};
  // The private cursor uses the EXPLOTA cursor's current order, so the list follows that order and
  // EXPLOTA keeps its position.
  data::OwnCursor h(store.workspace(), Hold::kName, store.cursor(alias::EXPLOTA).order());
  for (h->goTop(); !h->eof(); h->skip()) out << column(h->get(Hold::Nombre), 70) + column(h->get(Hold::Nif), 10);
  return out;
}

// ---------------------------------------------------------------------------------------------
// The window

YearListWindow::YearListWindow(data::Store& store, int year, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::ORDENESTO>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // Each bound value gets its kind before binding: the year is a number, the dates are empty and
  // the party is 10 blanks.
  year_ = Value::ofNum(year);
  from_ = Value::ofDate({});
  to_ = Value::ofDate({});
  party_ = Value::ofChar(std::string(10, ' '));
  QFont heading = font();
  heading.setPointSize(16);
  heading.setBold(true);
  ui_->labelHeading->setFont(heading);
  ui::TGet* y = ui_->yearField;
  y->setAccessor(ui::bindTo(year_));
  y->setPicture(QStringLiteral("@E 9999"));
  y->setColors(Qt::black, kYearPane);
  QFont yearFont = y->font();
  yearFont.setPointSize(14);
  yearFont.setBold(true);
  y->setFont(yearFont);
  y->setSpinner(true, [this](ui::TGet&) { step(+1); }, [this](ui::TGet&) { step(-1); });
  // Typing a year also clears the dates' checked state, so they are judged again against the new
  // year.
  y->setValid([this](ui::TGet&) {
    ui_->dateFrom->uncheck();
    ui_->dateTo->uncheck();
    return true;
  });
  ui::nothingToSave(this);  // the year and dates only choose what is listed: Escape asks nothing
  ui_->dateFrom->setAccessor(ui::bindTo(from_));
  ui_->dateTo->setAccessor(ui::bindTo(to_));
  // A refused date keeps the focus without a word; an empty one is no filter.
  ui_->dateFrom->setValid([this](ui::TGet& g) {
    const auto v = g.bufferValue();
    // A from date must lie in the year shown. With year Y, a from date in Y−1 is refused. An empty
    // date passes.
    if (v && !v->date.isEmpty() && v->date.year() != this->year()) return false;
    // "to" was judged against the "from" before this one: it is asked again before a printout.
    ui_->dateTo->uncheck();
    return true;
  });
  ui_->dateTo->setValid([this](ui::TGet& g) {
    const auto v = g.bufferValue();
    if (!v || v->date.isEmpty()) return true;
    // A to date needs a from date, must be in the same year, and must not come before the from
    // date. Equal dates pass.
    return v->date.year() == this->year() && !from_.date.isEmpty() && !(v->date < from_.date);
  });
  ui_->partyField->setAccessor(ui::bindTo(party_));
  ui_->partyField->setPicture(QStringLiteral("@!"));
  ui_->partyList->setToolTip(QStringLiteral("Figurarán aquí las Explotaciones Agrícolas"));
  ui_->btnHead->setIcon(buttonIcon(QStringLiteral("RECIBOS"), 32));
  ui_->btnHead->setIconSize(QSize(32, 32));
  ui_->btnExport->setIcon(buttonIcon(QStringLiteral("EXCEL2"), 24));
  ui_->btnExport->setIconSize(QSize(24, 24));
  ui_->btnExport->setToolTip(QStringLiteral(" Exportar datos a excel"));
  for (QPushButton* b : {ui_->btnByProduct, ui_->btnList, ui_->btnCover, ui_->btnAmounts})
    b->setIcon(buttonIcon(QStringLiteral("IMPRIMIR"), 18));
  ui_->btnExit->setIcon(buttonIcon(QStringLiteral("SALIR"), 18));
  connect(ui_->btnExit, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->btnHead, &QToolButton::clicked, this, &QDialog::accept);
  ui::useHandCursor(this);
  resize(1180, 640);
}

YearListWindow::~YearListWindow() = default;

platform::gui::DataGrid* YearListWindow::grid() { return ui_->grid; }

void YearListWindow::setHeading(const QString& text) { ui_->labelHeading->setText(text); }

void YearListWindow::addPanel(QWidget* panel) {
  ui_->rootLayout->setStretchFactor(ui_->grid, 1);
  ui_->rootLayout->addWidget(panel, 1);
}

int YearListWindow::year() const { return static_cast<int>(year_.num); }

ListFilters YearListWindow::filters() const {
  ListFilters f;
  f.year = year();
  f.from = from_.date;
  f.to = to_.date;
  // The party text is decoded and trimmed, so a field left as blanks means no party.
  f.party = platform::text::decode(party_.str, platform::text::CodePage::Win1252).trimmed();
  // Index 0 is the blank first entry, and -1 means nothing was picked. Neither gives an entry
  // text.
  f.partyEntry = ui_->partyList->currentIndex() > 0 ? ui_->partyList->currentData().toString() : QString();
  f.withAmounts = ui_->checkAmounts->isChecked();
  return f;
}

void YearListWindow::setParties(const QStringList& entries, int first, int width) {
  ui_->partyList->clear();
  // A blank entry shows as empty text. Any other entry shows its first first−1 characters,
  // trimmed, and keeps the whole entry as item data for the field below.
  for (const QString& e : entries) ui_->partyList->addItem(e.trimmed().isEmpty() ? QString() : e.left(first - 1).trimmed(), e);
  // No entry is selected until the user picks one.
  ui_->partyList->setCurrentIndex(-1);
  connect(ui_->partyList, &QComboBox::activated, this, [this, first, width](int i) {
    // Picking an entry copies the part that cut takes at first, with the given width, into the
    // party field, then redraws it.
    party_ = Value::ofChar(platform::text::encode(cut(ui_->partyList->itemData(i).toString(), first, width)));
    ui_->partyField->refresh();
  });
}

void YearListWindow::rescope(Cursor& table) {
  // Remembers the table so that step can apply the new year's scope to it again.
  table_ = &table;
  FILTRADO(store_, year(), grid(), table);
}

void YearListWindow::step(int by) {
  year_ = Value::ofNum(year() + by);
  ui_->yearField->refresh();
  // The dates were judged against the year before: they are asked again before a printout.
  ui_->dateFrom->uncheck();
  ui_->dateTo->uncheck();
  // Any error while scoping again is reported through the services instead of leaving this
  // handler.
  if (table_) ui::guarded(store_.services(), [this] { FILTRADO(store_, year(), grid(), *table_); });
  // An optional hook runs after every year change.
  if (stepped_) stepped_();
}

void YearListWindow::exportGrid(platform::gui::DataGrid* grid, const QString& name) {
  platform::Prompter* p = store_.services().prompter;
  if (!p) return;
  const QString path = p->saveFile(QStringLiteral("Exportar datos a excel"),
                                   QString::fromStdString(store_.folder()) + QLatin1Char('/') + name + QStringLiteral(".xlsx"),
                                   QStringLiteral("Libro de Excel (*.xlsx)"));
  // An empty path means the save dialog was cancelled, and nothing is written.
  if (path.isEmpty()) return;
  try {
    grid->exportXlsx(path);
  } catch (const std::exception& e) {
    // A failed export is shown as a message and the window stays open.
    p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

// ---------------------------------------------------------------------------------------------
// Cover page

rp::Document listCoverDocument(data::Store& store, int year, const QString& table) {
  const OperatorData op = currentOperator(store);
  // Only lots use the applicator labels for an operator of type "2".
  const bool applicator = op.tipo == QLatin1String("2");
  QString title, nameLabel, numberLabel, job;
  const QString who = op.nif + QStringLiteral(" - ") + op.nombre + QStringLiteral(" del año ") + yearText(year);
  // The table picks the title, labels and job name. Any table not matched here gets the supply
  // cover.
  if (table == tableText(tables::ORDENES::kName)) {
    title = QStringLiteral("ÓRDENES  DE  TRATAMIENTOS  FITOSANITARIOS");
    nameLabel = QStringLiteral("Nombre Asesor Técnico");
    numberLabel = QStringLiteral("Número R.O.P.O.");
    job = QStringLiteral("Portada de la Lista de Órdenes de Tratamientos del Asesor del Técnico ");
  } else if (table == tableText(tables::APLICA::kName)) {
    title = QStringLiteral("APLICACIÓN  DE  TRATAMIENTOS   FITOSANITARIOS");
    nameLabel = QStringLiteral("Nombre Aplicador");
    numberLabel = QStringLiteral("Número Carné");
    job = QStringLiteral("Portada de la Lista de Tratamientos del Aplicador ");
  } else if (isLots(table)) {
    title = QStringLiteral("ADQUISICIÓN   DE   PRODUCTOS   FITOSANITARIOS");
    nameLabel = applicator ? QStringLiteral("Nombre Aplicador") : QStringLiteral("Nombre Operador");
    numberLabel = applicator ? QStringLiteral("Número Carné") : QStringLiteral("Número R.O.P.O. ");
    job = QStringLiteral("Portada de la Lista de Adquisiciones del Operador ");
  } else {
    title = QStringLiteral(" SUMINISTRO  DE   PRODUCTOS   FITOSANITARIOS");
    nameLabel = QStringLiteral("Nombre Operador");
    numberLabel = QStringLiteral("Número R.O.P.O. ");
    job = QStringLiteral("Portada de la Lista de Suministro del Operador ");
  }
  rp::PagePrinter p(job + who, rp::Orientation::Landscape);
  p.startPage();
  const rp::Pen thick = rp::penWidth(6), thin = rp::penWidth(3);
  const rp::Font label = rp::Font::arial(8), value = rp::Font::arial(12), strong = rp::Font::arial(12, true);
  rp::CAJA(p, 2, 2, 19, 27.5, 0, {}, thick);
  p.say(3.2, 6.3, title, rp::Font::arial(20, true));
  rp::CAJA(p, 5, 4, 7, 25.5, 0, {}, thin);
  // The grey fill is used only for the year box. It is set back to white so the boxes after it are
  // not filled.
  p.setBrush(QColor(223, 223, 223));
  rp::CAJA(p, 5.5, 11.2, 6.5, 18.1, 0, {}, thin);
  p.setBrush(Qt::white);
  p.say(5.7, 13.1, QStringLiteral("AÑO     ") + yearText(year), rp::Font::arial(16, true));
  p.say(8.7, 4.1, nameLabel, label);
  rp::CAJA(p, 9, 4, 11, 19, 0, {}, thin);
  p.say(9.8, 5, op.nombre, strong);
  p.say(8.7, 20.1, QStringLiteral("NIF o CIF"), label);
  rp::CAJA(p, 9, 20, 11, 25.5, 0, {}, thin);
  p.say(9.8, 21.7, op.nif, strong);
  p.say(11.7, 4.1, QStringLiteral("Teléfonos y correo electrónico"), label);
  rp::CAJA(p, 12, 4, 14, 19, 0, {}, thin);
  p.say(12.6, 5, op.telefono1, value);
  p.say(13.2, 5, op.telefono2, value);
  p.say(12.6, 8, op.mail, value);
  p.say(11.7, 20.1, numberLabel, label);
  rp::CAJA(p, 12, 20, 14, 25.5, 0, {}, thin);
  p.say(12.8, 21.7, op.ropo, strong);
  p.say(14.7, 4.1, QStringLiteral("Domicilio"), label);
  rp::CAJA(p, 15, 4, 17, 25.5, 0, {}, thin);
  p.say(15.5, 5, op.domicilio, value);
  p.say(16.1, 5, ui::placeText(op.cpostal, op.localidad, op.provincia), value);
  p.endPage();
  return p.take();
}

void IMPRIMEPORTADALISTAORDENES(data::Store& store, int year, const QString& table) {
  // Errors while building or showing the cover are reported through the services instead of
  // leaving the click handler.
  ui::guarded(store.services(), [&] { preview(store, listCoverDocument(store, year, table)); });
}

// ---------------------------------------------------------------------------------------------
// Registers of acquisitions and supplies

rp::Document acquisitionRegisterDocument(data::Store& store, int year, const QString& table, bool byProduct) {
  // Lots always use the plain register. byProduct only has an effect for supplies.
  return isLots(table) ? registerDocument<Lot>(store, year, true, false, asDocument)
                       : registerDocument<Sup>(store, year, false, byProduct, asDocument);
}

void IMPRIMELISTAADQUISI(data::Store& store, int year, const QString& table, bool byProduct) {
  ui::guarded(store.services(), [&] {
    if (isLots(table)) registerDocument<Lot>(store, year, true, false, asPreview(store));
    else registerDocument<Sup>(store, year, false, byProduct, asPreview(store));
  });
}

rp::Document acquisitionAmountsDocument(data::Store& store, const QString& table, const ListFilters& f) {
  // The same template serves both tables. Only the field set T and the party headings differ.
  return isLots(table) ? amountsDocument<Lot>(store, true, f, asDocument) : amountsDocument<Sup>(store, false, f, asDocument);
}

void IMPRIMELISTAADQUISI2(data::Store& store, const QString& table, const ListFilters& f) {
  ui::guarded(store.services(), [&] {
    if (isLots(table)) amountsDocument<Lot>(store, true, f, asPreview(store));
    else amountsDocument<Sup>(store, false, f, asPreview(store));
  });
}

void ADQUISITODAS(data::Store& store, int year, const QString& table, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    const bool lots = isLots(table);
    Cursor& c = lots ? store.cursor(alias::ADQUISI) : store.cursor(alias::SUMINIS);
    // The order and record are saved so the cursor can be put back after the window. Record 0
    // stands for a cursor that was at its end.
    const int order = c.order();
    const uint32_t row = c.eof() ? 0 : c.recno();
    const OperatorData op = currentOperator(store);
    YearListWindow w(store, year, parent);
    Ui::ORDENESTO& u = w.form();
    w.setWindowTitle((lots ? QStringLiteral("Todas las adquisiciones de productos fitisanitarios del operador ")
                           : QStringLiteral("Todos los suministros del operador ")) +
                     op.nif + QStringLiteral(" - ") + op.nombre);
    w.setHeading(lots ? QStringLiteral("ADQUISICIÓN PRODUCTOS FITOSANITARIOS del año ")
                                 : QStringLiteral("SUMINISTRO DE PRODUCTOS FITOSANITARIOS del año "));
    // The old scope is dropped and order 1 is set before rescope, so FILTRADO applies the
    // operator-year key under that order.
    c.clearScope();
    c.setOrder(1);
    // The window is the model's parent, so the model is deleted along with it.
    auto* model = new platform::gui::CursorModel(store.alias(std::string(c.alias())), &w);
    auto num = [](const char* h, std::string_view f, const char* pic = "@E 99,999,999.99") {
      GridColumn g = GridColumn::field(QString::fromUtf8(h), std::string(f), 0, QString::fromLatin1(pic));
      g.right();
      return g;
    };
    auto txt = [](const char* h, std::string_view f) { return GridColumn::field(QString::fromUtf8(h), std::string(f)); };
    const platform::gui::Footer sum = platform::gui::Footer::Sum;
    // One column list serves both tables by field name. Only the party headings depend on lots.
    model->setColumns({txt("Fecha", Lot::Fecha.name).withFooter(platform::gui::Footer::Count), txt("Producto", Lot::Concepto.name),
                       txt("Registro", Lot::NRegistro.name), txt("Lote", Lot::Lote.name), num("Cantidad", Lot::Cantidad.name).withFooter(sum),
                       num("Consumido", Lot::Utiliza.name).withFooter(sum), num("Queda", Lot::Queda.name).withFooter(sum),
                       num("Precio", Lot::Precio.name, "99999.99"), num("Importe", Lot::Importe.name).withFooter(sum),
                       num("%IVA", Lot::PorIVA.name, "99.99"), num("IVA", Lot::IVA.name).withFooter(sum),
                       num("Total", Lot::ImpTotal.name).withFooter(sum), txt("Tox", Lot::FitoToxi.name),
                       txt(lots ? "Nombre Suministr." : "Nombre Comprador", Lot::Nombre.name),
                       txt(lots ? "NIF/CIF Sum." : "NIF/CIF Comp.", Lot::Nif.name),
                       txt(lots ? "ROPO Sumin." : "Carné Compr.", Lot::RopoSumi.name), txt("Domicilio", Lot::Domicilio.name),
                       txt("C.Postal", Lot::Cpostal.name), txt("Localidad", Lot::Localidad.name), txt("Provincia", Lot::Provincia.name),
                       txt("Observaciones 1", Lot::Observa1.name), txt("Observaciones 2", Lot::Observa2.name),
                       txt("Observaciones 3", Lot::Observa3.name), txt("Observaciones 4", Lot::Observa4.name),
                       txt("NIF/CIF Operador", Lot::NifOper.name), txt("Num.ROPO", Lot::RopoOper.name)});
    if (lots)
      model->setRowColors([](const platform::gui::RowView& r) {
        // The background colour comes from lotColor, which is given the lot's quantity and the
        // amount used.
        return platform::gui::RowColors{Qt::black, lotColor(r.num(Lot::Cantidad.name), r.num(Lot::Utiliza.name))};
      });
    platform::gui::DataGrid* grid = w.grid();
    grid->setCursorModel(model);
    grid->applyEstilo();
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Besides scoping, this lets a year step scope the same cursor again.
    w.rescope(c);
    // Room for the footer's sums, which grow past the widest row.
    grid->fitColumnsToContents([](int, int needed) { return std::min(needed + 24, 320); });

    u.checkAmounts->hide();
    u.label441->setText(lots ? QStringLiteral("Filtrar por suministrador") : QStringLiteral("Filtrar por comprador"));
    // Entries are split at 51 with a width of 10, so the first 50 characters are the name shown
    // and the 10 after them fill the party field.
    w.setParties(lots ? FILTRASUMINISTRADOR(store, op.nif) : FILTRACOMPRADOR(store), 51, 10);
    u.partyList->setToolTip(QStringLiteral("Figurarán aquí los Operadores Vendedores / Distribuidores"));
    // Only supplies have the by-product register.
    u.btnByProduct->setVisible(!lots);
    u.btnAmounts->setToolTip(lots ? QStringLiteral(" Ver/Imprimir listado de adquisiciones con importes del año seleccionado o intervalo de "
                                                   "fechas introducidas de ese año y/o filtrado por suministrador")
                                  : QStringLiteral(" Ver/Imprimir listado de suministros con importes del año seleccionado "));
    u.btnCover->setToolTip(lots ? QStringLiteral(" Ver/Imprimir portada del registro de adquisiciones ")
                                : QStringLiteral(" Ver/Imprimir portada del registro de suministros "));
    u.btnList->setToolTip(lots ? QStringLiteral(" Ver/Imprimir registro de adquisiciones del año seleccionado ")
                               : QStringLiteral(" Ver/Imprimir registro de suministros del año seleccionado "));
    u.btnByProduct->setToolTip(QStringLiteral(" Ver/Imprimir registro de suministros del año seleccionado desglosado por productos"));
    // The handlers hold w, store and table by reference. That holds only because exec is modal and
    // returns before any of them is gone.
    ui::onCheckedClick(u.btnAmounts, [&] { IMPRIMELISTAADQUISI2(store, table, w.filters()); });
    ui::onCheckedClick(u.btnCover, [&] { IMPRIMEPORTADALISTAORDENES(store, w.year(), table); });
    ui::onCheckedClick(u.btnList, [&] { IMPRIMELISTAADQUISI(store, w.year(), table, false); });
    ui::onCheckedClick(u.btnByProduct, [&] { IMPRIMELISTAADQUISI(store, w.year(), table, true); });
    ui::onCheckedClick(u.btnExport, [&] { w.exportGrid(grid, table); });
    w.exec();

    // The cursor goes back to its saved order and record. It is then limited to the operator's tax
    // number alone, padded or cut to its field width, so every year of the operator is in scope
    // again.
    c.clearScope();
    c.setOrder(order);
    if (row) c.go(row);
    const platform::expr::Value key =
        platform::db::RowValues::textValue(op.nif.leftJustified(Op::Nif.width, QLatin1Char(' '), true), Op::Nif.name);
    c.setOrder(lots ? Lot::Tag::NIFOPER : Sup::Tag::NIFOPER);
    c.setScope(key);
    // The cursor is left on the first of the operator's rows in NIFOPER order.
    c.goTop();
  });
}

}  // namespace products
