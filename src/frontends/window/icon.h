// The program's own icon on its window, compiled in at build time.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace frontends {

// Without memory for it the window keeps the desktop's default icon.
void set_window_icon(SDL_Window* window);

}  // namespace frontends
