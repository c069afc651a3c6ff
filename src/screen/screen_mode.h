// The screen and colour statements.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frame/frame.h"
#include "screen/arguments.h"
#include "screen/mode_descriptor.h"
#include "screen/screen_state.h"

namespace screen {

// Arguments: mode, colour switch, active page, visual page.
void set_screen_mode(ScreenState& state, frame::Frame& frame, Arguments arguments);
// Arguments: foreground, background.
void set_colour(ScreenState& state, frame::Frame& frame, Arguments arguments);
// The same with a foreground alone, as the figure gives it at every point.
inline void set_foreground(ScreenState& state, frame::Frame& frame, std::int16_t foreground) {
  if (state.screen_taken && foreground >= 0 && foreground <= state.max_colour) [[likely]]
    state.foreground_colour = static_cast<std::uint8_t>(foreground);
  else
    set_colour(state, frame, {foreground});
}
void take_screen(ScreenState& state, frame::Frame& frame);

// Start-up slot and termination slot of the display.
void capture_display(ScreenState& state, frame::Frame& frame);
void restore_display(ScreenState& state, frame::Frame& frame);

// Row 25 as the function-key label line shows it (labels or blanks).
void refresh_bottom_row(ScreenState& state, frame::Frame& frame);

inline bool in_graphics_mode(const ScreenState& state) {
  return state.pixel_width != 0;
}

// Which BIOS mode shows which screen mode, in both directions: the graphics
// modes one for one; screen mode 0 by the BIOS text modes.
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

// The BIOS text modes, which show screen mode 0; bit 0 tells colour.
inline bool is_bios_text_mode(std::uint8_t bios_mode) {
  return bios_mode <= 3 || bios_mode == 7;
}

// The BIOS text mode that shows a text display found at start.
inline std::uint8_t bios_text_mode(const StartupScreen& s) {
  const std::uint8_t base = s.text_columns == 40 ? 0 : 2;
  return static_cast<std::uint8_t>(base + (s.colour_text & 1));
}

}  // namespace screen
