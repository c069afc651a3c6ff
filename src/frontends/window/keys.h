// From SDL's keyboard events to PC keystrokes and the window's own commands.
// Needs no display: tests feed it synthetic events.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <optional>

#include "frontends/pc_keyboard_map.h"
#include "platform/platform.h"

namespace frontends {

// Keys the window keeps for itself instead of passing to the program.
enum class WindowCommand {
  none,
  toggle_fullscreen,
  save_snapshot,
  paste_clipboard,
  paste_selection,  // X's primary selection: the text last selected anywhere
  toggle_recording,
};

// The physical key, the modifiers and NumLock of an SDL key event.
HostKeyPress host_key_press(const SDL_Keysym& keysym);

// Decides, per key event, whether the keystroke comes from the physical key
// or from the text input SDL reports for the same press, so that each press
// is queued once.
class WindowKeys {
 public:
  WindowCommand key_down(const SDL_KeyboardEvent& event, platform::Keyboard& keyboard);
  void key_up(const SDL_KeyboardEvent& event, platform::Keyboard& keyboard);
  void text_input(const SDL_TextInputEvent& event, platform::Keyboard& keyboard);
  // After the last queued event: a press still waiting to see whether text
  // follows it is settled as a key.
  void end_of_events(platform::Keyboard& keyboard);

 private:
  void settle_pending(platform::Keyboard& keyboard);

  AltKeypadEntry alt_keypad_;
  // The press was queued as a key: drop the text SDL reports for it.
  bool swallow_text_ = false;
  // A press with Right Alt, which is AltGr on many layouts: if the text that
  // follows differs from the key's own character, the text wins.
  bool pending_active_ = false;
  std::optional<platform::Keystroke> pending_;
  SDL_Keycode pending_base_ = SDLK_UNKNOWN;
};

}  // namespace frontends
