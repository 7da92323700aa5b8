/*
 * A modal window over the store's cursors shows four panes: the expense and income groups, the
 * concepts of the positioned group, the suppliers, and the machinery log of the positioned
 * concept, which shows only for the groups paneState allows. The constructor lays out the panes,
 * builds a CursorModel per grid, connects the buttons, sizes the panes against the screen and
 * restores the stored supplier order. A group change runs groupChanged, which re-scopes the
 * concepts and calls conceptChanged, then enableLog and machineTotal, so each level is scoped
 * before the one under it is read. The edit dialogs and the grids share the same cursors, and the
 * destructor restores the selected work area saved at construction.
 */
#include "economics/codes_window.h"

#include <QKeyEvent>
#include <algorithm>
#include <QHeaderView>
#include <cmath>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

#include "data/delete_rules.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/code_dialogs.h"
#include "economics/codes_records.h"
#include "economics/economics.h"
#include "economics/expense_logic.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/services.h"
#include "platform/text/codepage.h"
#include "ui/dialog_support.h"
#include "ui/imprimir.h"
#include "ui/openers.h"
#include "ui/table_browser.h"
#include "ui/maingoogle.h"
#include "ui_CODIGAS.h"

namespace economics {

using platform::db::Cursor;
using platform::gui::CursorModel;
using platform::gui::DataGrid;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;
using ui::guarded;
using ui::paint;
using ui::setPicture;
using Value = platform::expr::Value;
using data::nameOf;
using Cod = tables::CODIGOS;
using Con = tables::CONCEPTO;
using Pro = tables::PROVEEDO;
using Alm = tables::ALMACEN;
namespace alias = tables::alias;

namespace {

// The first two colours alternate the grid rows; the other three are the backgrounds of the group,
// machine and total labels of the machinery pane.
const QColor kEvenRow(190, 215, 190);
const QColor kOddRow(230, 230, 230);
const QColor kGroupColour(150, 250, 150);
const QColor kMachineColour(255, 255, 150);
const QColor kTotalColour(255, 150, 50);

// The list printer's keys of the panes (its own names, as the printer's file keeps them).
const QString kGroupsList = platform::db::nameText(Cod::kName);
const QString kSuppliersList = platform::db::nameText(Pro::kName);
const QString kLogList = platform::db::nameText(Alm::kName);

// Grid expressions beyond a plain field.
const std::string kSupplierCodeColumn = "'    '+CODIGO";

// The colour follows the parity of the row's keyNo(), not its place on screen. A row whose keyNo()
// is 4 gets kEvenRow, and one whose keyNo() is 5 gets kOddRow.
RowColors alternating(const RowView& r) { return {Qt::black, r.keyNo() % 2 == 0 ? kEvenRow : kOddRow}; }

// Works on a copy of the label's font and sets it back, so the family stays the label's own.
void bold(QLabel* l, int points) {
  QFont f = l->font();
  f.setBold(true);
  f.setPointSize(points);
  l->setFont(f);
}

}  // namespace

// The parent is not used, because the preview is shown by ui::IMPRIMIR from the key alone.
void printCatalogueList(data::Store& store, const QString& key, QWidget* parent) {
  (void)parent;  // the list printer's preview goes through the print output
  ui::IMPRIMIR(store, key);
}

// The window lives only for this call, inside ui::guarded, so its destructor restores the selected
// work area as soon as exec returns.
void BROWCODIGAS(data::Store& store, int campaign, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    CodesWindow window(store, campaign, parent);
    window.exec();
  });
}

