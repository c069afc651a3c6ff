#include "platform/pacing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/front_end.h"
#include "platform/pc.h"
#include "platform/setting_text.h"

namespace platform {

namespace {

// The speeds that can be paced: from a point every thirty years or so, well
// within what the clock can count, to a point at each tick of the clock.
constexpr double slowest = 1e-9;
constexpr double fastest = double(Pacing::Clock::period::den) / double(Pacing::Clock::period::num);
static_assert(fastest == 1e9, "the message names the bounds");
constexpr std::string_view bounds = "1e-9 to 1e9";

// A wait that, added to the time of the first point, the clock can still hold.
constexpr double longest_wait_seconds =
    std::chrono::duration<double>(Pacing::Clock::duration::max()).count() / 2;

int whole_milliseconds_until(Pacing::Clock::time_point due, Pacing::Clock::time_point now) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(ms, INT_MAX));
}

// Digits with at most one point among them, then perhaps an exponent: no
// spaces, signs, hexadecimal, infinities or NaNs.
bool plain_decimal(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == text.size();
}

}  // namespace

DrawingSpeed read_drawing_speed(const char* setting) {
  DrawingSpeed speed;
  if (setting == nullptr || *setting == '\0') return speed;
  const std::string_view text(setting);
  const std::string quoted = "kaldren: KALDREN_SPEED '" + setting_text(text) + "'";
  if (!plain_decimal(text)) {
    speed.error = quoted + " is not a plain decimal number of points a second (as 950 or 2.5e3)";
    return speed;
  }
  // A plain decimal number is all read by strtod, in the C locale as no part
  // of the program sets another. (WebAssembly's C++ library has no
  // from_chars for doubles.) Out of range: too small or too large for a
  // double, and so to pace.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(setting, &end);
  const bool out_of_range = errno == ERANGE || end != setting + text.size();
  if (!out_of_range && value == 0) {
    speed.error = quoted + " is not a positive number (of points a second)";
  } else if (out_of_range || !(value >= slowest) || !(value <= fastest)) {
    speed.error =
        quoted + " is not a speed that can be paced (" + std::string(bounds) + " points a second)";
  } else {
    speed.points_per_second = value;
  }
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
  // by early ones, so the speed holds on average. (Past what the clock can
  // hold, the wait is as long as it can hold.)
  double after_first = double(pacing.points) / pacing.points_per_second;
  if (!(after_first <= longest_wait_seconds)) after_first = longest_wait_seconds;
  const auto due = pacing.first_point + std::chrono::duration_cast<Pacing::Clock::duration>(
                                            std::chrono::duration<double>(after_first));
  FrontEnd* front_end = pc.keyboard.front_end;
  const bool showing = front_end != nullptr && front_end->has_keyboard();
  // The next point is due within a frame, or late: it is drawn at once, and
  // a frame shows it less than a frame early. The wait for the first point
  // due a frame or more ahead stands for the waits of those before it.
  if (due - now < paced_frame_interval) {
    // Drawing on, the front end is still shown (and pumped) now and then; one
    // without keys too, as a recording may be watching it.
    if (front_end == nullptr || now < pacing.next_look) return;
    front_end->present(pc.video);
    if (showing) front_end->pump(keyboard, 0);
    pacing.next_look = pacing.now() + paced_frame_interval;
    return;
  }
  if (!showing) {
    // Nothing to take: the screen now and then, and the speed.
    if (front_end != nullptr && now >= pacing.next_look) {
      front_end->present(pc.video);
      pacing.next_look = now + paced_frame_interval;
    }
    if (pacing.sleep_until != nullptr)
      pacing.sleep_until(due);
    else
      std::this_thread::sleep_until(due);
    return;
  }
  front_end->present(pc.video);
  while (!keyboard.host_quit && (now = pacing.now()) < due)
    front_end->pump(keyboard, whole_milliseconds_until(due, now));
  pacing.next_look = pacing.now() + paced_frame_interval;
}

}  // namespace platform
