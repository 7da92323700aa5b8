/*
 * Manual backup, restore and automatic backup of the store's files; the three dialogs each have a
 * wrapper that runs it modally. BackupDialog closes the tables on opening, lists the store
 * folder's files and zips them into the chosen archive; closing reopens the tables and keeps the
 * path in FRECU2's Rutazip. RestoreDialog lists the entries of the remembered or chosen archive,
 * asks twice, restores through data::restoreArchive and runs INDICES. AutomaticSettingsDialog
 * edits the automatic folder and flags; COPIASAUTO, when a backup is due, may ask folder and name,
 * closes the tables, zips under a wait window and reopens them.
 */
#include "shell/backups.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "shell/indices_dialog.h"
#include "ui/accept.h"
#include "ui/agenda.h"
#include "ui/dialog_support.h"
#include "ui_COPIAPREG.h"
#include "ui_COPIASA.h"
#include "ui_COPIASUNZIP.h"
#include "ui_COPIASZIP.h"

namespace shell {

namespace {

using platform::db::Cursor;
using platform::db::RowValues;
using F = tables::FRECU2;

// Background colours of the path fields: orange where the user picks the path, mint for the store
// folder shown.
const QColor kOrange(255, 200, 100);
const QColor kMint(221, 255, 238);
const QString kZipFilter = QStringLiteral("ZipFile   (*.zip)");
const QString kFolderTitle = QStringLiteral("Selecionar carpeta de destino del fichero ");
const QString kFolderTip = QStringLiteral("Seleccionar unidad/carpeta de destino del fichero");
const QString kAcceptTip = QStringLiteral("Salir y guardar los cambios");
const QString kCancelTip = QStringLiteral("Cancelar el proceso");

// Null when the services carry no prompter; every caller here checks it before use.
platform::Prompter* prompter(data::Store& store) { return store.services().prompter; }

void colour(QWidget* w, const QColor& background) {
  // The rule names the widget's own class, so it styles that widget: a QLineEdit in orange gets
  // "QLineEdit { color: black; background-color: #ffc864; }".
  w->setStyleSheet(QStringLiteral("%1 { color: black; background-color: %2; }")
                       .arg(QString::fromLatin1(w->metaObject()->className()), background.name()));
}

// The settings row, where the backups keep their paths.
Cursor& settingsRow(data::Store& store) {
  Cursor& c = store.cursor(tables::alias::FRECU2);
  // Goes to the first row of FRECU2, where the settings live; at eof the table has no row and
  // every caller skips its read or write.
  c.goTop();
  return c;
}

QString rememberedArchive(data::Store& store) {
  Cursor& c = settingsRow(store);
  // Empty when there is no settings row.
  return c.eof() ? QString() : c.trimmed(F::Rutazip);
}

// Writes one path into the settings row when it changed; a failed lock has said so.
void rememberPath(data::Store& store, const platform::db::Field<QString>& field, const QString& path) {
  Cursor& c = settingsRow(store);
  // No row, or the same path already stored, writes nothing.
  if (c.eof() || c.trimmed(field) == path) return;
  data::saveFields(store.services(), c, RowValues().set(field, path));
}

void reopen(data::Store& store) {
  try {
    // Reopens the tables closed by closeAll; a failure is shown, not thrown, so the caller carries
    // on.
    store.ABREFI();
  } catch (const std::exception& e) {
    if (platform::Prompter* p = prompter(store))
      p->stop(QStringLiteral("No se han podido abrir las tablas:\n") + QString::fromUtf8(e.what()),
              data::kAttentionTitle);
  }
  // The agenda keeps showing its table: it reads it again now that it is back.
  if (ui::AgendaDialog* agenda = ui::openAgenda()) agenda->reload();
}

// The folder chooser of the automatic backup: cancelling empties the folder; a folder the
// settings cannot hold is refused and the shown one stays.
std::optional<QString> chooseFolder(data::Store& store, const QString& current) {
  platform::Prompter* p = prompter(store);
  if (!p) return std::nullopt;
  const QString chosen = QDir::toNativeSeparators(p->chooseFolder(kFolderTitle, current));
  // A non-empty text from pathTooLong is the refusal to show.
  if (const QString refusal = data::pathTooLong(chosen); !refusal.isEmpty()) {
    p->stop(refusal, data::kAttentionTitle);
    return std::nullopt;
  }
  return chosen;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* item = new QTableWidgetItem(text);
  // Cells can be selected but not edited.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment(align);
  return item;
}

// Whole kilobytes by integer division: 1500 bytes gives "1", anything under 1024 gives "0".
QString kb(int64_t bytes) { return QString::number(bytes / 1024); }
// An invalid time leaves the cell empty.
QString when(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString(); }

void setUpGrid(QTableWidget* grid, const QStringList& headers) {
  grid->setColumnCount(static_cast<int>(headers.size()));
  grid->setHorizontalHeaderLabels(headers);
  grid->verticalHeader()->setVisible(false);
  // Rows are the font's height plus 6 pixels.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setRowCount(1);  // the list starts as one empty row
}

void fitColumns(QTableWidget* grid) {
  grid->resizeColumnsToContents();
  // Every column but the last is at least 90 pixels wide; the last stretches to the grid's edge.
  for (int c = 0; c + 1 < grid->columnCount(); ++c) grid->setColumnWidth(c, std::max(grid->columnWidth(c), 90));
}

}  // namespace

QString restoreQuestion(int which) {
  // Question 1 is the first warning; any other number gives the final confirmation built by
  // data::lastQuestion. DOMAKEUNZIP asks 1, then 2.
  if (which == 1)
    return QStringLiteral(
        "¡¡¡ Atención !!!\n\n¿ Seguro que quiere restaurar las copias de seguridad ?\n\n"
        " La ejecución de este proceso conlleva la pérdida \n de los datos actuales que serán "
        "reemplazados por \n los datos contenidos en las copias de seguridad");
  return data::lastQuestion(QStringLiteral("restaurar las copias"));
}

void UPDATEMETERZIP(QProgressBar* meter, int value) {
  meter->setValue(value);
  // Repaints and runs pending events without user input, so the bar moves during a long job on
  // this thread while clicks and keys wait.
  meter->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The restore bar updates the same way.
void UPDATEMETERUNZIP(QProgressBar* meter, int value) { UPDATEMETERZIP(meter, value); }

// ---- manual backup --------------------------------------------------------------------------

BackupDialog::BackupDialog(data::Store& store, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::COPIASZIP>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Read before closeAll below, while FRECU2 is still open; it is written back when the dialog
  // closes.
  remembered_ = rememberedArchive(store);
  // The proposed archive comes from the remembered path, the edition and the services' date.
  target_ = data::defaultManualTarget(remembered_, store.installation().edition, store.services().now().date());
  // Every table stays closed while the dialog is open; done reopens them.
  store.closeAll();

  ui::setPicture(ui_->c102, QStringLiteral("CANDADO"));
  ui::setPicture(ui_->c109, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->c103, QStringLiteral("SALIR"));
  ui_->c107->setToolTip(QStringLiteral(" Seleccionar ruta de copiado y nombre de fichero "));
  ui_->c109->setToolTip(QStringLiteral("Generar fichero ZIP y copiarlo en la ruta indicada"));
  ui_->c103->setToolTip(QStringLiteral(" Salir "));
  ui::useHandCursor(this);
  // Shows the store folder with "*.DB*" after it.
  ui_->c101->setText(QDir::toNativeSeparators(QString::fromStdString(store.folder()) + QLatin1Char('/')) +
                     QStringLiteral("*.DB*"));
  colour(ui_->c101, kMint);
  colour(ui_->c106, kOrange);
  ui_->c106->setText(target_);
  setUpGrid(ui_->c104,
            {QStringLiteral("Nombre"), QStringLiteral("Tamaño"), QStringLiteral("Fecha"), QStringLiteral("Ruta")});

  connect(ui_->c102, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->c103, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->c107, &QPushButton::clicked, this, &BackupDialog::SETFILEZIP);
  connect(ui_->c109, &QPushButton::clicked, this, &BackupDialog::DOMAKEZIP);
  // The file list is read once, at opening.
  GETFILESTOZIP();
}

BackupDialog::~BackupDialog() {
  // A dialog destroyed without passing through done still reopens the tables and stores the path.
  if (!closed_) done(QDialog::Rejected);
}

void BackupDialog::GETFILESTOZIP() {
  // Wait cursor while the folder is scanned.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  files_ = data::GETFILESTOZIP(QString::fromStdString(store_.folder()));
  QApplication::restoreOverrideCursor();
  QTableWidget* grid = ui_->c104;
  // At least one row, left empty when the folder has no files.
  grid->setRowCount(std::max<int>(1, static_cast<int>(files_.size())));
  for (int r = 0; r < static_cast<int>(files_.size()); ++r) {
    const data::FileRow& f = files_[static_cast<size_t>(r)];
    grid->setItem(r, 0, cell(f.name));
    grid->setItem(r, 1, cell(kb(f.size), Qt::AlignRight | Qt::AlignVCenter));
    grid->setItem(r, 2, cell(when(f.modified)));
    grid->setItem(r, 3, cell(f.folder));
  }
  fitColumns(grid);
}

void BackupDialog::SETFILEZIP() {
  platform::Prompter* p = prompter(store_);
  if (!p) return;
  QString chosen = p->saveFile(QStringLiteral("Nombre de fichero de respaldo "), QDir::rootPath(), kZipFilter);
  // A name without a suffix gets ".zip": "copia" becomes "copia.zip"; an empty choice stays empty.
  if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".zip");
  chosen = QDir::toNativeSeparators(chosen);
  // A path the settings cannot hold is refused and the shown target stays.
  if (const QString refusal = data::pathTooLong(chosen); !refusal.isEmpty()) {
    p->stop(refusal, data::kAttentionTitle);
    return;
  }
  target_ = chosen;  // cancelling leaves it empty
  ui_->c106->setText(target_);
}

void BackupDialog::DOMAKEZIP() {
  platform::Prompter* p = prompter(store_);
  // Ignored while an archive is being written.
  if (running_) return;
  // An empty target or an empty file list stops with a message.
  if (target_.trimmed().isEmpty() || files_.empty()) {
    if (p) p->stop(kBackupTargetMissing, data::kAttentionTitle);
    return;
  }
  if (const QString refusal = data::pathTooLong(target_); !refusal.isEmpty()) {
    if (p) p->stop(refusal, data::kAttentionTitle);
    return;
  }
  // running_ makes a second click and a close wait; the three buttons are disabled as well.
  running_ = true;
  ui_->c108->setRange(0, static_cast<int>(files_.size()));
  ui_->c108->setValue(0);
  for (QWidget* b :
       {static_cast<QWidget*>(ui_->c107), static_cast<QWidget*>(ui_->c109), static_cast<QWidget*>(ui_->c103)})
    b->setEnabled(false);
  std::vector<platform::zip::File> list;
  // Each file goes in under the name data::storedWithFolders gives its path.
  for (const data::FileRow& f : files_) list.push_back({f.path, data::storedWithFolders(f.path)});
  // A bare name goes into the program folder.
  const QString path =
      QFileInfo(target_).isRelative() ? QDir(QString::fromStdString(store_.folder())).filePath(target_) : target_;
  // The callback's index counts from 0, so with 5 files the third sets the bar to 3 of 5.
  const data::ArchiveResult r =
      data::backUp(list, path, [this](int index, int) { UPDATEMETERZIP(ui_->c108, index + 1); });
  if (r) {
    if (p) p->info(kBackupDone, QString());
  } else if (p) {
    p->stop(kBackupFailed + QStringLiteral("\n\n") + r.error, QString());
  }
  // The target is remembered whatever the outcome; it reaches FRECU2 only when the dialog closes.
  remembered_ = target_;
  for (QWidget* b :
       {static_cast<QWidget*>(ui_->c107), static_cast<QWidget*>(ui_->c109), static_cast<QWidget*>(ui_->c103)})
    b->setEnabled(true);
  running_ = false;
}

void BackupDialog::done(int result) {
  if (running_) return;  // the close box waits for the archive
  // closed_ makes the reopen and the write happen once, whether done comes from a button, the
  // close box or the destructor.
  if (!closed_) {
    closed_ = true;
    // The tables are reopened first: the path is written into FRECU2, which is closed until then.
    reopen(store_);
    rememberPath(store_, F::Rutazip, remembered_);
  }
  QDialog::done(result);
}

// ---- restore --------------------------------------------------------------------------------

RestoreDialog::RestoreDialog(data::Store& store, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::COPIASUNZIP>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(245, 158, 146));
  setPalette(pal);
  // The remembered archive is the one the manual backup keeps in Rutazip.
  source_ = rememberedArchive(store);
  // A bare name was written into the program folder.
  if (!source_.isEmpty() && QFileInfo(source_).isRelative())
    source_ = QDir::toNativeSeparators(QDir(QString::fromStdString(store.folder())).filePath(source_));

