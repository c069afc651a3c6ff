// The Fpu's two paths as inline value arithmetic, for code that picks the path
// once and then runs a long chain of operations (the figure's sine and cosine).
// Each operation gives the same bits as the Fpu's. It is meant for chains whose
// values are all normal or zero and stay well inside the range, so that neither
// a fault nor a denormal can arise; neither side looks for them. (On the native
// side a possible call between two operations would make the compiler move every
// live value out of the coprocessor's registers.)
#pragma once

#include <bit>
#include <climits>
#include <cstdint>

#include "platform/extended.h"
#include "platform/extended_native.h"
#include "platform/extended_software.h"

namespace platform {

// Values kept unpacked between operations, which also lets each operation skip
// the cases a chain of normal values never meets (denormals, the range's ends).
struct SoftwareArithmetic {
  struct Value {
    std::uint64_t significand;  // integer bit set, or 0 for zero
    int exponent;               // biased
    bool negative;
  };

  KALDREN_ALWAYS_INLINE static Value load(Extended v) {
    return {v.significand, v.significand == 0 ? 0 : encoding::effective_exponent(v),
            is_negative(v)};
  }
  KALDREN_ALWAYS_INLINE static Extended store(Value v) {
    return encoding::make(v.negative, v.significand == 0 ? 0 : v.exponent, v.significand);
  }

  // Branch-free where the outcome depends on the operands' bits (the product's
  // normalising shift, rounding, a carry), since those branches are unpredictable.
  KALDREN_ALWAYS_INLINE static Value multiply(Value a, Value b) {
    const bool negative = a.negative != b.negative;
    if (a.significand == 0 || b.significand == 0) return {0, 0, negative};
    const wide::Wide x = wide::multiply(a.significand, b.significand);
    std::uint64_t hi = wide::high(x), lo = wide::low(x);
    // The product's top bit is at 127 or 126.
    const std::uint64_t shift = (hi >> 63) ^ 1;
    hi = (hi << shift) | ((lo >> 63) & shift);
    lo <<= shift;
    return rounded(negative,
                   a.exponent + b.exponent - encoding::kBias + 1 - static_cast<int>(shift), hi, lo);
  }

  KALDREN_ALWAYS_INLINE static Value add(Value a, Value b) {
    if (b.significand == 0) return a;
    if (a.significand == 0) return b;
    const bool swap =
        a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand);
    const std::uint64_t ma = swap ? b.significand : a.significand;
    const std::uint64_t mb = swap ? a.significand : b.significand;
    const bool negative = swap ? b.negative : a.negative;
    int e = swap ? b.exponent : a.exponent;
    const int d = e - (swap ? a.exponent : b.exponent);
    std::uint64_t small_hi, small_lo;
    software::align_right(mb, d, small_hi, small_lo);
    std::uint64_t hi, lo;
    if (a.negative == b.negative) {
      hi = ma + small_hi;
      // A carry out moves one place right, the lost bit into sticky.
      const std::uint64_t carry = hi < ma ? 1 : 0;
      lo = (small_lo >> carry) | (small_lo & carry) | ((hi << 63) & (0 - carry));
      hi = (hi >> carry) | (carry << 63);
      e += static_cast<int>(carry);
    } else {
      lo = 0 - small_lo;
      hi = ma - small_hi - (small_lo != 0 ? 1 : 0);
      if (hi < (1ull << 62)) [[unlikely]] {
        if ((hi | lo) == 0) return {0, 0, false};
        const int n = wide::leading_zeros(wide::make(hi, lo));
        const wide::Wide x = wide::shift_left(wide::make(hi, lo), n);
        return rounded(negative, e - n, wide::high(x), wide::low(x));
      }
      const std::uint64_t shift = (hi >> 63) ^ 1;
      hi = (hi << shift) | ((lo >> 63) & shift);
      lo <<= shift;
      e -= static_cast<int>(shift);
    }
    return rounded(negative, e, hi, lo);
  }

  KALDREN_ALWAYS_INLINE static Value subtract(Value a, Value b) {
    b.negative = !b.negative;
    return add(a, b);
  }

  KALDREN_ALWAYS_INLINE static Value divide(Value a, Value b) {
    const bool negative = a.negative != b.negative;
    if (a.significand == 0) return {0, 0, negative};
    // Dividend scaled so that the quotient has exactly 64 bits.
    const std::uint64_t wide_quotient = a.significand >= b.significand ? 1 : 0;
    const wide::Wide dividend =
        wide::make(a.significand >> wide_quotient, (a.significand << 63) & (0 - wide_quotient));
    std::uint64_t remainder = 0;
    const std::uint64_t quotient = wide::divide(dividend, b.significand, remainder);
    // The remainder against half the divisor decides; a zero remainder is below it.
    const std::uint64_t other = b.significand - remainder;
    const std::uint64_t up =
        (remainder > other ? 1 : 0) | ((remainder == other ? 1 : 0) & quotient & 1);
    return rounded_up(
        negative, a.exponent - b.exponent + encoding::kBias - 1 + static_cast<int>(wide_quotient),
        quotient, up);
  }

