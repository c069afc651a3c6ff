/*
 * Tests 80-bit extended arithmetic by bit pattern, holding the hardware and software paths to the
 * same answers. outcome_of turns a result or an ArithmeticFault into one comparable Outcome, so
 * tables and sweeps check a fault as strictly as a value. After the fixed cases, random sweeps
 * compare software with hardware, hardware with the coprocessor's flags, and the chain arithmetic
 * with the Fpu. The generators have constant seeds, so a failing operand comes up again on the
 * next run. Without an x87 long double the hardware path falls back to software, and the sweeps
 * that need real hardware skip.
 */
#include "platform/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "platform/bit_cast.h"
#include "platform/extended_arithmetic.h"

namespace platform {
namespace {

// An operation's outcome: its bits, or the fault it raised.
struct Outcome {
  // outcome_of, value and fault each fill exactly one of the two members, and describe depends on
  // that: it dereferences value whenever fault is empty.
  std::optional<Extended> value;
  std::optional<FpFault> fault;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Prints a value as sign and exponent, a colon, then the significand, so kOne reads
// 3FFF:8000000000000000. A fault prints as its enumerator's number.
std::string describe(const Outcome& o) {
  char text[64];
  if (o.fault) {
    std::snprintf(text, sizeof text, "fault %d", static_cast<int>(*o.fault));
  } else {
    std::snprintf(text, sizeof text, "%04X:%016llX", o.value->sign_exponent,
                  static_cast<unsigned long long>(o.value->significand));
  }
  return text;
}

// Catches ArithmeticFault alone; another exception escapes and fails the test. f has to return an
// Extended, so callers with some other result type pack its bits into a significand, or end a
// comma expression with kOne when only the fault matters.
template <class F>
Outcome outcome_of(F&& f) {
  try {
    return {f(), std::nullopt};
  } catch (const ArithmeticFault& e) {
    return {std::nullopt, e.fault};
  }
}

// Takes the sign and exponent first, as describe prints them, although Extended is initialised
// with the significand first. For a normal number the value is m / 2^63 * 2^(exponent - 0x3FFF):
// bits(0x4000, 0xC000000000000000) is 1.5 * 2 = 3.
constexpr Extended bits(std::uint16_t se, std::uint64_t m) {
  return {m, se};
}

// The format stores the leading 1 of the significand explicitly as bit 63, so a power of two has
// just that bit set and one step of the exponent doubles or halves it.
constexpr Extended kOne = bits(0x3FFF, 0x8000000000000000);
constexpr Extended kTwo = bits(0x4000, 0x8000000000000000);
constexpr Extended kHalf = bits(0x3FFE, 0x8000000000000000);
constexpr Extended kZero = bits(0x0000, 0);
constexpr Extended kMinusZero = bits(0x8000, 0);
constexpr Extended kInfinity = bits(0x7FFF, 0x8000000000000000);
constexpr Extended kMinusInfinity = bits(0xFFFF, 0x8000000000000000);
// Bit 62 separates a quiet NaN from a signalling one. The low 0x123 is a payload, there to show
// whether it survives an operation; in the signalling constant it also keeps the pattern from
// being infinity.
constexpr Extended kQuietNan = bits(0x7FFF, 0xC000000000000123);
constexpr Extended kSignallingNan = bits(0x7FFF, 0x8000000000000123);
constexpr Extended kLargest = bits(0x7FFE, 0xFFFFFFFFFFFFFFFF);
constexpr Extended kSmallestNormal = bits(0x0001, 0x8000000000000000);
constexpr Extended kSmallestDenormal = bits(0x0000, 1);
// A nonzero exponent with bit 63 clear. The x87 does not accept this encoding as an operand, so
// both paths must report an invalid operation.
constexpr Extended kUnnormal = bits(0x3FFF, 0x4000000000000000);
// Exponent 0 with bit 63 set. Exponent field 0 has the same scale as field 1, so this equals
// kSmallestNormal in value though not in bits.
constexpr Extended kPseudoDenormal = bits(0x0000, 0x8000000000000000);

// Built directly, so it is the software path on each host. kHardware goes through make_fpu, which
// may give the software path instead, and a sweep comparing the two must first check
// hardware_extended_available.
const Fpu kSoftware{ArithmeticPath::software};
const Fpu kHardware = make_fpu(ArithmeticPath::hardware);

// Each TEST_P on this fixture runs once per path against the same expectations. Where the hardware
// path is unavailable, both runs exercise the software.
class BothPaths : public ::testing::TestWithParam<ArithmeticPath> {
 protected:
  Fpu fpu() const { return make_fpu(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Paths, BothPaths,
                         ::testing::Values(ArithmeticPath::hardware, ArithmeticPath::software),
                         [](const auto& info) {
                           return info.param == ArithmeticPath::hardware ? "hardware" : "software";
                         });

enum class Op { add, subtract, multiply, divide };

Extended apply(const Fpu& fpu, Op op, Extended a, Extended b) {
  switch (op) {
    case Op::add:
      return fpu.add(a, b);
    case Op::subtract:
      return fpu.subtract(a, b);
    case Op::multiply:
      return fpu.multiply(a, b);
    case Op::divide:
      return fpu.divide(a, b);
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return {};
}

struct ArithmeticCase {
  const char* name;
  Op op;
  Extended a, b;
  Outcome expected;
};

Outcome value(Extended v) {
  return {v, std::nullopt};
}
Outcome fault(FpFault f) {
  return {std::nullopt, f};
}

// Each row names the exact bits or the fault expected. An operand 64 exponents below another is
// half a unit in its last place: for kLargest that is 0x7FFE - 64 = 0x7FBE. Its all-ones
// significand is odd, so the tie rounds up, carries into exponent 0x7FFF and overflows, while a
// quarter unit at 0x7FBD leaves it alone. For kOne the half unit is 0x3FBF, and the even
// significand stays. Underflow gives a denormal or a signed zero and raises no fault.
const ArithmeticCase kArithmeticCases[] = {
    {"inf minus inf", Op::subtract, kInfinity, kInfinity, fault(FpFault::invalid_operation)},
    {"inf plus minus inf", Op::add, kInfinity, kMinusInfinity, fault(FpFault::invalid_operation)},
    {"inf minus minus inf", Op::subtract, kInfinity, kMinusInfinity, value(kInfinity)},
    {"zero times inf", Op::multiply, kMinusZero, kInfinity, fault(FpFault::invalid_operation)},
    {"zero over zero", Op::divide, kZero, kMinusZero, fault(FpFault::invalid_operation)},
    {"inf over inf", Op::divide, kInfinity, kMinusInfinity, fault(FpFault::invalid_operation)},
    {"one over zero", Op::divide, kOne, kZero, fault(FpFault::division_by_zero)},
    {"denormal over zero", Op::divide, kSmallestDenormal, kZero, fault(FpFault::division_by_zero)},
    {"inf over zero is quiet", Op::divide, kInfinity, kMinusZero, value(kMinusInfinity)},
    {"largest doubled", Op::add, kLargest, kLargest, fault(FpFault::overflow)},
    {"largest times two", Op::multiply, kLargest, kTwo, fault(FpFault::overflow)},
    {"largest over half", Op::divide, kLargest, kHalf, fault(FpFault::overflow)},
    {"largest plus half ulp ties up", Op::add, kLargest, bits(0x7FBE, 0x8000000000000000),
     fault(FpFault::overflow)},
    {"largest plus quarter ulp stays", Op::add, kLargest, bits(0x7FBD, 0x8000000000000000),
     value(kLargest)},
    {"signalling NaN", Op::add, kSignallingNan, kOne, fault(FpFault::invalid_operation)},
    {"signalling beside quiet", Op::multiply, kQuietNan, kSignallingNan,
     fault(FpFault::invalid_operation)},
    {"unnormal operand", Op::multiply, kUnnormal, kOne, fault(FpFault::invalid_operation)},
    {"pseudo-infinity", Op::add, bits(0x7FFF, 0), kOne, fault(FpFault::invalid_operation)},
    {"quiet NaN passes", Op::divide, kOne, kQuietNan, value(kQuietNan)},
    {"larger NaN payload wins", Op::add, bits(0xFFFF, 0xC000000000000200), kQuietNan,
     value(bits(0xFFFF, 0xC000000000000200))},
    {"equal NaN payloads take the positive", Op::subtract, bits(0xFFFF, 0xC000000000000123),
     kQuietNan, value(kQuietNan)},
    {"x minus x is plus zero", Op::subtract, bits(0xC000, 0x8000000000000001),
     bits(0xC000, 0x8000000000000001), value(kZero)},
    {"minus zero plus minus zero", Op::add, kMinusZero, kMinusZero, value(kMinusZero)},
    {"minus zero plus zero", Op::add, kMinusZero, kZero, value(kZero)},
    {"tie rounds to even", Op::add, kOne, bits(0x3FBF, 0x8000000000000000), value(kOne)},
    {"tie rounds up to even", Op::add, bits(0x3FFF, 0x8000000000000001),
     bits(0x3FBF, 0x8000000000000000), value(bits(0x3FFF, 0x8000000000000002))},
    {"gradual underflow", Op::divide, kSmallestNormal, kTwo,
     value(bits(0x0000, 0x4000000000000000))},
    {"underflow to zero keeps sign", Op::multiply, kSmallestDenormal,
     bits(0xBFFE, 0x8000000000000000), value(kMinusZero)},
    {"denormals sum to a normal", Op::add, bits(0x0000, 0x4000000000000000),
     bits(0x0000, 0x4000000000000000), value(kSmallestNormal)},
    {"pseudo-denormal is accepted", Op::add, kPseudoDenormal, kZero, value(kSmallestNormal)},
    {"one third", Op::divide, kOne, bits(0x4000, 0xC000000000000000),
     value(bits(0x3FFD, 0xAAAAAAAAAAAAAAAB))},
};

TEST_P(BothPaths, ArithmeticCases) {
  for (const ArithmeticCase& c : kArithmeticCases) {
    // The operation runs inside the lambda so that a fault becomes an Outcome and does not end the
    // loop; the row's name then identifies a mismatch.
    const Outcome got = outcome_of([&] { return apply(fpu(), c.op, c.a, c.b); });
    EXPECT_EQ(got, c.expected) << c.name << ": got " << describe(got) << ", want "
                               << describe(c.expected);
  }
}

// The result is -1, 0 or 1 by value, not by bits: the two zeros are equal, and so are a
// pseudo-denormal and the smallest normal. A quiet NaN faults here, although add and divide pass
// it through.
TEST_P(BothPaths, CompareOrdersValuesAndRefusesNans) {
  const Fpu f = fpu();
  EXPECT_EQ(f.compare(kZero, kMinusZero), 0);
  EXPECT_EQ(f.compare(kMinusInfinity, kSmallestDenormal), -1);
  EXPECT_EQ(f.compare(kSmallestNormal, kSmallestDenormal), 1);
  // -1.5 against -1: between negatives the larger magnitude is the smaller value.
  EXPECT_EQ(f.compare(bits(0xBFFF, 0xC000000000000000), negate(kOne)), -1);
  EXPECT_EQ(f.compare(kPseudoDenormal, kSmallestNormal), 0);
  for (Extended bad : {kQuietNan, kSignallingNan, kUnnormal}) {
    // compare returns an int, so the comma expression supplies the Extended that outcome_of needs.
    // If no fault is raised, the outcome is kOne and the check fails.
    EXPECT_EQ(outcome_of([&] { return (f.compare(kOne, bad), kOne); }),
              fault(FpFault::invalid_operation));
  }
}

TEST_P(BothPaths, SinglesAndDoublesConvertExactlyInward) {
  const Fpu f = fpu();
  EXPECT_EQ(f.from_single(1.0f), kOne);
  EXPECT_EQ(f.from_single(-0.0f), kMinusZero);
  // The smallest single denormal becomes a normal extended value.
  EXPECT_EQ(f.from_single(std::numeric_limits<float>::denorm_min()),
            bits(0x3FFF - 149, 0x8000000000000000));
  // 2^-1074 is a denormal double, but the extended exponent reaches much lower, so it arrives
  // normalised with its leading 1 in bit 63.
  EXPECT_EQ(f.from_double(std::numeric_limits<double>::denorm_min()),
            bits(0x3FFF - 1074, 0x8000000000000000));
  // The double nearest 0.1 has the 53-bit significand 0x1999999999999A. Shifted left by 11 it
  // becomes 0xCCCCCCCCCCCCD000; the low 11 bits stay zero because widening adds no precision.
  EXPECT_EQ(f.from_double(0.1), bits(0x3FFB, 0xCCCCCCCCCCCCD000));
  EXPECT_EQ(f.from_single(std::numeric_limits<float>::infinity()), kInfinity);
  // The magnitude 2^63 does not fit in an int64, so a conversion that negated the signed value
  // first would overflow. The exponent is 0x3FFF + 63 = 0x403E, with the sign bit on top.
  EXPECT_EQ(f.from_integer(INT64_MIN), bits(0xC03E, 0x8000000000000000));
  EXPECT_EQ(f.from_integer(-3), bits(0xC000, 0xC000000000000000));
  EXPECT_EQ(f.from_integer(0), kZero);
  EXPECT_EQ(outcome_of([&] { return f.from_single(platform::bit_cast<float>(0x7F800001u)); }),
            fault(FpFault::invalid_operation));
  // Signalling NaNs as bit patterns, which no host can make quiet on the way in.
  for (const std::uint32_t single : {0x7F800001u, 0xFFBFFFFFu})
    EXPECT_EQ(outcome_of([&] { return f.from_single_bits(single); }),
              fault(FpFault::invalid_operation))
        << std::hex << single;
  for (const std::uint64_t double_bits : {0x7FF1E7C09ED337C8ull, 0xFFF0000000000001ull})
    EXPECT_EQ(outcome_of([&] { return f.from_double_bits(double_bits); }),
              fault(FpFault::invalid_operation))
        << std::hex << double_bits;
  // A quiet NaN keeps its payload.
  EXPECT_EQ(f.from_double_bits(0x7FF9E7C09ED337C8ull), bits(0x7FFF, 0xCF3E04F699BE4000));
}

TEST_P(BothPaths, StoringRoundsToNearestEven) {
  const Fpu f = fpu();
  // 1 + 2^-24 is halfway between two singles: down to the even one.
  EXPECT_EQ(f.to_single(bits(0x3FFF, 0x8000008000000000)), 1.0f);
  // A single keeps the top 24 bits, here 0x800001, and the rest is exactly half a unit. The kept
  // part is odd, so the tie goes up to 0x800002.
  EXPECT_EQ(f.to_single(bits(0x3FFF, 0x8000018000000000)), platform::bit_cast<float>(0x3F800002u));
  // One bit beyond the halfway point is enough to round up from the even 0x800000, so the lowest
  // bits of the significand must not be lost before the decision.
  EXPECT_EQ(f.to_single(bits(0x3FFF, 0x8000008000000001)), platform::bit_cast<float>(0x3F800001u));
  // Below the single range: a denormal, then zero, without a fault.
  EXPECT_EQ(platform::bit_cast<std::uint32_t>(f.to_single(bits(0x3FFF - 140, 0xC000000000000000))),
            0x00000300u);
  // -2^-151 is a quarter of the smallest single denormal, 2^-149. It rounds to zero and keeps its
  // sign.
  EXPECT_EQ(platform::bit_cast<std::uint32_t>(f.to_single(bits(0xBFFF - 151, 0x8000000000000000))),
            0x80000000u);
  // The smallest normal extended value is a zero double; 2^-1074 * 1.5 ties to 2^-1073.
  EXPECT_EQ(platform::bit_cast<std::uint64_t>(f.to_double(kSmallestNormal)), 0u);
  EXPECT_EQ(platform::bit_cast<std::uint64_t>(f.to_double(bits(0x3FFF - 1074, 0xC000000000000000))),
            2u);
  // 2^-1000 / 2^60 = 2^-1060 is a normal extended value but a denormal double, so the store has to
  // shift the significand into place.
  const Extended denormal_double = f.divide(f.from_double(0x1p-1000), f.from_double(0x1p60));
  EXPECT_EQ(f.to_double(denormal_double), 0x1p-1060);
  // Exponent 0x407E is 2^127, and the significand is 24 ones followed by exactly half a unit. The
  // tie rounds up to 2^128, beyond the largest single.
  EXPECT_EQ(outcome_of([&] { return (f.to_single(bits(0x407E, 0xFFFFFF8000000000)), kOne); }),
            fault(FpFault::overflow));
  // One bit below that tie rounds down to the largest single without a fault.
  EXPECT_EQ(f.to_single(bits(0x407E, 0xFFFFFF7FFFFFFFFF)), std::numeric_limits<float>::max());
  // 0x43FF - 0x3FFF = 1024, and 2^1024 is the first power of two that a double cannot hold.
  EXPECT_EQ(outcome_of([&] { return (f.to_double(bits(0x43FF, 0x8000000000000000)), kOne); }),
            fault(FpFault::overflow));
  // A NaN keeps the top 24 bits of its significand, 0xC00001, and loses the rest. Without the
  // explicit leading bit that leaves the fraction 0x400001.
  EXPECT_EQ(platform::bit_cast<std::uint32_t>(f.to_single(bits(0x7FFF, 0xC0000123456789AB))),
            0x7FC00001u);
}

TEST_P(BothPaths, IntegersRoundToNearestEven) {
  const Fpu f = fpu();
  struct Case {
    double in;
    std::int64_t out;
  };
  // The halves cover ties in both directions and signs: 2.5 goes down to 2 and 3.5 up to 4. The
  // double just above 0.5 must reach 1, and -2^63 is the lowest value that still fits.
  for (const Case& c :
       {Case{2.5, 2}, Case{3.5, 4}, Case{-2.5, -2}, Case{0.5, 0}, Case{0.5000000000000001, 1},
        Case{-0.51, -1}, Case{1e18, 1000000000000000000}, Case{-0x1p63, INT64_MIN}}) {
    EXPECT_EQ(f.to_integer(f.from_double(c.in)), c.out) << c.in;
    // from_integer(0) is plus zero, so this comparison suits only rows whose zero result is
    // positive. A negative input that rounds to zero gives minus zero, which is checked separately
    // below.
    EXPECT_EQ(f.round_to_integer(f.from_double(c.in)), f.from_integer(c.out)) << c.in;
  }
  EXPECT_EQ(f.round_to_integer(f.from_double(-0.3)), kMinusZero);
  // Infinity is a valid result when the value stays extended; to_integer has nowhere to put it and
  // faults.
  EXPECT_EQ(f.round_to_integer(kInfinity), kInfinity);
  // 2^63 - 0.5 rounds to 2^63, which int64 cannot hold.
  for (Extended bad : {bits(0x403D, 0xFFFFFFFFFFFFFFFF), f.from_double(0x1p63), kQuietNan,
                       kInfinity, bits(0xC03E, 0x8000000000000001)}) {
    EXPECT_EQ(outcome_of([&] { return (f.to_integer(bad), kOne); }),
              fault(FpFault::invalid_operation));
  }
  // At exponent 0x403D the significand counts halves, so 0xFFFFFFFFFFFFFFFE / 2 is exactly 2^63 -
  // 1, the largest value that converts.
  EXPECT_EQ(f.to_integer(bits(0x403D, 0xFFFFFFFFFFFFFFFE)), INT64_MAX);
}

TEST(Extended, PathSelection) {
  // A 64-bit significand with a maximum exponent of 16384 describes the x87 format; a long double
  // that is a plain double or a quad fails one of the two tests.
  EXPECT_EQ(hardware_extended_available(),
            std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384);
  EXPECT_EQ(make_fpu(ArithmeticPath::software).path, ArithmeticPath::software);
  EXPECT_EQ(make_fpu(ArithmeticPath::hardware).path,
            hardware_extended_available() ? ArithmeticPath::hardware : ArithmeticPath::software);
}

TEST(Extended, Classification) {
  EXPECT_TRUE(is_nan(kQuietNan));
  EXPECT_TRUE(is_nan(kSignallingNan));
  EXPECT_FALSE(is_nan(kInfinity));
  EXPECT_TRUE(is_infinite(kMinusInfinity));
  EXPECT_TRUE(is_zero(kMinusZero));
  EXPECT_FALSE(is_zero(kSmallestDenormal));
}

// Random operands drawn from every class the arithmetic distinguishes.
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : rng_(seed) {}

  // Draws a random significand, then one of twelve choices shapes it and picks the exponent; five
  // of the twelve fall to the default, ordinary values near 1. The sign is drawn last, so it
  // applies to zeros, infinities and NaNs too.
  Extended next() {
    std::uint64_t m = rng_();
    int e = 0;
    switch (rng_() % 12) {
      case 0:  // denormal
        // The shift of 0 to 63 spreads the leading bit over the whole width. A shift of 0 can
        // leave bit 63 set, which makes a pseudo-denormal.
        m >>= rng_() % 64;
        e = 0;
        break;
      case 1:  // near overflow
        e = 0x7FFE - static_cast<int>(rng_() % 3);
        m |= 1ull << 63;
        break;
      case 2:  // near underflow
        e = 1 + static_cast<int>(rng_() % 64);
        m |= 1ull << 63;
        break;
      case 3:  // infinity or NaN
        e = 0x7FFF;
        // A third of these are infinities. In the others random bit 62 decides between quiet and
        // signalling.
        m = rng_() % 3 == 0 ? 1ull << 63 : m | (1ull << 63);
        break;
      case 4:
        m = 0;
        break;
      case 5:  // unsupported encodings
        e = static_cast<int>(rng_() % 0x8000);
        m &= ~(1ull << 63);
        break;
      case 6:  // short significands, to make exact results and ties
        e = 0x3FFF + static_cast<int>(rng_() % 140) - 70;
        // Clears up to 63 low bits and sets bit 63 again. With few significant bits left, products
        // and sums are often exact or land on a rounding tie, which full random significands
        // seldom do.
        m = (1ull << 63) | (m & ~((1ull << (rng_() % 64)) - 1));
        break;
      default:
        e = 0x3FFF + static_cast<int>(rng_() % 200) - 100;
        m |= 1ull << 63;
        break;
    }
    return bits(static_cast<std::uint16_t>(e | ((rng_() & 1) << 15)), m);
  }

  // Often a near copy of a, for cancellation and equal exponents.
  Extended partner(Extended a) {
    if (rng_() % 4 != 0) return next();
    // The sign flips half the time, so both add and subtract meet near-equal operands that cancel.
    a.sign_exponent ^= static_cast<std::uint16_t>((rng_() & 1) << 15);
    // The arithmetic is unsigned: 0 - 1 wraps to all ones, and adding that subtracts one. The step
    // is therefore -1, 0 or +1. It may clear bit 63 and give an unsupported encoding, which is
    // acceptable here because faults are compared as well.
    a.significand += rng_() % 3 - 1;
    return a;
  }

 private:
  std::mt19937_64 rng_;
};

TEST(ExtendedSweep, SoftwareMatchesHardwareBitForBit) {
  if (!hardware_extended_available()) GTEST_SKIP() << "no x87 long double";
  OperandSource source(20240611);
  int mismatches = 0;
  // The limit is tested between operand pairs, so one broken operation does not flood the log,
  // though the last pair may take the count past ten.
  for (int i = 0; i < 300000 && mismatches < 10; ++i) {
    const Extended a = source.next();
    const Extended b = source.partner(a);
    for (Op op : {Op::add, Op::subtract, Op::multiply, Op::divide}) {
      const Outcome soft = outcome_of([&] { return apply(kSoftware, op, a, b); });
      const Outcome hard = outcome_of([&] { return apply(kHardware, op, a, b); });
      if (soft != hard) {
        ++mismatches;
        ADD_FAILURE() << "op " << static_cast<int>(op) << " on " << describe(value(a)) << ", "
                      << describe(value(b)) << ": software " << describe(soft) << ", hardware "
                      << describe(hard);
      }
    }
    // Runs one conversion on both paths and compares the outcomes, so the two must agree on which
    // inputs fault as well as on the bits.
    auto same = [&](auto&& f) {
      const Outcome soft = outcome_of([&] { return f(kSoftware); });
      const Outcome hard = outcome_of([&] { return f(kHardware); });
      if (soft != hard) {
        ++mismatches;
        ADD_FAILURE() << "conversion of " << describe(value(a)) << ": software " << describe(soft)
                      << ", hardware " << describe(hard);
      }
    };
    // The single's bits travel in the significand of an Extended. Comparing floats directly would
    // treat the two zeros as equal and a NaN as unequal to itself.
    same([&](const Fpu& f) { return bits(0, platform::bit_cast<std::uint32_t>(f.to_single(a))); });
    same([&](const Fpu& f) { return bits(0, platform::bit_cast<std::uint64_t>(f.to_double(a))); });
    // An int64 fits the 64-bit significand exactly, so converting back loses nothing and gives
    // outcome_of the type it needs.
    same([&](const Fpu& f) { return f.from_integer(f.to_integer(a)); });
    same([&](const Fpu& f) { return f.round_to_integer(a); });
    same([&](const Fpu& f) { return f.from_integer(f.compare(a, b)); });
    same([&](const Fpu& f) {
      // The low 32 bits of the significand serve as an arbitrary single pattern.
      return f.from_single_bits(static_cast<std::uint32_t>(a.significand));
    });
    same([&](const Fpu& f) { return f.from_double_bits(a.significand); });
  }
}

// Hosts without floating-point exception flags (WebAssembly) have no x87 either.
#if defined(FE_INVALID) && defined(FE_DIVBYZERO) && defined(FE_OVERFLOW)
// The hardware path finds faults from operands and results; the coprocessor's own
// status flags say what it should have found.
TEST(ExtendedSweep, HardwareFaultsMatchTheCoprocessorFlags) {
#if LDBL_MANT_DIG != 64
  // Not even compiled where long double is not the x87's: its bytes are fewer.
  GTEST_SKIP() << "no x87 long double";
#else
  if (!hardware_extended_available()) GTEST_SKIP() << "no x87 long double";
  OperandSource source(77);
  int mismatches = 0;
  for (int i = 0; i < 100000 && mismatches < 10; ++i) {
    const Extended a = source.next();
    const Extended b = source.partner(a);
    long double x = 0, y = 0;
    // In memory an x87 long double is eight significand bytes followed by two of sign and
    // exponent; the remaining bytes are padding. Copying the fields keeps encodings that no
    // arithmetic would produce.
    std::memcpy(&x, &a.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &a.sign_exponent, 2);
    std::memcpy(&y, &b.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&y) + 8, &b.sign_exponent, 2);
    for (Op op : {Op::add, Op::subtract, Op::multiply, Op::divide}) {
      // volatile makes the operation happen at run time, between clearing the flags and reading
      // them. Folded at compile time, it would set no flag.
      volatile long double vx = x, vy = y, r = 0;
      std::feclearexcept(FE_ALL_EXCEPT);
      switch (op) {
        case Op::add:
          r = vx + vy;
          break;
        case Op::subtract:
          r = vx - vy;
          break;
        case Op::multiply:
          r = vx * vy;
          break;
        case Op::divide:
          r = vx / vy;
          break;
      }
      // Underflow and inexact results are left out because the Fpu raises no fault for them.
      const int flags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
      Outcome expected;
      if (flags & FE_INVALID) {
        expected = fault(FpFault::invalid_operation);
      } else if (flags & FE_DIVBYZERO) {
        expected = fault(FpFault::division_by_zero);
      } else if (flags & FE_OVERFLOW) {
        expected = fault(FpFault::overflow);
      } else {
        // The result leaves the volatile variable first, since memcpy takes a pointer to ordinary
        // memory.
        const long double result = r;
        Extended e;
        std::memcpy(&e.significand, &result, 8);
        std::memcpy(&e.sign_exponent, reinterpret_cast<const char*>(&result) + 8, 2);
        expected = value(e);
      }
      const Outcome got = outcome_of([&] { return apply(kHardware, op, a, b); });
      if (got != expected) {
        ++mismatches;
        ADD_FAILURE() << "op " << static_cast<int>(op) << " on " << describe(value(a)) << ", "
                      << describe(value(b)) << ": got " << describe(got) << ", coprocessor "
                      << describe(expected);
      }
    }
  }
#endif
}
#endif

// Operands for the chain arithmetic: normal values or zero, far enough from the
// ends of the range that no result leaves it, with near copies for
// cancellation, short significands for exact results and ties, and every
// exponent difference the alignment distinguishes.
class ChainOperands {
 public:
  explicit ChainOperands(std::uint64_t seed) : rng_(seed) {}

