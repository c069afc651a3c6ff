/*
 * Checks the sine and cosine against each other and against their own building blocks, so no
 * expected results are stored here. The parameterised tests run on each arithmetic path and cover
 * which arguments are refused and the symmetry in sign. The others compare hardware with software,
 * the pair with the separate calls, the reduction with a plain wide division, and the inline
 * evaluation with the out-of-line functions. Random arguments come from generators with fixed
 * seeds, and results must match to the bit, with no tolerance.
 */
#include "figure/sine_cosine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace figure {
namespace {

using platform::ArithmeticPath;
using platform::Extended;
using platform::Fpu;

// Sign and exponent come first here, the reverse of the member order in Extended. The significand
// carries its leading one explicitly in bit 63.
constexpr Extended bits(std::uint16_t se, std::uint64_t m) {
  return {m, se};
}
// The exponent is 0x401E - 0x3FFF = 31 and the significand is 1.0: the largest magnitude accepted.
constexpr Extended kTwoTo31 = bits(0x401E, 0x8000000000000000);

class BothPaths : public ::testing::TestWithParam<ArithmeticPath> {
 protected:
  Fpu fpu() const { return platform::make_fpu(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Paths, BothPaths,
                         ::testing::Values(ArithmeticPath::hardware, ArithmeticPath::software),
                         [](const auto& info) {
                           return info.param == ArithmeticPath::hardware ? "hardware" : "software";
                         });

// In order: one unit past 2^31 with either sign, 2^32, both infinities, a quiet and a signalling
// NaN, and a significand whose leading bit is clear although its exponent is not zero.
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
  // The limit itself is inclusive.
  EXPECT_NO_THROW(sine(f, kTwoTo31));
  EXPECT_NO_THROW(cosine(f, platform::negate(kTwoTo31)));
}

TEST_P(BothPaths, SineIsOddCosineIsEven) {
  const Fpu f = fpu();
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    // Exponents 0x3FF0 to 0x4017 give magnitudes from 2^-15 to just under 2^25. Bit 63 must be
    // set, or the argument would be refused as in RefusedArguments.
    const Extended x = bits(static_cast<std::uint16_t>(0x3FF0 + rng() % 40), rng() | (1ull << 63));
    EXPECT_EQ(sine(f, platform::negate(x)), platform::negate(sine(f, x)));
    EXPECT_EQ(cosine(f, platform::negate(x)), cosine(f, x));
  }
}

TEST(SineCosine, BothPathsGiveTheSameBits) {
  if (!platform::hardware_extended_available()) GTEST_SKIP() << "no x87 long double";
  const Fpu hardware = platform::make_fpu(ArithmeticPath::hardware);
  const Fpu software = platform::make_fpu(ArithmeticPath::software);
  std::mt19937_64 rng(3);
  int mismatches = 0;
  // Stops after about ten mismatches, so a broken path does not flood the log.
  for (int i = 0; i < 200000 && mismatches < 10; ++i) {
    // Exponents from far below 2^-33 (the small-angle shortcut) up to 2^31.
    const auto exponent = static_cast<std::uint16_t>(0x3FFF - 70 + rng() % 101);
    std::uint64_t m = rng() | (1ull << 63);
    // The shift is at most 63, so bit 63 survives; at 63 the argument is a power of two.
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

TEST(SineCosine, ThePairGivesTheBitsOfTheSeparateCalls) {
  std::mt19937_64 rng(23);
  for (const auto path : {platform::ArithmeticPath::hardware, platform::ArithmeticPath::software}) {
    const platform::Fpu f = platform::make_fpu(path);
    for (int i = 0; i < 20000; ++i) {
      // Exponents end at 0x401D, below 2^31, so none of these arguments is refused.
      const platform::Extended x{
          rng() | (1ull << 63),
          static_cast<std::uint16_t>((0x3FD0 + rng() % 78) | (rng() & 0x8000))};
      const SineCosine both = sine_cosine(f, x);
      ASSERT_EQ(both.sine, sine(f, x));
      ASSERT_EQ(both.cosine, cosine(f, x));
    }
  }
}

// The reduction's quotient from a reciprocal, against the division it stands for.
TEST(SineCosine, TheReductionIsTheDivision) {
  namespace wide = platform::wide;
  std::mt19937_64 rng(31);
  // The ASSERT macros return from the lambda alone, so the loops below carry on after a failure.
  auto expect_division = [](std::uint64_t m, int shift) {
    std::uint64_t remainder = 0;
    const std::uint64_t quotient =
        wide::divide(wide::shift_left(wide::make(0, m), shift), trig::kQuarterPi, remainder);
    const trig::Reduction r = trig::reduce(m, shift);
    ASSERT_EQ(r.quotient, quotient) << std::hex << m << " << " << std::dec << shift;
    ASSERT_EQ(r.remainder, remainder) << std::hex << m << " << " << std::dec << shift;
  };
  // An exponent of 0x401E is 32 above P's 0x3FFE, so these shifts span arguments from P's binade
  // up to 2^31.
  for (int shift = 0; shift <= 32; ++shift) {
    // Multiples of P and their neighbours, where the estimate falls short.
    for (std::uint64_t n = 1; n < 8; ++n) {
      const wide::Wide near = wide::shift_right(wide::multiply(n, trig::kQuarterPi), shift);
      // Skips multiples that do not fit a 64-bit significand: at shift 0 only n = 1 remains, since
      // 2P already exceeds 2^64.
      if (wide::high(near) != 0) continue;
      const std::uint64_t m = wide::low(near);
      for (std::uint64_t d : {0ull, 1ull, 2ull}) {
        expect_division(m - d, shift);
        expect_division(m + d, shift);
      }
    }
    expect_division(trig::kQuarterPi, shift);
    // At shift 0, P gives quotient 1 and remainder 0, while P - 1 gives quotient 0 and remainder P
    // - 1.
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
    // Scales from 2^-10 to 2^29 let the product with a reach beyond 2^31, so the refusal below is
    // exercised too.
    const float h = std::ldexp(angle(rng), static_cast<int>(rng() % 40) - 10);
    // The same value is passed twice, once in the arithmetic under test and once in the software
    // one; the two must agree.
    const trig::Pair<A> single =
        trig::evaluate<A>(true, true, A::from_single(a), S::from_single(a));
    ASSERT_EQ(A::store(single.sine), sine(fpu, fpu.from_single(a))) << a;
    ASSERT_EQ(A::store(single.cosine), cosine(fpu, fpu.from_single(a))) << a;
    // Two 24-bit significands multiply to at most 48 bits, so the product is exact in an Extended
    // and every route starts from the same value.
    const Extended product = fpu.multiply(fpu.from_single(h), fpu.from_single(a));
    try {
      const trig::Pair<A> p =
          trig::evaluate<A>(true, true, A::multiply(A::from_single(h), A::from_single(a)),
                            S::multiply(S::from_single(h), S::from_single(a)));
      ASSERT_EQ(A::store(p.sine), sine(fpu, product)) << h << " * " << a;
      ASSERT_EQ(A::store(p.cosine), cosine(fpu, product)) << h << " * " << a;
      // Asking for one function must not change its bits, nor must starting from the stored
      // product instead of the fresh one.
      const trig::Pair<A> only_sine =
          trig::evaluate<A>(true, false, A::load(product), S::load(product));
      const trig::Pair<A> only_cosine =
          trig::evaluate<A>(false, true, A::load(product), S::load(product));
      ASSERT_EQ(A::store(only_sine.sine), A::store(p.sine));
      ASSERT_EQ(A::store(only_cosine.cosine), A::store(p.cosine));
    } catch (const TrigArgumentError&) {
      // Reached when a product is too large, such as 2^30 times 3; the out-of-line sine has to
      // refuse it as well.
      ASSERT_THROW(sine(fpu, product), TrigArgumentError);
    }
  }
}

TEST(SineCosine, InlineFromSinglesSoftware) {
  expect_inline_from_singles<platform::SoftwareArithmetic>(
      platform::make_fpu(platform::ArithmeticPath::software));
}

#if KALDREN_NATIVE_EXTENDED
// Left out when compiling rather than skipped at run time, because the template needs
// NativeArithmetic as a type.
TEST(SineCosine, InlineFromSinglesNative) {
  expect_inline_from_singles<platform::NativeArithmetic>(
      platform::make_fpu(platform::ArithmeticPath::hardware));
}
#endif

}  // namespace
}  // namespace figure
