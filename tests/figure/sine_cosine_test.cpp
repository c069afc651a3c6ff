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
#ifdef _WIN32
  // MinGW's cosl is the x87's FCOS, whose own reduction is hundreds of ulp
  // off near odd multiples of pi/2: no second opinion there.
  GTEST_SKIP() << "the host's cosl is FCOS";
#endif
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
      const platform::Extended x{
          rng() | (1ull << 63),
          static_cast<std::uint16_t>((0x3FD0 + rng() % 78) | (rng() & 0x8000))};
      const SineCosine both = sine_cosine(f, x);
      ASSERT_EQ(both.sine, sine(f, x));
      ASSERT_EQ(both.cosine, cosine(f, x));
    }
  }
}

}  // namespace
}  // namespace figure

namespace figure {
namespace {

using platform::Extended;

struct Bits {
  Extended x, sine, cosine;
};

// Bits of the functions as first written (reduction by a 128-by-64 division, the
// kernel compiled from the arithmetic's operations), which every later form must
// keep: edges of the reduction, singles (some below 2^-41), products of two
// singles as the figure's phase is, and arbitrary arguments.
// clang-format off
const Bits kFirstBits[] = {
    {{0x0000000000000000, 0x0000}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0x0000000000000000, 0x8000}, {0x0000000000000000, 0x8000}, {0x8000000000000000, 0x3FFF}},
    {{0x0000000000000001, 0x0000}, {0x0000000000000001, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0x8000000000000000, 0x0001}, {0x8000000000000000, 0x0001}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C234, 0x3FFE}, {0xB504F333F9DE6484, 0x3FFE}, {0xB504F333F9DE6485, 0x3FFE}},
    {{0xC90FDAA22168C235, 0x3FFE}, {0xB504F333F9DE6484, 0x3FFE}, {0xB504F333F9DE6484, 0x3FFE}},
    {{0xC90FDAA22168C236, 0x3FFE}, {0xB504F333F9DE6485, 0x3FFE}, {0xB504F333F9DE6484, 0x3FFE}},
    {{0xC90FDAA22168C234, 0x4002}, {0x8000000000000000, 0xBFC3}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C235, 0x4002}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C236, 0x4002}, {0x8000000000000000, 0x3FC3}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C234, 0x4006}, {0x8000000000000000, 0xBFC7}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C235, 0x4006}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C236, 0x4006}, {0x8000000000000000, 0x3FC7}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C234, 0x400A}, {0x8000000000000000, 0xBFCB}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C235, 0x400A}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C236, 0x400A}, {0x8000000000000000, 0x3FCB}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C234, 0x400E}, {0x8000000000000000, 0xBFCF}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C235, 0x400E}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C236, 0x400E}, {0x8000000000000000, 0x3FCF}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C234, 0x4012}, {0x8000000000000000, 0xBFD3}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C235, 0x4012}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C236, 0x4012}, {0x8000000000000000, 0x3FD3}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C234, 0x4016}, {0x8000000000000000, 0xBFD7}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C235, 0x4016}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C236, 0x4016}, {0x8000000000000000, 0x3FD7}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C234, 0x401A}, {0x8000000000000000, 0xBFDB}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C235, 0x401A}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0xC90FDAA22168C236, 0x401A}, {0x8000000000000000, 0x3FDB}, {0x8000000000000000, 0x3FFF}},
    {{0x8000000000000000, 0x401E}, {0xF8A7C89F5674344C, 0xBFFE}, {0xF38616A8067595D3, 0x3FFC}},
    {{0x8000000000000000, 0xC01E}, {0xF8A7C89F5674344C, 0x3FFE}, {0xF38616A8067595D3, 0x3FFC}},
    {{0x8000000000000000, 0x3FFE}, {0xF57743A2582F7F44, 0x3FFD}, {0xE0A94032DBEA7CEE, 0x3FFE}},
    {{0xFFFFFFFFFFFFFFFF, 0x3FFD}, {0xF57743A2582F7F43, 0x3FFD}, {0xE0A94032DBEA7CEE, 0x3FFE}},
    {{0x8000000000000000, 0x3FDE}, {0x8000000000000000, 0x3FDE}, {0x8000000000000000, 0x3FFF}},
    {{0xFFFFFFFFFFFFFFFF, 0x3FDD}, {0xFFFFFFFFFFFFFFFF, 0x3FDD}, {0x8000000000000000, 0x3FFF}},
    {{0x8000000000000001, 0x3FDA}, {0x8000000000000001, 0x3FDA}, {0x8000000000000000, 0x3FFF}},
    {{0xC000000000000000, 0x3FD6}, {0xC000000000000000, 0x3FD6}, {0x8000000000000000, 0x3FFF}},
    {{0xE6C7280000000000, 0x3FFE}, {0xC8C4337694AA80FF, 0x3FFE}, {0x9ED5FEA6FD3DCB46, 0x3FFE}},
    {{0x96E5060000000000, 0x4000}, {0xB4BDCF14D6A9872D, 0x3FFE}, {0xB54BFB68A9758F66, 0xBFFE}},
    {{0xEFF7940000000000, 0xBFFF}, {0xF444024CE5799674, 0xBFFE}, {0x993C504C29BA6E13, 0xBFFD}},
    {{0xA9AE000000000000, 0xBFFF}, {0xF8582811B91E4016, 0xBFFE}, {0xF88CE0502A391FEC, 0x3FFC}},
    {{0xFCD41A0000000000, 0xC000}, {0xB93706058322FFD6, 0x3FFE}, {0xB0B962581DB03B07, 0xBFFE}},
    {{0xB836DA0000000000, 0xC000}, {0x853AE3B2C35DB337, 0xBFFD}, {0xF72E550776E6F9F3, 0xBFFE}},
    {{0xDF76780000000000, 0x4000}, {0xAF91EA3C5D8A3538, 0xBFFD}, {0xF07A6F83C89FAE51, 0xBFFE}},
    {{0x88D8D80000000000, 0x3FFE}, {0x826C1038BAAB8198, 0x3FFE}, {0xDC494D55D0FF8EDA, 0x3FFE}},
    {{0x88773E0000000000, 0xC000}, {0xD8B2124D0D8A90FC, 0xBFFE}, {0x884E0CAA29C26B57, 0xBFFE}},
    {{0x8C35400000000000, 0x3FFD}, {0x8A76522179878D31, 0x3FFD}, {0xF6760834CA69B41E, 0x3FFE}},
    {{0x8969100000000000, 0x3FFE}, {0x82E814EB8BFD0E9A, 0x3FFE}, {0xDBFFB114385A3AD0, 0x3FFE}},
    {{0x9DD2F20000000000, 0xBFD9}, {0x9DD2F20000000000, 0xBFD9}, {0x8000000000000000, 0x3FFF}},
    {{0xBE147B0000000000, 0x3FD7}, {0xBE147B0000000000, 0x3FD7}, {0x8000000000000000, 0x3FFF}},
    {{0xA872B00000000000, 0x3FD9}, {0xA872B00000000000, 0x3FD9}, {0x8000000000000000, 0x3FFF}},
    {{0xC041890000000000, 0xBFD5}, {0xC041890000000000, 0xBFD5}, {0x8000000000000000, 0x3FFF}},
    {{0xCE3FEAA000000000, 0x4008}, {0xF222924EA5E5AF95, 0x3FFE}, {0xA6364FB1ED1BE978, 0xBFFD}},
    {{0xAC6D480000000000, 0x3FFD}, {0xA92F9ED281CA7659, 0x3FFD}, {0xF19E9CFE1A2AD654, 0x3FFE}},
    {{0xA443A00000000000, 0x3FFC}, {0xA38F81A64450C1AD, 0x3FFC}, {0xFCB698C7F5730347, 0x3FFE}},
    {{0xFB3E178000000000, 0x4001}, {0xFFFFC4FFBF77B6C6, 0x3FFE}, {0xADCE47F3D98E8351, 0x3FF6}},
    {{0x97550E4000000000, 0xC001}, {0xFFF6D0454622DFE3, 0x3FFE}, {0x8928A260D7E869F5, 0x3FF9}},
    {{0xF7428DA060000000, 0x4012}, {0xB5E98C3DED295675, 0x3FFD}, {0xEF4BFDE91447495B, 0xBFFE}},
    {{0xB68D92B550000000, 0xC014}, {0xFEA09AC590702A03, 0xBFFE}, {0xD3CC1182015DEEEA, 0xBFFB}},
    {{0x86A7CB773E500000, 0x401D}, {0xC4124AA73323C0FE, 0x3FFC}, {0xFB43680B74448905, 0x3FFE}},
    {{0xD76695CEE4000000, 0x4018}, {0xDE8FD7760B520ABB, 0x3FFE}, {0xFCFFEAB9DF05EC09, 0x3FFD}},
    {{0xE586718800000000, 0xC007}, {0xBCDEE0A2CECBA63E, 0xBFFD}, {0xEDF2002126A080D7, 0x3FFE}},
    {{0xF5A7DB8600000000, 0xC009}, {0xFBE4E18835F7BBC3, 0x3FFE}, {0xB6A9EFCD3B27FF90, 0x3FFC}},
    {{0x8CF0B0C61B674EF2, 0x3FEA}, {0x8CF0B0C61B603041, 0x3FEA}, {0xFFFFFFFFFFD933EE, 0x3FFE}},
    {{0xB74C704CC330D2AC, 0xBFD1}, {0xB74C704CC330D2AC, 0xBFD1}, {0x8000000000000000, 0x3FFF}},
    {{0xDB887E1C13839A6E, 0xC003}, {0xBD5FBE077391386E, 0xBFFE}, {0xAC428C221F9A1FAC, 0xBFFE}},
    {{0xF68B6C7800000000, 0x4000}, {0xA6FFB91C5E0CACD9, 0xBFFE}, {0xC2077EDB887168BC, 0xBFFE}},
    {{0xB3B402A0A05F2879, 0xBFE2}, {0xB3B402A0A05F286A, 0xBFE2}, {0xFFFFFFFFFFFFFFC1, 0x3FFE}},
    {{0xF1ECFC1AE04EA52E, 0xBFCB}, {0xF1ECFC1AE04EA52E, 0xBFCB}, {0x8000000000000000, 0x3FFF}},
    {{0x92BAEE4C99B2CA54, 0x3FFB}, {0x929ACDADF24D5245, 0x3FFB}, {0xFF57DEE9DA4E17E8, 0x3FFE}},
    {{0xBE5F3ADC8ACED912, 0x3FD4}, {0xBE5F3ADC8ACED912, 0x3FD4}, {0x8000000000000000, 0x3FFF}},
    {{0xA850477AF7944640, 0x3FD7}, {0xA850477AF7944640, 0x3FD7}, {0x8000000000000000, 0x3FFF}},
    {{0x93530D6C08116507, 0xBFC1}, {0x93530D6C08116507, 0xBFC1}, {0x8000000000000000, 0x3FFF}},
    {{0xFDC92077B63CC30C, 0xC00E}, {0xD620C477C9E3FFFC, 0xBFFE}, {0x8C4DD02B1843B1C2, 0x3FFE}},
    {{0xC38D5B83C605AD15, 0xC014}, {0xF3725D79E0ABD654, 0x3FFE}, {0x9E5CD9372CBCA6D0, 0x3FFD}},
    {{0xE42521FAB19F034D, 0xBFD6}, {0xE42521FAB19F034D, 0xBFD6}, {0x8000000000000000, 0x3FFF}},
    {{0xDF80000000000000, 0x3FD5}, {0xDF80000000000000, 0x3FD5}, {0x8000000000000000, 0x3FFF}},
    {{0xC72FD34AB2EA15E6, 0xBFE3}, {0xC72FD34AB2EA1596, 0xBFE3}, {0xFFFFFFFFFFFFFECA, 0x3FFE}},
    {{0xBBDF1AB4E1D37FE7, 0xBFF4}, {0xBBDF19A710531160, 0xBFF4}, {0xFFFFFBB1026779AE, 0x3FFE}},
    {{0xFFA77CCB513E76E7, 0xC00F}, {0xFD166EB6416BAA21, 0x3FFD}, {0xDE89710406273EBD, 0xBFFE}},
};
// clang-format on

