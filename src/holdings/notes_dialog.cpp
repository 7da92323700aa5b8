/*
 * The dialog edits notes in a plain-text editor. "Aceptar" goes through ui::Acceptance, which runs
 * the unstorable-character check on the editor text before the save callback. editNotes chooses
 * the holding row or the plot row from the store's cursors and fills the dialog with readNotes.
 * Its callback writes the file and then sets the row's mark. The whole run sits inside
 * ui::guarded, and the callback reaches the dialog through a pointer that is set once the dialog
 * exists.
 */
#include "holdings/notes_dialog.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "data/store.h"
#include "data/tables.h"
#include "holdings/notes_logic.h"
#include "platform/gui/colors.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/storable_text.h"
#include "ui_NOTAS.h"

namespace holdings {

NotesDialog::NotesDialog(const QString& titlePart, const QString& text, QWidget* parent, std::function<bool()> save)
    : QDialog(parent), ui_(std::make_unique<Ui::NOTAS>()) {
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral("Notas de  ") + titlePart);
  QPalette pal = ui_->editor->palette();
  pal.setColor(QPalette::Base, QColor(0xFF, 0xEA, 0xAF));
  pal.setColor(QPalette::Text, Qt::black);
  ui_->editor->setPalette(pal);
  ui_->editor->setPlainText(text);
  ui_->editor->installEventFilter(this);
  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  ui::useHandCursor(this);
  auto* acceptance = new ui::Acceptance(this, ui_->btnAccept, std::move(save));
  acceptance->addCheck(ui_->editor, [this] { return ui::unstorableMessage(QStringLiteral("Las notas"), this->text()); });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

NotesDialog::~NotesDialog() = default;

QString NotesDialog::text() const { return ui_->editor->toPlainText(); }

bool NotesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->editor && event->type() == QEvent::FocusIn) {
    // The caret goes to the end of the text, ready to go on writing.
    QTextCursor c = ui_->editor->textCursor();
    c.movePosition(QTextCursor::End);
    ui_->editor->setTextCursor(c);
  }
  // The event is always passed on after the caret move, so the editor still gets its normal focus
  // handling.
  return QDialog::eventFilter(watched, event);
}

bool editNotes(data::Store& store, NotesOf whose, QWidget* parent) {
  using H = tables::EXPLOTA;
  using P = tables::PARCELAS;
  bool written = false;
  ui::guarded(store.services(), [&] {
    platform::db::Cursor& holding = store.cursor(tables::alias::EXPLOTA);
    const bool plot = whose == NotesOf::Plot;
    platform::db::Cursor& row = plot ? store.cursor(tables::alias::PARCELAS) : holding;
    // With no current row, no dialog opens and editNotes returns false.
    if (row.eof()) return;
    // For a holding the plot part stays empty, so owner.isPlot() is false and the file names are
    // the holding's.
    NotesOwner owner{holding.get(H::NExplota).trimmed(), plot ? row.get(P::NParcela).trimmed() : QString()};
    const QString title = plot ? notesTitlePart(row.get(P::NParcela), row.get(P::Nombre))
                               : notesTitlePart(holding.get(H::NExplota), holding.get(H::Nombre));
    // The save lambda is built before the dialog it reads from, so it goes through this pointer.
    // It is set before exec(), which is the only time the callback can run.
    NotesDialog* shown = nullptr;
    NotesDialog dlg(title, readNotes(store, owner), parent, [&] {
      const QString text = shown->text();
      writeNotes(store, owner, text);
      // The file has the notes; a mark that could not be set was said, and is set next time.
      markNotes(row, plot ? P::Anotacion : H::Anotacion, store.services(), text);
      return true;
    });
    shown = &dlg;
    // Accepted is reached only after the save callback returned true, so this reports whether the
    // notes were written.
    written = dlg.exec() == QDialog::Accepted;
  });
  return written;
}

}  // namespace holdings
