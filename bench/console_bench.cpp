// Text output on the graphics screen, and the CPU a key wait costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "console/console.h"
#include "support/mode_7_screen.h"
#include "support/test_machine.h"

namespace {

// Both benchmarks build this before their loop, so setting the mode is not part of the measured
// time.
struct TextScreen {
  test_support::TestMachine m;
  screen::ScreenState s;
  TextScreen() { test_support::select_mode_7(s, m); }
};

void forty_character_line(benchmark::State& state) {
  TextScreen t;
  const std::string line(40, 'M');
  for (auto _ : state) {
    // Row 5, column 1. Writing moves the cursor, so without this reset later passes would start
    // elsewhere and could reach the bottom and scroll. Forty characters fill one row exactly.
    t.s.text_cursor = {5, 1};
    console::put_string(t.s, t.m.frame, line);
  }
}
BENCHMARK(forty_character_line)->Unit(benchmark::kMicrosecond);

void text_window_scroll(benchmark::State& state) {
  TextScreen t;
  for (auto _ : state) {
    // Row 24 is the last row of the text window, so a new line from here has to scroll. Setting it
    // on every pass makes each one measure a scroll.
    t.s.text_cursor = {24, 1};
    console::new_line(t.s, t.m.frame);
  }
}
BENCHMARK(text_window_scroll)->Unit(benchmark::kMicrosecond);

// A front end that sleeps as a real one does when asked to wait for events.
class IdleFrontEnd final : public platform::FrontEnd {
 public:
  void present(const platform::VideoAdapter&) override {}
  void pump(platform::Keyboard&, int wait_ms) override {
    if (wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  }
  void bell() override {}
  bool has_keyboard() const override { return true; }
};

// User plus system time of the whole process, all threads included; 1 s and 250000 us give 1.25.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The program's closing loop with no key for two seconds: CPU per wall second.
void key_wait_loop_cpu(benchmark::State& state) {
  test_support::TestMachine m;
  IdleFrontEnd idle;
  platform::attach_front_end(m.pc, &idle);
  console::KeySource keys;
  for (auto _ : state) {
    const double cpu_start = cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    long polls = 0;
    // The deadline is tested only between polls, so a sleeping poll can overrun it. That is why
    // the wall time is measured again below instead of being taken as 2.
    while (std::chrono::steady_clock::now() - wall_start < std::chrono::seconds(2)) {
      const auto key = console::poll_key(keys, m.frame);
      console::compare_strings(keys, key, "");
      ++polls;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    // CPU time of 0.02 s over 2 s of wall time gives 1 percent.
    state.counters["cpu_percent"] = 100.0 * (cpu_seconds() - cpu_start) / wall;
    state.counters["polls"] = static_cast<double>(polls);
  }
}
// The library sizes its runs by CPU time by default, and a loop that mostly sleeps uses little, so
// without the fixed count it could repeat the two-second pass many times.
BENCHMARK(key_wait_loop_cpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
