// The hardware path from a host that started its x87 otherwise (53 or 24 bits,
// another rounding, faults unmasked): the frame's floating-point set-up puts
// the control word in force, and sine and cosine give the stored bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "figure/sine_cosine.h"
#include "frame/host_startup.h"
#include "support/test_machine.h"

namespace {

using platform::ArithmeticPath;
using platform::Extended;

constexpr Extended bits(std::uint16_t se, std::uint64_t m) {
  return {m, se};
}

struct Stored {
  Extended x, sine, cosine;
};

// From the stored table of sine_cosine_reference_test.cpp.
constexpr Stored kStored[] = {
    {bits(0xC000, 0xC9205C0000000000ull), bits(0x3FF5, 0x840AED7E04E2E44Cull),
     bits(0xBFFE, 0xFFFFF77C972F9719ull)},  // -3.1426
    {bits(0x3FFE, 0xB333330000000000ull), bits(0x3FFE, 0xA4EB732307DD3B29ull),
     bits(0x3FFE, 0xC3CCB2B5F8D06AC5ull)},  // 0.7
    {bits(0xC00A, 0x8C3D100000000000ull), bits(0xBFFE, 0xA8A88C14F2FADF7Dull),
     bits(0x3FFE, 0xC096AAFFACBBF09Eull)},  // -2243.82
    {bits(0x401C, 0xEE6B280000000000ull), bits(0x3FFE, 0x8BBC65740F7ED654ull),
     bits(0x3FFE, 0xD67FC639BBA6FBE6ull)},  // 1e+09
};

// The host's x87 as the test found it, given back afterwards.
class X87Start : public testing::Test {
 protected:
  void SetUp() override {
    if (!platform::hardware_extended_available()) GTEST_SKIP() << "no x87 long double";
    found_ = platform::x87_control_in_force();
  }
  void TearDown() override {
    if (platform::hardware_extended_available()) platform::load_x87_control(found_);
  }

 private:
  std::uint16_t found_ = 0;
};

TEST_F(X87Start, TheSetUpPutsTheControlWordInForce) {
  const std::uint16_t table[] = {
      0x027F,  // 53-bit significand, as some C run-times start
      0x007F,  // 24-bit
      0x0B7F,  // 64-bit, rounding toward zero
      0x0A7F,  // 64-bit, rounding up
      0x0372,  // invalid operation, zero divide and overflow unmasked
  };
  for (const std::uint16_t start : table) {
    SCOPED_TRACE(testing::Message() << "started at " << std::hex << start);
    test_support::TestMachine m;
    m.redirect(true, true);
    platform::load_x87_control(start);
    frame::floating_point_setup(m.frame);
    ASSERT_EQ(m.frame.host.fpu.path, ArithmeticPath::hardware);
    EXPECT_EQ(platform::x87_control_in_force() & platform::x87_control_fields,
              platform::x87_control_word & platform::x87_control_fields);
    for (const Stored& s : kStored) {
      SCOPED_TRACE(testing::Message() << std::hex << s.x.sign_exponent << ":" << s.x.significand);
      const figure::SineCosine both = figure::sine_cosine(m.frame.host.fpu, s.x);
      EXPECT_EQ(both.sine, s.sine);
      EXPECT_EQ(both.cosine, s.cosine);
    }
  }
}

}  // namespace
