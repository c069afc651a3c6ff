#include "frontends/front_end_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/keyboard.h"
#include "platform/video_adapter.h"

namespace frontends {
namespace {

// Every entry point throws, as a module's code might when memory runs out.
class ThrowingFrontEnd final : public platform::FrontEnd {
 public:
  void present(const platform::VideoAdapter&) override { throw std::runtime_error("present"); }
  void pump(platform::Keyboard&, int) override { throw std::runtime_error("pump"); }
  void bell() override { throw std::runtime_error("bell"); }
  bool has_keyboard() const override { throw std::runtime_error("has_keyboard"); }
};

// A module has a C++ run-time of its own: what it throws must end the process
// inside it, never reach a handler of the program's, not even one for anything.
TEST(ModuleFrontEndDeathTest, NoExceptionLeavesTheModule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::function<void(platform::FrontEnd&)> calls[] = {
      [](platform::FrontEnd& f) {
        platform::VideoAdapter video;
        f.present(video);
      },
      [](platform::FrontEnd& f) {
        platform::Keyboard keyboard;
        f.pump(keyboard, 0);
      },
      [](platform::FrontEnd& f) { f.bell(); },
      [](platform::FrontEnd& f) { (void)f.has_keyboard(); },
  };
  for (const auto& call : calls) {
    EXPECT_DEATH(
        {
          const std::unique_ptr<platform::FrontEnd> front_end(
              hand_over(std::make_unique<ThrowingFrontEnd>()));
          try {
            call(*front_end);
          } catch (...) {
          }
        },
        "terminate called after throwing");
  }
}

}  // namespace
}  // namespace frontends
