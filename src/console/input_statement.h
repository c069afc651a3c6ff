// The numeric input statement: prompt, edit, read, and ask again until the
// whole line is acceptable.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "console/key_polling.h"
#include "frame/frame.h"
#include "screen/screen.h"

namespace console {

// The accepted values between input_values and input_end.
struct InputStatement {
  std::vector<float> values;
  std::size_t next = 0;
};

inline constexpr std::uint8_t no_question_mark = 0x01;
inline constexpr std::uint8_t stay_on_line = 0x02;

// items: the InputItemList bytes (count + 1 as a little-endian word, flags, type codes).
void input_values(screen::ScreenState& state, KeySource& keys, frame::Frame& frame,
                  InputStatement& statement, std::string_view prompt,
                  std::span<const std::uint8_t> items);
void input_to_single(InputStatement& statement, float& variable);
void input_end(InputStatement& statement);

}  // namespace console
