/*
 * Reads number texts with scan_number and holds the results to exact bits, whole-number facts,
 * stopping places and error codes. SetUp puts the arithmetic path into the fixture's test machine,
 * and the helpers run scans inside trapped_error, so a run-time error comes back as a code to
 * compare. The tests walk tables of cases, and the suite runs once for each path against the same
 * expected values, which holds the two paths to each other.
 */
#include "console/number_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string_view>

#include "platform/bit_cast.h"
#include "support/test_machine.h"

namespace console {
namespace {

using platform::ArithmeticPath;

constexpr std::uint8_t type_double = 8;  // any code but 4: the double alone

// A text scanned from its start as a single. The flags say whether it counts as a whole number of
// 16 or 32 bits, which depends on its spelling as well as its value; stop is the index just past
// the last character taken.
struct FactsCase {
  std::string_view text;
  double value;
  bool whole_16;
  bool whole_32;
  std::size_t stop;
};

// Every case runs on both arithmetic paths and must give the same bits on each.
class NumberReader : public ::testing::TestWithParam<ArithmeticPath> {
 protected:
  // A skip raised here keeps the test body from running, so a host without the x87 format passes
  // over the hardware half and still runs the software half.
  void SetUp() override {
    if (GetParam() == ArithmeticPath::hardware && !platform::hardware_extended_available())
      GTEST_SKIP() << "no x87 long double here";
    machine.frame.host.fpu = platform::make_fpu(GetParam());
  }

  ScannedNumber scan(std::string_view text, std::uint8_t type_code = type_single,
                     std::size_t start = 0) {
    // If the scan raises an error this zeroed result goes back and the expectation below fails the
    // test; trapped_error gives -1 when nothing was raised.
    ScannedNumber out{};
    const int error = test_support::trapped_error(
        machine.frame, [&] { out = scan_number(machine.frame, text, start, type_code); });
    EXPECT_EQ(error, -1) << "unexpected run-time error";
    return out;
  }

  int error_of(std::string_view text, std::uint8_t type_code = type_single) {
    return test_support::trapped_error(machine.frame,
                                       [&] { scan_number(machine.frame, text, 0, type_code); });
  }

  // The value, its single, the whole-number facts and where reading stopped.
  void expect_facts(const FactsCase& c) {
    SCOPED_TRACE(c.text);
    const ScannedNumber n = scan(c.text);
    // Here -0 and 0 compare equal. Only the bit-pattern tables tell them apart, where "-1E-50"
    // must give 80000000 and "1E-50" 00000000.
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ(n.single, static_cast<float>(c.value));
    EXPECT_EQ(n.whole_16, c.whole_16);
    EXPECT_EQ(n.whole_32, c.whole_32);
    EXPECT_EQ(n.stop, c.stop);
  }

