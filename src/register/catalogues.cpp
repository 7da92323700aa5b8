/*
 * Builds the two catalogue windows over PRODUFI and FERTILI, and the fertiliser record dialog.
 * CatalogueWindow selects its table's alias in the workspace when it opens and gives the previous
 * selection back in done. The constructor lets buildProducts or buildFertilisers set the grid's
 * model and the product-only controls, then wires the buttons to edit, deleteRow, printing and
 * export. Both edit and deleteRow end in afterDialog, which refreshes the grid and, through
 * rowChanged, the linked-file button and the sheet address. FertiliserDialog reads the current
 * FERTILI row into FertiliserValues, binds its fields to them, and saves through saveFertiliser;
 * the whole-row colour choice is read from and kept in FRECU2.
 */
#include "register/catalogues.h"

#include <QCheckBox>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/gui/data_grid.h"
#include "products/catalogue_grid.h"
#include "products/dialogs.h"
#include "products/products.h"
#include "register/register.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/imprimir.h"
#include "ui/openers.h"
#include "ui/register_links.h"
#include "ui/table_browser.h"
#include "ui/tget.h"
#include "ui/tssay.h"
#include "ui_CONCEPTO2.h"
#include "ui_FITOSANITARIOS.h"

namespace farmregister {

using platform::db::Cursor;
using platform::db::RowValues;
using platform::gui::DataGrid;
using platform::gui::GridColumn;
using platform::gui::RowView;
using F = tables::FERTILI;
using P = tables::PRODUFI;
namespace al = tables::alias;

namespace {

// The services' clock date turned into the platform's Date; buildProducts hands it to
// colourCatalogue as the reference day for the colours.
platform::text::Date today(const platform::Services& s) {
  const QDate d = s.now().date();
  return platform::text::Date::fromYmd(d.year(), d.month(), d.day());
}

// A numeric fertiliser column, right-aligned and shown through the given picture.
GridColumn fertiliserNumber(QString header, const platform::db::Field<double>& f, int width, QString picture) {
  GridColumn c = GridColumn::field(std::move(header), std::string(f.name), width, std::move(picture));
  c.right();
  return c;
}

// Columns in grid order: code (sorted on the CODIGO tag, with a count of rows in the footer), name
// (sorted on CONCEPTO), quantity, a computed irrigation column that shows a mark when FRiego is
// set and an empty text otherwise, the three nutrient percentages and the price.
std::vector<GridColumn> fertiliserColumns() {
  return {GridColumn::field(QStringLiteral("* Cód."), std::string(F::Codigo.name), 45)
              .centred()
              .sortBy(std::string(F::Tag::CODIGO.name))
              .withFooter(platform::gui::Footer::Count),
          GridColumn::field(QStringLiteral(" * Nombre"), std::string(F::Concepto.name), 150).sortBy(std::string(F::Tag::CONCEPTO.name)),
          fertiliserNumber(QStringLiteral("Cantidad Ha. (y día riego)"), F::CMXH, 110, QStringLiteral("9999.99")),
          GridColumn::computed(
              QStringLiteral("Riego"),
              [](const RowView& r) { return platform::expr::Value::ofChar(r.logical(F::FRiego.name) ? "S\xED" : ""); }, 50)
              .centred(),
          fertiliserNumber(QStringLiteral("% Nitrógeno"), F::TanNi, 80, QStringLiteral("99.99")),
          fertiliserNumber(QStringLiteral("% Fósforo"), F::TanFo, 80, QStringLiteral("99.99")),
          fertiliserNumber(QStringLiteral("% Potasio"), F::TanPo, 80, QStringLiteral("99.99")),
          fertiliserNumber(QStringLiteral("Precio"), F::Precio, 80, QStringLiteral("999.9999"))};
}

}  // namespace

// ---------------------------------------------------------------------------------------------

FertiliserValues newFertiliser() {
  // The code and the name start as spaces to the table's widths, so the entry fields open at full
  // length; the numbers and the box keep their zero and false defaults.
  FertiliserValues v;
  v.codigo = QString(F::Codigo.width, QLatin1Char(' '));
  v.concepto = QString(F::Concepto.width, QLatin1Char(' '));
  return v;
}

FertiliserValues fertiliserValues(Cursor& c) {
  FertiliserValues v;
  // The shown row is kept so that a later saveChange knows which row, and which values, the dialog
  // started from.
  v.shown = data::ShownRow(c);
  v.codigo = c.get(F::Codigo);
  v.concepto = c.get(F::Concepto);
  v.cmxh = c.get(F::CMXH);
  v.precio = c.get(F::Precio);
  v.fRiego = c.get(F::FRiego);
  v.tanNi = c.get(F::TanNi);
  v.tanFo = c.get(F::TanFo);
  v.tanPo = c.get(F::TanPo);
  return v;
}

QString quantityCaption(bool fRiego) {
  return fRiego ? QStringLiteral("Por Hectarea y dia de riego") : QStringLiteral("Por Hectarea");
}

// All eight fields are always put in the row; saveNew appends it, while saveChange is also given
// v.shown so it can work against the values first read.
bool saveFertiliser(const platform::Services& s, Cursor& c, const FertiliserValues& v, bool isNew) {
  RowValues row;
  row.set(F::Codigo, v.codigo)
      .set(F::Concepto, v.concepto)
      .set(F::CMXH, v.cmxh)
      .set(F::Precio, v.precio)
      .set(F::FRiego, v.fRiego)
      .set(F::TanNi, v.tanNi)
      .set(F::TanFo, v.tanFo)
      .set(F::TanPo, v.tanPo);
  // Only a DbError is caught: its text goes to the prompter when there is one, and the save
  // reports false so the dialog is not accepted as written.
  try {
    if (isNew) return data::saveNew(s, c, row);
    return data::saveChange(s, c, v.shown, row);
  } catch (const platform::db::DbError& e) {
    // A figure the table cannot hold: said, and nothing written.
    if (platform::Prompter* p = s.prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return false;
  }
}

FertiliserDialog::FertiliserDialog(data::Store& store, const QString& title, bool isNew, QWidget* parent)
    : QDialog(parent), store_(store), isNew_(isNew), ui_(std::make_unique<Ui::CONCEPTO2>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  Cursor& c = store_.cursor(al::FERTILI);
  // A change with no current row (cursor at eof) falls back to a blank fertiliser instead of
  // reading a missing row.
  v_ = isNew || c.eof() ? newFertiliser() : fertiliserValues(c);
  const platform::db::Alias table = store_.alias(al::FERTILI);
  // Each field is bound in the same order: accessor to the value in v_, an optional display
  // picture, the table field whose limits it checks, then a refresh to show the starting value.
  const auto bind = [&table](ui::TGet* g, ui::TGet::Accessor acc, std::string_view field, const QString& picture) {
    g->setAccessor(std::move(acc));
    if (!picture.isEmpty()) g->setPicture(picture);
    // A figure the field cannot hold is refused here, with the table's own message.
    g->setTableField(table, std::string(field));
    g->refresh();
  };
  bind(ui_->field401, ui::bindTo(v_.codigo), F::Codigo.name, {});
  bind(ui_->field402, ui::bindTo(v_.concepto), F::Concepto.name, {});
  // The quantity field's picture allows one more integer digit than the grid's column shows.
  bind(ui_->field404, ui::bindTo(v_.cmxh), F::CMXH.name, QStringLiteral("99999.99"));
  bind(ui_->field406, ui::bindTo(v_.precio), F::Precio.name, QStringLiteral("999.9999"));
  bind(ui_->field407, ui::bindTo(v_.tanNi), F::TanNi.name, QStringLiteral("99.99"));
  bind(ui_->field408, ui::bindTo(v_.tanFo), F::TanFo.name, QStringLiteral("99.99"));
  bind(ui_->field409, ui::bindTo(v_.tanPo), F::TanPo.name, QStringLiteral("99.99"));
  QFont bold = font();
  bold.setBold(true);
  ui_->label410->setFont(bold);
  ui_->check405->setChecked(v_.fRiego);
  // Toggling irrigation changes both the stored flag and the caption that tells what the quantity
  // is per.
  connect(ui_->check405, &QCheckBox::toggled, this, [this](bool on) {
    v_.fRiego = on;
    followIrrigation();
  });
  // Called once here, so the caption matches the value read before any toggle.
  followIrrigation();
  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  ui_->btnAccept->setAutoDefault(false);
  ui_->btnCancel->setAutoDefault(false);
  // The accept button runs saveFertiliser with the store's FERTILI cursor and the current values;
  // isNew_ decides between append and change.
  new ui::Acceptance(this, ui_->btnAccept,
                     [this] { return saveFertiliser(store_.services(), store_.cursor(al::FERTILI), v_, isNew_); });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui::useHandCursor(this);
}

FertiliserDialog::~FertiliserDialog() = default;

void FertiliserDialog::followIrrigation() { ui_->label410->setText(quantityCaption(v_.fRiego)); }

// Returns true only when the dialog was accepted. A change with no current row opens nothing and
// returns false. The grid, when one is given, is refreshed in every case, also after a cancel or
// an error inside guarded.
bool FERTILI(data::Store& store, DataGrid* grid, const QString& title, bool isNew, QWidget* parent) {
  bool written = false;
  ui::guarded(store.services(), [&] {
    if (!isNew && store.cursor(al::FERTILI).eof()) return;
    FertiliserDialog dlg(store, title, isNew, parent);
    written = dlg.exec() == QDialog::Accepted;
  });
  if (grid) grid->refresh();
  return written;
}

// ---------------------------------------------------------------------------------------------

CatalogueWindow::CatalogueWindow(data::Store& store, Kind kind, int startYear, QWidget* parent)
    : QDialog(parent),
      store_(store),
      kind_(kind),
      startYear_(startYear),
      alias_(kind == Kind::Products ? std::string(al::PRODUFI.name) : std::string(al::FERTILI.name)),
      ui_(std::make_unique<Ui::FITOSANITARIOS>()) {
  // The workspace's selected alias is kept before this window selects its own; done selects it
  // again.
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  previousSelected_ = store_.workspace().selected();
  store_.workspace().select(alias_);

  QFont bold16 = font();
  bold16.setBold(true);
  bold16.setPointSize(16);
  ui_->link508->setFont(bold16);
  const bool products = kind_ == Kind::Products;
  const QString what = products ? QStringLiteral("producto fitosanitario") : QStringLiteral("producto fertilizante");
  // Each action button gets a picture by name and a tooltip that names the product kind; the print
  // tooltip names the list instead.
  const std::pair<QPushButton*, std::pair<const char*, QString>> buttons[] = {
      {ui_->btn506, {"NUEVO", QStringLiteral(" Alta de nuevo ") + what + QLatin1Char(' ')}},
      {ui_->btn505, {"MODIFICAR", QStringLiteral(" Ver/Modificar ") + what + QLatin1Char(' ')}},
      {ui_->btn504, {"CANCELAR", QStringLiteral(" Eliminar ") + what + QLatin1Char(' ')}},
      {ui_->btn503, {"IMPRIMIR", QStringLiteral(" Ver/Imprimir listado de productos ") +
                                     (products ? QStringLiteral("fitosanitarios ") : QStringLiteral("fertilizantes "))}},
      {ui_->btn502, {"SALIR", QStringLiteral(" Salir ")}}};
  for (const auto& [b, look] : buttons) {
    ui::setPicture(b, QString::fromLatin1(look.first));
    b->setToolTip(look.second);
  }
  const std::pair<QToolButton*, const char*> tools[] = {{ui_->btn511, "VER3"}, {ui_->btn512, "OFICIAL"}, {ui_->btn514, "EXCEL2"}};
  for (const auto& [b, name] : tools) ui::setPicture(b, QString::fromLatin1(name), {}, 26);

  // The build step runs before the grid is styled and wired, because it installs the grid's model.
  if (products) buildProducts();
  else buildFertilisers();

  DataGrid* g = ui_->grid509;
  g->applyEstilo();
  g->setSpaceTogglesSelection(false);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // Columns declared with width 0 are sized to their content plus 8, kept between 50 and 260
  // (needed 20 gives 50, 300 gives 260); the rest return -1 and keep the width they were given.
  g->fitColumnsToContents([model = g->cursorModel()](int c, int needed) {
    return model->column(c).width == 0 ? std::clamp(needed + 8, 50, 260) : -1;
  });
  // Moving, the edit request and a double click all lead to the same paths as the buttons, so the
  // keyboard and the mouse behave alike.
  connect(g, &DataGrid::rowChanged, this, [this] { rowChanged(); });
  connect(g, &DataGrid::editRequested, this, [this] { edit(false); });
  connect(g, &QAbstractItemView::doubleClicked, this, [this] { edit(false); });
  connect(ui_->btn506, &QPushButton::clicked, this, [this] { edit(true); });
  connect(ui_->btn505, &QPushButton::clicked, this, [this] { edit(false); });
  connect(ui_->btn504, &QPushButton::clicked, this, [this] { deleteRow(); });
  // The print listing is named after the catalogue's table, and focus goes back to the grid
  // afterwards.
  connect(ui_->btn503, &QPushButton::clicked, this, [this] {
    ui::IMPRIMIR(store_, platform::db::nameText(kind_ == Kind::Products ? P::kName : F::kName));
    ui_->grid509->setFocus();
  });
  connect(ui_->btn502, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->btn507, &QToolButton::clicked, this, &QDialog::accept);
  // The export file is named after the table with an .xlsx ending.
  connect(ui_->btn514, &QToolButton::clicked, this, [this] {
    ui::exportGridRows(store_, *ui_->grid509,
                       platform::db::nameText(kind_ == Kind::Products ? P::kName : F::kName) + QStringLiteral(".xlsx"));
  });
  ui::useHandCursor(this);
  // The first fill and the first rowChanged run guarded, so a read error is reported instead of
  // stopping the window from opening.
  ui::guarded(store_.services(), [this] {
    ui_->grid509->refresh();
    rowChanged();
  });
  g->setFocus();
}

CatalogueWindow::~CatalogueWindow() = default;

void CatalogueWindow::buildProducts() {
  setWindowTitle(QStringLiteral("Lista de productos fitosanitarios "));
  ui::guarded(store_.services(), [this] {
    // The settings cursor is moved to its top when it is at eof; with an empty FRECU2 the colours
    // start in the cell-only mode (wholeRows_ false).
    Cursor& s = store_.cursor(al::FRECU2);
    if (s.eof()) s.goTop();
    wholeRows_ = !s.eof() && s.get(tables::FRECU2::ColorToxi);
  });
  ui_->check513->setChecked(wholeRows_);
  connect(ui_->check513, &QCheckBox::toggled, this, [this](bool on) {
    wholeRows_ = on;
    ui_->grid509->viewport()->update();
  });
  ui::setPicture(ui_->btn507, QStringLiteral("FITOSA2"), QStringLiteral("FITOSA1"), 28);
  ui::TSSay* link = ui_->link508;
  link->setText(QStringLiteral("PRODUCTOS FITOSANITARIOS"));
  link->setColors(QColor(0, 0, 255));
  link->setHoverColor(QColor(255, 0, 0));
  link->setEnterSound(QStringLiteral("Deselec.wav"));
  link->setToolTip(QStringLiteral(" Acceso a la lista oficial de productos fitosanitarios "));
  // After the official list's browser closes, the grid is refreshed and rowChanged run again,
  // since the catalogue may have changed while it was open.
  link->setAction([this](ui::TSSay&) {
    (void)startYear_;  // the official register's browser needs no year of its own
    ui::open(store_, ui::openers().openBrwdato, platform::db::nameText(tables::FITOSA::kName), this);
    ui_->grid509->refresh();
    rowChanged();
  });

  // Indexes up to 6 are touched, so catalogueColumns must return at least seven columns; the first
  // five get fixed widths and columns 0, 3, 5 and 6 are centred.
  auto* model = new products::ColouredModel(store_.alias(alias_), this);
  std::vector<GridColumn> columns = products::catalogueColumns();
  const int widths[] = {45, 167, 167, 50, 167};
  for (size_t i = 0; i < std::size(widths); ++i) columns[i].width = widths[i];
  for (size_t i : {0u, 3u, 5u, 6u}) columns[i].centred();
  model->setColumns(std::move(columns));
  // The colours read wholeRows_ through a callback, so the check box only has to repaint the
  // viewport instead of rebuilding the model.
  products::colourCatalogue(*model, today(store_.services()), [this] { return wholeRows_; });
  ui_->grid509->setCursorModel(model);

  // The linked file is the current product's Ubicado1 with its spaces trimmed.
  connect(ui_->btn511, &QToolButton::clicked, this,
          [this] { products::openLinkedFile(store_, store_.cursor(al::PRODUFI).trimmed(P::Ubicado1)); });
  connect(ui_->btn512, &QToolButton::clicked, this,
          [this] {
            Cursor& c = store_.cursor(al::PRODUFI);
            // With no current product an empty registration number is passed on.
            ui::openProductSheet(store_.services(), products::settings().registerHost, c.eof() ? QString() : c.get(P::NRegistro));
          });
}

// Controls that only products use are hidden here: the colour box, the linked-file button and the
// product-sheet button.
void CatalogueWindow::buildFertilisers() {
  setWindowTitle(QStringLiteral("Lista de productos fertilizantes "));
  ui_->link508->setText(QStringLiteral("PRODUCTOS FERTILIZANTES"));
  ui::setPicture(ui_->btn507, QStringLiteral("FERTILI2"), QStringLiteral("FERTILI"), 28);
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->check513, ui_->btn511, ui_->btn512}) w->hide();
  ui::guarded(store_.services(), [this] { store_.cursor(al::FERTILI).goTop(); });
  auto* model = new platform::gui::CursorModel(store_.alias(alias_), this);
  model->setColumns(fertiliserColumns());
  ui_->grid509->setCursorModel(model);
}

