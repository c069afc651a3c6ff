// The terminal front end on a real pseudo-terminal: a child process takes
// it over as its controlling terminal while this process plays the user.
#include "frontends/terminal/front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_child.h"
#include "support/test_machine.h"
#include "support/test_terminal.h"

namespace frontends {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view enter_screen = "\x1b[?1049h";
constexpr std::string_view leave_screen = "\x1b[?1049l";

using test_support::raw;
using test_support::same_settings;
using test_support::write_fully;

// The screen was left: the last screen switch in the output is back to the main one.
bool left_screen(const std::string& output) {
  const auto entered = output.rfind(enter_screen);
  const auto left = output.rfind(leave_screen);
  return left != std::string::npos && (entered == std::string::npos || left > entered);
}

// What the child has to hand: a stand-in screen showing text, and a way to
// tell the parent how far it got.
struct ChildSide {
  platform::Font font = test_support::synthetic_font();
  platform::VideoAdapter video;
  platform::Keyboard keyboard;
  int report_fd;

  explicit ChildSide(int report) : report_fd(report) {
    video.font = &font;
    platform::set_video_mode(video, platform::bios_graphics_mode);
    show("Try 1428");
  }
  void show(std::string_view text) {
    int column = 0;
    for (char c : text)
      platform::draw_glyph(video, 2, column++, static_cast<std::uint8_t>(c), 10, false);
  }
  void report(std::string_view bytes) const { write_fully(report_fd, bytes); }
  // Straight to the terminal, past the front end, to mark a point in its output.
  static void mark(std::string_view text) {
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY);
    write_fully(fd, text);
    ::close(fd);
  }
  void pump_until_keys(platform::FrontEnd& front_end, std::size_t count) {
    for (int i = 0; i < 1000 && keyboard.queue.size() < count; ++i) front_end.pump(keyboard, 20);
  }
  void report_keys() {
    std::string bytes;
    for (const platform::Keystroke& k : keyboard.queue) {
      bytes.push_back(static_cast<char>(k.character));
      bytes.push_back(static_cast<char>(k.scan));
    }
    report(bytes);
    keyboard.queue.clear();
  }
};

using ChildBody = std::function<void(ChildSide&)>;
// The child side of a pty test: a plain xterm-256color with a UTF-8 locale
// and nothing else around it, and a stand-in screen showing text.
test_support::PtyChild::Body in_terminal(const ChildBody& body) {
  return [body](int report_fd) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    for (const char* name : {"TMUX", "STY", "COLORTERM", "LC_ALL", "LC_CTYPE", "KALDREN_GRAPHICS"})
      ::unsetenv(name);
    ChildSide side(report_fd);
    body(side);
  };
}

// The front end shown and ready; the parent hears "R".
std::unique_ptr<platform::FrontEnd> take_terminal(ChildSide& side) {
  std::string error;
  auto front_end = make_terminal_front_end(error);
  if (!front_end) {
    side.report("E" + error);
    ::_exit(2);
  }
  front_end->present(side.video);
  side.report("R");
  return front_end;
}

// A child that takes the terminal, waits for one key and reports it.
test_support::PtyChild::Body reporting_its_first_key() {
  return in_terminal([](ChildSide& side) {
    auto front_end = take_terminal(side);
    side.pump_until_keys(*front_end, 1);
    side.report_keys();
  });
}

std::string keys(std::initializer_list<platform::Keystroke> strokes) {
  std::string bytes;
  for (const auto& k : strokes) {
    bytes.push_back(static_cast<char>(k.character));
    bytes.push_back(static_cast<char>(k.scan));
  }
  return bytes;
}

TEST(TerminalFrontEnd, TakesTheTerminalReadsKeysAndGivesItBack) {
  test_support::PtyChild child(in_terminal([](ChildSide& side) {
    auto front_end = take_terminal(side);
    side.pump_until_keys(*front_end, 6);
    side.report_keys();
  }));
  ASSERT_EQ(child.report(1), "R");
  EXPECT_TRUE(raw(child.settings()));
  EXPECT_TRUE(child.output_has(enter_screen));
  EXPECT_TRUE(child.output_has("\x1b[?25l")) << "the cursor is hidden";
  test_support::TestTerminal screen({test_support::TerminalKind::plain, 80, 24});
  std::size_t fed = 0;
  EXPECT_TRUE(child.pump_until([&] {
    screen.feed(std::string_view(child.output()).substr(fed));
    fed = child.output().size();
    return test_support::spaced_row(screen, U"Try 1428") >= 0;
  })) << "the program's text as characters";
  // A lone Esc at the end: it stands for itself once the wait has passed.
  child.type("a\x1b[D\x03\x1bx\xc3\xa9\x1b");
  EXPECT_EQ(
      child.report(12),
      keys({{'a', 0x1E}, {0xE0, 0x4B}, {0x03, 0x2E}, {0x00, 0x2D}, {0x82, 0x00}, {0x1B, 0x01}}));
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(same_settings(child.settings(), child.before()));
  EXPECT_TRUE(left_screen(child.output()));
  EXPECT_NE(child.output().rfind("\x1b[?25h"), std::string::npos) << "the cursor is back";
}

