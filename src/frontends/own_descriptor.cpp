/*
 * Tells whether a path, or a file's status, refers to a descriptor this process holds, and whether
 * that descriptor takes writes. A path is matched by its spelling, as given and then with its
 * folder resolved, before one symlink is followed and the new name tried in turn. A file under an
 * ordinary name is compared by device and inode with the standard streams instead.
 */
#include "frontends/own_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

namespace frontends {

namespace {

// A descriptor number as the system spells it in /proc: no sign, no leading zero.
std::optional<int> number(std::string_view text) {
  // At most nine digits, so n stays below 1,000,000,000 and cannot overflow an int; "0" passes,
  // "01" does not.
  if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == '0'))
    return std::nullopt;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<int> after(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  return number(name.substr(prefix.size()));
}

std::optional<int> descriptor_in(std::string_view name) {
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"})
    if (const auto fd = after(name, folder)) return fd;
  // What those become once their links are followed.
  const std::string own = "/proc/" + std::to_string(getpid()) + "/";
  if (!name.starts_with(own)) return std::nullopt;
  name.remove_prefix(own.size());
  // A numeric thread step is cut away: task/77/fd/1 becomes fd/1.
  if (name.starts_with("task/")) {
    const auto slash = name.find('/', 5);
    if (slash == std::string_view::npos || !number(name.substr(5, slash - 5))) return std::nullopt;
    name.remove_prefix(slash + 1);
  }
  return after(name, "fd/");
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// name with its folder's links followed: ../proc/self/fd/1 and /dev/fd/1
// both end in /proc/PID/fd/1.
std::string in_real_folder(const std::string& name) {
  const auto slash = name.find_last_of('/');
  // Only the folder is resolved: following the last part too would pass through the descriptor to
  // the file behind it and lose the number.
  char* real = realpath(folder_of(name).c_str(), nullptr);
  if (real == nullptr) return name;
  std::string whole = real;
  std::free(real);
  return whole + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

std::string descriptor_text(int fd) {
  switch (fd) {
    case 0:
      return "standard input";
    case 1:
      return "standard output";
    case 2:
      return "standard error";
    default:
      return "descriptor " + std::to_string(fd);
  }
}

bool open_for_writing(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  // An O_PATH descriptor only marks a place in the file system and cannot be written, whatever its
  // access mode reads as.
  if (flags < 0 || (flags & O_PATH) != 0) return false;
  return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

}  // namespace

std::optional<int> descriptor_named(const std::string& path) {
  std::string name = path;
  // The limit ends a loop of symlinks. Both spellings are tried before readlink, which would step
  // past the descriptor's name.
  for (int hops = 0; hops <= 40; ++hops) {
    if (const auto fd = descriptor_in(name)) return fd;
    if (const auto fd = descriptor_in(in_real_folder(name))) return fd;
    char link[PATH_MAX];
    const ssize_t n = readlink(name.c_str(), link, sizeof link - 1);
    if (n <= 0) return std::nullopt;
    const std::string to(link, static_cast<std::size_t>(n));
    // A relative target counts from the folder holding the link, not from the working directory.
    name = to.front() == '/' ? to : folder_of(name) + "/" + to;
  }
  return std::nullopt;
}

std::optional<int> standard_stream_that_is(const struct stat& st) {
  std::optional<int> found;
  // Output comes first: a file that is both standard input, read only, and standard output, open
  // for writing, gives 1. A match not open for writing is kept only as the fallback.
  for (const int fd : {1, 2, 0}) {
    struct stat stream {};
    if (fstat(fd, &stream) != 0 || !S_ISREG(stream.st_mode) || stream.st_dev != st.st_dev ||
        stream.st_ino != st.st_ino)
      continue;
    if (open_for_writing(fd)) return fd;
    if (!found) found = fd;
  }
  return found;
}

std::optional<std::string> check_descriptor(int fd) {
  if (fcntl(fd, F_GETFL) < 0) return descriptor_text(fd) + " is not open";
  if (!open_for_writing(fd)) return descriptor_text(fd) + " is not open for writing";
  return std::nullopt;
}

}  // namespace frontends
