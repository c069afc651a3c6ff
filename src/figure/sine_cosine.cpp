#include "figure/sine_cosine.h"

#include <bit>
#include <cstdint>

#include "platform/extended_arithmetic.h"

namespace figure {
namespace {

using platform::Extended;
namespace encoding = platform::encoding;

// π/4 rounded to a 64-bit significand, as an integer scaled by 2^64; the reduction
// is exact against this constant.
constexpr std::uint64_t kQuarterPi = 0xC90FDAA22168C235ull;
// How much that constant exceeds π/4: 1.2541394031670830059e-20.

// (tan u - u) / u^3 as a polynomial in z = u^2 for |u| <= π/8, Chebyshev fit,
// error 1.4e-20 (0.25 ulp of the 1/3 it starts from).
constexpr Extended kTangent[11] = {
    {0xAAAAAAAAAAAAAAABull, 0x3FFD}, {0x88888888888882CFull, 0x3FFC},
    {0xDD0DD0DD0DE80A05ull, 0x3FFA}, {0xB327A4414E426847ull, 0x3FF9},
    {0x91371AB6968DBADFull, 0x3FF8}, {0xEB69E4F8B128D770ull, 0x3FF6},
    {0xBED233FAC333285Cull, 0x3FF5}, {0x9A9FEE203EB7F320ull, 0x3FF4},
    {0xFC31BF3CEC218EB7ull, 0x3FF2}, {0xBDAC60CA6DAEF7FFull, 0x3FF1},
    {0xEA4694476688A3FEull, 0x3FF0},
};

constexpr Extended kTwo{0x8000000000000000ull, 0x4000};

constexpr int kLargestExponent = encoding::kBias + 31;  // 2^31 is the largest argument
// Below 2^-33 the angle's cube no longer reaches half an ulp.
constexpr int kSmallExponent = encoding::kBias - 33;

// n * 2^-64, exactly.
Extended scaled_down(std::uint64_t n) {
  if (n == 0) return {0, 0};
  const int shift = std::countl_zero(n);
  return encoding::make(false, encoding::kBias - 1 - shift, n << shift);
}

// |x| = quotient * P + remainder exactly, P the rounded π/4.
struct Reduction {
  std::uint64_t quotient;
  std::uint64_t remainder;  // scaled by 2^64; meaningful when quotient > 0
  Extended small;           // |x| itself when quotient is 0
};

Reduction reduce(Extended magnitude) {
  const int k = magnitude.sign_exponent - encoding::kBias;  // |x| = m * 2^(k - 63)
  const std::uint64_t m = magnitude.significand;
  if (k < -1 || (k == -1 && m < kQuarterPi)) return {0, 0, magnitude};
  // |x| / P = m * 2^(k+1) / kQuarterPi; k <= 31 keeps the dividend below 2^96.
  const platform::wide::Wide dividend =
      platform::wide::shift_left(platform::wide::make(0, m), k + 1);
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = platform::wide::divide(dividend, kQuarterPi, remainder);
  return {quotient, remainder, {}};
}

template <class Ops>
typename Ops::Value tangent_polynomial(typename Ops::Value z) {
  // Estrin's scheme: the same operations in the same order on both paths, and a
  // short dependency chain.
  auto c = [](int i) { return Ops::load(kTangent[i]); };
  auto pair = [&](int i, typename Ops::Value w) {
    return Ops::add(c(i), Ops::multiply(c(i + 1), w));
  };
  const auto z2 = Ops::multiply(z, z);
  const auto z4 = Ops::multiply(z2, z2);
  const auto z8 = Ops::multiply(z4, z4);
  const auto b0 = Ops::add(pair(0, z), Ops::multiply(pair(2, z), z2));
  const auto b1 = Ops::add(pair(4, z), Ops::multiply(pair(6, z), z2));
  const auto b2 = Ops::add(pair(8, z), Ops::multiply(c(10), z2));
  return Ops::add(Ops::add(b0, Ops::multiply(b1, z4)), Ops::multiply(b2, z8));
}

// sin and cos of high, exact in [2^-33, P]: from t, the tangent of half of
// high, by sin = 2t/(1+t^2) and cos = 1 - 2t^2/(1+t^2), each written as its
// leading term plus a small correction so that the rounding errors of the
// correction barely reach the result. Only the forms asked for are computed;
// each comes out the same whether or not the other is.
template <class Ops>
struct Kernel {
  typename Ops::Value sine, cosine;
};

template <class Ops>
Kernel<Ops> kernel(bool want_sine, bool want_cosine, Extended high) {
  Extended half = high;
  --half.sign_exponent;  // exact: high is normal and far from the bottom of the range
  const auto u = Ops::load(half);
  const auto one = Ops::load(encoding::kOne);
  const auto z = Ops::multiply(u, u);
  const auto p = tangent_polynomial<Ops>(z);
  // t = tan u = u (1 + g); t^2 = z (1 + h) with h = g (2 + g), which keeps the
  // rounding of t out of t^2.
  const auto g = Ops::multiply(z, p);
  const auto h = Ops::multiply(g, Ops::add(g, Ops::load(kTwo)));
  const auto t2 = Ops::add(z, Ops::multiply(z, h));
  const auto denominator = Ops::add(one, t2);
  Kernel<Ops> k{};
  if (want_sine) {
    // sin - high = 2(t - u - u t^2)/(1 + t^2) = -2 u z ((1 - p) + h)/(1 + t^2).
    const auto e = Ops::multiply(Ops::multiply(u, z), Ops::add(Ops::subtract(one, p), h));
    k.sine = Ops::subtract(Ops::load(high), Ops::divide(Ops::add(e, e), denominator));
  }
  if (want_cosine) {
    // 1 - cos = 2t^2/(1 + t^2).
    k.cosine = Ops::subtract(one, Ops::divide(Ops::add(t2, t2), denominator));
  }
  return k;
}

struct Results {
  Extended sine, cosine;
};

template <class Ops>
Results evaluate(bool want_sine, bool want_cosine, Extended x) {
  const int exponent = platform::biased_exponent(x);
  if (exponent == 0) return {x, encoding::kOne};
  if (encoding::is_unusual(x)) throw TrigArgumentError{};
  if (exponent > kLargestExponent ||
      (exponent == kLargestExponent && x.significand != encoding::kIntegerBit))
    throw TrigArgumentError{};

  const Reduction reduction = reduce(platform::absolute(x));
  const unsigned octant = static_cast<unsigned>(reduction.quotient & 7);
  // The angle within the octant: the exact remainder against P, or its
  // complement P - remainder in odd octants. P is π/4 rounded to 64 bits, and
  // its excess is not corrected for, so the error grows with the argument as
  // the coprocessor's own reduction did.
  Extended high = reduction.small;
  if (reduction.quotient != 0) {
    const bool odd = (octant & 1) != 0;
    high = scaled_down(odd ? kQuarterPi - reduction.remainder : reduction.remainder);
  }
  // Octants 1, 2, 5 and 6 swap the two functions.
  const bool swapped = (((octant + 1) >> 1) & 1) != 0;
  const bool sine_negative = (octant >= 4) != platform::is_negative(x);
  const bool cosine_negative = octant >= 2 && octant <= 5;

  Extended of_high_sine, of_high_cosine;
  if (platform::biased_exponent(high) < kSmallExponent) {
    of_high_sine = high;
    of_high_cosine = encoding::kOne;
  } else {
    const bool need_sine_form = swapped ? want_cosine : want_sine;
    const bool need_cosine_form = swapped ? want_sine : want_cosine;
    const Kernel<Ops> k = kernel<Ops>(need_sine_form, need_cosine_form, high);
    if (need_sine_form) of_high_sine = Ops::store(k.sine);
    if (need_cosine_form) of_high_cosine = Ops::store(k.cosine);
  }
  Results r{};
  if (want_sine) {
    r.sine = swapped ? of_high_cosine : of_high_sine;
    if (sine_negative) r.sine = platform::negate(r.sine);
  }
  if (want_cosine) {
    r.cosine = swapped ? of_high_sine : of_high_cosine;
    if (cosine_negative) r.cosine = platform::negate(r.cosine);
  }
  return r;
}

}  // namespace

Extended sine(const platform::Fpu& fpu, Extended x) {
  return platform::with_arithmetic(
      fpu, [x](auto arithmetic) { return evaluate<decltype(arithmetic)>(true, false, x).sine; });
}

Extended cosine(const platform::Fpu& fpu, Extended x) {
  return platform::with_arithmetic(
      fpu, [x](auto arithmetic) { return evaluate<decltype(arithmetic)>(false, true, x).cosine; });
}

SineCosine sine_cosine(const platform::Fpu& fpu, Extended x) {
  return platform::with_arithmetic(fpu, [x](auto arithmetic) {
    const Results r = evaluate<decltype(arithmetic)>(true, true, x);
    return SineCosine{r.sine, r.cosine};
  });
}

}  // namespace figure
