#pragma once

#include "frame/frame.h"
#include "screen/arguments.h"
#include "screen/screen_state.h"

namespace screen {

// Arguments: mode, colour switch, active page, visual page.
void set_screen_mode(ScreenState& state, frame::Frame& frame, Arguments arguments);
// Arguments: foreground, background.
void set_colour(ScreenState& state, frame::Frame& frame, Arguments arguments);
void take_screen(ScreenState& state, frame::Frame& frame);

// Start-up slot and termination slot of the display.
void capture_display(ScreenState& state, frame::Frame& frame);
void restore_display(ScreenState& state, frame::Frame& frame);

// Row 25 as the function-key label line shows it (labels or blanks).
void refresh_bottom_row(ScreenState& state, frame::Frame& frame);

inline bool in_graphics_mode(const ScreenState& state) {
  return state.pixel_width != 0;
}

}  // namespace screen
