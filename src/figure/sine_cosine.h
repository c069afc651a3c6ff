// The figure's sine and cosine: the same bits on both arithmetic paths.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/extended.h"
#include "platform/extended_arithmetic.h"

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
// software one), inline, so that values stay in A's form: the argument comes
// as a value of A together with its bits, unpacked, which the reduction reads.
// The argument is zero or normal.
namespace trig {

namespace encoding = platform::encoding;
using Unpacked = platform::SoftwareArithmetic::Value;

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
  const std::uint64_t estimate =
      wide::high(wide::multiply(m, kInverseQuarterPi)) >> (63 - shift);
  const wide::Wide rest = wide::subtract(wide::shift_left(wide::make(0, m), shift),
                                         wide::multiply(estimate, kQuarterPi));
  const bool short_by_one = !wide::less(rest, wide::make(0, kQuarterPi));
  return {estimate + (short_by_one ? 1 : 0), wide::low(rest) - (short_by_one ? kQuarterPi : 0)};
}

template <class A, int i>
KALDREN_ALWAYS_INLINE typename A::Value coefficient() {
  return A::template constant<kTangent[i]>();
}

// c(i) + c(i + 1) w
template <class A, int i>
KALDREN_ALWAYS_INLINE typename A::Value pair(typename A::Value w) {
  return A::add(coefficient<A, i>(), A::multiply(coefficient<A, i + 1>(), w));
}

template <class A>
KALDREN_ALWAYS_INLINE typename A::Value tangent_polynomial(typename A::Value z) {
  // Estrin's scheme: the same operations in the same order on both paths, and a
  // short dependency chain.
  const auto z2 = A::multiply(z, z);
  const auto z4 = A::multiply(z2, z2);
  const auto z8 = A::multiply(z4, z4);
  const auto b0 = A::add(pair<A, 0>(z), A::multiply(pair<A, 2>(z), z2));
  const auto b1 = A::add(pair<A, 4>(z), A::multiply(pair<A, 6>(z), z2));
  const auto b2 = A::add(pair<A, 8>(z), A::multiply(coefficient<A, 10>(), z2));
  return A::add(A::add(b0, A::multiply(b1, z4)), A::multiply(b2, z8));
}

// sin and cos of high, exact in [2^-33, P], half being high / 2: from t, the
// tangent of half, by sin = 2t/(1+t^2) and cos = 1 - 2t^2/(1+t^2), each written
// as its leading term plus a small correction so that the rounding errors of the
// correction barely reach the result. Only the forms asked for are computed;
// each comes out the same whether or not the other is.
template <class A>
KALDREN_ALWAYS_INLINE Pair<A> kernel(bool want_sine, bool want_cosine, typename A::Value high,
               typename A::Value half) {
  const auto one = A::template constant<encoding::kOne>();
  const auto u = half;
  const auto z = A::multiply(u, u);
  const auto p = tangent_polynomial<A>(z);
  // t = tan u = u (1 + g); t^2 = z (1 + h) with h = g (2 + g), which keeps the
  // rounding of t out of t^2.
  const auto g = A::multiply(z, p);
  const auto h = A::multiply(g, A::add(g, A::template constant<kTwo>()));
  const auto t2 = A::add(z, A::multiply(z, h));
  const auto denominator = A::add(one, t2);
  Pair<A> k{one, one};
  if (want_sine) {
    // sin - high = 2(t - u - u t^2)/(1 + t^2) = -2 u z ((1 - p) + h)/(1 + t^2).
    const auto e = A::multiply(A::multiply(u, z), A::add(A::subtract(one, p), h));
    k.sine = A::subtract(high, A::divide(A::add(e, e), denominator));
  }
  if (want_cosine) {
    // 1 - cos = 2t^2/(1 + t^2).
    k.cosine = A::subtract(one, A::divide(A::add(t2, t2), denominator));
  }
  return k;
}

// The results not asked for are unspecified.
template <class A>
KALDREN_ALWAYS_INLINE Pair<A> evaluate(bool want_sine, bool want_cosine, typename A::Value x, Unpacked bits) {
  using Value = typename A::Value;
  const Value one = A::template constant<encoding::kOne>();
  if (bits.significand == 0) return {x, one};
  if (bits.exponent > kLargestExponent ||
      (bits.exponent == kLargestExponent && bits.significand != encoding::kIntegerBit))
    throw TrigArgumentError{};

  // The angle within the octant, high: below 1/2, |x| itself; from there on the
  // exact remainder against P (which is |x| again below P), or its complement
  // P - remainder in odd octants. P is π/4 rounded to 64 bits, and its excess is
  // not corrected for, so the error grows with the argument as the coprocessor's
  // own reduction did. Both ways are worked out and one chosen, without a branch
  // on the argument's size.
  const int k = bits.exponent - encoding::kBias;  // |x| = m * 2^(k - 63)
  const bool direct = k < -1;
  // |x| / P = m * 2^(k+1) / kQuarterPi; k <= 31.
  const Reduction r = reduce(bits.significand, direct ? 0 : k + 1);
  const unsigned octant = direct ? 0 : static_cast<unsigned>(r.quotient & 7);
  const std::uint64_t n = (octant & 1) != 0 ? kQuarterPi - r.remainder : r.remainder;
  // high = n * 2^-64 below 2^-33
  const bool tiny = direct ? bits.exponent < kSmallExponent : n < (1ull << 31);
  const Value magnitude = A::absolute(x);
  const Value whole = A::from_unsigned(n);
  const Value high = A::select(direct, magnitude, A::template scaled<-64>(whole));
  const Value half =
      A::select(direct, A::template scaled<-1>(magnitude), A::template scaled<-65>(whole));
  // Octants 1, 2, 5 and 6 swap the two functions.
  const bool swapped = (((octant + 1) >> 1) & 1) != 0;
  const bool sine_negative = (octant >= 4) != bits.negative;
  const bool cosine_negative = octant >= 2 && octant <= 5;

  Pair<A> of_high{high, one};
  if (!tiny) {
    of_high = kernel<A>(swapped ? want_cosine : want_sine, swapped ? want_sine : want_cosine,
                        high, half);
  }
  Pair<A> result{one, one};
  if (want_sine)
    result.sine =
        A::negate_if(A::select(swapped, of_high.cosine, of_high.sine), sine_negative);
  if (want_cosine)
    result.cosine =
        A::negate_if(A::select(swapped, of_high.sine, of_high.cosine), cosine_negative);
  return result;
}

}  // namespace trig
}  // namespace figure
