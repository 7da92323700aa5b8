/*
 * Checks a window's fields before an action runs or a dialog is accepted. An Acceptance is a child
 * of its dialog, found by object name. It runs the TGet checks in tab order, then its extra
 * checks, then its save function, and accepts the dialog only when all three pass. onCheckedClick
 * makes a button's action wait on checkFields for that button's window, and focusField switches
 * tabs and stacks so the first failing field can be seen.
 */
#include "ui/accept.h"

#include <QAbstractButton>
#include <QDialog>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <exception>

#include "ui/services.h"
#include "ui/tget.h"

namespace ui {

namespace {

const QString kAttention = QStringLiteral("¡¡¡ Atención !!!");

// The TGets below `root` in tab order, then any the focus chain does not reach.
std::vector<TGet*> fieldsInTabOrder(QWidget* root) {
  std::vector<TGet*> out;
  QList<TGet*> all = root->findChildren<TGet*>();
  QWidget* w = root->nextInFocusChain();
  // The guard stops after 10000 steps when the focus chain never returns to the root.
  for (int guard = 0; w && w != root && guard < 10000; ++guard, w = w->nextInFocusChain()) {
    auto* g = qobject_cast<TGet*>(w);
    if (g && all.contains(g) && std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
  }
  // TGets the chain never reached are added last, in findChildren order.
  for (TGet* g : all)
    if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
  return out;
}

void say(const QString& text) {
  // With no prompter, the refusal is not shown anywhere.
  if (platform::Prompter* p = services().prompter) p->stop(text, kAttention);
}

}  // namespace

void focusField(QWidget* field) {
  if (!field) return;
  for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i) == field || tabs->widget(i)->isAncestorOf(field)) tabs->setCurrentIndex(i);
    } else if (auto* stack = qobject_cast<QStackedWidget*>(w); stack && !qobject_cast<QTabWidget*>(w->parentWidget())) {
      for (int i = 0; i < stack->count(); ++i)
        if (stack->widget(i)->isAncestorOf(field)) stack->setCurrentIndex(i);
    }
  }
  if (QWidget* win = field->window()) win->activateWindow();
  field->setFocus(Qt::OtherFocusReason);
}

namespace {
bool checkTGets(QWidget* root) {
  for (TGet* g : fieldsInTabOrder(root)) {
    if (g->checkForAccept()) continue;
    // Only the first failing field gets the focus, and checking stops there.
    if (!g->hasFocus()) focusField(g);
    return false;
  }
  return true;
}
}  // namespace

bool checkFields(QWidget* root) {
  if (!root) return true;
  // A dialog that has an Acceptance is checked by it, extra checks included.
  if (auto* dialog = qobject_cast<QDialog*>(root))
    if (Acceptance* a = acceptanceOf(dialog)) return a->checkAll();
  return checkTGets(root);
}

QMetaObject::Connection onCheckedClick(QAbstractButton* button, std::function<void()> action) {
  return QObject::connect(button, &QAbstractButton::clicked, button, [button, action = std::move(action)] {
    // A failed check, or an empty action, leaves the click doing nothing.
    if (checkFields(button->window()) && action) action();
  });
}

Acceptance::Acceptance(QDialog* dialog, QAbstractButton* button, std::function<bool()> save)
    : QObject(dialog), dialog_(dialog), save_(std::move(save)) {
  setObjectName(QStringLiteral("agroAcceptance"));
  // The Acceptance is parented to the dialog, so it is destroyed with it.
  if (button) connect(button, &QAbstractButton::clicked, this, [this] { accept(); });
}

void Acceptance::addCheck(QWidget* control, Check check) { checks_.emplace_back(control, std::move(check)); }

bool Acceptance::runExtraChecks() {
  for (auto& [control, check] : checks_) {
    QString refusal;
    try {
      // An exception thrown by a check counts as a refusal, with the exception's text as the
      // reason.
      refusal = check ? check() : QString();
    } catch (const std::exception& e) {
      refusal = QString::fromUtf8(e.what());
    }
    if (refusal.isEmpty()) continue;
    say(refusal);
    focusField(control);
    return false;
  }
  return true;
}

bool Acceptance::checkAll() { return checkTGets(dialog_) && runExtraChecks(); }

bool Acceptance::accept() {
  if (!checkAll()) return false;
  if (save_) {
    bool saved = false;
    try {
      saved = save_();
    } catch (const std::exception& e) {
      say(QString::fromUtf8(e.what()));
    } catch (...) {
      say(QStringLiteral("Error inesperado al guardar: los datos siguen en la ventana."));
    }
    // A save that returns false or throws leaves the dialog open.
    if (!saved) return false;
  }
  dialog_->accept();
  return true;
}

Acceptance* acceptanceOf(QDialog* dialog) {
  return dialog ? dialog->findChild<Acceptance*>(QStringLiteral("agroAcceptance"), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace ui
