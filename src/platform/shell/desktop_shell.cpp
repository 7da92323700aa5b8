#include "platform/shell/desktop_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace platform::shell {

// Returns nothing for blank input, a malformed link, a link without an address or host, or a path
// that does not exist; relative paths are made absolute against the current directory.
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

DesktopShell::DesktopShell(Prompter* prompter, QString opener)
    : prompter_(prompter), opener_(std::move(opener)), guard_(std::make_unique<QObject>()) {}

DesktopShell::~DesktopShell() = default;

bool DesktopShell::open(const QString& fileOrUrl) {
  const auto target = desktopTarget(fileOrUrl);
  if (!target) return false;
#if defined(_WIN32) || defined(__APPLE__)
  return QDesktopServices::openUrl(*target);
#else
  // The opener's own answer tells a type with no program; the desktop services of the kit
  // would only tell that it started.
  const QString exe = QStandardPaths::findExecutable(opener_);
  if (exe.isEmpty()) return false;
  // Local files are passed as plain paths; other links are passed fully encoded.
  const QString argument = target->isLocalFile() ? target->toLocalFile() : target->toString(QUrl::FullyEncoded);
  // Not parented and never waited for: the opener may run the viewer until it is closed, and
  // a viewer must outlive this program.
  auto* p = new QProcess;
  p->setProgram(exe);
  p->setArguments({argument});
  p->setStandardInputFile(QProcess::nullDevice());
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
  if (prompter_) {
    Prompter* prompter = prompter_;
    const QString shown = fileOrUrl.trimmed();
    // guard_ is the connection's context, so the connection ends when the shell is destroyed and a
    // late exit never reaches a prompter of a shell that is gone.
    QObject::connect(p, &QProcess::finished, guard_.get(), [prompter, shown](int code, QProcess::ExitStatus status) {
      if (status == QProcess::NormalExit && code == 0) return;
      // A crash reports kCrashed in place of an exit code.
      prompter->stop(openFailureText(shown, status == QProcess::NormalExit ? code : kCrashed),
                     QStringLiteral("¡¡¡ Atención !!!"));
    });
  }
  p->start();
  // A process that has not started within five seconds never emits finished, so it is disconnected
  // and deleted here.
  if (!p->waitForStarted(5000)) {
    p->disconnect();
    delete p;
    return false;
  }
  return true;
#endif
}

bool DesktopShell::print(const QString& file) {
  const QFileInfo info(file);
  if (!info.isFile()) return false;
#ifdef _WIN32
  const std::wstring path = QDir::toNativeSeparators(info.absoluteFilePath()).toStdWString();
  // ShellExecuteW returns a value above 32 on success.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"print", path.c_str(), nullptr, nullptr, SW_HIDE)) > 32;
#else
  // Success means only that lp started, not that the job printed.
  return QProcess::startDetached(QStringLiteral("lp"), {info.absoluteFilePath()});
#endif
}

bool DesktopShell::start(const QString& program, const QStringList& args) {
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, args);
}

}  // namespace platform::shell
