// What the window and the web page show of the video adapter, as true-colour
// pixels, and where in the window it goes. Needs no display.
#pragma once

#include <cstdint>

#include "platform/video_adapter.h"

namespace frontends {

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// 320×200 in the graphics mode; 8×8 cells of the character grid in text modes.
PictureSize picture_size(const platform::VideoAdapter& video);

// 0xAARRGGBB (SDL's ARGB8888) of a 6-bit palette value.
std::uint32_t argb_colour(std::uint8_t palette_value);

// Writes picture_size(video) pixels, pitch pixels apart from row to row.
// Colour indices go through the palette as it stands now; text shows light
// grey on black, with the cursor.
void render_picture(const platform::VideoAdapter& video, std::uint32_t* pixels, int pitch);

struct PictureArea {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PictureArea&, const PictureArea&) = default;
};

// The largest 4:3 area centred in a window of the given size; the rest shows
// the border.
PictureArea picture_area(int window_width, int window_height);

// Rows of 0xAARRGGBB pixels, pitch pixels apart.
struct Pixels {
  std::uint32_t* data = nullptr;
  int width = 0, height = 0, pitch = 0;
};

// Fills the frame: the picture in area, each picture pixel a solid block of
// whole frame pixels (nearest neighbour, so blocks differ by at most one pixel
// where the scale is a fraction), and the border colour everywhere else. An
// empty picture leaves the whole frame border.
void scale_picture(const Pixels& picture, const Pixels& frame, PictureArea area,
                   std::uint32_t border);

}  // namespace frontends
