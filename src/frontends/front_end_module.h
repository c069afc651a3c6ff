// The window and the terminal live in modules beside the program, loaded only
// when chosen; each exports one factory of this shape.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

#ifdef _WIN32
#define KALDREN_MODULE_EXPORT __declspec(dllexport)
#else
#define KALDREN_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace frontends {

// Null with a one-line error when the module or its display is unavailable.
using FrontEndFactory = platform::FrontEnd* (*)(std::string* error) noexcept;

// A module may carry a C++ run-time of its own (cmake/static_runtime.cmake),
// so no exception may leave it: the program's unwinder and handlers would
// meet one that theirs never raised. Its front end is handed over behind
// entry points that let none out; one that tries ends the process there, as
// it would have uncaught in the program.
class ModuleFrontEnd final : public platform::FrontEnd {
 public:
  explicit ModuleFrontEnd(std::unique_ptr<platform::FrontEnd> inner) : inner_(std::move(inner)) {}
  void present(const platform::VideoAdapter& video) noexcept override { inner_->present(video); }
  void pump(platform::Keyboard& keyboard, int wait_ms) noexcept override {
    inner_->pump(keyboard, wait_ms);
  }
  void bell() noexcept override { inner_->bell(); }
  bool has_keyboard() const noexcept override { return inner_->has_keyboard(); }

 private:
  std::unique_ptr<platform::FrontEnd> inner_;
};

// What a module's factory returns (noexcept itself): null as made, or the
// front end behind those entry points.
inline platform::FrontEnd* hand_over(std::unique_ptr<platform::FrontEnd> front_end) {
  return front_end ? new ModuleFrontEnd(std::move(front_end)) : nullptr;
}

// The module kaldren-NAME.so (kaldren-NAME.dll on Windows), named without its suffix.
std::unique_ptr<platform::FrontEnd> load_front_end(const char* name, std::string& error);

}  // namespace frontends
