// The software products and quotients against exact integer arithmetic, so that
// hosts without the x87 format, where there is no hardware path to compare
// with, still check that each result is the exact one rounded to nearest even.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "platform/extended.h"

#if defined(__SIZEOF_INT128__)

namespace platform {
namespace {

__extension__ typedef unsigned __int128 U128;

// Normal operands whose products and quotients stay normal.
Extended normal(std::mt19937_64& rng) {
  std::uint64_t m = rng() | (1ull << 63);
  if (rng() % 4 == 0) m &= ~0ull << (rng() % 64);  // short significands: exact and tied results
  const auto exponent = static_cast<std::uint16_t>(0x3FFF - 200 + rng() % 400);
  return {m, static_cast<std::uint16_t>(exponent | (rng() & 0x8000))};
}

// Whether q, with the exact value n / d (n, d > 0) scaled to q's significand,
// is that value rounded to nearest, ties to even.
bool rounds(std::uint64_t q, U128 n, U128 d) {
  const U128 low = static_cast<U128>(q) * d;  // q d against n: off by at most d / 2
  const U128 error2 = 2 * (low > n ? low - n : n - low);
  return error2 < d || (error2 == d && (q & 1) == 0);
}

TEST(SoftwareExact, ProductsAreTheExactProductRounded) {
  const Fpu f = make_fpu(ArithmeticPath::software);
  std::mt19937_64 rng(23);
  for (int i = 0; i < 200000; ++i) {
    const Extended a = normal(rng), b = normal(rng);
    const Extended p = f.multiply(a, b);
    const U128 exact = static_cast<U128>(a.significand) * b.significand;
    // The exact product has 127 or 128 bits: the result keeps the top 64.
    const int shift = (exact >> 127) != 0 ? 64 : 63;
    ASSERT_EQ(biased_exponent(p), biased_exponent(a) + biased_exponent(b) - 0x3FFF + (shift - 63))
        << i;
    ASSERT_EQ(is_negative(p), is_negative(a) != is_negative(b));
    ASSERT_TRUE(rounds(p.significand, exact, static_cast<U128>(1) << shift))
        << std::hex << a.significand << " * " << b.significand << " gave " << p.significand;
  }
}

TEST(SoftwareExact, QuotientsAreTheExactQuotientRounded) {
  const Fpu f = make_fpu(ArithmeticPath::software);
  std::mt19937_64 rng(29);
  for (int i = 0; i < 200000; ++i) {
    const Extended a = normal(rng), b = normal(rng);
    const Extended q = f.divide(a, b);
    // a / b in [1, 2) or [1/2, 1): 63 or 64 bits of scale bring it to 64 bits.
    const bool at_least_one = a.significand >= b.significand;
    const U128 n = static_cast<U128>(a.significand) << (at_least_one ? 63 : 64);
    ASSERT_EQ(biased_exponent(q),
              biased_exponent(a) - biased_exponent(b) + 0x3FFF - (at_least_one ? 0 : 1))
        << i;
    ASSERT_EQ(is_negative(q), is_negative(a) != is_negative(b));
    ASSERT_TRUE(rounds(q.significand, n, b.significand))
        << std::hex << a.significand << " / " << b.significand << " gave " << q.significand;
  }
}

}  // namespace
}  // namespace platform

#endif