  ui::setPicture(ui_->c100, QStringLiteral("CANDADO2"));
  ui::setPicture(ui_->c108, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->c110, QStringLiteral("SALIR"));
  ui_->c102->setToolTip(QStringLiteral(" Seleccionar fichero a descomprimir "));
  ui_->c108->setToolTip(QStringLiteral("Restaurar ficheros en la ruta indicada "));
  ui_->c110->setToolTip(QStringLiteral(" Salir "));
  ui::useHandCursor(this);
  colour(ui_->c101, kOrange);
  colour(ui_->c105, kMint);
  ui_->c101->setText(source_);
  ui_->c105->setText(QDir::toNativeSeparators(QString::fromStdString(store.folder()) + QLatin1Char('/')));
  setUpGrid(ui_->c103, {QStringLiteral("Nombre"), QStringLiteral("Tamaño"), QStringLiteral("Tamaño comp."),
                        QStringLiteral("Fecha"), QStringLiteral("Ruta")});

  connect(ui_->c100, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->c110, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->c102, &QPushButton::clicked, this, &RestoreDialog::GETFILETOUNZIP);
  connect(ui_->c108, &QPushButton::clicked, this, &RestoreDialog::DOMAKEUNZIP);
  // The entries are listed at once only when the remembered archive is an existing file.
  if (!source_.isEmpty() && QFileInfo(source_).isFile()) GETFILESFROMZIP();
}

