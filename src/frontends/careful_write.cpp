#include "frontends/careful_write.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontends/own_descriptor.h"

namespace frontends {

namespace {

enum class Kind : std::uint8_t { new_file, regular_file, in_place, descriptor };

struct Target {
  Kind kind = Kind::new_file;
  std::string path;  // where the bytes go: the end of any symlinks for a file
  struct stat status {};
  int descriptor = -1;  // one of our own, for Kind::descriptor
};

Target at_descriptor(int fd, const std::string& path) {
  Target t;
  t.kind = Kind::descriptor;
  t.path = path;
  t.descriptor = fd;
  return t;
}

std::string reason(int error) {
  return std::strerror(error);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a chain of symlinks ends at, which does not exist yet. appeared:
// something was made on the way since stat said nothing was there (a
// concurrent snapshot), so that a second look sees what it is.
std::optional<std::string> end_of_links(std::string name, std::string& error, bool& appeared) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) {
      if (errno == ENOENT) return name;
      error = reason(errno);
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) {
      appeared = true;
      error = reason(EEXIST);
      return std::nullopt;
    }
    if (hops == 40) {
      error = reason(ELOOP);
      return std::nullopt;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(name.c_str(), link, sizeof link - 1);
    if (n < 0) {
      error = reason(errno);
      return std::nullopt;
    }
    const std::string to(link, static_cast<std::size_t>(n));
    name = !to.empty() && to.front() == '/' ? to : folder_of(name) + "/" + to;
  }
}

// What stands at path now.
std::optional<Target> look_at_target(const std::string& path, std::string& error, bool& appeared) {
  if (const auto fd = descriptor_named(path)) return at_descriptor(*fd, path);
  Target t;
  if (stat(path.c_str(), &t.status) == 0) {
    if (S_ISREG(t.status.st_mode)) {
      if (const auto fd = standard_stream_that_is(t.status)) return at_descriptor(*fd, path);
      char* real = realpath(path.c_str(), nullptr);
      if (real == nullptr) {
        error = reason(errno);
        return std::nullopt;
      }
      t.kind = Kind::regular_file;
      t.path = real;
      std::free(real);
      return t;
    }
    if (S_ISCHR(t.status.st_mode) || S_ISFIFO(t.status.st_mode) || S_ISSOCK(t.status.st_mode)) {
      // The path itself: /dev/stdout and /proc/self/fd/N open what they stand for.
      t.kind = Kind::in_place;
      t.path = path;
      return t;
    }
    error = S_ISDIR(t.status.st_mode) ? "it is a folder" : "it is a block device, not a file";
    return std::nullopt;
  }
  if (errno != ENOENT) {
    error = reason(errno);
    return std::nullopt;
  }
  const auto name = end_of_links(path, error, appeared);
  if (!name) return std::nullopt;
  struct stat folder {};
  if (stat(folder_of(*name).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    error = reason(folder.st_mode != 0 ? ENOTDIR : errno);
    return std::nullopt;
  }
  t.path = *name;
  return t;
}

std::optional<Target> find_target(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "empty file name";
    return std::nullopt;
  }
  for (int look = 0; look < 3; ++look) {
    bool appeared = false;
    auto target = look_at_target(path, error, appeared);
    if (!appeared) return target;
  }
  return std::nullopt;
}

// Termination signals wait while a temporary file exists, so that none is
// left behind; they are delivered as soon as it is renamed or removed.
class TerminationHeld {
 public:
  TerminationHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~TerminationHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t saved_;
};

// A fresh hidden name beside the target; the umask applies as to any new file.
int create_temporary(const std::string& folder, std::string& name) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "/.kaldren-snapshot-";
    for (int i = 0; i < 8; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      name.push_back(letters[(seed >> 33) % (sizeof letters - 1)]);
    }
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes, int& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A descriptor of ours that someone made non-blocking: wait as a blocking one would.
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The replaced file's owner where we may give it, then its mode (after the
// owner: a change of owner clears the set-id bits).
bool take_over_attributes(int fd, const struct stat& old, int& error) {
  struct stat mine {};
  if (fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (fstat(fd, &mine) != 0) {
    error = errno;
    return false;
  }
  // Set-id bits only for the owner and group they were set for.
  const bool same_owner = mine.st_uid == old.st_uid && mine.st_gid == old.st_gid;
  if (fchmod(fd, old.st_mode & (same_owner ? 07777 : 01777)) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// Renames without replacing anything; EEXIST when the name is taken.
int rename_new(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  return errno;
}

void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

enum class Placed : std::uint8_t { done, taken, failed };

// The temporary file, filled, flushed and given the old file's attributes,
// renamed to path: over the old file when there is one, else only where
// nothing stands.
Placed place_through_temporary(const std::string& path, const struct stat* old,
                               std::span<const std::uint8_t> bytes, std::string& error) {
  const TerminationHeld held;
  const std::string folder = folder_of(path);
  std::string temp;
  const int fd = create_temporary(folder, temp);
  if (fd < 0) {
    error = reason(errno);
    return Placed::failed;
  }
  int e = 0;
  bool ok = (old == nullptr || take_over_attributes(fd, *old, e)) && write_all(fd, bytes, e);
  if (ok && fsync(fd) != 0) ok = false, e = errno;
  if (close(fd) != 0 && ok) ok = false, e = errno;
  Placed placed = Placed::done;
  if (ok) {
    if (old != nullptr) {
      if (std::rename(temp.c_str(), path.c_str()) != 0) ok = false, e = errno;
    } else if (const int r = rename_new(temp, path); r != 0) {
      ok = false, e = r;
      if (r == EEXIST) placed = Placed::taken;
    }
  }
  if (!ok) {
    unlink(temp.c_str());
    error = reason(e);
    return placed == Placed::taken ? Placed::taken : Placed::failed;
  }
  sync_folder(folder);
  return Placed::done;
}

std::optional<std::string> write_to_socket(const std::string& path,
                                           std::span<const std::uint8_t> bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::string("socket name too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reason(errno);
  std::optional<std::string> failure;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failure = reason(errno);
  } else {
    for (std::size_t done = 0; done < bytes.size() && !failure;) {
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = reason(errno);
      if (n > 0) done += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  return failure;
}

// Straight into the device or FIFO, which stays what it is.
std::optional<std::string> write_in_place(const Target& t, std::span<const std::uint8_t> bytes) {
  if (S_ISSOCK(t.status.st_mode)) return write_to_socket(t.path, bytes);
  // Not blocking on the open: a FIFO nobody reads, a line without carrier.
  const int fd = open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(t.status.st_mode)) return std::string("nobody reads the FIFO");
    return reason(errno);
  }
  std::optional<std::string> failure;
  struct stat now {};
  int e = 0;
  if (fstat(fd, &now) != 0 || !(S_ISCHR(now.st_mode) || S_ISFIFO(now.st_mode))) {
    failure = "it changed while being written";
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
             !write_all(fd, bytes, e)) {
    failure = reason(e != 0 ? e : errno);
  }
  if (close(fd) != 0 && !failure && errno != EINTR) failure = reason(errno);
  return failure;
}

bool is_one_of_my_groups(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Without root a file is replaced only where the user may write it and the
// new one can be given its owner and group: not otherwise, as the shell's >
// would not write it, and its owner would silently become the user.
std::optional<std::string> check_replacing(const Target& t) {
  const uid_t me = geteuid();
  if (me == 0) return std::nullopt;
  if (faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0) return reason(errno);
  if (t.status.st_uid != me)
    return std::string("it belongs to another user, and would become yours");
  if (!is_one_of_my_groups(t.status.st_gid))
    return std::string("its group is not one of yours, and would be changed");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_write_target(const std::string& path) {
  std::string error;
  const auto target = find_target(path, error);
  if (!target) return error;
  if (target->kind == Kind::descriptor) return check_descriptor(target->descriptor);
  const std::string& where =
      target->kind == Kind::in_place ? target->path : folder_of(target->path);
  if (access(where.c_str(), target->kind == Kind::in_place ? W_OK : W_OK | X_OK) != 0)
    return reason(errno);
  if (target->kind == Kind::regular_file) return check_replacing(*target);
  return std::nullopt;
}

std::optional<std::string> write_file_carefully(const std::string& path,
                                                std::span<const std::uint8_t> bytes) {
  // A name found free may be taken before the rename (by a concurrent
  // snapshot): then look again at what stands there now.
  for (int round = 0; round < 3; ++round) {
    std::string error;
    const auto target = find_target(path, error);
    if (!target) return error;
    switch (target->kind) {
      case Kind::descriptor: {
        if (auto refused = check_descriptor(target->descriptor)) return refused;
        int e = 0;
        if (write_all(target->descriptor, bytes, e)) return std::nullopt;
        return reason(e);
      }
      case Kind::in_place:
        return write_in_place(*target, bytes);
      case Kind::regular_file:
        if (auto refused = check_replacing(*target)) return refused;
        if (place_through_temporary(target->path, &target->status, bytes, error) == Placed::done)
          return std::nullopt;
        return error;
      case Kind::new_file:
        switch (place_through_temporary(target->path, nullptr, bytes, error)) {
          case Placed::done:
            return std::nullopt;
          case Placed::taken:
            continue;
          case Placed::failed:
            return error;
        }
    }
  }
  return reason(EEXIST);
}

NewFile write_new_file(const std::string& path, std::span<const std::uint8_t> bytes,
                       std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return NewFile::taken;
  switch (place_through_temporary(path, nullptr, bytes, error)) {
    case Placed::done:
      return NewFile::written;
    case Placed::taken:
      return NewFile::taken;
    case Placed::failed:
      break;
  }
  return NewFile::failed;
}

}  // namespace frontends
