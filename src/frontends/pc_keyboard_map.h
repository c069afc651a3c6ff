// From a host key press to what a US 101/102-key PC keyboard makes the BIOS
// queue for it (enhanced keyboard functions), shared by every front end.
//
// How a front end should use it:
// - Printable characters come from the host's text input (so the user's
//   layout, AltGr and dead keys apply): pass each character to
//   map_text_character.
// - map_key_press is for keys that type no text (cursor keys, function keys,
//   Enter, Esc, Tab, Backspace, the keypad without NumLock) and for Ctrl and
//   Alt combinations, which text input does not report. A press that the host
//   also reports as text should not be passed here too, or it arrives twice.
// - Alt with keypad digits composes a character only when Alt is released:
//   feed presses through AltKeypadEntry first.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace frontends {

// Keys by their position on a US keyboard, whatever the host's layout prints on them.
enum class HostKey : std::uint8_t {
  none,
  // clang-format off
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  // clang-format on
  digit_0,  // the main row, not the keypad
  digit_1,
  digit_2,
  digit_3,
  digit_4,
  digit_5,
  digit_6,
  digit_7,
  digit_8,
  digit_9,
  minus,
  equals,
  left_bracket,
  right_bracket,
  backslash,
  semicolon,
  apostrophe,
  grave,
  comma,
  period,
  slash,
  space,
  enter,
  escape,
  tab,
  backspace,
  // The grey block between the main keys and the keypad.
  insert,
  del,
  home,
  end,
  page_up,
  page_down,
  up,
  down,
  left,
  right,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  print_screen,
  pause,
  scroll_lock,
  kp_0,
  kp_1,
  kp_2,
  kp_3,
  kp_4,
  kp_5,
  kp_6,
  kp_7,
  kp_8,
  kp_9,
  kp_decimal,
  kp_enter,
  kp_plus,
  kp_minus,
  kp_multiply,
  kp_divide,
};

struct HostModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // either Alt key; AltGr characters belong to text input
};

struct HostKeyPress {
  HostKey key = HostKey::none;
  HostModifiers mods;
  bool num_lock = false;
};

// The (character code, scan code) pair the PC queues for the press, or nullopt
// where it queues nothing (Print Screen, Pause, Ctrl-1, Alt with a keypad digit...).
// As on the PC, Alt outranks Ctrl, and Ctrl outranks Shift. Ctrl+Pause and
// Ctrl+ScrollLock give platform::ctrl_break_keystroke.
std::optional<platform::Keystroke> map_key_press(const HostKeyPress& press);

// A character from the host's text input, as the byte of code page 437 that
// shows it; the scan code is that of the US key typing it, or 0 where none
// does (only the character code matters for characters). nullopt for
// characters code page 437 lacks, and for U+0000, which would read as Ctrl-Break.
std::optional<platform::Keystroke> map_text_character(char32_t c);

// The PC's Alt+keypad character entry: digits typed on the keypad while Alt
// is held make a number (modulo 256) that is queued, with scan code 0, when
// Alt is released; any other key pressed with Alt starts the number afresh.
class AltKeypadEntry {
 public:
  // True when the press was an Alt+keypad digit and is taken up here (it then
  // gives no key of its own); false for every other press, which the caller
  // passes to map_key_press.
  bool key_press(const HostKeyPress& press);
  // The composed character, if a non-zero number was typed.
  std::optional<platform::Keystroke> alt_released();

 private:
  std::uint8_t value_ = 0;
};

}  // namespace frontends
