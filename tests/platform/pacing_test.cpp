#include "platform/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/setting_text.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A clock that moves only when told, so that the schedule is checked without
// depending on how busy the machine is: each look at it costs a microsecond,
// and a front end's wait or a sleep passes in full.
Clock::time_point test_time{};
int test_sleeps = 0;
Clock::time_point test_now() {
  test_time += std::chrono::microseconds(1);
  return test_time;
}
void test_sleep_until(Clock::time_point due) {
  ++test_sleeps;
  test_time = std::max(test_time, due);
}

// Records what pacing asks of it; pumping returns at once.
class WatchingFrontEnd final : public FrontEnd {
 public:
  struct Shown {
    Clock::time_point at;
    std::uint32_t generation;
  };
  bool keyboard = true;
  bool closes_on_first_pump = false;
  std::vector<Shown> presents;
  std::vector<int> waits;  // wait_ms of each pump

  void present(const VideoAdapter& video) override {
    presents.push_back({test_time, video.generation});
  }
  bool on_test_clock = false;

  void pump(Keyboard& k, int wait_ms) override {
    waits.push_back(wait_ms);
    if (on_test_clock) test_time += std::chrono::milliseconds(wait_ms);
    // A wait that went negative would wind the test clock back for ever.
    if (closes_on_first_pump || wait_ms < 0) k.host_quit = true;
  }
  void bell() override {}
  bool has_keyboard() const override { return keyboard; }
};

struct PacedPc {
  WatchingFrontEnd front_end;
  Pc pc;
  std::uint32_t generation_before = 0;   // of the first point drawn
  std::vector<Clock::time_point> drawn;  // when each point was drawn

  explicit PacedPc(double speed, bool on_test_clock = false, bool keyboard = true) {
    front_end.keyboard = keyboard;
    attach_front_end(pc, &front_end);
    set_video_mode(pc.video, bios_graphics_mode);
    pace_drawing(pc, speed);
    if (on_test_clock) {
      pc.pacing.now = test_now;
      pc.pacing.sleep_until = test_sleep_until;
      front_end.on_test_clock = true;
      test_sleeps = 0;
    }
  }
  // Milliseconds taken to draw count points.
  double draw(int count) {
    const auto now = front_end.on_test_clock ? test_now : Clock::now;
    generation_before = pc.video.generation;
    front_end.presents.clear();  // the one on attaching
    const auto start = now();
    for (int i = 0; i < count; ++i) {
      drawn.push_back(front_end.on_test_clock ? test_time : Clock::now());
      write_pixel(pc.video, i % surface_width, 0, 1);
    }
    return std::chrono::duration<double, std::milli>(now() - start).count();
  }
  // The time point i (from 0) is due.
  Clock::time_point due(std::size_t i) const {
    return pc.pacing.first_point +
           std::chrono::duration_cast<Clock::duration>(
               std::chrono::duration<double>(double(i) / pc.pacing.points_per_second));
  }
  // The points due by t.
  std::size_t due_by(Clock::time_point t) const {
    std::size_t n = 0;
    while (n < drawn.size() && due(n) <= t) ++n;
    return n;
  }
};

