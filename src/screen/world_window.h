// World coordinates on the graphics screen: the window, the viewport, points.
#pragma once

#include "frame/frame.h"
#include "screen/screen_state.h"

namespace screen {

// The mode-change routine: viewport to the whole screen, window off.
void reset_viewport(ScreenState& state, frame::Frame& frame);
void set_world_window(ScreenState& state, frame::Frame& frame, float x1, float y1, float x2,
                      float y2, std::uint16_t orientation);
// One point in world coordinates, in foreground_colour.
void plot_point(ScreenState& state, frame::Frame& frame, float x, float y);

// World to pixel, as plot_point converts (exposed for tests).
PixelPoint world_to_pixel(const ScreenState& state, const platform::Fpu& fpu, float x, float y);

}  // namespace screen
