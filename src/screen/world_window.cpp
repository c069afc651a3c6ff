#include "screen/world_window.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/platform.h"
#include "screen/screen_mode.h"

namespace screen {

namespace {

using platform::Extended;

// Scale and unit from the extended quotient; each stored once as a double.
void compute_scales(WorldWindow& w, const Viewport& v, const platform::Fpu& fpu) {
  auto scale = [&](std::int16_t extent, double lo, double hi, double& scale_out, double& unit_out) {
    const Extended q = fpu.divide(fpu.from_integer(extent),
                                  fpu.subtract(fpu.from_double(hi), fpu.from_double(lo)));
    scale_out = fpu.to_double(q);
    unit_out = fpu.to_double(fpu.divide(fpu.from_integer(1), q));
  };
  scale(v.x_extent, w.x_min, w.x_max, w.x_scale, w.x_unit);
  scale(v.y_extent, w.y_min, w.y_max, w.y_scale, w.y_unit);
  // Rounding a product and its negation agree wherever the estimate decides
  // (never next to a half), so the orientation can sit in the scale.
  w.y_base = w.screen_orientation ? w.y_min : w.y_max;
  w.y_row_scale = w.screen_orientation ? w.y_scale : -w.y_scale;
  w.known_x_bits = WorldWindow{}.known_x_bits;
}

float world_coordinate(const platform::Fpu& fpu, double base, std::int16_t pixel,
                       std::int16_t origin, double unit, bool subtract) {
  const Extended offset = fpu.multiply(fpu.from_integer(pixel - origin), fpu.from_double(unit));
  const Extended b = fpu.from_double(base);
  return fpu.to_single(subtract ? fpu.subtract(b, offset) : fpu.add(b, offset));
}

void update_last_world_point(ScreenState& state, const platform::Fpu& fpu) {
  const auto& w = state.world_window;
  const auto& v = state.viewport;
  const bool invert = w.active && !w.screen_orientation;
  state.last_world_point.x =
      world_coordinate(fpu, w.x_min, state.last_point.x, v.origin_x, w.x_unit, false);
  state.last_world_point.y =
      invert ? world_coordinate(fpu, w.y_max, state.last_point.y, v.origin_y, w.y_unit, true)
             : world_coordinate(fpu, w.y_min, state.last_point.y, v.origin_y, w.y_unit, false);
}

// Rounds a product once to a pixel coordinate. Points this far out are never
// drawn; they are kept off the screen when narrowed to 16 bits.
template <class A>
KALDREN_ALWAYS_INLINE std::int16_t to_pixel(const A& a, typename A::Value product) {
  if (a.magnitude_above(product, a.from_double(65536))) [[unlikely]]
    return A::negative(product) ? std::int16_t{-32768} : std::int16_t{32767};
  return static_cast<std::int16_t>(a.to_integer(product));
}

template <class A>
KALDREN_ALWAYS_INLINE PixelPoint convert(const A& a, const WorldWindow& w, const Viewport& v,
                                         float x, float y) {
  if (!w.active) {
    return {static_cast<std::int16_t>(to_pixel(a, a.from_single(x)) + v.origin_x),
            static_cast<std::int16_t>(to_pixel(a, a.from_single(y)) + v.origin_y)};
  }
  const auto column = to_pixel(a, a.multiply(a.subtract(a.from_single(x), a.from_double(w.x_min)),
                                             a.from_double(w.x_scale)));
  std::int16_t row;
  if (w.screen_orientation) {
    row = to_pixel(a, a.multiply(a.subtract(a.from_single(y), a.from_double(w.y_min)),
                                 a.from_double(w.y_scale)));
  } else {
    row = static_cast<std::int16_t>(
        -to_pixel(a, a.multiply(a.subtract(a.from_single(y), a.from_double(w.y_max)),
                                a.from_double(w.y_scale))));
  }
  return {static_cast<std::int16_t>(column + v.origin_x),
          static_cast<std::int16_t>(row + v.origin_y)};
}

// Not finite: every operation checked.
PixelPoint convert_checked(const ScreenState& state, const platform::Fpu& fpu, float x, float y) {
  return convert(fpu, state.world_window, state.viewport, x, y);
}

PixelPoint convert_software(const ScreenState& state, float x, float y) {
  return convert(platform::SoftwareArithmetic{}, state.world_window, state.viewport, x, y);
}

// round((value - base) * scale), the products and the rounding as the extended
// arithmetic forms them, from doubles where they tell it. The double product
// lies within 2^-50 of it, relative (two roundings each way), so within 2^-35
// below 2^15; unless a half lies within 2^-29, or the product is out of range,
// both round to the same whole number. (The margin also covers forming the
// ends below, at magnitude 2^17.)
KALDREN_ALWAYS_INLINE bool estimated_pixel(float value, double base, double scale,
                                           std::int16_t& pixel) {
  const double product = (static_cast<double>(value) - base) * scale;
  if (!(std::fabs(product) < 32768)) return false;
  // Shifted above zero, where truncation is the floor: both ends in the same
  // (k - 1/2, k + 1/2) shifted.
  const auto low = static_cast<std::int32_t>(product + (65536.5 - 0x1p-29));
  const auto high = static_cast<std::int32_t>(product + (65536.5 + 0x1p-29));
  pixel = static_cast<std::int16_t>(low - 65536);
  return low == high;
}

KALDREN_ALWAYS_INLINE bool is_finite(float v) {
  return (platform::bit_cast<std::uint32_t>(v) & 0x7F800000u) != 0x7F800000u;
}

// The extended conversion, out of line so that the common case needs few
// registers and plotting a point saves none.
[[gnu::noinline]] PixelPoint convert_exact(const ScreenState& state, const platform::Fpu& fpu,
                                           float x, float y) {
  // Finite singles against a set window cannot fault: the unchecked chain is safe.
  if (!is_finite(x) || !is_finite(y)) return convert_checked(state, fpu, x, y);
#if KALDREN_NATIVE_EXTENDED
  if (fpu.path == platform::ArithmeticPath::hardware)
    return convert(platform::NativeArithmetic{}, state.world_window, state.viewport, x, y);
#endif
  return convert_software(state, x, y);
}

// The pixel from the estimate alone, where it tells it. A coordinate that is
// not finite gives a product that is not either, which it leaves alone.
KALDREN_ALWAYS_INLINE bool estimated_point(const ScreenState& state, float x, float y,
                                           PixelPoint& p) {
  const auto& w = state.world_window;
  const auto& v = state.viewport;
  std::int16_t column, row;
  if (!w.active || !estimated_pixel(x, w.x_min, w.x_scale, column) ||
      !estimated_pixel(y, w.y_base, w.y_row_scale, row))
    return false;
  p = {static_cast<std::int16_t>(column + v.origin_x), static_cast<std::int16_t>(row + v.origin_y)};
  return true;
}

KALDREN_ALWAYS_INLINE PixelPoint pixel_of(const ScreenState& state, const platform::Fpu& fpu,
                                          float x, float y) {
  PixelPoint p;
  if (estimated_point(state, x, y, p)) [[likely]]
    return p;
  return convert_exact(state, fpu, x, y);
}

KALDREN_ALWAYS_INLINE bool in_viewport(const Viewport& v, PixelPoint p) {
  return p.x >= v.left && p.x <= v.right && p.y >= v.top && p.y <= v.bottom;
}

// A point in every step, for whatever screen and coordinates.
[[gnu::noinline]] void plot_point_in_full(ScreenState& state, frame::Frame& frame, float x,
                                          float y) {
  state.pending_point = {0x22, x, y};
  if (!state.screen_taken) take_screen(state, frame);
  if (!in_graphics_mode(state)) frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  const std::uint8_t colour = state.foreground_colour;
  state.last_world_point = {x, y};
  const PixelPoint p = pixel_of(state, frame.host.fpu, x, y);
  state.last_point = p;
  state.pending_point.form = 0;
  if (in_viewport(state.viewport, p)) platform::write_pixel(frame.pc.video, p.x, p.y, colour);
}

}  // namespace

void reset_viewport(ScreenState& state, frame::Frame& frame) {
  auto& v = state.viewport;
  v.left = 0;
  v.top = 0;
  v.right = static_cast<std::int16_t>(state.pixel_width - 1);
  v.bottom = static_cast<std::int16_t>(state.pixel_height - 1);
  v.origin_x = v.origin_y = 0;
  v.x_extent = static_cast<std::int16_t>(v.right - v.left);
  v.y_extent = static_cast<std::int16_t>(v.bottom - v.top);
  state.last_point = {static_cast<std::int16_t>(v.left + (v.x_extent + 1) / 2),
                      static_cast<std::int16_t>(v.top + (v.y_extent + 1) / 2)};
  auto& w = state.world_window;
  if (!w.active) {
    w.x_min = 0;
    w.x_max = v.x_extent;
    w.y_min = 0;
    w.y_max = v.y_extent;
  }
  compute_scales(w, v, frame.host.fpu);
  w.active = false;  // y is not inverted while no window is set
  update_last_world_point(state, frame.host.fpu);
  w.screen_orientation = false;
}

void set_world_window(ScreenState& state, frame::Frame& frame, float x1, float y1, float x2,
                      float y2, std::uint16_t orientation) {
  take_screen(state, frame);
  auto& w = state.world_window;
  w.active = false;
  w.screen_orientation = false;
  if (!in_graphics_mode(state)) frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  w.x_min = x1;
  w.y_min = y1;
  w.x_max = x2;
  w.y_max = y2;
  if (w.x_min == w.x_max) frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  if (w.x_min > w.x_max) std::swap(w.x_min, w.x_max);
  if (w.y_min == w.y_max) frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  if (w.y_min > w.y_max) std::swap(w.y_min, w.y_max);
  w.active = true;
  if (orientation != 0) w.screen_orientation = true;
  compute_scales(w, state.viewport, frame.host.fpu);
  update_last_world_point(state, frame.host.fpu);
}

PixelPoint world_to_pixel(const ScreenState& state, const platform::Fpu& fpu, float x, float y) {
  return pixel_of(state, fpu, x, y);
}

void plot_point(ScreenState& state, frame::Frame& frame, float x, float y) {
  // On a taken graphics screen a point the estimate converts cannot fail, so
  // nothing is ever pending: the state is left as the full path leaves it.
  // The column is the last point's when x is.
  auto& w = state.world_window;
  const auto& v = state.viewport;
  if (state.screen_taken && in_graphics_mode(state) && w.active) [[likely]] {
    const auto x_bits = platform::bit_cast<std::uint32_t>(x);
    std::int16_t column, row;
    if (x_bits != w.known_x_bits && estimated_pixel(x, w.x_min, w.x_scale, column)) {
      w.known_x_bits = x_bits;
      w.known_x = static_cast<std::int16_t>(column + v.origin_x);
      w.known_x_inside = w.known_x >= v.left && w.known_x <= v.right;
    }
    if (x_bits == w.known_x_bits && estimated_pixel(y, w.y_base, w.y_row_scale, row)) [[likely]] {
      const PixelPoint p{w.known_x, static_cast<std::int16_t>(row + v.origin_y)};
      state.pending_point = {0, x, y};
      state.last_world_point = {x, y};
      state.last_point = p;
      if (w.known_x_inside && p.y >= v.top && p.y <= v.bottom)
        platform::write_pixel(frame.pc.video, p.x, p.y, state.foreground_colour);
      return;
    }
  }
  plot_point_in_full(state, frame, x, y);
}

bool plot_points_at(ScreenState& state, frame::Frame& frame, float x,
                    std::span<const ColouredPoint> points) {
  auto& video = frame.pc.video;
  const auto& w = state.world_window;
  const auto& v = state.viewport;
  constexpr std::size_t most = 8;
  std::int16_t column, rows[most];
  if (!state.screen_taken || !in_graphics_mode(state) || !w.active || points.size() > most ||
      video.pixel_log != nullptr || video.pacing != nullptr ||
      !estimated_pixel(x, w.x_min, w.x_scale, column))
    return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].colour < 0 || points[i].colour > state.max_colour ||
        !estimated_pixel(points[i].y, w.y_base, w.y_row_scale, rows[i]))
      return false;
  }
  const auto px = static_cast<std::int16_t>(column + v.origin_x);
  const bool x_inside = px >= v.left && px <= v.right;
  std::uint32_t written = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto colour = static_cast<std::uint8_t>(points[i].colour);
    const auto py = static_cast<std::int16_t>(rows[i] + v.origin_y);
    state.pending_point = {0, x, points[i].y};
    state.last_world_point = {x, points[i].y};
    state.last_point = {px, py};
    if (x_inside && py >= v.top && py <= v.bottom) {
      video.pixels[static_cast<std::size_t>(py * platform::surface_width + px)] = colour & 0x0F;
      ++written;
    }
  }
  if (!points.empty()) state.foreground_colour = static_cast<std::uint8_t>(points.back().colour);
  video.generation += written;
  return true;
}

}  // namespace screen