// selectedBefore_ is read from the workspace before any cursor is touched, so the destructor can
// put back the area that was selected before the window opened.
CodesWindow::CodesWindow(data::Store& store, int campaign, QWidget* parent)
    : QDialog(parent),
      store_(store),
      campaign_(campaign),
      selectedBefore_(store.workspace().selected()),
      ui_(std::make_unique<Ui::CODIGAS>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  for (QLabel* l : {ui_->groupsTitle, ui_->conceptsTitle, ui_->suppliersTitle}) bold(l, 12);
  ui::paint(ui_->groupLabel, kGroupColour);
  ui::paint(ui_->machineLabel, kMachineColour);
  ui::paint(ui_->totalLabel, kTotalColour);
  for (QLabel* l : {ui_->groupLabel, ui_->machineLabel, ui_->totalLabel}) bold(l, 11);
  // The total gets a monospaced bold font so its right-aligned, fixed-width text keeps the digits
  // in columns from one machine to the next.
  ui_->totalLabel->setFont([&] {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setBold(true);
    f.setPointSize(11);
    return f;
  }());

  // Must run before the sizing below, which reads bottomRow_'s spacing and sets stretch factors on
  // it.
  arrangePanes();

  // The orders are set before the models are built, so the grids read the tables by group code and
  // by concept key from the first paint.
  store_.cursor(alias::CODIGOS).setOrder(Cod::Tag::Codigo);
  store_.cursor(alias::CONCEPTO).setOrder(Con::Tag::NCODIGO);
  store_.cursor(alias::ALMACEN).setOrder(Alm::Tag::NCODIGO);
  buildGrids();
  connectButtons();
  // The groups and concepts panes are as wide as their columns; the log takes the rest. A pane
  // is never narrower than its row of buttons with their pictures, or their captions are cut.
  auto paneWidth = [](CursorModel* m, QWidget* pane) {
    // A pane's width is its columns plus 60 pixels, but never less than the pane's own size hint,
    // which includes its row of buttons.
    int sum = 0;
    for (int i = 0; i < m->columnCountTotal(); ++i) sum += m->column(i).width;
    return std::max(sum + 60, pane->sizeHint().width());
  };
  // The groups pane is held at one width of at least 540 pixels, while the concepts pane only gets
  // a minimum of 470 and can take any width that is left.
  const int groupsWidth = std::max(paneWidth(groups_, ui_->groupsPane), 540);
  ui_->groupsPane->setMinimumWidth(groupsWidth);
  ui_->groupsPane->setMaximumWidth(groupsWidth);
  ui_->conceptsPane->setMinimumWidth(std::max(paneWidth(concepts_, ui_->conceptsPane), 470));
  // Below, the suppliers pane holds every column and the machinery pane its log up to the
  // amount; the rest of the width goes to them in that measure.
  auto gridWidth = [this](DataGrid* grid, CursorModel* m, int columns) {
    // Sums the first `columns` widths and adds the row header, a vertical scroll bar, both frame
    // sides and 4 pixels, which is the width at which those columns show without scrolling
    // sideways.
    int sum = 0;
    for (int i = 0; i < columns; ++i) sum += m->column(i).width;
    return sum + grid->verticalHeader()->sizeHint().width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
           2 * grid->frameWidth() + 4;
  };
  auto paneMargins = [](QWidget* pane) {
    const QMargins m = pane->layout() ? pane->layout()->contentsMargins() : QMargins();
    return m.left() + m.right() + 2 * 2;
  };
  int suppliersNeed = gridWidth(ui_->suppliersGrid, suppliers_, suppliers_->columnCountTotal()) + paneMargins(ui_->suppliersPane);
  // Only the first four log columns count (date, description, counter, amount), so the remarks
  // columns may need scrolling.
  int logNeed = gridWidth(ui_->logGrid, log_, 4) + paneMargins(ui_->machineryPane);
  // On a narrow screen the supplier's name and the entry's description give up what is missing,
  // each its half, down to a width that still reads.
  // The narrower of the screen the program is told of and the one the window opens on (less
  // its panels), as the screen fit will hold the window within it.
  int screenWidth = screen() ? screen()->availableGeometry().width() : 0;
  if (const platform::Screen* told = store_.services().screen)
    screenWidth = screenWidth > 0 ? std::min(screenWidth, told->size().width()) : told->size().width();
  if (screenWidth > 0) {
    const QMargins outer = layout()->contentsMargins();
    // The room is the screen less the window's outer margins, the gap between the two bottom panes
    // (6 pixels when no bottom row was built) and 12 pixels.
    const int room = screenWidth - outer.left() - outer.right() - (bottomRow_ ? bottomRow_->spacing() : 6) - 12;
    const int excess = suppliersNeed + logNeed - room;
    if (excess > 0) {
      constexpr int kNarrowest = 150;
      for (auto [grid, need] : {std::pair{ui_->suppliersGrid, &suppliersNeed}, std::pair{ui_->logGrid, &logNeed}}) {
        // Column 1 is the supplier's name in one grid and the entry's description in the other.
        // Each gives up half the excess, rounded up, but never takes its column below 150 pixels.
        // For example, an excess of 101 asks 51 of each, and a name column of 180 pixels can give
        // only 30 of them.
        const int give = std::min((excess + 1) / 2, std::max(0, grid->columnWidth(1) - kNarrowest));
        grid->setColumnWidth(1, grid->columnWidth(1) - give);
        *need -= give;
      }
    }
  }
  // Each pane's minimum is its reduced need, or its layout's minimum hint when that is larger.
  ui_->suppliersPane->setMinimumWidth(std::max(ui_->suppliersPane->minimumSizeHint().width(), suppliersNeed));
  ui_->machineryPane->setMinimumWidth(std::max(ui_->machineryPane->minimumSizeHint().width(), logNeed));
  if (bottomRow_) {
    // The stretch factors are set to the two needs, in place of the 3 to 2 set in arrangePanes, so
    // any extra width is shared in proportion to what each grid holds.
    bottomRow_->setStretchFactor(ui_->suppliersPane, suppliersNeed);
    bottomRow_->setStretchFactor(ui_->machineryPane, logNeed);
  }
  // The window opens as large as it is with the machinery pane: showing the pane for group 004
  // never makes it grow, which would push its title bar off the top of the screen.
  ui_->machineryPane->setVisible(true);
  resize(size().expandedTo(layout()->totalMinimumSize()));

  // Opening: the stored supplier order, every grid on its first row, the first group's panes.
  Cursor& settingsRow = store_.cursor(alias::FRECU2);
  // Moves to the first FRECU2 row when the cursor is past the end. If the table is empty, 0 is
  // passed instead of a field value.
  if (settingsRow.eof()) settingsRow.goTop();
  const int order = supplierOrder(settingsRow.eof() ? 0 : settingsRow.get(tables::FRECU2::ProveOrd));
  (order == 1 ? ui_->orderByCode : ui_->orderByName)->setChecked(true);
  Cursor& suppliers = store_.cursor(alias::PROVEEDO);
  suppliers.setOrder(order == 1 ? Pro::Tag::CODIGO : Pro::Tag::NOMBRE);
  suppliers.goTop();
  store_.cursor(alias::CODIGOS).goTop();
  ui_->groupsGrid->refresh();
  ui_->suppliersGrid->refresh();
  // Scopes the concepts and the log of the first group and sets the panes' visibility and buttons.
  groupChanged();
  ui_->groupsGrid->setFocus();
}

