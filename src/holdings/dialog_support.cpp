/*
 * Shared helpers of the holdings dialogs: widgets bound to the copy of a row, button pictures and
 * the hand cursor, coloured labels, the "not available" notice, and running an action so that its
 * exception ends in a stop box instead of leaving the caller.
 */
#include "holdings/dialog_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <exception>

#include "data/locks.h"
#include "data/store.h"
#include "holdings/pictures.h"
#include "platform/gui/resources.h"
#include "ui/tget.h"

namespace holdings {

// Only widgets whose object name is a key of f are bound; all others are left as they are.
void bindFields(QWidget* form, Fields& f, const platform::db::Alias& table, const QHash<QString, QString>& pictures) {
  for (ui::TGet* g : form->findChildren<ui::TGet*>()) {
    const std::string name = g->objectName().toStdString();
    auto it = f.find(name);
    if (it == f.end()) continue;
    g->setAccessor(ui::bindTo(it->second));
    g->setTableField(table, name);
    if (const QString pic = pictures.value(g->objectName()); !pic.isEmpty()) g->setPicture(pic);
    // Shows the value the field holds now, once accessor, table field and picture are in place.
    g->refresh();
  }
  for (QCheckBox* box : form->findChildren<QCheckBox*>()) {
    auto it = f.find(box->objectName().toStdString());
    if (it == f.end()) continue;
    // The toggle handler keeps a pointer into f, so f must outlive the form and keep this entry.
    Value* v = &it->second;
    box->setChecked(v->log);
    QObject::connect(box, &QCheckBox::toggled, box, [v](bool on) { *v = Value::ofLogical(on); });
  }
}

void setPicture(QAbstractButton* button, const QString& name, const QString& hover, int size) {
  if (!button) return;
  // An explicit size wins; otherwise a tool button keeps its current icon width and any other
  // button gets 18, so a push button with size 0 ends up with an 18x18 icon.
  const int side = size > 0 ? size : (qobject_cast<QToolButton*>(button) ? button->iconSize().width() : 18);
  button->setIcon(icon(name, hover, side));
  // A tool button given no size keeps the icon size it already had.
  if (size > 0 || !qobject_cast<QToolButton*>(button)) button->setIconSize(QSize(side, side));
}

void useHandCursor(QWidget* root) {
  const QCursor hand = platform::gui::handCursor();
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) b->setCursor(hand);
}

void paint(QLabel* label, const QColor& background, const QColor& text) {
  if (!label) return;
  label->setAutoFillBackground(true);
  label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; border-radius: 3px; padding: 1px 6px; }")
                           .arg(background.name(), text.name(), background.darker(135).name()));
}

void notAvailable(data::Store& store) {
  // Without a prompter nothing is shown.
  if (platform::Prompter* p = store.services().prompter) p->info(kNotAvailable, kNotAvailableTitle);
}

bool guarded(data::Store& store, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    // The exception's what() text is read as UTF-8 and shown as it stands.
    if (platform::Prompter* p = store.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  } catch (...) {
    if (platform::Prompter* p = store.services().prompter)
      p->stop(QStringLiteral("Error inesperado al trabajar con los datos."), data::kAttentionTitle);
  }
  // Reached only after a catch, whether or not a prompter showed anything.
  return false;
}

}  // namespace holdings
