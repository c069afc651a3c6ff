// From the browser's keyboard events to the PC's keystrokes: which key by
// KeyboardEvent.code (its place on the keyboard), which character by
// KeyboardEvent.key (the user's layout). Needs no browser.
#pragma once

#include <string_view>

#include "frontends/pc_keyboard_map.h"
#include "platform/platform.h"

namespace frontends {

struct WebKeyEvent {
  std::string_view code;   // KeyboardEvent.code, e.g. "KeyA", "Numpad5", "ArrowLeft"
  char32_t character = 0;  // KeyboardEvent.key when it is one character, else 0
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool alt_graph = false;  // the character comes from AltGr, not an Alt combination
  bool num_lock = false;   // as reported; the keypad's digit keys go by character instead
};

// The key at that place on a US keyboard; HostKey::none for modifiers and
// keys the PC keyboard lacks.
HostKey host_key_from_code(std::string_view code);

class WebKeys {
 public:
  void key_down(const WebKeyEvent& event, platform::Keyboard& keyboard);
  void key_up(std::string_view code, bool alt_still_down, platform::Keyboard& keyboard);

 private:
  AltKeypadEntry alt_keypad_;
};

}  // namespace frontends
