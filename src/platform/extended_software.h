// The software path: x87 extended arithmetic on integers, bit for bit what the
// coprocessor gives under control setting 1332h. Two forms: SoftwareArithmetic,
// a chain of normal values kept unpacked, which defines each operation; and the
// Fpu's operations on Extended (namespace software), which take the chain for
// normal operands well inside the range and handle the rest (zeros, denormals,
// the range's ends, NaNs and infinities, faults) themselves. Inline so that long
// chains of operations pay no call per operation.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/bit_cast.h"
#include "platform/extended.h"
#include "platform/extended_wide.h"

#if defined(__GNUC__)
#define KALDREN_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define KALDREN_ALWAYS_INLINE inline
#endif

namespace platform {

// Out of line and cold: the only way an operation reports a fault.
[[noreturn]] void raise_fault(FpFault fault);

namespace encoding {

inline constexpr int kBias = 16383;
inline constexpr unsigned kMaxExponent = 0x7FFF;
inline constexpr std::uint64_t kIntegerBit = 1ull << 63;
inline constexpr std::uint64_t kQuietBit = 1ull << 62;

inline constexpr Extended make(bool negative, int exponent, std::uint64_t significand) {
  return {significand,
          static_cast<std::uint16_t>((negative ? 0x8000u : 0u) | static_cast<unsigned>(exponent))};
}

// NaN, infinity, or an encoding the coprocessor refuses (an unnormal: integer bit
// clear with a nonzero exponent, which includes pseudo-NaNs and pseudo-infinities).
inline bool is_unusual(Extended v) {
  const unsigned e = v.sign_exponent & 0x7FFFu;
  return e == kMaxExponent || (e != 0 && (v.significand & kIntegerBit) == 0);
}
inline bool is_true_infinity(Extended v) {
  return (v.sign_exponent & 0x7FFFu) == kMaxExponent && v.significand == kIntegerBit;
}
inline bool is_quiet_nan(Extended v) {
  return (v.sign_exponent & 0x7FFFu) == kMaxExponent &&
         (v.significand & (kIntegerBit | kQuietBit)) == (kIntegerBit | kQuietBit);
}
// Operands on which every operation is an invalid operation.
inline bool is_refused_operand(Extended v) {
  return is_unusual(v) && !is_true_infinity(v) && !is_quiet_nan(v);
}
// Denormals (and pseudo-denormals) carry the weight of exponent 1.
inline int effective_exponent(Extended v) {
  const int e = v.sign_exponent & 0x7FFF;
  return e == 0 ? 1 : e;
}
inline bool is_zero_value(Extended v) {
  return (v.sign_exponent & 0x7FFFu) == 0 && v.significand == 0;
}

inline constexpr Extended kOne = make(false, kBias, kIntegerBit);

}  // namespace encoding

namespace software {

using wide::Wide;

// Round to nearest, ties to even: whether kept goes up by one, given the bits
// rest cut off below it and half, the value of half its last place.
KALDREN_ALWAYS_INLINE std::uint64_t rounds_up(std::uint64_t kept, std::uint64_t rest,
                                              std::uint64_t half) {
  return (rest > half ? 1 : 0) | ((rest == half ? 1 : 0) & kept & 1);
}

// m shifted right by d (0 or more) into 128 bits; whatever falls off the end
// is kept as a sticky bit, enough to round the sum it takes part in.
KALDREN_ALWAYS_INLINE void align_right(std::uint64_t m, int d, std::uint64_t& hi,
                                       std::uint64_t& lo) {
  if (d < 64) [[likely]] {
    hi = m >> d;
    lo = (m << 1) << (63 - d);
  } else if (d == 64) {
    hi = 0;
    lo = m;
  } else if (d < 128) {
    hi = 0;
    lo = (m >> (d - 64)) | ((m << (128 - d)) != 0 ? 1 : 0);
  } else {
    hi = 0;
    lo = 1;
  }
}

// The general conversions, below, where the chain's end values need them.
inline Extended from_single(float v);
inline Extended from_double(double v);
inline float to_single(Extended v);
inline std::int64_t to_integer(Extended v);

}  // namespace software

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
    const std::uint64_t up = software::rounds_up(quotient, remainder, other);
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
    const std::uint32_t bits = platform::bit_cast<std::uint32_t>(v);
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    if (biased - 1 < 0xFE) [[likely]]
      return {static_cast<std::uint64_t>((bits & 0x7FFFFFu) | 0x800000u) << 40,
              static_cast<int>(biased) - 127 + encoding::kBias, (bits >> 31) != 0};
    return load(software::from_single(v));
  }
  KALDREN_ALWAYS_INLINE static Value from_double(double v) {
    const std::uint64_t bits = platform::bit_cast<std::uint64_t>(v);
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
      const std::uint64_t up = software::rounds_up(kept, rest, 1ull << 39);
      const auto bits =
          static_cast<std::uint32_t>((static_cast<std::uint64_t>(biased - 1) << 23) + kept + up) |
          (v.negative ? 0x80000000u : 0u);
      return platform::bit_cast<float>(bits);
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
    return rounded_up(negative, e, hi, software::rounds_up(hi, lo, 1ull << 63));
  }
  KALDREN_ALWAYS_INLINE static Value rounded_up(bool negative, int e, std::uint64_t hi,
                                                std::uint64_t up) {
    // hi is normalised, so the sum wraps to 0 only when it reaches the next power of two.
    const std::uint64_t r = hi + up;
    const std::uint64_t carry = r == 0 ? 1 : 0;
    return {r | (carry << 63), e + static_cast<int>(carry), negative};
  }
};

