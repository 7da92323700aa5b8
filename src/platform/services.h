#pragma once
// The program's seams to the outside: every message box, question, sound, clock read, wait,
// and screen-size read goes through these interfaces. The program wires the real ones (Qt
// message boxes, the sound card); tests wire scripted fakes that answer and record.
#include <QDateTime>
#include <QSize>
#include <QString>

namespace platform {

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Titles default to the kit's own ("Information", "Stop", "Alert", "Select an option").
  virtual void info(const QString& text, const QString& title) = 0;
  virtual void stop(const QString& text, const QString& title) = 0;
  virtual void alert(const QString& text, const QString& title) = 0;
  // No/Yes question; true for Yes. `defaultYes` chooses the default button.
  virtual bool yesNo(const QString& text, const QString& title, bool defaultYes) = 0;

  void info(const QString& text) { info(text, QStringLiteral("Information")); }
  void stop(const QString& text) { stop(text, QStringLiteral("Stop")); }
  void alert(const QString& text) { alert(text, QStringLiteral("Alert")); }
  bool yesNo(const QString& text) { return yesNo(text, QStringLiteral("Select an option"), true); }
};

class Sound {
 public:
  virtual ~Sound() = default;
  // A tone of `hz` for `ticks` of 1/18.2 s.
  virtual void tone(int hz, int ticks) = 0;
  virtual void beep() = 0;
  // A wave file, played without waiting.
  virtual void wave(const QString& path) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  virtual void sleepMs(int ms) = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual QSize size() const = 0;
};

// The seams one run uses; every pointer is set before any window opens.
struct Services {
  Prompter* prompter = nullptr;
  Sound* sound = nullptr;
  Clock* clock = nullptr;
  Screen* screen = nullptr;
};

}  // namespace platform