CodesWindow::~CodesWindow() {
  // Puts back the work area that was selected when the window was built, since the grids and
  // dialogs move and select other cursors.
  store_.workspace().select(selectedBefore_);
}

// Moves the machinery pane from layout27 into a new row beside the suppliers, weighted 3 to 2, and
// moves the machine label from layout37 to the second place in layout36. If the top layout is not
// a QBoxLayout, nothing moves and bottomRow_ stays null, which the constructor's sizing allows
// for.
void CodesWindow::arrangePanes() {
  // Beside the groups and the concepts, whose button rows are wide, the machinery pane would
  // make the window wider than a laptop's screen: it goes beside the suppliers, whose grid
  // leaves room. Its machine gets a line of its own under the group and the total.
  auto* root = qobject_cast<QBoxLayout*>(layout());
  if (!root) return;
  ui_->layout27->removeWidget(ui_->machineryPane);
  root->removeWidget(ui_->suppliersPane);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(ui_->layout27->spacing());
  bottom->addWidget(ui_->suppliersPane, 3);
  bottom->addWidget(ui_->machineryPane, 2);
  root->addLayout(bottom);
  bottomRow_ = bottom;
  ui_->layout37->removeWidget(ui_->machineLabel);
  ui_->layout36->insertWidget(1, ui_->machineLabel);
}

// Gives an empty code when CODIGOS is past its end, for example when the table has no rows.
QString CodesWindow::groupCode() {
  Cursor& g = store_.cursor(alias::CODIGOS);
  return g.eof() ? QString() : g.get(Cod::Codigo);
}

