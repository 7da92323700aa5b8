#pragma once
#include <QString>

namespace register_output {
// A self-closing message: shown with `title` and `text` for `ms` milliseconds, then gone.
// Without a widget application (batch runs) nothing is shown.
void showWaitBox(const QString& title, const QString& text, int ms);
}  // namespace register_output
