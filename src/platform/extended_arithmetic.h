// The Fpu's two paths as inline value arithmetic, for code that picks the path
// once and then runs a long chain of operations (the figure's sine and cosine).
// Each operation gives the same bits as the Fpu's. It is meant for chains whose
// values are all normal or zero and stay well inside the range, so that neither
// a fault nor a denormal can arise; neither side looks for them. (On the native
// side a possible call between two operations would make the compiler move every
// live value out of the coprocessor's registers.)
#pragma once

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

  KALDREN_ALWAYS_INLINE static Value multiply(Value a, Value b) {
    const bool negative = a.negative != b.negative;
    if (a.significand == 0 || b.significand == 0) return {0, 0, negative};
    const wide::Wide x = wide::multiply(a.significand, b.significand);
    std::uint64_t hi = wide::high(x), lo = wide::low(x);
    int e = a.exponent + b.exponent - encoding::kBias + 1;
    if ((hi >> 63) == 0) {
      hi = (hi << 1) | (lo >> 63);
      lo <<= 1;
      --e;
    }
    return rounded(negative, e, hi, lo);
  }

  KALDREN_ALWAYS_INLINE static Value add(Value a, Value b) {
    if (b.significand == 0) return a;
    if (a.significand == 0) return b;
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
      const Value t = a;
      a = b;
      b = t;
    }
    const int d = a.exponent - b.exponent;
    const std::uint64_t ma = a.significand, mb = b.significand;
    std::uint64_t small_hi, small_lo;
    if (d == 0) {
      small_hi = mb;
      small_lo = 0;
    } else if (d < 64) {
      small_hi = mb >> d;
      small_lo = mb << (64 - d);
    } else if (d == 64) {
      small_hi = 0;
      small_lo = mb;
    } else if (d < 128) {
      small_hi = 0;
      small_lo = (mb >> (d - 64)) | ((mb << (128 - d)) != 0 ? 1 : 0);
    } else {
      small_hi = 0;
      small_lo = 1;
    }
    std::uint64_t hi, lo;
    int e = a.exponent;
    if (a.negative == b.negative) {
      lo = small_lo;
      hi = ma + small_hi;
      if (hi < ma) {
        lo = (lo >> 1) | (lo & 1) | (hi << 63);
        hi = (hi >> 1) | encoding::kIntegerBit;
        ++e;
      }
    } else {
      lo = 0 - small_lo;
      hi = ma - small_hi - (small_lo != 0 ? 1 : 0);
      if ((hi >> 63) == 0) {
        if ((hi | lo) == 0) return {0, 0, false};
        const int n = wide::leading_zeros(wide::make(hi, lo));
        const wide::Wide x = wide::shift_left(wide::make(hi, lo), n);
        hi = wide::high(x);
        lo = wide::low(x);
        e -= n;
      }
    }
    return rounded(a.negative, e, hi, lo);
  }

  KALDREN_ALWAYS_INLINE static Value subtract(Value a, Value b) {
    b.negative = !b.negative;
    return add(a, b);
  }

  // Conversions at the ends of a chain: the Fpu's own, faults included.
  KALDREN_ALWAYS_INLINE static Value from_single(float v) { return load(software::from_single(v)); }
  KALDREN_ALWAYS_INLINE static Value from_double(double v) { return load(software::from_double(v)); }
  KALDREN_ALWAYS_INLINE static float to_single(Value v) { return software::to_single(store(v)); }
  KALDREN_ALWAYS_INLINE static std::int64_t to_integer(Value v) {
    return software::to_integer(store(v));
  }
  KALDREN_ALWAYS_INLINE static bool negative(Value v) { return v.negative; }
  // |v| > limit, for a positive whole limit.
  KALDREN_ALWAYS_INLINE static bool magnitude_above(Value v, Value limit) {
    return v.significand != 0 && (v.exponent > limit.exponent ||
                                  (v.exponent == limit.exponent && v.significand > limit.significand));
  }

  KALDREN_ALWAYS_INLINE static Value divide(Value a, Value b) {
    const bool negative = a.negative != b.negative;
    if (a.significand == 0) return {0, 0, negative};
    int e = a.exponent - b.exponent + encoding::kBias;
    wide::Wide dividend;
    if (a.significand < b.significand) {
      dividend = wide::make(a.significand, 0);
      --e;
    } else {
      dividend = wide::make(a.significand >> 1, a.significand << 63);
    }
    std::uint64_t remainder = 0;
    const std::uint64_t quotient = wide::divide(dividend, b.significand, remainder);
    std::uint64_t rest = 0;
    if (remainder != 0) {
      const std::uint64_t other = b.significand - remainder;
      rest = remainder > other
                 ? 0xC000000000000000ull
                 : (remainder == other ? 0x8000000000000000ull : 0x4000000000000000ull);
    }
    return rounded(negative, e, quotient, rest);
  }

 private:
  KALDREN_ALWAYS_INLINE static Value rounded(bool negative, int e, std::uint64_t hi,
                                             std::uint64_t lo) {
    constexpr std::uint64_t kHalf = 1ull << 63;
    if (lo > kHalf || (lo == kHalf && (hi & 1) != 0)) {
      if (++hi == 0) {
        hi = encoding::kIntegerBit;
        ++e;
      }
    }
    return {hi, e, negative};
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
  static std::int64_t to_integer(Value v) {
    if (!(v >= -0x1p63L && v < 0x1p63L)) [[unlikely]]
      raise_fault(FpFault::invalid_operation);
    // The coprocessor's own integer store rounds by the control word: to nearest, ties to even.
    long long r;
    asm("fistpll %0" : "=m"(r) : "t"(v) : "st");
    return r;
  }
  static bool negative(Value v) { return __builtin_signbit(v) != 0; }
  static bool magnitude_above(Value v, Value limit) { return __builtin_fabsl(v) > limit; }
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
  static bool negative(Value v) { return is_negative(v); }
  bool magnitude_above(Value v, Value limit) const {
    return fpu->compare(absolute(v), limit) > 0;
  }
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
