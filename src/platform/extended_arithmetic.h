// The hardware path as an inline chain arithmetic, beside the software one of
// extended_software.h, and the choice between them. Each operation gives the
// same bits as the Fpu's. It is meant for chains whose values are all normal or
// zero and stay well inside the range, so that neither a fault nor a denormal
// can arise; it does not look for them. (A possible call between two
// operations would make the compiler move every live value out of the
// coprocessor's registers.)
#pragma once

#include <cstdint>

#include "platform/extended.h"
#include "platform/extended_native.h"
#include "platform/extended_software.h"

namespace platform {

#if KALDREN_NATIVE_EXTENDED
// Values stay in coprocessor registers between operations.
struct NativeArithmetic {
  using Value = long double;
  static Value load(Extended v) { return native::load(v); }
  static Extended store(Value v) { return native::store(v); }
  static Value add(Value a, Value b) { return a + b; }
  static Value subtract(Value a, Value b) { return a - b; }
  static Value multiply(Value a, Value b) { return a * b; }
  static Value divide(Value a, Value b) { return a / b; }

  static Value from_single(float v) { return v; }
  static Value from_double(double v) { return v; }
  static float to_single(Value v) {
    const float r = static_cast<float>(v);
    if (__builtin_isinf(r) && !__builtin_isinf(v)) [[unlikely]]
      raise_fault(FpFault::overflow);
    return r;
  }
  static std::int64_t to_integer(Value v) { return native::to_integer(store(v)); }
  static bool negative(Value v) { return __builtin_signbit(v) != 0; }
  static bool magnitude_above(Value v, Value limit) { return __builtin_fabsl(v) > limit; }

  // Single in, single or integer out: the chain of a statement on singles.
  static float add_singles(float a, float b) { return to_single(from_single(a) + from_single(b)); }
  static float multiply_singles(float a, float b) {
    return to_single(from_single(a) * from_single(b));
  }
  static std::int64_t single_to_integer(float v) { return to_integer(from_single(v)); }

  static Value select(bool first, Value a, Value b) { return first ? a : b; }
  struct Two {
    Value first, second;
  };
  // {a, b}, or {b, a} when swap is set.
  static Two swap_if(bool swap, Value a, Value b) { return {swap ? b : a, swap ? a : b}; }
  static Value negate_if(Value v, bool negate) {
    static constexpr float kSign[2] = {1.0f, -1.0f};
    return v * kSign[negate ? 1 : 0];  // exact
  }
  static Value absolute(Value v) { return __builtin_fabsl(v); }
  // Exact. The coprocessor loads signed integers only; the top bit's weight is
  // added back without a branch.
  static Value from_unsigned(std::uint64_t n) {
    static constexpr float kTopBit[2] = {0.0f, 0x1p64f};
    return static_cast<Value>(static_cast<std::int64_t>(n)) + kTopBit[n >> 63];
  }
  template <int power>
  static Value scaled(Value v) {
    constexpr Value factor = power_of_two(power);
    return v * factor;
  }

 private:
  static constexpr Value power_of_two(int power) {
    Value r = 1;
    for (; power > 0; --power) r *= 2;
    for (; power < 0; ++power) r /= 2;
    return r;
  }
};
#endif

// Calls f with the arithmetic of fpu's path.
template <class F>
decltype(auto) with_arithmetic(const Fpu& fpu, F&& f) {
#if KALDREN_NATIVE_EXTENDED
  if (fpu.path == ArithmeticPath::hardware) return f(NativeArithmetic{});
#else
  (void)fpu;
#endif
  return f(SoftwareArithmetic{});
}

}  // namespace platform
