// The number reader: the text of an entered line to a number. A decimal's
// first 18 significant digits, as a whole number, are scaled by tabulated
// powers of ten in the run's extended arithmetic, then rounded to double (and
// to single for a single item), so a text gives the same bits on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/frame.h"

namespace console {

// The input statement's type code for a single.
inline constexpr std::uint8_t type_single = 4;

struct ScannedNumber {
  double value = 0.0;
  float single = 0.0f;  // only for type code 4; zero otherwise
  bool whole_16 = false;
  bool whole_32 = false;
  std::size_t stop = 0;  // index of the first character not taken
};

// Reads one number of `line` (CP437 bytes) from `start`. Raises run-time error 6
// (too large for a double, or for a single item) or 13 (a % or & suffix the
// number does not satisfy) through frame::raise_runtime_error.
ScannedNumber scan_number(frame::Frame& frame, std::string_view line, std::size_t start,
                          std::uint8_t type_code);

}  // namespace console
