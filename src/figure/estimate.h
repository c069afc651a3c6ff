// The figure's statements in doubles, each value with a bound on its distance
// from the extended value that the same operations give. Every statement ends
// in a single, and the bound is nearly always far too small to reach the
// rounding boundary next to it: then that single is the statement's, bit for
// bit. When it is not (or a value is not finite, or a single operation would
// fault), the estimate gives up and the statement runs on the exact arithmetic.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "figure/sine_cosine.h"
#include "platform/platform.h"

namespace figure {

// The estimate cannot tell the single.
struct Undecided {};

struct Estimate {
  struct Value {
    double value;
    double error;  // |value - the extended value| <= error; 0 when both are exact
  };

  // Each double operation and each extended one is within 2^-53 and 2^-64 of
  // the exact result; this covers both.
  static constexpr double kRounding = 0x1p-52;

  // A single as a statement loads it: exact, and of 24 bits at most, so that
  // the product of two is exact as well.
  struct Single {
    double value;
    operator Value() const { return {value, 0}; }
  };

  static Single from_single(float v) { return {v}; }

  static Value add(Value a, Value b) { return sum(a.value + b.value, a.error + b.error); }
  static Value subtract(Value a, Value b) { return sum(a.value - b.value, a.error + b.error); }

  static Value multiply(Value a, Value b) {
    const double p = a.value * b.value;
    if (a.error == 0 && b.error == 0 && significant_bits(a.value) + significant_bits(b.value) <= 53)
      return {p, 0};  // exact in both
    return {p, std::fabs(a.value) * b.error + std::fabs(b.value) * a.error + a.error * b.error +
                   std::fabs(p) * kRounding};
  }
  // The same with what is known of singles: the terms of their error are 0.
  static Value multiply(Single a, Single b) { return {a.value * b.value, 0}; }
  static Value multiply(Value a, Single b) {
    const double p = a.value * b.value;
    if (a.error == 0 && significant_bits(a.value) + significant_bits(b.value) <= 53) return {p, 0};
    return {p, std::fabs(b.value) * a.error + std::fabs(p) * kRounding};
  }
  static Value multiply(Single a, Value b) { return multiply(b, a); }

  static Value divide(Value a, Value b) {
    if (b.error != 0 || b.value == 0) throw Undecided{};
    const double q = a.value / b.value;
    const bool power_of_two = (platform::bit_cast<std::uint64_t>(b.value) & kFraction) == 0;
    const double scaled_error = a.error / std::fabs(b.value);
    if (q != 0 && std::fabs(q) < DBL_MIN) throw Undecided{};  // the bound is relative
    if (power_of_two) return {q, scaled_error};               // exact scaling
    return {q, scaled_error + std::fabs(q) * kRounding};
  }

  // The single that the extended value rounds to, when every value within the
  // bound rounds to it. The interval is widened by 2^-50 |value| so that
  // forming its ends in doubles cannot narrow it.
  static float to_single(Value v) {
    // The bounds are relative, which holds only for normal doubles.
    if (v.error != 0 && std::fabs(v.value) < 0x1p-900) throw Undecided{};
    const double reach = v.error * (1 + 0x1p-20) + std::fabs(v.value) * 0x1p-50;
    const float low = static_cast<float>(reach == 0 ? v.value : v.value - reach);
    const float high = static_cast<float>(reach == 0 ? v.value : v.value + reach);
    if (platform::bit_cast<std::uint32_t>(low) != platform::bit_cast<std::uint32_t>(high) ||
        !std::isfinite(low))
      throw Undecided{};
    // The same single, and off the check's chain.
    return static_cast<float>(v.value);
  }

  // Single in, single or integer out. The sum of two singles rounded to double
  // and then to single is their single sum (53 bits are more than 2 * 24 + 2);
  // their product is exact in double. Where the host keeps floating values at a
  // precision of its own, the software chain does these, exactly.
  static float add_singles(float a, float b) {
    if constexpr (FLT_EVAL_METHOD != 0)
      return exact_or_undecided([&] { return platform::SoftwareArithmetic::add_singles(a, b); });
    return finite(static_cast<float>(static_cast<double>(a) + static_cast<double>(b)));
  }
  static float multiply_singles(float a, float b) {
    if constexpr (FLT_EVAL_METHOD != 0)
      return exact_or_undecided(
          [&] { return platform::SoftwareArithmetic::multiply_singles(a, b); });
    return finite(static_cast<float>(static_cast<double>(a) * static_cast<double>(b)));
  }
  // Below 2^22, adding 1.5 * 2^23 (even) lands where singles are whole
  // numbers, rounding ties to even; taking it away again is exact.
  static std::int64_t single_to_integer(float v) {
    if constexpr (FLT_EVAL_METHOD != 0) return platform::SoftwareArithmetic::single_to_integer(v);
    if (!(std::fabs(v) < 0x1p22f)) throw Undecided{};
    return static_cast<std::int64_t>((v + 0x1.8p23f) - 0x1.8p23f);
  }

