#pragma once
// The application of a run with windows. Every event, and so every slot a button or a timer
// runs, is delivered through notify(); an error that escapes a handler ends there as a Spanish
// message through the Prompter, and the program goes on with the next event. Without it an
// exception leaving a slot crosses Qt's event loop and ends the program with everything that
// was not saved yet.
//
// Windows still catch what they can report better themselves (a refused save keeps its dialog
// open); this is the net under all of them, installed once by main.
#include <QApplication>
#include <QString>

namespace platform {
class Prompter;
}

namespace platform::gui {

class GuardedApplication : public QApplication {
  Q_OBJECT
 public:
  GuardedApplication(int& argc, char** argv);

  // Where the messages go; without one they only reach the standard error.
  void setPrompter(Prompter* prompter) { prompter_ = prompter; }
  // How many errors the guard has caught in this run.
  int caught() const { return caught_; }

  bool notify(QObject* receiver, QEvent* event) override;

  // The message shown for an error that escaped: what failed, and that the program goes on.
  static QString message(const QString& what);

 private:
  void report(const QString& what);

  Prompter* prompter_ = nullptr;
  int caught_ = 0;
  bool reporting_ = false;
};

}  // namespace platform::gui
