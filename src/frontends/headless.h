// The headless front end, and the smallest one there is: start a new front
// end by copying it. Each member says what platform::FrontEnd asks of it;
// the window and terminal front ends (in their folders, loaded as modules)
// are this with a host behind each member.
#pragma once

#include "platform/platform.h"

namespace frontends {

// Shows nothing and has no keys of its own.
class HeadlessFrontEnd final : public platform::FrontEnd {
 public:
  // Show the adapter: its 320x200 colour indices (or text cells), palette and
  // border. Called when the front end is attached and before the closing
  // prompt waits; the program draws without telling, so keep the reference
  // and show what changed whenever pumped. Headless: nothing to show.
  void present(const platform::VideoAdapter&) override {}
  // Turn host events into PC keystrokes (pc_keyboard_map.h) with
  // platform::push_keystroke; wait up to wait_ms for the first, return at
  // once when it is 0. Set keyboard.host_quit when the user ends the session.
  // Headless: no host events.
  void pump(platform::Keyboard&, int) override {}
  // Sound the PC's bell (byte 07h to the console). Headless: silence.
  void bell() override {}
  // Whether a key may still come from this front end; false lets a wait for a
  // key end as the end of redirected input does, instead of waiting forever.
  bool has_keyboard() const override { return false; }
};

}  // namespace frontends
