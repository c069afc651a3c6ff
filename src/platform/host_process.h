// What the program takes from the process it runs in, on each host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Before anything else: on a POSIX host descriptors 0, 1 and 2 that the
// process was started without are opened on /dev/null, so that no file opened
// later takes their place, and a closed pipe or a file that cannot grow is an
// error of the write, not a signal; on Windows no crash or error dialog ever
// appears.
void prepare_host_process();

// Every NAME=VALUE of the process's environment, in the host's order; UTF-8
// on Windows.
std::vector<std::string> host_environment();

// The value of name in environment, or null. Windows matches names in any
// case, as its own lookup does.
const char* environment_value(const std::vector<std::string>& environment, std::string_view name);

}  // namespace platform