RestoreDialog::~RestoreDialog() = default;

void RestoreDialog::reject() {
  // While restoring, closing is refused.
  if (running_) return;
  QDialog::reject();
}

void RestoreDialog::GETFILETOUNZIP() {
  platform::Prompter* p = prompter(store_);
  if (!p) return;
  const QString chosen =
      p->openFile(QStringLiteral("Nombre de fichero de respaldo a restaurar"), QDir::rootPath(), kZipFilter);
  // Cancelling keeps the current archive and its list.
  if (chosen.isEmpty()) return;
  source_ = QDir::toNativeSeparators(chosen);
  ui_->c101->setText(source_);
  GETFILESFROMZIP();
}

void RestoreDialog::GETFILESFROMZIP() {
  entries_.clear();
  // On failure the list is emptied and the error shown, so the grid keeps one empty row and a
  // restore then stops with a message.
  const platform::zip::Result r = platform::zip::list(source_, entries_);
  if (!r) {
    entries_.clear();
    if (platform::Prompter* p = prompter(store_)) p->stop(r.error, data::kAttentionTitle);
  }
  QTableWidget* grid = ui_->c103;
  // The old rows' items go before the new list is drawn.
  grid->clearContents();
  grid->setRowCount(std::max<int>(1, static_cast<int>(entries_.size())));
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
    const platform::zip::Entry& e = entries_[static_cast<size_t>(i)];
    const QString flat = data::flatName(e.name);
    grid->setItem(i, 0, cell(flat));
    grid->setItem(i, 1, cell(kb(e.size), Qt::AlignRight | Qt::AlignVCenter));
    grid->setItem(i, 2, cell(kb(e.compressedSize), Qt::AlignRight | Qt::AlignVCenter));
    grid->setItem(i, 3, cell(when(e.modified)));
    // The path column is the name without its flat part: a 15-character name with a 9-character
    // flat name shows its first 6.
    grid->setItem(i, 4, cell(e.name.left(e.name.size() - flat.size())));
  }
  fitColumns(grid);
}

