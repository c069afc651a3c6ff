// A child process on a pseudo-terminal of its own, for the terminal tests:
// the child runs a body (the front end in-process, or the built program)
// with the pty as its controlling terminal, while this process plays the
// terminal and the user: it reads what the child writes, may answer it,
// types, signals and resizes. A report pipe lets the child say how far it got.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

inline void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

inline bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

inline bool raw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

struct PtySize {
  unsigned short columns = 80;
  unsigned short rows = 24;
  unsigned short x_pixels = 0;  // as the pty tells, 0: it does not
  unsigned short y_pixels = 0;
};

class PtyChild {
 public:
  // The body gets the write end of the report pipe; it runs after the parent
  // has read the terminal's settings, and the child ends when it returns.
  using Body = std::function<void(int report_fd)>;
  // What the terminal answers to the bytes the child wrote.
  using Answer = std::function<std::string(std::string_view written)>;

  // Only to keep a broken child from hanging the test run.
  static constexpr auto hang_guard = std::chrono::seconds(30);

  explicit PtyChild(const Body& body, PtySize size = {}, Answer answer = nullptr)
      : answer_(std::move(answer)) {
    int report[2], go[2];
    if (::pipe(report) != 0 || ::pipe(go) != 0) std::abort();
    winsize ws{size.rows, size.columns, size.x_pixels, size.y_pixels};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 1) ::_exit(90);
      ::close(go[0]);
      body(report[1]);
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(go[0]);
    report_fd_ = report[0];
    ::tcgetattr(master_, &before_);
    write_fully(go[1], "g");
    ::close(go[1]);
  }
  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(report_fd_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Reads the terminal and the report until the report holds count bytes.
  std::string report(std::size_t count) {
    pump_until([&] { return report_.size() >= count; });
    std::string got = report_.substr(0, count);
    report_.erase(0, count);
    return got;
  }
  bool output_has(std::string_view text, std::size_t occurrences = 1) {
    return pump_until([&] { return count(text) >= occurrences; });
  }
  std::size_t count(std::string_view text) const {
    std::size_t n = 0;
    for (auto at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1))
      ++n;
    return n;
  }
  const std::string& output() const { return output_; }
  void type(std::string_view bytes) { write_fully(master_, bytes); }
  void signal(int number) { ::kill(pid_, number); }
  void resize(PtySize size) {
    winsize ws{size.rows, size.columns, size.x_pixels, size.y_pixels};
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  termios settings() const {
    termios t;
    ::tcgetattr(master_, &t);
    return t;
  }
  void set_settings(const termios& t) { ::tcsetattr(master_, TCSANOW, &t); }
  const termios& before() const { return before_; }
  // Waits for the child to end (or stop), reading what it still writes.
  int wait(bool or_stop = false) {
    int status = 0;
    pump_until([&] {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG | (or_stop ? WUNTRACED : 0));
      return done == pid_;
    });
    if (WIFEXITED(status) || WIFSIGNALED(status)) exited_ = true;
    drain();
    return status;
  }
  // Waits up to limit for the child to end without reading the terminal, as
  // a terminal that has stopped reading would; its status, or none.
  std::optional<int> wait_unread(std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
      ::usleep(1000);
    }
    exited_ = true;
    return status;
  }
  // Reads until done() holds; false (and a test failure) when it never does.
  template <class Done>
  bool pump_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + hang_guard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the child seems to hang; its output so far: " << output_.size()
                      << " bytes";
        return false;
      }
      read_once(10);
    }
    return true;
  }
  // Reads until nothing has come for quiet_ms.
  void settle(int quiet_ms) {
    while (read_once(quiet_ms)) {
    }
  }
  void drain() {
    while (read_once(0)) {
    }
  }

 private:
  bool read_once(int timeout_ms) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {report_fd_, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) return false;
    char bytes[65536];
    bool any = false;
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(master_, bytes, sizeof bytes);
      if (n > 0) {
        output_.append(bytes, static_cast<std::size_t>(n));
        if (answer_) type(answer_(std::string_view(bytes, static_cast<std::size_t>(n))));
      }
      any = any || n > 0;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      const ssize_t n = ::read(report_fd_, bytes, sizeof bytes);
      if (n > 0) report_.append(bytes, static_cast<std::size_t>(n));
      any = any || n > 0;
    }
    return any;
  }

  Answer answer_;
  pid_t pid_ = -1;
  int master_ = -1;
  int report_fd_ = -1;
  bool exited_ = false;
  termios before_{};
  std::string output_;
  std::string report_;
};

}  // namespace test_support
