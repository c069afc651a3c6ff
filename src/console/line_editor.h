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

// What one entry drew, so that tests can see how typed-ahead keys were handled.
struct EditStats {
  unsigned redraws = 0;           // changes of the line drawn
  unsigned cells_drawn = 0;       // characters and blanks put on the screen
  std::size_t largest_batch = 0;  // most characters entered at once
};

// Lets the user type one line; returns its bytes (0 to 255).
std::string edit_line(screen::ScreenState& state, KeySource& keys, frame::Frame& frame);
std::string edit_line(screen::ScreenState& state, KeySource& keys, frame::Frame& frame,
                      EditStats& stats);

}  // namespace console
