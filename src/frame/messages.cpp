/*
 * Finds the fixed text for a message code by a linear search of a small table.
 */
#include "frame/messages.h"

#include <array>
#include <utility>

namespace frame {

namespace {

// The views point at string literals, so a returned text stays valid for the whole run.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 21> messages{{
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x1010, "String formula too complex"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1039, "Device I/O error"},
    {0x103E, "Input past end of file"},
    {0x1044, "Device unavailable"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {msg_redo_from_start, "Redo from start"},
    {msg_hit_any_key, "Hit any key to return to system"},
    {msg_in, " in "},
    {msg_module, "module "},
    {msg_at_address, " at address "},
    {break_code, "*Break*"},
    {startup_failure_code, "Requires DOS 2.10 or later"},
}};

}  // namespace

std::string_view message_text(std::uint16_t code) {
  // Error 5 becomes 1005h and finds "Illegal function call"; codes above 255, such as 8008h, are
  // looked up unchanged.
  if (code >= 1 && code <= 255) code = static_cast<std::uint16_t>(0x1000 + code);
  for (const auto& [c, text] : messages)
    if (c == code) return text;
  // 0 or an unlisted code gives an empty text, not a failure.
  return {};
}

}  // namespace frame
