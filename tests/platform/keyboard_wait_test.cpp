// How long the stand-in keyboard lets the front end wait while a program polls.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

// Records each pump's wait; types a key during the pump it is told to.
class WaitingFrontEnd final : public FrontEnd {
 public:
  std::vector<int> waits;
  std::optional<std::size_t> key_at_pump;

  void present(const VideoAdapter&) override {}
  void pump(Keyboard& keyboard, int wait_ms) override {
    if (key_at_pump == waits.size()) push_keystroke(keyboard, {'7', 0x08});
    waits.push_back(wait_ms);
  }
  void bell() override {}
  bool has_keyboard() const override { return true; }
};

TEST(KeyboardWaits, AnIdlePollLoopSoonWaitsForHostEventsAndAKeyEndsTheWait) {
  WaitingFrontEnd front_end;
  Keyboard keyboard;
  keyboard.front_end = &front_end;
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(keystroke_waiting(keyboard));
  ASSERT_EQ(front_end.waits.size(), 100u);
  EXPECT_EQ(front_end.waits.front(), 0) << "a program's first polls answered at once";
  // Waiting at most 20 times a second, the front end waking early for any event.
  EXPECT_GE(front_end.waits.back(), 50);

  // The key typed during a wait is there when that poll returns; the next
  // empty polls are answered at once again.
  front_end.key_at_pump = front_end.waits.size();
  EXPECT_TRUE(keystroke_waiting(keyboard));
  Keystroke key;
  ASSERT_TRUE(take_keystroke(keyboard, key));
  EXPECT_EQ(key, (Keystroke{'7', 0x08}));
  EXPECT_FALSE(keystroke_waiting(keyboard));
  EXPECT_EQ(front_end.waits.back(), 0);

  // Waiting for a key waits as long, pump after pump.
  front_end.key_at_pump = front_end.waits.size() + 3;
  ASSERT_TRUE(take_keystroke(keyboard, key));
  for (std::size_t i = front_end.waits.size() - 4; i < front_end.waits.size(); ++i)
    EXPECT_GE(front_end.waits[i], 50);
}

}  // namespace
}  // namespace platform