// Only products have a linked file and a sheet address, so fertilisers return at once. The
// linked-file button shows only when there is a current row with a non-empty Ubicado1;
// sheetAddress_ is empty when there is no row or when the address built is not valid.
void CatalogueWindow::rowChanged() {
  if (kind_ != Kind::Products) return;
  ui::guarded(store_.services(), [this] {
    Cursor& c = store_.cursor(al::PRODUFI);
    ui_->btn511->setVisible(!c.eof() && !c.trimmed(P::Ubicado1).isEmpty());
    const QUrl url = c.eof() ? QUrl() : ui::productSheetAddress(products::settings().registerHost, c.get(P::NRegistro));
    sheetAddress_ = url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
  });
}

// A change with no current row opens nothing; the title of a change carries the current product's
// name. afterDialog runs whichever way the guarded part ended.
void CatalogueWindow::edit(bool isNew) {
  ui::guarded(store_.services(), [&] {
    Cursor& c = store_.cursor(alias_);
    if (!isNew && c.eof()) return;
    if (kind_ == Kind::Products) {
      products::PRODUFI(store_,
                        isNew ? QStringLiteral("Alta de nuevo producto fitosanitario")
                              : QStringLiteral("Ver/Modificar producto fitosanitario ") + c.get(P::Concepto),
                        isNew, this);
    } else {
      FERTILI(store_, ui_->grid509,
              isNew ? QStringLiteral("Alta de nuevo producto fertilizante")
                    : QStringLiteral("Ver/Modificar producto fertilizante ") + c.get(F::Concepto),
              isNew, this);
    }
  });
  afterDialog();
}

