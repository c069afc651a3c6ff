/*
 * Fits a 4:3 picture into an area of device pixels and maps those pixels back to picture pixels.
 * The fit compares cross products in whole numbers, rounds the side that does not limit it, and
 * centres the result.
 */
#include "frontends/picture_fit.h"

#include <algorithm>
#include <climits>

#include "platform/platform.h"

namespace frontends {

namespace {

// Bounding the shape and column counts keeps the products below within 64 bits, even for sides of
// INT_MAX.
constexpr std::int64_t most_shape = 65535;

// n / d to the nearest, halves up; n >= 0, d > 0.
std::int64_t nearest(std::int64_t n, std::int64_t d) {
  return (2 * n + d) / (2 * d);
}

PictureArea centred(std::int64_t width, std::int64_t height, std::int64_t w, std::int64_t h) {
  // Rounding may give 0, so each side is held to at least 1; this needs a non-empty area, which
  // fit_picture checks first.
  w = std::clamp<std::int64_t>(w, 1, width);
  h = std::clamp<std::int64_t>(h, 1, height);
  return {static_cast<int>((width - w) / 2), static_cast<int>((height - h) / 2),
          static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

ScaleSetting read_scale_setting(const char* value) {
  const std::string_view v = value != nullptr ? value : "";
  if (v.empty() || v == "fill") return {Scale::fill, {}};
  if (v == "integer") return {Scale::integer, {}};
  return {Scale::fill, "kaldren: unknown KALDREN_SCALE '" + platform::setting_text(v) +
                           "' (use fill or integer)"};
}

PictureArea fit_picture(std::int64_t width, std::int64_t height, Scale scale, int picture_width,
                        PixelShape pixel) {
  width = std::clamp<std::int64_t>(width, 0, INT_MAX);
  height = std::clamp<std::int64_t>(height, 0, INT_MAX);
  if (width == 0 || height == 0) return {};
  // A picture pixel's height over its width, at 4:3, is 3 pw : 4 ph in device pixels.
  const std::int64_t across = 3 * std::clamp<std::int64_t>(pixel.width, 1, most_shape);
  const std::int64_t down = 4 * std::clamp<std::int64_t>(pixel.height, 1, most_shape);
  if (scale == Scale::integer) {
    const std::int64_t columns = std::clamp<std::int64_t>(picture_width, 1, most_shape);
    // The most whole multiples whose height, rounded, fits.
    const std::int64_t multiple =
        std::min(width / columns, (down * (2 * height + 1) - 1) / (2 * columns * across));
    // For 1920x1080 and 320 columns, the width allows 6 and the height 8643 / 1920 = 4, giving
    // 1280x960 at (320, 60). Fill gives 1440x1080 at (240, 0).
    if (multiple >= 1)
      return centred(width, height, multiple * columns, nearest(multiple * columns * across, down));
  }
  if (width * across <= height * down)
    return centred(width, height, width, nearest(width * across, down));
  return centred(width, height, nearest(height * down, across), height);
}

int shown_pixel(int offset, int area_size, int picture_size) {
  if (offset < 0 || offset >= area_size) return -1;
  // With 200 picture pixels over 480, offset 2 gives 1000 / 960 = 1 and offset 479 gives 199. The
  // result stays below picture_size, and the 64-bit product cannot overflow.
  return static_cast<int>((2 * std::int64_t{offset} + 1) * picture_size /
                          (2 * std::int64_t{area_size}));
}

}  // namespace frontends
