// Drawing at a chosen speed, so that the band can be watched as it grows:
// after each point the stand-in PC checks the clock, and while the drawing is
// a frame or more ahead of it the front end shows the screen and takes host
// events (keys, a resize, the close button) until the next point is due. A
// point due within a frame is drawn at once, so that the wakes are no more
// often than the frames shown. Points are still drawn one at a time, each
// right after its computation.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

struct Pc;
struct VideoAdapter;

struct Pacing {
  using Clock = std::chrono::steady_clock;
  double points_per_second = 0;             // 0: as fast as the machine goes
  Clock::time_point (*now)() = Clock::now;  // the tests' clock stands in here
  // With no front end to wait in; null: the thread sleeps.
  void (*sleep_until)(Clock::time_point) = nullptr;
  Pc* pc = nullptr;
  std::uint64_t points = 0;  // drawn since the first
  Clock::time_point first_point;
  Clock::time_point next_look;  // drawing on, the front end is still shown and pumped this often
};

// The shortest time between two looks at the front end while the band is
// drawn: about one display refresh, the most often a frame is worth showing.
inline constexpr auto paced_frame_interval = std::chrono::nanoseconds(1'000'000'000 / 60);

// KALDREN_SPEED as set (null or empty: as fast as the machine goes), or the
// one line to say when it is not a plain decimal number of points a second
// from 1e-9 (a point in some thirty years) to 1e9 (one at each tick of the clock).
struct DrawingSpeed {
  double points_per_second = 0;
  std::string error;
};
DrawingSpeed read_drawing_speed(const char* setting);

// From now on every pixel the adapter writes is paced; a speed of 0 leaves
// drawing as fast as the machine goes.
void pace_drawing(Pc& pc, double points_per_second);
// After each point: unless the next point is due within a frame, waits until
// it is, showing the screen and taking host events.
void pace_point(Pacing& pacing);

}  // namespace platform
