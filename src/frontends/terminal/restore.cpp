#include "frontends/terminal/restore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "frontends/terminal/writing.h"

namespace frontends::terminal_restore {

namespace {

// Signals that end the process, given back to their previous action once the
// terminal is restored: always, unless they were ignored...
constexpr int chained_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS,
                                   SIGFPE,  SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// ...and these only while nobody else handles them.
constexpr int default_ending_signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                          SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE};

constexpr std::size_t sequence_capacity = 256;

// The single static record a signal handler needs to give the terminal back:
// the tty, its settings as found and while running, the bytes that enter and
// leave our screen, the self-pipe, and what each signal did before us.
struct Record {
  std::atomic<bool> taken{false};  // the terminal is in our modes
  std::atomic<bool> installed{false};
  std::atomic<int> wake_write{-1};
  int wake_read = -1;
  int tty_fd = -1;
  termios saved{};
  termios raw{};
  char enter[sequence_capacity] = {};
  std::size_t enter_length = 0;
  char leave[sequence_capacity] = {};
  std::size_t leave_length = 0;
  struct sigaction previous[NSIG] = {};
  bool handled[NSIG] = {};
  bool atexit_registered = false;
  // A stack for the crash handlers, so a stack overflow can still restore.
  bool own_alternate_stack = false;
  alignas(16) char alternate_stack[64 * 1024] = {};
};

Record record;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers need lock-free flags");

using terminal_writing::Written;

// A terminal that has stopped reading (a frozen link, a suspended emulator)
// must not keep a signal from ending the process.
constexpr auto write_limit = std::chrono::milliseconds(500);

Written write_sequence(const char* bytes, std::size_t length) {
  return terminal_writing::write_fully(record.tty_fd, std::string_view(bytes, length), write_limit);
}

void wake(char event) {
  const int fd = record.wake_write.load();
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, &event, 1);  // full pipe: already awake
  }
}

// Async-signal-safe; gives the terminal back at most once per taking.
void restore_terminal() {
  if (!record.taken.exchange(false)) return;
  Written written = write_sequence(record.leave, record.leave_length);
  if (written == Written::timed_out) {
    // What the terminal has not taken yet goes, to make room for the way back
    // (whose first bytes end any control string cut short).
    ::tcflush(record.tty_fd, TCOFLUSH);
    written = write_sequence(record.leave, record.leave_length);
  }
  // Output that cannot drain would hold a waiting tcsetattr for ever.
  if (written == Written::all) {
    ::tcsetattr(record.tty_fd, TCSAFLUSH, &record.saved);
  } else {
    ::tcflush(record.tty_fd, TCIFLUSH);
    ::tcsetattr(record.tty_fd, TCSANOW, &record.saved);
  }
}

// Async-signal-safe: the terminal again in our modes after a stop.
void retake_terminal() {
  if (!record.installed.load()) return;
  termios current;
  // Keep what the shell set meanwhile for the final give-back.
  if (!record.taken.load() && ::tcgetattr(record.tty_fd, &current) == 0) record.saved = current;
  ::tcsetattr(record.tty_fd, TCSADRAIN, &record.raw);
  write_sequence(record.enter, record.enter_length);
  record.taken.store(true);
}

void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  restore_terminal();
  // What was there before (usually: end the process) takes the signal, which
  // stays blocked until this handler returns.
  ::sigaction(signal_number, &record.previous[signal_number], nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

void on_break(int) {
  const int saved_errno = errno;
  wake(event_break);
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  wake(event_resize);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  retake_terminal();
  wake(event_continue);
  errno = saved_errno;
}

struct sigaction action_for(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

void on_stop(int) {
  const int saved_errno = errno;
  restore_terminal();
  struct sigaction stop = action_for(SIG_DFL, 0);
  ::sigaction(SIGTSTP, &stop, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  // Continued, and SIGCONT's handler has taken the terminal again; or never
  // stopped, as in an orphaned process group, and it is taken here.
  if (!record.taken.load()) {
    retake_terminal();
    wake(event_continue);
  }
  struct sigaction again = action_for(on_stop, SA_RESTART);
  ::sigaction(SIGTSTP, &again, nullptr);
  errno = saved_errno;
}

void at_exit() {
  restore_terminal();
}

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : chained_signals) sigaddset(&set, s);
  for (int s : default_ending_signals) sigaddset(&set, s);
  for (int s : {SIGINT, SIGWINCH, SIGCONT, SIGTSTP}) sigaddset(&set, s);
  return set;
}

bool is_default(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) == 0 && a.sa_handler == SIG_DFL;
}
bool is_ignored(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) == 0 && a.sa_handler == SIG_IGN;
}

