// For the scripts that drive the window and the page: whether a recording's
// last frame, played as a viewer plays it, is a snapshot's screen.
//
//   last_frame_check RECORDING.gif SNAPSHOT.png
//
// Prints the number of frames and exits 0 when it is; else says in one line
// where they differ (exit 1) or what cannot be read (exit 2).
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/decoded_gif.h"

namespace {

// The PNG's pixels as 0xRRGGBB, or nothing when it is no screen that libpng reads.
std::vector<test_support::Colour> screen_of_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  const bool screen =
      image.width == test_support::gif_width && image.height == test_support::gif_height;
  if (!screen || png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return {};
  }
  std::vector<test_support::Colour> pixels;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    pixels.push_back(test_support::Colour{rgb[i]} << 16 | test_support::Colour{rgb[i + 1]} << 8 |
                     rgb[i + 2]);
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: last_frame_check RECORDING.gif SNAPSHOT.png\n");
    return 2;
  }
  const std::string gif_path = argv[1], png_path = argv[2];
  const auto gif = test_support::decode_gif_file(gif_path);
  if (!gif || gif->frames.empty()) {
    std::fprintf(stderr, "%s: no GIF of the screen that giflib reads\n", gif_path.c_str());
    return 2;
  }
  const auto want = screen_of_png(png_path);
  if (want.empty()) {
    std::fprintf(stderr, "%s: no 320x200 PNG that libpng reads\n", png_path.c_str());
    return 2;
  }
  const test_support::GifFrame& last = gif->frames.back();
  int differing = 0;
  std::string first;
  for (int y = 0; y < test_support::gif_height; ++y)
    for (int x = 0; x < test_support::gif_width; ++x) {
      const auto w = want[static_cast<std::size_t>(y * test_support::gif_width + x)];
      if (last.at(x, y) == w || differing++ > 0) continue;
      char text[96];
      std::snprintf(text, sizeof text, "at %d,%d #%06X, not #%06X", x, y, last.at(x, y), w);
      first = text;
    }
  if (differing > 0) {
    std::fprintf(stderr, "%s: the last of %zu frames differs from %s in %d pixels, first %s\n",
                 gif_path.c_str(), gif->frames.size(), png_path.c_str(), differing, first.c_str());
    return 1;
  }
  std::printf("%zu frames\n", gif->frames.size());
  return 0;
}
