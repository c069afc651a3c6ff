/*
 * Writes a whole string to a descriptor, going on after short writes and signals, until it is
 * done, fails or a time limit runs out. With a limit the descriptor is made non-blocking for the
 * call, so that a full one returns at once and the waiting happens in poll, which can be timed.
 */
#include "frontends/terminal/writing.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace frontends::terminal_writing {

namespace {

ssize_t plain_write(void*, int fd, const void* bytes, std::size_t length) {
  return ::write(fd, bytes, length);
}

// Milliseconds of the monotonic clock; clock_gettime may be called in a handler.
std::int64_t now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The descriptor non-blocking while this lives, then as it was found.
class NonBlocking {
 public:
  // Flags of -1, when not wanted or when fcntl fails, leave the descriptor alone; changed_ is set
  // only if the flag was added here, so one already non-blocking stays so.
  NonBlocking(int fd, bool wanted) : fd_(fd), flags_(wanted ? ::fcntl(fd, F_GETFL) : -1) {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) == 0)
      changed_ = ::fcntl(fd, F_SETFL, flags_ | O_NONBLOCK) == 0;
  }
  ~NonBlocking() {
    if (changed_) ::fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

 private:
  int fd_;
  int flags_;
  bool changed_ = false;
};

constexpr std::int64_t no_deadline = -1;

bool passed(std::int64_t deadline) {
  return deadline != no_deadline && now_ms() >= deadline;
}

// Until fd has room for a byte (all), or the deadline has passed.
Written wait_for_room(int fd, std::int64_t deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline != no_deadline) {
      const std::int64_t left = deadline - now_ms();
      if (left <= 0) return Written::timed_out;
      timeout_ms = static_cast<int>(std::min<std::int64_t>(left, INT_MAX));
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    // Round again rather than give up: the time left is worked out anew, so signals cannot stretch
    // the deadline.
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0 || (p.revents & POLLOUT) == 0) return Written::failed;  // hung up
    return Written::all;
  }
}

}  // namespace

WriteCall system_write() {
  return {plain_write, nullptr};
}

Written write_fully(int fd, std::string_view bytes, std::chrono::milliseconds limit,
                    WriteCall call) {
  const bool limited = limit != no_limit;
  // A negative limit counts as 0, and the cap keeps the sum from overflowing. Even with 0 one
  // write is tried before the deadline is looked at.
  const std::int64_t deadline =
      limited ? now_ms() + std::clamp<std::int64_t>(limit.count(), 0, INT64_MAX / 4) : no_deadline;
  const NonBlocking non_blocking(fd, limited);
  while (!bytes.empty()) {
    const ssize_t n = call.write(call.context, fd, bytes.data(), bytes.size());
    if (n > 0) {
      // Capped in case a caller's own write call reports more than it was given.
      bytes.remove_prefix(std::min(static_cast<std::size_t>(n), bytes.size()));
      continue;
    }
    // A write of nothing would only be tried again for ever.
    if (n == 0) return Written::failed;
    if (errno == EINTR) {
      if (passed(deadline)) return Written::timed_out;
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Written::failed;
    // Also reached without a limit if the descriptor was non-blocking already; poll then waits
    // without end.
    const Written room = wait_for_room(fd, deadline);
    if (room != Written::all) return room;
  }
  return Written::all;
}

}  // namespace frontends::terminal_writing