TEST(Pacing, TheSpeedIsAPlainDecimalNumberThatCanBePacedOrOneLineSaysWhy) {
  const struct {
    const char* setting;
    double speed;
  } usable[] = {
      {nullptr, 0},   {"", 0},      {"950", 950},          {"0.5", 0.5},         {"1e3", 1000},
      {"5.", 5},      {".5", 0.5},  {"2.5E+2", 250},       {"25e-1", 2.5},       {"007", 7},
      {"1e-9", 1e-9}, {"1e9", 1e9}, {"0.000000001", 1e-9}, {"1000000000.0", 1e9}};
  for (const auto& u : usable) {
    const DrawingSpeed speed = read_drawing_speed(u.setting);
    EXPECT_EQ(speed.error, "") << (u.setting ? u.setting : "unset");
    EXPECT_EQ(speed.points_per_second, u.speed) << (u.setting ? u.setting : "unset");
  }
  const std::string not_plain = "is not a plain decimal number";
  const std::string not_positive = "is not a positive number";
  const std::string cannot_pace = "is not a speed that can be paced (1e-9 to 1e9 points a second)";
  const struct {
    const char* setting;
    const std::string& why;
  } refused[] = {
      {"abc", not_plain},      {"-5", not_plain},
      {"nan", not_plain},      {"inf", not_plain},
      {"12x", not_plain},      {"fast", not_plain},
      {" ", not_plain},        {" 5", not_plain},
      {"5 ", not_plain},       {"+5", not_plain},
      {"0x10", not_plain},     {"1.2.3", not_plain},
      {".", not_plain},        {"e5", not_plain},
      {"1e", not_plain},       {"1e+", not_plain},
      {"1e5.0", not_plain},    {"1,5", not_plain},
      {"5\n", not_plain},      {"0", not_positive},
      {"0.000", not_positive}, {"0e999", not_positive},
      {"1e999", cannot_pace},  {"1e-999", cannot_pace},
      {"1e-12", cannot_pace},  {"9.99e-10", cannot_pace},
      {"1e10", cannot_pace},   {"1000000001", cannot_pace},
      {"1e12", cannot_pace},
  };
  for (const auto& r : refused) {
    const DrawingSpeed speed = read_drawing_speed(r.setting);
    const std::string quoted = "kaldren: KALDREN_SPEED '" + setting_text(r.setting) + "' ";
    EXPECT_EQ(speed.error.rfind(quoted + r.why, 0), 0u) << speed.error;
    EXPECT_EQ(speed.error.find('\n'), std::string::npos);
    EXPECT_EQ(speed.points_per_second, 0) << r.setting;
  }
}

TEST(Pacing, TheSlowestSpeedWaitsWithoutOverflowingTheClock) {
  // A point in some thirty years: waits of more milliseconds than an int
  // holds, each cut to what it holds, and the points no sooner than due.
  PacedPc paced(1e-9, true);
  const double took = paced.draw(3);
  EXPECT_GE(took, 3e12);
  ASSERT_FALSE(paced.front_end.waits.empty());
  for (const int wait : paced.front_end.waits) EXPECT_GE(wait, 0);
}

TEST(Pacing, UnsetLeavesThePixelWritesAlone) {
  PacedPc paced(0);
  EXPECT_EQ(paced.pc.video.pacing, nullptr);
  paced.draw(1000);
  EXPECT_TRUE(paced.front_end.waits.empty());
}

constexpr double frame_ms = std::chrono::duration<double, std::milli>(paced_frame_interval).count();

struct PacedCase {
  const char* name;
  double speed;
  int points;
  bool front_end;  // false: no keyboard, nothing pumped, the thread sleeps
};

void PrintTo(const PacedCase& c, std::ostream* os) {
  *os << c.speed << " points a second" << (c.front_end ? "" : ", nothing shown");
}

// Slower than the frames, each point its own wake; faster, a frame's points
// to a wake: some two seconds of drawing each.
const PacedCase paced_cases[] = {
    {"SlowerThanTheFramesShown", 30, 60, true},
    {"AsTheBandIsWatched", 950, 1900, true},
    {"FarFasterThanTheFramesShown", 50000, 100000, true},
    {"SlowerThanTheFramesWithNothingShown", 30, 60, false},
    {"AsTheBandIsWatchedWithNothingShown", 950, 1900, false},
    {"FarFasterWithNothingShown", 50000, 100000, false},
};

class PacedDrawing : public testing::TestWithParam<PacedCase> {};

