/*
 * No console events are queued here, so no event counts as one.
 */
#include "frontends/window/host_console.h"

namespace frontends {

HostConsole::HostConsole() = default;
HostConsole::~HostConsole() = default;

bool HostConsole::is_break(const SDL_Event&) {
  return false;
}

}  // namespace frontends
