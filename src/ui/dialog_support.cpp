/*
 * Holds the small helpers every window shares, covering button pictures and cursors, label
 * colours, the placing of modeless tool windows, the not-available notice, and turning exceptions
 * into messages. None of them keeps state: each works on the widgets and services passed in, and
 * messages go through the services' Prompter only when one is wired.
 */
#include "ui/dialog_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <exception>

#include "data/locks.h"
#include "platform/gui/resources.h"
#include "ui/pictures.h"

namespace ui {

void setPicture(QAbstractButton* button, const QString& name, const QString& hover, int size) {
  if (!button) return;
  // Without an explicit size, a tool button keeps its current icon width and other buttons get 18.
  // The icon size is then set only for those other buttons or when a size is given, so tool
  // buttons keep theirs.
  const int side = size > 0 ? size : (qobject_cast<QToolButton*>(button) ? button->iconSize().width() : 18);
  button->setIcon(icon(name, hover, side));
  if (size > 0 || !qobject_cast<QToolButton*>(button)) button->setIconSize(QSize(side, side));
}

QPushButton* pictureButton(QWidget* parent, const QString& caption, const QString& bitmap, const QString& tip,
                           const char* name) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  setPicture(b, bitmap);
  b->setToolTip(tip);
  b->setAutoDefault(false);
  return b;
}

void useHandCursor(QWidget* root) {
  const QCursor hand = platform::gui::handCursor();
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) b->setCursor(hand);
}

void paint(QLabel* label, const QColor& background, const QColor& text) {
  if (!label) return;
  label->setAutoFillBackground(true);
  // Colours go in as #rrggbb names, and the border is a darker shade of the background
  // (QColor::darker with 135).
  label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; border-radius: 3px; padding: 1px 6px; }")
                           .arg(background.name(), text.name(), background.darker(135).name()));
}

void notAvailable(const platform::Services& services) {
  if (platform::Prompter* p = services.prompter) p->info(kNotAvailable, kNotAvailableTitle);
}

bool guarded(const platform::Services& services, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    if (platform::Prompter* p = services.prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  } catch (...) {
    if (platform::Prompter* p = services.prompter)
      p->stop(QStringLiteral("Error inesperado al trabajar con los datos."), data::kAttentionTitle);
  }
  return false;
}

QWidget* modelessOwner(QWidget* parent) {
  // A running modal dialog wins over the parent, because it would block input to any window it
  // does not own.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return parent ? parent : QApplication::activeWindow();
}

void showCentred(QWidget* window) {
  if (window->isVisible()) {  // already open: brought forward where the user left it
    window->raise();
    window->activateWindow();
    return;
  }
  window->adjustSize();
  // A window without a parent is shown wherever the window system places it.
  if (const QWidget* over = window->parentWidget()) {
    const QRect r = over->frameGeometry();
    window->move(r.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace ui
