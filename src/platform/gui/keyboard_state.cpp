/*
 * Tells whether Caps Lock and Num Lock are on. It asks the system where it can (the Windows key
 * state, or the keyboard LED files on Linux), and otherwise falls back on its own values. Those
 * values start from the system state at construction and flip on each Caps Lock or Num Lock press
 * seen by an application-wide event filter. Every key press emits changed() so that listeners look
 * again.
 */
#include "platform/gui/keyboard_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform::gui {

namespace {

#if defined(__linux__)
// Keyboard LEDs as the kernel exposes them: /sys/class/leds/input<N>::capslock/brightness.
std::optional<bool> ledState(const char* suffix) {
  // With several keyboards, any lit LED makes the answer true. The answer is nullopt only when no
  // matching LED can be read, so the caller falls back on its own value.
  const QDir leds(QStringLiteral("/sys/class/leds"));
  if (!leds.exists()) return std::nullopt;
  bool any = false;
  for (const QString& name : leds.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (!name.endsWith(QLatin1String(suffix))) continue;
    QFile f(leds.filePath(name + QStringLiteral("/brightness")));
    if (!f.open(QIODevice::ReadOnly)) continue;
    any = true;
    if (f.readAll().trimmed().toInt() > 0) return true;
  }
  if (!any) return std::nullopt;
  return false;
}
#endif

}  // namespace

std::optional<bool> systemCapsLock() {
#if defined(_WIN32)
  // The low bit of GetKeyState is the key's toggle state, not whether it is held down.
  return (GetKeyState(VK_CAPITAL) & 1) != 0;
#elif defined(__linux__)
  return ledState("::capslock");
#else
  return std::nullopt;
#endif
}

std::optional<bool> systemNumLock() {
#if defined(_WIN32)
  return (GetKeyState(VK_NUMLOCK) & 1) != 0;
#elif defined(__linux__)
  return ledState("::numlock");
#else
  return std::nullopt;
#endif
}

KeyboardState::KeyboardState(QObject* parent) : QObject(parent) {
  caps_ = systemCapsLock().value_or(false);
  num_ = systemNumLock().value_or(false);
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

KeyboardState::~KeyboardState() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

// The system answer wins whenever there is one; the tracked value is used only where the system
// cannot tell.
bool KeyboardState::capsLock() const { return systemCapsLock().value_or(caps_); }
bool KeyboardState::numLock() const { return systemNumLock().value_or(num_); }

bool KeyboardState::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A key press no widget takes travels up to the parents; count it once.
    const bool seen = key->timestamp() == lastStamp_ && key->key() == lastKey_;
    lastStamp_ = key->timestamp();
    lastKey_ = key->key();
    // Only presses from the window system count; events sent by code, and held keys, do not toggle
    // the tracked state.
    if (!seen && !key->isAutoRepeat() && event->spontaneous()) {
      if (key->key() == Qt::Key_CapsLock) caps_ = !caps_;
      if (key->key() == Qt::Key_NumLock) num_ = !num_;
    }
    // This is emitted for every key press, repeats and propagated copies included.
    emit changed();
  }
  // The filter only watches: it never consumes the event.
  return QObject::eventFilter(watched, event);
}

}  // namespace platform::gui
