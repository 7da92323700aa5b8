#include "platform/gui/event_guard.h"

#include <cstdio>
#include <exception>

#include "platform/services.h"

namespace platform::gui {

namespace {
const QString kTitle = QStringLiteral("¡¡¡ Atención !!!");
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString GuardedApplication::message(const QString& what) {
  return QStringLiteral("No se ha podido completar la operación:\n\n%1\n\n"
                        "El programa sigue en marcha; lo que no se había guardado antes de este "
                        "aviso puede tener que hacerse de nuevo.")
      .arg(what);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    report(QString::fromUtf8(e.what()));
  } catch (...) {
    report(QStringLiteral("Error inesperado."));
  }
  return false;
}

void GuardedApplication::report(const QString& what) {
  ++caught_;
  std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
  // An error while the message itself is up (its own event loop runs) only goes to stderr:
  // a second box over the first would not help anybody.
  if (!prompter_ || reporting_) return;
  reporting_ = true;
  try {
    prompter_->stop(message(what), kTitle);
  } catch (...) {
    // the message could not be shown; stderr has it
  }
  reporting_ = false;
}

}  // namespace platform::gui
