// Drawing at a chosen speed, so that the band can be watched as it grows:
// after each point the stand-in PC checks the clock, and while the drawing is
// ahead of it the front end shows the screen and takes host events (keys, a
// resize, the close button) until the point is due. Points are still drawn
// one at a time, each right after its computation.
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
  Pc* pc = nullptr;
  std::uint64_t points = 0;  // drawn since the first
  Clock::time_point first_point;
  Clock::time_point next_look;  // behind the clock, the front end is still pumped this often
};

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
// After each point: waits, showing the screen and taking host events, until
// the next point is due.
void pace_point(Pacing& pacing);

}  // namespace platform
