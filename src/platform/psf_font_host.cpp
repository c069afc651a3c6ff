/*
 * Finds and opens the console font through POSIX calls, accepting only regular files. A descriptor
 * from open_font_file belongs to the caller, who closes it with close_font_file unless something
 * else, such as zlib, has taken it over.
 */
#include "platform/psf_font_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/psf_font.h"

namespace platform {

namespace {

std::string not_a_file(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file";
}

}  // namespace

int open_font_file(const std::string& path, std::string& reason) {
  struct stat st {};
  // Looked at before opening, since merely opening a device can act on it. When stat itself fails,
  // open below supplies the reason.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    reason = not_a_file(st);
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = "cannot open file (" + std::generic_category().message(errno) + ")";
    return -1;
  }
  // Checked again on the descriptor, as the path may have come to name something else since stat.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = not_a_file(st);
    close(fd);
    return -1;
  }
  return fd;
}

void close_font_file(int fd) {
  close(fd);
}

bool font_file_exists(const std::string& path) {
  // stat, not std::filesystem, which would bring the C++ locales with it.
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

const char* font_install_hint() {
  return "install console-data or set KALDREN_FONT";
}

std::vector<std::string> default_font_paths() {
  return {
      "/usr/share/consolefonts/default8x9.psf.gz",
      "/usr/share/kbd/consolefonts/default8x9.psf.gz",
      "/usr/lib/kbd/consolefonts/default8x9.psf.gz",
  };
}

}  // namespace platform
