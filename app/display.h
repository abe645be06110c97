// Whether the comparison viewer can be shown at all.
//
// VTK's X window aborts the whole process when no display can be opened, which
// would lose the smoothed model, so the results step asks first.
#ifndef VELMORA_DISPLAY_H
#define VELMORA_DISPLAY_H

#include <string>

// Tries to open (and closes again) the display named by DISPLAY.
// @param[out] reason  when none can be opened, why, for the user
// @return true when a window can be shown
bool DisplayAvailable(std::string& reason);

#endif
