// Entry point of the window module.
#include "frontends/front_end_module.h"
#include "frontends/window/front_end.h"

extern "C" KALDREN_MODULE_EXPORT platform::FrontEnd* kaldren_make_front_end(
    std::string* error) noexcept {
  return frontends::hand_over(frontends::make_window_front_end(*error));
}
