#pragma once

#include "platform/front_end.h"

namespace frontends {

// Shows nothing and has no keys of its own.
class HeadlessFrontEnd final : public platform::FrontEnd {
 public:
  void present(const platform::VideoAdapter&) override {}
  void pump(platform::Keyboard&, int) override {}
  void bell() override {}
  bool has_keyboard() const override { return false; }
};

}  // namespace frontends
