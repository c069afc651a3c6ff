// What a screen mode is: its sizes, colours and BIOS mode; mode 7's.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace screen {

struct ModeDescriptor {
  std::uint8_t screen_mode;
  std::uint8_t bios_mode;
  std::uint8_t text_columns, text_rows;
  std::uint16_t pixel_width, pixel_height;
  std::uint8_t max_colour;
  std::uint8_t max_display_colour;
  std::uint8_t blank_colour;
  std::uint8_t default_foreground;
  std::array<std::uint8_t, 16> default_palette;
};

inline constexpr ModeDescriptor mode_7{
    7, platform::bios_graphics_mode, 40, 25, 320, 200, 15, 15, 0, 15, platform::default_palette};

}  // namespace screen
