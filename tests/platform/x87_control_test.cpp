#include "platform/x87_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace platform {
namespace {

#if defined(__x86_64__) || defined(__i386__)

// Through memory, so that each operation is the x87's own at run time.
long double through(long double v) {
  volatile long double kept = v;
  return kept;
}

// From each way a host may leave the x87, the word held gives the run's
// arithmetic: the 64th bit kept, ties to even, no trap on an invalid result.
TEST(X87Control, IsPutInForceFromWhateverTheHostLeft) {
  const std::uint16_t found = x87_control_in_force();
  const std::uint16_t table[] = {0x027F, 0x007F, 0x0F7F, 0x0B7F, 0x0A7F, 0x0372, 0x0340, 0x137F};
  for (const std::uint16_t start : table) {
    SCOPED_TRACE(testing::Message() << "started at " << std::hex << start);
    load_x87_control(start);
    ASSERT_TRUE(hold_x87_control());
    EXPECT_EQ(x87_control_in_force() & x87_control_fields, x87_control_word & x87_control_fields);
    const long double one = through(1.0L);
    EXPECT_EQ(through(one + 0x1p-63L) - one, 0x1p-63L);
    EXPECT_EQ(through(one + 0x1p-64L), one);  // a tie, to even
    EXPECT_EQ(through(one + 0x1p-66L), one);
    EXPECT_EQ(through(one + 0x3p-65L), one + 0x1p-63L);
    EXPECT_EQ(through(-one - 0x3p-65L), -one - 0x1p-63L);
    EXPECT_TRUE(std::isnan(through(through(0.0L) / through(0.0L))));
  }
  load_x87_control(found);
}

#else

TEST(X87Control, IsNeverHeldWithoutAnX87) {
  EXPECT_FALSE(hold_x87_control());
}

#endif

}  // namespace
}  // namespace platform
