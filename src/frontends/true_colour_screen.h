// The screen as true-colour pixels, for the window and the web page, and
// scaled into the window's frame. Needs no display.
#pragma once

#include <cstdint>

#include "frontends/picture_fit.h"
#include "platform/platform.h"

namespace frontends {

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// 320×200 in the graphics mode; 8×8 cells of the character grid in text modes.
PictureSize true_colour_size(const platform::VideoAdapter& video);

// 0xAARRGGBB (SDL's ARGB8888) of a 6-bit palette value.
std::uint32_t argb_colour(std::uint8_t palette_value);

// Writes true_colour_size(video) pixels, pitch pixels apart from row to row.
// Colour indices go through the palette as it stands now; text shows light
// grey on black, with the cursor.
void render_true_colour(const platform::VideoAdapter& video, std::uint32_t* pixels, int pitch);

// Rows of 0xAARRGGBB pixels, pitch pixels apart.
struct Pixels {
  std::uint32_t* data = nullptr;
  int width = 0, height = 0, pitch = 0;
};

// Fills the frame: the picture in area, each frame pixel the picture pixel
// under its centre (shown_pixel), and the border colour everywhere else. An
// empty picture leaves the whole frame border.
void scale_true_colour(const Pixels& picture, const Pixels& frame, PictureArea area,
                       std::uint32_t border);

}  // namespace frontends
