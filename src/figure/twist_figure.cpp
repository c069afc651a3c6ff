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

constexpr float single(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

constexpr float divisor_two = single(0x40000000);
constexpr float angle_start = single(0xC049205C);  // -3.1426
constexpr float angle_limit = single(0x40490FE9);  // 3.141596, not pi
constexpr float angle_step = single(0x3A102DE0);   // 0.00055
constexpr float radius = single(0x41700000);       // 15
constexpr float band_start = single(0x3F333333);   // 0.7
constexpr float band_limit = single(0x3F800000);   // 1
constexpr float band_step = single(0x3D8F5C29);    // 0.07
constexpr float colour_step = single(0x3F800000);  // 1
constexpr float last_colour = single(0x41700000);  // 15

template <class A>
constexpr bool kUnchecked = !std::is_same_v<A, platform::CheckedArithmetic>;

// The three trig statements of an angle, as functions of the singles they read.
//
// On the unchecked arithmetics the sine and cosine are inline, each given the
// argument as a value of A and the single or singles it came from, whose exact
// value the reduction needs as bits. What the statements do with a result is
// folded into the result's sign: cos x / 2 - sin x and 15 sin x multiply each
// form of the reduced angle once, by a factor whose sign is the result's, which
// is the same as multiplying the signed result (the halving is exact). On the
// checked arithmetic the out-of-line functions, as the statements are written.
template <class A>
struct AngleStatements {
  using Value = typename A::Value;
  using S = platform::SoftwareArithmetic;
  const A& a;
  const platform::Fpu& fpu;
  Value two, fifteen, half_twists_value;
  float half_twists;
  S::Value half_twists_bits;

  // The cosine first, held while the sine is evaluated; both share one reduction.
  float band_angle(float angle) const {
    const Value phase = a.multiply(half_twists_value, a.from_single(angle));
    if constexpr (kUnchecked<A>) {
      // The product of two singles is exact in extended, so the software product
      // gives its bits without reading them back from A.
      const trig::Forms<A> f =
          trig::forms<A>(true, true, phase, S::multiply(half_twists_bits, S::from_single(angle)));
      const float half_cosine = f.cosine_negative ? -0.5f : 0.5f;
      const float minus_sine = f.sine_negative ? 1.0f : -1.0f;
      return a.to_single(
          a.add(a.multiply(f.of_high.cosine, a.from_single(f.swapped ? minus_sine : half_cosine)),
                a.multiply(f.of_high.sine, a.from_single(f.swapped ? half_cosine : minus_sine))));
    } else {
      const SineCosine p = sine_cosine(fpu, phase);
      return a.to_single(a.subtract(a.divide(p.cosine, two), p.sine));
    }
  }
  float point_x(float angle) const {
    const Value x = a.from_single(angle);
    if constexpr (kUnchecked<A>) {
      const trig::Forms<A> f = trig::forms<A>(false, true, x, S::from_single(angle));
      return a.to_single(a.multiply(f.form, a.from_single(f.cosine_negative ? -radius : radius)));
    } else {
      return a.to_single(a.multiply(cosine(fpu, x), fifteen));
    }
  }
  float point_y(float band_angle) const {
    const Value x = a.from_single(band_angle);
    if constexpr (kUnchecked<A>) {
      // Both forms, so that which one the octant needs takes no branch.
      const trig::Forms<A> f = trig::forms<A>(true, true, x, S::from_single(band_angle));
      return a.to_single(a.multiply(A::select(f.swapped, f.of_high.cosine, f.of_high.sine),
                                    a.from_single(f.sine_negative ? -radius : radius)));
    } else {
      return a.to_single(a.multiply(sine(fpu, x), fifteen));
    }
  }
};

template <class F>
float checked(frame::Frame& frame, std::uint16_t call_site, F&& statement) {
  frame.call_site = call_site;
  try {
    return statement();
  } catch (const TrigArgumentError&) {
    frame::raise_runtime_error(frame, frame::err_illegal_function_call);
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
  const auto two = a.from_single(divisor_two);
  v.half_twists = a.to_single(a.divide(a.from_single(v.twist_count), two));
  const AngleStatements<A> statements{a,
                                      frame.host.fpu,
                                      two,
                                      a.from_single(radius),
                                      a.from_single(v.half_twists),
                                      v.half_twists,
                                      kUnchecked<A>
                                          ? platform::SoftwareArithmetic::from_single(v.half_twists)
                                          : platform::SoftwareArithmetic::Value{}};
  const BandScales bands = band_scales(a);

  v.angle = angle_start;
  float counter = v.colour_counter;
  while (!(v.angle > angle_limit)) {
    const float angle = v.angle;
    const float band_angle = checked(frame, call_sites::figure_phase_cosine,
                                     [&] { return statements.band_angle(angle); });
    v.band_angle = band_angle;
    const float point_x =
        checked(frame, call_sites::figure_angle_cosine, [&] { return statements.point_x(angle); });
    v.point_x = point_x;
    const float point_y = checked(frame, call_sites::figure_band_sine,
                                  [&] { return statements.point_y(band_angle); });
    v.point_y = point_y;

    for (std::size_t i = 0; i < bands.count; ++i) {
      const float band_scale = bands.scale[i];
      v.band_scale = band_scale;
      counter = a.add_singles(counter, colour_step);
      if (counter > last_colour) counter = colour_step;
      v.colour_counter = counter;
      frame.call_site = call_sites::figure_colour;
      screen::set_colour(state, frame, {static_cast<std::int16_t>(a.single_to_integer(counter))});
      frame.call_site = call_sites::figure_plot;
      screen::plot_point(state, frame, point_x, a.multiply_singles(point_y, band_scale));
    }
    v.band_scale = bands.after;
    v.angle = a.add_singles(angle, angle_step);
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