TEST(TerminalFrontEnd, ALongWaitEndsWhenAKeyComes) {
  // One pump told to wait a minute: it must block for the key, not for the
  // whole minute (the test's hang guard is shorter), and not spin meanwhile.
  test_support::PtyChild child(in_terminal([](ChildSide& side) {
    auto front_end = take_terminal(side);
    front_end->pump(side.keyboard, 60 * 1000);
    side.report_keys();
  }));
  ASSERT_EQ(child.report(1), "R");
  child.settle(100);
  child.type("k");
  EXPECT_EQ(child.report(2), keys({{'k', 0x25}}));
  child.wait();
}

TEST(TerminalFrontEnd, SigintIsCtrlBreak) {
  test_support::PtyChild child(reporting_its_first_key());
  ASSERT_EQ(child.report(1), "R");
  child.signal(SIGINT);
  EXPECT_EQ(child.report(2), keys({platform::ctrl_break_keystroke}));
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(same_settings(child.settings(), child.before()));
}

int recurse(int depth, int limit) {
  volatile char stack[4096];
  stack[depth % 4096] = 1;
  if (depth == limit) return stack[0];
  return recurse(depth + 1, limit) + stack[1];
}

void overflow_the_stack() {
  volatile int never = -1;
  recurse(0, never);
}

TEST(TerminalFrontEnd, EveryWayOutGivesTheTerminalBack) {
  const struct {
    const char* name;
    int signal_sent;       // by the parent, or 0
    void (*child_does)();  // after taking the terminal, or null: pump
    int expected_signal;   // or 0 for an exit
    int expected_exit;
  } cases[] = {
      {"kill -TERM", SIGTERM, nullptr, SIGTERM, 0},
      {"kill -HUP", SIGHUP, nullptr, SIGHUP, 0},
      {"kill -QUIT", SIGQUIT, nullptr, SIGQUIT, 0},
      {"a crash signal", 0, [] { std::raise(SIGSEGV); }, SIGSEGV, 0},
      {"a stack overflow", 0, overflow_the_stack, SIGSEGV, 0},
      {"abort", 0, [] { std::abort(); }, SIGABRT, 0},
      {"exit() with the front end still there", 0, [] { std::exit(3); }, 0, 3},
  };
  for (const auto& c : cases) {
    test_support::PtyChild child(in_terminal([&c](ChildSide& side) {
      auto front_end = take_terminal(side);
      if (c.child_does != nullptr) c.child_does();
      for (;;) front_end->pump(side.keyboard, 50);
    }));
    ASSERT_EQ(child.report(1), "R") << c.name;
    if (c.signal_sent != 0) {
      ASSERT_TRUE(raw(child.settings())) << c.name;
      child.signal(c.signal_sent);
    }
    const int status = child.wait();
    if (c.expected_signal != 0) {
      // Under a sanitizer its handler, which ours hands crashes on to, reports and exits.
      const bool crash = c.signal_sent == 0;
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.expected_signal) ||
                  (crash && WIFEXITED(status) && WEXITSTATUS(status) != 0))
          << c.name << ": status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.expected_exit)
          << c.name << ": status " << status;
    }
    EXPECT_TRUE(same_settings(child.settings(), child.before())) << c.name;
    EXPECT_TRUE(left_screen(child.output())) << c.name;
  }
}

struct Stop {
  const char* name;
  int signal_number;
  // SIGSTOP: the shell puts its own settings back and continues the run.
  // SIGTSTP: the child's process group has no shell to continue it, so the
  // stop is discarded; the terminal must come back into raw mode at once.
  bool continued_by_shell;
};

void PrintTo(const Stop& stop, std::ostream* out) {
  *out << stop.name;
}

class TerminalFrontEndStop : public testing::TestWithParam<Stop> {};

