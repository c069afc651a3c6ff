// Where the screen's picture stands and which of its pixels each device pixel
// shows: one fit and one sampling rule for every front end that scales it
// (the window, the terminal's images and symbols, and the page, whose
// picture_fit.js follows the same rule; tests/frontends/picture_fit_table.txt
// holds both to it).
#pragma once

#include <cstdint>
#include <string>

namespace frontends {

// KALDREN_SCALE. fill: the largest 4:3 picture. integer: the largest whose
// width is a whole multiple of the picture's, so that every column is
// equally wide (the rows within one device pixel of each other).
enum class Scale { fill, integer };

struct ScaleSetting {
  Scale scale = Scale::fill;
  std::string error;  // the one line that refuses any other value
};

// Unset or empty: fill.
ScaleSetting read_scale_setting(const char* value);

struct PictureArea {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PictureArea&, const PictureArea&) = default;
};

// The shape of one device pixel (or terminal cell), width to height.
struct PixelShape {
  int width = 1;
  int height = 1;
};

// The picture, picture_width pixels across and shown at 4:3, in an area of
// width x height device pixels, centred. The side that limits it is filled and
// the other is the nearest whole number of pixels; at least one pixel each way
// where the area has any. integer falls back to fill where not even one whole
// multiple fits. Any sizes, hostile ones too: negative is none, past int is int.
PictureArea fit_picture(std::int64_t width, std::int64_t height, Scale scale = Scale::fill,
                        int picture_width = 320, PixelShape pixel = {});

// The picture pixel that device pixel offset of an area area_size long shows:
// the one under its centre, floor((2 * offset + 1) * picture_size / (2 * area_size)).
// -1 outside the area.
int shown_pixel(int offset, int area_size, int picture_size);

}  // namespace frontends
