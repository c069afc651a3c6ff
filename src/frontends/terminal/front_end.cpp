/*
 * Shows the adapter's screen on a text terminal and feeds its keys to the program. take checks the
 * settings, switches to raw mode, asks the terminal what it can do and only then enters the
 * screen. After that present names the adapter, and pump does the waiting, drawing and key
 * delivery. Signals arrive as bytes on wake_fd_, so one poll covers them and the keys. Once
 * hung_up_ is set nothing more is written, and pump reports the end through host_quit.
 */
#include "frontends/terminal/front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "frontends/terminal/restore.h"
#include "frontends/terminal/writing.h"

extern char** environ;

namespace frontends {

namespace {

// Integer division makes this 33 ms.
constexpr auto frame_interval = std::chrono::milliseconds(1000 / 30);

constexpr auto query_limit = std::chrono::milliseconds(200);

// Raw mode first, so that the answers are neither echoed nor held for a
// line; our own screen only once we know what the terminal can take.
constexpr std::string_view enter_screen = "\x1b[?1049h";
constexpr std::string_view leave_screen = "\x1b[?1049l";
// Attributes are reset before the erase, because many terminals fill erased cells with the current
// background.
constexpr std::string_view hide_and_clear = "\x1b[?25l\x1b[0m\x1b[2J";
// The end of any control string a signal cut short comes first.
constexpr std::string_view end_string = "\x1b\\";
constexpr std::string_view colours_and_cursor_back = "\x1b[0m\x1b[?25h";

// Null means unset, which an empty TERM does not; the pointer is into the environment itself.
const char* environment_term(const char* const* environment) {
  for (const char* const* e = environment; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, "TERM=", 5) == 0) return *e + 5;
  return nullptr;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(int tty_fd, int wake_fd, TerminalCapabilities capabilities,
                                   Scale scale, std::unique_ptr<TerminalKeyDecoder> keys)
    : tty_fd_(tty_fd),
      wake_fd_(wake_fd),
      capabilities_(capabilities),
      screen_(capabilities, scale),
      keys_(std::move(keys)) {}

// Gives up silently on a failed write, a hang-up or the deadline: whatever answers came by then
// stay in keys, and the caller chooses from those.
void TerminalFrontEnd::ask(int tty_fd, TerminalKeyDecoder& keys) {
  // Set before the write, so that time spent writing comes off the wait: a write of 150 ms leaves
  // 50 ms for answers.
  const auto deadline = Clock::now() + query_limit;
  if (terminal_writing::write_fully(tty_fd, terminal_queries, query_limit) !=
      terminal_writing::Written::all)
    return;
  while (!keys.answers().device_attributes) {
    const auto now = Clock::now();
    if (now >= deadline) return;
    pollfd fd{tty_fd, POLLIN, 0};
    // Rounded up, since a remainder of 0.4 ms cut to 0 would make poll return at once, over and
    // over, until the deadline.
    const int timeout =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    const int ready = ::poll(&fd, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fd.revents & POLLIN) == 0) return;
    char bytes[1024];
    const ssize_t n = ::read(tty_fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    // Keys typed during the questions go through this same decoder, which the front end then takes
    // over, so they come out in the first pump.
    keys.push_bytes(bytes, static_cast<std::size_t>(n), Clock::now());
  }
}

// Takes ownership of tty_fd only on success; on null the caller still has to close it.
std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::take(int tty_fd, const char* const* environment,
                                                         std::string& error) {
  const char* term = environment_term(environment);
  if (term != nullptr && std::strcmp(term, "dumb") == 0) {
    error = "the terminal (TERM=dumb) cannot move its cursor";
    return nullptr;
  }
  // Both settings are checked before the terminal is touched, so these early returns have nothing
  // to restore.
  std::optional<PictureKind> override;
  if (!graphics_setting(environment, override, error)) return nullptr;
  Scale scale = Scale::fill;
  if (!scale_setting(environment, scale, error)) return nullptr;
  termios saved;
  if (::tcgetattr(tty_fd, &saved) != 0) {
    error = std::string("not a terminal: ") + std::strerror(errno);
    return nullptr;
  }
  const int wake_fd =
      terminal_restore::take(tty_fd, saved, terminal_restore::raw_mode(saved), "", "", error);
  if (wake_fd < 0) return nullptr;

  const TerminfoEntry terminfo = read_terminfo(term);
  // The decoder must know about UTF-8 before the first byte is read. The answers have no say in
  // that flag, so this guess already agrees with the final choice.
  const TerminalCapabilities guess = choose_capabilities(environment, nullptr, terminfo, override);
  auto keys = std::make_unique<TerminalKeyDecoder>(term, guess.utf8);
  // Symbols need no pixel sizes; a multiplexer answers for itself, not for the terminal.
  const bool asking = !multiplexed(environment) && override != PictureKind::symbols;
  if (asking) ask(tty_fd, *keys);
  // Null rather than empty answers when nobody was asked.
  const TerminalCapabilities capabilities =
      choose_capabilities(environment, asking ? &keys->answers() : nullptr, terminfo, override);
  std::unique_ptr<TerminalFrontEnd> front_end(
      new TerminalFrontEnd(tty_fd, wake_fd, capabilities, scale, std::move(keys)));

  std::string enter, leave(end_string);
  if (capabilities.alternate_screen) enter += enter_screen;
  enter += hide_and_clear;
  // The screen's own ending depends on the chosen capabilities, which is why the leave string can
  // be put together only now.
  leave += front_end->screen_.leave_sequence();
  leave += colours_and_cursor_back;
  // Without an alternate screen there is nothing to come back to: a clean one.
  leave += capabilities.alternate_screen ? leave_screen : std::string_view("\x1b[2J\x1b[H");
  terminal_restore::enter(enter, leave);
  // Gives the screen its first size and marks it for a full draw; it needs keys_, where the cell
  // sizes the terminal stated are kept.
  front_end->read_size();
  return front_end;
}

TerminalFrontEnd::~TerminalFrontEnd() {
  // The terminal is given back while its descriptor is still open.
  if (wake_fd_ >= 0) terminal_restore::give_back();
  if (tty_fd_ >= 0) ::close(tty_fd_);
}

void TerminalFrontEnd::read_size() {
  winsize ws{};
  PtyWinsize pty;
  // If this fails pty keeps its defaults, and the size is worked out from those and the stated
  // cells.
  if (::ioctl(tty_fd_, TIOCGWINSZ, &ws) == 0)
    pty = {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
  // What the terminal said of its cells, which a resize leaves as they are.
  if (said_cells_.width == 0) said_cells_ = said_cell_pixels(keys_->answers(), pty);
  screen_.resize(terminal_size(pty, said_cells_));
  redraw_ = true;
}

bool TerminalFrontEnd::frame_pending() const {
  // Tests for a different generation, not a greater one, so a counter that wraps round still
  // counts as a change.
  return video_ != nullptr && (redraw_ || video_->generation != drawn_generation_);
}

void TerminalFrontEnd::draw(Clock::time_point now) {
  if (video_ == nullptr) return;
  write_bytes(screen_.update(*video_));
  drawn_generation_ = video_->generation;
  redraw_ = false;
  // This is the time before the write. When a slow terminal takes longer than the frame interval,
  // the next change is due at once.
  last_draw_ = now;
}

void TerminalFrontEnd::write_bytes(const std::string& bytes) {
  // A stuck terminal is waited for: the ending signals still end the run.
  if (!hung_up_ && terminal_writing::write_fully(tty_fd_, bytes, terminal_writing::no_limit) !=
                       terminal_writing::Written::all)
    hung_up_ = true;
}

void TerminalFrontEnd::present(const platform::VideoAdapter& video) {
  // Another adapter may happen to have the generation last drawn, so the change of pointer itself
  // must force a draw.
  if (video_ != &video) redraw_ = true;
  // Only the pointer is kept: the adapter has to live for as long as pump may draw it.
  video_ = &video;
  // Drawn at once, without waiting for the frame interval that pump keeps.
  if (frame_pending()) draw(Clock::now());
}

bool TerminalFrontEnd::wait_for_input(int timeout_ms) {
  pollfd fds[2] = {{tty_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0) return false;  // EINTR: the handler's event is in the pipe
  bool ctrl_break = false;
  if ((fds[1].revents & POLLIN) != 0) {
    char events[64];
    ssize_t n;
    // Empties the pipe, so that old events do not wake the next poll. It relies on wake_fd_ being
    // non-blocking: the loop ends when read finds nothing more.
    while ((n = ::read(wake_fd_, events, sizeof events)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (events[i] == terminal_restore::event_break) ctrl_break = true;
        // After a resize or a stop the terminal may show anything: redraw it all.
        if (events[i] == terminal_restore::event_resize ||
            events[i] == terminal_restore::event_continue)
          read_size();
      }
    }
  }
  if ((fds[0].revents & POLLIN) != 0) {
    char bytes[4096];
    const ssize_t n = ::read(tty_fd_, bytes, sizeof bytes);
    if (n > 0) {
      keys_->push_bytes(bytes, static_cast<std::size_t>(n), Clock::now());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // A read of 0 bytes is the end of the terminal; an interrupted or empty read is simply left
      // for the next poll.
      hung_up_ = true;
    }
  } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    // Looked at only when there is no input, so keys sent just before a hang-up are still read.
    hung_up_ = true;
  }
  return ctrl_break;
}

void TerminalFrontEnd::pump(platform::Keyboard& keyboard, int wait_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0));
  // One poll that sleeps until input, a signal, a held key's time or the
  // next frame, whichever comes first; never a spin.
  for (bool first = true;; first = false) {
    const auto now = Clock::now();
    // The first pass is exempt, so a wait of 0 or less still polls once and picks up keys and
    // signals.
    if (!first && now >= deadline) return;
    auto until = deadline;
    if (const auto held = keys_->held_until()) until = std::min(until, *held);
    // A frame drawn 10 ms ago makes the next one due in 23 ms; an overdue one gives a timeout of
    // 0.
    if (frame_pending()) until = std::min(until, last_draw_ + frame_interval);
    const int timeout_ms =
        until > now
            ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count())
            : 0;
    const bool ctrl_break = wait_for_input(timeout_ms);
    if (ctrl_break) platform::push_keystroke(keyboard, platform::ctrl_break_keystroke);
    if (hung_up_) {
      keyboard.host_quit = true;
      return;
    }
    // Read again after the sleep: with the earlier time, a frame or held key that poll waited for
    // would not seem due yet.
    const auto woken = Clock::now();
    if (frame_pending() && woken >= last_draw_ + frame_interval) draw(woken);
    decoded_.clear();
    keys_->take_keys(decoded_, woken);
    for (const platform::Keystroke& k : decoded_) platform::push_keystroke(keyboard, k);
    // Returns on the first keys instead of using up wait_ms, so the program can act on them
    // straight away.
    if (ctrl_break || !decoded_.empty()) return;
  }
}

void TerminalFrontEnd::bell() {
  write_bytes("\a");
}

std::unique_ptr<platform::FrontEnd> make_terminal_front_end(std::string& error) {
  const auto fail = [&error](const std::string& reason) {
    error = "kaldren: no terminal to draw on: " + reason + " (set KALDREN_DISPLAY=window or none)";
    return nullptr;
  };
  // O_CLOEXEC keeps the descriptor from programs started later.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot open /dev/tty: ") + std::strerror(errno));
  std::string reason;
  auto front_end = TerminalFrontEnd::take(fd, environ, reason);
  if (!front_end) {
    ::close(fd);
    // An unusable setting says so itself.
    if (reason.rfind("kaldren: ", 0) == 0) {
      // Messages from the settings already carry the prefix and name their own cure; the advice
      // added by fail would mislead there.
      error = reason;
      return nullptr;
    }
    return fail(reason);
  }
  return front_end;
}

}  // namespace frontends
