/*
 * A modal hub showing operators alongside their lots (acquisitions), supplies, applications and
 * orders, plus the product catalogue, each grid backed by a shared store cursor. The constructor
 * reads the FRECU2 settings row, restores the remembered operator, holding and template, builds
 * the grid models and wires the buttons, then calls ACTUALIZAOPER. ACTUALIZAOPER scopes the lot
 * and supply cursors to the current operator's NIF, scopes the application and order cursors to
 * that NIF plus the holding, and shows the panels the operator type allows. Most actions open
 * another window on the same store, then call ACTUALIZAOPER or refresh a grid. done writes the
 * operator, holding and toxicity choice back to the settings row.
 */
#include "products/browoper.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QToolButton>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/browfincasges.h"
#include "holdings/holdings.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "platform/report/painter.h"
#include "products/catalogue.h"
#include "products/catalogue_grid.h"
#include "products/dialogs.h"
#include "products/lot_logic.h"
#include "products/operators.h"
#include "products/products.h"
#include "products/registers.h"
#include "products/window_logic.h"
#include "ui/filtexto.h"
#include "ui/imprimir.h"
#include "ui/openers.h"
#include "ui/register_links.h"
#include "ui/tssay.h"
#include "ui_CODIOPER.h"

namespace products {

using platform::db::Cursor;
using platform::gui::CursorModel;
using platform::gui::DataGrid;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;

namespace {

namespace alias = tables::alias;
using Op = tables::OPERADOR;
using Lot = tables::ADQUISI;
using Sup = tables::SUMINIS;
using App = tables::APLICA;
using Ord = tables::ORDENES;
using Cat = tables::PRODUFI;
using Hold = tables::EXPLOTA;
using Set = tables::FRECU2;

// A numeric column, right-aligned, whose default picture shows two decimals with thousands
// separators.
GridColumn num(QString h, const platform::db::Field<double>& f, QString pic = QStringLiteral("@E 99,999,999.99")) {
  GridColumn c = GridColumn::field(std::move(h), nameOf(f), 0, std::move(pic));
  c.right();
  return c;
}
// Templated on the field type, so text, date and logical fields all go through one helper.
template <class T>
GridColumn txt(QString h, const platform::db::Field<T>& f) {
  return GridColumn::field(std::move(h), nameOf(f));
}

// Lots and supplies share their columns; `T` is the grid's table.
template <class T>
std::vector<GridColumn> lotColumns() {
  // The order sets the column indices the colour rules rely on: index 0 is the date, which carries
  // the row count, and index 1 is the product, the only cell that lotsGrid's cellColour paints.
  return {txt("Fecha", T::Fecha).withFooter(platform::gui::Footer::Count), txt("Producto", T::Concepto),
          txt("Registro", T::NRegistro), txt("Lote", T::Lote), num("Cantidad", T::Cantidad), num("Consumido", T::Utiliza),
          num("Queda", T::Queda), num("Precio", T::Precio, QStringLiteral("99999.99")),
          num("%IVA", T::PorIVA, QStringLiteral("99.99")), num("IVA", T::IVA), num("Total", T::ImpTotal), txt("Tox", T::FitoToxi),
          txt("Nombre", T::Nombre), txt("NIF o CIF", T::Nif), txt("Domicilio", T::Domicilio), txt("C.Postal", T::Cpostal),
          txt("Localidad", T::Localidad), txt("Provincia", T::Provincia), txt("Observaciones 1", T::Observa1),
          txt("Observaciones 2", T::Observa2), txt("Observaciones 3", T::Observa3), txt("Observaciones 4", T::Observa4),
          txt("NIF/CIF Operador", T::NifOper), txt("Num.ROPO", T::RopoOper)};
}

// Applications and orders; `T` is the grid's table.
template <class T>
std::vector<GridColumn> orderColumns(bool orders) {
  // In the orders grid, F.Límite and F.Tratam. come right after Fecha, so every later column sits
  // two places further right than in the applications grid. For example, Sup.SIG. is index 3 for
  // applications and index 5 for orders.
  std::vector<GridColumn> c = {txt("Expl.", T::NExplota).withFooter(platform::gui::Footer::Count),
                               txt(orders ? "Núm.Orden" : "Núm.Trat.", T::NOrden), txt("Fecha", T::FOrden)};
  if (orders) {
    c.push_back(txt("F.Límite", T::FLimite));
    c.push_back(txt("F.Tratam.", T::Fecha));
  }
  for (GridColumn g : {num("Sup.SIG.", T::Superficie, QStringLiteral("999.9999")),
                       num("Sup.Trat.", T::SuperTra, QStringLiteral("999.9999")), txt("Nombre explotación", T::NombreEx),
                       txt("Cultivo", T::Cultivo), txt("Num.Recintos", T::NumeRec).right(),
                       txt("Núm.Productos", T::NumePro).right(), txt("Anotada", T::Anotar)})
    c.push_back(g);
  return c;
}

// Reads the date from the store's services clock and converts it to the text library's Date.
platform::text::Date todayOf(data::Store& store) {
  const QDate d = store.services().now().date();
  return platform::text::Date::fromYmd(d.year(), d.month(), d.day());
}

}  // namespace

// The order of calls matters. restoreContext builds registerTip_, which connectButtons puts on the
// register buttons. The grids need their models from buildGrids before ACTUALIZAOPER refreshes
// them. catalogueRowChanged then sets the catalogue buttons for the current product.
OperatorsWindow::OperatorsWindow(data::Store& store, int startYear, int activeYear, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::CODIOPER>()), startYear_(startYear), activeYear_(activeYear) {
  ui_->setupUi(this);
  setWindowTitle(kWindowTitle);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // With no screen service, a 1920x1080 screen is assumed when choosing the template.
  const QSize screen = store_.services().screen ? store_.services().screen->size() : QSize(1920, 1080);
  template_ = operatorsTemplate(screen.width(), screen.height());
  // Both templates hold the same panels; the larger one is simply larger.
  resize(template_ == QLatin1String("CODIOPER2") ? QSize(1400, 860) : QSize(1180, 700));
  QFont titleFont = font();
  titleFont.setPointSize(16);
  titleFont.setBold(true);
  for (QLabel* l : {ui_->titleOperators, ui_->titleLots, ui_->titleApplications, ui_->titleSupplies}) l->setFont(titleFont);
  QFont linkFont = font();
  linkFont.setPointSize(14);
  linkFont.setBold(true);
  for (ui::TSSay* l : {ui_->linkOrders, ui_->linkProducts}) {
    l->setFont(linkFont);
    l->setColors(QColor(128, 0, 0));
    l->setHoverColor(QColor(0, 0, 255));
    l->setEnterSound(QStringLiteral("Deselec.wav"));
  }
  ui_->linkTemplate->setColors(QColor(0, 0, 255));
  ui_->linkTemplate->setHoverColor(QColor(255, 0, 0));
  ui_->catalogueFilter->setStyleSheet(QStringLiteral("QLabel { color: red; background: yellow; font-weight: bold; padding: 1px 4px; }"));
  ui_->lotsFilter->setStyleSheet(ui_->catalogueFilter->styleSheet());
  // The lots label's visibility is decided in ACTUALIZAOPER and by typing; the catalogue one stays
  // hidden until something is typed.
  ui_->catalogueFilter->hide();
  // What the user types shows beside the panel titles within the width the window already has:
  // a label asks for its whole text as its least width, and a long filter would widen the window.
  for (QLabel* l : {ui_->catalogueFilter, ui_->lotsFilter}) {
    l->setMinimumWidth(1);
    l->setSizePolicy(QSizePolicy::Preferred, l->sizePolicy().verticalPolicy());
  }
  // The typing hint gets a line of its own above the catalogue's buttons: beside them it asked
  // for the width of its whole text and pushed the window past a laptop's screen.
  ui_->labelHint->setWordWrap(true);
  // The hint is taken out of the layout of the panel's last row and inserted on its own just
  // before that row. If the panel's layout is not a QBoxLayout, the hint stays where the form put
  // it.
  if (auto* box = qobject_cast<QBoxLayout*>(ui_->panelCatalogue->layout())) {
    if (QLayout* row = box->itemAt(box->count() - 1)->layout()) row->removeWidget(ui_->labelHint);
    box->insertWidget(box->count() - 1, ui_->labelHint);
  }
  ui_->lotsGrid->setToolTip(QStringLiteral(
      "Para filtrar el contenido de los datos situe el cursos en esta lista y teclee cualquier cadena de caracteres incluída en "
      "Código, Nombre, Materia activa, Registro o Empresa titular"));

  // If the settings cursor is at eof it is moved to the top. An empty table leaves it at eof,
  // which gives the column mode.
  Cursor& settingsRow = store_.cursor(alias::FRECU2);
  if (settingsRow.eof()) settingsRow.goTop();
  const bool wholeRows = !settingsRow.eof() && settingsRow.get(Set::ColorToxi);
  toxicity_ = wholeRows ? Toxicity::Rows : Toxicity::Column;
  ui_->checkToxi->setChecked(wholeRows);

  restoreContext();
  buildGrids();
  connectButtons();
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) b->setCursor(platform::gui::handCursor());
  ACTUALIZAOPER();
  catalogueRowChanged();
  ui_->operatorsGrid->setFocus();
}

