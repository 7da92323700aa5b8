#include <QApplication>

#include "platform/gui/qt_services.h"
#include "platform/report/painter.h"
#include "platform/shell/desktop_shell.h"
#include "platform/sound/qt_sound.h"
#include "shell/principal.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::gui::QtPrompter prompter;
  platform::sound::QtSound sound;
  platform::gui::WallClock clock;
  platform::gui::QtScreen screen;
  platform::shell::DesktopShell desktop;
  platform::report::QtPrintOutput print;
  // argv[0] as given, not the resolved executable: the name and folder it was started under
  // choose the edition and the data.
  const QString started = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
  return shell::PRINCIPAL(started, {&prompter, &sound, &clock, &screen, &desktop, &print});
}
