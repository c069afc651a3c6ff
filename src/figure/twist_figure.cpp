#include "figure/twist_figure.h"

#include <bit>

#include "figure/call_sites.h"
#include "figure/sine_cosine.h"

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
Extended checked(frame::Frame& frame, std::uint16_t call_site, F&& trig) {
  frame.call_site = call_site;
  try {
    return trig();
  } catch (const TrigArgumentError&) {
    frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  }
}

}  // namespace

void draw_twist_figure(screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v) {
  const platform::Fpu& fpu = frame.host.fpu;
  const Extended two = fpu.from_single(divisor_two);
  const Extended fifteen = fpu.from_single(radius);

  v.half_twists = fpu.to_single(fpu.divide(fpu.from_single(v.twist_count), two));
  v.angle = angle_start;
  while (!(v.angle > angle_limit)) {
    const Extended phase = fpu.multiply(fpu.from_single(v.half_twists), fpu.from_single(v.angle));
    const Extended c = checked(frame, call_sites::figure_phase_cosine, [&] { return cosine(fpu, phase); });
    const Extended s = checked(frame, call_sites::figure_phase_sine, [&] { return sine(fpu, phase); });
    v.band_angle = fpu.to_single(fpu.subtract(fpu.divide(c, two), s));
    const Extended ca = checked(frame, call_sites::figure_angle_cosine,
                                [&] { return cosine(fpu, fpu.from_single(v.angle)); });
    v.point_x = fpu.to_single(fpu.multiply(ca, fifteen));
    const Extended sb = checked(frame, call_sites::figure_band_sine,
                                [&] { return sine(fpu, fpu.from_single(v.band_angle)); });
    v.point_y = fpu.to_single(fpu.multiply(sb, fifteen));

    const Extended point_y = fpu.from_single(v.point_y);
    for (v.band_scale = band_start; !(v.band_scale > band_limit);
         v.band_scale = fpu.to_single(fpu.add(fpu.from_single(v.band_scale), fpu.from_single(band_step)))) {
      v.colour_counter = fpu.to_single(fpu.add(fpu.from_single(v.colour_counter), fpu.from_single(colour_step)));
      if (v.colour_counter > last_colour) v.colour_counter = colour_step;
      frame.call_site = call_sites::figure_colour;
      screen::set_colour(state, frame,
                         {static_cast<std::int16_t>(fpu.to_integer(fpu.from_single(v.colour_counter)))});
      frame.call_site = call_sites::figure_plot;
      screen::plot_point(state, frame, v.point_x,
                         fpu.to_single(fpu.multiply(point_y, fpu.from_single(v.band_scale))));
    }
    v.angle = fpu.to_single(fpu.add(fpu.from_single(v.angle), fpu.from_single(angle_step)));
  }
}

}  // namespace figure
