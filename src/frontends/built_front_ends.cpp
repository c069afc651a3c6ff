/*
 * Turns the build's KALDREN_HAS_ macros into one table, which answers whether a named front end
 * was compiled in and supplies the choices listed in the error message.
 */
#include "frontends/built_front_ends.h"

#include <array>

namespace frontends {

namespace {

struct Built {
  std::string_view name;
  bool built;
};

#ifdef KALDREN_HAS_WINDOW
constexpr bool kWindow = true;
#else
constexpr bool kWindow = false;
#endif
#ifdef KALDREN_HAS_TERMINAL
constexpr bool kTerminal = true;
#else
constexpr bool kTerminal = false;
#endif

constexpr std::array<Built, 3> kFrontEnds = {
    {{"window", kWindow}, {"terminal", kTerminal}, {"none", true}}};

}  // namespace

bool front_end_built(std::string_view display_setting) {
  for (const Built& f : kFrontEnds)
    if (f.name == display_setting) return f.built;
  // Unknown names and the empty string pass, leaving choose_front_end to judge them.
  return true;
}

std::string missing_front_end_message(std::string_view display_setting) {
  std::string choices;
  for (const Built& f : kFrontEnds) {
    if (!f.built) continue;
    // Without the window, this gives "terminal or none"; without both, just "none".
    if (!choices.empty()) choices += f.name == "none" ? " or " : ", ";
    choices += f.name;
  }
  return "kaldren: this build has no " + std::string(display_setting) +
         " front end (KALDREN_DISPLAY=" + choices + ")";
}

}  // namespace frontends