void RestoreDialog::DOMAKEUNZIP() {
  platform::Prompter* p = prompter(store_);
  if (running_ || !p) return;
  if (source_.trimmed().isEmpty() || entries_.empty()) {
    p->stop(kRestoreSourceMissing, data::kAttentionTitle);
    return;
  }
  // Both questions must be answered yes; a no at either returns before anything runs.
  if (!p->yesNo(restoreQuestion(1), kRestoreTitle, false) || !p->yesNo(restoreQuestion(2), kRestoreTitle, false))
    return;
  running_ = true;
  // Choose, restore and exit are disabled while it runs.
  for (QPushButton* b : {ui_->c102, ui_->c108, ui_->c110}) b->setEnabled(false);
  ui_->c107->setRange(0, static_cast<int>(entries_.size()));
  ui_->c107->setValue(0);
  data::RestoreHooks hooks;
  hooks.progress = [this](int done, int total) {
    // The maximum is taken from the total each progress call reports, not from the listed count.
    ui_->c107->setMaximum(total);
    UPDATEMETERUNZIP(ui_->c107, done);
  };
  const data::RestoreOutcome r = data::restoreArchive(store_, source_, hooks);
  // Cleared before the messages, so the dialog can close after them.
  running_ = false;
  // The entries left out are told only beside a restore that took the rest: before a refusal
  // they read as if everything else had been restored.
  if (r.done && !r.skipped.isEmpty())
    p->alert(QStringLiteral("Estas entradas de la copia no son tablas ni documentos del programa y no se han "
                            "restaurado:\n") +
                 r.skipped.join(QLatin1Char('\n')),
             kRestoreTitle);
  // A failed restore shows its error, reloads the agenda and enables only exit; choose and restore
  // stay disabled.
  if (!r.done) {
    p->stop(kRestoreFailed + QStringLiteral("\n\n") + r.error, QString());
    if (ui::AgendaDialog* agenda = ui::openAgenda()) agenda->reload();
    ui_->c110->setEnabled(true);
    return;
  }
  p->info(kRestoreDone, QString());
  // INDICES runs on the restored tables before the agenda reloads and the dialog closes.
  INDICES(store_, true, this);
  if (ui::AgendaDialog* agenda = ui::openAgenda()) agenda->reload();
  accept();
}

