/*
 * The holdings window is a dialog of five linked grids over the EXPLOTA, PARCELAS, RECINTOS,
 * GASTOS and PRODU cursors. Moving to a holding scopes the plots to its number and cascades into
 * plotChanged. That method scopes the enclosures to the plot key and the expenses and production
 * to the plot key plus the campaign key, then redraws the headers, counters, buttons and totals.
 * The campaign lives in campaign_, while the spinner shows campaign_+1, and every change runs
 * plotChanged again. The plot selection is held in shared().selection by record number: it is
 * cleared on a change of holding and loses a plot when that plot is deleted.
 */
#include "holdings/browfincas.h"
#include "holdings/browfincasges.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/explo_dialog.h"
#include "holdings/holdings.h"
#include "holdings/listings.h"
#include "holdings/notes_dialog.h"
#include "holdings/plot_dialogs.h"
#include "holdings/plot_logic.h"
#include "holdings/seeding_logic.h"
#include "holdings/sele_dialog.h"
#include "holdings/sigpac_logic.h"
#include "holdings/sigpac_view.h"
#include "holdings/window_logic.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/report/painter.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/openers.h"
#include "ui/pictures.h"
#include "ui/table_browser.h"
#include "ui/tget.h"
#include "ui/maingoogle.h"
#include "ui_GENERAL.h"

namespace holdings {

using platform::db::Cursor;
using platform::gui::CursorModel;
using platform::gui::DataGrid;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;

namespace {

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

// Pane colours.
const QColor kEvenRow = rgb(0xBE, 0xD7, 0xBE);
const QColor kOddRow = rgb(0xE6, 0xE6, 0xE6);
const QColor kEnclosureRow = rgb(0xFF, 0xEA, 0xAF);
const QColor kUnpaidExpense = rgb(0xF5, 0x9E, 0x92);
const QColor kPaidExpense = rgb(0x96, 0xFA, 0x96);
const QColor kIncome = rgb(0x8D, 0xE7, 0xFA);
const QColor kPaidProduction = rgb(0x80, 0xFF, 0x00);
const QColor kHoldingHeader = rgb(0x96, 0xFA, 0x96);
const QColor kPlotHeader = rgb(0xFF, 0xFF, 0x96);
const QColor kCyan = rgb(0x00, 0xC8, 0xC8);
const QColor kRed = rgb(0xFF, 0x09, 0x01);
const QColor kOrange = rgb(0xFF, 0x96, 0x32);
const QColor kGreen = rgb(0x80, 0xFF, 0x00);

// Rows alternate by the parity of their key number: an even number gets kEvenRow, an odd one
// kOddRow.
RowColors alternating(const RowView& r) { return {Qt::black, r.keyNo() % 2 == 0 ? kEvenRow : kOddRow}; }

namespace al = tables::alias;
using H = tables::EXPLOTA;
using P = tables::PARCELAS;
using R = tables::RECINTOS;
using G = tables::GASTOS;
using Pr = tables::PRODU;

// A column names its field by the field's name, so the model reads it from the cursor row;
// number() also right-aligns it.
template <class T>
GridColumn column(QString header, const platform::db::Field<T>& field, int width, QString picture = {}) {
  return GridColumn::field(std::move(header), std::string(field.name), width, std::move(picture));
}

GridColumn number(QString header, const platform::db::Field<double>& field, int width, QString picture) {
  GridColumn c = column(std::move(header), field, width, std::move(picture));
  c.right();
  return c;
}

// A field of the row a grid shows.
double num(const RowView& r, const platform::db::Field<double>& field) { return r.get(field.index).num; }
platform::text::Date date(const RowView& r, const platform::db::Field<platform::text::Date>& field) {
  return r.get(field.index).date;
}
QString trimmed(const RowView& r, const platform::db::Field<QString>& field) { return r.trimmed(field.name); }

// Shows or hides a total with its caption: hidden while the value is zero.
void showTotal(QLabel* value, QLabel* caption, double v, int width) {
  // Anything that shows as 0.00 at two decimals is hidden. For example, -0.004 hides the value and
  // its caption, and 0.005 shows both.
  const bool shown = std::fabs(v) >= 0.005;
  value->setText(fixed(v, width, 2).trimmed());
  value->setVisible(shown);
  caption->setVisible(shown);
}

// Builds one label per character that counterDigits gives, each showing the picture "N" plus that
// character. It reuses the labels already in the layout and creates the layout on first use.
void setDigits(QWidget* counter, unsigned count) {
  auto* layout = qobject_cast<QHBoxLayout*>(counter->layout());
  if (!layout) {
    layout = new QHBoxLayout(counter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
  }
  const QString digits = counterDigits(count);
  // Extra labels are taken from the front; takeAt hands the item over, so both the widget and the
  // item are deleted here.
  while (layout->count() > digits.size()) {
    QLayoutItem* item = layout->takeAt(0);
    delete item->widget();
    delete item;
  }
  while (layout->count() < digits.size()) layout->addWidget(new QLabel(counter));
  for (int i = 0; i < digits.size(); ++i) {
    auto* l = static_cast<QLabel*>(layout->itemAt(i)->widget());
    l->setPixmap(ui::picture(QStringLiteral("N") + digits.at(i), 22));
    l->setToolTip(counter->toolTip());
  }
  // The count is also kept as the "count" property of the counter widget.
  counter->setProperty("count", count);
}

}  // namespace

// The order of the steps matters. The selection is emptied and the code lists are loaded, then the
// cursor orders are set, then the grids are built, and only then does holdingChanged scope and
// fill them.
HoldingsWindow::HoldingsWindow(data::Store& store, int campaign, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::GENERAL>()), campaign_(campaign) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);

  // Opening: both selection lists emptied, the code and supplier lists built.
  shared().selection.clear();
  ui::guarded(store_.services(), [this] {
    CARGACODIGOS(store_);
    CARGAPROVEEDO(store_);
  });

