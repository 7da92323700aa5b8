#pragma once
// Scripted stand-ins for the program's seams: questions are answered from a queue, and every
// message, tone and wait is recorded for the test to check.
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/services.h"

namespace testsupport {

struct Shown {
  enum Kind { Info, Stop, Alert, Question } kind;
  QString text;
  QString title;
};

class ScriptedPrompter : public platform::Prompter {
 public:
  using platform::Prompter::alert;
  using platform::Prompter::info;
  using platform::Prompter::stop;
  using platform::Prompter::yesNo;

  std::deque<bool> answers;  // for yesNo, in order; a question with none left fails the test
  std::vector<Shown> shown;

  // Runs as each message is shown (while the window that shows it is still as it was).
  std::function<void(const Shown&)> onShown;

  void info(const QString& text, const QString& title) override { said({Shown::Info, text, title}); }
  void stop(const QString& text, const QString& title) override { said({Shown::Stop, text, title}); }
  void alert(const QString& text, const QString& title) override { said({Shown::Alert, text, title}); }
  void said(const Shown& s) {
    shown.push_back(s);
    if (onShown) onShown(s);
  }
  bool yesNo(const QString& text, const QString& title, bool) override {
    shown.push_back({Shown::Question, text, title});
    if (answers.empty()) throw std::logic_error("unexpected question: " + text.toStdString());
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<QString> files;  // answers of openFile/saveFile/chooseFolder, in order ("" = cancel)
  QString openFile(const QString& title, const QString&, const QString&) override { return nextFile(title); }
  QString saveFile(const QString& title, const QString&, const QString&) override { return nextFile(title); }
  QString chooseFolder(const QString& title, const QString&) override { return nextFile(title); }
  QString nextFile(const QString& title) {
    shown.push_back({Shown::Question, QString(), title});
    if (files.empty()) return QString();
    QString f = files.front();
    files.pop_front();
    return f;
  }

  QString lastText() const { return shown.empty() ? QString() : shown.back().text; }
};

class RecordingSound : public platform::Sound {
 public:
  std::vector<std::pair<int, int>> tones;
  int beeps = 0;
  std::vector<QString> waves;
  void tone(int hz, int ticks) override { tones.emplace_back(hz, ticks); }
  void beep() override { ++beeps; }
  void wave(const QString& path) override { waves.push_back(path); }
};

class FakeClock : public platform::Clock {
 public:
  QDateTime current = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0));
  std::vector<int> sleeps;
  QDateTime now() const override { return current; }
  void sleepMs(int ms) override {
    sleeps.push_back(ms);
    current = current.addMSecs(ms);
  }
};

class FixedScreen : public platform::Screen {
 public:
  QSize value{1920, 1080};
  QSize size() const override { return value; }
};

class RecordingShell : public platform::Shell {
 public:
  std::vector<QString> opened, printed;
  std::vector<std::pair<QString, QStringList>> started;
  bool opens = true;  // what open() answers: false as when nothing could be asked to open it
  bool open(const QString& f) override { opened.push_back(f); return opens; }
  bool print(const QString& f) override { printed.push_back(f); return true; }
  bool start(const QString& p, const QStringList& a) override { started.emplace_back(p, a); return true; }
};

// All fakes of one test, wired into a Services value.
struct FakeServices {
  ScriptedPrompter prompter;
  RecordingSound sound;
  FakeClock clock;
  FixedScreen screen;
  RecordingShell shell;
  platform::Services services() { return {&prompter, &sound, &clock, &screen, &shell, nullptr}; }
};

}  // namespace testsupport