OperatorsWindow::~OperatorsWindow() = default;

// Points the shared cursors at the remembered context. A record number of 0 or less means nothing
// was remembered, and the cursor is left where it is or moved to the top. The catalogue and lots
// filters are cleared, so both grids open unfiltered.
void OperatorsWindow::restoreContext() {
  Cursor& s = store_.cursor(alias::FRECU2);
  Cursor& holdings = store_.cursor(alias::EXPLOTA);
  if (holdings.order() == 0) holdings.setOrder(Hold::Tag::NEXPLOTA);
  // With fewer than two keys in the holdings order, the remembered record is ignored and the first
  // holding is taken.
  if (holdings.keyCount() < 2) holdings.goTop();
  else if (const int r = static_cast<int>(s.get(Set::NRegiExpl)); r > 0) holdings.go(static_cast<uint32_t>(r));
  Cursor& ops = store_.cursor(alias::OPERADOR);
  if (ops.order() == 0) ops.setOrder(Op::Tag::CODIGO);
  if (const int r = static_cast<int>(s.get(Set::NRegiOper)); r > 0) ops.go(static_cast<uint32_t>(r));
  else if (ops.eof()) ops.goTop();
  Cursor& templates = store_.cursor(alias::PATRON);
  const int t = static_cast<int>(s.get(Set::NRegiPatr));
  positionTemplate(templates, t > 0 ? static_cast<uint32_t>(t) : 0);
  // The second argument says whether a template was remembered at all.
  ui_->linkTemplate->setText(templateLabel(templates.eof() ? QString() : templates.get(tables::PATRON::Nombre), t > 0));
  store_.cursor(alias::PRODUFI).clearFilter();
  store_.cursor(alias::ADQUISI).clearFilter();
  // This is the same holdings cursor as above, read after it has been positioned, so the tooltip
  // names the holding being shown.
  Cursor& h = store_.cursor(alias::EXPLOTA);
  registerTip_ = QStringLiteral(" Cuaderno de explotación de ") + h.trimmed(Hold::NExplota).trimmed() + QLatin1Char('-') +
                 h.trimmed(Hold::Nombre) + QStringLiteral("  AÑO ") + QString::number(activeYear_);
}

