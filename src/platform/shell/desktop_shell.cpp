#include "platform/shell/desktop_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace platform::shell {

std::optional<QUrl> desktopTarget(const QString& fileOrUrl) {
  const QString s = fileOrUrl.trimmed();
  if (s.isEmpty()) return std::nullopt;
  static const char* const schemes[] = {"http:", "https:", "mailto:"};
  for (const char* scheme : schemes) {
    if (s.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
      QUrl url(s, QUrl::TolerantMode);
      if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
      // mailto needs an address; http(s) needs a host.
      if (url.scheme() == QLatin1String("mailto") ? url.path().isEmpty() : url.host().isEmpty()) return std::nullopt;
      return url;
    }
  }
  if (s.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
    QUrl url(QStringLiteral("http://") + s, QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty()) return url;
    return std::nullopt;
  }
  const QFileInfo file(s);
  if (file.exists()) return QUrl::fromLocalFile(file.absoluteFilePath());
  return std::nullopt;
}

bool DesktopShell::open(const QString& fileOrUrl) {
  const auto target = desktopTarget(fileOrUrl);
  return target && QDesktopServices::openUrl(*target);
}

bool DesktopShell::print(const QString& file) {
  const QFileInfo info(file);
  if (!info.isFile()) return false;
#ifdef _WIN32
  const std::wstring path = QDir::toNativeSeparators(info.absoluteFilePath()).toStdWString();
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"print", path.c_str(), nullptr, nullptr, SW_HIDE)) > 32;
#else
  return QProcess::startDetached(QStringLiteral("lp"), {info.absoluteFilePath()});
#endif
}

bool DesktopShell::start(const QString& program, const QStringList& args) {
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, args);
}

}  // namespace platform::shell
