// World coordinates on the graphics screen: the window, the viewport, points.
#pragma once

#include <cstdint>
#include <span>

#include "frame/frame.h"
#include "screen/screen_state.h"

namespace screen {

// The mode-change routine: viewport to the whole screen, window off.
void reset_viewport(ScreenState& state, frame::Frame& frame);
void set_world_window(ScreenState& state, frame::Frame& frame, float x1, float y1, float x2,
                      float y2, std::uint16_t orientation);
// One point in world coordinates, in foreground_colour.
void plot_point(ScreenState& state, frame::Frame& frame, float x, float y);

// A foreground colour for set_foreground, then a point at y for plot_point.
struct ColouredPoint {
  std::int16_t colour;
  float y;
};
// Points at one x, each after its colour, as the figure plots a turn of its
// band: either all of them, leaving the state as those calls one by one would
// (the generation bumped once, as no front end looks in between), or, false,
// none and nothing changed, where any would need more than their common case
// (the screen not taken, a colour out of range, a coordinate the estimate
// cannot convert, a pixel log or pacing to serve).
bool plot_points_at(ScreenState& state, frame::Frame& frame, float x,
                    std::span<const ColouredPoint> points);

// World to pixel, as plot_point converts (exposed for tests).
PixelPoint world_to_pixel(const ScreenState& state, const platform::Fpu& fpu, float x, float y);

}  // namespace screen
