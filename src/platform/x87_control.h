// The x87 control word the hardware arithmetic needs, put in force by the
// program rather than trusted from the host: a C run-time, a library or a
// driver may start or leave the thread at 53 or 24 bits, or rounding otherwise.
#pragma once

#include <cstdint>

namespace platform {

// 64-bit significand, round to nearest, affine infinity, every exception
// masked. The control setting's unmasked faults (invalid operation, zero
// divide, overflow) are found by the Fpu from operands and results
// (extended_native.h), so the coprocessor never traps.
inline constexpr std::uint16_t x87_control_word = 0x137F;
// The fields that decide results: masks, precision and rounding. (Infinity
// control means nothing from the 387 on, and bit 6 is reserved.)
inline constexpr std::uint16_t x87_control_fields = 0x0F3F;

// Puts x87_control_word in force on the calling thread, unless it already is,
// and reads it back: true when the x87 holds it. False where there is no x87.
bool hold_x87_control();

// The calling thread's control word as it is, and loading another: for tests
// that start where a host would. 0 and nothing where there is no x87.
std::uint16_t x87_control_in_force();
void load_x87_control(std::uint16_t word);

}  // namespace platform
