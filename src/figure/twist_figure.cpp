#include "figure/twist_figure.h"

#include <bit>
#include <cmath>

#include "figure/call_sites.h"
#include "figure/sine_cosine.h"
#include "platform/extended_arithmetic.h"

namespace figure {

namespace {

using platform::Extended;

constexpr float single(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr float divisor_two = single(0x40000000);
constexpr float angle_start = single(0xC049205C);   // -3.1426
constexpr float angle_limit = single(0x40490FE9);   // 3.141596, not pi
constexpr float angle_step = single(0x3A102DE0);    // 0.00055
constexpr float radius = single(0x41700000);        // 15
constexpr float band_start = single(0x3F333333);    // 0.7
constexpr float band_limit = single(0x3F800000);    // 1
constexpr float band_step = single(0x3D8F5C29);     // 0.07
constexpr float colour_step = single(0x3F800000);   // 1
constexpr float last_colour = single(0x41700000);   // 15

template <class F>
auto checked(frame::Frame& frame, std::uint16_t call_site, F&& trig) {
  frame.call_site = call_site;
  try {
    return trig();
  } catch (const TrigArgumentError&) {
    frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  }
}

// The figure's statements on arithmetic a: values stay in a's form within a
// statement and are rounded to single where the program stores them.
template <class A>
void draw(const A& a, screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v) {
  const platform::Fpu& fpu = frame.host.fpu;
  const auto two = a.from_single(divisor_two);
  const auto fifteen = a.from_single(radius);

  v.half_twists = a.to_single(a.divide(a.from_single(v.twist_count), two));
  v.angle = angle_start;
  while (!(v.angle > angle_limit)) {
    const Extended phase =
        A::store(a.multiply(a.from_single(v.half_twists), a.from_single(v.angle)));
    // The cosine first, held while the sine is evaluated; both share one reduction.
    const SineCosine p =
        checked(frame, call_sites::figure_phase_cosine, [&] { return sine_cosine(fpu, phase); });
    v.band_angle = a.to_single(a.subtract(a.divide(A::load(p.cosine), two), A::load(p.sine)));
    const Extended ca = checked(frame, call_sites::figure_angle_cosine,
                                [&] { return cosine(fpu, A::store(a.from_single(v.angle))); });
    v.point_x = a.to_single(a.multiply(A::load(ca), fifteen));
    const Extended sb = checked(frame, call_sites::figure_band_sine,
                                [&] { return sine(fpu, A::store(a.from_single(v.band_angle))); });
    v.point_y = a.to_single(a.multiply(A::load(sb), fifteen));

    const auto point_y = a.from_single(v.point_y);
    for (v.band_scale = band_start; !(v.band_scale > band_limit);
         v.band_scale = a.to_single(a.add(a.from_single(v.band_scale), a.from_single(band_step)))) {
      v.colour_counter = a.to_single(a.add(a.from_single(v.colour_counter), a.from_single(colour_step)));
      if (v.colour_counter > last_colour) v.colour_counter = colour_step;
      frame.call_site = call_sites::figure_colour;
      screen::set_colour(state, frame,
                         {static_cast<std::int16_t>(a.to_integer(a.from_single(v.colour_counter)))});
      frame.call_site = call_sites::figure_plot;
      screen::plot_point(state, frame, v.point_x,
                         a.to_single(a.multiply(point_y, a.from_single(v.band_scale))));
    }
    v.angle = a.to_single(a.add(a.from_single(v.angle), a.from_single(angle_step)));
  }
}

}  // namespace

void draw_twist_figure(screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v) {
  // Below this every value of the figure is a normal number well inside the
  // range, so the unchecked arithmetic cannot miss a fault; anything else
  // (which fails at the first cosine) takes the checked path.
  if (std::isfinite(v.twist_count) && std::fabs(v.twist_count) < 0x1p31f) {
    platform::with_arithmetic(frame.host.fpu, [&](auto a) { draw(a, state, frame, v); });
  } else {
    draw(platform::CheckedArithmetic{&frame.host.fpu}, state, frame, v);
  }
}

}  // namespace figure
