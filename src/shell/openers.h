#pragma once
// The windows every layer opens through ui/openers.h, filled at start.

namespace shell {

// Fills every window opener of ui/openers.h: the maintenance browser and each subsystem's windows.
void registerOpeners();

}  // namespace shell
