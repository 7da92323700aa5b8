#pragma once
// PRINCIPAL: the run of the program from the name it was started under to the end of the main
// window, and SALIDA, the exit handler. The services are handed in, so a test can start the
// whole program on scripted prompts and a stand-in login.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/services.h"
#include "shell/edition.h"
#include "shell/settings.h"

namespace data {
class Store;
}
namespace platform::gui {
class HotKeys;
class ScreenFit;
}
namespace ui {
class TCalc;
}

namespace shell {

class MainWindow;
enum class Command;

// Shown in the message bar, with a busy cursor, while the word processor starts (up to a minute).
inline const QString kWordProcessorStarting =
    QStringLiteral("Iniciando el procesador de textos; su ventana puede tardar un poco en aparecer...");
inline constexpr int kWordProcessorWaitMs = 60000;

struct ProgramOptions {
  QString argv0;          // the name the program was started under
  QString workingFolder;  // the folder argv0 is relative to
  QString searchPath;     // where a bare argv0 was found (PATH)
  platform::Services services;
  // The login (ACCESO unless a test stands in for it).
  std::function<bool(data::Store&, QWidget*)> login;
  int splashMs = 3000;
};

// Erases the temporary PDF output of earlier runs: every file of `folder` whose name matches
// "salida*.pdf" in any case. Returns how many were erased.
int eraseOutputPdfs(const QString& folder);

class Program : public QObject {
  Q_OBJECT
 public:
  explicit Program(ProgramOptions options);
  ~Program() override;

  // Steps up to the built main window: edition, settings, hot keys, output PDFs erased, the data
  // store started (fresh installations reorganised and told where the help is), the entry
  // backup, the splash, the main window. False when the program must end (a refused name, a
  // data folder that cannot be used), after its message; nothing is touched for a refused name.
  bool start();
  // Shows the main window; once it has shown, the login, then today's alerts.
  void show();
  // SALIDA: the exit question; on Yes the access-log row, the exit backup, the tables closed and
  // the resource library released. True when the program may end.
  bool SALIDA();
  // Runs one ribbon command (what a click on its button does).
  void run(Command command);

  bool ended() const { return ended_; }
  bool loggedIn() const;
  const QString& folder() const { return folder_; }
  const std::optional<Edition>& edition() const { return edition_; }
  const InstallationSettings& settings() const { return settings_; }
  data::Store* store() const { return store_.get(); }
  MainWindow* window() const { return window_.get(); }
  platform::gui::HotKeys* hotKeys() const { return hotKeys_.get(); }

 signals:
  // The program has ended; the caller leaves its event loop.
  void finished();

 private:
  void bindHotKeys();
  void afterShown();
  void finish();
  void openHelp();
  void startWordProcessor();
  void printerSetup();
  void about();
  platform::Prompter* prompter() const { return options_.services.prompter; }

  ProgramOptions options_;
  QString folder_;
  std::optional<Edition> edition_;
  InstallationSettings settings_;
  std::unique_ptr<data::Store> store_;
  std::unique_ptr<platform::gui::HotKeys> hotKeys_;
  std::unique_ptr<platform::gui::ScreenFit> screenFit_;
  std::unique_ptr<ui::TCalc> tape_;  // OCALC
  std::unique_ptr<MainWindow> window_;
  bool started_ = false;
  bool ended_ = false;
};

// The program as the executable runs it: the desktop's services, the event loop until the
// program ends. Returns the exit code.
int PRINCIPAL(const QString& argv0, const platform::Services& services);

}  // namespace shell
