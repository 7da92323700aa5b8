#pragma once
// The seams (prompts, sounds, clock, screen) as the widgets reach them, which forms make without
// a store to ask. The program sets them once, to the ones it gives the store; tests set their
// fakes. Unset ones follow platform/services.h: a widget skips a seam nobody wired.
// (Not named ui_services.h: the build takes every ui_*.h include for a Designer form.)
#include "platform/services.h"

namespace ui {

inline platform::Services& services() {
  static platform::Services current;
  return current;
}

inline void setServices(const platform::Services& s) { services() = s; }

}  // namespace ui
