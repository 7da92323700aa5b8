#include "products/browoper.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/store.h"
#include "holdings/holdings.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "products/catalogue.h"
#include "products/dialogs.h"
#include "products/lot_logic.h"
#include "products/operators.h"
#include "products/products.h"
#include "products/window_logic.h"
#include "ui/filtexto.h"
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

constexpr const char* kOperators = "OPERADOR";
constexpr const char* kLots = "ADQUISI";
constexpr const char* kSupplies = "SUMINIS";
constexpr const char* kApplications = "APLICA";
constexpr const char* kOrders = "ORDENES";
constexpr const char* kCatalogue = "PRODUFI";
constexpr const char* kHoldings = "EXPLOTA";
constexpr const char* kTemplates = "PATRON";
constexpr const char* kSettings = "FRECU2";

// A grid model whose cells may take a colour of their own (the name column's expiry, the
// toxicity column) over the row's colour.
class ColouredModel : public CursorModel {
 public:
  using CursorModel::CursorModel;
  std::function<QColor(int column, const RowView&)> cellColour;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::BackgroundRole && cellColour && index.isValid()) {
      QColor c;
      const uint32_t recno = recnoAt(index.row());
      forRow(index.row(), recno, [&](const RowView& r) { c = cellColour(index.column(), r); });
      if (c.isValid()) return c;
    }
    return CursorModel::data(index, role);
  }

 private:
  void forRow(int row, uint32_t recno, const std::function<void(const RowView&)>& fn) const {
    if (recno == 0) return;
    Cursor* c = &*alias();
    std::string rec;
    c->table().read(recno, rec);
    fn(RowView(c->table(), rec, recno, row));
  }
};

GridColumn num(QString h, std::string f, QString pic = QStringLiteral("@E 99,999,999.99")) {
  GridColumn c = GridColumn::field(std::move(h), std::move(f), 0, std::move(pic));
  c.right();
  return c;
}
GridColumn txt(QString h, std::string f) { return GridColumn::field(std::move(h), std::move(f)); }

std::vector<GridColumn> lotColumns() {
  std::vector<GridColumn> c = {txt("Fecha", "FECHA"), txt("Producto", "CONCEPTO"), txt("Registro", "NREGISTRO"), txt("Lote", "LOTE"),
                               num("Cantidad", "CANTIDAD"), num("Consumido", "UTILIZA"), num("Queda", "QUEDA"),
                               num("Precio", "PRECIO", "99999.99"), num("%IVA", "PORIVA", "99.99"), num("IVA", "IVA"),
                               num("Total", "IMPTOTAL"), txt("Tox", "FITOTOXI"), txt("Nombre", "NOMBRE"), txt("NIF o CIF", "NIF"),
                               txt("Domicilio", "DOMICILIO"), txt("C.Postal", "CPOSTAL"), txt("Localidad", "LOCALIDAD"),
                               txt("Provincia", "PROVINCIA")};
  for (int i = 1; i <= 4; ++i) c.push_back(txt(QStringLiteral("Observaciones %1").arg(i), "OBSERVA" + std::to_string(i)));
  c.push_back(txt("NIF/CIF Operador", "NIFOPER"));
  c.push_back(txt("Num.ROPO", "ROPOOPER"));
  c[0].withFooter(platform::gui::Footer::Count);
  return c;
}

std::vector<GridColumn> orderColumns(bool orders) {
  std::vector<GridColumn> c = {txt("Expl.", "NEXPLOTA"), txt(orders ? "Núm.Orden" : "Núm.Trat.", "NORDEN"), txt("Fecha", "FORDEN")};
  if (orders) {
    c.push_back(txt("F.Límite", "FLIMITE"));
    c.push_back(txt("F.Tratam.", "FECHA"));
  }
  for (GridColumn g : {num("Sup.SIG.", "SUPERFICIE", "999.9999"), num("Sup.Trat.", "SUPERTRA", "999.9999"),
                       txt("Nombre explotación", "NOMBREEX"), txt("Cultivo", "CULTIVO"), num("Num.Recintos", "NUMEREC", "999"),
                       num("Núm.Productos", "NUMEPRO", "9"), txt("Anotada", "ANOTAR")})
    c.push_back(g);
  c[0].withFooter(platform::gui::Footer::Count);
  return c;
}

