#pragma once
// The program's hot keys: one application-wide event filter, so that they also work while a
// modal dialog runs (shortcuts of the main window never see those keys). The keys that reach
// the data (hidden maintenance dialog, agenda, data wipe) stay dead until a user has logged
// in. Data windows switch the data wipe off while they are open; nested windows count, so
// closing an inner one cannot re-arm the wipe inside an outer one.
#include <QObject>
#include <array>
#include <functional>

namespace platform::gui {

class HotKeys : public QObject {
  Q_OBJECT
 public:
  enum class Action { None, Help, Maintenance, Agenda, TapeCalculator, Calendar, DeskCalculator, Wipe, Count };

  // The action a key press asks for, before the login and suspension checks. F12 alone: desk
  // calculator; Shift+F12 (with or without Ctrl): calendar; Ctrl+F12: data wipe.
  static Action actionFor(int key, Qt::KeyboardModifiers modifiers);

  // Installs the filter on the application; the one instance of the run (nullptr before).
  HotKeys();
  ~HotKeys() override;
  static HotKeys* instance();

  void bind(Action action, std::function<void()> handler);
  bool isBound(Action action) const;

  void setLoggedIn(bool on) { loggedIn_ = on; }
  bool loggedIn() const { return loggedIn_; }

  // Whether the action would run now (bound, logged in where it must be, wipe not suspended).
  bool enabled(Action action) const;
  // Runs the action when it is enabled; true when it ran.
  bool trigger(Action action);

  // Counted: the wipe key works again only when every suspension has been given back.
  static void suspendWipe();
  static void resumeWipe();
  static int wipeSuspensions();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<std::function<void()>, static_cast<size_t>(Action::Count)> handlers_{};
  bool loggedIn_ = false;
};

// For the data windows (the count is kept whether or not the filter is installed yet).
inline void suspendWipe() { HotKeys::suspendWipe(); }
inline void resumeWipe() { HotKeys::resumeWipe(); }

// Suspends the wipe key for the lifetime of a data window.
class WipeSuspension {
 public:
  WipeSuspension() { suspendWipe(); }
  ~WipeSuspension() { resumeWipe(); }
  WipeSuspension(const WipeSuspension&) = delete;
  WipeSuspension& operator=(const WipeSuspension&) = delete;
};

}  // namespace platform::gui
