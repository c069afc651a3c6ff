// The frame's texts, each under its message code.
#pragma once

#include <cstdint>
#include <string_view>

namespace frame {

inline constexpr std::uint16_t msg_redo_from_start = 0x8000;
inline constexpr std::uint16_t msg_hit_any_key = 0x8007;
inline constexpr std::uint16_t msg_in = 0x8008;
inline constexpr std::uint16_t msg_module = 0x800B;
inline constexpr std::uint16_t msg_at_address = 0x800C;
// An error code is the code of the message that reports it, so these two
// are also the frame's error codes for a break and for a start-up failure
// (a start-up failure is reported without module and address).
inline constexpr std::uint16_t break_code = 0x800D;
inline constexpr std::uint16_t startup_failure_code = 0x9800;

// Numbered errors are looked up as 1000h plus the number.
std::string_view message_text(std::uint16_t code);

}  // namespace frame
