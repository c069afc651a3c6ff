// Build-time tool: crops a rectangle out of a PNG (the band of the program's own
// snapshot) and scales it, nearest-neighbour, to a square RGB icon: a PNG; for
// OUT.h, a C++ header of its pixels to compile in; for OUT.ico, a Windows icon
// holding the PNG (for kaldren.exe's resources).
// Usage: make_icon IN.png OUT.png|OUT.h|OUT.ico SIZE X Y WIDTH HEIGHT
#include <png.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// kaldren_icon_size and kaldren_icon_rgb (row after row, 3 bytes a pixel).
std::string header_text(const std::vector<png_byte>& icon, int size) {
  std::string text =
      "// Made by make_icon from the program's own snapshot.\n#pragma once\n\n"
      "inline constexpr int kaldren_icon_size = " +
      std::to_string(size) + ";\ninline constexpr unsigned char kaldren_icon_rgb[] = {";
  for (std::size_t i = 0; i < icon.size(); ++i) {
    char byte[16];
    std::snprintf(byte, sizeof byte, "%s0x%02x,", i % 12 == 0 ? "\n   " : " ", icon[i]);
    text += byte;
  }
  return text + "\n};\n";
}

// Returns errno, or 0. A file cut short is removed, so that the build does not
// take it as made.
int write_text(const char* path, const std::string& text) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return errno;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) == 0 && written) return 0;
  const int error = errno != 0 ? errno : EIO;
  std::remove(path);
  return error;
}

void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One image, kept as PNG (which Windows reads in an icon since Vista).
std::string icon_file(const std::string& png, int size) {
  std::string ico;
  put_le(ico, 0, 2);  // reserved
  put_le(ico, 1, 2);  // an icon
  put_le(ico, 1, 2);  // one image
  put_le(ico, static_cast<std::uint32_t>(size >= 256 ? 0 : size), 1);
  put_le(ico, static_cast<std::uint32_t>(size >= 256 ? 0 : size), 1);
  put_le(ico, 0, 1);   // no palette
  put_le(ico, 0, 1);   // reserved
  put_le(ico, 1, 2);   // planes
  put_le(ico, 32, 2);  // bits a pixel
  put_le(ico, static_cast<std::uint32_t>(png.size()), 4);
  put_le(ico, 6 + 16, 4);  // where the image starts
  return ico + png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) return fail("usage: make_icon IN.png OUT.png|OUT.h|OUT.ico SIZE X Y WIDTH HEIGHT");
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

  const std::string_view out_name(out_path);
  if (out_name.ends_with(".h")) {
    if (const int error = write_text(out_path, header_text(icon, size)); error != 0)
      return fail(std::string("cannot write ") + out_path + ": " + std::strerror(error));
    return 0;
  }

  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(size);
  out.height = static_cast<png_uint_32>(size);
  out.format = PNG_FORMAT_RGB;
  if (out_name.ends_with(".ico")) {
    png_alloc_size_t bytes = 0;
    if (!png_image_write_get_memory_size(out, bytes, 0, icon.data(), 0, nullptr))
      return fail(std::string("cannot encode ") + out_path + ": " + out.message);
    std::string png(bytes, '\0');
    if (!png_image_write_to_memory(&out, png.data(), &bytes, 0, icon.data(), 0, nullptr))
      return fail(std::string("cannot encode ") + out_path + ": " + out.message);
    png.resize(bytes);
    if (const int error = write_text(out_path, icon_file(png, size)); error != 0)
      return fail(std::string("cannot write ") + out_path + ": " + std::strerror(error));
    return 0;
  }
  if (!png_image_write_to_file(&out, out_path, 0, icon.data(), 0, nullptr))
    return fail(std::string("cannot write ") + out_path + ": " + out.message);
  return 0;
}
