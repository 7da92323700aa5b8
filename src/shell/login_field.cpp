/*
 * Colours a login field while it has the focus, and loads resource pictures into the login
 * window's label and buttons. A picture that does not load leaves the widget unchanged.
 */
#include "shell/login_field.h"

#include <QPalette>

namespace shell {

// The base handler runs first, so these palette colours are applied last.
void LoginField::focusInEvent(QFocusEvent* e) {
  ui::TGet::focusInEvent(e);
  QPalette p = palette();
  p.setColor(QPalette::Base, kLoginFocusPane);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
}

}  // namespace shell

#include <QAbstractButton>
#include <QLabel>

#include "platform/gui/resources.h"

namespace shell {

void setDialogBitmap(QLabel* label, const QString& name) {
  const QPixmap p = platform::gui::bitmap(name);
  if (!p.isNull()) label->setPixmap(p);
}

void setButtonBitmap(QAbstractButton* button, const QString& name) {
  const QPixmap p = platform::gui::bitmap(name);
  if (!p.isNull()) button->setIcon(QIcon(p));
  // The hand cursor is set even when the picture is missing.
  button->setCursor(platform::gui::handCursor());
}

}  // namespace shell
