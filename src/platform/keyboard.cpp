#include "platform/keyboard.h"

#include "platform/front_end.h"

namespace platform {

namespace {
// A program polling in a tight loop gets its answers at once for a while,
// then lets the front end sleep until the next host event. A front end wakes
// for any event, so the wait's length costs no key its timing: it only bounds
// how often an idle program wakes (a tenth of a second: 10 times a second).
constexpr unsigned busy_polls_before_waiting = 64;
constexpr int idle_wait_ms = 100;
}  // namespace

void push_keystroke(Keyboard& keyboard, Keystroke keystroke) {
  keyboard.queue.push_back(keystroke);
}

bool keystroke_waiting(Keyboard& keyboard) {
  if (keyboard.queue.empty() && keyboard.front_end != nullptr) {
    const bool idle = keyboard.empty_polls >= busy_polls_before_waiting;
    keyboard.front_end->pump(keyboard, idle ? idle_wait_ms : 0);
  }
  if (keyboard.queue.empty()) {
    if (keyboard.empty_polls < busy_polls_before_waiting) ++keyboard.empty_polls;
    return false;
  }
  keyboard.empty_polls = 0;
  return true;
}

bool keystroke_can_arrive(const Keyboard& keyboard) {
  if (!keyboard.queue.empty()) return true;
  return !keyboard.host_quit && keyboard.front_end != nullptr && keyboard.front_end->has_keyboard();
}

bool take_keystroke(Keyboard& keyboard, Keystroke& out) {
  while (keyboard.queue.empty()) {
    if (!keystroke_can_arrive(keyboard)) return false;
    keyboard.front_end->pump(keyboard, idle_wait_ms);
  }
  out = keyboard.queue.front();
  keyboard.queue.pop_front();
  keyboard.empty_polls = 0;
  return true;
}

void flush_keystrokes(Keyboard& keyboard) {
  if (keyboard.front_end != nullptr) keyboard.front_end->pump(keyboard, 0);
  keyboard.queue.clear();
}

}  // namespace platform