void install(int signal_number, void (*handler)(int), bool unless_handled, int flags) {
  struct sigaction previous;
  if (::sigaction(signal_number, nullptr, &previous) != 0) return;
  if (is_ignored(previous) || (unless_handled && !is_default(previous))) return;
  record.previous[signal_number] = previous;
  struct sigaction action = action_for(handler, flags);
  if (::sigaction(signal_number, &action, nullptr) == 0) record.handled[signal_number] = true;
}

void install_handlers() {
  stack_t current;
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = record.alternate_stack;
    ours.ss_size = sizeof record.alternate_stack;
    record.own_alternate_stack = ::sigaltstack(&ours, nullptr) == 0;
  }
  for (int s : chained_signals) install(s, on_ending_signal, false, SA_RESTART | SA_ONSTACK);
  for (int s : default_ending_signals) install(s, on_ending_signal, true, SA_RESTART | SA_ONSTACK);
  install(SIGINT, on_break, false, SA_RESTART);
  install(SIGWINCH, on_resize, false, SA_RESTART);
  install(SIGCONT, on_continue, false, SA_RESTART);
  install(SIGTSTP, on_stop, true, SA_RESTART);
}

void remove_handlers() {
  for (int s = 1; s < NSIG; ++s) {
    if (!record.handled[s]) continue;
    ::sigaction(s, &record.previous[s], nullptr);
    record.handled[s] = false;
  }
  if (record.own_alternate_stack) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    record.own_alternate_stack = false;
  }
}

void copy_sequence(std::string_view from, char (&to)[sequence_capacity], std::size_t& length) {
  length = std::min(from.size(), sizeof to);
  std::memcpy(to, from.data(), length);
}

// Signals stay blocked in this thread while the record changes.
class BlockedSignals {
 public:
  BlockedSignals() {
    const sigset_t set = handled_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

termios raw_mode(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

int take(int tty_fd, const termios& saved, const termios& raw, std::string_view enter,
         std::string_view leave, std::string& error) {
  BlockedSignals blocked;
  if (record.installed.load()) {
    error = "the terminal is already in use";
    return -1;
  }
  if (enter.size() > sequence_capacity || leave.size() > sequence_capacity) {
    error = "terminal sequences too long";
    return -1;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  record.tty_fd = tty_fd;
  record.saved = saved;
  record.raw = raw;
  copy_sequence(enter, record.enter, record.enter_length);
  copy_sequence(leave, record.leave, record.leave_length);
  record.wake_read = pipe_fds[0];
  record.wake_write.store(pipe_fds[1]);
  if (!record.atexit_registered) record.atexit_registered = std::atexit(at_exit) == 0;
  // Draining, not flushing: keys typed ahead are kept.
  if (::tcsetattr(tty_fd, TCSADRAIN, &raw) != 0) {
    error = std::string("cannot set the terminal's mode: ") + std::strerror(errno);
    record.wake_write.store(-1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return -1;
  }
  record.taken.store(true);
  record.installed.store(true);
  install_handlers();
  write_sequence(record.enter, record.enter_length);
  return pipe_fds[0];
}

void enter(std::string_view enter, std::string_view leave) {
  BlockedSignals blocked;
  if (!record.installed.load()) return;
  copy_sequence(enter, record.enter, record.enter_length);
  copy_sequence(leave, record.leave, record.leave_length);
  write_sequence(record.enter, record.enter_length);
}

void give_back() {
  BlockedSignals blocked;
  if (!record.installed.load()) return;
  restore_terminal();
  remove_handlers();
  record.installed.store(false);
  const int write_end = record.wake_write.exchange(-1);
  if (write_end >= 0) ::close(write_end);
  if (record.wake_read >= 0) ::close(record.wake_read);
  record.wake_read = -1;
}

}  // namespace frontends::terminal_restore