  test_support::TestMachine machine;
};

struct SingleCase {
  std::string_view text;
  std::uint32_t bits;
  std::size_t stop;
};

// The expected bits are the IEEE single: 1428 / 1024 = 1.39453125, so the exponent field is 10 +
// 127 = 137 and the pattern 44B28000. Blanks inside the number and leading zeros must not change
// it.
TEST_P(NumberReader, DecimalTextGivesTheSingleBitPattern) {
  // An exponent without digits counts as 0, so "1E-" is 1. The value becomes a double first and a
  // single second: 1.0000000596046448 rounds to the double 1 + 2^-24, a tie that goes to the even
  // 3F800000, while the text ending in 9 rounds to the next double and gives 3F800001.
  const SingleCase cases[] = {
      {"1428", 0x44B28000, 4},
      {"  -12.5  ", 0xC1480000, 9},
      {"1 4 2 8", 0x44B28000, 7},
      {"1\t4\n2\r8", 0x44B28000, 7},
      {"- 5", 0xC0A00000, 3},
      {"1.5E3", 0x44BB8000, 5},
      {"1.5e+3", 0x44BB8000, 6},
      {"1.5D3", 0x44BB8000, 5},
      {"1.5d3", 0x44BB8000, 5},
      {"1 . 5 E + 3", 0x44BB8000, 11},
      {"15000E-1", 0x44BB8000, 8},
      {".5", 0x3F000000, 2},
      {"1E", 0x3F800000, 2},
      {"1E-", 0x3F800000, 3},
      {"1.", 0x3F800000, 2},
      {"", 0x00000000, 0},
      {".", 0x00000000, 1},
      {"-", 0x00000000, 1},
      {"E5", 0x00000000, 2},
      {"-.E-5", 0x00000000, 5},
      {"-0", 0x80000000, 2},
      {"3.40282356E38", 0x7F7FFFFF, 13},
      {"3.4028235677973362E38", 0x7F7FFFFF, 21},
      {"1E-50", 0x00000000, 5},
      {"-1E-50", 0x80000000, 6},
      {"1E-99999", 0x00000000, 8},
      {"0E99999", 0x00000000, 7},
      {"-1E-400", 0x80000000, 7},
      {"12345678901234567890", 0x5F2B54AA, 20},
      {"1234567891234567890123456789", 0x6C7F4D7B, 28},
      {"000000000000000000000001428", 0x44B28000, 27},
      {"0.000123", 0x3900F990, 8},
      {"0.00000000000000000000000000000000000000000000000000001", 0x00000000, 55},
      // Halfway between two singles once rounded to a double: ties to even.
      {"1.00000005960464478", 0x3F800000, 19},
      {"1.0000000596046448", 0x3F800000, 18},
      {"1.0000000596046449", 0x3F800001, 18},
      {"1.000000178813934326171875", 0x3F800002, 26},
      {"1.0000001192092896", 0x3F800001, 18},
      // Single denormals and their halfway points.
      {"1.401298464324817E-45", 0x00000001, 21},
      {"1.4E-45", 0x00000001, 7},
      {"7.006492321624086E-46", 0x00000000, 21},
      {"7.1E-46", 0x00000001, 7},
      {"2.1019476964872256E-45", 0x00000002, 22},
      {"-2.1019476964872256E-45", 0x80000002, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ScannedNumber n = scan(c.text);
    EXPECT_EQ(platform::bit_cast<std::uint32_t>(n.single), c.bits);
    EXPECT_EQ(n.stop, c.stop);
  }
}

struct DoubleCase {
  std::string_view text;
  std::uint64_t bits;
};

TEST_P(NumberReader, DecimalTextGivesTheDoubleBitPattern) {
  // Some cases sit on either side of a rounding point: 2.4703282292062328E-324 is just over half
  // the smallest denormal and gives 1, and the text ending in 7 gives 0. 1.79769313486231580E308
  // still rounds to the largest double; ending in 1, it overflows in the error table.
  const DoubleCase cases[] = {
      {"1428", 0x4096500000000000},
      {"0.000123", 0x3F201F31F46ED246},
      {"1E-50", 0x358DEE7A4AD4B81F},
      {"123456789012345678", 0x437B69B4BA630F35},
      {"1234567890123456789", 0x43B12210F47DE981},
      // Only 18 digits are used: what follows cannot break the tie at 2^53 + 1.
      {"9007199254740993", 0x4340000000000000},
      {"9007199254740993.000000000000001", 0x4340000000000000},
      // The scaling rounds at 64 bits twice before the double is formed.
      {"129260043997551451808930953219.47D+183", 0x6BF892D21288129F},
      {"1.7976931348623157E308", 0x7FEFFFFFFFFFFFFF},
      {"1.79769313486231580E308", 0x7FEFFFFFFFFFFFFF},
      {"2.2250738585072011E-308", 0x000FFFFFFFFFFFFF},
      {"4.9E-324", 0x0000000000000001},
      {"2.4703282292062328E-324", 0x0000000000000001},
      {"2.4703282292062327E-324", 0x0000000000000000},
      {"1E-320", 0x00000000000007E8},
      {"123456789E-330", 0x0000000000000019},
      {"1E-346", 0x0000000000000000},
      {"0.1E-345", 0x0000000000000000},
      {"-1E-400", 0x8000000000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::bit_cast<std::uint64_t>(scan(c.text, type_double).value), c.bits);
  }
}

struct ErrorCase {
  std::string_view text;
  std::uint8_t type_code;
  int error;
};

// The suffix % demands a whole number from -32768 to 32767, and & one from -2147483648 to
// 2147483647, spelled without point or exponent: "1E2%" is refused although 100 would fit.
TEST_P(NumberReader, TooLargeOrUnsatisfiedSuffixRaisesTheError) {
  const ErrorCase cases[] = {
      {"3.40282357E38", type_single, frame::err_overflow},
      {"3.4028235677973366E38", type_single, frame::err_overflow},
      {"-3.40282357E38", type_single, frame::err_overflow},
      {"1E39", type_single, frame::err_overflow},
      {"1.7976931348623158E308", type_single, frame::err_overflow},
      {"1.79769313486231581E308", type_double, frame::err_overflow},
      {"-1.79769313486231581E308", type_double, frame::err_overflow},
      {"1E99999", type_double, frame::err_overflow},
      {"1E314", type_double, frame::err_overflow},
      {"1.5%", type_single, frame::err_type_mismatch},
      {"40000%", type_single, frame::err_type_mismatch},
      {"32768%", type_single, frame::err_type_mismatch},
      {"-32769%", type_single, frame::err_type_mismatch},
      {"2147483648&", type_single, frame::err_type_mismatch},
      {"-2147483649&", type_single, frame::err_type_mismatch},
      {"12345678901234567890&", type_single, frame::err_type_mismatch},
      {"1E2%", type_single, frame::err_type_mismatch},
      {"1.&", type_single, frame::err_type_mismatch},
      {"%", type_single, frame::err_type_mismatch},
      {"&HFFFFFFFF&", type_single, frame::err_type_mismatch},
      {"&H80000000&", type_single, frame::err_type_mismatch},
      {"&H10000%", type_single, frame::err_type_mismatch},
      {"&H-8001%", type_single, frame::err_type_mismatch},
      {"&H100000000", type_single, frame::err_overflow},
      {"&O40000000000", type_single, frame::err_overflow},
      // The double's overflow comes before the suffix, the suffix before the single's.
      {"1E400%", type_single, frame::err_overflow},
      {"1E39%", type_single, frame::err_type_mismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(c.text, c.type_code), c.error);
  }
}

// The flags follow the spelling: "12" is whole, "12." and "12E0" are not, though the value is the
// same. 32768 is one too many for whole_16, 2147483648 for whole_32. A blank may stand before a
// suffix, and both count in stop.
TEST_P(NumberReader, SuffixesAndWholeNumberFacts) {
  const FactsCase cases[] = {
      {"12%", 12.0, true, true, 3},
      {"12 %", 12.0, true, true, 4},
      {"12", 12.0, true, true, 2},
      {"-32768%", -32768.0, true, true, 7},
      {"32768", 32768.0, false, true, 5},
      {"40000&", 40000.0, false, true, 6},
      {"2147483647&", 2147483647.0, false, true, 11},
      {"-2147483648&", -2147483648.0, false, true, 12},
      {"2147483648", 2147483648.0, false, false, 10},
      {"00000000000000000000012%", 12.0, true, true, 24},
      {"1.5!", 1.5, false, false, 4},
      {"1.5#", 1.5, false, false, 4},
      {"1.5 !", 1.5, false, false, 5},
      {"12.", 12.0, false, false, 3},
      {"12E0", 12.0, false, false, 4},
      {"", 0.0, false, false, 0},
  };
  for (const auto& c : cases) expect_facts(c);
}

// Without a letter the radix is octal, so "&17" is 8 + 7 = 15. FFFF folds to 65535 - 65536 = -1
// unless the suffix & keeps it at 65535, and a written minus negates without folding: "&H-FFFF" is
// -65535. FFFFFFFF folds to -1 too but sets neither flag, and with & it is an error.
TEST_P(NumberReader, RadixForms) {
  const FactsCase cases[] = {
      {"&H10", 16.0, true, true, 4},
      {"&h1f", 31.0, true, true, 4},
      {"&O17", 15.0, true, true, 4},
      {"&o17", 15.0, true, true, 4},
      {"&17", 15.0, true, true, 3},
      {"&-5", -5.0, true, true, 3},
      {"&HFFFF", -1.0, true, true, 6},
      {"&HFFFF&", 65535.0, false, true, 7},
      {"&HFFFF%", -1.0, true, true, 7},
      {"&HFFFF#", -1.0, true, true, 7},
      {"&H8000", -32768.0, true, true, 6},
      {"&H10000", 65536.0, false, true, 7},
      {"&HFFFFFFFF", -1.0, false, false, 10},
      {"&H80000000", -2147483648.0, false, false, 10},
      {"&H-80000000&", -2147483648.0, false, true, 12},
      {"&H7FFFFFFF&", 2147483647.0, false, true, 11},
      {"&H-1", -1.0, true, true, 4},
      {"&H+1", 1.0, true, true, 4},
      {"&H-8000%", -32768.0, true, true, 8},
      {"&H-FFFF", -65535.0, false, true, 7},
      {"&O37777777777", -1.0, false, false, 13},
      {"&H00000000001", 1.0, true, true, 13},
      {"&H", 0.0, true, true, 2},
      {"&", 0.0, true, true, 1},
      {"  &H10", 16.0, true, true, 6},
      // No blanks inside, and digits of the radix only.
      {"&H 1", 0.0, true, true, 2},
      {"&O78", 7.0, true, true, 3},
      {"&H1G", 1.0, true, true, 3},
      {"&x", 0.0, true, true, 1},
      {"&H10 %", 16.0, true, true, 4},
  };
  for (const auto& c : cases) expect_facts(c);
}

struct StopCase {
  std::string_view text;
  double value;
  std::size_t stop;
};

// In "1E+-3" the first sign is taken and the second is not, so stop is 3 and the exponent counts
// as 0. "12 x" stops at 3 because the blank after the digits is taken as well.
TEST_P(NumberReader, StopsAtTheFirstCharacterNotTaken) {
  const StopCase cases[] = {
      {"1.2.3", 1.2, 3},     {"--5", 0.0, 1},   {"+-5", 0.0, 1},   {"1-2", 1.0, 1},
      {"1E5E3", 1e5, 3},     {"1E5.3", 1e5, 3}, {"1E+-3", 1.0, 3}, {"12x", 12.0, 2},
      {"12 x", 12.0, 3},     {"12,3", 12.0, 2}, {"abc", 0.0, 0},   {"1E.5", 1.0, 2},
      {"-12.5  ", -12.5, 7}, {"12%3", 12.0, 3}, {"1!!", 1.0, 2},   {"5\r", 5.0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ScannedNumber n = scan(c.text);
    // The value keeps double precision even under type_single: 1.2 narrowed to a single and
    // widened again would not equal 1.2.
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ(n.stop, c.stop);
  }
}

TEST_P(NumberReader, ReadsFromTheGivenStartAndSkipsOnlyBlanksTabsAndLineFeedsFirst) {
  // From index 2 the scan passes the white space at 2 to 5, reads 25 at 6 and 7 and stops on the
  // comma at 8. The stop counts from the start of the text, not from the given start.
  const ScannedNumber n = scan("1, \t\n 25,3", type_single, 2);
  EXPECT_EQ(n.value, 25.0);
  EXPECT_EQ(n.stop, 8u);
  const ScannedNumber radix = scan("\n\t &H10", type_single);
  EXPECT_EQ(radix.value, 16.0);
}

TEST_P(NumberReader, OtherTypeCodesLeaveTheSingleAlone) {
  // 1E300 is far beyond the largest single, about 3.4E38, yet no overflow is raised, since this
  // type code asks for the double alone.
  const ScannedNumber n = scan("1E300", type_double);
  EXPECT_EQ(n.value, 1e300);
  EXPECT_EQ(platform::bit_cast<std::uint32_t>(n.single), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, NumberReader,
                         ::testing::Values(ArithmeticPath::hardware, ArithmeticPath::software),
                         [](const auto& info) {
                           // The path's name ends the test's name, so a failure shows which
                           // arithmetic gave it.
                           return info.param == ArithmeticPath::hardware ? "hardware" : "software";
                         });

}  // namespace
}  // namespace console
