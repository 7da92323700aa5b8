#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/event_guard.h"
#include "platform/gui/qt_services.h"
#include "platform/gui/spanish_qt.h"
#include "platform/report/painter.h"
#include "platform/shell/desktop_shell.h"
#include "platform/sound/qt_sound.h"
#include "shell/principal.h"

namespace {

const char* const kNoGraphicalSession =
    "El programa necesita una sesión gráfica (escritorio) y no la encuentra: inícielo desde el escritorio "
    "o indique la pantalla en la variable DISPLAY.";

// Qt ends a program it cannot show windows for with its own messages and an abort. Before the
// application exists, no display means the one line above and a plain exit.
bool platformNeedsDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  return platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
}

bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }

// While the application starts, a display named but not reachable makes Qt stop with a fatal
// message: it becomes the same line and exit code.
void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", kNoGraphicalSession);
    std::_Exit(2);
  }
  if (type == QtCriticalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  if (platformNeedsDisplay() && !hasDisplay()) {
    std::fprintf(stderr, "%s\n", kNoGraphicalSession);
    return 2;
  }
  QtMessageHandler previous = qInstallMessageHandler(startupMessages);
  platform::gui::GuardedApplication app(argc, argv);
  qInstallMessageHandler(previous);
  platform::gui::installSpanishQtTranslations(app);

  platform::gui::QtPrompter prompter;
  platform::sound::QtSound sound;
  platform::gui::WallClock clock;
  platform::gui::QtScreen screen;
  platform::shell::DesktopShell desktop(&prompter);
  platform::report::QtPrintOutput print(&prompter);
  app.setPrompter(&prompter);
  // argv[0] as given, not the resolved executable: the name and folder it was started under
  // choose the edition and the data.
  const QString started = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
  return shell::PRINCIPAL(started, {&prompter, &sound, &clock, &screen, &desktop, &print});
}