platform::text::Date todayOf(data::Store& store) {
  const QDate d = store.services().clock ? store.services().clock->now().date() : QDate::currentDate();
  return platform::text::Date::fromYmd(d.year(), d.month(), d.day());
}

}  // namespace

OperatorsWindow::OperatorsWindow(data::Store& store, int startYear, int activeYear, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::CODIOPER>()), startYear_(startYear), activeYear_(activeYear) {
  ui_->setupUi(this);
  setWindowTitle(kWindowTitle);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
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
  ui_->catalogueFilter->hide();
  ui_->labelHint->setWordWrap(true);
  ui_->lotsGrid->setToolTip(QStringLiteral(
      "Para filtrar el contenido de los datos situe el cursos en esta lista y teclee cualquier cadena de caracteres incluída en "
      "Código, Nombre, Materia activa, Registro o Empresa titular"));

  Cursor& settingsRow = store_.cursor(kSettings);
  if (settingsRow.eof()) settingsRow.goTop();
  wholeRowToxicity_ = !settingsRow.eof() && settingsRow.logical("ColorToxi");
  ui_->checkToxi->setChecked(wholeRowToxicity_);

  restoreContext();
  buildGrids();
  connectButtons();
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) b->setCursor(platform::gui::handCursor());
  actualizaOper();
  catalogueRowChanged();
  ui_->operatorsGrid->setFocus();
}

OperatorsWindow::~OperatorsWindow() = default;

void OperatorsWindow::restoreContext() {
  Cursor& s = store_.cursor(kSettings);
  Cursor& holdings = store_.cursor(kHoldings);
  if (holdings.order() == 0) holdings.setOrder(1);
  if (holdings.keyCount() < 2) holdings.goTop();
  else if (const int r = static_cast<int>(s.num("NRegiExpl")); r > 0) holdings.go(static_cast<uint32_t>(r));
  Cursor& ops = store_.cursor(kOperators);
  if (ops.order() == 0) ops.setOrder(1);
  if (const int r = static_cast<int>(s.num("NRegiOper")); r > 0) ops.go(static_cast<uint32_t>(r));
  else if (ops.eof()) ops.goTop();
  Cursor& templates = store_.cursor(kTemplates);
  const int t = static_cast<int>(s.num("NRegiPatr"));
  if (t > 0) templates.go(static_cast<uint32_t>(t));
  ui_->linkTemplate->setText(templateLabel(templates.eof() ? QString() : templates.text("Nombre"), t > 0));
  store_.cursor(kCatalogue).clearFilter();
  store_.cursor(kLots).clearFilter();
  Cursor& h = store_.cursor(kHoldings);
  registerTip_ = QStringLiteral(" Cuaderno de explotación de ") + h.trimmed("NExplota").trimmed() + QLatin1Char('-') +
                 h.trimmed("Nombre") + QStringLiteral("  AÑO ") + QString::number(activeYear_);
}

