#include "frontends/window/icon.h"

// Made at build time from the program's own snapshot (cmake/icons.cmake).
#include "window_icon_pixels.h"

namespace frontends {

static_assert(sizeof kaldren_icon_rgb == 3u * kaldren_icon_size * kaldren_icon_size);

void set_window_icon(SDL_Window* window) {
  // SDL only reads the pixels, to copy them to the window's property.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<unsigned char*>(kaldren_icon_rgb), kaldren_icon_size, kaldren_icon_size, 24,
      3 * kaldren_icon_size, SDL_PIXELFORMAT_RGB24);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace frontends
