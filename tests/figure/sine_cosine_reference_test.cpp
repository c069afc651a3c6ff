// The figure's sine and cosine against values that do not come from this host:
// results stored from a build whose two paths agree with each other and with the
// host's long double library, and, where long double has more bits than an
// Extended (IEEE quad, as on aarch64, s390x and riscv64), that library itself.
// Hosts without the x87 format have no second path to compare with.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "figure/sine_cosine.h"

namespace figure {
namespace {

using platform::ArithmeticPath;
using platform::Extended;

struct Stored {
  Extended x, sine, cosine;
};

constexpr Extended bits(std::uint16_t se, std::uint64_t m) {
  return {m, se};
}

// The figure's own arguments (its angles, their multiples by the half twists),
// whole and tiny values, multiples of the reduction constant and their
// neighbours, and the ends of the range: 2^31 and the small-angle shortcut.
constexpr Stored kStored[] = {
    {bits(0xC000, 0xC9205C0000000000ull), bits(0x3FF5, 0x840AED7E04E2E44Cull),
     bits(0xBFFE, 0xFFFFF77C972F9719ull)},  // -3.1426
    {bits(0x4000, 0xC90FE90000000000ull), bits(0xBFEC, 0xE5DDE973DAC1C86Aull),
     bits(0xBFFE, 0xFFFFFFFFF98CC9E0ull)},  // 3.1416
    {bits(0x3FF4, 0x902DE00000000000ull), bits(0x3FF4, 0x902DDF860BBC1CB3ull),
     bits(0x3FFE, 0xFFFFFD7662DF4E9Dull)},  // 0.00055
    {bits(0x3FFE, 0xB333330000000000ull), bits(0x3FFE, 0xA4EB732307DD3B29ull),
     bits(0x3FFE, 0xC3CCB2B5F8D06AC5ull)},  // 0.7
    {bits(0x3FFF, 0x8000000000000000ull), bits(0x3FFE, 0xD76AA47848677020ull),
     bits(0x3FFE, 0x8A51407DA8345C92ull)},  // 1
    {bits(0xBFFF, 0x8000000000000000ull), bits(0xBFFE, 0xD76AA47848677020ull),
     bits(0x3FFE, 0x8A51407DA8345C92ull)},  // -1
    {bits(0x3FFE, 0x8000000000000000ull), bits(0x3FFD, 0xF57743A2582F7F44ull),
     bits(0x3FFE, 0xE0A94032DBEA7CEEull)},  // 0.5
    {bits(0x4000, 0x8000000000000000ull), bits(0x3FFE, 0xE8C7B7568DA22EFEull),
     bits(0xBFFD, 0xD51132BA9B902521ull)},  // 2
    {bits(0x4002, 0xA000000000000000ull), bits(0xBFFE, 0x8B44F7AF9A7A92CCull),
     bits(0xBFFE, 0xD6CD64486358F906ull)},  // 10
    {bits(0xC002, 0xC800000000000000ull), bits(0x3FFB, 0x87D3C6610E7DDAC9ull),
     bits(0x3FFE, 0xFF6FB54113BBA03Eull)},  // -12.5
    {bits(0x4005, 0xC800000000000000ull), bits(0xBFFE, 0x81A12DBC626DC052ull),
     bits(0x3FFE, 0xDCC0EDFB32FEFB10ull)},  // 100
    {bits(0x3FF5, 0x83126F0000000000ull), bits(0x3FF5, 0x83126D917EFFC409ull),
     bits(0x3FFE, 0xFFFFF79C842E00E2ull)},  // 0.001
    {bits(0x3FD7, 0x8CBCCC0000000000ull), bits(0x3FD7, 0x8CBCCC0000000000ull),
     bits(0x3FFF, 0x8000000000000000ull)},  // 1e-12
    {bits(0xC00A, 0x8C3D100000000000ull), bits(0xBFFE, 0xA8A88C14F2FADF7Dull),
     bits(0x3FFE, 0xC096AAFFACBBF09Eull)},  // -2243.82
    {bits(0x400A, 0x8C31980000000000ull), bits(0x3FF6, 0xA0DF30B0C866C123ull),
     bits(0x3FFE, 0xFFFFCD741B491B3Bull)},  // 2243.1
    {bits(0x400E, 0xFFFF000000000000ull), bits(0x3FFE, 0xFB38486D8FAE09FCull),
     bits(0x3FFC, 0xC4F5D495F93F5466ull)},  // 65535
    {bits(0x4012, 0xF424000000000000ull), bits(0xBFFD, 0xB332592B46CBA603ull),
     bits(0x3FFE, 0xEFCEFCC83697D0A1ull)},  // 1e+06
    {bits(0x401C, 0xEE6B280000000000ull), bits(0x3FFE, 0x8BBC65740F7ED654ull),
     bits(0x3FFE, 0xD67FC639BBA6FBE6ull)},  // 1e+09
    {bits(0xC01D, 0xEE6B280000000000ull), bits(0xBFFE, 0xEA2A76F126BFAB5Eull),
     bits(0x3FFD, 0xCEE77CBB3202E079ull)},  // -2e+09
    {bits(0x3FD7, 0x8000000000000000ull), bits(0x3FD7, 0x8000000000000000ull),
     bits(0x3FFF, 0x8000000000000000ull)},  // 2^-40
    {bits(0x3FFE, 0xC90FDAA22168C235ull), bits(0x3FFE, 0xB504F333F9DE6484ull),
     bits(0x3FFE, 0xB504F333F9DE6484ull)},  // P, the reduction constant
    {bits(0x3FFE, 0xC90FDAA22168C234ull), bits(0x3FFE, 0xB504F333F9DE6484ull),
     bits(0x3FFE, 0xB504F333F9DE6485ull)},  // just below P
    {bits(0x4000, 0xC90FDAA22168C235ull), bits(0x8000, 0x0000000000000000ull),
     bits(0xBFFF, 0x8000000000000000ull)},  // 4P
    {bits(0x4001, 0xC90FDAA22168C235ull), bits(0x0000, 0x0000000000000000ull),
     bits(0x3FFF, 0x8000000000000000ull)},  // 8P
    {bits(0x401D, 0xFFFFFFFFFFFFFFFFull), bits(0xBFFE, 0xF8A7C89F74E4F721ull),
     bits(0x3FFC, 0xF38616A615260494ull)},  // just below 2^31
    {bits(0x401E, 0x8000000000000000ull), bits(0xBFFE, 0xF8A7C89F5674344Cull),
     bits(0x3FFC, 0xF38616A8067595D3ull)},  // 2^31, the largest argument
    {bits(0xBFFF, 0xB504F333F9DE6484ull), bits(0xBFFE, 0xFCDE3AA2242C5324ull),
     bits(0x3FFC, 0x9FAFB4342385B62Eull)},  // -sqrt(2)
    {bits(0x3FDE, 0x8000000000000001ull), bits(0x3FDE, 0x8000000000000001ull),
     bits(0x3FFF, 0x8000000000000000ull)},  // just above 2^-33
    {bits(0x3FDD, 0xFFFFFFFFFFFFFFFFull), bits(0x3FDD, 0xFFFFFFFFFFFFFFFFull),
     bits(0x3FFF, 0x8000000000000000ull)},  // just below 2^-33, the small-angle shortcut
};

class EveryPath : public ::testing::TestWithParam<ArithmeticPath> {};

TEST_P(EveryPath, GivesTheStoredBits) {
  const platform::Fpu f = platform::make_fpu(GetParam());
  for (const Stored& s : kStored) {
    SCOPED_TRACE(::testing::Message() << std::hex << s.x.sign_exponent << ":" << s.x.significand);
    EXPECT_EQ(sine(f, s.x), s.sine);
    EXPECT_EQ(cosine(f, s.x), s.cosine);
    const SineCosine both = sine_cosine(f, s.x);
    EXPECT_EQ(both.sine, s.sine);
    EXPECT_EQ(both.cosine, s.cosine);
  }
}

INSTANTIATE_TEST_SUITE_P(SineCosineReference, EveryPath,
                         ::testing::Values(ArithmeticPath::hardware, ArithmeticPath::software));

#if LDBL_MANT_DIG >= 106
long double as_wide(Extended v) {
  const int e = (v.sign_exponent & 0x7FFF) == 0 ? 1 : (v.sign_exponent & 0x7FFF);
  const long double magnitude = std::ldexp(static_cast<long double>(v.significand), e - 16383 - 63);
  return platform::is_negative(v) ? -magnitude : magnitude;
}

// How far v lies from the exact value, in units of v's last place.
long double ulps_from(Extended v, long double exact) {
  const int e = std::ilogb(std::fmax(std::fabs(as_wide(v)), std::fabs(exact)));
  return std::fabs(as_wide(v) - exact) / std::ldexp(1.0L, e - 63);
}

// The reduction is exact against P, π/4 rounded to 64 bits, and P's excess over
// π/4 is not corrected for: in octant k the argument is taken as k π/4 plus
// its remainder, or, in odd octants, as (k + 1) π/4 less its complement. The
// exact value to compare with is the function of x less that many excesses.
long double as_reduced(long double x) {
  const long double p = std::ldexp(static_cast<long double>(0xC90FDAA22168C235ull), -64);
  const long double excess = p - 0.785398163397448309615660845819875721L;
  const long double k = std::floor(std::fabs(x) / p);
  const long double multiple = k + std::fmod(k, 2.0L);
  return std::copysign(std::fabs(x) - multiple * excess, x);
}

TEST(SineCosineReference, SoftwareIsCloseToTheWideLibrary) {
  const platform::Fpu f = platform::make_fpu(ArithmeticPath::software);
  std::mt19937_64 rng(17);
  for (int i = 0; i < 20000; ++i) {
    // From 2^-30 to 2^31.
    const int exponent = 0x3FFF - 30 + static_cast<int>(rng() % 61);
    const Extended x =
        bits(static_cast<std::uint16_t>(exponent | (rng() & 0x8000)), rng() | (1ull << 63));
    const long double reduced = as_reduced(as_wide(x));
    ASSERT_LE(ulps_from(sine(f, x), std::sin(reduced)), 2.5L) << static_cast<double>(as_wide(x));
    ASSERT_LE(ulps_from(cosine(f, x), std::cos(reduced)), 2.5L) << static_cast<double>(as_wide(x));
  }
}
#endif

}  // namespace
}  // namespace figure