// Each model is parented to the dialog and is deleted with it. ColouredModel adds the per-cell
// cellColour hook on top of the row colours.
void OperatorsWindow::buildGrids() {
  auto* ops = new CursorModel(store_.alias(nameOf(alias::OPERADOR)), this);
  ops->setColumns({txt("*Cód.", Op::Codigo).sortBy(nameOf(Op::Tag::CODIGO)).withFooter(platform::gui::Footer::Count),
                   txt("* Nombre", Op::Nombre).sortBy(nameOf(Op::Tag::NOMBRE)), txt("NIF o CIF", Op::Nif),
                   txt("Núm.ROPO", Op::RopoOper), txt("Tipo", Op::Tipo), txt("Telefono 1", Op::Telefono1),
                   txt("Telefono 2", Op::Telefono2), txt("Domicilio", Op::Domicilio), txt("C.Postal", Op::Cpostal),
                   txt("Localidad", Op::Localidad), txt("Provincia", Op::Provincia), txt("Observaciones 1", Op::Observa1),
                   txt("Observaciones 2", Op::Observa2), txt("Observaciones 3", Op::Observa3), txt("Observaciones 4", Op::Observa4)});

  // today is captured once, so the expiry colours compare against the date on which the window was
  // opened.
  const platform::text::Date today = todayOf(store_);
  auto* lots = new ColouredModel(store_.alias(nameOf(alias::ADQUISI)), this);
  lots->setColumns(lotColumns<Lot>());
  // A lot's row background comes from its bought quantity and the amount consumed.
  lots->setRowColors([](const RowView& r) {
    return RowColors{Qt::black, lotColor(r.num(Lot::Cantidad.name), r.num(Lot::Utiliza.name))};
  });
  // Only column 1, the product, gets a cell colour: red when lotColor's neighbour expiresSoon says
  // the expiry date is close to today, white otherwise. Every other column returns an invalid
  // QColor.
  lots->cellColour = [today](int column, const RowView& r) {
    if (column != 1) return QColor();
    return expiresSoon(r.date(Lot::FCadu.name), today) ? kExpiredRed : QColor(Qt::white);
  };
  // Supplies leave the distributor's stock: the stock colours are the lots' alone.
  auto* supplies = new CursorModel(store_.alias(nameOf(alias::SUMINIS)), this);
  supplies->setColumns(lotColumns<Sup>());

  auto* apps = new CursorModel(store_.alias(nameOf(alias::APLICA)), this);
  apps->setColumns(orderColumns<App>(false));
  apps->setRowColors([](const RowView& r) { return RowColors{Qt::black, finishedColor(r.logical(App::Terminar.name))}; });
  auto* orders = new CursorModel(store_.alias(nameOf(alias::ORDENES)), this);
  orders->setColumns(orderColumns<Ord>(true));
  orders->setRowColors([](const RowView& r) { return RowColors{Qt::black, finishedColor(r.logical(Ord::Terminar.name))}; });

  auto* cat = new ColouredModel(store_.alias(nameOf(alias::PRODUFI)), this);
  cat->setColumns(catalogueColumns());
  // The hub's own rule: cleared after being ticked, every column but the name goes white.
  cat->cellColour = [this, today](int column, const RowView& r) {
    if (column == 1) return expiresSoon(r.date(Cat::FCadu.name), today) ? kExpiredRed : QColor(Qt::white);
    // In rows mode, every column except 1 takes the toxicity colour. In column mode only column 6
    // does. In none mode every column except 1 is white.
    if (toxicity_ == Toxicity::Rows || (toxicity_ == Toxicity::Column && column == 6))
      return toxicityColor(r.text(Cat::FitoToxi.name));
    return QColor(Qt::white);
  };

  // All six grids go through the same setup. Each gets the dialog as its event filter, although
  // eventFilter only acts on the catalogue and lots grids.
  const std::pair<DataGrid*, CursorModel*> grids[] = {{ui_->operatorsGrid, ops},       {ui_->lotsGrid, lots},
                                                      {ui_->applicationsGrid, apps},   {ui_->ordersGrid, orders},
                                                      {ui_->catalogueGrid, cat},       {ui_->suppliesGrid, supplies}};
  for (const auto& [grid, model] : grids) {
    grid->setCursorModel(model);
    grid->applyEstilo();
    grid->setSpaceTogglesSelection(false);
    grid->installEventFilter(this);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The needed width plus 8 is clamped to 40..260. For example, 300 becomes 260 and 20 becomes
    // 40.
    grid->fitColumnsToContents([](int, int needed) { return std::clamp(needed + 8, 40, 260); });
  }
  // Space belongs to the type-ahead text in these two grids; rows are selected with Ctrl+click,
  // Shift+click, Ctrl+Space or the right button.
  ui_->catalogueGrid->setDesktopSelection(true);
  for (DataGrid* g : {ui_->catalogueGrid, ui_->lotsGrid})
    connect(g, &DataGrid::rightClicked, this, [this, g](int row) {
      if (g == ui_->lotsGrid && !lotsMultiple_) return;
      g->cursorModel()->toggleSelection(row);
      g->viewport()->update();
    });
}

