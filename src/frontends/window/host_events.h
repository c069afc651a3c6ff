// Waiting for the desktop's next event without SDL_WaitEventTimeout: while it
// waits, SDL 2.26 on X11 answers each event it reads by sending its own window
// a wake-up message over a second connection, and one still in flight when
// the window closes is an X error that ends the process with status 1.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace frontends {

class HostEvents {
 public:
  explicit HostEvents(SDL_Window* window);
  // Waits up to timeout_ms until an event is there for SDL_PollEvent.
  void wait(int timeout_ms);

 private:
  int display_fd_ = -1;  // the X connection, or -1: SDL waits itself
};

}  // namespace frontends
