#pragma once
// The desktop as the program's Shell seam: files and web or mail addresses open with the
// desktop's handler, documents print through the system's print command, programs start with
// an argument list (never through a command shell).
#include <QUrl>
#include <optional>

#include "platform/services.h"

namespace platform::shell {

// What open() hands to the desktop: an existing file as a file URL, an address with the scheme
// http, https or mailto (any case; "www." gets "http://"), nothing for anything else.
std::optional<QUrl> desktopTarget(const QString& fileOrUrl);

class DesktopShell : public Shell {
 public:
  bool open(const QString& fileOrUrl) override;
  bool print(const QString& file) override;
  bool start(const QString& program, const QStringList& args) override;
};

}  // namespace platform::shell
