/*
 * Implements the shared notes agenda: a modeless list window over the AGENDA cursor, the modal
 * note dialog, and the opening of a note's link. AGENDA() keeps one window alive through
 * openWindow() and reuses it while it exists. Buttons, double clicks and Insert all go through
 * edit(). edit() runs AGENDAALTAMODI inside guarded and then reload()s the grid and counter.
 * AGENDAALTAMODI edits space-padded copies of the note's two fields and hands saveAgendaNote to an
 * Acceptance. saveAgendaNote locks the note and, when it can, the FRECU2 settings row, and writes
 * both in one ActionSave. openLink sorts a link with linkAction and sends it to the desktop
 * through openOnDesktop or INTERNET.
 */
#include "ui/agenda.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "platform/mail/mailer.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/filtexto.h"
#include "ui/openers.h"
#include "ui/services.h"
#include "ui/tget.h"
#include "ui_AGENDA.h"
#include "ui_AGENDAALTA.h"
#include "platform/open_failure.h"
#include "ui/desktop_open.h"

namespace ui {

namespace {

using A = tables::AGENDA;
using platform::db::Cursor;
using platform::db::RowValues;
using platform::gui::CursorModel;
using platform::gui::DataGrid;
using platform::gui::Footer;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;

// Texts of the stop boxes: kLinkTooLong takes the chosen path's length and the field width, and
// kMailNotPlain takes the trimmed link.
const QString kAttention = QStringLiteral("¡¡¡ Atención !!!");
const QString kMissingFile = QStringLiteral("Archivo inexistente en la ruta especificada");
const QString kLinkTooLong = QStringLiteral("La ubicación no cabe en la agenda: tiene %1 caracteres y caben %2.");
const QString kMailNotPlain =
    QStringLiteral("La dirección de correo \"%1\" no es una dirección sencilla (nombre@dominio); no se abre.");

// The QPointer becomes null when the window, deleted on close, is destroyed, so AGENDA() then
// builds a new one instead of reusing a dangling pointer.
QPointer<AgendaDialog>& openWindow() {
  static QPointer<AgendaDialog> window;
  return window;
}

// The desktop hands a mailto: link to the mail program whole: a stored link with a second
// address, "?bcc=" or quotes would add recipients or headers the user never sees here.
bool mailLinkIsPlain(const QString& link) {
  // Only a leading "mailto:" of any letter case is cut (7 characters) before isPlainAddress judges
  // what is left.
  QString address = link.trimmed();
  if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) address = address.mid(7);
  return platform::mail::isPlainAddress(address);
}

// The link is trimmed first, and a blank link never counts as a file.
bool namesExistingFile(const QString& link) {
  const QString path = link.trimmed();
  return !path.isEmpty() && QFileInfo::exists(path);
}

}  // namespace

