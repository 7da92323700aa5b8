#pragma once
// The desktop as the program's Shell seam: files and web or mail addresses open with the
// desktop's handler, documents print through the system's print command, programs start with
// an argument list (never through a command shell).
#include <QUrl>
#include <memory>
#include <optional>

#include "platform/open_failure.h"
#include "platform/services.h"

class QObject;

namespace platform::shell {

// What open() hands to the desktop: an existing file as a file URL, an address with the scheme
// http, https or mailto (any case; "www." gets "http://"), nothing for anything else.
std::optional<QUrl> desktopTarget(const QString& fileOrUrl);

class DesktopShell : public Shell {
 public:
  // `prompter` (when set) tells what goes wrong after open() has returned: the opener runs on
  // its own, so a file type with no program shows a message instead of nothing. `opener` is the
  // desktop's open command, found on PATH (not used on Windows).
  explicit DesktopShell(Prompter* prompter = nullptr, QString opener = QStringLiteral("xdg-open"));
  ~DesktopShell() override;
  // False when the target is no existing file or usable address, or the opener cannot start.
  bool open(const QString& fileOrUrl) override;
  bool print(const QString& file) override;
  bool start(const QString& program, const QStringList& args) override;

 private:
  Prompter* prompter_;
  QString opener_;
  // Late reports go through this: once the shell has gone they go nowhere.
  std::unique_ptr<QObject> guard_;
};

}  // namespace platform::shell
