// Offsets in the program's code just after each call of a system operation;
// run-time error reports print them.
#pragma once

#include <cstdint>

namespace figure::call_sites {

// Fixes one code offset per call, rising through the program; main_sequence stores it in
// frame.call_site before the call, so that an error raised inside is reported at the right place.
inline constexpr std::uint16_t screen_mode = 0x0037;
inline constexpr std::uint16_t world_window = 0x0056;
inline constexpr std::uint16_t first_line = 0x005F;
inline constexpr std::uint16_t second_line = 0x0068;
inline constexpr std::uint16_t third_line = 0x0071;
inline constexpr std::uint16_t input_values = 0x007E;
inline constexpr std::uint16_t input_to_single = 0x0085;
inline constexpr std::uint16_t input_end = 0x008A;
// These lie between input_end and locate, just as main_sequence calls draw_twist_figure between
// those two statements.
inline constexpr std::uint16_t figure_phase_cosine = 0x00C1;
inline constexpr std::uint16_t figure_phase_sine = 0x00D0;
inline constexpr std::uint16_t figure_angle_cosine = 0x00ED;
inline constexpr std::uint16_t figure_band_sine = 0x0104;
inline constexpr std::uint16_t figure_colour = 0x014A;
inline constexpr std::uint16_t figure_plot = 0x0160;
inline constexpr std::uint16_t locate = 0x01A5;
inline constexpr std::uint16_t closing_prompt = 0x01AE;
// The closing loop sets poll and compare again on each turn.
inline constexpr std::uint16_t poll = 0x01B3;
inline constexpr std::uint16_t compare = 0x01BC;
inline constexpr std::uint16_t end = 0x01C3;

}  // namespace figure::call_sites
