// Optional 16-bit integer arguments of the screen and text statements.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "frame/frame.h"

namespace screen {

using Argument = std::optional<std::int16_t>;
using Arguments = std::initializer_list<Argument>;

inline constexpr Argument omitted = std::nullopt;

// A given argument must lie in 0 to 255.
inline std::optional<std::uint8_t> take_argument(frame::Frame& frame, const Argument& argument) {
  if (!argument) return std::nullopt;
  if (*argument < 0 || *argument > 255)
    frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  return static_cast<std::uint8_t>(*argument);
}

}  // namespace screen