// ---- automatic backup settings ----------------------------------------------------------------

AutomaticSettingsDialog::AutomaticSettingsDialog(data::Store& store, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::COPIASA>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The stored settings are read once, at opening.
  const data::AutomaticBackup s = data::automaticBackupSettings(store);
  folder_ = s.folder;
  ui_->c202->setText(folder_);
  ui::paint(ui_->c202, kOrange);
  ui_->c202->setMinimumWidth(300);
  ui::setPicture(ui_->c203, QStringLiteral("OPEN"));
  ui_->c203->setToolTip(kFolderTip);
  ui_->c204->setChecked(s.onEntry);
  ui_->c205->setChecked(s.onExit);
  ui_->c206->setChecked(s.ask);
  const QDate today = store.services().now().date();
  // Sample archive names for the backup on entry ('E') and on exit ('S'), for today.
  ui_->c207->setText(data::automaticArchiveBase(store.installation().edition, today, 'E'));
  ui_->c208->setText(data::automaticArchiveBase(store.installation().edition, today, 'S'));
  ui::setPicture(ui_->c101, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->c102, QStringLiteral("CANCELAR"));
  ui_->c101->setToolTip(kAcceptTip);
  ui_->c102->setToolTip(kCancelTip);
  ui::useHandCursor(this);
  // Run once so the ask box starts in the right state.
  askEnabled();
  connect(ui_->c204, &QCheckBox::toggled, this, &AutomaticSettingsDialog::askEnabled);
  connect(ui_->c205, &QCheckBox::toggled, this, &AutomaticSettingsDialog::askEnabled);
  connect(ui_->c203, &QPushButton::clicked, this, &AutomaticSettingsDialog::chooseFolder);
  connect(ui_->c102, &QPushButton::clicked, this, &QDialog::reject);
  // Created with the dialog as its parent, tying c101 to save.
  new ui::Acceptance(this, ui_->c101, [this] { return save(); });
}