namespace software {

// value = x * 2^(e - bias - 127), x nonzero: normalise, round to nearest even at
// 64 bits, denormalise when tiny (underflow is masked), fault on overflow.
KALDREN_ALWAYS_INLINE Extended round_and_pack(bool negative, int e, Wide x) {
  using namespace encoding;
  const int n = wide::leading_zeros(x);
  x = wide::shift_left(x, n);
  e -= n;
  if (e < 1) [[unlikely]] {
    x = wide::shift_right_sticky(x, 1 - e);
    e = 0;
  }
  std::uint64_t significand = wide::high(x);
  const std::uint64_t rest = wide::low(x);
  if (rounds_up(significand, rest, 1ull << 63) != 0) {
    ++significand;
    if (significand == 0) {
      significand = kIntegerBit;
      ++e;
    } else if (e == 0 && (significand & kIntegerBit) != 0) {
      e = 1;
    }
  }
  if (e >= static_cast<int>(kMaxExponent)) [[unlikely]]
    raise_fault(FpFault::overflow);
  return make(negative, e, significand);
}

// Both operands quiet NaNs or one of them: the coprocessor's choice of result.
inline Extended propagate_nan(Extended a, Extended b) {
  using namespace encoding;
  const bool a_nan = is_quiet_nan(a), b_nan = is_quiet_nan(b);
  if (!b_nan) return a;
  if (!a_nan) return b;
  if (a.significand != b.significand) return a.significand > b.significand ? a : b;
  a.sign_exponent = static_cast<std::uint16_t>(a.sign_exponent & b.sign_exponent);
  return a;
}

inline void refuse_operands(Extended a, Extended b) {
  if (encoding::is_refused_operand(a) || encoding::is_refused_operand(b))
    raise_fault(FpFault::invalid_operation);
}

Extended add_unusual(Extended a, Extended b, bool subtract);
Extended multiply_unusual(Extended a, Extended b);
Extended divide_unusual(Extended a, Extended b);

KALDREN_ALWAYS_INLINE Extended add_finite(Extended a, Extended b) {
  using namespace encoding;
  int ea = effective_exponent(a), eb = effective_exponent(b);
  std::uint64_t ma = a.significand, mb = b.significand;
  bool sa = is_negative(a), sb = is_negative(b);
  if (ea < eb || (ea == eb && ma < mb)) {
    std::swap(ea, eb);
    std::swap(ma, mb);
    std::swap(sa, sb);
  }
  if (ma == 0) return make(sa && sb, 0, 0);  // both zero
  // Both normal and far enough from both ends of the range that not even a
  // deep cancellation leaves it: the chain's sum.
  if (((ma & mb) >> 63) != 0 && (b.sign_exponent & 0x7FFF) != 0 && ea > 66 &&
      ea < static_cast<int>(kMaxExponent) - 2) [[likely]]
    return SoftwareArithmetic::store(
        SoftwareArithmetic::add(SoftwareArithmetic::load(a), SoftwareArithmetic::load(b)));
  const Wide big = wide::make(ma >> 1, ma << 63);
  Wide small = wide::make(mb >> 1, mb << 63);
  if (ea != eb) small = wide::shift_right_sticky(small, ea - eb);
  Wide sum;
  if (sa == sb) {
    sum = wide::add(big, small);
  } else {
    sum = wide::subtract(big, small);
    if (wide::is_zero(sum)) return make(false, 0, 0);  // exact cancellation is +0
  }
  return round_and_pack(sa, ea + 1, sum);
}

KALDREN_ALWAYS_INLINE Extended add(Extended a, Extended b) {
  if (encoding::is_unusual(a) || encoding::is_unusual(b)) [[unlikely]]
    return add_unusual(a, b, false);
  return add_finite(a, b);
}

KALDREN_ALWAYS_INLINE Extended subtract(Extended a, Extended b) {
  if (encoding::is_unusual(a) || encoding::is_unusual(b)) [[unlikely]]
    return add_unusual(a, b, true);
  return add_finite(a, negate(b));
}

KALDREN_ALWAYS_INLINE Extended multiply(Extended a, Extended b) {
  using namespace encoding;
  if (is_unusual(a) || is_unusual(b)) [[unlikely]]
    return multiply_unusual(a, b);
  const bool negative = is_negative(a) != is_negative(b);
  if (a.significand == 0 || b.significand == 0) return make(negative, 0, 0);
  const int e = effective_exponent(a) + effective_exponent(b) - kBias;
  // Both normal and the product clear of both ends of the range: the chain's.
  if (((a.significand & b.significand) >> 63) != 0 && e > 1 &&
      e < static_cast<int>(kMaxExponent) - 2) [[likely]]
    return SoftwareArithmetic::store(
        SoftwareArithmetic::multiply(SoftwareArithmetic::load(a), SoftwareArithmetic::load(b)));
  return round_and_pack(negative, effective_exponent(a) + effective_exponent(b) - kBias + 1,
                        wide::multiply(a.significand, b.significand));
}

KALDREN_ALWAYS_INLINE Extended divide(Extended a, Extended b) {
  using namespace encoding;
  if (is_unusual(a) || is_unusual(b)) [[unlikely]]
    return divide_unusual(a, b);
  const bool negative = is_negative(a) != is_negative(b);
  std::uint64_t ma = a.significand, mb = b.significand;
  if (mb == 0) raise_fault(ma == 0 ? FpFault::invalid_operation : FpFault::division_by_zero);
  if (ma == 0) return make(negative, 0, 0);
  int ea = effective_exponent(a), eb = effective_exponent(b);
  // Both normal and the quotient clear of both ends of the range: the chain's.
  if (((ma & mb) >> 63) != 0 && ea - eb + kBias > 2 &&
      ea - eb + kBias < static_cast<int>(kMaxExponent) - 2) [[likely]]
    return SoftwareArithmetic::store(
        SoftwareArithmetic::divide(SoftwareArithmetic::load(a), SoftwareArithmetic::load(b)));
  if ((ma & kIntegerBit) == 0) {
    const int n = std::countl_zero(ma);
    ma <<= n;
    ea -= n;
  }
  if ((mb & kIntegerBit) == 0) {
    const int n = std::countl_zero(mb);
    mb <<= n;
    eb -= n;
  }
  // Dividend scaled so the quotient has exactly 64 bits; the remainder decides the
  // rounding and is folded into the low half as round and sticky information.
  Wide dividend;
  int e = ea - eb + kBias;
  if (ma < mb) {
    dividend = wide::make(ma, 0);
    e -= 1;
  } else {
    dividend = wide::make(ma >> 1, ma << 63);
  }
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = wide::divide(dividend, mb, remainder);
  std::uint64_t rest = 0;
  if (remainder != 0) {
    const std::uint64_t other = mb - remainder;
    rest = remainder > other ? 0xC000000000000000ull
                             : (remainder == other ? 0x8000000000000000ull : 0x4000000000000000ull);
  }
  return round_and_pack(negative, e, wide::make(quotient, rest));
}

inline int compare(Extended a, Extended b) {
  using namespace encoding;
  if ((is_unusual(a) && !is_true_infinity(a)) || (is_unusual(b) && !is_true_infinity(b)))
    raise_fault(FpFault::invalid_operation);
  const bool za = is_zero_value(a), zb = is_zero_value(b);
  if (za && zb) return 0;
  const bool na = is_negative(a), nb = is_negative(b);
  if (na != nb) return na ? -1 : 1;
  const int ea = effective_exponent(a), eb = effective_exponent(b);
  int magnitude = 0;
  if (ea != eb)
    magnitude = ea < eb ? -1 : 1;
  else if (a.significand != b.significand)
    magnitude = a.significand < b.significand ? -1 : 1;
  return na ? -magnitude : magnitude;
}

// IEEE binary formats with `precision` significand bits (hidden bit included).
template <int precision, int exponent_bits>
struct Binary {
  static constexpr int kFraction = precision - 1;
  static constexpr int kBias = (1 << (exponent_bits - 1)) - 1;
  static constexpr std::uint64_t kMaxBiased = (1u << exponent_bits) - 1;
  static constexpr std::uint64_t kSign = 1ull << (precision + exponent_bits - 1);
  static constexpr std::uint64_t kFractionMask = (1ull << kFraction) - 1;
};
using Single = Binary<24, 8>;
using Double = Binary<53, 11>;

template <class Format>
inline bool is_signalling(std::uint64_t bits) {
  const std::uint64_t magnitude = bits & ~Format::kSign;
  const std::uint64_t infinity = Format::kMaxBiased << Format::kFraction;
  return magnitude > infinity && (magnitude >> (Format::kFraction - 1) & 1) == 0;
}

template <class Format>
inline Extended from_binary(std::uint64_t bits) {
  using namespace encoding;
  const bool negative = (bits & Format::kSign) != 0;
  const std::uint64_t biased = (bits >> Format::kFraction) & Format::kMaxBiased;
  std::uint64_t fraction = bits & Format::kFractionMask;
  if (biased == Format::kMaxBiased) {
    if (fraction == 0) return make(negative, kMaxExponent, kIntegerBit);
    // Loading a signalling NaN is an invalid operation; a quiet one keeps its payload.
    if ((fraction >> (Format::kFraction - 1)) == 0) raise_fault(FpFault::invalid_operation);
    return make(negative, kMaxExponent, kIntegerBit | (fraction << (63 - Format::kFraction)));
  }
  if (biased == 0) {
    if (fraction == 0) return make(negative, 0, 0);
    const int n = std::countl_zero(fraction);
    // fraction * 2^(1 - bias - kFraction), normalised to bit 63.
    return make(negative, kBias + 1 - Format::kBias - Format::kFraction + 63 - n, fraction << n);
  }
  return make(negative, static_cast<int>(biased) - Format::kBias + kBias,
              ((fraction | (1ull << Format::kFraction)) << (63 - Format::kFraction)));
}

// m shifted right by shift (1 to 64), rounded to nearest, ties to even.
inline std::uint64_t shift_right_rounded(std::uint64_t m, int shift) {
  std::uint64_t kept, rest, half;
  if (shift == 64) {
    kept = 0;
    rest = m;
    half = 1ull << 63;
  } else {
    kept = m >> shift;
    rest = m & ((1ull << shift) - 1);
    half = 1ull << (shift - 1);
  }
  return kept + rounds_up(kept, rest, half);
}

template <class Format>
inline std::uint64_t to_binary(Extended v) {
  using namespace encoding;
  const std::uint64_t sign = is_negative(v) ? Format::kSign : 0;
  if (is_unusual(v)) {
    if (is_refused_operand(v)) raise_fault(FpFault::invalid_operation);
    const std::uint64_t top = Format::kMaxBiased << Format::kFraction;
    if (is_true_infinity(v)) return sign | top;
    return sign | top | ((v.significand >> (63 - Format::kFraction)) & Format::kFractionMask);
  }
  std::uint64_t m = v.significand;
  if (m == 0) return sign;
  int e = effective_exponent(v);
  if ((m & kIntegerBit) == 0) {
    const int n = std::countl_zero(m);
    m <<= n;
    e -= n;
  }
  // Unbiased in the target format; denormal results lose extra bits before rounding.
  const int k = e - kBias + Format::kBias;
  int shift = 63 - Format::kFraction;
  if (k < 1) shift += 1 - k;
  if (shift > 64) return sign;  // below half the smallest denormal
  const std::uint64_t kept = shift_right_rounded(m, shift);
  // kept carries the hidden bit, so adding it to the exponent field below it both
  // packs the value and lets a rounding carry reach the exponent.
  if (k >= static_cast<int>(Format::kMaxBiased)) raise_fault(FpFault::overflow);
  const std::uint64_t biased_below = k < 1 ? 0 : static_cast<std::uint64_t>(k - 1);
  const std::uint64_t bits = (biased_below << Format::kFraction) + kept;
  if ((bits >> Format::kFraction) >= Format::kMaxBiased) raise_fault(FpFault::overflow);
  return sign | bits;
}

inline Extended from_integer(std::int64_t v) {
  using namespace encoding;
  if (v == 0) return make(false, 0, 0);
  const bool negative = v < 0;
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
  const int n = std::countl_zero(magnitude);
  return make(negative, kBias + 63 - n, magnitude << n);
}

// |v| rounded to a whole number, nearest even, when it is below 2^63; `huge` when
// |v| >= 2^63 (and so already whole).
struct Rounded {
  std::uint64_t magnitude;
  bool huge;
};

inline Rounded round_magnitude(Extended v) {
  using namespace encoding;
  const int k = effective_exponent(v) - kBias;  // |v| = m * 2^(k - 63)
  const std::uint64_t m = v.significand;
  if (k >= 63) return {0, true};
  if (k < -1) return {0, false};
  return {shift_right_rounded(m, 63 - k), false};
}

inline std::int64_t to_integer(Extended v) {
  using namespace encoding;
  if (is_unusual(v)) raise_fault(FpFault::invalid_operation);
  const Rounded r = round_magnitude(v);
  const bool negative = is_negative(v);
  if (r.huge) {
    if (negative && v.significand == kIntegerBit && effective_exponent(v) == kBias + 63)
      return INT64_MIN;
    raise_fault(FpFault::invalid_operation);
  }
  if (r.magnitude > (1ull << 63) || (r.magnitude == (1ull << 63) && !negative))
    raise_fault(FpFault::invalid_operation);
  return negative ? static_cast<std::int64_t>(~r.magnitude + 1)
                  : static_cast<std::int64_t>(r.magnitude);
}

inline Extended round_to_integer(Extended v) {
  using namespace encoding;
  if (is_unusual(v)) {
    if (is_refused_operand(v)) raise_fault(FpFault::invalid_operation);
    return v;
  }
  const Rounded r = round_magnitude(v);
  if (r.huge) return v;
  const bool negative = is_negative(v);
  if (r.magnitude == 0) return make(negative, 0, 0);
  const int n = std::countl_zero(r.magnitude);
  return make(negative, kBias + 63 - n, r.magnitude << n);
}

inline Extended from_single(float v) {
  return from_binary<Single>(platform::bit_cast<std::uint32_t>(v));
}
inline Extended from_double(double v) {
  return from_binary<Double>(platform::bit_cast<std::uint64_t>(v));
}
inline float to_single(Extended v) {
  return platform::bit_cast<float>(static_cast<std::uint32_t>(to_binary<Single>(v)));
}
inline double to_double(Extended v) {
  return platform::bit_cast<double>(to_binary<Double>(v));
}

}  // namespace software
}  // namespace platform
