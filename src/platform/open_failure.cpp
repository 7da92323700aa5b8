/*
 * Words the message for a file or web address that the desktop did not open. The wording depends
 * on the opener's exit code, or on one of the two negative codes that stand for a failed start and
 * a crash.
 */
#include "platform/open_failure.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

bool isDesktopAddress(const QString& fileOrUrl) {
  const QString s = fileOrUrl.trimmed();
  for (const char* prefix : {"http:", "https:", "mailto:", "www."})
    if (s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
  return false;
}

QString openFailureText(const QString& fileOrUrl, int code) {
  const QString given = fileOrUrl.trimmed();
  const bool address = isDesktopAddress(given);
  // A file that no longer exists is reported as not found whatever the code. For example, kCrashed
  // for a deleted file still reads "No se encuentra el archivo".
  if (!address && (code == 2 || !QFileInfo::exists(given)))
    return QStringLiteral("No se encuentra el archivo %1.").arg(QDir::toNativeSeparators(given));
  // Addresses are named as given; files are named by their absolute path.
  const QString what = address ? QStringLiteral("la dirección ") + given
                               : QStringLiteral("el archivo ") + QDir::toNativeSeparators(QFileInfo(given).absoluteFilePath());
  switch (code) {
    case kNotStarted:
      return QStringLiteral("No se ha podido pedir al escritorio que abra %1.").arg(what);
    case kCrashed:
      return QStringLiteral("El programa que debía abrir %1 se ha cerrado de forma anormal.").arg(what);
    case 3:
      return QStringLiteral("No hay ningún programa en el escritorio para abrir %1.").arg(what);
    case 5:
      return QStringLiteral("No tiene permiso para leer %1.").arg(what);
    case 4:
      return QStringLiteral("El programa del escritorio para %1 ha fallado al abrirlo.").arg(what);
    default:
      return QStringLiteral("El escritorio no ha podido abrir %1.").arg(what);
  }
}

}  // namespace platform
