/*
 * Readies a POSIX process's standard descriptors and signal handling, and copies its environment
 * into strings for lookup by name.
 */
#include "platform/host_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace platform {

void prepare_host_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Lowest free number first: fd itself.
    const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> host_environment() {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

// The result points into an entry of environment, so it lasts only while that vector is unchanged.
// For "PATH", "PATHS=x" fails because index 4 holds 'S', not '='.
const char* environment_value(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment)
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
      return entry.c_str() + name.size() + 1;
  return nullptr;
}

}  // namespace platform
