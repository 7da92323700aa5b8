#pragma once
// Handing a file or address to the desktop from a window, with the failure told.
#include <QString>

#include "platform/services.h"

namespace ui {

// Hands `fileOrUrl` to the desktop. When nothing could be asked to open it (no such file, no
// opener) the stop box says so and names it, and the result is false; what goes wrong later
// (no program for the type) the desktop seam tells itself. Without a shell nothing happens.
bool openOnDesktop(const platform::Services& services, const QString& fileOrUrl);

}  // namespace ui
