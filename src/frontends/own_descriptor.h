// The process's own open descriptors among the paths it is given: a file
// reached through one of them is written at the descriptor, never replaced,
// so that what the shell opened it for (>>, >, <>) holds.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace frontends {

// The descriptor path names, through any symlinks: /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N and the like for this process.
// Whether it is open is not looked at.
std::optional<int> descriptor_named(const std::string& path);

// The standard stream (0, 1 or 2) that the regular file st is, by whatever
// name: one open for writing where there are several.
std::optional<int> standard_stream_that_is(const struct stat& st);

// Whether bytes may be written at fd: nullopt, or why not.
std::optional<std::string> check_descriptor(int fd);

}  // namespace frontends