// Only the mode changes; repainting the viewport makes the catalogue show it.
void OperatorsWindow::applyToxicityColours() {
  // The toxicity column keeps its colour only until the box is first changed: cleared then, it
  // leaves every column white.
  toxicity_ = ui_->checkToxi->isChecked() ? Toxicity::Rows : Toxicity::None;
  ui_->catalogueGrid->viewport()->update();
}

// Gives icons to the head, exit, row-action and tool buttons, then connects each action. The head
// and exit buttons all accept the dialog, which goes through done and saves the context.
void OperatorsWindow::connectButtons() {
  Ui::CODIOPER& u = *ui_;
  const std::pair<QToolButton*, const char*> heads[] = {{u.headOperators, "SOCIOS"}, {u.headLots, "CONCEP"},
                                                        {u.headApplications, "COOLER"}, {u.headCatalogue, "FITOSA2"},
                                                        {u.headSupplies, "CONCEP"}};
  for (const auto& [b, name] : heads) {
    b->setIcon(buttonIcon(QString::fromLatin1(name), 28));
    b->setIconSize(QSize(28, 28));
    connect(b, &QToolButton::clicked, this, &QDialog::accept);
  }
  for (QPushButton* b : {u.btnExit1, u.btnExit2, u.btnExit3, u.btnExit4, u.btnExit5, u.btnExit6}) {
    b->setIcon(buttonIcon(QStringLiteral("SALIR"), 18));
    connect(b, &QPushButton::clicked, this, &QDialog::accept);
  }
  for (QPushButton* b : {u.btnOperatorNew, u.btnLotNew, u.btnApplicationNew, u.btnOrderNew, u.btnProductNew, u.btnSupplyNew})
    b->setIcon(buttonIcon(QStringLiteral("NUEVO"), 18));
  for (QPushButton* b : {u.btnOperatorEdit, u.btnLotEdit, u.btnApplicationEdit, u.btnOrderEdit, u.btnProductEdit, u.btnSupplyEdit})
    b->setIcon(buttonIcon(QStringLiteral("MODIFICAR"), 18));
  for (QPushButton* b :
       {u.btnOperatorDelete, u.btnLotDelete, u.btnApplicationDelete, u.btnOrderDelete, u.btnProductDelete, u.btnSupplyDelete})
    b->setIcon(buttonIcon(QStringLiteral("CANCELAR"), 18));
  for (QPushButton* b : {u.btnOperatorPrint, u.btnLotPrint, u.btnApplicationPrint, u.btnOrderPrint, u.btnProductPrint, u.btnSupplyPrint})
    b->setIcon(buttonIcon(QStringLiteral("IMPRIMIR"), 18));
  const std::pair<QToolButton*, const char*> tools[] = {
      {u.btnPrinter, "IMPRE"},   {u.btnHoldings, "EXPLOTA"},     {u.btnHoldingsFarm, "EXPLOTA"}, {u.btnRegister1, "CONTABLE"},
      {u.btnRegister2, "CONTABLE"}, {u.btnContractSettings, "CONCEP"}, {u.btnContract, "CONTRATO"}, {u.btnCertificate, "ACTA"},
      {u.btnOrdersAll, "RECIBOS"}, {u.btnGuides, "GUIA"},          {u.btnIpm, "GIP"},              {u.btnLinked, "VER3"},
      {u.btnSheet, "OFICIAL"},   {u.btnExport, "EXCEL2"}};
  for (const auto& [b, name] : tools) {
    b->setIcon(buttonIcon(QString::fromLatin1(name), 24));
    b->setIconSize(QSize(24, 24));
  }
  u.btnRegister1->setToolTip(registerTip_);
  u.btnRegister2->setToolTip(registerTip_);

  // Operators
  connect(u.btnOperatorNew, &QPushButton::clicked, this, [this] { editOperator(true); });
  connect(u.btnOperatorEdit, &QPushButton::clicked, this, [this] { editOperator(false); });
  // After a deletion a different operator is current, so the other panels are scoped again.
  connect(u.btnOperatorDelete, &QPushButton::clicked, this, [this] {
    Cursor& o = store_.cursor(alias::OPERADOR);
    deleteRow(nameOf(alias::OPERADOR), ui_->operatorsGrid,
              QStringLiteral("Operador: ") + o.get(Op::Codigo) + QLatin1Char('-') + o.get(Op::Nombre));
    ACTUALIZAOPER();
  });
  connect(u.btnHoldings, &QToolButton::clicked, this, [this] {
    // BROWFINCASGES returns the active year, which then becomes the dialog's active year.
    activeYear_ = holdings::BROWFINCASGES(store_, startYear_, activeYear_, QStringLiteral("GIP"), this);
    ACTUALIZAOPER();
  });
  // The other holdings button moves the active holding too: the panels follow at once.
  connect(u.btnHoldingsFarm, &QToolButton::clicked, this, [this] {
    holdings::BROWFINCAS(store_, startYear_, this);
    ACTUALIZAOPER();
  });
  // The lots selection belongs to the previous operator, so it is cleared before the panels are
  // re-scoped.
  connect(u.operatorsGrid, &DataGrid::rowChanged, this, [this] {
    ui_->lotsGrid->cursorModel()->clearSelection();
    ACTUALIZAOPER();
  });

  // Lots
  connect(u.btnLotNew, &QPushButton::clicked, this, [this] { editLot(true); });
  connect(u.btnLotEdit, &QPushButton::clicked, this, [this] { editLot(false); });
  connect(u.btnLotDelete, &QPushButton::clicked, this, [this] {
    Cursor& l = store_.cursor(alias::ADQUISI);
    deleteRow(nameOf(alias::ADQUISI), ui_->lotsGrid,
              l.get(Lot::Fecha).toText() + QLatin1Char(' ') + l.trimmed(Lot::Concepto) + QStringLiteral(" Lote: ") + l.get(Lot::Lote));
  });
  // Each row change in lots or catalogue checks whether the selection has reached its limit.
  connect(u.lotsGrid, &DataGrid::rowChanged, this, [this] { checkSix(ui_->lotsGrid, kSixProductsApplication); });

  // Catalogue
  connect(u.btnProductNew, &QPushButton::clicked, this, [this] { editProduct(true); });
  connect(u.btnProductEdit, &QPushButton::clicked, this, [this] { editProduct(false); });
  connect(u.btnProductDelete, &QPushButton::clicked, this, [this] {
    deleteRow(nameOf(alias::PRODUFI), ui_->catalogueGrid, QStringLiteral("Nombre :") + store_.cursor(alias::PRODUFI).get(Cat::Concepto));
  });
  connect(u.catalogueGrid, &DataGrid::rowChanged, this, [this] {
    checkSix(ui_->catalogueGrid, kSixProductsOrder);
    catalogueRowChanged();
  });
  connect(u.checkToxi, &QCheckBox::toggled, this, [this] { applyToxicityColours(); });
  // Opens the file named in the current product's Ubicado1 field.
  connect(u.btnLinked, &QToolButton::clicked, this, [this] { openLinkedFile(store_, store_.cursor(alias::PRODUFI).trimmed(Cat::Ubicado1)); });
  connect(u.btnSheet, &QToolButton::clicked, this, [this] {
    Cursor& c = store_.cursor(alias::PRODUFI);
    ui::openProductSheet(store_.services(), settings().registerHost, c.eof() ? QString() : c.get(Cat::NRegistro));
  });
  // Without a prompter nothing happens. A cancelled save dialog returns an empty path and stops
  // here. A failed export shows the exception's text.
  connect(u.btnExport, &QToolButton::clicked, this, [this] {
    platform::Prompter* p = store_.services().prompter;
    if (!p) return;
    const QString path = p->saveFile(QStringLiteral("Exportar datos a excel"), QString::fromStdString(store_.folder()) + QLatin1Char('/') + tableText(Cat::kName) + QStringLiteral(".xlsx"),
                                     QStringLiteral("Libro de Excel (*.xlsx)"));
    if (path.isEmpty()) return;
    try {
      ui_->catalogueGrid->exportXlsx(path);
    } catch (const std::exception& e) {
      p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    }
  });

  connect(u.btnPrinter, &QToolButton::clicked, this, [this] { printerSetup(); });

  // Supplies, and the yearly registers and lists.
  connect(u.btnSupplyNew, &QPushButton::clicked, this, [this] { editSupply(true, false); });
  connect(u.btnSupplyEdit, &QPushButton::clicked, this, [this] { editSupply(false, false); });
  // The same yearly register serves lots and supplies, chosen by table name.
  connect(u.btnLotPrint, &QPushButton::clicked, this, [this] { yearlyRegister(tableText(Lot::kName)); });
  connect(u.btnSupplyPrint, &QPushButton::clicked, this, [this] { yearlyRegister(tableText(Sup::kName)); });
  connect(u.btnOrdersAll, &QToolButton::clicked, this, [this] { yearlyTreatments(true); });
  connect(u.btnApplicationPrint, &QPushButton::clicked, this, [this] { yearlyTreatments(false); });
  // The pest-management documents of the active holding and year, and the crop guides.
  connect(u.btnIpm, &QToolButton::clicked, this, [this] {
    // The pest-management documents need a current holding.
    if (!store_.cursor(alias::EXPLOTA).eof()) ui::open(store_, ui::openers().openIpmDocuments, activeYear_, this);
  });
  connect(u.btnGuides, &QToolButton::clicked, this, [this] { ui::open(store_, ui::openers().openGuides, this); });
  // The lists of operators and of the catalogue, as their grids show them.
  connect(u.btnOperatorPrint, &QPushButton::clicked, this, [this] { ui::IMPRIMIR(store_, tableText(Op::kName)); });
  connect(u.btnProductPrint, &QPushButton::clicked, this, [this] { ui::IMPRIMIR(store_, tableText(Cat::kName)); });
  // The farm register of the active holding and year, in pest-management mode.
  for (QToolButton* b : {u.btnRegister1, u.btnRegister2})
    connect(b, &QToolButton::clicked, this, [this] {
      if (store_.cursor(alias::EXPLOTA).eof()) return;
      ui::open(store_, ui::openers().openRegister, startYear_, activeYear_, QStringLiteral("GIP"), this);
      ACTUALIZAOPER();
    });
  connect(u.btnApplicationNew, &QPushButton::clicked, this, [this] { editTreatment(false, true); });
  connect(u.btnApplicationEdit, &QPushButton::clicked, this, [this] { editTreatment(false, false); });
  connect(u.btnOrderNew, &QPushButton::clicked, this, [this] { editTreatment(true, true); });
  connect(u.btnOrderEdit, &QPushButton::clicked, this, [this] { editTreatment(true, false); });
  u.linkOrders->setAction([this](ui::TSSay&) { yearlyTreatments(true); });
  // The order documents and the template chooser.
  connect(u.btnOrderPrint, &QPushButton::clicked, this, [this] {
    if (!store_.cursor(alias::ORDENES).eof()) ui::open(store_, ui::openers().printOrder);
  });
  connect(u.btnContractSettings, &QToolButton::clicked, this, [this] {
    if (!store_.cursor(alias::OPERADOR).eof()) ui::open(store_, ui::openers().contractSettings, this);
  });
  connect(u.btnContract, &QToolButton::clicked, this, [this] {
    if (!store_.cursor(alias::APLICA).eof()) ui::open(store_, ui::openers().printContract);
  });
  connect(u.btnCertificate, &QToolButton::clicked, this, [this] {
    if (!store_.cursor(alias::APLICA).eof()) ui::open(store_, ui::openers().printCertificate);
  });
  // After the chooser, the label shows whichever template is current, and always as chosen.
  u.linkTemplate->setAction([this](ui::TSSay&) {
    ui::open(store_, ui::openers().chooseTemplate, this);
    Cursor& templates = store_.cursor(alias::PATRON);
    ui_->linkTemplate->setText(templateLabel(templates.eof() ? QString() : templates.get(tables::PATRON::Nombre), true));
  });
  // The official register of products, browsed with the start year.
  u.linkProducts->setAction([this](ui::TSSay&) {
    ui::open(store_, ui::openers().openBrwdato, QString(tableText(tables::FITOSA::kName)), this);
    catalogueRowChanged();
  });
  connect(u.btnApplicationDelete, &QPushButton::clicked, this, [this] {
    Cursor& a = store_.cursor(alias::APLICA);
    deleteRow(nameOf(alias::APLICA), ui_->applicationsGrid,
              QStringLiteral("Aplicación: ") + a.get(App::NOrden) + QStringLiteral(" de fecha ") + a.get(App::FOrden).toText());
  });
  connect(u.btnOrderDelete, &QPushButton::clicked, this, [this] {
    Cursor& o = store_.cursor(alias::ORDENES);
    deleteRow(nameOf(alias::ORDENES), ui_->ordersGrid,
              QStringLiteral("Orden: ") + o.get(Ord::NOrden) + QStringLiteral(" de fecha ") + o.get(Ord::FOrden).toText());
  });
  // The lots grid is refreshed too, as editSupply does after an edit.
  connect(u.btnSupplyDelete, &QPushButton::clicked, this, [this] {
    Cursor& s = store_.cursor(alias::SUMINIS);
    deleteRow(nameOf(alias::SUMINIS), ui_->suppliesGrid, s.get(Sup::Fecha).toText() + QLatin1Char(' ') + s.get(Sup::Concepto));
    ui_->lotsGrid->refresh();
  });

  // Enter and double-click open the row as "Ver/Modif." does (not in the supplies grid).
  const std::pair<DataGrid*, std::function<void()>> edits[] = {
      {u.operatorsGrid, [this] { editOperator(false); }}, {u.lotsGrid, [this] { editLot(false); }},
      {u.catalogueGrid, [this] { editProduct(false); }},  {u.applicationsGrid, [this] { editTreatment(false, false); }},
      {u.ordersGrid, [this] { editTreatment(true, false); }}};
  for (const auto& [grid, fn] : edits) {
    connect(grid, &DataGrid::editRequested, this, fn);
    connect(grid, &QAbstractItemView::doubleClicked, this, fn);
  }
  connect(u.suppliesGrid, &QAbstractItemView::doubleClicked, this, [this] { editSupply(false, true); });
}