void CatalogueWindow::deleteRow() {
  ui::guarded(store_.services(), [this] {
    Cursor& c = store_.cursor(alias_);
    if (c.eof()) return;
    DataGrid* g = ui_->grid509;
    // The grid row is taken before deleting, so refreshAfterDelete can place the cursor near where
    // the deleted row was.
    const int row = g->currentRow();
    const QString name = kind_ == Kind::Products ? c.get(P::Concepto) : c.get(F::Concepto);
    // The name goes into the text that BORRAREGISTRO is given for the row being deleted.
    data::BORRAREGISTRO(store_, alias_, QStringLiteral("Nombre :") + name);
    g->refreshAfterDelete(row);
  });
  afterDialog();
}

// A refresh of the grid and of the product-only controls, shared by edit and deleteRow, with focus
// given back to the grid.
void CatalogueWindow::afterDialog() {
  ui::guarded(store_.services(), [this] {
    ui_->grid509->refresh();
    rowChanged();
  });
  ui_->grid509->setFocus();
}

// Runs for every way the window closes, accept or reject alike.
void CatalogueWindow::done(int result) {
  if (kind_ == Kind::Products) {
    // The colour choice is remembered for the next opening; a failed lock says so and keeps
    // the stored choice.
    ui::guarded(store_.services(), [this] {
      Cursor& s = store_.cursor(al::FRECU2);
      if (s.eof()) s.goTop();
      if (!s.eof()) data::saveFields(store_.services(), s, RowValues().set(tables::FRECU2::ColorToxi, wholeRows_));
    });
  }
  // The workspace selection is given back before the dialog closes, so the caller finds the alias
  // it had selected.
  store_.workspace().select(previousSelected_);
  QDialog::done(result);
}

// The product catalogue as a modal window; it returns when the window closes.
void FITOSANITARIOS(data::Store& store, int startYear, QWidget* parent) {
  CatalogueWindow w(store, CatalogueWindow::Kind::Products, startYear, parent);
  w.exec();
}

// The fertiliser catalogue as a modal window, built the same way as the product catalogue.
void FERTILIZANTES(data::Store& store, int startYear, QWidget* parent) {
  CatalogueWindow w(store, CatalogueWindow::Kind::Fertilisers, startYear, parent);
  w.exec();
}

}  // namespace farmregister
