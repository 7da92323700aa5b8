/*
 * Maintenance window for holdings, their plots and each plot's SIGPAC enclosures, shown as three
 * linked grids over the EXPLOTA, PARCELAS and RECINTOS cursors of the shared store. A row change
 * in one grid runs a chain: holdingChanged scopes the plots to the current holding number and
 * calls plotChanged. That call scopes the enclosures to holding plus plot number, fills the
 * captions, enables buttons, rebuilds the SIGPAC viewer addresses and refreshes the totals. Edits
 * and deletions run inside ui::guarded, then refresh the grids and rerun the chain, and plot
 * changes also rewrite the holding totals. The year lives in year_, is mirrored in spinner_ for
 * the field and is returned by BROWFINCASGES.
 */
#include "holdings/browfincasges.h"

#include <QPushButton>
#include <QToolButton>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/explo_dialog.h"
#include "holdings/holdings.h"
#include "holdings/import_window.h"
#include "holdings/listings.h"
#include "holdings/notes_dialog.h"
#include "holdings/plot_dialogs.h"
#include "holdings/plot_logic.h"
#include "holdings/sigpac_view.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/report/painter.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/filtexto.h"
#include "ui/openers.h"
#include "ui/maingoogle.h"
#include "ui_GENERALGES.h"

namespace holdings {

using platform::db::Cursor;
using platform::db::RowValues;
using platform::gui::CursorModel;
using platform::gui::DataGrid;
using platform::gui::Footer;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;
using Value = platform::expr::Value;
using X = tables::EXPLOTA;
using P = tables::PARCELAS;
using R = tables::RECINTOS;

namespace {

// Builds a grid column from a typed field by passing only the field's name, so the column reads
// that field by name from each cursor row.
template <class T>
GridColumn col(QString header, const platform::db::Field<T>& f, int width) {
  return GridColumn::field(std::move(header), std::string(f.name), width);
}

}  // namespace

// Only downward steps have a floor. For example, year 2000 with direction -1 gives 1999, which is
// below 2000, so the step is refused, the message reads "Año 1999 fuera de rango" and the year is
// clamped back to 2000. Upward steps are never refused, and rightJustified pads years shorter than
// four digits with spaces.
YearStep stepYear(int year, int direction) {
  YearStep s{year + direction};
  if (direction < 0 && s.year < 2000) {
    s.refused = true;
    s.message = QStringLiteral("Año ") + QString::number(s.year).rightJustified(4, QLatin1Char(' ')) + QStringLiteral(" fuera de rango");
    s.year = 2000;
  }
  return s;
}

// Recomputes the stored holding totals over a Holdings view of the store and passes on
// writeHoldingTotals' result.
bool CALCULAPARCELAS(data::Store& store) { return writeHoldingTotals(Holdings(store)); }

// build must run before holdingChanged, because the scope chain touches the buttons and the filter
// that build creates. Running holdingChanged here scopes the plot and enclosure panes to the first
// holding before the window shows.
HoldingsRegisterWindow::HoldingsRegisterWindow(data::Store& store, int startYear, int year, const QString& mode, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::GENERALGES>()), startYear_(startYear), year_(year), mode_(mode) {
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral("Mantenimiento de datos de explotaciones, fincas o parcelas y recintos catastrales"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  build();
  ui::useHandCursor(this);
  holdingChanged();
  ui_->holdingsGrid->setFocus();
}

HoldingsRegisterWindow::~HoldingsRegisterWindow() = default;

QPushButton* HoldingsRegisterWindow::button(const QString& caption, const QString& bitmap, const QString& tip, const char* name) {
  return ui::pictureButton(this, caption, bitmap, tip, name);
}

// Makes an auto-raised tool button owned by the dialog, with its picture drawn at size 26 and the
// given object name and tooltip.
QToolButton* HoldingsRegisterWindow::tool(const QString& bitmap, const QString& tip, const char* name) {
  auto* b = new QToolButton(this);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  ui::setPicture(b, bitmap, {}, 26);
  b->setToolTip(tip);
  return b;
}

// Creates every widget pointer the scope steps use (advice_, plotEdit_, plotDelete_, plotNotes_,
// sigpac_, sigpac2_, the enclosure buttons and filter_). The constructor therefore calls it before
// the first holdingChanged.
void HoldingsRegisterWindow::build() {
  Ui::GENERALGES& u = *ui_;
  QFont title = font();
  title.setBold(true);
  title.setPointSize(font().pointSize() + 5);
  QFont head = font();
  head.setBold(true);
  head.setPointSize(font().pointSize() + 3);
  for (QLabel* l : {u.holdingsTitle, u.plotsTitle, u.enclosuresTitle}) l->setFont(title);
  for (QLabel* l : {u.yearCaption, u.label604, u.label605}) l->setFont(head);
  ui::paint(u.label604, QColor(0xBD, 0xD3, 0xFD));
  ui::paint(u.label605, QColor(0xC6, 0xFF, 0xC6));
  ui::paint(u.label516, QColor(Qt::yellow), QColor(Qt::red));
  ui::paint(u.totalCultivated, QColor(0x80, 0xFF, 0x00));
  ui::paint(u.totalSigpac, QColor(0x00, 0xC8, 0xC8));
  u.label515->setText(QStringLiteral(
      "Para filtrar el contenido de los datos teclee cualquier cadena de caracteres incluída en Nombre explotación, Nombre "
      "representante, Localidad, Asesor 1, Aplicador 1 u Observaciones 1"));
  // Each pane's title-bar exit button accepts the dialog, the same as the Salir buttons below.
  const std::pair<QToolButton*, const char*> exits[] = {
      {u.btnHoldingsExit, "EXPLOTA"}, {u.btnPlotsExit, "PARCELA"}, {u.btnEnclosuresExit, "RECINTOS"}};
  for (const auto& [b, bitmap] : exits) {
    b->setAutoRaise(true);
    ui::setPicture(b, QString::fromLatin1(bitmap), {}, 28);
    b->setToolTip(QStringLiteral(" Salir "));
    connect(b, &QToolButton::clicked, this, &QDialog::accept);
  }

  // Year
  spinner_ = Value::ofNum(year_);
  // The field shows spinner_, not year_ directly, so every change of year_ must also reassign
  // spinner_ and refresh the field.
  ui::TGet* spin = u.field603;
  spin->setAccessor(ui::bindTo(spinner_));
  spin->setPicture(QStringLiteral("@E 9999"));
  spin->setColors(Qt::black, QColor(0xFF, 0xFF, 0x96));
  spin->setSpinner(true, [this](ui::TGet&) { stepYear(+1); }, [this](ui::TGet&) { stepYear(-1); });
  // A year typed takes effect when the field is left, under the arrows' floor.
  spin->setValid([this](ui::TGet& g) {
    // An empty buffer, or one equal to the current year, is accepted without rescoping anything.
    const std::optional<Value> typed = g.bufferValue();
    if (!typed || static_cast<int>(typed->num) == year_) return true;
    // A typed year goes through the arrows' rule as a down step from one above it. Typing 2005
    // steps 2006 by -1 to 2005 and is accepted; typing 1999 steps 2000 to 1999 and is refused. A
    // refused value makes the validator return false, and the stop prompt shows only when the
    // store has a prompter.
    const YearStep step = holdings::stepYear(static_cast<int>(typed->num) + 1, -1);
    if (step.refused) {
      if (platform::Prompter* p = store_.services().prompter) p->stop(step.message, data::kAttentionTitle);
      return false;
    }
    // An accepted year is stored and the enclosure pane is re-scoped, which also rebuilds the
    // addresses and totals.
    year_ = step.year;
    plotChanged();
    return true;
  });
  spin->setMaximumWidth(90);
  // The year only chooses what the window shows: Escape leaves without asking about changes.
  ui::nothingToSave(this);

  // Grids
  holdingsModel_ = new CursorModel(store_.alias(std::string(tables::alias::EXPLOTA.name)), this);
  // Number, name and surface sort by their own tags. The number column counts the rows, the
  // surface column sums them, and Not. shows "*" only when the holding's Anotacion field is not
  // blank.
  holdingsModel_->setColumns({
      col(QStringLiteral("*Núm."), X::NExplota, 58).right().sortBy(std::string(X::Tag::NEXPLOTA.name)).withFooter(Footer::Count),
      col(QStringLiteral("* Nombre"), X::Nombre, 250).sortBy(std::string(X::Tag::NOMBRE.name)),
      GridColumn::computed(QStringLiteral("Not."),
                           [](const RowView& r) {
                             return Value::ofChar(r.trimmed(X::Anotacion.name).isEmpty() ? std::string() : std::string("*"));
                           },
                           30)
          .centred(),
      col(QStringLiteral("*Superf.Cult."), X::Superficie, 100).right().sortBy(std::string(X::Tag::SUPERFICIE.name)).withFooter(Footer::Sum),
      col(QStringLiteral("Representante"), X::NombreRe, 200),
      col(QStringLiteral("Localidad"), X::Localidad, 150),
      col(QStringLiteral("Asesor 1"), X::NomAse1, 200),
      col(QStringLiteral("Aplicador 1"), X::NomApli1, 200),
      col(QStringLiteral("Observaciones 1"), X::Observa1, 150),
      GridColumn::computed(QStringLiteral("¿Obligada a asesoramiento en G.I.P.?"),
                           [](const RowView& r) { return Value::ofChar(r.logical(X::NoExenta.name) ? "Sí" : "No"); }, 150)
          .centred(),
  });
  // Row background alternates between two blues by the parity of the row's key number.
  holdingsModel_->setRowColors(
      [](const RowView& r) { return RowColors{Qt::black, r.keyNo() % 2 == 0 ? QColor(0xE0, 0xEC, 0xFF) : QColor(0xBD, 0xD3, 0xFD)}; });
  plotsModel_ = new CursorModel(store_.alias(std::string(tables::alias::PARCELAS.name)), this);
  plotsModel_->setColumns({
      col(QStringLiteral("Núm."), P::NParcela, 45).right().withFooter(Footer::Count),
      col(QStringLiteral("Nombre"), P::Nombre, 225),
      GridColumn::computed(QStringLiteral("Not."),
                           [](const RowView& r) {
                             return Value::ofChar(r.trimmed(P::Anotacion.name).isEmpty() ? std::string() : std::string("*"));
                           },
                           30)
          .centred(),
      col(QStringLiteral("Superf.Cult."), P::Superficie, 80).right().withFooter(Footer::Sum),
      col(QStringLiteral("Plantas"), P::Plantas, 70).right().withFooter(Footer::Sum),
  });
  plotsModel_->setRowColors(
      [](const RowView& r) { return RowColors{Qt::black, r.keyNo() % 2 == 0 ? QColor(0xC6, 0xFF, 0xC6) : QColor(0xE8, 0xFF, 0xE8)}; });
  enclosuresModel_ = new CursorModel(store_.alias(std::string(tables::alias::RECINTOS.name)), this);
  // The Uso SIGPAG column is an expression that takes the first two characters of UsoSig1, not a
  // plain field, and both surface columns carry sum footers.
  enclosuresModel_->setColumns({
      col(QStringLiteral("Núm."), R::NRecinto, 40).right().withFooter(Footer::Count),
      col(QStringLiteral("Prov."), R::Provincia, 40).centred(),
      col(QStringLiteral("Munic."), R::Municipio, 45).centred(),
      col(QStringLiteral("Pol."), R::Poligono, 40).centred(),
      col(QStringLiteral("Parc."), R::Parcela, 50).centred(),
      col(QStringLiteral("Recinto"), R::Recinto, 55).centred(),
      GridColumn::field(QStringLiteral("Uso SIGPAG"), "LEFT(" + std::string(R::UsoSig1.name) + ",2)", 82),
      col(QStringLiteral("Especie/Var."), R::UsoSig, 110),
      col(QStringLiteral("Sup.Cult."), R::SuperTra, 70).right().withFooter(Footer::Sum),
      col(QStringLiteral("Sup.SIGPAC"), R::Superficie, 75).right().withFooter(Footer::Sum),
      col(QStringLiteral("Localidad"), R::Localidad, 150),
  });
  enclosuresModel_->setRowColors(
      [](const RowView& r) { return RowColors{Qt::black, r.keyNo() % 2 == 0 ? QColor(0xFF, 0xFF, 0x50) : QColor(0xFF, 0xFF, 0x96)}; });
  // All three grids get the same set-up: model, style, a tooltip, and Space not toggling
  // selection.
  const std::tuple<DataGrid*, CursorModel*, QString> grids[] = {
      {u.holdingsGrid, holdingsModel_, QStringLiteral(" Explotaciones ")},
      {u.plotsGrid, plotsModel_, QStringLiteral(" Fincas de la explotación seleccionada ")},
      {u.enclosuresGrid, enclosuresModel_, QStringLiteral(" Recintos SIGPAC de la finca seleccionada ")}};
  for (const auto& [grid, model, tip] : grids) {
    grid->setCursorModel(model);
    grid->applyEstilo();
    grid->setSpaceTogglesSelection(false);
    grid->setToolTip(tip);
  }
  u.holdingsGrid->setMinimumWidth(620);
  // Filters the holdings alias as the user types and shows the text in label516. It calls
  // holdingChanged after filtering so the plots follow the row the filter leaves current.
  filter_ = new ui::TypeAheadFilter(u.holdingsGrid, store_.alias(std::string(tables::alias::EXPLOTA.name)), u.label516,
                                    [this] { holdingChanged(); }, this);
  // The filter's text shows only while there is one: no empty yellow box beside the title.
  u.label516->setVisible(false);
  // Every filtered signal re-decides visibility, so clearing the text hides the label again.
  connect(filter_, &ui::TypeAheadFilter::filtered, u.label516, [label = u.label516](const QString& text) {
    label->setVisible(!text.trimmed().isEmpty());
  });
  // These three links drive the whole chain: a holding change re-scopes plots and enclosures, a
  // plot change re-scopes enclosures, and an enclosure change only rebuilds the viewer addresses.
  connect(u.holdingsGrid, &DataGrid::rowChanged, this, [this] { holdingChanged(); });
  connect(u.plotsGrid, &DataGrid::rowChanged, this, [this] { plotChanged(); });
  connect(u.enclosuresGrid, &DataGrid::rowChanged, this, [this] { enclosureChanged(); });

  // Holdings buttons
  auto editHoldingRow = [this](bool isNew) {
    // Editing needs a current holding, but adding a new one does not.
    Cursor& h = store_.cursor(tables::alias::EXPLOTA);
    if (!isNew && h.eof()) return;
    // The edit title carries the holding's number and name as the cursor returns them, untrimmed.
    const QString title = isNew ? QStringLiteral("Alta de nueva explotación")
                                : QStringLiteral("Ver/Modificar explotación ") + h.get(X::NExplota) + QLatin1Char('-') + h.get(X::Nombre);
    // Whatever the dialog does, the grid is refreshed and the chain rerun afterwards, so plots and
    // enclosures follow the row the cursor is on.
    ui::guarded(store_.services(), [&] { editHolding(store_, isNew, title, HoldingForm::WithoutInvoices, this); });
    ui_->holdingsGrid->refresh();
    holdingChanged();
  };
  QPushButton* hNew = button(QStringLiteral("    Nueva"), QStringLiteral("NUEVO"), QStringLiteral(" Alta de nueva explotación "), "btnHoldingNew");
  QPushButton* hEdit = button(QStringLiteral("   Ver/Modif."), QStringLiteral("MODIFICAR"), QStringLiteral(" Modificar explotación "), "btnHoldingEdit");
  QPushButton* hDel = button(QStringLiteral("   Borrar"), QStringLiteral("CANCELAR"), QStringLiteral(" Eliminar explotación "), "btnHoldingDelete");
  QPushButton* hPrint = button(QStringLiteral("   Imprimir"), QStringLiteral("IMPRIMIR"), QString(), "btnHoldingPrint");
  QPushButton* hNotes = button(QStringLiteral("    Notas"), QStringLiteral("NOTAS"), QStringLiteral(" Anotaciones de la explotación "), "btnHoldingNotes");
  QPushButton* hExit = button(QStringLiteral("    Salir"), QStringLiteral("SALIR"), QStringLiteral(" Salir "), "btnExit");
  QToolButton* printer = tool(QStringLiteral("IMPRE"), QStringLiteral(" Elegir impresora "), "btnPrinter");
  QToolButton* import = tool(QStringLiteral("EXPLOTAS"), QStringLiteral(" Importar datos de explotaciones desde archivos excel"), "btnImport");
  // A plain narrow button that opens BROWFINCAS with startYear_. autoDefault is off, so it never
  // becomes the dialog's default button when it gets focus.
  auto* farm = new QPushButton(this);
  farm->setObjectName(QStringLiteral("btn333"));
  farm->setFixedWidth(24);
  farm->setAutoDefault(false);
  QToolButton* book = tool(QStringLiteral("CONTABLE"),
                           QStringLiteral(" Acceso al cuaderno de explotación de la explotación y año activos "), "btnRegister");
  // Kept as a member because holdingChanged shows it only for a current holding whose NoExenta
  // flag is set.
  advice_ = tool(QStringLiteral("GIP2"), QStringLiteral(" Explotación obligada a asesoramiento en Gestión Integrada de Plagas "), "btnAdvice");
  connect(hNew, &QPushButton::clicked, this, [editHoldingRow] { editHoldingRow(true); });
  connect(hEdit, &QPushButton::clicked, this, [editHoldingRow] { editHoldingRow(false); });
  connect(u.holdingsGrid, &QAbstractItemView::doubleClicked, this, [editHoldingRow] { editHoldingRow(false); });
  connect(u.holdingsGrid, &DataGrid::editRequested, this, [editHoldingRow] { editHoldingRow(false); });
  // The row index is read before the delete so refreshAfterDelete can place the grid near it. The
  // delete and the refresh run as two separate guarded steps, then holdingChanged re-scopes.
  connect(hDel, &QPushButton::clicked, this, [this] {
    const int row = ui_->holdingsGrid->currentRow();
    ui::guarded(store_.services(), [this] {
      Cursor& h = store_.cursor(tables::alias::EXPLOTA);
      if (h.eof()) return;
      data::BORRAREGISTRO(store_, tables::alias::EXPLOTA,
                          QStringLiteral("Explotación: ") + h.get(X::NExplota) + QStringLiteral(" - ") + h.get(X::Nombre));
    });
    ui::guarded(store_.services(), [this, row] { ui_->holdingsGrid->refreshAfterDelete(row); });
    holdingChanged();
  });
  connect(hNotes, &QPushButton::clicked, this, [this] {
    if (editNotes(store_, NotesOf::Holding, this)) ui_->holdingsGrid->refresh();
  });
  connect(hExit, &QPushButton::clicked, this, &QDialog::accept);
  connect(printer, &QToolButton::clicked, this, [this] { printerSetup(); });
  ui::onCheckedClick(hPrint, [this] { IMPREEXPLOTA(store_); });
  connect(import, &QAbstractButton::clicked, this, [this] {
    IMPORTARXLS(store_, this);
    ui_->holdingsGrid->refresh();
    holdingChanged();
  });
  // After BROWFINCAS returns, the holdings grid is refreshed and the chain rerun, like after an
  // import.
  connect(farm, &QPushButton::clicked, this, [this] {
    ui::guarded(store_.services(), [this] { BROWFINCAS(store_, startYear_, this); });
    ui_->holdingsGrid->refresh();
    holdingChanged();
  });
  ui::onCheckedClick(book, [this] { openRegister(); });
  connect(advice_, &QToolButton::clicked, this, [this] { openExemptionList(store_); });
  // The holding buttons sit left, then the stretch, with Salir last at the right edge.
  for (QWidget* w : std::initializer_list<QWidget*>{hNew, hEdit, hDel, hPrint, hNotes, printer, import, farm, book, advice_})
    u.holdingsButtons->addWidget(w);
  u.holdingsButtons->addStretch();
  u.holdingsButtons->addWidget(hExit);

  // Plots buttons
  auto editPlotRow = [this](bool isNew, const QString& title) {
    // Only a save leads to afterPlotChange: a new plot gets the totals, refreshes and a re-scope,
    // while an edited plot gets totals and refreshes but no re-scope. When nothing is saved,
    // everything is left as it was.
    if (!isNew && store_.cursor(tables::alias::PARCELAS).eof()) return;
    bool saved = false;
    ui::guarded(store_.services(), [&] { saved = editPlot(store_, isNew, title, this); });
    if (saved) afterPlotChange(isNew);
  };
  QPushButton* pNew = button(QStringLiteral("    Nueva"), QStringLiteral("NUEVO"), QStringLiteral(" Alta de nueva finca o parcela "), "btnPlotNew");
  plotEdit_ = button(QStringLiteral("    Ver/Modif."), QStringLiteral("MODIFICAR"), QStringLiteral(" Modificar finca o parcela "), "btnPlotEdit");
  plotDelete_ = button(QStringLiteral("    Borrar"), QStringLiteral("CANCELAR"), QStringLiteral(" Eliminar finca o parcela "), "btnPlotDelete");
  plotNotes_ = button(QStringLiteral("    Notas"), QStringLiteral("NOTAS"), QStringLiteral(" Anotaciones de la finca o parcela "), "btnPlotNotes");
  QPushButton* pPrint = button(QStringLiteral("   Imprimir"), QStringLiteral("IMPRIMIR"),
                               QStringLiteral(" Imprimir listado de parcelas de la explotación "), "btnPlotPrint");
  QToolButton* map = tool(QStringLiteral("MUNDO"), QStringLiteral(" Google Maps "), "btnMap");
  sigpac_ = tool(QStringLiteral("SIGPAC"), QStringLiteral(" Acceso a la imagen y descripción de la parcela y sus recintos en el SIGPAC "),
                 "btnSigpac");
  sigpac2_ = tool(QStringLiteral("SIGPAC2"), QStringLiteral(" Acceso a la descripción de la parcela y sus recintos en el SIGPAC "),
                  "btnSigpac2");
  // Both SIGPAC buttons open the address that buildAddresses last stored for the current
  // enclosure.
  connect(sigpac_, &QToolButton::clicked, this, [this] { openViewerAddress(store_.services(), printable_); });
  connect(sigpac2_, &QToolButton::clicked, this, [this] { openViewerAddress(store_.services(), information_); });
  connect(pNew, &QPushButton::clicked, this, [editPlotRow] { editPlotRow(true, QStringLiteral("Alta de nueva finca o parcela")); });
  const auto change = [editPlotRow] { editPlotRow(false, QStringLiteral("Ver/Modificar datos de finca o parcela ")); };
  connect(plotEdit_, &QPushButton::clicked, this, change);
  connect(u.plotsGrid, &QAbstractItemView::doubleClicked, this, change);
  connect(u.plotsGrid, &DataGrid::editRequested, this, change);
  // The row is captured before deletion for refreshAfterDelete. afterPlotChange then re-scopes but
  // skips CALCULAPARCELAS, as the inline note says.
  connect(plotDelete_, &QPushButton::clicked, this, [this] {
    const int row = ui_->plotsGrid->currentRow();
    ui::guarded(store_.services(), [&] {
      Cursor& p = store_.cursor(tables::alias::PARCELAS);
      if (p.eof()) return;
      deletePlot(store_, QStringLiteral("Finca: ") + p.get(P::NParcela) + QStringLiteral(" - ") + p.get(P::Nombre));
    });
    ui::guarded(store_.services(), [this, row] { ui_->plotsGrid->refreshAfterDelete(row); });
    afterPlotChange(true, false);  // the deletion's save wrote the holding's totals
  });
  connect(plotNotes_, &QPushButton::clicked, this, [this] {
    if (editNotes(store_, NotesOf::Plot, this)) ui_->plotsGrid->refresh();
  });
  ui::onCheckedClick(pPrint, [this] { IMPREPAR(store_); });
  // Opens the map on the current plot's latitude and longitude, and does nothing when there is no
  // current plot.
  connect(map, &QAbstractButton::clicked, this, [this] {
    Cursor& p = store_.cursor(tables::alias::PARCELAS);
    if (p.eof()) return;
    ui::MAINGOOGLE(store_, QStringLiteral("1"), p.get(P::Latitud), p.get(P::Longitud), QString(), QString(), this);
  });
  for (QWidget* w : std::initializer_list<QWidget*>{pNew, plotEdit_, plotDelete_, plotNotes_, map, sigpac_, sigpac2_, pPrint})
    u.plotsButtons->addWidget(w);
  u.plotsButtons->addStretch();

  // Enclosure buttons
  auto editEnclosureRow = [this](bool isNew, const QString& title) {
    // Every enclosure edit needs a current plot, even a new one, since an enclosure belongs to a
    // plot. Changing an existing enclosure also needs a current enclosure.
    if (store_.cursor(tables::alias::PARCELAS).eof() || (!isNew && store_.cursor(tables::alias::RECINTOS).eof())) return;
    ui::guarded(store_.services(), [&] { editEnclosure(store_, isNew, title, this); });
    // Unlike plots, the result of the dialog is not checked: the grid refresh and the re-scope
    // always follow.
    ui_->enclosuresGrid->refresh();
    plotChanged();
  };
  enclosureNew_ = button(QStringLiteral("    Nuevo"), QStringLiteral("NUEVO"), QStringLiteral(" Alta de nuevo recinto SIGPAC "), "btnEnclosureNew");
  enclosureEdit_ = button(QStringLiteral("    Ver/Modif."), QStringLiteral("MODIFICAR"), QStringLiteral(" Modificar recinto SIGPAC "), "btnEnclosureEdit");
  enclosureDelete_ = button(QStringLiteral("    Borrar"), QStringLiteral("CANCELAR"), QStringLiteral(" Eliminar recinto SIGPAC "), "btnEnclosureDelete");
  QPushButton* ePrint = button(QStringLiteral("   Imprimir"), QStringLiteral("IMPRIMIR"),
                               QStringLiteral(" Imprimir listado de recintos de la parcela seleccionada "), "btnEnclosurePrint");
  QPushButton* eExit = button(QStringLiteral("    Salir"), QStringLiteral("SALIR"), QStringLiteral(" Salir "), "btnEnclosureExit");
  connect(enclosureNew_, &QPushButton::clicked, this,
          [editEnclosureRow] { editEnclosureRow(true, QStringLiteral("Alta de nuevo recinto SIGPAC")); });
  const auto changeEnclosure = [editEnclosureRow] { editEnclosureRow(false, QStringLiteral("Ver/Modificar datos de recinto SIGPAC")); };
  connect(enclosureEdit_, &QPushButton::clicked, this, changeEnclosure);
  connect(u.enclosuresGrid, &QAbstractItemView::doubleClicked, this, changeEnclosure);
  connect(u.enclosuresGrid, &DataGrid::editRequested, this, changeEnclosure);
  // The confirmation text joins province, municipality, polygon, parcel and enclosure with " - ".
  // No refreshAfterDelete runs here; plotChanged re-scopes the enclosure pane and recomputes the
  // totals.
  connect(enclosureDelete_, &QPushButton::clicked, this, [this] {
    ui::guarded(store_.services(), [this] {
      Cursor& r = store_.cursor(tables::alias::RECINTOS);
      if (r.eof()) return;
      const QString sep = QStringLiteral(" - ");
      data::BORRAREGISTRO(store_, tables::alias::RECINTOS,
                          QStringLiteral("Recinto SIGPAC: ") + r.get(R::Provincia) + sep + r.get(R::Municipio) + sep +
                              r.get(R::Poligono) + sep + r.get(R::Parcela) + sep + r.get(R::Recinto));
    });
    plotChanged();
  });
  ui::onCheckedClick(ePrint, [this] { IMPREREC(store_); });
  connect(eExit, &QPushButton::clicked, this, &QDialog::accept);
  for (QWidget* w : std::initializer_list<QWidget*>{enclosureNew_, enclosureEdit_, enclosureDelete_, ePrint})
    u.enclosuresButtons->addWidget(w);
  u.enclosuresButtons->addStretch();
  u.enclosuresButtons->addWidget(eExit);
}

// rescope reruns plotChanged for the enclosure pane, and totals rewrites the holding surfaces
// first. Both grids are refreshed in any case, so the sums shown match the stored values.
void HoldingsRegisterWindow::afterPlotChange(bool rescope, bool totals) {
  // The holding's surface is the sum of its plots: kept so after every plot change.
  if (totals) ui::guarded(store_.services(), [this] { CALCULAPARCELAS(store_); });
  ui_->plotsGrid->refresh();
  ui_->holdingsGrid->refresh();
  if (rescope) plotChanged();
  refreshTotals();
}

// The plot order is set before the scope so the scope applies to that tag's key. With no current
// holding, the scope gets a fixed one-byte value in place of a holding number. goTop then makes
// the first scoped plot current before plotChanged reads it.
void HoldingsRegisterWindow::holdingChanged() {
  ui::guarded(store_.services(), [this] {
    Cursor& h = store_.cursor(tables::alias::EXPLOTA);
    Cursor& plots = store_.cursor(tables::alias::PARCELAS);
    plots.setOrder(P::Tag::PARCELAS);
    plots.setScope(Value::ofChar(h.eof() ? std::string("\x01") : h.get(X::NExplota).toStdString()));
    plots.goTop();
    ui_->plotsGrid->refresh();
    // Shown only for a current holding whose NoExenta flag is true.
    advice_->setVisible(!h.eof() && h.get(X::NoExenta));
  });
  plotChanged();
}

void HoldingsRegisterWindow::plotChanged() {
  ui::guarded(store_.services(), [this] {
    Cursor& h = store_.cursor(tables::alias::EXPLOTA);
    Cursor& p = store_.cursor(tables::alias::PARCELAS);
    Cursor& r = store_.cursor(tables::alias::RECINTOS);
    r.setOrder(R::Tag::RECINTOS);
    // The enclosure key is the holding number followed by the plot number, both untrimmed as the
    // cursor returns them. Like the plots, it falls back to a fixed one-byte value when there is
    // no current plot.
    r.setScope(Value::ofChar(p.eof() ? std::string("\x01") : (h.get(X::NExplota) + p.get(P::NParcela)).toStdString()));
    r.goTop();
    ui_->enclosuresGrid->refresh();
    // Captions use trimmed values and are left empty when their cursor is at end of file.
    ui_->label604->setText(h.eof() ? QString() : h.get(X::NExplota).trimmed() + QStringLiteral(" - ") + h.get(X::Nombre).trimmed());
    ui_->label605->setText(p.eof() ? QString() : p.get(P::NParcela).trimmed() + QStringLiteral(" - ") + p.get(P::Nombre).trimmed());
    const bool plots = !p.eof();
    const bool enclosures = !r.eof();
    // New enclosure and the plot edit, delete and notes buttons need a current plot. Enclosure
    // edit and delete need at least one scoped enclosure. The SIGPAC buttons are also hidden when
    // there are none.
    enclosureNew_->setEnabled(plots);
    for (QPushButton* b : {plotEdit_, plotDelete_, plotNotes_}) b->setEnabled(plots);
    for (QPushButton* b : {enclosureEdit_, enclosureDelete_}) b->setEnabled(enclosures);
    for (QToolButton* b : {sigpac_, sigpac2_}) {
      b->setVisible(enclosures);
      b->setEnabled(enclosures);
    }
    // Runs after goTop, so the addresses describe the first enclosure of the new scope until the
    // enclosure grid's row changes.
    buildAddresses();
  });
  // Called outside the guarded block, so the grids and totals are refreshed even after a failed
  // re-scope.
  refreshTotals();
}

void HoldingsRegisterWindow::enclosureChanged() {
  ui::guarded(store_.services(), [this] { buildAddresses(); });
}

// Reads the current RECINTOS row and keeps both viewer addresses for the SIGPAC buttons.
void HoldingsRegisterWindow::buildAddresses() {
  const ViewerAddresses a = viewerAddressesOf(store_.cursor(tables::alias::RECINTOS));
  printable_ = a.printable;
  information_ = a.information;
}

// Refreshes all three grids, then passes the enclosure cursor and the raw holding and plot numbers
// to showEnclosureTotals. Each number is an empty string when its cursor is at end of file.
void HoldingsRegisterWindow::refreshTotals() {
  for (DataGrid* g : {ui_->holdingsGrid, ui_->plotsGrid, ui_->enclosuresGrid}) g->refresh();
  ui::guarded(store_.services(), [this] {
    Cursor& h = store_.cursor(tables::alias::EXPLOTA);
    Cursor& p = store_.cursor(tables::alias::PARCELAS);
    showEnclosureTotals(store_.cursor(tables::alias::RECINTOS), h.eof() ? std::string() : h.get(X::NExplota.name).str,
                        p.eof() ? std::string() : p.get(P::NParcela.name).str, ui_->totalCultivated, ui_->totalCultivatedCaption,
                        ui_->totalSigpac, ui_->totalSigpacCaption);
  });
}

void HoldingsRegisterWindow::printerSetup() {
  // The kit's printer set-up: the printer the listings and reports of the run go to.
  if (platform::report::PrintOutput* output = store_.services().print) output->setUp(QStringLiteral("Elegir impresora"));
}

// Unlike a typed year, a refused arrow step is not undone. At 2000, pressing down shows the
// message and leaves the year at 2000, and the field and scope are refreshed as usual.
void HoldingsRegisterWindow::stepYear(int direction) {
  const YearStep step = holdings::stepYear(year_, direction);
  if (step.refused)
    if (platform::Prompter* p = store_.services().prompter) p->stop(step.message, data::kAttentionTitle);
  year_ = step.year;
  spinner_ = Value::ofNum(year_);
  ui_->field603->refresh();
  plotChanged();
}

// Needs a current holding. COMPRUEBARECINTOS runs for the active year first and the enclosure grid
// is refreshed. The register then opens with startYear_, year_ and mode_, and plotChanged
// re-scopes after it closes.
void HoldingsRegisterWindow::openRegister() {
  if (store_.cursor(tables::alias::EXPLOTA).eof()) return;
  ui::guarded(store_.services(), [this] { COMPRUEBARECINTOS(store_, year_); });
  ui_->enclosuresGrid->refresh();
  ui::guarded(store_.services(), [this] { ui::open(store_, ui::openers().openRegister, startYear_, year_, mode_, this); });
  plotChanged();
}

void HoldingsRegisterWindow::done(int r) {
  // The filter goes with the window: other windows and every later look-up see all holdings.
  ui::guarded(store_.services(), [this] {
    Cursor& h = store_.cursor(tables::alias::EXPLOTA);
    // Record number 0 stands for no current holding, so the cursor is moved back only when there
    // was one.
    const uint32_t at = h.eof() ? 0 : h.recno();
    // Clearing the filter can move the cursor, so the saved record is returned to before the
    // dialog closes.
    h.clearFilter();
    if (at) h.go(at);
  });
  QDialog::done(r);
}

// Runs the window modally and returns the year shown at close, so the caller picks up any year
// chosen with the spinner.
int BROWFINCASGES(data::Store& store, int startYear, int year, const QString& mode, QWidget* parent) {
  HoldingsRegisterWindow w(store, startYear, year, mode, parent);
  w.exec();
  return w.year();
}

}  // namespace holdings