AutomaticSettingsDialog::~AutomaticSettingsDialog() = default;

// Asking is only offered while a backup on entry or on exit is on.
void AutomaticSettingsDialog::askEnabled() { ui_->c206->setEnabled(ui_->c204->isChecked() || ui_->c205->isChecked()); }

void AutomaticSettingsDialog::chooseFolder() {
  if (auto chosen = shell::chooseFolder(store_, folder_)) {
    folder_ = *chosen;
    ui_->c202->setText(folder_);
  }
}

bool AutomaticSettingsDialog::save() {
  // An empty folder is refused with a message.
  if (folder_.trimmed().isEmpty()) {
    if (platform::Prompter* p = prompter(store_)) p->stop(kFolderMissing, kFolderMissingTitle);
    return false;
  }
  const bool onEntry = ui_->c204->isChecked();
  const bool onExit = ui_->c205->isChecked();
  Cursor& c = settingsRow(store_);
  // With no settings row, save returns false without a message.
  if (c.eof()) return false;
  // Preguntar is stored false when neither entry nor exit is on, even if its disabled box stays
  // checked.
  return data::saveFields(store_.services(), c,
                          RowValues()
                              .set(F::RutazipA, folder_)
                              .set(F::AlEntrar, onEntry)
                              .set(F::AlSalir, onExit)
                              .set(F::Preguntar, (onEntry || onExit) && ui_->c206->isChecked()));
}

// ---- automatic backup -----------------------------------------------------------------------

AutomaticQuestionDialog::AutomaticQuestionDialog(data::Store& store, const QString& folder, const QString& name,
                                                 QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::COPIAPREG>()), folder_(folder) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  ui_->c202->setText(folder_);
  ui::paint(ui_->c202, kOrange);
  ui_->c202->setMinimumWidth(300);
  ui::setPicture(ui_->c203, QStringLiteral("OPEN"));
  ui_->c203->setToolTip(kFolderTip);
  ui_->c207->setText(name);
  // The name may grow 30 characters past the proposed one.
  ui_->c207->setMaxLength(static_cast<int>(name.size()) + 30);
  colour(ui_->c207, kOrange);
  ui::setPicture(ui_->c101, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->c102, QStringLiteral("CANCELAR"));
  ui_->c101->setToolTip(kAcceptTip);
  ui_->c102->setToolTip(kCancelTip);
  ui::useHandCursor(this);
  connect(ui_->c203, &QPushButton::clicked, this, &AutomaticQuestionDialog::chooseFolder);
  connect(ui_->c102, &QPushButton::clicked, this, &QDialog::reject);
  // An empty folder is refused; any other is remembered in RutazipA before the dialog closes.
  new ui::Acceptance(this, ui_->c101, [this] {
    if (folder_.trimmed().isEmpty()) {
      if (platform::Prompter* p = prompter(store_)) p->stop(kFolderMissing, kFolderMissingTitle);
      return false;
    }
    // A failed lock loses the setting only; the backup goes on.
    rememberPath(store_, F::RutazipA, folder_);
    return true;
  });
}

AutomaticQuestionDialog::~AutomaticQuestionDialog() = default;

QString AutomaticQuestionDialog::name() const { return ui_->c207->text().trimmed(); }

void AutomaticQuestionDialog::chooseFolder() {
  if (auto chosen = shell::chooseFolder(store_, folder_)) {
    folder_ = *chosen;
    ui_->c202->setText(folder_);
  }
}

namespace {

// The wait window of the automatic backup, built in code.
class WaitDialog : public QDialog {
 public:
  explicit WaitDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kWaitTitle);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // No close box; reject refuses as well while compressing.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setModal(true);
    text = new QLabel(this);
    text->setObjectName(QStringLiteral("text"));
    text->setMinimumWidth(420);
    meter = new QProgressBar(this);
    meter->setObjectName(QStringLiteral("meter"));
    // The bar counts percent.
    meter->setRange(0, 100);
    meter->setValue(0);
    auto* l = new QVBoxLayout(this);
    l->addWidget(text);
    l->addWidget(meter);
  }
  // The compression cannot be cut short; once it is over the window goes (a close that did
  // nothing left it on screen at 100 % over the message that follows, and a window that
  // refuses to close can hold back the end of the program).
  void reject() override {
    if (!compressing) QDialog::reject();
  }
  void finish() {
    // Clears the flag before hiding, so a later close goes through.
    compressing = false;
    hide();
  }
  QLabel* text;
  QProgressBar* meter;
  bool compressing = true;
};

}  // namespace

