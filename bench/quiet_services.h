#pragma once
// The services a benchmark hands the store and the program: every question answered Yes, no
// sound, the wall clock. A stop message goes to stderr, so that a refused step is seen.
#include <QDateTime>
#include <cstdio>

#include "platform/services.h"

namespace bench {

class QuietPrompter : public platform::Prompter {
 public:
  using platform::Prompter::info;
  using platform::Prompter::yesNo;
  void info(const QString&, const QString&) override {}
  void stop(const QString& text, const QString&) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
  void alert(const QString&, const QString&) override {}
  bool yesNo(const QString&, const QString&, bool) override { return true; }
};

class QuietSound : public platform::Sound {
 public:
  void tone(int, int) override {}
  void beep() override {}
  void wave(const QString&) override {}
};

class WallClock : public platform::Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  void sleepMs(int) override {}
};

// Prompter, sound and clock, the same objects for the whole run; the rest unset.
inline platform::Services quietServices() {
  static QuietPrompter prompter;
  static QuietSound sound;
  static WallClock clock;
  return {&prompter, &sound, &clock, nullptr};
}

}  // namespace bench
