#include "figure/sine_cosine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace figure {
namespace {

using platform::ArithmeticPath;
using platform::Extended;
using platform::Fpu;

constexpr Extended bits(std::uint16_t se, std::uint64_t m) {
  return {m, se};
}
constexpr Extended kOne = bits(0x3FFF, 0x8000000000000000);
constexpr Extended kTwoTo31 = bits(0x401E, 0x8000000000000000);

// Distance in units in the last place, for values of equal sign and nearby size.
double ulps_apart(Extended a, Extended b) {
  auto as_real = [](Extended v) {
    const int e = (v.sign_exponent & 0x7FFF) == 0 ? 1 : (v.sign_exponent & 0x7FFF);
    const long double magnitude =
        std::ldexp(static_cast<long double>(v.significand), e - 16383 - 63);
    return platform::is_negative(v) ? -magnitude : magnitude;
  };
  const long double x = as_real(a), y = as_real(b);
  const int e = std::ilogb(std::fmax(std::fabs(x), std::fabs(y)));
  return static_cast<double>(std::fabs(x - y) / std::ldexp(1.0L, e - 63));
}

Extended from_long_double(long double v) {
  Extended e;
  std::memcpy(&e.significand, &v, 8);
  std::memcpy(&e.sign_exponent, reinterpret_cast<const char*>(&v) + 8, 2);
  return e;
}

class BothPaths : public ::testing::TestWithParam<ArithmeticPath> {
 protected:
  Fpu fpu() const { return platform::make_fpu(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Paths, BothPaths,
                         ::testing::Values(ArithmeticPath::hardware, ArithmeticPath::software),
                         [](const auto& info) {
                           return info.param == ArithmeticPath::hardware ? "hardware" : "software";
                         });

struct Reference {
  Extended x, sine, cosine;  // sine and cosine correctly rounded
};

// Computed independently at 400-bit precision.
const Reference kReferences[] = {
    {{0x8000000000000000ULL, 0x3FFE},
     {0xF57743A2582F7F44ULL, 0x3FFD},
     {0xE0A94032DBEA7CEEULL, 0x3FFE}},
    {{0x8000000000000000ULL, 0x3FFF},
     {0xD76AA47848677021ULL, 0x3FFE},
     {0x8A51407DA8345C92ULL, 0x3FFE}},
    {{0x8000000000000000ULL, 0x4000},
     {0xE8C7B7568DA22EFDULL, 0x3FFE},
     {0xD51132BA9B902522ULL, 0xBFFD}},
    {{0xC000000000000000ULL, 0x4000},
     {0x9081C36DB6AADA79ULL, 0x3FFC},
     {0xFD7025F42F2E9308ULL, 0xBFFE}},
    {{0xA000000000000000ULL, 0x4002},
     {0x8B44F7AF9A7A92CEULL, 0xBFFE},
     {0xD6CD64486358F905ULL, 0xBFFE}},
    // -P itself, the rounded π/4
    {{0xC90FDAA22168C235ULL, 0xBFFE},
     {0xB504F333F9DE6485ULL, 0xBFFE},
     {0xB504F333F9DE6484ULL, 0x3FFE}},
    // the figure's first argument for twist count 1428
    {{0x8C3D102600000000ULL, 0xC00A},
     {0xA8AA5578ED6D129AULL, 0xBFFE},
     {0xC0951A6D40E2B824ULL, 0x3FFE}},
    {{0xC350000000000000ULL, 0x400F},
     {0x926D54E293F4B1C7ULL, 0x3FFA},
     {0xFFD61C20D9ED39B1ULL, 0xBFFE}},
    {{0xF424040000000000ULL, 0xC012},
     {0xDBDDEAB7B245BF9DULL, 0x3FFB},
     {0xFE853CEDC1F73E3BULL, 0x3FFE}},
    {{0x8000000000000000ULL, 0x401E},
     {0xF8A7C89F4D7CC236ULL, 0xBFFE},
     {0xF38616A898F2A4A3ULL, 0x3FFC}},
    {{0x8F1BBCDCBFA54000ULL, 0x3FFF},
     {0xE634BBBAD91CB866ULL, 0x3FFE},
     {0xDFF99AE7625D18C4ULL, 0x3FFD}},
};

long double as_real(Extended v) {
  const int e = (v.sign_exponent & 0x7FFF) == 0 ? 1 : (v.sign_exponent & 0x7FFF);
  const long double magnitude = std::ldexp(static_cast<long double>(v.significand), e - 16383 - 63);
  return platform::is_negative(v) ? -magnitude : magnitude;
}

// Within 1.5 ulp, plus the drift of reducing by π/4 rounded to 64 bits, which
// grows with the argument to about 1.6e-20 |x|.
::testing::AssertionResult close_to(Extended result, Extended reference, Extended x,
                                    long double ulps = 1.5L) {
  const long double ulp = std::ldexp(1.0L, std::ilogb(std::fabs(as_real(reference))) - 63);
  const long double allowed = ulps * ulp + 1.7e-20L * std::fabs(as_real(x));
  const long double error = std::fabs(as_real(result) - as_real(reference));
  if (error <= allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error " << static_cast<double>(error / ulp)
                                       << " ulp, allowed " << static_cast<double>(allowed / ulp);
}

TEST_P(BothPaths, CloseToIndependentReferences) {
  for (const Reference& r : kReferences) {
    EXPECT_TRUE(close_to(sine(fpu(), r.x), r.sine, r.x)) << std::hex << r.x.significand;
    EXPECT_TRUE(close_to(cosine(fpu(), r.x), r.cosine, r.x)) << std::hex << r.x.significand;
  }
}

TEST_P(BothPaths, SmallArgumentsNeedNoReductionAndStayWithinAnUlp) {
  for (const Reference& r : kReferences) {
    if (std::fabs(as_real(r.x)) >= 0.785L) continue;
    EXPECT_LE(ulps_apart(sine(fpu(), r.x), r.sine), 1.5) << std::hex << r.x.significand;
    EXPECT_LE(ulps_apart(cosine(fpu(), r.x), r.cosine), 1.5) << std::hex << r.x.significand;
  }
}

TEST_P(BothPaths, ZeroAndDenormalArguments) {
  const Fpu f = fpu();
  for (Extended x :
       {bits(0x0000, 0), bits(0x8000, 0), bits(0x0000, 1), bits(0x8000, 0x7FFFFFFFFFFFFFFF)}) {
    EXPECT_EQ(sine(f, x), x);
    EXPECT_EQ(cosine(f, x), kOne);
  }
  // The smallest normal is its own sine too.
  EXPECT_EQ(sine(f, bits(0x0001, 0x8000000000000000)), bits(0x0001, 0x8000000000000000));
}

TEST_P(BothPaths, RefusedArguments) {
  const Fpu f = fpu();
  const Extended next_after_limit = bits(0x401E, 0x8000000000000001);
  for (Extended x : {next_after_limit, platform::negate(next_after_limit),
                     bits(0x401F, 0x8000000000000000), bits(0x7FFF, 0x8000000000000000),
                     bits(0xFFFF, 0x8000000000000000), bits(0x7FFF, 0xC000000000000000),
                     bits(0x7FFF, 0x8000000000000001), bits(0x3FFF, 0x4000000000000000)}) {
    EXPECT_THROW(sine(f, x), TrigArgumentError);
    EXPECT_THROW(cosine(f, x), TrigArgumentError);
  }
  EXPECT_NO_THROW(sine(f, kTwoTo31));
  EXPECT_NO_THROW(cosine(f, platform::negate(kTwoTo31)));
}

TEST_P(BothPaths, SineIsOddCosineIsEven) {
  const Fpu f = fpu();
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    const Extended x = bits(static_cast<std::uint16_t>(0x3FF0 + rng() % 40), rng() | (1ull << 63));
    EXPECT_EQ(sine(f, platform::negate(x)), platform::negate(sine(f, x)));
    EXPECT_EQ(cosine(f, platform::negate(x)), cosine(f, x));
  }
}

// For moderate arguments the host's long double library is a second opinion.
TEST_P(BothPaths, AgreesWithTheHostLibrary) {
  if (!platform::hardware_extended_available()) GTEST_SKIP() << "no x87 long double";
  const Fpu f = fpu();
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<long double> argument(-12.0L, 12.0L);
  for (int i = 0; i < 20000; ++i) {
    const long double x = argument(rng);
    const Extended e = from_long_double(x);
    ASSERT_TRUE(close_to(sine(f, e), from_long_double(std::sin(x)), e, 2.5L)) << double(x);
    ASSERT_TRUE(close_to(cosine(f, e), from_long_double(std::cos(x)), e, 2.5L)) << double(x);
  }
}

TEST(SineCosine, BothPathsGiveTheSameBits) {
  if (!platform::hardware_extended_available()) GTEST_SKIP() << "no x87 long double";
  const Fpu hardware = platform::make_fpu(ArithmeticPath::hardware);
  const Fpu software = platform::make_fpu(ArithmeticPath::software);
  std::mt19937_64 rng(3);
  int mismatches = 0;
  for (int i = 0; i < 200000 && mismatches < 10; ++i) {
    // Exponents from far below 2^-33 (the small-angle shortcut) up to 2^31.
    const auto exponent = static_cast<std::uint16_t>(0x3FFF - 70 + rng() % 101);
    std::uint64_t m = rng() | (1ull << 63);
    if (i % 7 == 0) m &= ~0ull << (rng() % 64);  // short significands: exact multiples of P
    const Extended x = bits(static_cast<std::uint16_t>(exponent | ((rng() & 1) << 15)), m);
    for (bool want_cosine : {false, true}) {
      const Extended h = want_cosine ? cosine(hardware, x) : sine(hardware, x);
      const Extended s = want_cosine ? cosine(software, x) : sine(software, x);
      if (!(h == s)) {
        ++mismatches;
        ADD_FAILURE() << (want_cosine ? "cosine" : "sine") << " of " << std::hex << x.sign_exponent
                      << ":" << x.significand << ": hardware " << h.sign_exponent << ":"
                      << h.significand << ", software " << s.sign_exponent << ":" << s.significand;
      }
    }
  }
}

}  // namespace
}  // namespace figure

namespace figure {
namespace {

TEST(SineCosine, ThePairGivesTheBitsOfTheSeparateCalls) {
  std::mt19937_64 rng(23);
  for (const auto path : {platform::ArithmeticPath::hardware, platform::ArithmeticPath::software}) {
    const platform::Fpu f = platform::make_fpu(path);
    for (int i = 0; i < 20000; ++i) {
      const platform::Extended x{rng() | (1ull << 63),
                                 static_cast<std::uint16_t>((0x3FD0 + rng() % 78) | (rng() & 0x8000))};
      const SineCosine both = sine_cosine(f, x);
      ASSERT_EQ(both.sine, sine(f, x));
      ASSERT_EQ(both.cosine, cosine(f, x));
    }
  }
}

}  // namespace
}  // namespace figure