void CodesWindow::buildGrids() {
  // Widths are given for a small dialog font; they grow with ours, and never below the header.
  const double scale = std::max(1.0, fontMetrics().averageCharWidth() / 5.0);
  const QFontMetrics headerMetrics(ui_->groupsGrid->horizontalHeader()->font());
  auto col = [&](QString header, std::string expression, int width) {
    const int pixels = std::max(static_cast<int>(std::lround(width * scale)),
                                headerMetrics.horizontalAdvance(header.trimmed()) + 14);
    return GridColumn::field(std::move(header), std::move(expression), pixels);
  };
  auto fieldCol = [&](QString header, const auto& field, int width) { return col(std::move(header), nameOf(field), width); };
  // The models are children of the window, so Qt deletes them with it.
  groups_ = new CursorModel(store_.alias(nameOf(alias::CODIGOS)), this);
  groups_->setColumns({fieldCol(QStringLiteral("Núm."), Cod::Codigo, 30),
                       fieldCol(QStringLiteral(" Nombre o Denominación"), Cod::NomCodigo, 200)});
  concepts_ = new CursorModel(store_.alias(nameOf(alias::CONCEPTO)), this);
  concepts_->setColumns({fieldCol(QStringLiteral("Grupo"), Con::NCodigo, 30),
                         fieldCol(QStringLiteral("Núm."), Con::NConcepto, 30),
                         fieldCol(QStringLiteral(" Nombre o Denominación"), Con::Concepto, 200)});
  // The suppliers and the machine's log share the window's width: their widths are the given
  // ones where a text of any length may stand (names, descriptions, remarks), and what their
  // values need in our font where the values have a known form (dates, telephones, amounts), so
  // that every supplier column and the log up to its amount show without scrolling sideways.
  const QFontMetrics cellMetrics(ui_->suppliersGrid->font());
  // Unlike col, this does not scale: a column is the widest of the given width, its header plus 14
  // pixels, and the sample value in the grid's font plus 12 pixels, so only columns with a known
  // form grow with the font.
  auto sized = [&](QString header, std::string expression, int width, const QString& sample) {
    const int pixels = std::max({width, headerMetrics.horizontalAdvance(header.trimmed()) + 14,
                                 sample.isEmpty() ? 0 : cellMetrics.horizontalAdvance(sample) + 12});
    return GridColumn::field(std::move(header), std::move(expression), pixels);
  };
  suppliers_ = new CursorModel(store_.alias(nameOf(alias::PROVEEDO)), this);
  // The code column's expression puts four spaces before CODIGO, and its sample has those four
  // spaces too, so the width covers the padded value.
  suppliers_->setColumns({sized(QStringLiteral("Cód."), kSupplierCodeColumn, 40, QStringLiteral("    WWW")),
                          sized(QStringLiteral(" Nombre o denominación"), nameOf(Pro::Nombre), 250, {}),
                          sized(QStringLiteral("Grupo"), nameOf(Pro::Grupo), 30, QStringLiteral("000")),
                          sized(QStringLiteral("Teléfono1"), nameOf(Pro::Telefono1), 70, QStringLiteral("0000000000")),
                          sized(QStringLiteral("Teléfono2"), nameOf(Pro::Telefono2), 70, QStringLiteral("0000000000")),
                          sized(QStringLiteral("Observaciones 1"), nameOf(Pro::Observa1), 200, {})});
  log_ = new CursorModel(store_.alias(nameOf(alias::ALMACEN)), this);
  GridColumn amount = sized(QStringLiteral("Importe"), nameOf(Alm::Importe), 60, QStringLiteral("99.999.999,99"));
  // The amount gets a display picture and is added right-aligned; its width was measured on a full
  // eight-digit sample with separators.
  amount.picture = QStringLiteral("@E 99999999.99");
  log_->setColumns({sized(QStringLiteral("Fecha"), nameOf(Alm::Fecha), 65, QStringLiteral("00-00-0000")),
                    sized(QStringLiteral("Concepto"), nameOf(Alm::Concepto), 290, {}),
                    sized(QStringLiteral("KM./Horas"), nameOf(Alm::Contador), 60, {}),
                    amount.right(),
                    sized(QStringLiteral("Observaciones 1"), nameOf(Alm::Observa1), 200, {}),
                    sized(QStringLiteral("Observaciones 2"), nameOf(Alm::Observa2), 200, {}),
                    sized(QStringLiteral("Observaciones 3"), nameOf(Alm::Observa3), 200, {})});
  const std::pair<DataGrid*, CursorModel*> grids[] = {{ui_->groupsGrid, groups_},
                                                      {ui_->conceptsGrid, concepts_},
                                                      {ui_->suppliersGrid, suppliers_},
                                                      {ui_->logGrid, log_}};
  // Every grid gets the same colours and settings, and the window filters their events, which is
  // how eventFilter sees their key presses.
  for (const auto& [grid, model] : grids) {
    model->setRowColors(alternating);
    grid->setCursorModel(model);
    grid->applyEstilo();
    grid->setSpaceTogglesSelection(false);
    grid->installEventFilter(this);
  }
}