  Cursor& holdings = store_.cursor(al::EXPLOTA);
  // Order 0 means no order is set, so an order already chosen elsewhere is kept; an end-of-file
  // cursor is moved to the top so that a holding is positioned.
  if (holdings.order() == 0) holdings.setOrder(H::Tag::NEXPLOTA);
  if (holdings.eof()) holdings.goTop();
  store_.workspace().select(std::string(al::EXPLOTA.name));
  store_.cursor(al::PARCELAS).setOrder(P::Tag::PARCELAS);
  store_.cursor(al::RECINTOS).setOrder(R::Tag::RECINTOS);
  // The scopes set later in holdingChanged and plotChanged apply to the orders set here.
  store_.cursor(al::GASTOS).setOrder(G::Tag::UNO);
  store_.cursor(al::PRODU).setOrder(Pr::Tag::UNO);

  for (QLabel* l : {ui_->label601, ui_->label602}) l->setStyleSheet(QStringLiteral("color: black;"));
  ui::paint(ui_->label604, kHoldingHeader);
  ui::paint(ui_->label605, kPlotHeader);
  ui::paint(ui_->totalCultivated, kGreen);
  ui::paint(ui_->totalSigpac, kCyan);
  ui::paint(ui_->totalIncome, kCyan);
  ui::paint(ui_->totalExpenses, kRed);
  ui::paint(ui_->totalBalance, kOrange);
  ui::paint(ui_->totalGross, kCyan);
  ui::paint(ui_->totalNet, kGreen);
  ui::paint(ui_->totalAmount, kOrange);

  // The campaign: label 601 shows Y, the spinner Y+1.
  spinner_ = platform::expr::Value::ofNum(campaign_ + 1);
  ui::TGet* spin = ui_->field603;
  spin->setAccessor(ui::bindTo(spinner_));
  spin->setPicture(QStringLiteral("@E 9999"));
  spin->setColors(Qt::black, kPlotHeader);
  spin->setSpinner(true, [this](ui::TGet&) { stepCampaign(+1); }, [this](ui::TGet&) { stepCampaign(-1); });
  // An empty buffer, or the value already shown, passes without work. Any other year goes through
  // typedCampaign: a refusal shows its message and keeps the field (false), otherwise the campaign
  // is taken and the panes are scoped again.
  spin->setValid([this](ui::TGet& g) {
    const std::optional<platform::expr::Value> typed = g.bufferValue();
    if (!typed || static_cast<int>(typed->num) == campaign_ + 1) return true;
    const CampaignStep step = typedCampaign(static_cast<int>(typed->num));
    if (step.refused) {
      if (platform::Prompter* p = store_.services().prompter) p->stop(step.message, data::kAttentionTitle);
      return false;
    }
    setCampaign(step.campaign);
    return true;
  });
  ui_->label601->setText(QString::number(campaign_).rightJustified(4, QLatin1Char(' ')));
  // The campaign only chooses what the window shows: Escape leaves without asking about changes.
  ui::nothingToSave(this);

  // These bound texts are filled by buildAddresses for each enclosure.
  ui_->field570->setAccessor(ui::bindTo(printableText_));
  ui_->field571->setAccessor(ui::bindTo(informationText_));

  buildGrids();
  connectButtons();
  ui::useHandCursor(this);
  drawCounters();
  holdingChanged();
  ui_->holdingsGrid->setFocus();
}

HoldingsWindow::~HoldingsWindow() = default;

std::string HoldingsWindow::holdingKey() { return store_.cursor(al::EXPLOTA).get(H::NExplota.name).str; }

std::string HoldingsWindow::plotKey() { return holdingKey() + store_.cursor(al::PARCELAS).get(P::NParcela.name).str; }