  Extended next() {
    // One operand in sixteen is a zero of either sign; its significand is 0, so its exponent must
    // be 0 too.
    if (rng_() % 16 == 0) return bits(static_cast<std::uint16_t>((rng_() & 1) << 15), 0);
    std::uint64_t m = rng_() | (1ull << 63);
    if (rng_() % 4 == 0) m &= ~0ull << (rng_() % 64);
    // Exponents lie from -4000 to 3999 around the bias. A product or quotient then stays near 8000
    // at most, well inside the format's limit of about 16383, so neither overflow nor a denormal
    // result arises from them.
    const int e = 0x3FFF + static_cast<int>(rng_() % 8000) - 4000;
    return bits(static_cast<std::uint16_t>(e | ((rng_() & 1) << 15)), m);
  }

  Extended partner(Extended a) {
    switch (rng_() % 4) {
      case 0: {  // a near copy
        a.sign_exponent ^= static_cast<std::uint16_t>((rng_() & 1) << 15);
        // The unsigned difference wraps, so the step runs from -2 to +2.
        a.significand = a.significand + rng_() % 5 - 2;
        // Stepping 0x8000000000000000 down by one, or all ones up by one, clears bit 63. Setting
        // it again gives all ones or 0x8000000000000000 instead of an unnormal.
        if ((a.significand >> 63) == 0) a.significand |= 1ull << 63;
        return a;
      }
      case 1: {  // the exponent up to 140 below a's
        Extended b = next();
        // Differences of 0 to 140 go past the 64-bit significand and past twice its width, so the
        // smaller operand may overlap the larger, touch only its rounding, or vanish.
        const int e = biased_exponent(a) - static_cast<int>(rng_() % 141);
        // A zero must keep exponent 0, and a normal value needs at least 1; in either case b stays
        // as drawn.
        if (b.significand == 0 || e < 1) return b;
        b.sign_exponent = static_cast<std::uint16_t>((b.sign_exponent & 0x8000) | e);
        return b;
      }
      default:
        return next();
    }
  }

