// The graphics screen as a terminal graphics image (sixel or kitty) of the
// terminal's own pixels: each the screen pixel under its centre
// (frontends/picture_fit.h), exactly a palette colour or the border, and
// after the first image only the tiles that changed are sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/picture_fit.h"
#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/cell.h"
#include "frontends/terminal/sizes.h"
#include "platform/platform.h"

namespace frontends {

// Where the image stands: whole cells (the last row kept free, so that an
// image never scrolls the screen), and inside them the picture as scale fits
// it (fit_picture) in as much as the terminal, its largest image and
// most_picture_width x most_picture_height allow, centred; the rest of the
// image is the border.
struct ImageGeometry {
  CellRect cells;
  int cell_width = 0;
  int cell_height = 0;
  int picture_x = 0;  // pixels from the image's top left
  int picture_y = 0;
  int picture_width = 0;
  int picture_height = 0;

  int width() const { return cells.columns * cell_width; }
  int height() const { return cells.rows * cell_height; }
  friend bool operator==(const ImageGeometry&, const ImageGeometry&) = default;
};

ImageGeometry fit_image(const TerminalSize& size, int largest_width, int largest_height,
                        Scale scale = Scale::fill);

// The screen pixel that image pixel (x, y) shows, or -1 where it shows the border.
inline int screen_x_at(const ImageGeometry& g, int x) {
  return shown_pixel(x - g.picture_x, g.picture_width, platform::surface_width);
}
inline int screen_y_at(const ImageGeometry& g, int y) {
  return shown_pixel(y - g.picture_y, g.picture_height, platform::surface_height);
}

class GraphicsImage {
 public:
  explicit GraphicsImage(PictureKind kind) : kind_(kind) {}

  // The bytes that bring the image up to date (each piece placed with a
  // cursor move); empty when nothing changed.
  std::string update(const platform::VideoAdapter& video, const ImageGeometry& geometry);
  // The next update sends everything.
  void invalidate() { shown_.clear(); }
  // What takes the images off the screen, where they stay apart from the text.
  std::string remove_sequence() const;

 private:
  struct Tile {
    int x, y, width, height;  // image pixels
  };
  std::vector<Tile> tiles() const;
  bool changed(const Tile& tile, const std::vector<std::uint8_t>& now) const;
  std::string encode(const platform::VideoAdapter& video, const Tile& tile, int id) const;

  PictureKind kind_;
  ImageGeometry geometry_;
  // What the terminal shows: for each screen pixel its palette value, and
  // the border's last; empty when unknown.
  std::vector<std::uint8_t> shown_;
};

}  // namespace frontends
