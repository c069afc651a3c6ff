// One whole run on a stand-in PC: the slots filled, the program entered.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace figure {

struct RunHooks {
  // Called with the screen as it stands at the end, before the display restore.
  std::function<void(const platform::VideoAdapter&)> before_display_restore;
};

// Returns the process exit code.
int run_program(platform::Pc& pc, const RunHooks& hooks = {});

}  // namespace figure