 private:
  std::mt19937_64 rng_;
};

// Chain supplies load, store and the four operations on its own working type. Each operation is
// stored at once and compared with the Fpu's result, so a failure points to a single step.
template <class Chain>
void expect_chain_gives_the_fpu_bits(const Fpu& fpu) {
  ChainOperands source(4242);
  int mismatches = 0;
  for (int i = 0; i < 400000 && mismatches < 10; ++i) {
    const Extended a = source.next();
    const Extended b = source.partner(a);
    const auto x = Chain::load(a), y = Chain::load(b);
    auto check = [&](const char* name, Extended got, Extended expected) {
      if (got == expected) return;
      ++mismatches;
      ADD_FAILURE() << name << " of " << describe(value(a)) << ", " << describe(value(b))
                    << ": chain " << describe(value(got)) << ", fpu " << describe(value(expected));
    };
    // The chain never adds two zeros.
    if (!is_zero(a) || !is_zero(b)) {
      check("add", Chain::store(Chain::add(x, y)), fpu.add(a, b));
      check("subtract", Chain::store(Chain::subtract(x, y)), fpu.subtract(a, b));
    }
    check("multiply", Chain::store(Chain::multiply(x, y)), fpu.multiply(a, b));
    // Division by zero makes the Fpu throw, and no outcome_of surrounds these calls to catch it.
    if (!is_zero(b)) check("divide", Chain::store(Chain::divide(x, y)), fpu.divide(a, b));
  }
}

TEST(ChainArithmetic, SoftwareGivesTheFpuBits) {
  expect_chain_gives_the_fpu_bits<SoftwareArithmetic>(kSoftware);
}

#if KALDREN_NATIVE_EXTENDED
TEST(ChainArithmetic, NativeGivesTheFpuBits) {
  expect_chain_gives_the_fpu_bits<NativeArithmetic>(kHardware);
}
#endif

// Conversions at the ends of a chain: the Fpu's, faults included.
TEST(ChainArithmetic, SoftwareConversionsAreTheFpus) {
  using S = SoftwareArithmetic;
  std::mt19937_64 rng(99);
  for (int i = 0; i < 200000; ++i) {
    // Random patterns include infinities, NaNs and denormals, so faults raised on the way in are
    // compared as well.
    const auto single_bits = static_cast<std::uint32_t>(rng());
    const float f = platform::bit_cast<float>(single_bits);
    ASSERT_EQ(outcome_of([&] { return S::store(S::from_single(f)); }),
              outcome_of([&] { return kSoftware.from_single_bits(single_bits); }))
        << std::hex << single_bits;
    const std::uint64_t double_bits = rng();
    const double d = platform::bit_cast<double>(double_bits);
    ASSERT_EQ(outcome_of([&] { return S::store(S::from_double(d)); }),
              outcome_of([&] { return kSoftware.from_double_bits(double_bits); }))
        << std::hex << double_bits;
    // Values from far below the single's denormals to beyond its largest.
    const Extended v =
        bits(static_cast<std::uint16_t>((0x3FFF - 160 + rng() % 300) | (rng() & 0x8000)),
             rng() | (1ull << 63));
    ASSERT_EQ(outcome_of([&] {
                return bits(0, platform::bit_cast<std::uint32_t>(S::to_single(S::load(v))));
              }),
              outcome_of([&] {
                return bits(0, platform::bit_cast<std::uint32_t>(kSoftware.to_single(v)));
              }))
        << describe(value(v));
  }
}

// Finite singles of every size, with near copies and powers of two for
// cancellation, ties and exact results.
float random_single(std::mt19937_64& rng) {
  // Two of the five choices fall to the default, patterns from 0x3D800000 to 0x417FFFFF:
  // magnitudes from 1/16 to just under 16, close enough to interact in a sum.
  switch (rng() % 5) {
    case 0:
      // 0x7F800000 is the pattern of infinity, so the remainder is a finite magnitude, denormals
      // and zero included.
      return platform::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x7F800000u) |
                                       static_cast<std::uint32_t>(rng() & 0x80000000u));
    case 1:
      // Powers of two from 2^-149, the smallest denormal, to 2^127.
      return std::ldexp(1.0f, static_cast<int>(rng() % 277) - 149);
    case 2:
      return static_cast<float>(static_cast<int>(rng() % 64) - 32);
    default:
      return platform::bit_cast<float>(static_cast<std::uint32_t>(
          ((0x3F800000u + static_cast<std::uint32_t>(rng() % 0x4000000u) - 0x2000000u) |
           static_cast<std::uint32_t>(rng() & 0x80000000u))));
  }
}

template <class Chain>
void expect_single_statements_give_the_fpu_bits(const Fpu& fpu) {
  std::mt19937_64 rng(7);
  // Compares singles by their bits, so the sign of a zero counts.
  auto as_bits = [](float f) { return bits(0, platform::bit_cast<std::uint32_t>(f)); };
  for (int i = 0; i < 300000; ++i) {
    const float a = random_single(rng);
    float b = random_single(rng);
    // Makes b the negated neighbour of a, so that the sum cancels down to the gap between two
    // adjacent singles.
    if (rng() % 4 == 0) b = -std::nextafter(a, rng() % 2 ? 0.0f : a * 2);
    // The neighbour above the largest single is infinity; 1 replaces it to keep the operands
    // finite.
    if (!std::isfinite(b)) b = 1;
    // The reference widens both operands, adds with rounding to 64 bits, then rounds again to a
    // single. The chain's shortcut must give the same bits and the same overflow fault as that
    // longer route.
    ASSERT_EQ(outcome_of([&] { return as_bits(Chain::add_singles(a, b)); }), outcome_of([&] {
                return as_bits(fpu.to_single(fpu.add(fpu.from_single(a), fpu.from_single(b))));
              }))
        << a << " + " << b;
    ASSERT_EQ(outcome_of([&] { return as_bits(Chain::multiply_singles(a, b)); }), outcome_of([&] {
                return as_bits(fpu.to_single(fpu.multiply(fpu.from_single(a), fpu.from_single(b))));
              }))
        << a << " * " << b;
    ASSERT_EQ(outcome_of([&] { return fpu.from_integer(Chain::single_to_integer(a)); }),
              outcome_of([&] { return fpu.from_integer(fpu.to_integer(fpu.from_single(a))); }))
        << a;
  }
  // -2^63 fits an int64 and 2^63 does not. The values around 2^31 must convert as ordinary
  // integers, with no stop at 32 bits, and the halves check ties to even.
  for (const float edge : {-0x1p63f, 0x1p63f, -0x1p31f, 0x1p31f, -0x1p31f - 128, 0x1p31f - 128,
                           2.5f, -2.5f, 3.5f, 0.5f, -0.5f}) {
    EXPECT_EQ(outcome_of([&] { return fpu.from_integer(Chain::single_to_integer(edge)); }),
              outcome_of([&] { return fpu.from_integer(fpu.to_integer(fpu.from_single(edge))); }))
        << edge;
  }
}

TEST(ChainArithmetic, SoftwareSingleStatementsAreTheFpus) {
  expect_single_statements_give_the_fpu_bits<SoftwareArithmetic>(kSoftware);
}

#if KALDREN_NATIVE_EXTENDED
// The host's single arithmetic stands in for the coprocessor here.
TEST(ChainArithmetic, NativeSingleStatementsAreTheFpus) {
  expect_single_statements_give_the_fpu_bits<NativeArithmetic>(kHardware);
}

TEST(ChainArithmetic, NativeIntegerConversionIsTheFpus) {
  std::mt19937_64 rng(12);
  for (int i = 0; i < 100000; ++i) {
    // Exponents from -2 to 67 run from a quarter to beyond 2^63, so the sweep covers results that
    // round to zero, values with a fraction, whole numbers and out-of-range faults.
    const Extended v =
        bits(static_cast<std::uint16_t>((0x3FFF - 2 + rng() % 70) | (rng() & 0x8000)),
             rng() | (1ull << 63));
    ASSERT_EQ(outcome_of([&] {
                return kHardware.from_integer(NativeArithmetic::to_integer(native::load(v)));
              }),
              outcome_of([&] { return kHardware.from_integer(kHardware.to_integer(v)); }))
        << describe(value(v));
  }
}

TEST(ChainArithmetic, NativeChoicesAndScalings) {
  using N = NativeArithmetic;
  for (const bool choice : {false, true}) {
    EXPECT_EQ(N::select(choice, 1.0L, 2.0L), choice ? 1.0L : 2.0L);
    const auto two = N::swap_if(choice, 3.0L, 4.0L);
    EXPECT_EQ(two.first, choice ? 4.0L : 3.0L);
    EXPECT_EQ(two.second, choice ? 3.0L : 4.0L);
    // Compared as stored bits, because 0.0L == -0.0L holds and would hide a missed negation.
    EXPECT_EQ(N::store(N::negate_if(-0.0L, choice)), N::store(choice ? 0.0L : -0.0L));
  }
  std::mt19937_64 rng(5);
  for (int i = 0; i < 10000; ++i) {
    // The shift of 0 to 63 gives integers of every length; those with the top bit set would come
    // out negative if treated as signed.
    const std::uint64_t n = rng() >> (rng() % 64);
    // The software functions are the reference for the native ones here.
    const Extended expected = SoftwareArithmetic::store(SoftwareArithmetic::from_unsigned(n));
    EXPECT_EQ(N::store(N::from_unsigned(n)), expected) << n;
    EXPECT_EQ(N::store(N::scaled<-65>(N::from_unsigned(n))),
              SoftwareArithmetic::store(
                  SoftwareArithmetic::scaled<-65>(SoftwareArithmetic::from_unsigned(n))));
  }
}
#endif

}  // namespace
}  // namespace platform