void CodesWindow::connectButtons() {
  Ui::CODIGAS& u = *ui_;
  ui::setPicture(u.btnGroupsClose, QStringLiteral("RECIBOS"), {}, 28);
  ui::setPicture(u.btnConceptsClose, QStringLiteral("CONCEP"), {}, 28);
  ui::setPicture(u.btnSuppliersClose, QStringLiteral("USUA"), {}, 28);
  ui::setPicture(u.btnMachineryClose, QStringLiteral("TRACTOR"), QStringLiteral("ALMACEN"), 28);
  ui::setPicture(u.btnRegister, QStringLiteral("FITOSA1"), {}, 28);
  ui::setPicture(u.btnSupplierMap, QStringLiteral("MUNDO"), {}, 28);
  for (QPushButton* b : {u.btnGroupNew, u.btnConceptNew, u.btnSupplierNew, u.btnLogNew}) ui::setPicture(b, QStringLiteral("NUEVO"));
  for (QPushButton* b : {u.btnGroupEdit, u.btnConceptEdit, u.btnSupplierEdit, u.btnLogEdit})
    ui::setPicture(b, QStringLiteral("MODIFICAR"));
  for (QPushButton* b : {u.btnGroupDelete, u.btnConceptDelete, u.btnSupplierDelete, u.btnLogDelete})
    ui::setPicture(b, QStringLiteral("CANCELAR"));
  for (QPushButton* b : {u.btnGroupPrint, u.btnConceptPrint, u.btnSupplierPrint, u.btnLogPrint})
    ui::setPicture(b, QStringLiteral("IMPRIMIR"));
  for (QPushButton* b : {u.btnGroupExit, u.btnConceptExit, u.btnSupplierExit}) ui::setPicture(b, QStringLiteral("SALIR"));
  for (QPushButton* b : {u.btnGroupExport, u.btnSupplierExport}) ui::setPicture(b, QStringLiteral("EXCEL"));
  ui::useHandCursor(this);
  // With autoDefault off, a focused button never becomes the dialog's default, so Enter pressed in
  // a grid does not click a button.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  // Closing
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{u.btnGroupsClose, u.btnConceptsClose, u.btnSuppliersClose,
                                                                     u.btnMachineryClose, u.btnGroupExit, u.btnConceptExit,
                                                                     u.btnSupplierExit})
    connect(b, &QAbstractButton::clicked, this, &QDialog::accept);

  // Groups
  connect(u.btnGroupNew, &QPushButton::clicked, this, [this] {
    // Only a saved group refreshes the grid and re-scopes the panes below it. Focus goes back to
    // the groups grid either way.
    if (CODIGOS(store_, QStringLiteral("Alta de nuevo Grupo de Gastos/Ingresos"), true, this)) {
      ui_->groupsGrid->refresh();
      groupChanged();
    }
    ui_->groupsGrid->setFocus();
  });
  auto groupTitle = [this] {
    Cursor& g = store_.cursor(alias::CODIGOS);
    // The title is read when the click happens, from the row positioned at that moment.
    return QStringLiteral("Ver/Modificar Grupo de Gastos/Ingresos ") + g.get(Cod::Codigo) + QLatin1Char('-') + g.get(Cod::NomCodigo);
  };
  connect(u.btnGroupEdit, &QPushButton::clicked, this, [this, groupTitle] { editGroup(groupTitle()); });
  connect(u.groupsGrid, &DataGrid::editRequested, this, [this, groupTitle] { editGroup(groupTitle()); });
  connect(u.groupsGrid, &QAbstractItemView::doubleClicked, this, [this, groupTitle] { editGroup(groupTitle()); });
  connect(u.btnGroupDelete, &QPushButton::clicked, this, [this] {
    Cursor& g = store_.cursor(alias::CODIGOS);
    // deleteRow chooses the grid and the follow-up step by comparing this name with the aliases'
    // names.
    deleteRow(alias::CODIGOS.name,
              QStringLiteral("Grupo de Gastos/Ingresos: ") + g.get(Cod::Codigo) + QLatin1Char('-') + g.get(Cod::NomCodigo));
  });
  connect(u.btnGroupPrint, &QPushButton::clicked, this, [this] { printCatalogueList(store_, kGroupsList, this); });
  connect(u.btnGroupExport, &QPushButton::clicked, this, [this] {
    // The grid is refreshed afterwards so it reads the table as the browser left it.
    ui::browseTable(store_, nameOf(alias::CODIGOS), kGroupsList, this);
    ui_->groupsGrid->refresh();
  });
  connect(u.groupsGrid, &DataGrid::rowChanged, this, [this] { groupChanged(); });

  // Concepts
  connect(u.btnConceptNew, &QPushButton::clicked, this, [this] {
    // A saved concept refreshes the grid and re-scopes the log through conceptChanged. Unlike the
    // groups pane, focus is not returned here.
    if (CONCEPTO(store_, QStringLiteral("Alta de nuevo Concepto de Gastos/Ingresos"), true, this)) {
      ui_->conceptsGrid->refresh();
      conceptChanged();
    }
  });
  auto conceptTitle = [this] {
    return QStringLiteral("Ver/Modificar Concepto de Gastos/Ingresos ") + store_.cursor(alias::CONCEPTO).get(Con::Concepto);
  };
  connect(u.btnConceptEdit, &QPushButton::clicked, this, [this, conceptTitle] { editConcept(conceptTitle()); });
  // Edits started from the grid return focus to the grid; the button path does not.
  auto conceptOnGrid = [this, conceptTitle] {
    editConcept(conceptTitle());
    ui_->conceptsGrid->setFocus();
  };
  connect(u.conceptsGrid, &DataGrid::editRequested, this, conceptOnGrid);
  connect(u.conceptsGrid, &QAbstractItemView::doubleClicked, this, conceptOnGrid);
  connect(u.btnConceptDelete, &QPushButton::clicked, this, [this] {
    deleteRow(alias::CONCEPTO.name, QStringLiteral("Concepto :") + store_.cursor(alias::CONCEPTO).get(Con::Concepto));
  });
  connect(u.btnConceptPrint, &QPushButton::clicked, this,
          [this] { printCatalogueList(store_, conceptListKey(groupCode()), this); });
  connect(u.btnRegister, &QToolButton::clicked, this, [this] {
    // Opens the table browser on the official register, named by FITOSA's table name.
    ui::open(store_, ui::openers().openBrwdato, QString::fromLatin1(tables::FITOSA::kName.data(), tables::FITOSA::kName.size()), this);
  });
  connect(u.conceptsGrid, &DataGrid::rowChanged, this, [this] { conceptChanged(); });

  // Suppliers
  connect(u.btnSupplierNew, &QPushButton::clicked, this, [this] { editSupplier(QStringLiteral("Alta de nuevo proveedor")); });
  connect(u.btnSupplierEdit, &QPushButton::clicked, this,
          [this] { editSupplier(QStringLiteral("Ver/Modificar datos de proveedor")); });
  auto supplierOnGrid = [this] {
    Cursor& s = store_.cursor(alias::PROVEEDO);
    editSupplier(QStringLiteral("Ver/Modificar Proveedor ") + s.get(Pro::Codigo) + QLatin1Char('-') + s.get(Pro::Nombre));
    ui_->suppliersGrid->setFocus();
  };
  connect(u.suppliersGrid, &DataGrid::editRequested, this, supplierOnGrid);
  connect(u.suppliersGrid, &QAbstractItemView::doubleClicked, this, supplierOnGrid);
  connect(u.btnSupplierDelete, &QPushButton::clicked, this,
          [this] { deleteRow(alias::PROVEEDO.name, QStringLiteral("Proveedor: ") + store_.cursor(alias::PROVEEDO).get(Pro::Nombre)); });
  connect(u.btnSupplierPrint, &QPushButton::clicked, this, [this] { printCatalogueList(store_, kSuppliersList, this); });
  // The map dialog comes with the common controls.
  connect(u.btnSupplierMap, &QToolButton::clicked, this, [this] {
    Cursor& s = store_.cursor(tables::alias::PROVEEDO);
    // Does nothing when no supplier is positioned; otherwise the address and town are passed
    // trimmed.
    if (s.eof()) return;
    ui::MAINGOOGLE(store_, QStringLiteral("2"), 0, 0, s.trimmed(tables::PROVEEDO::Domicilio),
                   s.trimmed(tables::PROVEEDO::Localidad), this);
  });
  connect(u.btnSupplierExport, &QPushButton::clicked, this, [this] {
    ui::browseTable(store_, nameOf(alias::PROVEEDO), kSuppliersList, this);
    ui_->suppliersGrid->refresh();
  });
  // Each radio button re-orders the grid and stores its order; 1 is by code and 2 is by name,
  // matching the reading in the constructor.
  connect(u.orderByCode, &QRadioButton::clicked, this, [this] { setSupplierOrder(1); });
  connect(u.orderByName, &QRadioButton::clicked, this, [this] { setSupplierOrder(2); });

  // Machinery log
  connect(u.btnLogNew, &QPushButton::clicked, this, [this] {
    // enableLog runs whether or not the entry was saved, so the buttons and the machine's total
    // are always brought up to date.
    if (ALMACEN(store_, QStringLiteral("Alta de nuevo apunte de maquinaria"), true, this)) ui_->logGrid->refresh();
    enableLog();
  });
  connect(u.btnLogEdit, &QPushButton::clicked, this, [this] { editLog(QStringLiteral("Ver/Modificar apunte de maquinaria")); });
  // This title has a trailing space, unlike the button's title for the same action.
  connect(u.logGrid, &DataGrid::editRequested, this, [this] { editLog(QStringLiteral("Ver/Modificar apunte de maquinaria ")); });
  connect(u.logGrid, &QAbstractItemView::doubleClicked, this,
          [this] { editLog(QStringLiteral("Ver/Modificar apunte de maquinaria ")); });
  connect(u.btnLogDelete, &QPushButton::clicked, this,
          [this] { deleteRow(alias::ALMACEN.name, QStringLiteral("Concepto: ") + store_.cursor(alias::ALMACEN).get(Alm::Concepto)); });
  connect(u.btnLogPrint, &QPushButton::clicked, this, [this] { printCatalogueList(store_, kLogList, this); });
}

