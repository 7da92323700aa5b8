/*
 * Imports producers and parcels from workbooks through two dialogs and merges them into the
 * holdings register. ReadingDialog opens and checks a workbook on its own thread and polls for the
 * end of that work with a timer. It then reads the book into its work table on the window's
 * thread. ImportWindow shows the PRODUCTOR and PARCE work tables in two grids and keeps the typed
 * values in `texts_` and `threshold_`. Its buttons enforce the order: producers first, then
 * parcels, then a single merge. IMPORTARXLS opens the work tables around the window, closes them
 * afterwards and reorganises the data when a merge took place.
 */
#include "holdings/import_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "data/locks.h"
#include "data/reorganise.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/holding_logic.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/sheet/workbook.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/tget.h"
#include "ui_IMPORTARXLS.h"
#include "ui_IMP_XLS.h"

namespace holdings {

namespace {

using platform::gui::CursorModel;
using platform::gui::Footer;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;
using Pro = tables::PRODUCTOR;
using Par = tables::PARCE;

const QString kInformation = QStringLiteral("Información");
// Background of a producer row whose note leaves it out of the merge, or of a parcel row with no
// holding number; every other row gets `kPlain`.
const QColor kRed(0xFF, 0x28, 0x28);
const QColor kPlain(0xE0, 0xEC, 0xFF);

// Grid column that reads field `f` by its name from the cursor model's table, so the column and
// the table layout cannot drift apart.
template <class T>
GridColumn col(QString header, const platform::db::Field<T>& f, int width) {
  return GridColumn::field(std::move(header), std::string(f.name), width);
}

// The window's typed fields: control id, width, where it goes.
struct TypedField {
  const char* id;
  int width;
};
// The constructor finds each id as a `ui::TGet` child and starts its text in `texts_` as `width`
// spaces with picture "@S<width>"; for example "c420" becomes 15 spaces under "@S15". `values()`
// later reads the texts back by the same ids.
constexpr TypedField kTyped[] = {{"c610", 30}, {"c611", 30}, {"c612", 30}, {"c710", 30}, {"c711", 30}, {"c613", 30},
                                 {"c411", 30}, {"c420", 15}, {"c421", 12}, {"c422", 12}, {"c423", 12}};

}  // namespace

// State shared by the dialog and the loader thread. The thread writes `result` or `failure` before
// it sets `done`. `cancel` only asks the open to stop.
struct ReadingDialog::Loading {
  std::atomic<bool> done{false}, cancel{false};
  LoadedBook result;
  std::exception_ptr failure;
};

namespace {
// A reading the user cancelled: thrown from its progress, it takes back the rows read.
struct ReadCancelled {};
}  // namespace

// The workbook open starts at once on `loader_`. A 40 ms timer on the window's thread watches
// `done`, and Aceptar stays disabled until `loaded()` has shown the row count.
ReadingDialog::ReadingDialog(const QString& title, BookLoader load, BookReader read, QWidget* parent,
                             std::vector<std::thread>* leftovers)
    : QDialog(parent),
      ui_(std::make_unique<Ui::IMP_XLS>()),
      loading_(std::make_shared<Loading>()),
      leftovers_(leftovers),
      read_(std::move(read)) {
  ui_->setupUi(this);
  setWindowTitle(title);
  setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
  const QPixmap organiza(QStringLiteral(":/ORGANIZA"));
  if (!organiza.isNull()) ui_->picture->setPixmap(organiza);
  // Navy text on the dialog's own background.
  QPalette navy = ui_->progress->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  ui_->progress->setPalette(navy);
  ui_->progress->setText(QStringLiteral("Abriendo el libro..."));
  ui_->meter->setRange(0, 0);  // busy until the sheet's rows are known
  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  ui_->btnAccept->setEnabled(false);
  ui::useHandCursor(this);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &ReadingDialog::reject);
  connect(ui_->btnAccept, &QPushButton::clicked, this, &ReadingDialog::read);
  // The thread owns what it writes through its own share of `loading_`: a dialog gone meanwhile
  // costs it nothing.
  loader_ = std::thread([state = loading_, load = std::move(load)] {
    try {
      // The cancel check reads the shared flag, so a `reject()` on the window's thread reaches the
      // open while it runs.
      state->result = load([state] { return state->cancel.load(std::memory_order_relaxed); });
    } catch (...) {
      state->failure = std::current_exception();
    }
    // The release store pairs with the acquire load in the timer, so `result` and `failure` are
    // complete when the timer sees `done`.
    state->done.store(true, std::memory_order_release);
  });
  poll_ = new QTimer(this);
  poll_->setInterval(40);
  // Polling keeps `loaded()` and its widget changes on the window's thread rather than on the
  // loader's.
  connect(poll_, &QTimer::timeout, this, [this] {
    if (loading_->done.load(std::memory_order_acquire)) loaded();
  });
  poll_->start();
}

