// The item test of the numeric input statement: whether a whole entered line
// reads as the listed items, and their values if it does.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "frame/frame.h"

namespace console {

struct ItemsResult {
  enum Status { accepted, refused } status = refused;
  std::vector<float> values;  // one per item, in item order; empty when refused
};

// Reads one number per type code from `line`: a comma between items and the end
// of the line after the last, blanks, tabs and line feeds allowed around them.
// Errors 6 and 13 of the number reader are raised, not caught: the caller sets
// the error trap.
ItemsResult read_items(frame::Frame& frame, std::string_view line,
                       std::span<const std::uint8_t> type_codes);

}  // namespace console
