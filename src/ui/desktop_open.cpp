/*
 * Asks the desktop shell to open a file or address, and shows a stop box naming it when the shell
 * refuses.
 */
#include "ui/desktop_open.h"

#include "data/locks.h"
#include "platform/open_failure.h"

namespace ui {

bool openOnDesktop(const platform::Services& services, const QString& fileOrUrl) {
  if (!services.shell) return false;
  if (services.shell->open(fileOrUrl)) return true;
  if (services.prompter)
    services.prompter->stop(platform::openFailureText(fileOrUrl, platform::kNotStarted), data::kAttentionTitle);
  return false;
}

}  // namespace ui
