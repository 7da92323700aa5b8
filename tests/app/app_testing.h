#pragma once
// The whole program in a folder of its own, started under an edition's name on scripted
// services with a stand-in login, a few rows of every kind put in, and a way to open a window
// or dialog from the ribbon through the buttons a user clicks.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/report/painter.h"
#include "support/fakes.h"
#include "support/tempdir.h"

class QAbstractButton;
class QWidget;

namespace shell {
class Program;
}

namespace apptest {

enum class Edition { Tarnelo, Quindar, Plexira };
QString editionName(Edition e);

// Questions not scripted get the answer of their default button (what Enter would give), so a
// path through a window never ends in a question nobody answers.
class Prompter : public testsupport::ScriptedPrompter {
 public:
  bool yesNo(const QString& text, const QString& title, bool defaultYes) override {
    if (answers.empty()) {
      shown.push_back({testsupport::Shown::Question, text, title});
      return defaultYes;
    }
    return ScriptedPrompter::yesNo(text, title, defaultYes);
  }
};

// Previews are noted by the title of their document, and shown only in the program's own
// preview window when `shows` is given; nothing reaches a printer.
class Print : public platform::report::PrintOutput {
 public:
  std::vector<QString> previews;
  platform::report::PrintOutput* shows = nullptr;
  void preview(const platform::report::Document& doc) override;
  void previewJob(platform::report::PageJob& job) override;
  void print(const platform::report::Document& doc) override { previews.push_back(doc.name); }
};

// What a path through the windows came to: the title of the last dialog it opened, or why it
// opened none (no such button, a disabled one, nothing shown, a message instead).
struct Outcome {
  QString title;
  QString error;
  QStringList children;  // object names of the last dialog's widgets
  QStringList shown;     // those of them shown (on the page the walk ended on)
};

// "ribbon → step → step", for failure messages.
std::string describe(const char* ribbon, const std::vector<const char*>& steps);

class Run {
 public:
  explicit Run(Edition edition);
  ~Run();

  bool started() const { return started_; }
  QString lastMessage() const { return prompter_.lastText(); }
  // Every message and question shown so far.
  const Prompter& prompter() const { return prompter_; }
  // A holding with a plot and an enclosure in the register, register rows of every section,
  // codes, concepts, a supplier, a machinery entry, an expense and a production, an operator of
  // each kind with a product, a lot and a supply, a fertiliser, an alert, an agenda note.
  void seed();
  // Clicks the ribbon button `caption`, then `steps` in the windows it opens; every window is
  // closed with Escape on the way back. A step is a widget's name, clicked to open a window the
  // next steps run in, or "name>how": "next" (the click closes the window; the steps go on in
  // the next window the same action opens), "Click" or "RightClick" (opens nothing), "TabN"
  // (shows page N of a tab widget) or a key ("Down", "Ctrl+Space") pressed on the widget.
  // `inside`, when given, runs in the last window before it is closed.
  Outcome open(const QString& caption, const std::vector<const char*>& steps,
               const std::function<void(QWidget*)>& inside = {});
  // Clicks `button` of an open window and says what came of it: each window it opened (then
  // closed with Escape), preview, file question and outside program, in order; empty when
  // nothing happened. Messages are not counted: a refused field may say why.
  QStringList clickInside(QAbstractButton* button);
  // Prints what every push and tool button of every ribbon window opens, one level down.
  void discover();
  // From now on previews open in the program's own preview window, as they do for the user.
  void showPreviews();
  // The windows still shown besides the main window (none should be).
  QString leftOpen() const;

  shell::Program& program() { return *program_; }
  // The screen the program is told it runs on (a desktop's 1920x1080 unless said otherwise).
  void useScreen(QSize size) { screen_.value = size; }

 private:
  testsupport::TempDir dir_;
  Prompter prompter_;
  testsupport::RecordingSound sound_;
  testsupport::FakeClock clock_;
  testsupport::FixedScreen screen_;
  testsupport::RecordingShell shell_;
  Print print_;
  std::unique_ptr<platform::report::PrintOutput> window_;
  std::unique_ptr<shell::Program> program_;
  bool started_ = false;
  bool loggedIn_ = false;
};

}  // namespace apptest
