#pragma once
// The seams (prompts, sounds, clock, screen) as the widgets reach them. The program sets them
// once before any window opens; tests set their fakes. A seam left unset is simply skipped:
// a widget never fails because nobody wired a sound card.
// (Not named ui_services.h: the build takes every ui_*.h include for a Designer form.)
#include "platform/services.h"

namespace ui {

inline platform::Services& services() {
  static platform::Services current;
  return current;
}

inline void setServices(const platform::Services& s) { services() = s; }

}  // namespace ui