// An existing file wins over any address-like text. Otherwise text starting "www" or "htt", or
// holding an '@' anywhere, is an address. Anything else, such as a path to a file that is gone, is
// Missing.
LinkAction linkAction(const QString& link, bool existingFile) {
  if (existingFile) return LinkAction::OpenFile;
  const QString t = link.trimmed();
  if (t.startsWith(QLatin1String("www"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("htt"), Qt::CaseInsensitive) ||
      t.contains(QLatin1Char('@')))
    return LinkAction::Internet;
  return LinkAction::Missing;
}

QString internetAddress(const QString& address) {
  const QString t = address.trimmed();
  if (t.contains(QLatin1Char('@'))) return t.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? t : QStringLiteral("mailto:") + t;
  // The desktop opens only complete web addresses: "www..." is a web page.
  if (t.startsWith(QLatin1String("www"), Qt::CaseInsensitive)) return QStringLiteral("http://") + t;
  return t;
}

// False when there is no shell service; otherwise whatever the shell's open reports.
bool INTERNET(const platform::Services& services, const QString& address) {
  return services.shell && services.shell->open(internetAddress(address));
}

void openLink(const platform::Services& services, const QString& link) {
  // Whether the link names a file is probed on disk here, and linkAction only receives the answer.
  switch (linkAction(link, namesExistingFile(link))) {
    case LinkAction::OpenFile:
      // A relative path is resolved against the process's current directory by absoluteFilePath.
      openOnDesktop(services, QFileInfo(link.trimmed()).absoluteFilePath());
      return;
    case LinkAction::Internet:
      // Any Internet link holding '@', including one starting "http", is judged as an e-mail
      // address and refused before the desktop sees it.
      if (link.contains(QLatin1Char('@')) && !mailLinkIsPlain(link)) {
        if (services.prompter) services.prompter->stop(kMailNotPlain.arg(link.trimmed()), kAttention);
        return;
      }
      // A failure message appears only when a shell exists and its open fails; with no shell
      // nothing happens.
      if (services.shell && !INTERNET(services, link) && services.prompter)
        services.prompter->stop(platform::openFailureText(internetAddress(link), platform::kNotStarted), kAttention);
      return;
    case LinkAction::Missing:
      if (services.prompter) services.prompter->stop(kMissingFile, kAttention);
      return;
  }
}

// Clamped to 0..99999 and zero-padded to five places: 12 gives "00012", 123456 gives "99999", and
// -3 gives "00000".
QString counterDigits(int count) { return QStringLiteral("%1").arg(std::clamp(count, 0, 99999), 5, 10, QLatin1Char('0')); }

QString linkFolder(const QString& link) {
  const QString t = link.trimmed();
  // Whichever separator comes last counts, so both kinds of path work: "C:\docs\a.pdf" gives
  // "C:\docs", and "a.pdf" gives an empty folder.
  const int slash = std::max(t.lastIndexOf(QLatin1Char('/')), t.lastIndexOf(QLatin1Char('\\')));
  return slash < 0 ? QString() : t.left(slash);
}

bool saveAgendaNote(data::Store& store, const data::ShownRow& shown, const QString& text, const QString& link) {
  const platform::Services& services = store.services();
  Cursor& agenda = store.cursor(tables::alias::AGENDA);
  RowValues row;
  row.set(A::Texto, text.trimmed());
  row.set(A::Ubicado, link.trimmed());
  // An empty ShownRow means the note dialog was opened for a new note.
  const data::SaveKind kind = shown.empty() ? data::SaveKind::NewRow : data::SaveKind::Change;
  // The chooser starts next time where this link lies, remembered in the note's save when the
  // settings row is free; a folder the setting cannot hold whole is not remembered.
  const QString folder = linkFolder(link);
  Cursor& settings = store.cursor(tables::alias::FRECU2);
  settings.goTop();
  // Remembering needs a settings row, a folder that fits RutaAgen, and a folder different from the
  // stored one.
  const bool remember = !settings.eof() && folder.size() <= static_cast<int>(tables::FRECU2::RutaAgen.width) &&
                        folder != settings.trimmed(tables::FRECU2::RutaAgen);
  std::optional<data::SaveLock> noteLock;
  // The note's lock is taken first; without it nothing is written and the caller keeps the dialog
  // open.
  if (!data::lockShownRow(services, agenda, shown, kind, noteLock)) return false;
  // A busy settings row only drops the remembering; the note itself is still saved.
  const std::optional<data::SaveLock> settingsLock =
      remember ? data::lockIfFree(services, settings) : std::optional<data::SaveLock>();
  // Both cursors go into one save, so the note and the remembered folder are committed together.
  // The settings cursor is left out when it was not locked.
  data::ActionSave save(services, {&agenda, settingsLock ? &settings : nullptr});
  if (!save) {
    data::saveFailed(services, kind);
    return false;
  }
  // On a refused write the function returns before commit.
  if (!(shown.empty() ? data::saveNew(services, agenda, row) : data::saveChange(services, agenda, shown, row))) return false;
  // The note's record number is taken right after its write, so the agenda cursor can be put back
  // on it after the settings write and the commit.
  const uint32_t saved = agenda.recno();
  if (settingsLock) settings.replace(RowValues().set(tables::FRECU2::RutaAgen, folder));
  save.commit();
  agenda.go(saved);
  return true;
}

bool AGENDAALTAMODI(data::Store& store, const QString& title, bool isNew, const QString& mode, QWidget* parent) {
  const platform::Services& services = store.services();
  Cursor& agenda = store.cursor(tables::alias::AGENDA);
  // The cursor must stand on a live note to edit it; past the end or on a deleted row, an edit is
  // refused and returns false.
  const bool onNote = !agenda.eof() && !agenda.deleted();
  if (!isNew && !onNote) return false;

  // Buffers start as spaces of the table fields' full widths. A new note with mode "1" is blank,
  // mode "2" copies the current text, and a new note's link always starts blank.
  QString text(static_cast<int>(A::Texto.width), QLatin1Char(' '));
  QString link(static_cast<int>(A::Ubicado.width), QLatin1Char(' '));
  if (onNote && (!isNew || mode == QLatin1String("2"))) text = agenda.get(A::Texto);
  if (!isNew) link = agenda.get(A::Ubicado);
  // Editing remembers the row shown here, which saveAgendaNote compares against when it saves the
  // change.
  const data::ShownRow shown = isNew ? data::ShownRow() : data::ShownRow(agenda);

  QDialog dialog(parent);
  Ui::AGENDAALTA form;
  form.setupUi(&dialog);
  dialog.setWindowTitle(title);
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setPicture(form.c404, QStringLiteral("OPEN"));
  setPicture(form.c431, QStringLiteral("LEVELAZ"));
  setPicture(form.btnAccept, QStringLiteral("ACEPTAR"));
  setPicture(form.btnCancel, QStringLiteral("CANCELAR"));
  useHandCursor(&dialog);
  // The fields read and write these local strings. Capturing by reference is valid because
  // dialog.exec() below blocks inside this function.
  form.c402->setAccessor(bindTo(text));
  form.c403->setAccessor(bindTo(link));
  QFont bold = form.c402->font();
  bold.setBold(true);
  form.c402->setFont(bold);
  // The link's open button (c431) works only while the typed link is not blank. It is re-evaluated
  // on every keystroke and after each file choice.
  const auto linkShown = [&form] { form.c431->setEnabled(!form.c403->buffer().trimmed().isEmpty()); };
  linkShown();
  QObject::connect(form.c403, &TGet::textChanged, &dialog, linkShown);

  QObject::connect(form.c404, &QPushButton::clicked, &dialog, [&] {
    QString folder;
    Cursor& settings = store.cursor(tables::alias::FRECU2);
    settings.goTop();
    // The file chooser starts in the folder remembered by the last saved note, read from the first
    // settings row.
    if (!settings.eof()) folder = settings.trimmed(tables::FRECU2::RutaAgen);
    const QString filters = QStringList{QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("DIB   (*.dib)"),
                                        QStringLiteral("PCX   (*.pcx)"),  QStringLiteral("PNG   (*.png)"),
                                        QStringLiteral("JPEG  (*.jpg)"),  QStringLiteral("GIF   (*.gif)"),
                                        QStringLiteral("TARGA (*.tga)"),  QStringLiteral("RLE   (*.rle)"),
                                        QStringLiteral("PDF   (*.pdf)"),  QStringLiteral("All Files (*)")}
                                .join(QStringLiteral(";;"));
    QString chosen;
    // Without a prompter, chosen stays empty and so empties the link, like a cancel.
    if (services.prompter)
      chosen = services.prompter->openFile(QStringLiteral("Seleccione archivo de texto, html, gráfico, PDF, etc."), folder,
                                           filters, QStringLiteral("All Files (*)"));
    chosen = QDir::toNativeSeparators(chosen);
    // The length is checked after conversion to native separators, since that is the form stored.
    if (chosen.size() > static_cast<int>(A::Ubicado.width)) {
      // A path the note cannot hold whole is refused, never stored cut.
      if (services.prompter) services.prompter->stop(kLinkTooLong.arg(chosen.size()).arg(A::Ubicado.width), kAttention);
      return;
    }
    // Cancelling empties the link.
    link = chosen.leftJustified(static_cast<int>(A::Ubicado.width), QLatin1Char(' '));
    form.c403->refresh();
    linkShown();
  });
  // Opens what is typed now, not the stored note, so a link can be tried before saving.
  QObject::connect(form.c431, &QPushButton::clicked, &dialog, [&] { openLink(services, form.c403->buffer()); });
  QObject::connect(form.btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  // Aceptar checks the fields and then runs saveAgendaNote; a false return keeps the dialog open
  // with the user's text.
  new Acceptance(&dialog, form.btnAccept, [&]() -> bool { return saveAgendaNote(store, shown, text, link); });
  return dialog.exec() == QDialog::Accepted;
}

AgendaDialog::AgendaDialog(data::Store& store, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::AGENDA>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The window deletes itself on close, which is what clears openWindow()'s pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setPicture(ui_->c101, QStringLiteral("NUEVO"));
  setPicture(ui_->c104, QStringLiteral("NUEVO"));
  setPicture(ui_->c102, QStringLiteral("MODIFICAR"));
  setPicture(ui_->c103, QStringLiteral("CANCELAR"));
  setPicture(ui_->c105, QStringLiteral("VER"));
  setPicture(ui_->c106, QStringLiteral("SALIR"));
  setPicture(ui_->c107, QStringLiteral("AGENDA2"), QStringLiteral("AGENDA1"));
  setPicture(ui_->c130, QStringLiteral("ALERTAS"));
  useHandCursor(this);
  paint(ui_->c800, QColor(255, 255, 0), QColor(255, 0, 0));

  // Each opening: no filter, record order, first note.
  Cursor& agenda = store_.cursor(tables::alias::AGENDA);
  agenda.clearFilter();
  agenda.clearScope();
  agenda.setOrder(0);
  agenda.goTop();

  model_ = new CursorModel(store_.alias(std::string(tables::alias::AGENDA.name)), this);
  model_->setColumns({
      GridColumn::field(QStringLiteral(" * Texto"), std::string(A::Texto.name), 500)
          .sortBy(std::string(A::Tag::TEXTO.name))
          .withFooter(Footer::Count),
      GridColumn::field(QStringLiteral(" * Ubicación"), std::string(A::Ubicado.name), 400).sortBy(std::string(A::Tag::UBICADO.name)),
  });
  // Rows alternate between two blues by the parity of their key number.
  model_->setRowColors([](const RowView& r) {
    return RowColors{Qt::black, r.keyNo() % 2 == 0 ? QColor(189, 211, 253) : QColor(224, 236, 255)};
  });
  DataGrid* g = ui_->grid;
  g->setCursorModel(model_);
  g->applyEstilo();
  g->setSpaceTogglesSelection(false);
  g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  g->setCursor(platform::gui::handCursor());

  // The type-ahead filter shows its text in c800 and recounts the rows after each change.
  filter_ = new TypeAheadFilter(g, store_.alias(std::string(tables::alias::AGENDA.name)), ui_->c800,
                                [this] { refreshCounter(); }, this);
  // These keys are passed over by the filter so that Return/Enter reach the grid's edit request
  // and Insert reaches eventFilter.
  filter_->setIgnoredKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                           QKeySequence(Qt::KeypadModifier | Qt::Key_Enter), QKeySequence(Qt::Key_Insert)});
  // Installed after the filter's, so it sees Insert first.
  g->installEventFilter(this);

  connect(g, &DataGrid::rowChanged, this, [this] { rowChanged(); });
  connect(g, &DataGrid::editRequested, this, [this] { edit(false, QString(), QStringLiteral("Ver/Modificar texto")); });
  connect(g, &QAbstractItemView::doubleClicked, this,
          [this] { edit(false, QString(), QStringLiteral("Ver/Modificar registro")); });
  // c101 adds a blank note (mode "1"); c104 adds one starting with the current note's text (mode
  // "2").
  connect(ui_->c101, &QPushButton::clicked, this, [this] { edit(true, QStringLiteral("1"), QStringLiteral("Alta de nuevo registro")); });
  connect(ui_->c104, &QPushButton::clicked, this, [this] { edit(true, QStringLiteral("2"), QStringLiteral("Alta de nuevo registro")); });
  connect(ui_->c102, &QPushButton::clicked, this, [this] { edit(false, QString(), QStringLiteral("Ver/Modificar registro")); });
  connect(ui_->c103, &QPushButton::clicked, this, [this] { remove(); });
  // Opens the stored link of the current row; rowChanged keeps c105 disabled when that link is
  // blank.
  connect(ui_->c105, &QPushButton::clicked, this, [this] {
    Cursor& c = store_.cursor(tables::alias::AGENDA);
    if (!c.eof()) openLink(store_.services(), c.get(A::Ubicado));
  });
  // Both exits close the window, so closeEvent clears the filter either way.
  connect(ui_->c106, &QPushButton::clicked, this, &QWidget::close);
  connect(ui_->c107, &QPushButton::clicked, this, &QWidget::close);
  connect(ui_->c130, &QPushButton::clicked, this, [this] {
    // The grid gets the focus back after the ALERTAS window has been opened.
    guarded(store_.services(), [this] { ui::open(store_, openers().openBrwdato, QStringLiteral("ALERTAS"), this); });
    ui_->grid->setFocus();
  });
  ui_->c801->setEnabled(false);
  ui_->c802->setEnabled(false);

  g->refresh();
  rowChanged();
  refreshCounter();
  g->setFocus();
}

