// The console font the stand-in PC draws its text with, taken from a PSF file
// on the host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// 8x8 cells indexed by CP437 byte; row 0 at the top, bit 7 the leftmost pixel.
struct Font {
  std::array<std::array<std::uint8_t, 8>, 256> glyphs{};
};

struct FontLoad {
  std::optional<Font> font;
  std::string error;  // short reason when font is empty
};

// Reads a PSF1 or PSF2 font from its uncompressed bytes. The font must be 8
// pixels wide and at least 8 high; rows past the eighth are dropped.
FontLoad read_psf_font(std::span<const std::uint8_t> bytes);

// The same from a file, plain or gzip-compressed.
FontLoad load_psf_font(const std::string& path);

// Where the usual 8x9 console font lives, most likely first.
std::vector<std::string> default_font_paths();

// The font named by kaldren_font_env (the KALDREN_FONT value, may be null) or
// else the first default path that exists. On failure error is the whole line
// to show the user.
FontLoad find_platform_font(const char* kaldren_font_env);

}  // namespace platform
