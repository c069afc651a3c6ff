// The console the program was started from, on Windows: Ctrl-C and
// Ctrl-Break typed there reach the run as Ctrl-Break, as the window's own
// Ctrl+Pause does, and a console that is the program's alone (made for it by
// a double click) is hidden while the window shows. Elsewhere the terminal's
// signals act as SDL and the window front end make them.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace frontends {

class HostConsole {
 public:
  HostConsole();
  ~HostConsole();
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  // Whether event is the console's Ctrl-Break, queued among SDL's events.
  static bool is_break(const SDL_Event& event);
};

}  // namespace frontends