AgendaDialog::~AgendaDialog() = default;

DataGrid* AgendaDialog::grid() const { return ui_->grid; }
// Buttons are found by object name "c<id>", so button(105) returns c105, or null if there is none.
QAbstractButton* AgendaDialog::button(int id) const { return findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id)); }
QString AgendaDialog::filterText() const { return filter_->text(); }
QString AgendaDialog::counterText() const { return counter_; }

void AgendaDialog::reload() {
  model_->refresh();
  ui_->grid->refresh();
  rowChanged();
  refreshCounter();
}

// Insert with no Ctrl or Alt, Shift included, adds a blank note. Returning true stops the grid
// from handling the key too.
bool AgendaDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->grid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Insert && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      edit(true, QStringLiteral("1"), QStringLiteral("Alta de nuevo registro"));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AgendaDialog::closeEvent(QCloseEvent* event) {
  // The next opening starts without this window's filter.
  store_.cursor(tables::alias::AGENDA).clearFilter();
  QDialog::closeEvent(event);
}

// The list is reloaded even after a cancelled dialog, since it cannot tell here whether anything
// was saved.
void AgendaDialog::edit(bool isNew, const QString& mode, const QString& title) {
  guarded(store_.services(), [&] { AGENDAALTAMODI(store_, title, isNew, mode, this); });
  reload();
  ui_->grid->setFocus();
}

