#include "figure/twist_figure.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <type_traits>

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

// The sine and cosine on A's values: inline on the two unchecked arithmetics, the
// out-of-line ones on the checked. Each gets the argument as a value of A and the
// single or singles it came from, whose exact value the reduction needs as bits.
template <class A>
constexpr bool kInlineTrig = !std::is_same_v<A, platform::CheckedArithmetic>;

template <class A>
trig::Pair<A> phase_sine_cosine(const platform::Fpu& fpu, typename A::Value phase,
                                float half_twists, float angle) {
  if constexpr (kInlineTrig<A>) {
    // The product of two singles is exact in extended, so the software product
    // gives its bits without reading them back from A.
    using S = platform::SoftwareArithmetic;
    const S::Value bits = S::multiply(S::from_single(half_twists), S::from_single(angle));
    return trig::evaluate<A>(true, true, phase, bits);
  } else {
    const SineCosine r = sine_cosine(fpu, phase);
    return {r.sine, r.cosine};
  }
}

template <class A>
typename A::Value single_cosine(const platform::Fpu& fpu, typename A::Value x, float single) {
  if constexpr (kInlineTrig<A>) {
    return trig::evaluate<A>(false, true, x, platform::SoftwareArithmetic::from_single(single))
        .cosine;
  } else {
    return cosine(fpu, x);
  }
}

template <class A>
typename A::Value single_sine(const platform::Fpu& fpu, typename A::Value x, float single) {
  if constexpr (kInlineTrig<A>) {
    // Both forms, so that which one the octant needs takes no branch.
    return trig::evaluate<A>(true, true, x, platform::SoftwareArithmetic::from_single(single)).sine;
  } else {
    return sine(fpu, x);
  }
}

// v / 2: on the unchecked arithmetics exact, as a scaling.
template <class A>
typename A::Value half_of(const A& a, typename A::Value v, typename A::Value two) {
  if constexpr (kInlineTrig<A>) {
    (void)a;
    (void)two;
    return A::template scaled<-1>(v);
  } else {
    return a.divide(v, two);
  }
}

// The band's inner loop runs over the same scales at every angle.
struct BandScales {
  std::array<float, 8> scale{};
  std::size_t count = 0;
  float after = 0;  // the first scale past the limit, left in the variable
};

template <class A>
BandScales band_scales(const A& a) {
  BandScales b;
  float scale = band_start;
  // Five scales with these constants.
  for (; !(scale > band_limit) && b.count < b.scale.size();
       scale = a.to_single(a.add(a.from_single(scale), a.from_single(band_step))))
    b.scale[b.count++] = scale;
  b.after = scale;
  return b;
}

// The figure's statements on arithmetic a: values stay in a's form within a
// statement and are rounded to single where the program stores them.
template <class A>
void draw(const A& a, screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v) {
  const platform::Fpu& fpu = frame.host.fpu;
  const auto two = a.from_single(divisor_two);
  const auto fifteen = a.from_single(radius);

  v.half_twists = a.to_single(a.divide(a.from_single(v.twist_count), two));
  const float half_twists = v.half_twists;
  const auto half_twists_value = a.from_single(half_twists);
  const BandScales bands = band_scales(a);
  const auto colour_step_value = a.from_single(colour_step);
  v.angle = angle_start;
  while (!(v.angle > angle_limit)) {
    const float angle = v.angle;
    const auto angle_value = a.from_single(angle);
    // The cosine first, held while the sine is evaluated; both share one reduction.
    const trig::Pair<A> p = checked(frame, call_sites::figure_phase_cosine, [&] {
      return phase_sine_cosine<A>(fpu, a.multiply(half_twists_value, angle_value), half_twists,
                                  angle);
    });
    const float band_angle = a.to_single(a.subtract(half_of(a, p.cosine, two), p.sine));
    v.band_angle = band_angle;
    const auto ca = checked(frame, call_sites::figure_angle_cosine,
                            [&] { return single_cosine<A>(fpu, angle_value, angle); });
    const float point_x = a.to_single(a.multiply(ca, fifteen));
    v.point_x = point_x;
    const auto sb = checked(frame, call_sites::figure_band_sine, [&] {
      return single_sine<A>(fpu, a.from_single(band_angle), band_angle);
    });
    const float point_y = a.to_single(a.multiply(sb, fifteen));
    v.point_y = point_y;

    const auto point_y_value = a.from_single(point_y);
    for (std::size_t i = 0; i < bands.count; ++i) {
      const float band_scale = bands.scale[i];
      v.band_scale = band_scale;
      v.colour_counter = a.to_single(a.add(a.from_single(v.colour_counter), colour_step_value));
      if (v.colour_counter > last_colour) v.colour_counter = colour_step;
      frame.call_site = call_sites::figure_colour;
      screen::set_colour(state, frame,
                         {static_cast<std::int16_t>(a.to_integer(a.from_single(v.colour_counter)))});
      frame.call_site = call_sites::figure_plot;
      screen::plot_point(state, frame, point_x,
                         a.to_single(a.multiply(point_y_value, a.from_single(band_scale))));
    }
    v.band_scale = bands.after;
    v.angle = a.to_single(a.add(angle_value, a.from_single(angle_step)));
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
