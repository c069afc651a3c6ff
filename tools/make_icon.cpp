// Build-time tool: crops a rectangle out of a PNG (the band of the program's own
// snapshot) and scales it, nearest-neighbour, to a square RGB icon.
// Usage: make_icon IN.png OUT.png SIZE X Y WIDTH HEIGHT
#include <png.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool parse_int(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "make_icon: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) return fail("usage: make_icon IN.png OUT.png SIZE X Y WIDTH HEIGHT");
  const char* in_path = argv[1];
  const char* out_path = argv[2];
  int size = 0, x0 = 0, y0 = 0, width = 0, height = 0;
  if (!parse_int(argv[3], size) || !parse_int(argv[4], x0) || !parse_int(argv[5], y0) ||
      !parse_int(argv[6], width) || !parse_int(argv[7], height) || size < 1 || size > 1024 ||
      x0 < 0 || y0 < 0 || width < 1 || height < 1)
    return fail("SIZE, X, Y, WIDTH and HEIGHT must be whole numbers (SIZE 1..1024)");

  // The simplified API expands palettes and bit depths to 8-bit RGB.
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, in_path))
    return fail(std::string("cannot read ") + in_path + ": " + in.message);
  in.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, pixels.data(), 0, nullptr))
    return fail(std::string("cannot decode ") + in_path + ": " + in.message);
  const int in_width = static_cast<int>(in.width);
  const int in_height = static_cast<int>(in.height);
  if (x0 + width > in_width || y0 + height > in_height)
    return fail("the rectangle " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                std::to_string(x0) + "+" + std::to_string(y0) + " is outside the " +
                std::to_string(in_width) + "x" + std::to_string(in_height) + " image");

  // Each icon pixel takes the source pixel under its centre.
  std::vector<png_byte> icon(static_cast<std::size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    const int sy = y0 + static_cast<int>((2LL * y + 1) * height / (2LL * size));
    for (int x = 0; x < size; ++x) {
      const int sx = x0 + static_cast<int>((2LL * x + 1) * width / (2LL * size));
      const auto* from = &pixels[(static_cast<std::size_t>(sy) * in_width + sx) * 3];
      auto* to = &icon[(static_cast<std::size_t>(y) * size + x) * 3];
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }

  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(size);
  out.height = static_cast<png_uint_32>(size);
  out.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&out, out_path, 0, icon.data(), 0, nullptr))
    return fail(std::string("cannot write ") + out_path + ": " + out.message);
  return 0;
}
