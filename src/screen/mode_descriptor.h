// What each screen mode is: its sizes, colours and BIOS mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/video_adapter.h"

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

// The BIOS mode that shows each graphics screen mode, the one home of that
// mapping in both directions. Screen mode 0 is text, shown by the BIOS text
// modes (bios_text_mode in screen_mode.h).
struct ModeNumbers {
  std::uint8_t screen_mode;
  std::uint8_t bios_mode;
};
inline constexpr std::array<ModeNumbers, 4> graphics_mode_numbers{{
    {mode_7.screen_mode, mode_7.bios_mode},
    {8, 0x0E},
    {9, 0x10},
    {10, 0x0F},
}};

inline constexpr std::optional<std::uint8_t> graphics_screen_mode(std::uint8_t bios_mode) {
  for (const ModeNumbers& m : graphics_mode_numbers)
    if (m.bios_mode == bios_mode) return m.screen_mode;
  return std::nullopt;
}

inline constexpr std::optional<std::uint8_t> graphics_bios_mode(std::uint8_t screen_mode) {
  for (const ModeNumbers& m : graphics_mode_numbers)
    if (m.screen_mode == screen_mode) return m.bios_mode;
  return std::nullopt;
}

}  // namespace screen