void OperatorsWindow::buildGrids() {
  auto* ops = new CursorModel(store_.alias(kOperators), this);
  std::vector<GridColumn> oc = {txt("*Cód.", "CODIGO").sortBy("CODIGO"), txt("* Nombre", "NOMBRE").sortBy("NOMBRE"),
                                txt("NIF o CIF", "NIF"), txt("Núm.ROPO", "ROPOOPER"), txt("Tipo", "TIPO"),
                                txt("Telefono 1", "TELEFONO1"), txt("Telefono 2", "TELEFONO2"), txt("Domicilio", "DOMICILIO"),
                                txt("C.Postal", "CPOSTAL"), txt("Localidad", "LOCALIDAD"), txt("Provincia", "PROVINCIA")};
  for (int i = 1; i <= 4; ++i) oc.push_back(txt(QStringLiteral("Observaciones %1").arg(i), "OBSERVA" + std::to_string(i)));
  oc[0].withFooter(platform::gui::Footer::Count);
  ops->setColumns(std::move(oc));

  const platform::text::Date today = todayOf(store_);
  auto* lots = new ColouredModel(store_.alias(kLots), this);
  lots->setColumns(lotColumns());
  lots->setRowColors([](const RowView& r) { return RowColors{Qt::black, lotColor(r.num("Cantidad"), r.num("Utiliza"))}; });
  lots->cellColour = [today](int column, const RowView& r) {
    if (column != 1) return QColor();
    return expiresSoon(r.date("FCadu"), today) ? kExpiredRed : QColor(Qt::white);
  };
  auto* supplies = new ColouredModel(store_.alias(kSupplies), this);
  supplies->setColumns(lotColumns());
  supplies->setRowColors(
      [](const RowView& r) { return RowColors{Qt::black, lotColor(r.num("Cantidad"), r.num("Utiliza"))}; });

  auto* apps = new CursorModel(store_.alias(kApplications), this);
  apps->setColumns(orderColumns(false));
  apps->setRowColors([](const RowView& r) { return RowColors{Qt::black, finishedColor(r.logical("Terminar"))}; });
  auto* orders = new CursorModel(store_.alias(kOrders), this);
  orders->setColumns(orderColumns(true));
  orders->setRowColors([](const RowView& r) { return RowColors{Qt::black, finishedColor(r.logical("Terminar"))}; });

  auto* cat = new ColouredModel(store_.alias(kCatalogue), this);
  std::vector<GridColumn> cc = {txt("*Cód.", "CODIGO").sortBy("CODIGO"), txt(" * Nombre", "CONCEPTO").sortBy("NOMBRE"),
                                txt(" * Materia Activa", "MACTIVA").sortBy("MACTIVA"),
                                txt("* Registro", "NREGISTRO").sortBy("NREGISTRO"), txt("*Empresa Titular", "TITULAR").sortBy("TITULAR"),
                                txt("Plazo Seg.", "PLAZOSE"), txt(" * Toxic.", "FITOTOXI").sortBy("INDITOXI"),
                                num("Precio", "PRECIO", "99999.99"), num("Cant.por Ha.", "CMXH", "999.999"),
                                num("Cant.por Hl.", "CMXHL", "999.999"), num("L.Caldo", "LITROSCAL", "999999"), txt("S/L", "SL"),
                                txt("Objeto", "OBJETO"), txt("Justificación", "JUSTIFI"),
                                txt("Ubicación archivo asociado", "UBICADO1"), txt("Ubicación fotografía", "FOTO")};
  for (int i = 1; i <= 4; ++i) cc.push_back(txt(QStringLiteral("Observaciones %1").arg(i), "OBSERVA" + std::to_string(i)));
  cc[0].withFooter(platform::gui::Footer::Count);
  cat->setColumns(std::move(cc));
  cat->cellColour = [this, today](int column, const RowView& r) {
    if (column == 1) return expiresSoon(r.date("FCadu"), today) ? kExpiredRed : QColor(Qt::white);
    if (wholeRowToxicity_ || column == 6) return toxicityColor(r.text("FitoToxi"));
    return QColor(Qt::white);
  };

  const std::pair<DataGrid*, CursorModel*> grids[] = {{ui_->operatorsGrid, ops},       {ui_->lotsGrid, lots},
                                                      {ui_->applicationsGrid, apps},   {ui_->ordersGrid, orders},
                                                      {ui_->catalogueGrid, cat},       {ui_->suppliesGrid, supplies}};
  for (const auto& [grid, model] : grids) {
    grid->setCursorModel(model);
    grid->applyEstilo();
    grid->setSpaceTogglesSelection(false);
    grid->installEventFilter(this);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->resizeColumnsToContents();
    for (int c = 0; c < model->columnCount(); ++c)
      grid->setColumnWidth(c, std::clamp(grid->columnWidth(c) + 8, 40, 260));
  }
  // Space belongs to the type-ahead text in these two grids; rows are selected with the right
  // button.
  for (DataGrid* g : {ui_->catalogueGrid, ui_->lotsGrid})
    connect(g, &DataGrid::rightClicked, this, [this, g](int row) {
      if (g == ui_->lotsGrid && !lotsMultiple_) return;
      g->cursorModel()->toggleSelection(row);
      g->viewport()->update();
    });
}