TEST(SineCosine, KeepTheBitsOfTheFirstImplementation) {
  for (const auto path : {platform::ArithmeticPath::hardware, platform::ArithmeticPath::software}) {
    const platform::Fpu f = platform::make_fpu(path);
    for (const Bits& b : kFirstBits) {
      EXPECT_EQ(sine(f, b.x), b.sine) << std::hex << b.x.sign_exponent << ":" << b.x.significand;
      EXPECT_EQ(cosine(f, b.x), b.cosine)
          << std::hex << b.x.sign_exponent << ":" << b.x.significand;
      const SineCosine both = sine_cosine(f, b.x);
      EXPECT_EQ(both.sine, b.sine);
      EXPECT_EQ(both.cosine, b.cosine);
    }
  }
}

// The reduction's quotient from a reciprocal, against the division it stands for.
TEST(SineCosine, TheReductionIsTheDivision) {
  namespace wide = platform::wide;
  std::mt19937_64 rng(31);
  auto expect_division = [](std::uint64_t m, int shift) {
    std::uint64_t remainder = 0;
    const std::uint64_t quotient =
        wide::divide(wide::shift_left(wide::make(0, m), shift), trig::kQuarterPi, remainder);
    const trig::Reduction r = trig::reduce(m, shift);
    ASSERT_EQ(r.quotient, quotient) << std::hex << m << " << " << std::dec << shift;
    ASSERT_EQ(r.remainder, remainder) << std::hex << m << " << " << std::dec << shift;
  };
  for (int shift = 0; shift <= 32; ++shift) {
    // Multiples of P and their neighbours, where the estimate falls short.
    for (std::uint64_t n = 1; n < 8; ++n) {
      const wide::Wide near = wide::shift_right(wide::multiply(n, trig::kQuarterPi), shift);
      if (wide::high(near) != 0) continue;
      const std::uint64_t m = wide::low(near);
      for (std::uint64_t d : {0ull, 1ull, 2ull}) {
        expect_division(m - d, shift);
        expect_division(m + d, shift);
      }
    }
    expect_division(trig::kQuarterPi, shift);
    expect_division(trig::kQuarterPi - 1, shift);
    expect_division(~0ull, shift);
    for (int i = 0; i < 20000; ++i)
      expect_division(rng() >> (rng() % 8 == 0 ? rng() % 64 : 0), shift);
  }
}

