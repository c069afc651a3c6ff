/*
 * Puts a front end that disturbs the x87 control word in every call behind the guard, and checks
 * after each forwarded call that the control fields again match the program's own word.
 */
#include "frontends/x87_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace {

// A front end whose library leaves the x87 at 53 bits in whatever it is asked.
class Careless final : public platform::FrontEnd {
 public:
  void present(const platform::VideoAdapter&) override { leave(); }
  void pump(platform::Keyboard&, int) override { leave(); }
  void bell() override { leave(); }
  bool has_keyboard() const override {
    leave();
    return true;
  }

 private:
  static void leave() { platform::load_x87_control(0x027F); }
};

TEST(X87Guard, PutsTheControlWordBackAfterEachCall) {
  // A false return means there is no control word to test, so the test skips.
  if (!platform::hold_x87_control()) GTEST_SKIP() << "no x87";
  platform::Pc pc;
  frontends::X87Guard guard(std::make_unique<Careless>());
  const std::pair<const char*, std::function<void()>> table[] = {
      {"present", [&] { guard.present(pc.video); }},
      {"pump", [&] { guard.pump(pc.keyboard, 0); }},
      {"bell", [&] { guard.bell(); }},
      {"has_keyboard", [&] { EXPECT_TRUE(guard.has_keyboard()); }},
  };
  for (const auto& [call, make] : table) {
    make();
    // Both sides are masked, so bits outside the control fields cannot fail the comparison.
    EXPECT_EQ(platform::x87_control_in_force() & platform::x87_control_fields,
              platform::x87_control_word & platform::x87_control_fields)
        << call;
  }
}

}  // namespace
