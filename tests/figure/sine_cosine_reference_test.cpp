// The figure's sine and cosine against values that do not come from them:
// bits stored from earlier builds, references computed independently, the
// host's long double library and, where long double has more bits than an
// Extended (IEEE quad, as on aarch64, s390x, riscv64 and WebAssembly), that
// library itself. Hosts without the x87 format have no second path to compare
// with.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "figure/sine_cosine.h"

namespace figure {
namespace {

using platform::ArithmeticPath;
using platform::Extended;

struct Bits {
  Extended x, sine, cosine;
};

// Bits of the functions as first written (reduction by a 128-by-64 division,
// the kernel compiled from the arithmetic's operations) and of a later build
// whose two paths agreed with each other and with the host's long double
// library: every later form must keep them, on either path. P is π/4 rounded
// to 64 bits, the reduction constant.
// clang-format off
const Bits kStoredBits[] = {
    // Zero, denormals and the smallest normal, each its own sine.
    {{0x0000000000000000, 0x0000}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0x0000000000000000, 0x8000}, {0x0000000000000000, 0x8000}, {0x8000000000000000, 0x3FFF}},
    {{0x0000000000000001, 0x0000}, {0x0000000000000001, 0x0000}, {0x8000000000000000, 0x3FFF}},
    {{0x7FFFFFFFFFFFFFFF, 0x8000}, {0x7FFFFFFFFFFFFFFF, 0x8000}, {0x8000000000000000, 0x3FFF}},
    {{0x8000000000000000, 0x0001}, {0x8000000000000000, 0x0001}, {0x8000000000000000, 0x3FFF}},
    // P, and P by powers of two up to 2^28, with neighbours: the edges of the reduction.
    {{0xC90FDAA22168C234, 0x3FFE}, {0xB504F333F9DE6484, 0x3FFE}, {0xB504F333F9DE6485, 0x3FFE}},  // just below P
    {{0xC90FDAA22168C235, 0x3FFE}, {0xB504F333F9DE6484, 0x3FFE}, {0xB504F333F9DE6484, 0x3FFE}},  // P
    {{0xC90FDAA22168C236, 0x3FFE}, {0xB504F333F9DE6485, 0x3FFE}, {0xB504F333F9DE6484, 0x3FFE}},
    {{0xC90FDAA22168C235, 0x4000}, {0x0000000000000000, 0x8000}, {0x8000000000000000, 0xBFFF}},  // 4P
    {{0xC90FDAA22168C235, 0x4001}, {0x0000000000000000, 0x0000}, {0x8000000000000000, 0x3FFF}},  // 8P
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
    // The ends of the range.
    {{0x8000000000000000, 0x401E}, {0xF8A7C89F5674344C, 0xBFFE}, {0xF38616A8067595D3, 0x3FFC}},  // 2^31, the largest argument
    {{0x8000000000000000, 0xC01E}, {0xF8A7C89F5674344C, 0x3FFE}, {0xF38616A8067595D3, 0x3FFC}},  // -2^31
    {{0xFFFFFFFFFFFFFFFF, 0x401D}, {0xF8A7C89F74E4F721, 0xBFFE}, {0xF38616A615260494, 0x3FFC}},  // just below 2^31
    // Either side of 0.5 and of 2^-33, where the small-angle shortcut begins, and below.
    {{0x8000000000000000, 0x3FFE}, {0xF57743A2582F7F44, 0x3FFD}, {0xE0A94032DBEA7CEE, 0x3FFE}},  // 0.5
    {{0xFFFFFFFFFFFFFFFF, 0x3FFD}, {0xF57743A2582F7F43, 0x3FFD}, {0xE0A94032DBEA7CEE, 0x3FFE}},
    {{0x8000000000000001, 0x3FDE}, {0x8000000000000001, 0x3FDE}, {0x8000000000000000, 0x3FFF}},  // just above 2^-33
    {{0x8000000000000000, 0x3FDE}, {0x8000000000000000, 0x3FDE}, {0x8000000000000000, 0x3FFF}},  // 2^-33
    {{0xFFFFFFFFFFFFFFFF, 0x3FDD}, {0xFFFFFFFFFFFFFFFF, 0x3FDD}, {0x8000000000000000, 0x3FFF}},  // just below 2^-33
    {{0x8000000000000001, 0x3FDA}, {0x8000000000000001, 0x3FDA}, {0x8000000000000000, 0x3FFF}},
    {{0xC000000000000000, 0x3FD6}, {0xC000000000000000, 0x3FD6}, {0x8000000000000000, 0x3FFF}},
    {{0x8000000000000000, 0x3FD7}, {0x8000000000000000, 0x3FD7}, {0x8000000000000000, 0x3FFF}},  // 2^-40
    {{0x8CBCCC0000000000, 0x3FD7}, {0x8CBCCC0000000000, 0x3FD7}, {0x8000000000000000, 0x3FFF}},  // 1e-12
    // The figure's own arguments: its angles and their multiples by the half twists.
    {{0xC9205C0000000000, 0xC000}, {0x840AED7E04E2E44C, 0x3FF5}, {0xFFFFF77C972F9719, 0xBFFE}},  // -3.1426
    {{0xC90FE90000000000, 0x4000}, {0xE5DDE973DAC1C86A, 0xBFEC}, {0xFFFFFFFFF98CC9E0, 0xBFFE}},  // 3.1416
    {{0x902DE00000000000, 0x3FF4}, {0x902DDF860BBC1CB3, 0x3FF4}, {0xFFFFFD7662DF4E9D, 0x3FFE}},  // 0.00055
    {{0x8C3D100000000000, 0xC00A}, {0xA8A88C14F2FADF7D, 0xBFFE}, {0xC096AAFFACBBF09E, 0x3FFE}},  // -2243.82
    {{0x8C31980000000000, 0x400A}, {0xA0DF30B0C866C123, 0x3FF6}, {0xFFFFCD741B491B3B, 0x3FFE}},  // 2243.1
    // Whole and decimal values.
    {{0xB333330000000000, 0x3FFE}, {0xA4EB732307DD3B29, 0x3FFE}, {0xC3CCB2B5F8D06AC5, 0x3FFE}},  // 0.7
    {{0x8000000000000000, 0x3FFF}, {0xD76AA47848677020, 0x3FFE}, {0x8A51407DA8345C92, 0x3FFE}},  // 1
    {{0x8000000000000000, 0xBFFF}, {0xD76AA47848677020, 0xBFFE}, {0x8A51407DA8345C92, 0x3FFE}},  // -1
    {{0x8000000000000000, 0x4000}, {0xE8C7B7568DA22EFE, 0x3FFE}, {0xD51132BA9B902521, 0xBFFD}},  // 2
    {{0xA000000000000000, 0x4002}, {0x8B44F7AF9A7A92CC, 0xBFFE}, {0xD6CD64486358F906, 0xBFFE}},  // 10
    {{0xC800000000000000, 0xC002}, {0x87D3C6610E7DDAC9, 0x3FFB}, {0xFF6FB54113BBA03E, 0x3FFE}},  // -12.5
    {{0xC800000000000000, 0x4005}, {0x81A12DBC626DC052, 0xBFFE}, {0xDCC0EDFB32FEFB10, 0x3FFE}},  // 100
    {{0x83126F0000000000, 0x3FF5}, {0x83126D917EFFC409, 0x3FF5}, {0xFFFFF79C842E00E2, 0x3FFE}},  // 0.001
    {{0xFFFF000000000000, 0x400E}, {0xFB38486D8FAE09FC, 0x3FFE}, {0xC4F5D495F93F5466, 0x3FFC}},  // 65535
    {{0xF424000000000000, 0x4012}, {0xB332592B46CBA603, 0xBFFD}, {0xEFCEFCC83697D0A1, 0x3FFE}},  // 1e+06
    {{0xEE6B280000000000, 0x401C}, {0x8BBC65740F7ED654, 0x3FFE}, {0xD67FC639BBA6FBE6, 0x3FFE}},  // 1e+09
    {{0xEE6B280000000000, 0xC01D}, {0xEA2A76F126BFAB5E, 0xBFFE}, {0xCEE77CBB3202E079, 0x3FFD}},  // -2e+09
    {{0xB504F333F9DE6484, 0xBFFF}, {0xFCDE3AA2242C5324, 0xBFFE}, {0x9FAFB4342385B62E, 0x3FFC}},  // -sqrt(2)
    // Singles, some below 2^-41.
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
    // Products of two singles, as the figure's phase is.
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
    // Arbitrary arguments.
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

long double as_wide(Extended v) {
  const int e = (v.sign_exponent & 0x7FFF) == 0 ? 1 : (v.sign_exponent & 0x7FFF);
  const long double magnitude = std::ldexp(static_cast<long double>(v.significand), e - 16383 - 63);
  return platform::is_negative(v) ? -magnitude : magnitude;
}

// What a result may be off by, in units in the last place of the value it is
// held to: from the correctly rounded value of what the functions compute, the
// kernel's error and its rounding;
constexpr long double kOwnUlps = 1.5L;
// from a library's value, also that library's own error.
constexpr long double kLibraryUlps = 2.5L;

// Reducing by P without correcting its excess over π/4 moves a result from
// the function of x itself by up to about 1.6e-20 |x|; below P nothing is
// reduced.
long double reduction_drift(Extended x) {
  const long double magnitude = std::fabs(as_wide(x));
  const long double p = std::ldexp(static_cast<long double>(trig::kQuarterPi), -64);
  return magnitude < p ? 0 : 1.7e-20L * magnitude;
}

// Within ulps of value, in units in its last place, and drift besides.
::testing::AssertionResult close_to(Extended result, long double value, long double ulps,
                                    long double drift) {
  const long double ulp = std::ldexp(1.0L, std::ilogb(std::fabs(value)) - 63);
  const long double error = std::fabs(as_wide(result) - value) / ulp;
  const long double allowed = ulps + drift / ulp;
  if (error <= allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error " << static_cast<double>(error) << " ulp, allowed "
                                       << static_cast<double>(allowed);
}

class EveryPath : public ::testing::TestWithParam<ArithmeticPath> {
 protected:
  platform::Fpu fpu() const { return platform::make_fpu(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(SineCosineReference, EveryPath,
                         ::testing::Values(ArithmeticPath::hardware, ArithmeticPath::software),
                         [](const auto& info) {
                           return info.param == ArithmeticPath::hardware ? "hardware" : "software";
                         });

TEST_P(EveryPath, GivesTheStoredBits) {
  const platform::Fpu f = fpu();
  for (const Bits& b : kStoredBits) {
    SCOPED_TRACE(::testing::Message() << std::hex << b.x.sign_exponent << ":" << b.x.significand);
    EXPECT_EQ(sine(f, b.x), b.sine);
    EXPECT_EQ(cosine(f, b.x), b.cosine);
    const SineCosine both = sine_cosine(f, b.x);
    EXPECT_EQ(both.sine, b.sine);
    EXPECT_EQ(both.cosine, b.cosine);
  }
}

// Correctly rounded, computed independently at 400-bit precision.
const Bits kReferences[] = {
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
    // -P itself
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

TEST_P(EveryPath, IsCloseToTheCorrectlyRoundedValues) {
  for (const Bits& r : kReferences) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.x.sign_exponent << ":" << r.x.significand);
    EXPECT_TRUE(close_to(sine(fpu(), r.x), as_wide(r.sine), kOwnUlps, reduction_drift(r.x)));
    EXPECT_TRUE(close_to(cosine(fpu(), r.x), as_wide(r.cosine), kOwnUlps, reduction_drift(r.x)));
  }
}

// Through a buffer of at least the x87's ten bytes: where long double is
// shorter (armhf) this is never called, but it must still compile cleanly.
Extended from_long_double(long double v) {
  unsigned char bytes[sizeof v < 10 ? 10 : sizeof v] = {};
  std::memcpy(bytes, &v, sizeof v);
  Extended e;
  std::memcpy(&e.significand, bytes, 8);
  std::memcpy(&e.sign_exponent, bytes + 8, 2);
  return e;
}

// For moderate arguments the host's long double library is a second opinion.
TEST_P(EveryPath, AgreesWithTheHostLibrary) {
  if (!platform::hardware_extended_available()) GTEST_SKIP() << "no x87 long double";
#ifdef _WIN32
  // MinGW's cosl is the x87's own FCOS, whose reduction is hundreds of ulp
  // off near odd multiples of pi/2: no second opinion there.
  GTEST_SKIP() << "the host's cosl is FCOS";
#endif
  const platform::Fpu f = fpu();
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<long double> argument(-12.0L, 12.0L);
  for (int i = 0; i < 20000; ++i) {
    const long double x = argument(rng);
    const Extended e = from_long_double(x);
    ASSERT_TRUE(close_to(sine(f, e), std::sin(x), kLibraryUlps, reduction_drift(e))) << double(x);
    ASSERT_TRUE(close_to(cosine(f, e), std::cos(x), kLibraryUlps, reduction_drift(e))) << double(x);
  }
}

#if LDBL_MANT_DIG >= 106
constexpr Extended bits(std::uint16_t se, std::uint64_t m) {
  return {m, se};
}

// The reduction is exact against P, and P's excess over π/4 is not corrected
// for: in octant k the argument is taken as k π/4 plus its remainder, or, in
// odd octants, as (k + 1) π/4 less its complement. The exact value to compare
// with is the function of x less that many excesses.
long double as_reduced(long double x) {
  const long double p = std::ldexp(static_cast<long double>(trig::kQuarterPi), -64);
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
    // The drift is in the value itself.
    ASSERT_TRUE(close_to(sine(f, x), std::sin(reduced), kLibraryUlps, 0))
        << static_cast<double>(as_wide(x));
    ASSERT_TRUE(close_to(cosine(f, x), std::cos(reduced), kLibraryUlps, 0))
        << static_cast<double>(as_wide(x));
  }
}
#endif

}  // namespace
}  // namespace figure
