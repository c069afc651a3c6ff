#include "platform/pacing.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/front_end.h"
#include "platform/pc.h"
#include "platform/setting_text.h"

namespace platform {

namespace {

// A window not pumped for longer than this looks hung to the desktop.
constexpr auto look_interval = std::chrono::milliseconds(16);

int whole_milliseconds_until(Pacing::Clock::time_point due, Pacing::Clock::time_point now) {
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
}

}  // namespace

DrawingSpeed read_drawing_speed(const char* setting) {
  DrawingSpeed speed;
  if (setting == nullptr || *setting == '\0') return speed;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(setting, &end);
  if (end == setting || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value <= 0) {
    speed.error = "kaldren: KALDREN_SPEED '" + setting_text(setting) +
                  "' is not a positive number (of points a second)";
    return speed;
  }
  speed.points_per_second = value;
  return speed;
}

void pace_drawing(Pc& pc, double points_per_second) {
  pc.pacing = Pacing{};
  pc.pacing.points_per_second = points_per_second;
  pc.pacing.pc = &pc;
  pc.video.pacing = points_per_second > 0 ? &pc.pacing : nullptr;
}

void pace_point(Pacing& pacing) {
  Pc& pc = *pacing.pc;
  Keyboard& keyboard = pc.keyboard;
  // Once the window is closed the band is finished at full speed, and the run
  // ends where the program next looks at the keyboard.
  if (keyboard.host_quit) return;
  auto now = pacing.now();
  if (pacing.points++ == 0) {
    pacing.first_point = now;
    pacing.next_look = now;  // the screen as the drawing starts is shown
  }
  // Point n is due n/speed seconds after the first: a late point is followed
  // by early ones, so the speed holds on average.
  const auto due =
      pacing.first_point +
      std::chrono::duration_cast<Pacing::Clock::duration>(
          std::chrono::duration<double>(double(pacing.points) / pacing.points_per_second));
  FrontEnd* front_end = pc.keyboard.front_end;
  if (front_end == nullptr || !front_end->has_keyboard()) {
    // Nothing to take: the speed, and the screen shown now and then (a
    // recording may be watching it).
    if (front_end != nullptr && now >= pacing.next_look) {
      front_end->present(pc.video);
      pacing.next_look = now + look_interval;
    }
    if (now < due) std::this_thread::sleep_until(due);
    return;
  }
  // Behind the clock, the front end is still pumped now and then.
  if (now >= due && now < pacing.next_look) return;
  front_end->present(pc.video);
  front_end->pump(keyboard, 0);
  while (!keyboard.host_quit && (now = pacing.now()) < due)
    front_end->pump(keyboard, whole_milliseconds_until(due, now));
  pacing.next_look = pacing.now() + look_interval;
}

}  // namespace platform
