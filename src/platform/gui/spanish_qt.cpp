#include "platform/gui/spanish_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform::gui {

bool installSpanishQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  const QLocale spanish(QLocale::Spanish, QLocale::Spain);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // "qt" gathers qtbase and the other modules the system has translated; qtbase alone where
  // the gathering file is missing.
  if (translator->load(spanish, QStringLiteral("qt"), QStringLiteral("_"), folder) ||
      translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    app.installTranslator(translator);
    return true;
  }
  delete translator;
  return false;
}

}  // namespace platform::gui
