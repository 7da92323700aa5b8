#pragma once
// The program's seams to the outside: every message box, question, sound, clock read, wait,
// and screen-size read goes through these interfaces. The program wires the real ones (Qt
// message boxes, the sound card); tests wire scripted fakes that answer and record.
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

namespace platform {

namespace report {
class PrintOutput;  // preview and printer of printed documents (report/painter.h)
}

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Titles default to the kit's own ("Information", "Stop", "Alert", "Select an option").
  virtual void info(const QString& text, const QString& title) = 0;
  virtual void stop(const QString& text, const QString& title) = 0;
  virtual void alert(const QString& text, const QString& title) = 0;
  // No/Yes question; true for Yes. `defaultYes` chooses the default button.
  virtual bool yesNo(const QString& text, const QString& title, bool defaultYes) = 0;

  // File and folder choosers; an empty result when the user cancels. `filters` in Qt's form
  // ("Imágenes (*.jpg *.bmp);;Todos (*.*)").
  // The defaults cancel, for prompters that never offer files (batch jobs).
  virtual QString openFile(const QString& title, const QString& folder, const QString& filters) {
    (void)title, (void)folder, (void)filters;
    return {};
  }
  // The same with one of `filters` chosen when the dialog opens (empty: the first one).
  virtual QString openFile(const QString& title, const QString& folder, const QString& filters,
                           const QString& selectedFilter) {
    (void)selectedFilter;
    return openFile(title, folder, filters);
  }
  virtual QString saveFile(const QString& title, const QString& path, const QString& filters) {
    (void)title, (void)path, (void)filters;
    return {};
  }
  virtual QString chooseFolder(const QString& title, const QString& folder) {
    (void)title, (void)folder;
    return {};
  }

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

// The desktop: opening a file or address with its registered program, printing a document,
// starting a program. Arguments are passed as a list, never through a command shell.
class Shell {
 public:
  virtual ~Shell() = default;
  // Files by path; addresses only as http, https or mailto. False when nothing could open it.
  virtual bool open(const QString& fileOrUrl) = 0;
  virtual bool print(const QString& file) = 0;
  virtual bool start(const QString& program, const QStringList& args) = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual QSize size() const = 0;
};

// The seams one run uses; the program gives the same ones to the store (data::Store::services())
// and to the widgets (ui::services()), and sets every one. A batch job or a test may leave the
// prompter, sound, screen, shell or print output unset: whoever uses one of those checks it and
// skips the step when it is unset (a question nobody can answer counts as No). The clock is
// always set: every lock waits on it.
struct Services {
  Prompter* prompter = nullptr;
  Sound* sound = nullptr;
  Clock* clock = nullptr;
  Screen* screen = nullptr;
  Shell* shell = nullptr;
  report::PrintOutput* print = nullptr;

  // The time of day, through the clock every run sets.
  QDateTime now() const { return clock->now(); }
};

}  // namespace platform
