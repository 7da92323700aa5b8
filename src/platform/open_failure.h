#pragma once
// The one wording of a file or address that the desktop did not open, shared by the desktop
// seam (what goes wrong after the opener has started) and the windows (what could not start).
#include <QString>

namespace platform {

// `code` is the desktop opener's exit code (2 no such file, 3 no program for the type, 4 the
// program failed, 5 not readable), kNotStarted when nothing could be asked to open it,
// kCrashed when the opener ended abnormally.
inline constexpr int kNotStarted = -1;
inline constexpr int kCrashed = -2;

// True for what is opened as an address (http:, https:, mailto:, "www."), not as a file.
bool isDesktopAddress(const QString& fileOrUrl);

// Why `fileOrUrl` did not open, naming it (Spanish).
QString openFailureText(const QString& fileOrUrl, int code);

}  // namespace platform
