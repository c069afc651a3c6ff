// The hardware path as an inline chain arithmetic, beside the software one of
// extended_software.h, and the choice between them. Each operation gives the
// same bits as the Fpu's. It is meant for chains whose values are all normal or
// zero and stay well inside the range, so that neither a fault nor a denormal
// can arise; it does not look for them. (A possible call between two
// operations would make the compiler move every live value out of the
// coprocessor's registers.)
#pragma once

#include <bit>
#include <climits>
#include <cstdint>

#include "platform/extended.h"
#include "platform/extended_native.h"
#include "platform/extended_software.h"

namespace platform {

#if KALDREN_NATIVE_EXTENDED
// Values stay in coprocessor registers between operations; crossing to and from
// memory costs far more than the operation itself.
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
  // The coprocessor's own integer stores round by the control word: to nearest,
  // ties to even. A 32-bit store first, which leaves v in place: its result is
  // the integer indefinite only when v does not round into 32 bits, and the
  // range need not be compared in the common case.
  static std::int64_t to_integer(Value v) {
    std::int32_t narrow;
    asm("fistl %0" : "=m"(narrow) : "t"(v));
    if (narrow != INT32_MIN) [[likely]]
      return narrow;
    if (!(v >= -0x1p63L && v < 0x1p63L)) raise_fault(FpFault::invalid_operation);
    long long r;
    asm("fistpll %0" : "=m"(r) : "t"(v) : "st");
    return r;
  }
  // v rounded, when that lies strictly within ±limit (limit below 2^31).
  static bool to_integer_within(Value v, std::int32_t limit, std::int32_t& r) {
    asm("fistl %0" : "=m"(r) : "t"(v));
    return r > -limit && r < limit;  // the indefinite is outside
  }
  static bool negative(Value v) { return __builtin_signbit(v) != 0; }
  static bool magnitude_above(Value v, Value limit) { return __builtin_fabsl(v) > limit; }

  // Single in, single or integer out, by the host's single arithmetic where that
  // gives the same bits, which keeps these short statements off the coprocessor.
  // A sum of singles rounded to extended and then to single is the single sum:
  // 64 bits are more than 2 * 24 + 2, so the double rounding is harmless. A
  // product of singles is exact in extended, so it is rounded once either way.
  // The conversion to an integer rounds to nearest even in both units. An
  // infinite or undefined result, where the two differ (faults, the choice of a
  // NaN), goes the coprocessor's way.
  static float add_singles(float a, float b) {
    const float r = a + b;
    if (!__builtin_isfinite(r)) [[unlikely]]
      return to_single(from_single(a) + from_single(b));
    return r;
  }
  static float multiply_singles(float a, float b) {
    const float r = a * b;
    if (!__builtin_isfinite(r)) [[unlikely]]
      return to_single(from_single(a) * from_single(b));
    return r;
  }
  static std::int64_t single_to_integer(float v) {
#if defined(__x86_64__)
    std::int64_t r;
    asm("cvtss2si %1, %0" : "=r"(r) : "x"(v));
    if (r != INT64_MIN) [[likely]]
      return r;
#endif
    return to_integer(from_single(v));
  }

  // Without a branch: the compiler tends to branch on an x87 choice, and these
  // choices follow the argument's octant, which is unpredictable.
  static Value select(bool first, Value a, Value b) {
    Value r;
    asm("testb %3, %3\n\tfcmovne %%st(1), %%st\n\tfstp %%st(1)"
        : "=t"(r)
        : "0"(b), "u"(a), "q"(first)
        : "st(1)", "cc");
    return r;
  }
  struct Two {
    Value first, second;
  };
  // {a, b}, or {b, a} when swap is set. (The clobber leaves room for a copy.)
  static Two swap_if(bool swap, Value a, Value b) {
    Value first, second;
    asm("testb %4, %4\n\t"
        "fld %%st(0)\n\t"            // a a b
        "fcmovne %%st(2), %%st\n\t"  // first a b
        "fxch %%st(2)\n\t"           // b a first
        "fcmovne %%st(1), %%st\n\t"  // second a first
        "fstp %%st(1)"               // second first
        : "=t"(second), "=u"(first)
        : "0"(a), "1"(b), "q"(swap)
        : "st(2)", "cc");
    return {first, second};
  }
  static Value negate_if(Value v, bool negate) {
    static constexpr float kSign[2] = {1.0f, -1.0f};
    return v * kSign[negate ? 1 : 0];  // exact
  }
  static Value absolute(Value v) {
    return __builtin_fabsl(v);
  }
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