bool CodesWindow::eventFilter(QObject* watched, QEvent* event) {
  // Space and Insert do nothing on the grids.
  if (event->type() == QEvent::KeyPress && qobject_cast<DataGrid*>(watched)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true drops the key, so plain Space and Insert never reach a grid. With any
    // modifier held, the key passes through to QDialog's filter.
    if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Insert) && key->modifiers() == Qt::NoModifier) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Re-scoping

void CodesWindow::groupChanged() {
  // The concepts are scoped to the encoded group code, so the concepts grid lists only that group.
  // Counts of 0 are passed because only the group-dependent flags are read here.
  ui::guarded(store_.services(), [this] {
    const QString group = groupCode();
    Cursor& concepts = store_.cursor(alias::CONCEPTO);
    concepts.setOrder(Con::Tag::NCODIGO);
    concepts.setScope(Value::ofChar(platform::text::encode(group)));
    concepts.goTop();
    ui_->conceptsGrid->refresh();
    const PaneState s = paneState(group, 0, 0);
    ui_->btnRegister->setVisible(s.registerButton);
    ui_->machineryPane->setVisible(s.machinery);
  });
  // Called after the guarded block as a step of its own, so the log, labels and buttons follow
  // every group change.
  conceptChanged();
}

void CodesWindow::conceptChanged() {
  ui::guarded(store_.services(), [this] {
    const QString group = groupCode();
    // Only for a group with the machinery pane: the log is scoped to the key of the group and the
    // positioned concept's number, or to an empty number when the group has no concepts.
    if (paneState(group, 0, 0).machinery) {
      Cursor& machine = store_.cursor(alias::CONCEPTO);
      Cursor& log = store_.cursor(alias::ALMACEN);
      log.setOrder(Alm::Tag::NCODIGO);
      log.setScope(Value::ofChar(machineKey(group, machine.eof() ? QString() : machine.get(Con::NConcepto))));
      log.goTop();
      ui_->logGrid->refresh();
      Cursor& g = store_.cursor(alias::CODIGOS);
      // Both labels are set here because they only change when the group or the machine changes.
      ui_->groupLabel->setText(groupLabel(g.get(Cod::Codigo), g.get(Cod::NomCodigo)));
      ui_->machineLabel->setText(machine.eof() ? QString()
                                               : machineLabel(machine.get(Con::NConcepto), machine.get(Con::Concepto)));
    }
  });
  enableLog();
}