void AgendaDialog::remove() {
  Cursor& c = store_.cursor(tables::alias::AGENDA);
  if (c.eof()) return;
  // The description and grid row are read before the delete moves the cursor; refreshAfterDelete
  // needs the old row.
  const QString description = c.trimmed(A::Texto);
  const int row = ui_->grid->currentRow();
  guarded(store_.services(), [&] {
    data::BORRAREGISTRO(store_, tables::alias::AGENDA, description);
    ui_->grid->refreshAfterDelete(row);
  });
  reload();
}

void AgendaDialog::rowChanged() {
  Cursor& c = store_.cursor(tables::alias::AGENDA);
  ui_->c105->setEnabled(!c.eof() && !c.trimmed(A::Ubicado).isEmpty());
}

void AgendaDialog::refreshCounter() {
  // Each of the five labels shows one digit as picture "N<digit>", or as plain text when no such
  // picture exists. For example, 12 rows give "00012" and pictures N0, N0, N0, N1, N2.
  counter_ = counterDigits(model_->rowCount());
  QLabel* digits[] = {ui_->c113, ui_->c114, ui_->c115, ui_->c116, ui_->c817};
  for (int i = 0; i < 5; ++i) {
    const QString name = QStringLiteral("N") + counter_.at(i);
    const QPixmap picture = platform::gui::bitmap(name);
    if (picture.isNull()) digits[i]->setText(counter_.at(i));
    else digits[i]->setPixmap(picture);
    digits[i]->setToolTip(counter_);
  }
  // The counter changes with the filter, which can move the current row, so the view button is
  // re-evaluated.
  rowChanged();
}

// Null when no agenda window is open.
AgendaDialog* openAgenda() { return openWindow().data(); }

AgendaDialog* AGENDA(data::Store& store, QWidget* parent) {
  QPointer<AgendaDialog>& window = openWindow();
  // An existing window is only shown again, keeping its filter and position.
  if (!window) window = new AgendaDialog(store, modelessOwner(parent));
  showCentred(window);
  return window;
}

}  // namespace ui
