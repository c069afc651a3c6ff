// Line entry on the graphics screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/key_polling.h"
#include "frame/frame.h"
#include "screen/screen.h"

namespace console {

inline constexpr std::size_t entry_line_limit = 255;
inline constexpr std::size_t pending_limit = 16;

struct EntryLine {
  std::array<std::uint8_t, entry_line_limit + 1> chars{};  // a zero byte follows the last
  std::uint16_t length = 0;
  std::uint16_t edit_position = 0;
  bool insert_mode = false;
  std::array<std::uint8_t, pending_limit> pending{};
  std::uint8_t pending_count = 0;
};

// Lets the user type one line; returns its bytes (0 to 255).
std::string edit_line(screen::ScreenState& state, KeySource& keys, frame::Frame& frame);

}  // namespace console