// The constructor has already scoped the panels once; the first show does it again, and later
// shows do not.
void OperatorsWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!shownOnce_) {
    shownOnce_ = true;
    ACTUALIZAOPER();
  }
}

// Any exception is shown through the prompter and leaves the panels as they were.
void OperatorsWindow::ACTUALIZAOPER() {
  try {
    Cursor& op = store_.cursor(alias::OPERADOR);
    Cursor& h = store_.cursor(alias::EXPLOTA);
    // The scopes' keys as the tags hold them: the tax number and the holding, blank-padded.
    const QString nif = op.eof() ? QString() : op.get(Op::Nif);
    const QString holding = h.eof() ? QString() : h.get(Hold::NExplota);
    const platform::expr::Value lotKey =
        platform::db::RowValues::textValue(nif.leftJustified(Op::Nif.width, QLatin1Char(' '), true), Op::Nif.name);
    const platform::expr::Value orderKey = platform::db::RowValues::textValue(
        nif.leftJustified(Op::Nif.width, QLatin1Char(' '), true) + holding.leftJustified(Hold::NExplota.width, QLatin1Char(' '), true),
        Op::Nif.name);
    // Lots and supplies are scoped by operator only; applications and orders are scoped by
    // operator and holding.
    const std::pair<Cursor*, platform::db::TagRef> lotScopes[] = {{&store_.cursor(alias::ADQUISI), Lot::Tag::NIFOPER},
                                                                  {&store_.cursor(alias::SUMINIS), Sup::Tag::NIFOPER}};
    for (const auto& [c, tag] : lotScopes) {
      c->setOrder(tag);
      c->setScope(lotKey);
      c->goTop();
    }
    const std::pair<Cursor*, platform::db::TagRef> orderScopes[] = {{&store_.cursor(alias::APLICA), App::Tag::NIFASE},
                                                                    {&store_.cursor(alias::ORDENES), Ord::Tag::NIFASE}};
    for (const auto& [c, tag] : orderScopes) {
      c->setOrder(tag);
      c->setScope(orderKey);
      c->goTop();
    }
    // The operator type, holding and year decide the label, an optional window title, which panels
    // are shown and how the lots can be filtered and selected.
    const TypeView v = typeView(op.eof() ? QString() : op.get(Op::Tipo), h.get(Hold::NExplota), h.get(Hold::Nombre), activeYear_);
    ui_->typeLabel->setText(v.label);
    if (v.title) setWindowTitle(*v.title);
    ui_->panelOrders->setVisible(v.orders);
    ui_->panelLots->setVisible(v.lots);
    ui_->panelApplications->setVisible(v.applications);
    ui_->panelSupplies->setVisible(v.supplies);
    lotsFilterShown_ = v.lotsFilter;
    // The lots filter label is shown only when this type allows it and text has already been
    // typed.
    ui_->lotsFilter->setVisible(v.lotsFilter && !ui_->lotsFilter->text().isEmpty());
    lotsMultiple_ = v.lotsMultiple;
    ui_->lotsGrid->setDesktopSelection(v.lotsMultiple);
    // A type that cannot select several lots drops any selection left over from another operator.
    if (!v.lotsMultiple) ui_->lotsGrid->cursorModel()->clearSelection();
    // Pest-management documents are enabled only with a current holding whose NoExenta field is
    // true.
    ui_->btnIpm->setEnabled(!h.eof() && h.get(Hold::NoExenta));
    for (DataGrid* g : {ui_->lotsGrid, ui_->suppliesGrid, ui_->applicationsGrid, ui_->ordersGrid}) g->refresh();
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

void OperatorsWindow::catalogueRowChanged() {
  Cursor& c = store_.cursor(alias::PRODUFI);
  // The linked-file button is shown only when the current product has a location in Ubicado1.
  ui_->btnLinked->setVisible(!c.eof() && !c.trimmed(Cat::Ubicado1).isEmpty());
  // The sheet tooltip gets the address on a second line only when the product's register number
  // yields a valid URL.
  const QUrl url = c.eof() ? QUrl() : ui::productSheetAddress(settings().registerHost, c.get(Cat::NRegistro));
  ui_->btnSheet->setToolTip(QStringLiteral(" Acceso a la ficha del producto seleccionado en la página web del Ministerio ") +
                            (url.isValid() ? QStringLiteral("\n") + url.toString() : QString()));
}

void OperatorsWindow::checkSix(DataGrid* grid, const QString& message) {
  // The check is for equality, so the warning appears on every row change while the selection
  // holds exactly kMaxSelected rows.
  if (static_cast<int>(grid->cursorModel()->selection().size()) == kMaxSelected)
    if (platform::Prompter* p = store_.services().prompter) p->stop(message, data::kAttentionTitle);
}

// Keys that typeAheadKey recognises in the catalogue or lots grid are consumed. One filter_ text
// is shared by both grids. It is shown in the grid's label and filters that grid's cursor through
// FILTEXTO.
bool OperatorsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ui_->catalogueGrid || watched == ui_->lotsGrid)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool catalogue = watched == ui_->catalogueGrid;
    const ui::TypeAheadKey k = ui::typeAheadKey(*key, filter_);
    if (k != ui::TypeAheadKey::Other) {
      DataGrid* grid = static_cast<DataGrid*>(watched);
      QLabel* label = catalogue ? ui_->catalogueFilter : ui_->lotsFilter;
      label->setText(filter_);
      // In the lots grid the label appears only when the operator type allows the lots filter; the
      // filtering itself happens either way.
      label->setVisible(!filter_.isEmpty() && (catalogue || lotsFilterShown_));
      try {
        ui::FILTEXTO(filter_, catalogue ? store_.cursor(alias::PRODUFI) : store_.cursor(alias::ADQUISI), grid);
      } catch (const std::exception& e) {
        if (platform::Prompter* p = store_.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
      }
      if (catalogue) catalogueRowChanged();
      // Returning true keeps the key from the grid, so Space and letters never reach its own
      // handling.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Does nothing without a current row. The row index is taken before the delete, so the grid can be
// placed near where the deleted row was.
void OperatorsWindow::deleteRow(const std::string& alias, DataGrid* grid, const QString& description) {
  try {
    if (store_.cursor(alias).eof()) return;
    const int row = grid->currentRow();
    data::BORRAREGISTRO(store_, alias, description);
    // Whatever came of it: another station may have deleted the row first.
    grid->refreshAfterDelete(row);
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

// Editing needs a current operator; adding does not. Afterwards the panels are scoped again to
// whichever operator is current.
void OperatorsWindow::editOperator(bool isNew) {
  Cursor& o = store_.cursor(alias::OPERADOR);
  if (!isNew && o.eof()) return;
  const QString title = isNew ? QStringLiteral("Alta de nuevo Operador")
                              : QStringLiteral("Ver/Modificar Operador ") + o.get(Op::Codigo) + QLatin1Char('-') + o.get(Op::Nombre);
  OPERADORES(store_, startYear_, title, isNew, this);
  ui_->operatorsGrid->refresh();
  ACTUALIZAOPER();
  ui_->operatorsGrid->setFocus();
}

void OperatorsWindow::editProduct(bool isNew) {
  Cursor& c = store_.cursor(alias::PRODUFI);
  if (!isNew && c.eof()) return;
  const QString title = isNew ? QStringLiteral("Alta de nuevo producto fitosanitario")
                              : QStringLiteral("Ver/Modificar producto fitosanitario ") + c.get(Cat::Concepto);
  PRODUFI(store_, title, isNew, this);
  ui_->catalogueGrid->refresh();
  catalogueRowChanged();
  ui_->catalogueGrid->setFocus();
}

// Requires a current operator. A new lot also needs a current catalogue product, and editing needs
// a current lot.
void OperatorsWindow::editLot(bool isNew) {
  Cursor& l = store_.cursor(alias::ADQUISI);
  if (store_.cursor(alias::OPERADOR).eof() || (!isNew && l.eof()) || (isNew && store_.cursor(alias::PRODUFI).eof())) return;
  const QString title = isNew ? QStringLiteral("Alta de nuevo apunte de Adquisición ")
                              : QStringLiteral("Ver/Modificar apunte de Adquisición ") + l.get(Lot::Fecha).toText() +
                                    QLatin1Char(' ') + l.get(Lot::Concepto);
  ADQUISI(store_, title, isNew, activeYear_, this);
  ui_->lotsGrid->refresh();
  ui_->lotsGrid->setFocus();
}

// Requires a current operator. A new supply needs a current lot, and editing needs a current
// supply. Lots are refreshed along with supplies.
void OperatorsWindow::editSupply(bool isNew, bool fromDoubleClick) {
  Cursor& sup = store_.cursor(alias::SUMINIS);
  if (store_.cursor(alias::OPERADOR).eof() || (isNew ? store_.cursor(alias::ADQUISI).eof() : sup.eof())) return;
  const QString title = isNew ? QStringLiteral("Alta de nuevo apunte de Suministro ")
                              : (fromDoubleClick ? QStringLiteral("Ver/Modificar apunte de Sumisitro ")
                                                 : QStringLiteral("Ver/Modificar apunte de Suministro ")) +
                                    sup.get(Sup::Fecha).toText() + QLatin1Char(' ') + sup.get(Sup::Concepto);
  SUMINIS(store_, title, isNew, activeYear_, this);
  ui_->suppliesGrid->refresh();
  ui_->lotsGrid->refresh();
  ui_->suppliesGrid->setFocus();
}

// Requires a current operator; afterwards the panels are scoped again.
void OperatorsWindow::yearlyRegister(const QString& table) {
  if (store_.cursor(alias::OPERADOR).eof()) return;
  ADQUISITODAS(store_, startYear_, table, this);
  ACTUALIZAOPER();
}

void OperatorsWindow::yearlyTreatments(bool orders) {
  if (store_.cursor(alias::OPERADOR).eof()) return;
  if (orders) ui::open(store_, ui::openers().openOrderList, activeYear_, this);
  else ui::open(store_, ui::openers().openApplicationBreakdown, activeYear_, this);
  // Back on the operator and the active holding, whatever row the list left current.
  ACTUALIZAOPER();
}

// A new treatment hands the lots and catalogue selections to the wizard. Editing needs a current
// row in the orders or applications table, whichever is chosen.
void OperatorsWindow::editTreatment(bool order, bool isNew) {
  const QString table = tableText(order ? Ord::kName : App::kName);
  if (store_.cursor(alias::OPERADOR).eof() || (!isNew && (order ? store_.cursor(alias::ORDENES) : store_.cursor(alias::APLICA)).eof())) return;
  if (isNew)
    ui::open(store_, ui::openers().openTreatmentWizard, order ? QStringLiteral("Alta de nueva orden de tratamiento") : QStringLiteral("Alta de nueva aplicación de tratamiento"),
                                 ui_->lotsGrid->cursorModel()->selection(), ui_->catalogueGrid->cursorModel()->selection(), startYear_,
                                 activeYear_, table, this);
  else
    ui::open(store_, ui::openers().openTreatmentEditor, order ? QStringLiteral("Ver/Modificar orden de tratamiento ") : QStringLiteral("Ver/Modificar aplicación de tratamiento "),
                                           false, activeYear_, table, this);
  ACTUALIZAOPER();
}

// With any other print output, or none, the user is told the option is not available yet.
void OperatorsWindow::printerSetup() {
  // The printer of the run is the one the print output keeps; another output has none to set.
  auto* output = dynamic_cast<platform::report::QtPrintOutput*>(store_.services().print);
  if (!output) {
    later();
    return;
  }
  QPrintDialog dialog(&output->printer(), this);
  dialog.setWindowTitle(QStringLiteral("Configurar impresión"));
  // The dialog offers printing to a file and shows the page size.
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  dialog.exec();
}

void OperatorsWindow::later() {
  if (platform::Prompter* p = store_.services().prompter)
    p->info(QStringLiteral("Opción no disponible todavía."), QStringLiteral("Información"));
}

// QDialog::done runs for every close, whether accepted or rejected, so the context is saved each
// time. An operator or holding at eof is stored as 0, which restoreContext reads as nothing
// remembered. A save error is shown, and the dialog still closes.
void OperatorsWindow::done(int result) {
  // The operator, holding and colour choice are remembered for the next opening.
  try {
    Cursor& s = store_.cursor(alias::FRECU2);
    if (s.eof()) s.goTop();
    Cursor& o = store_.cursor(alias::OPERADOR);
    Cursor& h = store_.cursor(alias::EXPLOTA);
    data::saveFields(store_.services(), s,
                     platform::db::RowValues()
                         .set(Set::ColorToxi, ui_->checkToxi->isChecked())
                         .set(Set::NRegiOper, o.eof() ? 0u : o.recno())
                         .set(Set::NRegiExpl, h.eof() ? 0u : h.recno()));
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
  QDialog::done(result);
}

// The dialog lives on the stack, and exec blocks until it closes.
void BROWOPER(data::Store& store, int startYear, int activeYear, QWidget* parent) {
  OperatorsWindow w(store, startYear, activeYear, parent);
  w.exec();
}

}  // namespace products
