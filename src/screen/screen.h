// The graphics screen: what the upper folders include. The display state
// of a run and the statements that change it, on the stand-in's video adapter.
//   screen_state.h       ScreenState, the one record of display state
//   screen_mode.h/.cpp   the screen and colour statements; screen mode <-> BIOS mode
//   display_capture.cpp  the display found at start (a start-up slot), given back at the end
//   mode_descriptor.h    what a screen mode is; mode 7
//   world_window.h/.cpp  the world window and viewport; plotting a point
//   arguments.h          the statements' optional 16-bit arguments
#pragma once

#include "screen/arguments.h"
#include "screen/mode_descriptor.h"
#include "screen/screen_mode.h"
#include "screen/screen_state.h"
#include "screen/world_window.h"
