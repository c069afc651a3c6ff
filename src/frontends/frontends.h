// The front ends: what main includes.
#pragma once

#include <memory>
#include <string>

#include "frontends/headless.h"
#include "frontends/pc_keyboard_map.h"
#include "frontends/snapshot.h"
#include "platform/front_end.h"

namespace frontends {

struct FrontEndChoice {
  std::unique_ptr<platform::FrontEnd> front_end;
  std::string error;  // a one-line message when the requested display is unavailable
};

// KALDREN_DISPLAY = window | terminal | none; unset picks what the session has.
FrontEndChoice choose_front_end(const char* display_setting);

}  // namespace frontends