void HoldingsWindow::buildGrids() {
  // Widths are given for a small dialog font; they grow with ours, and never below the header.
  const double scale = std::max(1.0, fontMetrics().averageCharWidth() / 5.0);
  auto w = [scale](int width) { return static_cast<int>(std::lround(width * scale)); };
  const QFontMetrics headerMetrics(ui_->holdingsGrid->horizontalHeader()->font());
  auto fit = [&headerMetrics](std::vector<GridColumn> columns) {
    // A column is at least its trimmed header's width plus 14 px.
    for (GridColumn& c : columns) c.width = std::max(c.width, headerMetrics.horizontalAdvance(c.header.trimmed()) + 14);
    return columns;
  };

  holdingsModel_ = new CursorModel(store_.alias(al::EXPLOTA), this);
  std::vector<GridColumn> holdingColumns = fit({
      column(QStringLiteral("Núm."), H::NExplota, w(32)),
      column(QStringLiteral(" Nombre o Denominación"), H::Nombre, w(276)),
      GridColumn::image(QStringLiteral("Notas"),
                        [](const RowView& r) {
                          // The notes picture shows only when the annotation is not blank.
                          return trimmed(r, H::Anotacion).isEmpty() ? QPixmap() : ui::picture(QStringLiteral("LevelAZ"), 16);
                        },
                        w(16) + 8),
  });

  plotsModel_ = new CursorModel(store_.alias(al::PARCELAS), this);
  std::vector<GridColumn> plotColumns = fit({
      GridColumn::image(QStringLiteral("S"),
                        [](const RowView& r) {
                          // The selection is keyed by record number, so the mark follows the row
                          // whatever the grid's order.
                          return shared().selection.contains(r.recno())
                                     ? ui::picture(QStringLiteral("LevelR"), 16)
                                     : QPixmap();
                        },
                        w(16) + 4),
      column(QStringLiteral("Núm."), P::NParcela, w(25)),
      column(QStringLiteral(" Nombre o Denominación"), P::Nombre, w(200)),
      GridColumn::image(QStringLiteral("Notas"),
                        [](const RowView& r) {
                          return trimmed(r, P::Anotacion).isEmpty() ? QPixmap() : ui::picture(QStringLiteral("LevelAZ"), 16);
                        },
                        w(16) + 8),
      number(QStringLiteral("Superf."), P::Superficie, w(50), QStringLiteral("999.9999")),
      number(QStringLiteral("Plantas"), P::Plantas, w(50), QStringLiteral("99999999")),
  });
  // Both left panes are as wide as the wider grid; the narrower one's name column takes the rest.
  auto total = [](const std::vector<GridColumn>& columns) {
    int sum = 0;
    for (const GridColumn& c : columns) sum += c.width;
    return sum;
  };
  // For example, with a holdings total of 340 and a plots total of 360, the holdings name column
  // gains 20 and the plots name column gains 0.
  const int leftColumns = std::max(total(holdingColumns), total(plotColumns));
  holdingColumns[1].width += leftColumns - total(holdingColumns);
  plotColumns[2].width += leftColumns - total(plotColumns);
  holdingsModel_->setColumns(std::move(holdingColumns));
  plotsModel_->setColumns(std::move(plotColumns));
  holdingsModel_->setRowColors(alternating);
  plotsModel_->setRowColors(alternating);

  // A SIGPAC code shows whole: its column is never narrower than its digits.
  const QFontMetrics cellMetrics(ui_->enclosuresGrid->font());
  // A column fits `count` zeros plus 10 px, and is never less than the scaled narrowest width.
  auto digits = [&cellMetrics, w](int narrowest, int count) {
    return std::max(w(narrowest), cellMetrics.horizontalAdvance(QString(count, u'0')) + 10);
  };
  enclosuresModel_ = new CursorModel(store_.alias(al::RECINTOS), this);
  enclosuresModel_->setColumns(fit({
      column(QStringLiteral(" Núm."), R::NRecinto, w(25)),
      column(QStringLiteral(" Prov."), R::Provincia, w(25)),
      column(QStringLiteral("Munic."), R::Municipio, w(30)),
      column(QStringLiteral("Pol."), R::Poligono, w(30)),
      column(QStringLiteral("Parc"), R::Parcela, digits(30, R::Parcela.width)),
      column(QStringLiteral("Recinto"), R::Recinto, w(30)),
      column(QStringLiteral("Especie/Var."), R::UsoSig, w(65)),
      number(QStringLiteral("Sup.Cultiv"), R::SuperTra, w(50), QStringLiteral("999.9999")),
      number(QStringLiteral("Sup.SIGPAC"), R::Superficie, w(50), QStringLiteral("999.9999")),
      number(QStringLiteral("Plantas"), R::Plantas, w(40), QStringLiteral("99999999")),
      column(QStringLiteral("Localidad"), R::Localidad, w(100)),
  }));
  enclosuresModel_->setRowColors([](const RowView&) { return RowColors{Qt::black, kEnclosureRow}; });

  const QString money = QStringLiteral("9999999.99");
  expensesModel_ = new CursorModel(store_.alias(al::GASTOS), this);
  expensesModel_->setColumns(fit({
      column(QStringLiteral("Fecha"), G::Fecha, w(65)),
      column(QStringLiteral("Concepto"), G::Concepto, w(180)),
      number(QStringLiteral("Precio"), G::Precio, w(60), QStringLiteral("999999.9999")),
      number(QStringLiteral("Cantidad"), G::Cantidad, w(60), money),
      number(QStringLiteral("Importe"), G::Importe, w(60), money),
      number(QStringLiteral("IVA"), G::IVA, w(60), money),
      number(QStringLiteral("Total"), G::Total, w(60), money),
      column(QStringLiteral("Grupo"), G::Codigo, w(30)),
      column(QStringLiteral("Proveedor"), G::Proveedo, w(30)),
      column(QStringLiteral("F.Pago"), G::FPago, w(65)),
      column(QStringLiteral("Observaciones 1"), G::Observa1, w(200)),
      column(QStringLiteral("Observaciones 2"), G::Observa2, w(200)),
      column(QStringLiteral("Observaciones 3"), G::Observa3, w(200)),
  }));
  expensesModel_->setRowColors([](const RowView& r) {
    // Tipo 1 rows are expenses, kUnpaidExpense without a payment date and kPaidExpense with one;
    // any other Tipo is coloured as income.
    if (num(r, G::Tipo) == 1) return RowColors{Qt::black, date(r, G::FPago).isEmpty() ? kUnpaidExpense : kPaidExpense};
    return RowColors{Qt::black, kIncome};
  });

  const QString small = QStringLiteral("999.99");
  const QString percent = QStringLiteral("99.99");
  productionModel_ = new CursorModel(store_.alias(al::PRODU), this);
  productionModel_->setColumns(fit({
      column(QStringLiteral("Fecha"), Pr::Fecha, w(65)),
      column(QStringLiteral("Producto"), Pr::Producto, w(80)),
      column(QStringLiteral("Variedad"), Pr::Calidad, w(60)),
      column(QStringLiteral("Calidad"), Pr::Calidad2, w(60)),
      column(QStringLiteral("Calibre"), Pr::Calidad3, w(60)),
      GridColumn::computed(QStringLiteral("V"),
                           [](const RowView& r) {
                             // A star marks a row whose CantiBru2 is above 0.
                             return platform::expr::Value::ofChar(num(r, Pr::CantiBru2) > 0 ? "*" : " ");
                           },
                           w(15))
          .right(),
      number(QStringLiteral("Cantidad"), Pr::CantiBru, w(60), money),
      GridColumn::computed(QStringLiteral("Rendto."),
                           [](const RowView& r) { return platform::expr::Value::ofNum(num(r, Pr::Rendto) + num(r, Pr::RendtoX)); },
                           w(60), small)
          .right(),
      number(QStringLiteral("Cant.s/Rdto."), Pr::Cantidad, w(60), money),
      number(QStringLiteral("Precio"), Pr::Precio, w(60), QStringLiteral("999999.9999")),
      number(QStringLiteral("Importe"), Pr::Importe, w(60), money),
      number(QStringLiteral("Precio Jorn."), Pr::PreJor, w(60), small),
      number(QStringLiteral("Jornales"), Pr::Jornales, w(60), small),
      number(QStringLiteral("Impor.Jorn."), Pr::ImporJor, w(60), money),
      number(QStringLiteral("Otr.Gast."), Pr::OtrosGas, w(60), money),
      number(QStringLiteral("Total Gast."), Pr::TotalGas, w(60), money),
      number(QStringLiteral("% Dcto.Comerc."), Pr::PorDC, w(40), percent),
      number(QStringLiteral("Imp.Desc.Com."), Pr::ImporDC, w(60), money),
      number(QStringLiteral("% IVA"), Pr::PorIV, w(40), percent),
      number(QStringLiteral("Imp.IVA"), Pr::ImporIV, w(60), money),
      number(QStringLiteral("% IRPF"), Pr::PorIR, w(40), percent),
      number(QStringLiteral("Imp.IRPF"), Pr::ImporIR, w(60), money),
      number(QStringLiteral("Imp.Neto"), Pr::ImporNE, w(60), money),
      GridColumn::computed(QStringLiteral("Imp.Neto-Gastos"),
                           [](const RowView& r) { return platform::expr::Value::ofNum(num(r, Pr::ImporNE) - num(r, Pr::TotalGas)); },
                           w(60), money)
          .right(),
      column(QStringLiteral("Núm. Fra./Alb."), Pr::NumFactu, w(80)),
      column(QStringLiteral("Fecha Pago"), Pr::FPago, w(65)),
      column(QStringLiteral("Observaciones 1"), Pr::Observa1, w(200)),
      column(QStringLiteral("Observaciones 2"), Pr::Observa2, w(200)),
      column(QStringLiteral("Observaciones 3"), Pr::Observa3, w(200)),
  }));
  productionModel_->setRowColors([](const RowView& r) {
    // Production rows are white until they have a payment date, then kPaidProduction.
    return RowColors{Qt::black, date(r, Pr::FPago).isEmpty() ? QColor(Qt::white) : kPaidProduction};
  });

  const std::pair<DataGrid*, CursorModel*> grids[] = {{ui_->holdingsGrid, holdingsModel_},
                                                      {ui_->plotsGrid, plotsModel_},
                                                      {ui_->enclosuresGrid, enclosuresModel_},
                                                      {ui_->expensesGrid, expensesModel_},
                                                      {ui_->productionGrid, productionModel_}};
  // Every grid gets the same model wiring and passes its keys through eventFilter.
  for (const auto& [grid, model] : grids) {
    grid->setCursorModel(model);
    grid->applyEstilo();
    grid->setSpaceTogglesSelection(false);
    grid->installEventFilter(this);
  }
  // The holdings and plots panes are as wide as their columns; the other three take the rest.
  const int left = leftColumns + 62;
  for (QWidget* pane : {ui_->holdingsPane, ui_->plotsPane}) {
    pane->setMinimumWidth(left);
    pane->setMaximumWidth(left);
  }
}