TEST_P(PacedDrawing, WakesAtMostOnceAFrameAndKeepsThePace) {
  const PacedCase& c = GetParam();
  PacedPc paced(c.speed, true, c.front_end);
  const double took = paced.draw(c.points);
  const double interval_ms = 1000 / c.speed;
  // A pump's wait is whole milliseconds, rounded up;
  const auto slack = std::chrono::milliseconds(1) + std::chrono::microseconds(50);
  // and each point drawn costs a look at the clock.
  const auto frame_drawn =
      std::chrono::microseconds(static_cast<int>(c.speed * frame_ms / 1000) + 1);

  // Each point drawn less than a frame before it is due, and not after it.
  const auto ns = [](Clock::duration d) { return static_cast<long long>(d.count()); };
  for (std::size_t i = 0; i < paced.drawn.size(); ++i) {
    ASSERT_LE(ns(paced.due(i) - paced.drawn[i]), ns(paced_frame_interval)) << "early, point " << i;
    ASSERT_LE(ns(paced.drawn[i] - paced.due(i)), ns(slack)) << "late, point " << i;
  }
  EXPECT_GE(took, (c.points - 1) * interval_ms - frame_ms) << "the whole band at its speed";

  const auto& f = paced.front_end;
  const std::size_t wakes = c.front_end ? f.waits.size() : static_cast<std::size_t>(test_sleeps);
  EXPECT_LE(static_cast<double>(wakes), took / frame_ms + 1) << "no more wakes than frames";
  // A front end without keys is shown the screen (a recording may watch it)
  // but never pumped.
  if (!c.front_end) {
    EXPECT_TRUE(f.waits.empty());
  }
  for (const int wait : f.waits) {
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, std::ceil(frame_ms + interval_ms)) << "no longer than to the next point due";
  }
  // Each frame shows every point due by then and none due a frame later, and
  // the band grows frame by frame.
  ASSERT_FALSE(f.presents.empty());
  const auto longest_gap = paced_frame_interval + slack + frame_drawn +
                           std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double, std::milli>(interval_ms));
  auto last = paced.pc.pacing.first_point;
  for (const auto& shown : f.presents) {
    const std::size_t points = shown.generation - paced.generation_before;
    EXPECT_GE(points, paced.due_by(shown.at)) << ns(shown.at - paced.pc.pacing.first_point);
    EXPECT_LE(points, paced.due_by(shown.at + paced_frame_interval)) << "none a frame early";
    EXPECT_LE(ns(shown.at - last), ns(longest_gap)) << "between frames";
    last = shown.at;
  }
}

INSTANTIATE_TEST_SUITE_P(Pacing, PacedDrawing, testing::ValuesIn(paced_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pacing, BehindTheClockTheFrontEndIsStillPumped) {
  PacedPc paced(1e9, true);  // a point at every tick of the clock
  const double took = paced.draw(200000);
  const double looks_at_least = std::floor(took / frame_ms) - 1;
  EXPECT_GE(static_cast<double>(paced.front_end.waits.size()), looks_at_least);
  EXPECT_LE(paced.front_end.waits.size(), static_cast<std::size_t>(took / frame_ms) + 2)
      << "not pumped at every point";
  EXPECT_EQ(paced.front_end.presents.size(), paced.front_end.waits.size()) << "shown as pumped";
}

TEST(Pacing, AClosedWindowEndsTheWaiting) {
  PacedPc paced(1);  // a point a second
  paced.front_end.closes_on_first_pump = true;
  paced.draw(5);
  EXPECT_EQ(paced.front_end.waits.size(), 1u);
}

TEST(Pacing, WithoutAKeyboardTheThreadSleeps) {
  PacedPc paced(1000, false, false);
  EXPECT_GE(paced.draw(101), 100 - frame_ms);
  EXPECT_TRUE(paced.front_end.waits.empty());
}

TEST(Pacing, WithoutAKeyboardTheScreenIsStillShownAsTheDrawingGoes) {
  PacedPc paced(1000, true, false);  // on the test clock: a loaded machine cannot move it
  const double took = paced.draw(51);  // counts the presents from its first point
  const std::size_t presents = paced.front_end.presents.size();
  EXPECT_GE(presents, 3u) << "at the first point and every frame of " << took << " ms";
  EXPECT_LE(presents, static_cast<std::size_t>(took / frame_ms) + 2) << "not at every point";
  EXPECT_TRUE(paced.front_end.waits.empty());
}

TEST(Pacing, TheFirstPointIsShownAtOnce) {
  for (const bool keyboard : {true, false}) {
    PacedPc paced(1e12, true);
    paced.front_end.keyboard = keyboard;
    paced.draw(1);
    EXPECT_EQ(paced.front_end.presents.size(), 1u) << (keyboard ? "keyboard" : "none");
  }
}

}  // namespace
}  // namespace platform
