/*
 * Turns key presses anywhere in the application into hot-key actions and runs the handler bound to
 * each. The event filter maps the key with actionFor, swallows auto-repeats, checks enabled()
 * (bound, login for the data keys, wipe not suspended, no modal dialog for maintenance) and then
 * calls trigger(). The wipe suspension count lives at file scope rather than in the instance, so
 * windows can suspend the wipe before any HotKeys exists.
 */
#include "platform/gui/hotkeys.h"

#include <QApplication>
#include <QKeyEvent>

namespace platform::gui {

namespace {
// The last HotKeys constructed; the destructor clears it only while it still points at that
// object.
HotKeys* g_instance = nullptr;
int g_wipeSuspensions = 0;

bool needsLogin(HotKeys::Action a) {
  return a == HotKeys::Action::Maintenance || a == HotKeys::Action::Agenda || a == HotKeys::Action::Wipe;
}
}  // namespace

HotKeys::Action HotKeys::actionFor(int key, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool ctrl = modifiers & Qt::ControlModifier;
  // Only Shift and Ctrl are looked at, and only for F12; Alt+F1, for example, still gives Help.
  switch (key) {
    case Qt::Key_F1: return Action::Help;
    case Qt::Key_F4: return Action::Maintenance;
    case Qt::Key_F8: return Action::Agenda;
    case Qt::Key_F9: return Action::TapeCalculator;
    case Qt::Key_F11: return Action::Calendar;
    case Qt::Key_F12:
      if (shift) return Action::Calendar;
      if (ctrl) return Action::Wipe;
      return Action::DeskCalculator;
    default: return Action::None;
  }
}

HotKeys::HotKeys() {
  g_instance = this;
  if (qApp) qApp->installEventFilter(this);
}

HotKeys::~HotKeys() {
  if (qApp) qApp->removeEventFilter(this);
  if (g_instance == this) g_instance = nullptr;
}

HotKeys* HotKeys::instance() { return g_instance; }

void HotKeys::suspendWipe() { ++g_wipeSuspensions; }
void HotKeys::resumeWipe() {
  // An unmatched resume is ignored: a negative count would swallow the next suspension and leave
  // the wipe armed inside a data window.
  if (g_wipeSuspensions > 0) --g_wipeSuspensions;
}
int HotKeys::wipeSuspensions() { return g_wipeSuspensions; }

void HotKeys::bind(Action action, std::function<void()> handler) {
  // None and Count name no action, so they never get or report a handler.
  if (action == Action::None || action == Action::Count) return;
  handlers_[static_cast<size_t>(action)] = std::move(handler);
}

bool HotKeys::isBound(Action action) const {
  if (action == Action::None || action == Action::Count) return false;
  return static_cast<bool>(handlers_[static_cast<size_t>(action)]);
}

bool HotKeys::enabled(Action action) const {
  if (!isBound(action)) return false;
  if (needsLogin(action) && !loggedIn_) return false;
  if (action == Action::Wipe && g_wipeSuspensions > 0) return false;
  if (action == Action::Maintenance && QApplication::activeModalWidget()) return false;  // never under a dialog
  return true;
}

bool HotKeys::trigger(Action action) {
  if (!enabled(action)) return false;
  // A copy: the handler may rebind keys (or open a window that does) while it runs.
  auto handler = handlers_[static_cast<size_t>(action)];
  handler();
  return true;
}

bool HotKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const Action action = actionFor(key->key(), key->modifiers());
  // Keys that are no hot key go on to the widgets untouched.
  if (action == Action::None) return false;
  // A held key would open one window after another.
  if (key->isAutoRepeat()) return true;
  // A hot key whose action is not enabled now (for example F8 before login) is also passed on, so
  // the focused widget may still use it.
  if (!enabled(action)) return false;
  key->accept();
  trigger(action);
  return true;
}

}  // namespace platform::gui