void HoldingsWindow::connectButtons() {
  Ui::GENERAL& u = *ui_;
  // Pictures
  ui::setPicture(u.headHoldings, QStringLiteral("EXPLOTA"), {}, 28);
  ui::setPicture(u.headPlots, QStringLiteral("PARCELA"), {}, 28);
  ui::setPicture(u.headEnclosures, QStringLiteral("RECINTOS"), {}, 28);
  ui::setPicture(u.headExpenses, QStringLiteral("50EU"), QStringLiteral("100EU"), 28);
  ui::setPicture(u.headProduction, QStringLiteral("CEREZAS"), QStringLiteral("JUDIAS"), 28);
  for (QPushButton* b : {u.btnHoldingNew, u.btnPlotNew, u.btnEnclosureNew, u.btnExpenseNew, u.btnProductionNew})
    ui::setPicture(b, QStringLiteral("NUEVO"));
  for (QPushButton* b : {u.btnHoldingEdit, u.btnPlotEdit, u.btnEnclosureEdit, u.btnExpenseEdit, u.btnProductionEdit})
    ui::setPicture(b, QStringLiteral("MODIFICAR"));
  for (QPushButton* b :
       {u.btnHoldingDelete, u.btnPlotDelete, u.btnEnclosureDelete, u.btnExpenseDelete, u.btnProductionDelete})
    ui::setPicture(b, QStringLiteral("CANCELAR"));
  for (QPushButton* b : {u.btnHoldingNotes, u.btnPlotNotes}) ui::setPicture(b, QStringLiteral("NOTAS"));
  for (QPushButton* b : {u.btnPlotPrint, u.btnEnclosurePrint, u.btnExpensePrint, u.btnProductionPrint, u.btnInvoice})
    ui::setPicture(b, QStringLiteral("IMPRIMIR"));
  for (QPushButton* b : {u.btnExpenseExport, u.btnProductionExport}) ui::setPicture(b, QStringLiteral("EXCEL"));
  ui::setPicture(u.btnExit, QStringLiteral("SALIR"));
  ui::setPicture(u.btnPrinter, QStringLiteral("IMPRE"));
  ui::setPicture(u.btnCodes, QStringLiteral("RECIBOS"));
  ui::setPicture(u.btnRegister, QStringLiteral("CONTABLE"));
  ui::setPicture(u.btnAdvice, QStringLiteral("GIP2"));
  ui::setPicture(u.btnPlotMap, QStringLiteral("MUNDO"));
  ui::setPicture(u.btnSelectAll, QStringLiteral("LEVELT"));
  ui::setPicture(u.btnSelect, QStringLiteral("LEVELR"));
  // The disabled state has its own picture, because selectionChanged disables this button while
  // the selection is empty.
  u.btnViewSelection->setIcon([] {
    QIcon i(ui::picture(QStringLiteral("VERSELE1")));
    i.addPixmap(ui::picture(QStringLiteral("VERSELE2")), QIcon::Disabled);
    return i;
  }());
  ui::setPicture(u.btnSigpac, QStringLiteral("SIGPAC"));
  ui::setPicture(u.btnSigpac2, QStringLiteral("SIGPAC2"));

  // Closing
  for (QToolButton* head : {u.headHoldings, u.headPlots, u.headEnclosures, u.headExpenses, u.headProduction})
    connect(head, &QToolButton::clicked, this, &QDialog::accept);
  connect(u.btnExit, &QPushButton::clicked, this, &QDialog::accept);

  // Holdings
  connect(u.btnHoldingNew, &QPushButton::clicked, this, [this] { newHolding(); });
  connect(u.btnHoldingEdit, &QPushButton::clicked, this, [this] {
    Cursor& h = store_.cursor(al::EXPLOTA);
    editHoldingRow(QStringLiteral("Ver/Modificar explotación ") + h.get(H::NExplota) + QLatin1Char('-') + h.get(H::Nombre));
  });
  connect(u.btnHoldingDelete, &QPushButton::clicked, this, [this] {
    Cursor& h = store_.cursor(al::EXPLOTA);
    deleteRow(al::EXPLOTA.name, QStringLiteral("Explotación: ") + h.get(H::NExplota) + QStringLiteral(" - ") + h.get(H::Nombre));
  });
  connect(u.btnHoldingNotes, &QPushButton::clicked, this, [this] {
    if (editNotes(store_, NotesOf::Holding, this)) ui_->holdingsGrid->refresh();
  });
  connect(u.btnPrinter, &QToolButton::clicked, this, [this] { printerSetup(); });
  connect(u.btnCodes, &QToolButton::clicked, this, [this] { openCodes(); });
  ui::onCheckedClick(u.btnRegister, [this] { openRegister(); });
  connect(u.btnAdvice, &QToolButton::clicked, this, [this] { openExemptionList(store_); });

  // Plots
  connect(u.btnPlotNew, &QPushButton::clicked, this,
          [this] { editPlotRow(true, QStringLiteral("Alta de nueva finca o parcela")); });
  connect(u.btnPlotEdit, &QPushButton::clicked, this,
          [this] { editPlotRow(false, QStringLiteral("Ver/Modificar datos de finca o parcela ")); });
  // Deleting a plot goes through deletePlot, so the holdings grid is refreshed afterwards to show
  // the holding's new surface.
  connect(u.btnPlotDelete, &QPushButton::clicked, this, [this] {
    Cursor& p = store_.cursor(al::PARCELAS);
    // The holding's surface follows its plots, in the deletion's save.
    deleteRow(al::PARCELAS.name, QStringLiteral("Finca: ") + p.get(P::NParcela) + QStringLiteral(" - ") + p.get(P::Nombre));
    ui_->holdingsGrid->refresh();
  });
  connect(u.btnPlotNotes, &QPushButton::clicked, this, [this] {
    if (editNotes(store_, NotesOf::Plot, this)) ui_->plotsGrid->refresh();
  });
  ui::onCheckedClick(u.btnPlotPrint, [this] { IMPREPAR(store_); });
  connect(u.btnPlotMap, &QToolButton::clicked, this, [this] {
    Cursor& p = store_.cursor(al::PARCELAS);
    // The map opens only when a plot is positioned, from that plot's latitude and longitude.
    if (p.eof()) return;
    ui::MAINGOOGLE(store_, QStringLiteral("1"), p.get(P::Latitud), p.get(P::Longitud), QString(), QString(), this);
  });
  connect(u.btnSelectAll, &QToolButton::clicked, this, [this] { toggleAllSelection(); });
  connect(u.btnSelect, &QToolButton::clicked, this, [this] { toggleSelection(); });
  connect(u.btnViewSelection, &QToolButton::clicked, this,
          [this] { VERSELEFI(QString::fromLatin1(P::kName.data(), static_cast<qsizetype>(P::kName.size())), shared().selection.texts(), this); });
  connect(u.btnSigpac, &QToolButton::clicked, this, [this] { openAddress(printable_); });
  connect(u.btnSigpac2, &QToolButton::clicked, this, [this] { openAddress(information_); });

  // Enclosures
  connect(u.btnEnclosureNew, &QPushButton::clicked, this,
          [this] { editEnclosureRow(true, QStringLiteral("Alta de nuevo recinto SIGPAC")); });
  connect(u.btnEnclosureEdit, &QPushButton::clicked, this,
          [this] { editEnclosureRow(false, QStringLiteral("Ver/Modificar datos de recinto SIGPAC")); });
  connect(u.btnEnclosureDelete, &QPushButton::clicked, this, [this] {
    Cursor& r = store_.cursor(al::RECINTOS);
    const QString sep = QStringLiteral(" - ");
    deleteRow(al::RECINTOS.name, QStringLiteral("Recinto SIGPAC: ") + r.get(R::Provincia) + sep + r.get(R::Municipio) + sep +
                              r.get(R::Poligono) + sep + r.get(R::Parcela) + sep + r.get(R::Recinto));
  });
  ui::onCheckedClick(u.btnEnclosurePrint, [this] { IMPREREC(store_); });

  // Expenses and production: their dialogs and reports belong to the economics windows. What
  // works on the campaign waits for a campaign typed in the year field to be taken.
  ui::onCheckedClick(u.btnExpensePrint, [this] { ui::open(store_, ui::openers().openExpenseReports, campaign_, this); });
  ui::onCheckedClick(u.btnProductionPrint, [this] { ui::open(store_, ui::openers().openProductionReports, campaign_, this); });
  connect(u.btnInvoice, &QPushButton::clicked, this, [this] {
    ui::open(store_, ui::openers().openInvoice, this);
    ui_->productionGrid->setFocus();
  });
  // Editing needs a positioned row, while a new entry does not. Only when the dialog reports a
  // change does plotChanged scope again and redraw the counters, buttons and totals.
  auto entry = [this](bool production, bool isNew) {
    if (!isNew && (production ? store_.cursor(al::PRODU) : store_.cursor(al::GASTOS)).eof()) return;
    const QString title = production ? (isNew ? QStringLiteral("Alta de nuevo apunte de producción") : QStringLiteral("Modificar apunte de producción"))
                                     : (isNew ? QStringLiteral("Alta de nuevo apunte") : QStringLiteral("Modificar gasto/ingreso"));
    if (production ? ui::open(store_, ui::openers().openProduction, title, isNew, campaign_, this)
                   : ui::open(store_, ui::openers().openExpense, title, isNew, campaign_, this))
      plotChanged();
  };
  ui::onCheckedClick(u.btnExpenseNew, [entry] { entry(false, true); });
  ui::onCheckedClick(u.btnExpenseEdit, [entry] { entry(false, false); });
  ui::onCheckedClick(u.btnProductionNew, [entry] { entry(true, true); });
  ui::onCheckedClick(u.btnProductionEdit, [entry] { entry(true, false); });
  connect(u.btnExpenseDelete, &QPushButton::clicked, this, [this] {
    Cursor& e = store_.cursor(al::GASTOS);
    deleteRow(al::GASTOS.name, QStringLiteral("Apunte: ") + e.get(G::Fecha).toText() + QLatin1Char('-') + e.get(G::Concepto));
  });
  connect(u.btnProductionDelete, &QPushButton::clicked, this, [this] {
    Cursor& e = store_.cursor(al::PRODU);
    deleteRow(al::PRODU.name, QStringLiteral("Apunte: ") + e.get(Pr::Fecha).toText() + QLatin1Char('-') + e.get(Pr::Producto));
  });
  ui::onCheckedClick(u.btnExpenseExport, [this] {
    ui::browseTable(store_, std::string(al::GASTOS.name), platform::db::nameText(al::GASTOS.name), this);
    plotChanged();
  });
  ui::onCheckedClick(u.btnProductionExport, [this] {
    ui::browseTable(store_, std::string(al::PRODU.name), platform::db::nameText(al::PRODU.name), this);
    plotChanged();
  });

  // Grids
  connect(u.holdingsGrid, &DataGrid::rowChanged, this, [this] { holdingChanged(); });
  connect(u.plotsGrid, &DataGrid::rowChanged, this, [this] { plotChanged(); });
  connect(u.enclosuresGrid, &DataGrid::rowChanged, this, [this] { enclosureChanged(); });
  auto editHoldingOnGrid = [this] {
    Cursor& h = store_.cursor(al::EXPLOTA);
    editHoldingRow(QStringLiteral("Ver/Modificar Explotación ") + h.get(H::NExplota) + QLatin1Char('-') + h.get(H::Nombre));
    ui_->holdingsGrid->setFocus();
  };
  connect(u.holdingsGrid, &DataGrid::editRequested, this, editHoldingOnGrid);
  connect(u.holdingsGrid, &QAbstractItemView::doubleClicked, this, editHoldingOnGrid);
  connect(u.plotsGrid, &DataGrid::editRequested, this, [this] {
    editPlotRow(false, QStringLiteral("Ver/Modificar datos de finca o parcela"));
    plotChanged();
    ui_->enclosuresGrid->setFocus();
  });
  connect(u.plotsGrid, &QAbstractItemView::doubleClicked, this,
          [this] { editPlotRow(false, QStringLiteral("Ver/Modificar datos de finca o parcela")); });
  // A right click on the plots grid toggles the selection, as Space does.
  connect(u.plotsGrid, &DataGrid::rightClicked, this, [this] { toggleSelection(); });
  auto editEnclosureOnGrid = [this] {
    editEnclosureRow(false, QStringLiteral("Ver/Modificar datos de recinto SIGPAC"));
    ui_->enclosuresGrid->setFocus();
  };
  connect(u.enclosuresGrid, &DataGrid::editRequested, this, editEnclosureOnGrid);
  connect(u.enclosuresGrid, &QAbstractItemView::doubleClicked, this, editEnclosureOnGrid);
  for (DataGrid* g : {u.expensesGrid, u.productionGrid}) {
    const bool production = g == u.productionGrid;
    // `entry` is captured by copy, so it stays valid inside each connection.
    connect(g, &DataGrid::editRequested, this, [entry, production] { entry(production, false); });
    connect(g, &QAbstractItemView::doubleClicked, this, [entry, production] { entry(production, false); });
  }
}

