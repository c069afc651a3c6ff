// A loaded front end behind a guard: its libraries (SDL, GLib, chafa,
// libtermkey and what they load) run on the program's thread and may change
// the x87 control word, so loading it and each call into it put the word back
// before the program computes again. Whether the x87 holds the word at all is
// asked at start-up, after the module is loaded, and decides the path there.
#pragma once

#include <memory>
#include <utility>

#include "platform/platform.h"

namespace frontends {

class X87Guard final : public platform::FrontEnd {
 public:
  explicit X87Guard(std::unique_ptr<platform::FrontEnd> inner) : inner_(std::move(inner)) {
    platform::hold_x87_control();
  }

  void present(const platform::VideoAdapter& video) override {
    inner_->present(video);
    platform::hold_x87_control();
  }
  void pump(platform::Keyboard& keyboard, int wait_ms) override {
    inner_->pump(keyboard, wait_ms);
    platform::hold_x87_control();
  }
  void bell() override {
    inner_->bell();
    platform::hold_x87_control();
  }
  bool has_keyboard() const override {
    const bool has = inner_->has_keyboard();
    platform::hold_x87_control();
    return has;
  }

 private:
  std::unique_ptr<platform::FrontEnd> inner_;
};

}  // namespace frontends
