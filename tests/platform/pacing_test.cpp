#include "platform/pacing.h"

#include <gtest/gtest.h>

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
// and a front end's wait passes in full.
Clock::time_point test_time{};
Clock::time_point test_now() {
  test_time += std::chrono::microseconds(1);
  return test_time;
}

// Records what pacing asks of it; pumping returns at once.
class WatchingFrontEnd final : public FrontEnd {
 public:
  bool keyboard = true;
  bool closes_on_first_pump = false;
  int presents = 0;
  std::vector<int> waits;  // wait_ms of each pump

  void present(const VideoAdapter&) override { ++presents; }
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

  explicit PacedPc(double speed, bool on_test_clock = false) {
    attach_front_end(pc, &front_end);
    set_video_mode(pc.video, bios_graphics_mode);
    pace_drawing(pc, speed);
    if (on_test_clock) {
      pc.pacing.now = test_now;
      front_end.on_test_clock = true;
    }
  }
  // Milliseconds taken to draw count points.
  double draw(int count) {
    const auto now = front_end.on_test_clock ? test_now : Clock::now;
    const auto start = now();
    for (int i = 0; i < count; ++i) write_pixel(pc.video, i % surface_width, 0, 1);
    return std::chrono::duration<double, std::milli>(now() - start).count();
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

TEST(Pacing, EachPointWaitsInTheFrontEndUntilItIsDue) {
  PacedPc paced(500, true);  // a point every 2 ms
  const double took = paced.draw(11);
  EXPECT_GE(took, 19.0) << "ten intervals after the first point";
  EXPECT_GE(paced.front_end.presents, 10) << "the band shown as it grows";
  ASSERT_FALSE(paced.front_end.waits.empty());
  for (const int wait : paced.front_end.waits) {
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, 2) << "never longer than to the next point";
  }
}

TEST(Pacing, BehindTheClockTheFrontEndIsStillPumped) {
  PacedPc paced(1e9, true);  // a point at every tick of the clock
  const double took = paced.draw(200000);
  const double looks_at_least = std::floor(took / 16.0) - 1;
  EXPECT_GE(static_cast<double>(paced.front_end.waits.size()), looks_at_least);
  EXPECT_LE(paced.front_end.waits.size(), static_cast<std::size_t>(took / 16.0) + 2)
      << "not pumped at every point";
}

TEST(Pacing, AClosedWindowEndsTheWaiting) {
  PacedPc paced(1);  // a point a second
  paced.front_end.closes_on_first_pump = true;
  paced.draw(5);
  EXPECT_EQ(paced.front_end.waits.size(), 1u);
}

TEST(Pacing, WithoutAKeyboardOnlyTheSpeedHolds) {
  PacedPc paced(1000);
  paced.front_end.keyboard = false;
  EXPECT_GE(paced.draw(11), 9.0);
  EXPECT_TRUE(paced.front_end.waits.empty());
}

TEST(Pacing, WithoutAKeyboardTheScreenIsStillShownAsTheDrawingGoes) {
  PacedPc paced(1000);
  paced.front_end.keyboard = false;
  const int attached = paced.front_end.presents;
  const double took = paced.draw(51);
  const int presents = paced.front_end.presents - attached;
  EXPECT_GE(presents, 3) << "at the first point and every 16 ms of " << took << " ms";
  EXPECT_LE(presents, static_cast<int>(took / 16.0) + 2) << "not at every point";
  EXPECT_TRUE(paced.front_end.waits.empty());
}

TEST(Pacing, TheFirstPointIsShownAtOnce) {
  for (const bool keyboard : {true, false}) {
    PacedPc paced(1e12, true);
    paced.front_end.keyboard = keyboard;
    const int attached = paced.front_end.presents;
    paced.draw(1);
    EXPECT_EQ(paced.front_end.presents - attached, 1) << (keyboard ? "keyboard" : "none");
  }
}

}  // namespace
}  // namespace platform
