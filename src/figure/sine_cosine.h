// The figure's sine and cosine: the same bits on both arithmetic paths.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/platform.h"

namespace figure {

// An argument with no result: infinite, not a number, or beyond 2^31 in magnitude.
struct TrigArgumentError {};

platform::Extended sine(const platform::Fpu& fpu, platform::Extended x);
platform::Extended cosine(const platform::Fpu& fpu, platform::Extended x);

// Both of one argument, sharing the reduction and the tangent: the same bits
// as the two calls above.
struct SineCosine {
  platform::Extended sine, cosine;
};
SineCosine sine_cosine(const platform::Fpu& fpu, platform::Extended x);

// The same functions inside a chain of one arithmetic A (the native or the
// software one), inline, so that values stay in A's form.
namespace trig {

namespace encoding = platform::encoding;
using Unpacked = platform::SoftwareArithmetic::Value;

// The argument as the reduction reads it.
template <class A>
KALDREN_ALWAYS_INLINE Unpacked unpacked(typename A::Value x) {
  if constexpr (std::is_same_v<A, platform::SoftwareArithmetic>) {
    return x;
  } else {
    return platform::SoftwareArithmetic::load(A::store(x));
  }
}

template <class A>
struct Pair {
  typename A::Value sine, cosine;
};

// π/4 rounded to a 64-bit significand, as an integer scaled by 2^64; the reduction
// is exact against this constant.
inline constexpr std::uint64_t kQuarterPi = 0xC90FDAA22168C235ull;
// How much that constant exceeds π/4: 1.2541394031670830059e-20.

// floor(2^127 / kQuarterPi).
inline constexpr std::uint64_t kInverseQuarterPi = 0xA2F9836E4E441529ull;
#if defined(__SIZEOF_INT128__) && !defined(KALDREN_PORTABLE_WIDE)
static_assert((static_cast<platform::wide::Wide>(1) << 127) / kQuarterPi == kInverseQuarterPi);
#endif

// (tan u - u) / u^3 as a polynomial in z = u^2 for |u| <= π/8, Chebyshev fit,
// error 1.4e-20 (0.25 ulp of the 1/3 it starts from).
inline constexpr platform::Extended kTangent[11] = {
    {0xAAAAAAAAAAAAAAABull, 0x3FFD}, {0x88888888888882CFull, 0x3FFC},
    {0xDD0DD0DD0DE80A05ull, 0x3FFA}, {0xB327A4414E426847ull, 0x3FF9},
    {0x91371AB6968DBADFull, 0x3FF8}, {0xEB69E4F8B128D770ull, 0x3FF6},
    {0xBED233FAC333285Cull, 0x3FF5}, {0x9A9FEE203EB7F320ull, 0x3FF4},
    {0xFC31BF3CEC218EB7ull, 0x3FF2}, {0xBDAC60CA6DAEF7FFull, 0x3FF1},
    {0xEA4694476688A3FEull, 0x3FF0},
};

inline constexpr platform::Extended kTwo{0x8000000000000000ull, 0x4000};

inline constexpr int kLargestExponent = encoding::kBias + 31;  // 2^31 is the largest argument
// Below 2^-33 the angle's cube no longer reaches half an ulp.
inline constexpr int kSmallExponent = encoding::kBias - 33;

// m * 2^shift = quotient * kQuarterPi + remainder exactly, remainder < kQuarterPi.
struct Reduction {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

// For 0 <= shift <= 32, so that the quotient is below 2^33. The quotient from
// the reciprocal falls short of the true one by less than 2^-31, so it is the
// quotient or one less; the exact remainder tells which. (The same quotient and
// remainder as a division, at the cost of two multiplications.)
KALDREN_ALWAYS_INLINE Reduction reduce(std::uint64_t m, int shift) {
  namespace wide = platform::wide;
  const std::uint64_t estimate = wide::high(wide::multiply(m, kInverseQuarterPi)) >> (63 - shift);
  const wide::Wide rest = wide::subtract(wide::shift_left(wide::make(0, m), shift),
                                         wide::multiply(estimate, kQuarterPi));
  const bool short_by_one = !wide::less(rest, wide::make(0, kQuarterPi));
  return {estimate + (short_by_one ? 1 : 0), wide::low(rest) - (short_by_one ? kQuarterPi : 0)};
}

// c(i) + c(i + 1) w
template <class A, int i>
KALDREN_ALWAYS_INLINE typename A::Value pair(typename A::Value w) {
  return A::add(A::load(kTangent[i]), A::multiply(A::load(kTangent[i + 1]), w));
}

template <class A>
KALDREN_ALWAYS_INLINE typename A::Value tangent_polynomial(typename A::Value z) {
  // Estrin's scheme: a short dependency chain. Each power is formed just before
  // its first use, which keeps few values live at once.
  const auto z2 = A::multiply(z, z);
  const auto b0 = A::add(pair<A, 0>(z), A::multiply(pair<A, 2>(z), z2));
  const auto b1 = A::add(pair<A, 4>(z), A::multiply(pair<A, 6>(z), z2));
  const auto z4 = A::multiply(z2, z2);
  const auto low = A::add(b0, A::multiply(b1, z4));
  const auto b2 = A::add(pair<A, 8>(z), A::multiply(A::load(kTangent[10]), z2));
  const auto z8 = A::multiply(z4, z4);
  return A::add(low, A::multiply(b2, z8));
}

// sin and cos of high = 2 half, exact in [2^-33, P]: from t, the tangent of half,
// by sin = 2t/(1+t^2) and cos = 1 - 2t^2/(1+t^2), each written as its leading
// term plus a small correction so that the rounding errors of the correction
// barely reach the result. Only the forms asked for are computed; each comes
// out the same whether or not the other is.
template <class A>
KALDREN_ALWAYS_INLINE Pair<A> kernel(bool want_sine, bool want_cosine, typename A::Value half) {
  const auto one = A::load(encoding::kOne);
  const auto u = half;
  const auto z = A::multiply(u, u);
  const auto p = tangent_polynomial<A>(z);
  // t = tan u = u (1 + g); t^2 = z (1 + h) with h = g (2 + g), which keeps the
  // rounding of t out of t^2.
  const auto g = A::multiply(z, p);
  const auto h = A::multiply(g, A::add(g, A::load(kTwo)));
  Pair<A> k{one, one};
  const auto t2 = A::add(z, A::multiply(z, h));
  const auto denominator = A::add(one, t2);
  if (want_cosine) {
    // 1 - cos = 2t^2/(1 + t^2).
    k.cosine = A::subtract(one, A::divide(A::add(t2, t2), denominator));
  }
  if (want_sine) {
    // sin - high = 2(t - u - u t^2)/(1 + t^2) = -2 u z ((1 - p) + h)/(1 + t^2);
    // high is formed here, exactly, rather than kept from the start.
    const auto e = A::multiply(A::multiply(u, z), A::add(A::subtract(one, p), h));
    k.sine = A::subtract(A::template scaled<1>(u), A::divide(A::add(e, e), denominator));
  }
  return k;
}

// Where x lies: high, the angle within its octant, is the exact remainder of |x|
// against P, or P less the remainder in odd octants; below P that is |x| itself.
// P is π/4 rounded to 64 bits, and its excess is left in the remainder, so the
// error grows with the argument, to about 1.6e-20 |x|.
struct Octant {
  unsigned octant;
  bool direct;      // high is |x|
  bool tiny;        // high below 2^-33, where sin high = high and cos high = 1
  std::uint64_t n;  // otherwise high = n * 2^-64
};

// x nonzero and normal.
KALDREN_ALWAYS_INLINE Octant octant_of(Unpacked bits) {
  if (bits.exponent > kLargestExponent ||
      (bits.exponent == kLargestExponent && bits.significand != encoding::kIntegerBit))
    throw TrigArgumentError{};
  // |x| / P = m * 2^shift / kQuarterPi with shift <= 32. Below 1/2 the shift is to
  // the right, and |x| is taken as it is unless the shift loses no bits (as for
  // singles down to 2^-41), when the reduction gives the same value.
  const int shift = bits.exponent - encoding::kBias + 1;
  const int right = shift < 0 ? -shift : 0;
  if (right >= 64 || (bits.significand & ((1ull << (right & 63)) - 1)) != 0) [[unlikely]]
    return {0, true, bits.exponent < kSmallExponent, 0};
  const Reduction r = reduce(bits.significand >> right, shift + right);
  const auto octant = static_cast<unsigned>(r.quotient & 7);
  const std::uint64_t n = (octant & 1) != 0 ? kQuarterPi - r.remainder : r.remainder;
  return {octant, false, n < (1ull << 31), n};
}

// sin x is sin high or, in octants 1, 2, 5 and 6, cos high; cos x the other;
// each with the sign of its octant.
struct Signs {
  bool swapped, sine_negative, cosine_negative;
};
inline Signs signs_of(unsigned octant, bool negative) {
  return {(((octant + 1) >> 1) & 1) != 0, (octant >= 4) != negative, octant >= 2 && octant <= 5};
}

// sin x and cos x, those asked for; the others are unspecified. x is zero or
// normal, given as a value of A and unpacked, as the reduction reads it.
template <class A>
KALDREN_ALWAYS_INLINE Pair<A> evaluate(bool want_sine, bool want_cosine, typename A::Value x,
                                       Unpacked bits) {
  using Value = typename A::Value;
  const Value one = A::load(encoding::kOne);
  if (bits.significand == 0) return {x, one};
  const Octant o = octant_of(bits);
  const Value half =  // high / 2
      o.direct ? A::template scaled<-1>(A::absolute(x))
               : A::template scaled<-65>(A::from_unsigned(o.n));
  const auto [swapped, sine_negative, cosine_negative] = signs_of(o.octant, bits.negative);
  const bool need_sine = swapped ? want_cosine : want_sine;
  const bool need_cosine = swapped ? want_sine : want_cosine;
  Pair<A> of_high;
  if (o.tiny) [[unlikely]] {
    of_high = {o.direct ? A::absolute(x) : A::template scaled<1>(half), one};
  } else if (need_sine && need_cosine) {
    of_high = kernel<A>(true, true, half);
  } else if (need_sine) {
    of_high = kernel<A>(true, false, half);
  } else {
    of_high = kernel<A>(false, true, half);
  }
  Pair<A> result{one, one};
  if (want_sine && want_cosine) {
    const auto ordered = A::swap_if(swapped, of_high.sine, of_high.cosine);
    result = {A::negate_if(ordered.first, sine_negative),
              A::negate_if(ordered.second, cosine_negative)};
  } else if (want_sine) {
    result.sine = A::negate_if(A::select(swapped, of_high.cosine, of_high.sine), sine_negative);
  } else if (want_cosine) {
    result.cosine = A::negate_if(A::select(swapped, of_high.sine, of_high.cosine), cosine_negative);
  }
  return result;
}

}  // namespace trig

// The functions as the figure's statements call them on a chain arithmetic a,
// inline. (On the Fpu, every operation checked, they are the ones above.)
template <class A>
KALDREN_ALWAYS_INLINE trig::Pair<A> sine_cosine(const A&, typename A::Value x) {
  return trig::evaluate<A>(true, true, x, trig::unpacked<A>(x));
}
template <class A>
KALDREN_ALWAYS_INLINE typename A::Value sine(const A&, typename A::Value x) {
  return trig::evaluate<A>(true, false, x, trig::unpacked<A>(x)).sine;
}
template <class A>
KALDREN_ALWAYS_INLINE typename A::Value cosine(const A&, typename A::Value x) {
  return trig::evaluate<A>(false, true, x, trig::unpacked<A>(x)).cosine;
}

}  // namespace figure
