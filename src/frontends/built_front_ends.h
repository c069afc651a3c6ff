// The front ends this build has: a build may leave out the window or the
// terminal when their libraries are missing.
#pragma once

#include <string>
#include <string_view>

namespace frontends {

// False only for a front end this build left out.
bool front_end_built(std::string_view display_setting);

// The one-line message for asking for a front end that was left out.
std::string missing_front_end_message(std::string_view display_setting);

}  // namespace frontends
