#include "frontends/window/host_events.h"

#include <SDL_syswm.h>

#if defined(__unix__)
#include <poll.h>
#endif

namespace frontends {

HostEvents::HostEvents(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(__unix__)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
    display_fd_ = ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
}

void HostEvents::wait(int timeout_ms) {
#if defined(__unix__)
  if (display_fd_ >= 0) {
    // Reads what the connection holds already; only then is its socket a
    // sign of what is still to come.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    pollfd fd{display_fd_, POLLIN, 0};
    ::poll(&fd, 1, timeout_ms);  // a signal (SIGTERM) ends it early, as an event would
    return;
  }
#endif
  SDL_WaitEventTimeout(nullptr, timeout_ms);  // leaves the event in the queue
}

}  // namespace frontends