void CodesWindow::enableLog() {
  ui::guarded(store_.services(), [this] {
    const QString group = groupCode();
    // The concepts count is the scoped CONCEPTO keyCount. The log count is read only while the
    // machinery pane applies and is 0 otherwise, and paneState turns both counts into the button
    // states.
    const PaneState s = paneState(group, store_.cursor(alias::CONCEPTO).keyCount(),
                                  paneState(group, 0, 0).machinery ? store_.cursor(alias::ALMACEN).keyCount() : 0);
    Ui::CODIGAS& u = *ui_;
    for (QPushButton* b : {u.btnConceptEdit, u.btnConceptDelete, u.btnConceptPrint}) b->setEnabled(s.conceptEdit);
    u.btnLogNew->setEnabled(s.logNew);
    for (QPushButton* b : {u.btnLogEdit, u.btnLogDelete, u.btnLogPrint}) b->setEnabled(s.logEdit);
  });
  // Every path that changes the log's buttons also recomputes the shown total.
  machineTotal();
}

void CodesWindow::machineTotal() {
  ui::guarded(store_.services(), [this] {
    // The total stays 0 unless the group has the machinery pane and a machine is positioned. The
    // label is shown exactly when machineTotalText gives non-empty text.
    double total = 0;
    const QString group = groupCode();
    Cursor& machine = store_.cursor(alias::CONCEPTO);
    if (paneState(group, 0, 0).machinery && !machine.eof())
      total = economics::machineTotal(store_, machineKey(group, machine.get(Con::NConcepto)));
    const QString text = machineTotalText(total);
    ui_->totalLabel->setText(text);
    ui_->totalLabel->setVisible(!text.isEmpty());
  });
}

