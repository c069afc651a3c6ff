// The figure onto the in-memory screen, on both arithmetic paths, and one point plot.
#include <benchmark/benchmark.h>

#include "figure/twist_figure.h"
#include "support/test_machine.h"

namespace {

struct Screen {
  test_support::TestMachine m;
  screen::ScreenState s;
  explicit Screen(platform::ArithmeticPath path) {
    m.frame.host.fpu = platform::make_fpu(path);
    s.mode_change_routine = screen::reset_viewport;
    screen::capture_display(s, m.frame);
    screen::set_screen_mode(s, m.frame, {7});
    screen::set_world_window(s, m.frame, -30, 30, 30, -30, 0);
  }
};

using Draw = void (*)(screen::ScreenState&, frame::Frame&, figure::ProgramVariables&);

void figure(benchmark::State& state, platform::ArithmeticPath path,
            Draw draw = figure::draw_twist_figure) {
  Screen screen(path);
  for (auto _ : state) {
    figure::ProgramVariables v{};
    v.twist_count = 1428;
    draw(screen.s, screen.m.frame, v);
    benchmark::DoNotOptimize(screen.m.pc.video.pixels.data());
  }
  // Seconds per point, shown in the unit chosen below.
  state.counters["per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 57130,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void plot(benchmark::State& state, platform::ArithmeticPath path) {
  Screen screen(path);
  float y = -13;
  for (auto _ : state) {
    screen::plot_point(screen.s, screen.m.frame, -14.999992f, y);
    y = y > 13 ? -13 : y + 0.01f;
  }
}

BENCHMARK_CAPTURE(figure, hardware, platform::ArithmeticPath::hardware)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(figure, software, platform::ArithmeticPath::software)
    ->Unit(benchmark::kMillisecond);
// The same statements with every operation of the Fpu checked: what the
// figure would cost without the estimate and the inline arithmetic.
BENCHMARK_CAPTURE(figure, hardware_as_written, platform::ArithmeticPath::hardware,
                  figure::draw_twist_figure_checked)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(figure, software_as_written, platform::ArithmeticPath::software,
                  figure::draw_twist_figure_checked)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plot, hardware, platform::ArithmeticPath::hardware);
BENCHMARK_CAPTURE(plot, software, platform::ArithmeticPath::software);

}  // namespace

BENCHMARK_MAIN();