TEST_P(TerminalFrontEndStop, AfterAStopTheTerminalIsTakenAgainNeverLeftCooked) {
  const Stop& c = GetParam();
  test_support::PtyChild child(reporting_its_first_key());
  ASSERT_EQ(child.report(1), "R");
  child.signal(c.signal_number);
  if (c.continued_by_shell) {
    ASSERT_TRUE(WIFSTOPPED(child.wait(true)));
    child.set_settings(child.before());
    ASSERT_FALSE(raw(child.settings()));
    child.signal(SIGCONT);
  }
  EXPECT_TRUE(child.output_has(enter_screen, 2));
  EXPECT_TRUE(raw(child.settings()));
  child.type("k");
  EXPECT_EQ(child.report(2), keys({{'k', 0x25}}));
  child.wait();
  EXPECT_TRUE(same_settings(child.settings(), child.before()));
  EXPECT_TRUE(left_screen(child.output()));
}

INSTANTIATE_TEST_SUITE_P(TerminalFrontEnd, TerminalFrontEndStop,
                         testing::Values(Stop{"sigstop_then_sigcont", SIGSTOP, true},
                                         Stop{"sigtstp_with_no_shell", SIGTSTP, false}),
                         [](const testing::TestParamInfo<Stop>& info) {
                           return std::string(info.param.name);
                         });

TEST(TerminalFrontEnd, SendsNothingWhileTheScreenIsUnchanged) {
  test_support::PtyChild child(in_terminal([](ChildSide& side) {
    auto front_end = take_terminal(side);
    ChildSide::mark("<<A>>");
    for (int i = 0; i < 40; ++i) front_end->pump(side.keyboard, 5);
    ChildSide::mark("<<B>>");
    side.show("Try 1429");
    front_end->pump(side.keyboard, 50);
    ChildSide::mark("<<C>>");
  }));
  ASSERT_EQ(child.report(1), "R");
  ASSERT_TRUE(child.output_has("<<C>>"));
  child.wait();
  const std::string& out = child.output();
  const auto a = out.find("<<A>>"), b = out.find("<<B>>"), c = out.find("<<C>>");
  EXPECT_EQ(b, a + 5) << "bytes sent while nothing changed";
  const std::string change = out.substr(b + 5, c - b - 5);
  EXPECT_NE(change.find('9'), std::string::npos) << "the change is drawn while waiting";
  EXPECT_LT(change.size(), 200u) << "only the change is sent";
}

TEST(TerminalFrontEnd, ResizeRedrawsToTheNewSize) {
  test_support::PtyChild child(in_terminal([](ChildSide& side) {
    auto front_end = take_terminal(side);
    side.pump_until_keys(*front_end, 1);
    for (int i = 0; i < 3; ++i) front_end->pump(side.keyboard, 50);
    ChildSide::mark("<<B>>");
  }));
  ASSERT_EQ(child.report(1), "R");
  child.resize({100, 30});
  child.type("z");
  ASSERT_TRUE(child.output_has("<<B>>"));
  const std::string& out = child.output();
  const auto resized = out.find("\x1b[30;1H");
  EXPECT_NE(resized, std::string::npos) << "the whole of the 30th row is drawn";
  EXPECT_LT(resized, out.find("<<B>>"));
  child.wait();
}

TEST(TerminalFrontEnd, LeavesAloneATerminalThatCannotMoveItsCursor) {
  test_support::PtyChild child(in_terminal([](ChildSide& side) {
    ::setenv("TERM", "dumb", 1);
    std::string error;
    auto front_end = make_terminal_front_end(error);
    side.report(front_end ? std::string("front end made") : error);
  }));
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(child.report(33), "kaldren: no terminal to draw on: ");
  EXPECT_EQ(child.output(), "");
  EXPECT_TRUE(same_settings(child.settings(), child.before()));
}

TEST(TerminalFrontEnd, WithoutATerminalSaysSoInOneLine) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::setsid();  // no controlling terminal from here on
    std::string error;
    auto front_end = make_terminal_front_end(error);
    write_fully(report[1], front_end ? std::string("front end made") : error);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string error;
  char bytes[512];
  for (ssize_t n; (n = ::read(report[0], bytes, sizeof bytes)) > 0;)
    error.append(bytes, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(error.rfind("kaldren: no terminal to draw on: ", 0), 0u) << error;
  EXPECT_NE(error.find("(set KALDREN_DISPLAY=window or none)"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
}  // namespace frontends