ReadingDialog::~ReadingDialog() {
  // Not joinable once `loaded()` has joined the thread.
  if (!loader_.joinable()) return;
  loading_->cancel.store(true, std::memory_order_relaxed);
  // An open still running, with a `leftovers` list given, is moved to that list for its owner to
  // join later. Otherwise the destructor blocks here until the open sees `cancel`. Either way the
  // thread keeps its own share of `loading_`.
  if (leftovers_ && !loading_->done.load(std::memory_order_acquire)) leftovers_->push_back(std::move(loader_));
  else loader_.join();
}

void ReadingDialog::loaded() {
  poll_->stop();
  // `done` was already seen, so this join only waits for the thread to return.
  loader_.join();
  // A thrown failure or a shape refusal ends the dialog as rejected. The caller then reads them
  // through `failure()` and `refusal()`.
  if (loading_->failure || !loading_->result.refusal.isEmpty()) {
    failure_ = loading_->failure;
    refusal_ = loading_->result.refusal;
    QDialog::reject();
    return;
  }
  // Data rows start at sheet row 4, so a last row of 103 gives 100 rows. The range floor of 1
  // keeps an empty sheet from putting the meter back into busy mode.
  const int rows = std::max(0, loading_->result.book.lastRow() - 3);
  ui_->meter->setRange(0, std::max(rows, 1));
  ui_->meter->setValue(0);
  ui_->progress->setText(QStringLiteral("El libro tiene %1 filas de datos.").arg(rows));
  ui_->btnAccept->setEnabled(true);
  ui_->btnAccept->setFocus();
}

void ReadingDialog::read() {
  ui_->btnAccept->setEnabled(false);
  reading_ = true;
  int done = 0;
  try {
    // Each row moves the meter one step. Every 50 rows the event loop runs, so a press on Cancelar
    // can set `cancelled_`, and the next row's progress then leaves the reader by throwing.
    rows_ = read_(loading_->result.book, [this, &done](const QString& text) {
      ui_->progress->setText(text);
      ui_->meter->setValue(++done);
      // The window answers (Cancelar among others) while the rows are read.
      if (done % 50 == 0) QCoreApplication::processEvents();
      if (cancelled_) throw ReadCancelled{};
    });
  } catch (const ReadCancelled&) {
    // A cancelled reading reports no rows.
    rows_ = 0;
  } catch (...) {
    failure_ = std::current_exception();
  }
  reading_ = false;
  // The workbook is released as soon as the reading ends, whatever its outcome.
  loading_->result.book = {};
  // This is where a reading cancelled midway closes the dialog, because `reject()` skips
  // `QDialog::reject` while `reading_` is set.
  if (cancelled_ || failure_) QDialog::reject();
  else accept();
}

// Cancelar, Esc and the close box all arrive here. Setting `cancelled_` also makes an empty
// `refusal_` mean that nothing was read.
void ReadingDialog::reject() {
  cancelled_ = true;
  loading_->cancel.store(true, std::memory_order_relaxed);  // an open under way stops soon
  // A reading under way stops at its next row and closes the dialog itself.
  if (!reading_) QDialog::reject();
}