  // The argument's bits as the reduction reads them: an exact, normal or zero
  // value.
  static trig::Unpacked unpacked(Value x) {
    const auto bits = platform::bit_cast<std::uint64_t>(x.value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const bool negative = (bits >> 63) != 0;
    if (x.error != 0) throw Undecided{};
    if (x.value == 0) return {0, 0, negative};
    if (biased == 0 || biased == 0x7FF) throw Undecided{};
    return {((bits & kFraction) | (1ull << 52)) << 11, biased - 1023 + platform::encoding::kBias,
            negative};
  }

 private:
  static constexpr std::uint64_t kFraction = (1ull << 52) - 1;

  // The estimate reports no fault: it gives up, and the statement's rerun on
  // the run's own arithmetic raises it there.
  template <class F>
  static float exact_or_undecided(F exact) {
    try {
      return exact();
    } catch (const platform::ArithmeticFault&) {
      throw Undecided{};
    }
  }

  static Value sum(double s, double error) { return {s, error + std::fabs(s) * kRounding}; }

  static float finite(float v) {
    if (!std::isfinite(v)) throw Undecided{};
    return v;
  }

  // Bits from the leading one to the last one of a normal double's significand.
  static int significant_bits(double v) {
    const auto bits = platform::bit_cast<std::uint64_t>(v);
    if (((bits >> 52) & 0x7FF) == 0) return 64;  // zero or denormal: treated as inexact
    return 53 - std::countr_zero((bits & kFraction) | (1ull << 52));
  }
};

namespace trig {

// sin and cos of h in [2^-33, π/4] in doubles, by their series to the terms in
// h^17 and h^16 (those left out, less than 5e-18): sin h = h + h z S(z) and
// cos h = 1 + z C(z) with z = h^2, S and C of degree 7, by Estrin's scheme for
// a short chain; rounding, a few ulps of 1. The bound is far more than the
// series' error, the doubles' rounding of the reduction, of h and of the
// polynomials, and the extended kernel's own error together.
inline constexpr double kSeriesError = 0x1p-44;

// The coefficients of S, then of C: 1/3!, 1/5!, ... and 1/2!, 1/4!, ..., signed.
inline constexpr double kSeries[2][8] = {
    {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800, 1.0 / 6227020800,
     -1.0 / 1307674368000, 1.0 / 355687428096000},
    {-1.0 / 2, 1.0 / 24, -1.0 / 720, 1.0 / 40320, -1.0 / 3628800, 1.0 / 479001600,
     -1.0 / 87178291200, 1.0 / 20922789888000}};

KALDREN_ALWAYS_INLINE double polynomial(const double (&c)[8], double z) {
  const double z2 = z * z, z4 = z2 * z2;
  return ((c[0] + c[1] * z) + (c[2] + c[3] * z) * z2) +
         ((c[4] + c[5] * z) + (c[6] + c[7] * z) * z2) * z4;
}

// a when first is set, else b; and v negated when negative is set. By masks,
// as a compiler might otherwise branch, and which form and sign the octant
// needs is unpredictable for sin(band_angle).
KALDREN_ALWAYS_INLINE double choose(bool first, double a, double b) {
  const std::uint64_t mask = 0 - static_cast<std::uint64_t>(first);
  return platform::bit_cast<double>((platform::bit_cast<std::uint64_t>(a) & mask) |
                                    (platform::bit_cast<std::uint64_t>(b) & ~mask));
}
KALDREN_ALWAYS_INLINE double with_sign(double v, bool negative) {
  return platform::bit_cast<double>(platform::bit_cast<std::uint64_t>(v) ^
                                    (static_cast<std::uint64_t>(negative) << 63));
}

// sin h = h + h z S(z) and cos h = 1 + z C(z) are both a + a z P(z): one form
// of the two, chosen without a branch.
KALDREN_ALWAYS_INLINE double series(bool cosine, double h) {
  const double z = h * h;
  const double a = choose(cosine, 1, h);
  return a + a * z * polynomial(kSeries[cosine], z);
}

// Below 2^19 the estimate reduces in doubles, in Cody and Waite's way:
// P = P1 + P2 exactly, P1 of 33 bits and P2 of 31, so that for quotients below
// 2^20 both products are exact, and so is |x| - q P1 (a multiple of the ulp of
// |x|, and smaller); only the last subtraction rounds. The quotient from the
// product with 1/P may be one off next to a multiple of P: the remainder then
// lies just outside [0, P], where the octant's formulas still hold, as
// identities, to within the excess of P over pi/4. Either way high is within a
// few 2^-53 of the exact reduction's, which the series' bound covers.
inline constexpr double kQuickLimit = 0x1p19;
inline constexpr double kP1 = static_cast<double>(kQuarterPi >> 31) * 0x1p-33;
inline constexpr double kP2 = static_cast<double>(kQuarterPi & 0x7FFFFFFF) * 0x1p-64;
inline constexpr double kP = static_cast<double>(kQuarterPi) * 0x1p-64;  // rounded
inline constexpr double kInverseP = 1 / kP;

// Where x lies for the estimate: its octant, and high, the angle within it,
// which is exact when tiny (below 2^-33, where sin high = high, cos high = 1).
struct Place {
  unsigned octant;
  bool negative;
  bool tiny;
  double high;
};

KALDREN_ALWAYS_INLINE Place quick_place(double x) {
  const double magnitude = std::fabs(x);
  const auto q = static_cast<std::int64_t>(magnitude * kInverseP);
  const double quotient = static_cast<double>(q);
  const double remainder = (magnitude - quotient * kP1) - quotient * kP2;
  const auto octant = static_cast<unsigned>(q & 7);
  // Tiny without a branch: whether the quotient is 0 is unpredictable for sin(band_angle).
  return {octant, std::signbit(x), static_cast<bool>((q == 0) & (magnitude < 0x1p-33)),
          choose((octant & 1) != 0, kP - remainder, remainder)};
}

// Beyond, the exact reduction against P; x nonzero and normal.
KALDREN_ALWAYS_INLINE Place exact_place(Estimate::Value x, Unpacked bits) {
  const Octant o = octant_of(bits);
  // high, exact when tiny: |x|, or n below 2^31. Otherwise n is halved to a
  // signed integer, which converts in one step; the bit lost, and the rounding
  // to double, the series' bound covers.
  const double high = o.direct ? std::fabs(x.value)
                      : o.tiny ? static_cast<double>(static_cast<std::int64_t>(o.n)) * 0x1p-64
                               : static_cast<double>(static_cast<std::int64_t>(o.n >> 1)) * 0x1p-63;
  return {o.octant, bits.negative, o.tiny, high};
}

// The figure's sine and cosine on the estimate, those asked for (the others
// unspecified): a reduction against P to the same octant, or next to it, and
// the functions of the remainder in doubles.
template <bool want_sine, bool want_cosine>
KALDREN_ALWAYS_INLINE Pair<Estimate> estimate(Estimate::Value x) {
  if (x.error != 0) throw Undecided{};  // the reduction needs the argument's exact bits
  Place place;
  const double magnitude = std::fabs(x.value);
  if (magnitude >= 0x1p-900 && magnitude < kQuickLimit) [[likely]] {
    place = quick_place(x.value);
  } else {
    const Unpacked bits = Estimate::unpacked(x);
    if (bits.significand == 0) return {x, {1, 0}};
    place = exact_place(x, bits);
  }
  const auto [swapped, sine_negative, cosine_negative] = signs_of(place.octant, place.negative);
  const double high = place.high;
  // Of high, in the form the octant gives sin x (cos x the other): sin high or,
  // swapped, cos high; when tiny, high itself and 1, exactly.
  const auto of_high = [&](bool cosine) -> Estimate::Value {
    if (place.tiny) [[unlikely]]
      return {choose(cosine, 1, high), 0};
    return {series(cosine, high), kSeriesError};
  };
  Pair<Estimate> r;
  if constexpr (want_sine && want_cosine) {
    // Both forms, each with its own coefficients, then each where it goes.
    const Estimate::Value sine_of_high = of_high(false), cosine_of_high = of_high(true);
    r.sine = {with_sign(choose(swapped, cosine_of_high.value, sine_of_high.value), sine_negative),
              sine_of_high.error};
    r.cosine = {
        with_sign(choose(swapped, sine_of_high.value, cosine_of_high.value), cosine_negative),
        sine_of_high.error};
  } else if constexpr (want_sine) {
    const Estimate::Value v = of_high(swapped);
    r.sine = {with_sign(v.value, sine_negative), v.error};
  } else {
    const Estimate::Value v = of_high(!swapped);
    r.cosine = {with_sign(v.value, cosine_negative), v.error};
  }
  return r;
}

}  // namespace trig

KALDREN_ALWAYS_INLINE trig::Pair<Estimate> sine_cosine(const Estimate&, Estimate::Value x) {
  return trig::estimate<true, true>(x);
}
KALDREN_ALWAYS_INLINE Estimate::Value sine(const Estimate&, Estimate::Value x) {
  return trig::estimate<true, false>(x).sine;
}
KALDREN_ALWAYS_INLINE Estimate::Value cosine(const Estimate&, Estimate::Value x) {
  return trig::estimate<false, true>(x).cosine;
}

}  // namespace figure