  // Field by field, so that it compiles to conditional moves.
  KALDREN_ALWAYS_INLINE static Value select(bool first, Value a, Value b) {
    return {first ? a.significand : b.significand, first ? a.exponent : b.exponent,
            first ? a.negative : b.negative};
  }
  struct Two {
    Value first, second;
  };
  // {a, b}, or {b, a} when swap is set.
  KALDREN_ALWAYS_INLINE static Two swap_if(bool swap, Value a, Value b) {
    return {select(swap, b, a), select(swap, a, b)};
  }
  KALDREN_ALWAYS_INLINE static Value negate_if(Value v, bool negate) {
    return {v.significand, v.exponent, v.negative != negate};
  }
  KALDREN_ALWAYS_INLINE static Value absolute(Value v) {
    return {v.significand, v.exponent, false};
  }
  // Exact: any 64-bit integer fits the significand.
  KALDREN_ALWAYS_INLINE static Value from_unsigned(std::uint64_t n) {
    if (n == 0) return {0, 0, false};
    const int shift = std::countl_zero(n);
    return {n << shift, encoding::kBias + 63 - shift, false};
  }
  // v * 2^power, exact for values well inside the range.
  template <int power>
  KALDREN_ALWAYS_INLINE static Value scaled(Value v) {
    return {v.significand, v.significand == 0 ? 0 : v.exponent + power, v.negative};
  }

  // Conversions at the ends of a chain: the Fpu's own, faults included, with
  // the common case (a normal single, a result in the single's normal range)
  // taken directly.
  KALDREN_ALWAYS_INLINE static Value from_single(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    if (biased - 1 < 0xFE) [[likely]]
      return {static_cast<std::uint64_t>((bits & 0x7FFFFFu) | 0x800000u) << 40,
              static_cast<int>(biased) - 127 + encoding::kBias, (bits >> 31) != 0};
    return load(software::from_single(v));
  }
  KALDREN_ALWAYS_INLINE static Value from_double(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t biased = (bits >> 52) & 0x7FF;
    if (biased - 1 < 0x7FE) [[likely]]
      return {(bits << 11) | encoding::kIntegerBit,
              static_cast<int>(biased) - 1023 + encoding::kBias, (bits >> 63) != 0};
    return load(software::from_double(v));
  }
  KALDREN_ALWAYS_INLINE static float to_single(Value v) {
    const int biased = v.exponent - encoding::kBias + 127;
    if ((v.significand >> 63) != 0 && biased >= 1 && biased < 0xFE) [[likely]] {
      // 40 bits go; kept carries the hidden bit, so a rounding carry reaches the exponent.
      const std::uint64_t kept = v.significand >> 40;
      const std::uint64_t rest = v.significand & ((1ull << 40) - 1);
      const std::uint64_t up =
          (rest > (1ull << 39) ? 1 : 0) | ((rest == (1ull << 39) ? 1 : 0) & kept & 1);
      const auto bits =
          static_cast<std::uint32_t>((static_cast<std::uint64_t>(biased - 1) << 23) + kept + up) |
          (v.negative ? 0x80000000u : 0u);
      return std::bit_cast<float>(bits);
    }
    return software::to_single(store(v));
  }
  KALDREN_ALWAYS_INLINE static std::int64_t to_integer(Value v) {
    return software::to_integer(store(v));
  }
  // Single in, single or integer out: the chain of a statement on singles.
  KALDREN_ALWAYS_INLINE static float add_singles(float a, float b) {
    return to_single(add(from_single(a), from_single(b)));
  }
  KALDREN_ALWAYS_INLINE static float multiply_singles(float a, float b) {
    return to_single(multiply(from_single(a), from_single(b)));
  }
  KALDREN_ALWAYS_INLINE static std::int64_t single_to_integer(float v) {
    return to_integer(from_single(v));
  }
  KALDREN_ALWAYS_INLINE static bool negative(Value v) { return v.negative; }
  // |v| > limit, for a positive whole limit.
  KALDREN_ALWAYS_INLINE static bool magnitude_above(Value v, Value limit) {
    return v.significand != 0 &&
           (v.exponent > limit.exponent ||
            (v.exponent == limit.exponent && v.significand > limit.significand));
  }

 private:
  KALDREN_ALWAYS_INLINE static Value rounded(bool negative, int e, std::uint64_t hi,
                                             std::uint64_t lo) {
    // Up above half, or at half when hi is odd.
    const std::uint64_t up = (lo >> 63) & (((lo << 1) != 0 ? 1 : 0) | (hi & 1));
    return rounded_up(negative, e, hi, up);
  }
  KALDREN_ALWAYS_INLINE static Value rounded_up(bool negative, int e, std::uint64_t hi,
                                                std::uint64_t up) {
    // hi is normalised, so the sum wraps to 0 only when it reaches the next power of two.
    const std::uint64_t r = hi + up;
    const std::uint64_t carry = r == 0 ? 1 : 0;
    return {r | (carry << 63), e + static_cast<int>(carry), negative};
  }
};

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

// The Fpu itself in the same shape: every operation checked for faults, for
// chains whose values may leave the safe range.
struct CheckedArithmetic {
  const Fpu* fpu;
  using Value = Extended;
  static Value load(Extended v) { return v; }
  static Extended store(Value v) { return v; }
  Value add(Value a, Value b) const { return fpu->add(a, b); }
  Value subtract(Value a, Value b) const { return fpu->subtract(a, b); }
  Value multiply(Value a, Value b) const { return fpu->multiply(a, b); }
  Value divide(Value a, Value b) const { return fpu->divide(a, b); }
  Value from_single(float v) const { return fpu->from_single(v); }
  Value from_double(double v) const { return fpu->from_double(v); }
  float to_single(Value v) const { return fpu->to_single(v); }
  std::int64_t to_integer(Value v) const { return fpu->to_integer(v); }
  float add_singles(float a, float b) const {
    return to_single(add(from_single(a), from_single(b)));
  }
  float multiply_singles(float a, float b) const {
    return to_single(multiply(from_single(a), from_single(b)));
  }
  std::int64_t single_to_integer(float v) const { return to_integer(from_single(v)); }
  static bool negative(Value v) { return is_negative(v); }
  bool magnitude_above(Value v, Value limit) const { return fpu->compare(absolute(v), limit) > 0; }
};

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