ImportWindow::ImportWindow(data::Store& store, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::IMPORTARXLS>()) {
  auto& u = *ui_;
  u.setupUi(this);
  setFont(QFont(QStringLiteral("MS Sans Serif"), 10));

  // The models read the work tables through the aliases that `openImportTables` registered under
  // the tables' own names.
  producers_ = new CursorModel(store_.alias(std::string(Pro::kName)), this);
  producers_->setColumns({
      col(QStringLiteral("Nota"), Pro::NOTA, 80).withFooter(Footer::Count),
      col(QStringLiteral("Superf."), Pro::Superficie, 80).right().withFooter(Footer::Sum),
      col(QStringLiteral("Num.E"), Pro::NExplota, 50).right(),
      col(QStringLiteral("Tipo"), Pro::TIPO, 40),
      col(QStringLiteral("DNI"), Pro::DNI, 90),
      col(QStringLiteral("Nombre"), Pro::NOMBRE, 120),
      col(QStringLiteral("APellido 1"), Pro::APE1, 120),
      col(QStringLiteral("Apellido 2"), Pro::APE2, 120),
      col(QStringLiteral("Domicilio"), Pro::DOMICILIO, 160),
      col(QStringLiteral("C.Postal"), Pro::CPOSTAL, 70),
      col(QStringLiteral("Núm.Prov."), Pro::NPROVIN, 70),
      col(QStringLiteral("Núm.Municipio"), Pro::NLOCA, 90),
      col(QStringLiteral("Telefono"), Pro::TELEFONO, 90),
      col(QStringLiteral("Localidad"), Pro::LOCALIDAD, 140),
      col(QStringLiteral("Provincia"), Pro::PROVINCIA, 110),
  });
  // A producer row is red when its trimmed note is one of the four left-out notes the merge
  // writes.
  producers_->setRowColors([](const RowView& r) {
    return RowColors{Qt::black, leftOutOfImport(r.trimmed(Pro::NOTA.name)) ? kRed : kPlain};
  });
  parcels_ = new CursorModel(store_.alias(std::string(Par::kName)), this);
  parcels_->setColumns({
      col(QStringLiteral("Num.E"), Par::NExplota, 50).right().withFooter(Footer::Count),
      col(QStringLiteral("Superficie"), Par::SuperTra, 80).right().withFooter(Footer::Sum),
      col(QStringLiteral("Nif"), Par::NIFPRO, 90),
      col(QStringLiteral("Nombre"), Par::Nombre, 200),
      col(QStringLiteral("Núm.Prov."), Par::NPROVIN, 70),
      col(QStringLiteral("Núm.Municipio"), Par::NLOCA, 90),
      col(QStringLiteral("Polígono"), Par::POLIGONO, 70),
      col(QStringLiteral("Parcela"), Par::PARCELA, 70),
      col(QStringLiteral("Recinto"), Par::RECINTO, 70),
      col(QStringLiteral("Superf"), Par::SUPERF, 90),
      col(QStringLiteral("Nif Operador"), Par::NIFOPE, 90),
      col(QStringLiteral("Localidad"), Par::LOCALIDAD, 140),
      col(QStringLiteral("Provincia"), Par::PROVINCIA, 110),
      col(QStringLiteral("Superficie"), Par::SUPERFICIE, 80).right(),
  });
  parcels_->setRowColors(
      [](const RowView& r) { return RowColors{Qt::black, r.trimmed(Par::NExplota.name).isEmpty() ? kRed : kPlain}; });
  // Both grids get the same setup with their own model.
  for (auto [grid, model] : {std::pair{u.producersGrid, producers_}, std::pair{u.parcelsGrid, parcels_}}) {
    grid->setCursorModel(model);
    grid->applyEstilo();
  }

  u.c713->addItems(pestManagementTypes());
  // No pest-management type is chosen until the user picks one.
  u.c713->setCurrentIndex(-1);
  // The empty first entry makes "no land use" the default choice.
  u.c425->addItem(QString());
  u.c425->addItems(importLandUses());
  QFont bold = font();
  bold.setBold(true);
  for (const TypedField& t : kTyped) {
    auto* field = findChild<ui::TGet*>(QString::fromLatin1(t.id));
    // The `TGet` binds to a reference into `texts_`. References to `std::map` elements stay valid
    // as later ids are inserted.
    QString& text = texts_[QString::fromLatin1(t.id)];
    text = QString(t.width, QLatin1Char(' '));
    field->setAccessor(ui::bindTo(text));
    field->setPicture(QStringLiteral("@S") + QString::number(t.width));
    field->setFont(bold);
  }
  // The threshold is edited in place in `threshold_` with four decimals.
  u.c424->setAccessor(ui::bindTo(threshold_));
  u.c424->setPicture(QStringLiteral("999.9999"));
  u.c424->setFont(bold);

  ui::setPicture(u.btnProducers, QStringLiteral("EXCEL2"));
  u.btnProducers->setToolTip(QStringLiteral(" Elegir el fichero excel en el que están los datos de productores  "));
  ui::setPicture(u.btnParcels, QStringLiteral("EXCEL2"));
  u.btnParcels->setToolTip(QStringLiteral(" Elegir el fichero excel en el que están los datos de parcelas/recintos  "));
  ui::setPicture(u.btnMerge, QStringLiteral("MODIFICAR"));
  u.btnMerge->setToolTip(QStringLiteral(" Fusionar todos los datos de la ventana con la lista de explotaciones de QUINDAR®  "));
  ui::setPicture(u.btnExit, QStringLiteral("SALIR"));
  u.btnExit->setToolTip(QStringLiteral(" Salir  "));
  u.btnHeadExit->setAutoRaise(true);
  ui::setPicture(u.btnHeadExit, QStringLiteral("EXPLOTAS"), {}, 28);
  u.btnHeadExit->setToolTip(QStringLiteral(" Salir "));
  ui::useHandCursor(this);

  connect(u.btnProducers, &QPushButton::clicked, this, [this] { readWorkbook(true); });
  connect(u.btnParcels, &QPushButton::clicked, this, [this] { readWorkbook(false); });
  connect(u.btnMerge, &QPushButton::clicked, this, [this] { PROCEDEAIMPORTAR(); });
  connect(u.btnExit, &QPushButton::clicked, this, &QDialog::accept);
  connect(u.btnHeadExit, &QToolButton::clicked, this, &QDialog::accept);
  // At the start no table has rows, so only the producers button is usable.
  updateButtons();
  u.btnProducers->setFocus();
}