// The inline functions the figure uses, given values of their own arithmetic and
// the bits of the singles those came from: the bits of the out-of-line ones.
template <class A>
void expect_inline_from_singles(const platform::Fpu& fpu) {
  using S = platform::SoftwareArithmetic;
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<float> angle(-4.0f, 4.0f);
  for (int i = 0; i < 20000; ++i) {
    float a = angle(rng);
    // Some tiny, down past where a single's bits stop fitting the reduction.
    if (i % 8 == 0) a = std::ldexp(a, -30 - static_cast<int>(rng() % 30));
    const float h = std::ldexp(angle(rng), static_cast<int>(rng() % 40) - 10);
    const trig::Pair<A> single =
        trig::evaluate<A>(true, true, A::from_single(a), S::from_single(a));
    ASSERT_EQ(A::store(single.sine), sine(fpu, fpu.from_single(a))) << a;
    ASSERT_EQ(A::store(single.cosine), cosine(fpu, fpu.from_single(a))) << a;
    const Extended product = fpu.multiply(fpu.from_single(h), fpu.from_single(a));
    try {
      const trig::Pair<A> p =
          trig::evaluate<A>(true, true, A::multiply(A::from_single(h), A::from_single(a)),
                            S::multiply(S::from_single(h), S::from_single(a)));
      ASSERT_EQ(A::store(p.sine), sine(fpu, product)) << h << " * " << a;
      ASSERT_EQ(A::store(p.cosine), cosine(fpu, product)) << h << " * " << a;
      const trig::Pair<A> only_sine =
          trig::evaluate<A>(true, false, A::load(product), S::load(product));
      const trig::Pair<A> only_cosine =
          trig::evaluate<A>(false, true, A::load(product), S::load(product));
      ASSERT_EQ(A::store(only_sine.sine), A::store(p.sine));
      ASSERT_EQ(A::store(only_cosine.cosine), A::store(p.cosine));
    } catch (const TrigArgumentError&) {
      ASSERT_THROW(sine(fpu, product), TrigArgumentError);
    }
  }
}

TEST(SineCosine, InlineFromSinglesSoftware) {
  expect_inline_from_singles<platform::SoftwareArithmetic>(
      platform::make_fpu(platform::ArithmeticPath::software));
}

#if KALDREN_NATIVE_EXTENDED
TEST(SineCosine, InlineFromSinglesNative) {
  expect_inline_from_singles<platform::NativeArithmetic>(
      platform::make_fpu(platform::ArithmeticPath::hardware));
}
#endif

}  // namespace
}  // namespace figure
