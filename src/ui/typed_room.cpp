#include "ui/typed_room.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QToolTip>
#include <QValidator>

#include "ui/services.h"

namespace ui {

namespace {

bool isEntry(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

// Refuses a change that makes the text longer than the field unless it is one of the entries;
// a change that shortens a long text goes through (the user is mending it) and is judged on
// Aceptar.
class RoomValidator : public QValidator {
 public:
  RoomValidator(QComboBox* combo, int width) : QValidator(combo), combo_(combo), width_(width) {
    // The edit has its new text already when it asks: the text before the key is kept here.
    if (QLineEdit* edit = combo->lineEdit()) {
      before_ = edit->text();
      connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { before_ = t; });
    }
  }
  State validate(QString& input, int&) const override {
    // A text shown padded to its width makes room for a key in its trailing blanks.
    while (input.size() > width_ && input.endsWith(QLatin1Char(' '))) input.chop(1);
    if (input.size() <= width_ || isEntry(combo_, input)) return Acceptable;
    return input.size() < before_.size() ? Intermediate : Invalid;
  }

 private:
  QComboBox* combo_;
  int width_;
  QString before_;
};

}  // namespace

void limitTypedText(QComboBox* combo, int width) {
  QLineEdit* edit = combo ? combo->lineEdit() : nullptr;
  if (!edit) return;
  edit->setValidator(new RoomValidator(combo, width));
  const QString tip = QStringLiteral("Este campo admite como máximo %1 caracteres.").arg(width);
  const QString ownTip = edit->toolTip();
  const QPalette ownPalette = edit->palette();
  QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, tip] {
    if (platform::Sound* s = services().sound) s->beep();
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, QColor(255, 214, 214));
    p.setColor(QPalette::Text, Qt::black);
    edit->setPalette(p);
    edit->setToolTip(tip);
    if (edit->isVisible()) QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), tip, edit);
  });
  // Answered as soon as the text changes again, by a key or a choice from the list.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, tip, ownTip, ownPalette] {
    if (edit->toolTip() != tip) return;
    edit->setPalette(ownPalette);
    edit->setToolTip(ownTip);
    QToolTip::hideText();
  });
}

QString typedTextTooLong(const QComboBox* combo, int width, const QString& what) {
  const QString text = combo->currentText();
  qsizetype length = text.size();
  while (length > 0 && text.at(length - 1).isSpace()) --length;  // the table keeps no trailing blanks
  if (length <= width || isEntry(combo, text)) return {};
  return QStringLiteral("%1 admite como máximo %2 caracteres y tiene %3: acórtelo o elíjalo de la lista.")
      .arg(what)
      .arg(width)
      .arg(length);
}

}  // namespace ui
