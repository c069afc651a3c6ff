// The BIOS keyboard queue of the stand-in PC: the front end fills it, the
// key source empties it. The keyboard holds the machine's one front end, since
// waiting for keys is what needs it most; attach_front_end (pc.h) sets it.
#pragma once

#include <cstdint>
#include <deque>

namespace platform {

class FrontEnd;

// What the BIOS queues for one key press.
struct Keystroke {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;

  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

inline constexpr Keystroke ctrl_break_keystroke{0, 0};

struct Keyboard {
  std::deque<Keystroke> queue;
  std::uint8_t data_byte = 0x10;   // 0040:0096, bit 4: 101/102-key keyboard
  std::uint8_t model_byte = 0xFC;  // F000:FFFE
  FrontEnd* front_end = nullptr;   // pumped for host events; also shows the screen, rings the bell
  unsigned empty_polls = 0;        // polls in a row that found nothing
  bool host_quit = false;          // the user closed the window or ended the session
};

void push_keystroke(Keyboard& keyboard, Keystroke keystroke);
// Is a keystroke waiting? Lets the front end wait briefly after many empty polls.
bool keystroke_waiting(Keyboard& keyboard);
// Can a keystroke still arrive: one is queued, or the front end can deliver more.
bool keystroke_can_arrive(const Keyboard& keyboard);
// Takes the next keystroke; waits for one (through the front end) if none is queued.
// Returns false when none can arrive.
bool take_keystroke(Keyboard& keyboard, Keystroke& out);
void flush_keystrokes(Keyboard& keyboard);

}  // namespace platform
