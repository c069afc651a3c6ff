// Extended-precision arithmetic: 64-bit significand, round to nearest even,
// the x87 exponent range. One value layout, two interchangeable paths: hardware
// (long double where it is the x87 format) and software (integers, everywhere),
// bit for bit the same.
//
// Two spellings, for two jobs:
// - Fpu, here: the arithmetic of the run, every operation checked, any value;
//   each fault of the control setting becomes an ArithmeticFault. For code that
//   takes values as they come (the number reader, the world window's scales,
//   the figure where a fault may arise).
// - The chain arithmetics SoftwareArithmetic (extended_software.h) and
//   NativeArithmetic (extended_arithmetic.h): the same operations inline on
//   values that stay in the path's own form, for long chains of normal values
//   well inside the range, where nothing can fault (sine and cosine, the
//   plotting of points). with_arithmetic picks the one of an Fpu's path.
// The Fpu has the chain's shape too, so one template runs on all three.
//
// extended_software.h holds the software path (its chain defines each
// operation; the Fpu's software operations add the rest of the range),
// extended_native.h the hardware path's checked operations, extended_wide.h
// the 128-bit integers the software path needs.
#pragma once

#include <cstdint>

namespace platform {

// The x87 80-bit layout: explicit integer bit in the significand.
struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;  // bit 15 sign, bits 0..14 biased exponent (bias 16383)

  friend bool operator==(const Extended&, const Extended&) = default;
};

// The unmasked exceptions of the floating-point control setting.
enum class FpFault : std::uint8_t { invalid_operation, division_by_zero, overflow };

// Thrown in place of the coprocessor's exception interrupt; the frame turns it
// into a numbered run-time error.
struct ArithmeticFault {
  FpFault fault;
};

enum class ArithmeticPath : std::uint8_t { hardware, software };

// True where long double is the x87 extended format.
bool hardware_extended_available();

// Exact helpers on the representation (identical on both paths).
inline bool is_negative(Extended v) {
  return (v.sign_exponent & 0x8000u) != 0;
}
inline int biased_exponent(Extended v) {
  return v.sign_exponent & 0x7FFF;
}
inline Extended negate(Extended v) {
  v.sign_exponent ^= 0x8000u;
  return v;
}
inline Extended absolute(Extended v) {
  v.sign_exponent &= 0x7FFFu;
  return v;
}
bool is_nan(Extended v);
bool is_infinite(Extended v);
bool is_zero(Extended v);

// The arithmetic unit in force for the run; chosen once at start. Every
// operation is checked: a fault of the control setting is an ArithmeticFault.
struct Fpu {
  ArithmeticPath path = ArithmeticPath::software;

  Extended add(Extended a, Extended b) const;
  Extended subtract(Extended a, Extended b) const;
  Extended multiply(Extended a, Extended b) const;
  Extended divide(Extended a, Extended b) const;
  // -1, 0 or 1; comparing with a NaN is an invalid operation.
  int compare(Extended a, Extended b) const;

  Extended from_single(float v) const;
  Extended from_double(double v) const;
  // The same from bit patterns: a signalling NaN must reach the check as it is,
  // and on 32-bit x86 a float or double passed by value may go through an x87
  // register, which makes it quiet.
  Extended from_single_bits(std::uint32_t bits) const;
  Extended from_double_bits(std::uint64_t bits) const;
  Extended from_integer(std::int64_t v) const;

  // Rounding when a value is stored; overflow of the target format faults.
  float to_single(Extended v) const;
  double to_double(Extended v) const;
  // Round to nearest, ties to even; a value outside int64 is an invalid operation.
  std::int64_t to_integer(Extended v) const;
  // Round to a whole number, ties to even, kept extended.
  Extended round_to_integer(Extended v) const;

  // The same operations in the shape of the chain arithmetics, so that code
  // written for those runs on the Fpu too.
  using Value = Extended;
  static Extended load(Extended v) { return v; }
  static Extended store(Extended v) { return v; }
  float add_singles(float a, float b) const {
    return to_single(add(from_single(a), from_single(b)));
  }
  float multiply_singles(float a, float b) const {
    return to_single(multiply(from_single(a), from_single(b)));
  }
  std::int64_t single_to_integer(float v) const { return to_integer(from_single(v)); }
  static bool negative(Extended v) { return is_negative(v); }
  // |v| > limit
  bool magnitude_above(Extended v, Extended limit) const { return compare(absolute(v), limit) > 0; }
};

// The hardware path puts the x87 control word in force (x87_control.h) and
// falls back to the software path where it cannot.
Fpu make_fpu(ArithmeticPath path);

}  // namespace platform
