#include "holdings/notes_dialog.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "data/store.h"
#include "holdings/dialog_support.h"
#include "holdings/notes_logic.h"
#include "platform/gui/colors.h"
#include "ui/accept.h"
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
  setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  useHandCursor(this);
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
  return QDialog::eventFilter(watched, event);
}

bool editNotes(data::Store& store, const QString& table, QWidget* parent) {
  bool written = false;
  guarded(store, [&] {
    platform::db::Cursor& holding = store.cursor("EXPLOTA");
    const bool plot = table == QLatin1String("PARCELAS");
    platform::db::Cursor& row = store.cursor(plot ? "PARCELAS" : "EXPLOTA");
    if (row.eof()) return;
    NotesOwner owner{holding.text("NExplota").trimmed(), plot ? row.text("NParcela").trimmed() : QString()};
    const QString title = plot ? notesTitlePart(row.text("NParcela"), row.text("Nombre"))
                               : notesTitlePart(holding.text("NExplota"), holding.text("Nombre"));
    NotesDialog* shown = nullptr;
    NotesDialog dlg(title, readNotes(store, owner), parent, [&] {
      const QString text = shown->text();
      writeNotes(store, owner, text);
      // The file has the notes; a mark that could not be set was said, and is set next time.
      markNotes(store, plot ? "PARCELAS" : "EXPLOTA", text);
      return true;
    });
    shown = &dlg;
    written = dlg.exec() == QDialog::Accepted;
  });
  return written;
}

}  // namespace holdings