bool COPIASAUTO(data::Store& store, bool onEntry, bool onExit, bool ask, char when, QWidget* parent) {
  // The store folder, whose files are archived.
  const QString folder = QString::fromStdString(store.folder());
  // The work archive of earlier versions is not used any more; its leftover goes.
  if (const QString work = QString::fromStdString(store.file("ZIP.ZIP")); QFileInfo(work).isFile()) QFile::remove(work);
  const QString edition = store.installation().edition;
  // The archive name from the edition, the services' date and `when`, plus ".zip".
  QString name = data::automaticArchiveBase(edition, store.services().now().date(), when) + QStringLiteral(".zip");
  data::AutomaticBackup settings = data::automaticBackupSettings(store);
  // The flags passed in override the stored ones; the stored folder is kept.
  settings.onEntry = onEntry;
  settings.onExit = onExit;
  // Not due: false at once, with no window and the tables untouched.
  if (!data::automaticBackupDue(settings, when)) return false;
  QString target = settings.folder;
  if (ask) {
    AutomaticQuestionDialog question(store, settings.folder, name, parent);
    // A cancelled question skips the backup and returns false.
    if (question.exec() != QDialog::Accepted) return false;
    target = question.folder();
    name = question.name();
  }
  // The chosen folder joined to the name, in native separators.
  target = QDir::toNativeSeparators(QDir(target).filePath(name));

  // From here every path closes the tables first and reopens them at the end.
  store.closeAll();
  std::vector<platform::zip::File> files;
  // Each file goes in under its name alone, where the manual backup uses data::storedWithFolders.
  for (const data::FileRow& f : data::GETFILESTOZIP(folder, false)) files.push_back({f.path, f.name});
  WaitDialog wait(parent);
  wait.show();
  // Shown and painted before the first file is compressed.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const data::ArchiveResult r = data::backUp(files, target, [&](int index, int total) {
    wait.text->setText(QStringLiteral("Comprimiendo ") + files[static_cast<size_t>(index)].storedName);
    // Percent done: the third of 8 files gives 3 × 100 / 8 = 37; the max guards a zero total.
    wait.meter->setValue(((index + 1) * 100) / std::max(1, total));
    wait.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  // Hidden before the message that follows.
  wait.finish();
  if (platform::Prompter* p = prompter(store)) {
    const QString title = QStringLiteral("Copia de seguridad de ") + edition + QStringLiteral(" realizada");
    // Three outcomes: saved, not compressed, or compressed but not saved; r.compressed tells the
    // last two apart.
    if (r)
      p->info(
          QStringLiteral("Compresión completada con éxito\n\nFichero guardado en ") + target + QStringLiteral("    "),
          title);
    else if (!r.compressed)
      p->stop(QStringLiteral("No pudo realizarse la compresión\n\n") + r.error, data::kAttentionTitle);
    else
      p->stop(QStringLiteral("La copia se ha comprimido pero no ha podido guardarse en ") + target +
                  QStringLiteral(":\n") + r.error +
                  QStringLiteral("\n\nSi ya había una copia con ese nombre, se conserva tal como estaba."),
              data::kAttentionTitle);
  }
  // Reopened on every outcome, after the message.
  reopen(store);
  // True only when the archive was saved.
  return static_cast<bool>(r);
}

// Runs the manual backup modally; the tables reopen as it closes.
void COPIASZIP(data::Store& store, QWidget* parent) {
  BackupDialog dialog(store, parent);
  dialog.exec();
}

void COPIASUNZIP(data::Store& store, QWidget* parent) {
  RestoreDialog dialog(store, parent);
  dialog.exec();
}

void COPIASA(data::Store& store, QWidget* parent) {
  AutomaticSettingsDialog dialog(store, parent);
  dialog.exec();
}

}  // namespace shell
