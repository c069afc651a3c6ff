// The twist figure: each of the program's statements once, a short function of
// the singles it reads, generic over the arithmetic; draw runs them in the
// program's order and plots each point right after its computation. Each
// statement runs first on the estimate (doubles with an error bound, which
// nearly always settle its single) and on the run's exact arithmetic otherwise.
#include "figure/twist_figure.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "figure/call_sites.h"
#include "figure/estimate.h"
#include "figure/sine_cosine.h"
#include "platform/platform.h"

namespace figure {

namespace {

constexpr float single(std::uint32_t bits) {
  return platform::bit_cast<float>(bits);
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

// The program's statements on an arithmetic a. Within a statement values stay
// in a's form; they are rounded to single where the program stores them.

// half_twists := twist_count / 2
constexpr auto half_twists_of = [](const auto& a, float twist_count) {
  return a.to_single(a.divide(a.from_single(twist_count), a.from_single(divisor_two)));
};

// band_angle := cos(half_twists * angle) / 2 - sin(half_twists * angle)
constexpr auto band_angle_of = [](const auto& a, float half_twists, float angle) {
  const auto phase = a.multiply(a.from_single(half_twists), a.from_single(angle));
  const auto [sine_of_phase, cosine_of_phase] = sine_cosine(a, phase);
  return a.to_single(
      a.subtract(a.divide(cosine_of_phase, a.from_single(divisor_two)), sine_of_phase));
};

// point_x := cos(angle) * 15
constexpr auto point_x_of = [](const auto& a, float angle) {
  return a.to_single(a.multiply(cosine(a, a.from_single(angle)), a.from_single(radius)));
};

// point_y := sin(band_angle) * 15
constexpr auto point_y_of = [](const auto& a, float band_angle) {
  return a.to_single(a.multiply(sine(a, a.from_single(band_angle)), a.from_single(radius)));
};

// angle + 0.00055, band_scale + 0.07, colour_counter + 1: singles in, a single out
constexpr auto sum_of = [](const auto& a, float x, float step) { return a.add_singles(x, step); };

// The height handed to plot_point: point_y * band_scale
constexpr auto height_of = [](const auto& a, float point_y, float band_scale) {
  return a.multiply_singles(point_y, band_scale);
};

// colour_counter as set_colour takes it
constexpr auto colour_of = [](const auto& a, float colour_counter) {
  return static_cast<std::int16_t>(a.single_to_integer(colour_counter));
};

// How a statement runs: on a alone, as written ...
template <class A>
struct AsWritten {
  static constexpr bool takes_shortcuts = false;
  const A& a;
  template <class S, class... Singles>
  auto operator()(S statement, Singles... singles) const {
    return statement(a, singles...);
  }
};

// ... or on the estimate first, and on a only where the estimate cannot tell
// the single: out of line, which keeps the rare exact statement from crowding
// the common path.
template <class A, class S, class... Singles>
[[gnu::noinline]] auto exactly(const A& a, S statement, Singles... singles) {
  return statement(a, singles...);
}

template <class A>
struct EstimateFirst {
  static constexpr bool takes_shortcuts = true;
  const A& a;
  template <class S, class... Singles>
  auto operator()(S statement, Singles... singles) const {
    try {
      return statement(Estimate{}, singles...);
    } catch (const Undecided&) {
      return exactly(a, statement, singles...);
    }
  }
};

// The band's statements (the sums, the height, the colour) on singles well
// inside the range, as theirs are: the host's own single operations, where
// they round once as the stored extended result does (53 bits and more are
// more than 2 * 24 + 2) and cannot overflow. Not where the host keeps floating
// values at a precision of its own.
struct SmallSingles {
  static float add_singles(float a, float b) { return a + b; }
  static float multiply_singles(float a, float b) { return a * b; }
  // Below 2^22: see Estimate::single_to_integer.
  static std::int64_t single_to_integer(float v) {
    return static_cast<std::int64_t>((v + 0x1.8p23f) - 0x1.8p23f);
  }
};

// Whether a turn of the band stays well inside: its colour counter, one more
// than it, and its height, point_y times at most 1.05, are far from overflow,
// and the counter rounds to a whole number as above.
bool small_band(const ProgramVariables& v) {
  return FLT_EVAL_METHOD == 0 && std::fabs(v.colour_counter) < 0x1p21f &&
         std::fabs(v.point_y) < 0x1p100f;
}

// A turn of the band at once, on small singles: its statements first, each
// point's colour and height kept, then the points together on the screen,
// which leaves everything as the statements one by one would. Where the
// screen cannot take them so, the counter goes back as it was (the loop sets
// band_scale again) and the band runs point by point.
bool band_at_once(screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v) {
  static constexpr SmallSingles small{};
  const AsWritten<SmallSingles> run{small};
  const float colour_before = v.colour_counter;
  std::array<screen::ColouredPoint, 8> points;
  std::size_t count = 0;
  for (v.band_scale = band_start; !(v.band_scale > band_limit);
       v.band_scale = run(sum_of, v.band_scale, band_step)) {
    if (count == points.size()) break;
    v.colour_counter = run(sum_of, v.colour_counter, colour_step);
    if (v.colour_counter > last_colour) v.colour_counter = colour_step;
    points[count++] = {run(colour_of, v.colour_counter), run(height_of, v.point_y, v.band_scale)};
  }
  if (count == points.size() ||
      !screen::plot_points_at(state, frame, v.point_x, {points.data(), count})) {
    v.colour_counter = colour_before;
    return false;
  }
  frame.call_site = call_sites::figure_plot;
  return true;
}

// A statement whose sine or cosine may refuse its argument.
template <class F>
float trig_statement(frame::Frame& frame, std::uint16_t call_site, F&& statement) {
  frame.call_site = call_site;
  try {
    return statement();
  } catch (const TrigArgumentError&) {
    frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  }
}

template <class Run>
void draw(const Run& run, screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v) {
  v.half_twists = run(half_twists_of, v.twist_count);
  for (v.angle = angle_start; !(v.angle > angle_limit);
       v.angle = run(sum_of, v.angle, angle_step)) {
    v.band_angle = trig_statement(frame, call_sites::figure_phase_cosine,
                                  [&] { return run(band_angle_of, v.half_twists, v.angle); });
    v.point_x = trig_statement(frame, call_sites::figure_angle_cosine,
                               [&] { return run(point_x_of, v.angle); });
    v.point_y = trig_statement(frame, call_sites::figure_band_sine,
                               [&] { return run(point_y_of, v.band_angle); });
    const auto band = [&](const auto& band_run) {
      for (v.band_scale = band_start; !(v.band_scale > band_limit);
           v.band_scale = band_run(sum_of, v.band_scale, band_step)) {
        v.colour_counter = band_run(sum_of, v.colour_counter, colour_step);
        if (v.colour_counter > last_colour) v.colour_counter = colour_step;
        frame.call_site = call_sites::figure_colour;
        screen::set_foreground(state, frame, band_run(colour_of, v.colour_counter));
        frame.call_site = call_sites::figure_plot;
        screen::plot_point(state, frame, v.point_x, band_run(height_of, v.point_y, v.band_scale));
      }
    };
    if (Run::takes_shortcuts && small_band(v)) {
      if (!band_at_once(state, frame, v)) band(AsWritten<SmallSingles>{SmallSingles{}});
    } else {
      band(run);
    }
  }
}

}  // namespace

void draw_twist_figure(screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v) {
  // Below this every value of the figure is a normal number well inside the
  // range, so the unchecked arithmetic cannot miss a fault; anything else
  // (which fails at the first cosine) takes the checked one.
  if (std::isfinite(v.twist_count) && std::fabs(v.twist_count) < 0x1p31f) {
    platform::with_arithmetic(
        frame.host.fpu, [&](auto a) { draw(EstimateFirst<decltype(a)>{a}, state, frame, v); });
  } else {
    draw_twist_figure_checked(state, frame, v);
  }
}

void draw_twist_figure_checked(screen::ScreenState& state, frame::Frame& frame,
                               ProgramVariables& v) {
  // The first statement's load of the count, from its bits: on 32-bit x86 the
  // float handed to the statement may pass through an x87 register, which
  // would quiet a signalling NaN before the load could refuse it.
  frame.host.fpu.from_single_bits(platform::bit_cast<std::uint32_t>(v.twist_count));
  draw(AsWritten<platform::Fpu>{frame.host.fpu}, state, frame, v);
}

}  // namespace figure