// Space on the plots grid toggles the selection. Space with no modifier and Insert are consumed on
// every grid, so the grid itself does nothing with them. All other events go to the dialog's own
// filter.
bool HoldingsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      if (watched == ui_->plotsGrid) toggleSelection();
      if (qobject_cast<DataGrid*>(watched)) return true;
    }
    if (key->key() == Qt::Key_Insert && qobject_cast<DataGrid*>(watched)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Re-scoping

void HoldingsWindow::holdingChanged() {
  // The plots are scoped to the holding number, and the selection is cleared because its record
  // numbers belong to the previous holding's plots. plotChanged then rescopes the panes under the
  // plots, and the advice button shows only when the holding's NoExenta field is set.
  ui::guarded(store_.services(), [this] {
    Cursor& plots = store_.cursor(al::PARCELAS);
    plots.setScope(platform::expr::Value::ofChar(holdingKey()));
    plots.goTop();
    shared().selection.clear();
    ui_->plotsGrid->refresh();
    plotChanged();
    ui_->btnAdvice->setVisible(store_.cursor(al::EXPLOTA).get(H::NoExenta));
    selectionChanged();
  });
}

void HoldingsWindow::plotChanged() {
  ui::guarded(store_.services(), [this] {
    Cursor& enclosures = store_.cursor(al::RECINTOS);
    // plotKey is the holding number followed by the plot number, so the enclosures shown are those
    // of this plot of this holding.
    enclosures.setScope(platform::expr::Value::ofChar(plotKey()));
    enclosures.goTop();
    ui_->enclosuresGrid->refresh();
    buildAddresses();

    // Expenses and production are scoped to the plot key followed by the campaign key, so a change
    // of campaign only has to rebuild this scope.
    const std::string entries = plotKey() + campaignKey(campaign_);
    for (Cursor* c : {&store_.cursor(al::GASTOS), &store_.cursor(al::PRODU)}) {
      c->setScope(platform::expr::Value::ofChar(entries));
      c->goTop();
    }
    ui_->expensesGrid->refresh();
    ui_->productionGrid->refresh();
    // The counters, buttons and totals read the key counts and rows of the cursors just scoped, so
    // they come after the scoping.
    showHeaders();
    drawCounters();
    enableButtons();
    refreshTotals();
  });
}

void HoldingsWindow::enclosureChanged() {
  ui::guarded(store_.services(), [this] { buildAddresses(); });
}

void HoldingsWindow::buildAddresses() {
  const ViewerAddresses a = viewerAddressesOf(store_.cursor(al::RECINTOS));
  printable_ = a.printable;
  information_ = a.information;
  // The bound fields hold the fully encoded address; the tooltips show its readable form.
  printableText_ = platform::expr::Value::ofChar(printable_.toString(QUrl::FullyEncoded).toStdString());
  informationText_ = platform::expr::Value::ofChar(information_.toString(QUrl::FullyEncoded).toStdString());
  ui_->field570->refresh();
  ui_->field571->refresh();
  ui_->field570->setToolTip(printable_.toString());
  ui_->field571->setToolTip(information_.toString());
}

void HoldingsWindow::showHeaders() {
  Cursor& h = store_.cursor(al::EXPLOTA);
  Cursor& p = store_.cursor(al::PARCELAS);
  // A header is blank when its cursor is at end of file.
  ui_->label604->setText(h.eof() ? QString() : h.get(H::NExplota).trimmed() + QStringLiteral(" - ") + h.get(H::Nombre).trimmed());
  ui_->label605->setText(p.eof() ? QString() : p.get(P::NParcela).trimmed() + QStringLiteral(" - ") + p.get(P::Nombre).trimmed());
}

void HoldingsWindow::drawCounters() {
  // An unscoped cursor shows a count of 0 rather than its key count.
  setDigits(ui_->expenseCounter, store_.cursor(al::GASTOS).hasScope() ? store_.cursor(al::GASTOS).keyCount() : 0);
  setDigits(ui_->productionCounter, store_.cursor(al::PRODU).hasScope() ? store_.cursor(al::PRODU).keyCount() : 0);
}

void HoldingsWindow::enableButtons() {
  // paneButtons takes the four key counts and decides which buttons are enabled; the edit, delete
  // and notes buttons of the plots share one flag.
  const unsigned plots = store_.cursor(al::PARCELAS).keyCount();
  const PaneButtons b = paneButtons(plots, store_.cursor(al::RECINTOS).keyCount(), store_.cursor(al::GASTOS).keyCount(),
                                    store_.cursor(al::PRODU).keyCount());
  Ui::GENERAL& u = *ui_;
  for (QWidget* w : {static_cast<QWidget*>(u.btnPlotEdit), static_cast<QWidget*>(u.btnPlotDelete),
                     static_cast<QWidget*>(u.btnPlotNotes)})
    w->setEnabled(b.plotEdit);
  u.btnEnclosureNew->setEnabled(b.enclosureNew);
  u.btnEnclosureEdit->setEnabled(b.enclosureEdit);
  u.btnEnclosureDelete->setEnabled(b.enclosureEdit);
  u.btnExpenseNew->setEnabled(b.expenseNew);
  for (QPushButton* w : {u.btnExpenseEdit, u.btnExpenseDelete, u.btnExpensePrint}) w->setEnabled(b.expenseEdit);
  u.btnProductionNew->setEnabled(b.productionNew);
  for (QPushButton* w : {u.btnProductionEdit, u.btnProductionDelete, u.btnProductionPrint}) w->setEnabled(b.productionEdit);
  // Both viewer buttons are hidden, not only disabled, when paneButtons gives no SIGPAC flag.
  for (QToolButton* w : {u.btnSigpac, u.btnSigpac2}) {
    w->setVisible(b.sigpac);
    w->setEnabled(b.sigpac);
  }
}

void HoldingsWindow::refreshTotals() {
  // The enclosure totals are taken for the positioned holding and plot number; expense and
  // production totals come from the rows of their scoped cursors.
  showEnclosureTotals(store_.cursor(al::RECINTOS), holdingKey(), store_.cursor(al::PARCELAS).get(P::NParcela.name).str,
                      ui_->totalCultivated, ui_->totalCultivatedCaption, ui_->totalSigpac, ui_->totalSigpacCaption);

  const MoneyTotals m = expenseTotals(store_.cursor(al::GASTOS));
  showTotal(ui_->totalIncome, ui_->totalIncomeCaption, m.income, 10);
  showTotal(ui_->totalExpenses, ui_->totalExpensesCaption, m.expenses, 10);
  showTotal(ui_->totalBalance, ui_->totalBalanceCaption, m.balance(), 10);

  const ProductionTotals p = productionTotals(store_.cursor(al::PRODU));
  showTotal(ui_->totalGross, ui_->totalGrossCaption, p.gross, 9);
  showTotal(ui_->totalNet, ui_->totalNetCaption, p.net, 9);
  showTotal(ui_->totalAmount, ui_->totalAmountCaption, p.amount, 9);
}

// ---------------------------------------------------------------------------------------------
// Campaign

void HoldingsWindow::stepCampaign(int direction) {
  // A refused step still applies step.campaign after its message; focus then goes to the expenses
  // grid.
  const CampaignStep step = holdings::stepCampaign(campaign_, direction);
  if (step.refused)
    if (platform::Prompter* p = store_.services().prompter) p->stop(step.message, data::kAttentionTitle);
  setCampaign(step.campaign);
  ui_->expensesGrid->setFocus();
}

// Updates the campaign, the spinner value and label 601 together, then lets plotChanged scope
// expenses and production to the new campaign key.
void HoldingsWindow::setCampaign(int campaign) {
  campaign_ = campaign;
  spinner_ = platform::expr::Value::ofNum(campaign_ + 1);
  ui_->field603->refresh();
  ui_->label601->setText(QString::number(campaign_).rightJustified(4, QLatin1Char(' ')));
  plotChanged();
}

// ---------------------------------------------------------------------------------------------
// Selection

void HoldingsWindow::toggleSelection() {
  Cursor& p = store_.cursor(al::PARCELAS);
  // The plot is identified by its record number; the label shown for it is built from its number
  // and name.
  if (!p.eof()) shared().selection.toggle(selectionText(p.get(P::NParcela), p.get(P::Nombre)), p.recno());
  selectionChanged();
}

void HoldingsWindow::toggleAllSelection() {
  Cursor& p = store_.cursor(al::PARCELAS);
  std::vector<std::pair<QString, uint32_t>> all;
  // Only an empty selection gathers the plots in scope; otherwise toggleAll gets an empty list.
  if (shared().selection.empty()) {
    const uint32_t at = p.recno();
    const bool wasEof = p.eof();
    // The walk runs inside one read session and then puts the cursor back on its row, or at the
    // top if it was at end of file.
    const platform::db::ReadSession reading(p.tablePtr());
    for (p.goTop(); !p.eof(); p.skip()) all.emplace_back(selectionText(p.get(P::NParcela), p.get(P::Nombre)), p.recno());
    if (!wasEof) p.go(at);
    else p.goTop();
  }
  shared().selection.toggleAll(all);
  selectionChanged();
}

// The plots grid is refreshed and repainted so that the selection pictures follow the change.
void HoldingsWindow::selectionChanged() {
  ui_->btnViewSelection->setEnabled(!shared().selection.empty());
  ui_->plotsGrid->refresh();
  ui_->plotsGrid->viewport()->update();
  ui_->plotsGrid->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Actions

void HoldingsWindow::deleteRow(std::string_view alias, const QString& description) {
  // The grid is chosen by alias; any alias other than the first four maps to the production grid.
  DataGrid* grid = alias == al::EXPLOTA.name    ? ui_->holdingsGrid
                   : alias == al::PARCELAS.name ? ui_->plotsGrid
                   : alias == al::RECINTOS.name ? ui_->enclosuresGrid
                   : alias == al::GASTOS.name   ? ui_->expensesGrid
                                         : ui_->productionGrid;
  auto outcome = data::DeleteOutcome::Cancelled;
  uint32_t record = 0;
  // The row and the record are taken before deleting, since the deletion moves the cursor: the row
  // places the grid afterwards and the record is dropped from the selection.
  const int row = grid->currentRow();
  ui::guarded(store_.services(), [&] {
    if (store_.cursor(alias).eof()) return;
    record = store_.cursor(alias).recno();
    // Plots are deleted through deletePlot; every other alias goes through BORRAREGISTRO with the
    // description shown to the user.
    outcome = alias == al::PARCELAS.name ? deletePlot(store_, description) : data::BORRAREGISTRO(store_, alias, description);
  });
  // The grid shows the rows as they are whatever came of it: another station may have deleted
  // the row first.
  ui::guarded(store_.services(), [grid, row] { grid->refreshAfterDelete(row); });
  // A refused or cancelled deletion leaves the other panes as they were.
  if (outcome != data::DeleteOutcome::Deleted && outcome != data::DeleteOutcome::Gone) return;
  // A deleted plot is no longer anybody's selection (its record must not be booked).
  if (alias == al::PARCELAS.name && shared().selection.drop(record)) selectionChanged();
  // Each alias refreshes what hangs on it. A holding scopes everything again, a plot rescopes its
  // child panes, and an enclosure redraws buttons, addresses and totals. Expenses and production
  // redraw counters, buttons and totals.
  if (alias == al::EXPLOTA.name) {
    holdingChanged();
  } else if (alias == al::PARCELAS.name) {
    plotChanged();
  } else if (alias == al::RECINTOS.name) {
    ui::guarded(store_.services(), [this] {
      enableButtons();
      buildAddresses();
      refreshTotals();
    });
  } else {
    ui::guarded(store_.services(), [this] {
      drawCounters();
      enableButtons();
      refreshTotals();
    });
  }
}

void HoldingsWindow::newHolding() {
  // A new holding is opened with the invoice form; on success the grid is refreshed and the panes
  // are scoped to it.
  if (editHolding(store_, true, QStringLiteral("Alta de nueva explotación"), HoldingForm::WithInvoices, this)) {
    ui_->holdingsGrid->refresh();
    holdingChanged();
  }
}

void HoldingsWindow::editHoldingRow(const QString& title) {
  if (store_.cursor(al::EXPLOTA).eof()) return;
  if (editHolding(store_, false, title, HoldingForm::WithInvoices, this)) {
    ui_->holdingsGrid->refresh();
    // After an edit the advice button follows NoExenta again and the headers show the new number
    // and name.
    ui_->btnAdvice->setVisible(store_.cursor(al::EXPLOTA).get(H::NoExenta));
    showHeaders();
  }
}

void HoldingsWindow::editPlotRow(bool isNew, const QString& title) {
  if (!isNew && store_.cursor(al::PARCELAS).eof()) return;
  if (editPlot(store_, isNew, title, this)) {
    Cursor& p = store_.cursor(al::PARCELAS);
    // The selection label is updated in case the plot's number or name was edited.
    if (!p.eof()) shared().selection.relabel(p.recno(), selectionText(p.get(P::NParcela), p.get(P::Nombre)));
    ui::guarded(store_.services(), [this] { CALCULAPARCELAS(store_); });  // the holding's surface follows its plots
    ui_->holdingsGrid->refresh();
    ui_->plotsGrid->refresh();
    // A new plot becomes the positioned one, so its panes are scoped; an edited plot only needs
    // its header.
    if (isNew) plotChanged();
    else showHeaders();
  }
}

void HoldingsWindow::editEnclosureRow(bool isNew, const QString& title) {
  // An enclosure needs a positioned plot, and editing also needs a positioned enclosure.
  if (store_.cursor(al::PARCELAS).eof() || (!isNew && store_.cursor(al::RECINTOS).eof())) return;
  if (editEnclosure(store_, isNew, title, this)) {
    ui_->enclosuresGrid->refresh();
    enableButtons();
    buildAddresses();
  }
  // The totals are refreshed whether or not the dialog saved.
  ui::guarded(store_.services(), [this] { refreshTotals(); });
}

void HoldingsWindow::openAddress(const QUrl& url) { openViewerAddress(store_.services(), url); }

void HoldingsWindow::openRegister() {
  // COMPRUEBARECINTOS runs on the campaign first, and the enclosures grid is refreshed before the
  // register opens.
  ui::guarded(store_.services(), [this] { COMPRUEBARECINTOS(store_, campaign_); });
  ui_->enclosuresGrid->refresh();
  ui::guarded(store_.services(), [this] { ui::open(store_, ui::openers().openRegister, campaign_, campaign_, QString(), this); });
}

void HoldingsWindow::openCodes() {
  ui::open(store_, ui::openers().openCodes, campaign_, this);
  // The supplier list is rebuilt once the codes window closes.
  ui::guarded(store_.services(), [this] { CARGAPROVEEDO(store_); });
}

void HoldingsWindow::printerSetup() {
  // The kit's printer set-up: the printer the listings and reports of the run go to.
  if (platform::report::PrintOutput* output = store_.services().print) output->setUp(QStringLiteral("Elegir impresora"));
  else later();
}

void HoldingsWindow::later() { ui::notAvailable(store_.services()); }

}  // namespace holdings
