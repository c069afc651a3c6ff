// Where the window opens: the picture's 320x240 at the largest whole multiple
// that fits the desktop with the window's decorations, up to 960x720, centred.
#pragma once

#include <optional>

namespace frontends {

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// What the window manager adds around the window, as SDL_GetWindowBordersSize gives it.
struct Decorations {
  int top = 0, left = 0, bottom = 0, right = 0;
};

inline constexpr int smallest_width = 320;
inline constexpr int smallest_height = 240;
inline constexpr int largest_scale = 3;  // 960x720: larger is the user's to choose

// The window's inside in desktop coordinates, or nullopt when the desktop's
// usable area is empty (SDL could not tell). Where even 320x240 does not fit,
// the frame's top-left corner is the area's, so the title bar stays reachable.
// Decorations that are negative or leave no room at all are taken as none.
std::optional<ScreenArea> place_window(const ScreenArea& usable, const Decorations& frame);

}  // namespace frontends