void OperatorsWindow::applyToxicityColours() {
  wholeRowToxicity_ = ui_->checkToxi->isChecked();
  ui_->catalogueGrid->viewport()->update();
}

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
  connect(u.btnOperatorDelete, &QPushButton::clicked, this, [this] {
    Cursor& o = store_.cursor(kOperators);
    deleteRow(kOperators, ui_->operatorsGrid, QStringLiteral("Operador: ") + o.text("Codigo") + QLatin1Char('-') + o.text("Nombre"));
    actualizaOper();
  });
  connect(u.btnHoldings, &QToolButton::clicked, this, [this] {
    activeYear_ = holdings::openHoldingsWindow(store_, activeYear_, this);
    actualizaOper();
  });
  // The other holdings button moves the active holding too: the panels follow at once.
  connect(u.btnHoldingsFarm, &QToolButton::clicked, this, [this] {
    holdings::BROWFINCAS(store_, startYear_, this);
    actualizaOper();
  });
  connect(u.operatorsGrid, &DataGrid::rowChanged, this, [this] {
    ui_->lotsGrid->cursorModel()->clearSelection();
    actualizaOper();
  });

  // Lots
  connect(u.btnLotNew, &QPushButton::clicked, this, [this] { editLot(true); });
  connect(u.btnLotEdit, &QPushButton::clicked, this, [this] { editLot(false); });
  connect(u.btnLotDelete, &QPushButton::clicked, this, [this] {
    Cursor& l = store_.cursor(kLots);
    deleteRow(kLots, ui_->lotsGrid,
              l.date("Fecha").toText() + QLatin1Char(' ') + l.trimmed("Concepto") + QStringLiteral(" Lote: ") + l.text("Lote"));
  });
  connect(u.lotsGrid, &DataGrid::rowChanged, this, [this] { checkSix(ui_->lotsGrid, kSixProductsApplication); });

  // Catalogue
  connect(u.btnProductNew, &QPushButton::clicked, this, [this] { editProduct(true); });
  connect(u.btnProductEdit, &QPushButton::clicked, this, [this] { editProduct(false); });
  connect(u.btnProductDelete, &QPushButton::clicked, this, [this] {
    deleteRow(kCatalogue, ui_->catalogueGrid, QStringLiteral("Nombre :") + store_.cursor(kCatalogue).text("Concepto"));
  });
  connect(u.catalogueGrid, &DataGrid::rowChanged, this, [this] {
    checkSix(ui_->catalogueGrid, kSixProductsOrder);
    catalogueRowChanged();
  });
  connect(u.checkToxi, &QCheckBox::toggled, this, [this] { applyToxicityColours(); });
  connect(u.btnLinked, &QToolButton::clicked, this, [this] { openLinkedFile(store_, store_.cursor(kCatalogue).trimmed("Ubicado1")); });
  connect(u.btnSheet, &QToolButton::clicked, this, [this] {
    const QUrl url = productSheetUrl(settings().registerHost, store_.cursor(kCatalogue).text("NRegistro"));
    if (!url.isValid()) return;
    if (platform::Shell* s = store_.services().shell) s->open(url.toString(QUrl::FullyEncoded));
  });
  connect(u.btnExport, &QToolButton::clicked, this, [this] {
    platform::Prompter* p = store_.services().prompter;
    if (!p) return;
    const QString path = p->saveFile(QStringLiteral("Exportar datos a excel"), QString::fromStdString(store_.folder()) + QStringLiteral("/PRODUFI.xlsx"),
                                     QStringLiteral("Libro de Excel (*.xlsx)"));
    if (path.isEmpty()) return;
    try {
      ui_->catalogueGrid->exportXlsx(path);
    } catch (const std::exception& e) {
      p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    }
  });

  // Applications, orders, supplies and the lists and documents belong to later windows.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           u.btnOperatorPrint, u.btnPrinter, u.btnLotPrint, u.btnApplicationNew, u.btnApplicationEdit, u.btnApplicationPrint,
           u.btnRegister1, u.btnRegister2, u.btnContractSettings, u.btnContract, u.btnCertificate, u.btnOrdersAll, u.btnGuides,
           u.btnIpm, u.btnOrderNew, u.btnOrderEdit, u.btnOrderPrint, u.btnProductPrint, u.btnSupplyNew, u.btnSupplyEdit,
           u.btnSupplyPrint})
    connect(b, &QAbstractButton::clicked, this, [this] { later(); });
  for (ui::TSSay* l : {u.linkOrders, u.linkProducts, u.linkTemplate}) l->setAction([this](ui::TSSay&) { later(); });
  connect(u.btnApplicationDelete, &QPushButton::clicked, this, [this] {
    Cursor& a = store_.cursor(kApplications);
    deleteRow(kApplications, ui_->applicationsGrid,
              QStringLiteral("Aplicación: ") + a.text("NOrden") + QStringLiteral(" de fecha ") + a.date("FOrden").toText());
  });
  connect(u.btnOrderDelete, &QPushButton::clicked, this, [this] {
    Cursor& o = store_.cursor(kOrders);
    deleteRow(kOrders, ui_->ordersGrid, QStringLiteral("Orden: ") + o.text("NOrden") + QStringLiteral(" de fecha ") + o.date("FOrden").toText());
  });
  connect(u.btnSupplyDelete, &QPushButton::clicked, this, [this] {
    Cursor& s = store_.cursor(kSupplies);
    deleteRow(kSupplies, ui_->suppliesGrid, s.date("Fecha").toText() + QLatin1Char(' ') + s.text("Concepto"));
    ui_->lotsGrid->refresh();
  });

  // Enter and double-click open the row as "Ver/Modif." does (not in the supplies grid).
  const std::pair<DataGrid*, std::function<void()>> edits[] = {
      {u.operatorsGrid, [this] { editOperator(false); }}, {u.lotsGrid, [this] { editLot(false); }},
      {u.catalogueGrid, [this] { editProduct(false); }},  {u.applicationsGrid, [this] { later(); }},
      {u.ordersGrid, [this] { later(); }}};
  for (const auto& [grid, fn] : edits) {
    connect(grid, &DataGrid::editRequested, this, fn);
    connect(grid, &QAbstractItemView::doubleClicked, this, fn);
  }
  connect(u.suppliesGrid, &QAbstractItemView::doubleClicked, this, [this] { later(); });
}

void OperatorsWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!shownOnce_) {
    shownOnce_ = true;
    actualizaOper();
  }
}

void OperatorsWindow::actualizaOper() {
  try {
    Cursor& op = store_.cursor(kOperators);
    Cursor& h = store_.cursor(kHoldings);
    const std::string nif = op.eof() ? std::string(10, ' ') : op.get("Nif").str;
    for (const char* alias : {kLots, kSupplies}) {
      Cursor& c = store_.cursor(alias);
      c.setOrder(1);
      c.setScope(platform::expr::Value::ofChar(nif));
      c.goTop();
    }
    const std::string holding = h.eof() ? std::string(4, ' ') : h.get("NExplota").str;
    for (const char* alias : {kApplications, kOrders}) {
      Cursor& c = store_.cursor(alias);
      c.setOrder(1);
      c.setScope(platform::expr::Value::ofChar(nif + holding));
      c.goTop();
    }
    const TypeView v = typeView(op.eof() ? QString() : op.text("Tipo"), h.text("NExplota"), h.text("Nombre"), activeYear_);
    ui_->typeLabel->setText(v.label);
    if (v.title) setWindowTitle(*v.title);
    ui_->panelOrders->setVisible(v.orders);
    ui_->panelLots->setVisible(v.lots);
    ui_->panelApplications->setVisible(v.applications);
    ui_->panelSupplies->setVisible(v.supplies);
    lotsFilterShown_ = v.lotsFilter;
    ui_->lotsFilter->setVisible(v.lotsFilter && !ui_->lotsFilter->text().isEmpty());
    lotsMultiple_ = v.lotsMultiple;
    if (!v.lotsMultiple) ui_->lotsGrid->cursorModel()->clearSelection();
    ui_->btnIpm->setEnabled(!h.eof() && h.logical("NoExenta"));
    for (DataGrid* g : {ui_->lotsGrid, ui_->suppliesGrid, ui_->applicationsGrid, ui_->ordersGrid}) g->refresh();
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

void OperatorsWindow::catalogueRowChanged() {
  Cursor& c = store_.cursor(kCatalogue);
  ui_->btnLinked->setVisible(!c.eof() && !c.trimmed("Ubicado1").isEmpty());
  const QUrl url = c.eof() ? QUrl() : productSheetUrl(settings().registerHost, c.text("NRegistro"));
  ui_->btnSheet->setToolTip(QStringLiteral(" Acceso a la ficha del producto seleccionado en la página web del Ministerio ") +
                            (url.isValid() ? QStringLiteral("\n") + url.toString() : QString()));
}

void OperatorsWindow::checkSix(DataGrid* grid, const QString& message) {
  if (static_cast<int>(grid->cursorModel()->selection().size()) == kMaxSelected)
    if (platform::Prompter* p = store_.services().prompter) p->stop(message, data::kAttentionTitle);
}

bool OperatorsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ui_->catalogueGrid || watched == ui_->lotsGrid)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool catalogue = watched == ui_->catalogueGrid;
    const ui::TypeAheadKey k = ui::typeAheadKey(*key, filter_);
    if (k != ui::TypeAheadKey::Other) {
      DataGrid* grid = static_cast<DataGrid*>(watched);
      QLabel* label = catalogue ? ui_->catalogueFilter : ui_->lotsFilter;
      label->setText(filter_);
      label->setVisible(!filter_.isEmpty() && (catalogue || lotsFilterShown_));
      try {
        ui::filtexto(filter_, store_.cursor(catalogue ? kCatalogue : kLots), grid);
      } catch (const std::exception& e) {
        if (platform::Prompter* p = store_.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
      }
      if (catalogue) catalogueRowChanged();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void OperatorsWindow::deleteRow(const char* alias, DataGrid* grid, const QString& description) {
  try {
    if (store_.cursor(alias).eof()) return;
    const int row = std::max(grid->currentRow(), 0);
    if (data::borraRegistro(store_, alias, description) != data::DeleteOutcome::Deleted) return;
    grid->refresh();
    const int count = grid->cursorModel()->rowCount();
    if (count > 0) grid->cursorModel()->positionCursor(std::min(row, count - 1));
    else store_.cursor(alias).goTop();
    grid->refresh();
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

void OperatorsWindow::editOperator(bool isNew) {
  Cursor& o = store_.cursor(kOperators);
  if (!isNew && o.eof()) return;
  const QString title = isNew ? QStringLiteral("Alta de nuevo Operador")
                              : QStringLiteral("Ver/Modificar Operador ") + o.text("Codigo") + QLatin1Char('-') + o.text("Nombre");
  OPERADORES(store_, startYear_, title, isNew, this);
  ui_->operatorsGrid->refresh();
  actualizaOper();
  ui_->operatorsGrid->setFocus();
}

void OperatorsWindow::editProduct(bool isNew) {
  Cursor& c = store_.cursor(kCatalogue);
  if (!isNew && c.eof()) return;
  const QString title = isNew ? QStringLiteral("Alta de nuevo producto fitosanitario")
                              : QStringLiteral("Ver/Modificar producto fitosanitario ") + c.text("Concepto");
  PRODUFI(store_, title, isNew, this);
  ui_->catalogueGrid->refresh();
  catalogueRowChanged();
  ui_->catalogueGrid->setFocus();
}

void OperatorsWindow::editLot(bool isNew) {
  Cursor& l = store_.cursor(kLots);
  if (store_.cursor(kOperators).eof() || (!isNew && l.eof()) || (isNew && store_.cursor(kCatalogue).eof())) return;
  const QString title = isNew ? QStringLiteral("Alta de nuevo apunte de Adquisición ")
                              : QStringLiteral("Ver/Modificar apunte de Adquisición ") + l.date("Fecha").toText() +
                                    QLatin1Char(' ') + l.text("Concepto");
  ADQUISI(store_, title, isNew, activeYear_, this);
  ui_->lotsGrid->refresh();
  ui_->lotsGrid->setFocus();
}

void OperatorsWindow::later() {
  if (platform::Prompter* p = store_.services().prompter)
    p->info(QStringLiteral("Opción no disponible todavía."), QStringLiteral("Información"));
}

void OperatorsWindow::done(int result) {
  // The operator, holding and colour choice are remembered for the next opening.
  try {
    Cursor& s = store_.cursor(kSettings);
    if (s.eof()) s.goTop();
    Cursor& o = store_.cursor(kOperators);
    Cursor& h = store_.cursor(kHoldings);
    data::saveChange(store_.services(), s,
                     data::Row()
                         .set("ColorToxi", ui_->checkToxi->isChecked())
                         .set("NRegiOper", static_cast<double>(o.eof() ? 0 : o.recno()))
                         .set("NRegiExpl", static_cast<double>(h.eof() ? 0 : h.recno())));
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
  QDialog::done(result);
}

void BROWOPER(data::Store& store, int startYear, int activeYear, QWidget* parent) {
  OperatorsWindow w(store, startYear, activeYear, parent);
  w.exec();
}

}  // namespace products
