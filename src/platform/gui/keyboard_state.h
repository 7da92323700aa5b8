#pragma once
// The lock keys' state for the message bar. Qt has no portable query for it: the system's LEDs
// are read where the platform offers them, and key presses seen by the program keep the state
// up to date where it does not.
#include <QObject>
#include <optional>

namespace platform::gui {

class KeyboardState : public QObject {
  Q_OBJECT
 public:
  explicit KeyboardState(QObject* parent = nullptr);
  ~KeyboardState() override;

  bool capsLock() const;
  bool numLock() const;

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool caps_ = false;
  bool num_ = false;
  quint64 lastStamp_ = 0;
  int lastKey_ = 0;
};

// The system's own reading of a lock key, when it has one.
std::optional<bool> systemCapsLock();
std::optional<bool> systemNumLock();

}  // namespace platform::gui
