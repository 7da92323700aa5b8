#include "holdings/notes_dialog.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "data/store.h"
#include "holdings/dialog_support.h"
#include "holdings/notes_logic.h"
#include "platform/gui/colors.h"
#include "ui_NOTAS.h"

namespace holdings {

NotesDialog::NotesDialog(const QString& titlePart, const QString& text, QWidget* parent)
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
  connect(ui_->btnAccept, &QPushButton::clicked, this, &QDialog::accept);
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
    NotesDialog dlg(title, readNotes(store, owner), parent);
    if (dlg.exec() != QDialog::Accepted) return;
    const QString text = dlg.text();
    writeNotes(store, owner, text);
    markNotes(store, plot ? "PARCELAS" : "EXPLOTA", text);
    written = true;
  });
  return written;
}

}  // namespace holdings