void CodesWindow::setSupplierOrder(int order) {
  ui::guarded(store_.services(), [this, order] {
    Cursor& suppliers = store_.cursor(alias::PROVEEDO);
    // The grid is re-ordered and returned to its first row before the order is stored, so a failed
    // store still leaves the new order on screen.
    suppliers.setOrder(order == 1 ? Pro::Tag::CODIGO : Pro::Tag::NOMBRE);
    suppliers.goTop();
    ui_->suppliersGrid->refresh();
    ui_->suppliersGrid->setFocus();
    // A failed store says so; the grid keeps the order while the window is open.
    GRABAPROVEORD(store_.services(), store_.cursor(alias::FRECU2), order);
  });
}

// ---------------------------------------------------------------------------------------------
// Actions

void CodesWindow::editGroup(const QString& title) {
  // Nothing to edit when no group is positioned. After a save the concepts are re-scoped, since
  // the group's code may have changed.
  if (store_.cursor(alias::CODIGOS).eof()) return;
  if (CODIGOS(store_, title, false, this)) {
    ui_->groupsGrid->refresh();
    groupChanged();
  }
  ui_->groupsGrid->setFocus();
}

void CodesWindow::editConcept(const QString& title) {
  if (store_.cursor(alias::CONCEPTO).eof()) return;
  if (CONCEPTO(store_, title, false, this)) {
    ui_->conceptsGrid->refresh();
    conceptChanged();
  }
}

void CodesWindow::editSupplier(const QString& title) {
  // Only the exact new-supplier title opens a new row; any other title edits the positioned
  // supplier and needs one to exist.
  const bool isNew = title == QStringLiteral("Alta de nuevo proveedor");
  if (!isNew && store_.cursor(alias::PROVEEDO).eof()) return;
  if (PROVEEDO(store_, title, isNew, this)) {
    // After a save both the groups grid and the suppliers grid are refreshed.
    ui_->groupsGrid->refresh();
    ui_->suppliersGrid->refresh();
  }
}

void CodesWindow::editLog(const QString& title) {
  // Editing needs a positioned entry and a machinery pane visible in the window. The total is
  // recomputed even when the dialog is cancelled.
  if (store_.cursor(alias::ALMACEN).eof() || !ui_->machineryPane->isVisibleTo(this)) return;
  if (ALMACEN(store_, title, false, this)) ui_->logGrid->refresh();
  machineTotal();
}

void CodesWindow::deleteRow(std::string_view table, const QString& description) {
  // Any table other than the first three selects the log grid.
  DataGrid* grid = table == alias::CODIGOS.name    ? ui_->groupsGrid
                   : table == alias::CONCEPTO.name ? ui_->conceptsGrid
                   : table == alias::PROVEEDO.name ? ui_->suppliersGrid
                                                   : ui_->logGrid;
  // The current row is taken before the delete so refreshAfterDelete can reposition the grid near
  // it.
  const int row = grid->currentRow();
  ui::guarded(store_.services(), [&] {
    // With no positioned row nothing is deleted, but the grid is still refreshed below.
    if (store_.cursor(table).eof()) return;
    data::BORRAREGISTRO(store_, table, description);
  });
  grid->refreshAfterDelete(row);
  // Re-scoping starts at the level of the deleted row: a group re-scopes concepts and log, a
  // concept the log, and a log entry only the buttons and total. Deleting a supplier needs none of
  // this.
  if (table == alias::CODIGOS.name) groupChanged();
  else if (table == alias::CONCEPTO.name) conceptChanged();
  else if (table == alias::ALMACEN.name) enableLog();
}

}  // namespace economics