// Joins the threads of any workbook opens that cancelled reading dialogs handed over. The window
// cannot close before those opens stop.
ImportWindow::~ImportWindow() {
  for (std::thread& t : leftovers_) t.join();
}

ImportValues ImportWindow::values() const {
  // `at()` throws for an id not in `texts_`. Every id used here is one of the `kTyped` entries the
  // constructor inserted.
  auto text = [this](const char* id) { return texts_.at(QString::fromLatin1(id)); };
  ImportValues v;
  v.tipoEx = ui_->c713->currentText();
  v.nomAse1 = text("c610");
  v.nifAse1 = text("c611");
  v.ropoAse1 = text("c612");
  v.nomOper1 = text("c710");
  v.nifOper1 = text("c711");
  v.ideOper1 = text("c613");
  v.observa1 = text("c411");
  v.usoSig1 = ui_->c425->currentText();
  v.usoSig = text("c420");
  v.secaRi = text("c421");
  v.airePro = text("c422");
  v.sisteCer = text("c423");
  v.threshold = threshold_;
  return v;
}

void ImportWindow::readWorkbook(bool producers) {
  const platform::Services& s = store_.services();
  const QString what = producers ? QStringLiteral("productores") : QStringLiteral("parcelas");
  const QString path = s.prompter ? s.prompter->openFile(QStringLiteral("Seleccionar fichero excel de ") + what,
                                                          QString::fromStdString(store_.folder()), kWorkbookFilter)
                                  : QString();
  // With no file chosen, or no prompter, nothing is read and the grids are left untouched.
  if (path.isEmpty()) {
    if (s.prompter) s.prompter->stop(kNoWorkbook, data::kAttentionTitle);
    return;
  }
  int rows = 0;
  ui::guarded(s, [&] {
    const QString title = producers ? QStringLiteral("Preparar datos de productores para importar")
                                     : QStringLiteral("Preparar datos de parcelas/recintos para importar");
    // Opening and checking the workbook is the file's work alone: it runs in the background.
    // The work table is written here, on the window's thread, where the grids read it.
    ReadingDialog dialog(
        title,
        [path, producers](const std::function<bool()>& cancelled) { return loadWorkbook(path, producers, cancelled); },
        [this, producers](const platform::sheet::Workbook& book, const Progress& progress) {
          return producers ? readProducers(store_, book, progress) : readParcels(store_, book, progress);
        },
        this, &leftovers_);
    // `exec` runs the dialog's own event loop. When the scope ends, the dialog's destructor deals
    // with any open still running.
    dialog.exec();
    // The reading's failure is rethrown inside the `ui::guarded` lambda, on the window's thread.
    if (dialog.failure()) std::rethrow_exception(dialog.failure());
    if (!dialog.refusal().isEmpty() && s.prompter) s.prompter->stop(dialog.refusal(), data::kAttentionTitle);
    rows = dialog.rows();
  });
  // Both grids are refreshed after every outcome, because a reading may have written rows or taken
  // them back.
  producers_->refresh();
  parcels_->refresh();
  updateButtons();
  // The row count is reported only when rows were read; a cancel or refusal leaves `rows` at 0.
  if (rows > 0 && s.prompter)
    s.prompter->info(producers ? QStringLiteral("Hay %1 registros de productores. Sólo se importarán aquellos que no "
                                                "figuren en la lista de explotaciones")
                                     .arg(rows)
                               : QStringLiteral("Hay %1 registros de parcelas/recintos").arg(rows),
                     kInformation);
}

