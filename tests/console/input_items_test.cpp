/*
 * Feeds read_items tables of input lines and checks its three outcomes: accepted with values,
 * refused with none, or a runtime error caught by the trap. The fixture's read returns the result
 * and leaves the error number in a member, where -1 means that nothing was raised.
 */
#include "console/input_items.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/number_reader.h"
#include "support/test_machine.h"

namespace console {
namespace {

constexpr std::array<std::uint8_t, 1> one_single{type_single};
constexpr std::array<std::uint8_t, 2> two_singles{type_single, type_single};

class InputItems : public ::testing::Test {
 protected:
  ItemsResult read(std::string_view line, std::span<const std::uint8_t> codes) {
    // Declared outside the lambda so that there is still a default result to return when
    // read_items raises an error before assigning it.
    ItemsResult result;
    error = test_support::trapped_error(machine.frame,
                                        [&] { result = read_items(machine.frame, line, codes); });
    return result;
  }

  test_support::TestMachine machine;
  int error = -1;
};

struct AcceptedCase {
  std::string_view line;
  std::span<const std::uint8_t> codes;
  std::vector<float> values;
};

// Blanks inside a number are skipped, so "1 4 2 8" is 1428. An item without digits counts as zero,
// which is why "," fills two items.
TEST_F(InputItems, AcceptsALineOfExactlyTheListedItems) {
  const AcceptedCase cases[] = {
      {"1428", one_single, {1428.0f}},
      {"1 4 2 8", one_single, {1428.0f}},
      {"-12.5 ", one_single, {-12.5f}},
      {"  -12.5  ", one_single, {-12.5f}},
      {"", one_single, {0.0f}},
      {"   ", one_single, {0.0f}},
      {".", one_single, {0.0f}},
      {"-", one_single, {0.0f}},
      {"E5", one_single, {0.0f}},
      {"12\t\n", one_single, {12.0f}},
      {"12\r", one_single, {12.0f}},
      {"&H10", one_single, {16.0f}},
      {"&HFFFF&", one_single, {65535.0f}},
      {"12%", one_single, {12.0f}},
      {"1.5 #", one_single, {1.5f}},
      {"1,2", two_singles, {1.0f, 2.0f}},
      {" 1 , \t2 ", two_singles, {1.0f, 2.0f}},
      {",", two_singles, {0.0f, 0.0f}},
      {"&H10,-3E1", two_singles, {16.0f, -30.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ItemsResult r = read(c.line, c.codes);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(r.status, ItemsResult::accepted);
    // Exact comparison works because the listed values, such as -12.5 and 65535, are all exact in
    // a single.
    EXPECT_EQ(r.values, c.values);
  }
}

struct RefusedCase {
  std::string_view line;
  std::span<const std::uint8_t> codes;
};

// A blank does not separate items: "1 2" is still one number when two are wanted. A carriage
// return is refused after &H10, though the accepted table allows it after 12.
TEST_F(InputItems, RefusesALineThatDoesNotEndWhereTheItemsDo) {
  const RefusedCase cases[] = {
      {"abc", one_single},    {"12x", one_single},  {"12,", one_single},   {"1,2", one_single},
      {"1.2.3", one_single},  {"--5", one_single},  {"12 3x", one_single}, {"&H 1", one_single},
      {"&H10\r", one_single}, {"1", two_singles},   {"1 2", two_singles},  {"1,2,", two_singles},
      {"1,2,3", two_singles}, {"1;2", two_singles}, {"1,x", two_singles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ItemsResult r = read(c.line, c.codes);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(r.status, ItemsResult::refused);
    // Nothing is handed over even when an earlier item was good, as the 1 in "1,x".
    EXPECT_TRUE(r.values.empty());
  }
}

struct ErrorCase {
  std::string_view line;
  int error;
};

// 3.40282357E38 lies just past halfway between the largest single, about 3.40282347E38, and 2^128,
// so rounding overflows. With %, a fraction or a value above 32767 is a type mismatch.
TEST_F(InputItems, NumberReaderErrorsArriveThroughTheTrap) {
  const ErrorCase cases[] = {
      {"1E39", frame::err_overflow},
      {"3.40282357E38", frame::err_overflow},
      {"1.5%", frame::err_type_mismatch},
      {"40000%", frame::err_type_mismatch},
      // The error comes from the item that has it, even before a later refusal.
      {"1, 1E39, x", frame::err_overflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The comma picks the item list. "1, 1E39, x" is read for two singles, so the overflow in the
    // second comes before the surplus third could be refused.
    read(c.line, c.line.find(',') == std::string_view::npos
                     ? std::span<const std::uint8_t>(one_single)
                     : std::span<const std::uint8_t>(two_singles));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace console
