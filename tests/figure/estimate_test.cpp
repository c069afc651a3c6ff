#include "figure/estimate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "platform/bit_cast.h"

namespace figure {
namespace {

using platform::Extended;

std::optional<float> decided(Estimate::Value v) {
  try {
    return Estimate::to_single(v);
  } catch (const Undecided&) {
    return std::nullopt;
  }
}

TEST(Estimate, GivesTheSingleOnlyWhereTheBoundCannotReachABoundary) {
  const double midpoint = 1.0 + 0x1p-24;  // half way between 1 and the next single
  struct Case {
    double value, error;
    std::optional<float> single;
  } const table[] = {
      {1.0, 0, 1.0f},
      {midpoint, 0, std::nullopt},  // a tie, even with no error: the widening reaches it
      {midpoint - 0x1p-40, 0x1p-44, 1.0f},
      {midpoint - 0x1p-40, 0x1p-39, std::nullopt},
      {midpoint + 0x1p-40, 0x1p-44, std::nextafter(1.0f, 2.0f)},
      {0.0, 0, 0.0f},
      {-0.0, 0, -0.0f},
      {0.0, 0x1p-60, std::nullopt},  // its sign is not known
      {1e-300, 1e-310, std::nullopt},
      {1e39, 0, std::nullopt},  // overflow is the exact arithmetic's to report
      {std::numeric_limits<double>::infinity(), 0, std::nullopt},
      // NaNs of each kind by their bits (the library's quiet NaN is not one on every host).
      {platform::bit_cast<double>(0x7FF8000000000000ull), 0, std::nullopt},
      {platform::bit_cast<double>(0xFFF8000000000000ull), 0, std::nullopt},
      {platform::bit_cast<double>(0x7FF0000000000001ull), 0, std::nullopt},
      {platform::bit_cast<double>(0xFFF7FFFFFFFFFFFFull), 0, std::nullopt},
  };
  for (const auto& c : table) {
    const auto got = decided({c.value, c.error});
    ASSERT_EQ(got.has_value(), c.single.has_value()) << c.value << " +- " << c.error;
    if (got) {
      EXPECT_EQ(platform::bit_cast<std::uint32_t>(*got),
                platform::bit_cast<std::uint32_t>(*c.single))
          << c.value;
    }
  }
}

long double as_real(Extended v) {
  const int e = (v.sign_exponent & 0x7FFF) == 0 ? 1 : (v.sign_exponent & 0x7FFF);
  const long double magnitude = std::ldexp(static_cast<long double>(v.significand), e - 16383 - 63);
  return platform::is_negative(v) ? -magnitude : magnitude;
}

// The estimate's functions lie within their bound of the exact ones, with room
// to spare, for the figure's kinds of argument: singles and products of two.
TEST(Estimate, SineAndCosineLieWellWithinTheirBound) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no wide long double";
  const platform::Fpu fpu = platform::make_fpu(platform::ArithmeticPath::software);
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<float> angle(-4.0f, 4.0f);
  for (int i = 0; i < 100000; ++i) {
    const float a =
        i % 8 == 0 ? std::ldexp(angle(rng), -30 - static_cast<int>(rng() % 30)) : angle(rng);
    const float h = i % 2 == 0 ? 1.0f : std::ldexp(angle(rng), static_cast<int>(rng() % 40) - 10);
    const Estimate::Value x =
        Estimate::multiply(Estimate::from_single(h), Estimate::from_single(a));
    ASSERT_EQ(x.error, 0) << h << " * " << a;
    const Extended exact_x = fpu.multiply(fpu.from_single(h), fpu.from_single(a));
    if (std::fabs(x.value) > 0x1p31) continue;
    const trig::Pair<Estimate> e = sine_cosine(Estimate{}, x);
    const SineCosine exact = sine_cosine(fpu, exact_x);
    EXPECT_LE(std::fabs(e.sine.value - as_real(exact.sine)), e.sine.error / 64) << h << " * " << a;
    EXPECT_LE(std::fabs(e.cosine.value - as_real(exact.cosine)), e.cosine.error / 64)
        << h << " * " << a;
    // Alone, each takes only its own series.
    const Estimate::Value s = sine(Estimate{}, x), c = cosine(Estimate{}, x);
    EXPECT_LE(std::fabs(s.value - as_real(exact.sine)), s.error / 64) << h << " * " << a;
    EXPECT_LE(std::fabs(c.value - as_real(exact.cosine)), c.error / 64) << h << " * " << a;
  }
}

// Products with a single are the general product with an exact operand: the
// same value and the same bound, whichever side the single is on.
TEST(Estimate, ProductsWithASingleKeepTheBound) {
  const Estimate::Value values[] = {
      {0.7071067811865476, 0x1p-44}, {-3.25, 0}, {1.0 / 3, 0}, {1e-200, 1e-220}, {-0.5, 0x1p-60},
      {12345.678, 0x1p-30}};
  for (const Estimate::Value a : values) {
    for (const float b : {15.0f, 0.1f, -2.0f, 3.4028235e38f, 1e-30f}) {
      const Estimate::Value general = Estimate::multiply(a, Estimate::Value{b, 0});
      for (const Estimate::Value got : {Estimate::multiply(a, Estimate::from_single(b)),
                                        Estimate::multiply(Estimate::from_single(b), a)}) {
        EXPECT_EQ(got.value, general.value) << a.value << " * " << b;
        EXPECT_EQ(got.error, general.error) << a.value << " * " << b;
      }
    }
  }
  const Estimate::Value singles =
      Estimate::multiply(Estimate::from_single(0.1f), Estimate::from_single(-3.7f));
  EXPECT_EQ(singles.value, static_cast<double>(0.1f) * static_cast<double>(-3.7f));
  EXPECT_EQ(singles.error, 0);
}

// Next to a multiple of P, where the quotient the quick reduction takes may be
// one off, and out to where it hands over to the exact one.
TEST(Estimate, NextToMultiplesOfPTheBoundHolds) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no wide long double";
  const platform::Fpu fpu = platform::make_fpu(platform::ArithmeticPath::software);
  const double quotients[] = {1,  2,  3,  4,    5,    7,      8,      9,
                              15, 16, 17, 1000, 4097, 0x1p18, 667544, 667545};
  for (const double q : quotients) {
    const double near = q * trig::kP;
    std::vector<double> arguments;
    for (double x = near, y = near, i = 0; i < 4; ++i) {
      arguments.push_back(x);
      arguments.push_back(y);
      x = std::nextafter(x, 0.0);
      y = std::nextafter(y, 1e300);
    }
    // The figure's kinds: the singles there, and a product of two.
    const float single = static_cast<float>(near);
    arguments.push_back(single);
    arguments.push_back(std::nextafter(single, 0.0f));
    arguments.push_back(std::nextafter(single, 1e30f));
    arguments.push_back(static_cast<double>(single) * 3);
    for (const double magnitude : arguments) {
      for (const double x : {magnitude, -magnitude}) {
        const trig::Pair<Estimate> e = sine_cosine(Estimate{}, {x, 0});
        const SineCosine exact = sine_cosine(fpu, fpu.from_double(x));
        EXPECT_LE(std::fabs(e.sine.value - as_real(exact.sine)), e.sine.error / 64) << x;
        EXPECT_LE(std::fabs(e.cosine.value - as_real(exact.cosine)), e.cosine.error / 64) << x;
        const Estimate::Value s = sine(Estimate{}, {x, 0}), c = cosine(Estimate{}, {x, 0});
        EXPECT_LE(std::fabs(s.value - as_real(exact.sine)), s.error / 64) << x;
        EXPECT_LE(std::fabs(c.value - as_real(exact.cosine)), c.error / 64) << x;
      }
    }
  }
}