// Each read button hides once its table has rows, and parcels can be read only after producers.
// The merge is enabled only when both tables have rows, and disappears after its first use. For
// example, with producers read but not parcels, only the parcels button shows and the merge stays
// disabled.
void ImportWindow::updateButtons() {
  const bool haveProducers = producers_->rowCount() > 0, haveParcels = parcels_->rowCount() > 0;
  ui_->btnProducers->setVisible(!haveProducers);
  ui_->btnParcels->setVisible(!haveParcels);
  ui_->btnParcels->setEnabled(haveProducers);
  ui_->btnMerge->setEnabled(haveProducers && haveParcels && !merged_);
  ui_->btnMerge->setVisible(!merged_);
  ui_->c1000->setVisible(!(haveProducers && haveParcels));
}

void ImportWindow::PROCEDEAIMPORTAR() {
  const platform::Services& s = store_.services();
  // When the field check fails, the window returns without setting `merged_`, so the merge is
  // still offered.
  if (!ui::checkFields(this)) return;
  // Whatever happens now, the merge is not offered again: a second press would write the
  // holdings that did go in once more.
  merged_ = true;
  ui::guarded(s, [&] {
    const MergeCounts counts = mergeImport(store_, values());
    if (s.prompter)
      for (const QString& m : mergeMessages(counts)) s.prompter->info(m, kInformation);
  });
  // Only the producers grid is refreshed, since the merge's notes land in PRODUCTOR and colour the
  // left-out rows red.
  producers_->refresh();
  updateButtons();
}

// `closeImportTables` runs after `guarded` returns, even when opening the tables or the window
// failed. The reorganisation runs only after a merge.
void IMPORTARXLS(data::Store& store, QWidget* parent) {
  const platform::Services& s = store.services();
  bool merged = false;
  ui::guarded(s, [&] {
    openImportTables(store);
    ImportWindow w(store, parent);
    w.exec();
    merged = w.merged();
  });
  closeImportTables(store);
  if (merged) data::INDEXAYA(store);
  platform::db::Cursor& h = store.cursor(tables::alias::EXPLOTA);
  h.goTop();
}

}  // namespace holdings
