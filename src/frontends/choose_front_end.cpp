#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "frontends/built_front_ends.h"
#include "frontends/front_end_module.h"
#include "frontends/frontends.h"
#include "platform/platform.h"

namespace frontends {

namespace {

bool graphical_session() {
#if defined(__APPLE__) || defined(_WIN32)
  return true;
#else
  auto set = [](const char* name) {
    // A variable set to an empty string counts as unset.
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

bool controlling_terminal() {
#ifdef _WIN32
  return false;  // the terminal front end is not built there
#else
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
#endif
}

}  // namespace

FrontEndChoice choose_front_end(const char* display_setting) {
  const std::string_view setting = display_setting != nullptr ? display_setting : "";
  FrontEndChoice choice;
  if (!front_end_built(setting)) {
    choice.error = missing_front_end_message(setting);
    return choice;
  }
  if (setting == "none") {
    choice.front_end = std::make_unique<HeadlessFrontEnd>();
  } else if (setting == "window") {
    choice.front_end = load_front_end("kaldren-window", choice.error);
  } else if (setting == "terminal") {
    choice.front_end = load_front_end("kaldren-terminal", choice.error);
  } else if (setting.empty()) {
    // What the session has: a desktop, else the terminal we were started from, else nothing.
    std::string ignored, terminal_error;
    if (graphical_session()) choice.front_end = load_front_end("kaldren-window", ignored);
    if (!choice.front_end && controlling_terminal())
      choice.front_end = load_front_end("kaldren-terminal", terminal_error);
    // Started from a terminal that cannot be used (TERM=dumb): say so rather
    // than run unseen.
    if (!choice.front_end && !terminal_error.empty() && isatty(STDOUT_FILENO) == 1)
      choice.error = terminal_error;
    else if (!choice.front_end)
      choice.front_end = std::make_unique<HeadlessFrontEnd>();
  } else {
    choice.error = "kaldren: unknown KALDREN_DISPLAY '" + platform::setting_text(setting) +
                   "' (use window, terminal or none)";
  }
  return choice;
}

}  // namespace frontends
