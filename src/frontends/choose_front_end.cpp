#include <string_view>

#include "frontends/frontends.h"

namespace frontends {

FrontEndChoice choose_front_end(const char* display_setting) {
  const std::string_view setting = display_setting != nullptr ? display_setting : "";
  if (setting.empty() || setting == "none") return {std::make_unique<HeadlessFrontEnd>(), {}};
  if (setting == "window" || setting == "terminal")
    return {nullptr, "kaldren: the " + std::string(setting) + " display is not available in this build"};
  return {nullptr, "kaldren: unknown KALDREN_DISPLAY '" + std::string(setting) +
                       "' (use window, terminal or none)"};
}

}  // namespace frontends