// The reduction needs the argument's exact bits.
TEST(Estimate, TakesOnlyExactArguments) {
  EXPECT_THROW(sine_cosine(Estimate{}, {0.0, 0x1p-60}), Undecided);
  EXPECT_THROW(sine_cosine(Estimate{}, {0.5, 0x1p-60}), Undecided);
  EXPECT_THROW(sine_cosine(Estimate{}, {std::numeric_limits<double>::infinity(), 0}), Undecided);
  EXPECT_THROW(sine_cosine(Estimate{}, {0x1p31 + 1, 0}), TrigArgumentError);
  const auto zero = sine_cosine(Estimate{}, {-0.0, 0});
  EXPECT_TRUE(std::signbit(zero.sine.value));
  EXPECT_EQ(zero.cosine.value, 1.0);
}

TEST(Estimate, SingleStatementsAreTheFpus) {
  const platform::Fpu fpu = platform::make_fpu(platform::ArithmeticPath::software);
  std::mt19937_64 rng(43);
  auto single = [&] {
    return platform::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x7F800000u) |
                                     static_cast<std::uint32_t>(rng() & 0x80000000u));
  };
  for (int i = 0; i < 100000; ++i) {
    const float a = single();
    const float b = i % 4 == 0 ? -std::nextafter(a, 0.0f) : single();
    // Where the estimate gives up, the Fpu faults: an overflow.
    auto fpu_single = [&](float r) { return platform::bit_cast<std::uint32_t>(r); };
    try {
      const float sum = Estimate::add_singles(a, b);
      EXPECT_EQ(fpu_single(sum),
                fpu_single(fpu.to_single(fpu.add(fpu.from_single(a), fpu.from_single(b)))));
    } catch (const Undecided&) {
      EXPECT_THROW(fpu.to_single(fpu.add(fpu.from_single(a), fpu.from_single(b))),
                   platform::ArithmeticFault);
    }
    try {
      const float product = Estimate::multiply_singles(a, b);
      EXPECT_EQ(fpu_single(product),
                fpu_single(fpu.to_single(fpu.multiply(fpu.from_single(a), fpu.from_single(b)))));
    } catch (const Undecided&) {
      EXPECT_THROW(fpu.to_single(fpu.multiply(fpu.from_single(a), fpu.from_single(b))),
                   platform::ArithmeticFault);
    }
  }
  for (const float v : {0.5f, 1.5f, 2.5f, -2.5f, -0.5f, -1.5f, 3.0f, 15.0f, 0x1p22f - 1,
                        -0x1p22f + 1, 0x1p22f - 0.5f, -0x1p22f + 0.5f, 0x1p21f + 0.5f,
                        0x1p21f + 1.5f, 0.25f, -0.75f, 1e-30f, -0.0f}) {
    EXPECT_EQ(Estimate::single_to_integer(v), fpu.to_integer(fpu.from_single(v))) << v;
  }
  // Where floats are kept at a precision of their own the estimate takes the
  // exact chain here too, and can tell every whole number.
  if constexpr (FLT_EVAL_METHOD == 0) {
    EXPECT_THROW(Estimate::single_to_integer(0x1p22f), Undecided);
  }
}

}  // namespace
}  // namespace figure
