/*
 * Picks a whole-number scale from the room left inside the decorations, then centres the framed
 * window along each axis and returns the inside's corner and size. Sums are made in 64 bits, and
 * the corner is narrowed to int last.
 */
#include "frontends/window/placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace frontends {

namespace {

// One side: where the inside starts along it, the frame centred in the room
// or, where it is larger, at the start.
std::int64_t inside_start(std::int64_t start, std::int64_t room, std::int64_t size,
                          std::int64_t before, std::int64_t after) {
  return start + std::max<std::int64_t>(0, (room - (before + size + after)) / 2) + before;
}

int clamped(std::int64_t value, int size) {
  // The upper bound leaves room for size, so adding the width or height to the corner cannot
  // overflow an int.
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max() - size));
}

}  // namespace

std::optional<ScreenArea> place_window(const ScreenArea& usable, const Decorations& frame) {
  if (usable.width <= 0 || usable.height <= 0) return std::nullopt;
  const std::int64_t across = std::int64_t{frame.left} + frame.right;
  const std::int64_t down = std::int64_t{frame.top} + frame.bottom;
  // One bad side discards all four.
  const bool believed = frame.top >= 0 && frame.left >= 0 && frame.bottom >= 0 &&
                        frame.right >= 0 && across < usable.width && down < usable.height;
  const Decorations d = believed ? frame : Decorations{};

  // The tighter axis decides: 1920x1080 with only a 30-pixel top gives min(6, 4) = 4, cut to 3
  // below; 0 would become 1.
  const std::int64_t fits =
      std::min((usable.width - std::int64_t{d.left} - d.right) / smallest_width,
               (usable.height - std::int64_t{d.top} - d.bottom) / smallest_height);
  const int scale = static_cast<int>(std::clamp<std::int64_t>(fits, 1, largest_scale));
  const int width = smallest_width * scale;
  const int height = smallest_height * scale;
  // In that example x is 480 and y is 165 + 30 = 195.
  return ScreenArea{clamped(inside_start(usable.x, usable.width, width, d.left, d.right), width),
                    clamped(inside_start(usable.y, usable.height, height, d.top, d.bottom), height),
                    width, height};
}

}  // namespace frontends
