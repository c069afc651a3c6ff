#include "frontends/terminal/writing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace frontends::terminal_writing {
namespace {

using namespace std::chrono_literals;

// Stands in for write(): each call does the next step of its script, and
// takes all it is given once the script is done.
struct ScriptedWrite {
  struct Step {
    ssize_t result;  // bytes taken (at most those given), or -1
    int error = 0;
  };
  std::vector<Step> script;
  std::size_t calls = 0;
  std::string taken;

  static ssize_t call(void* context, int, const void* bytes, std::size_t length) {
    auto& self = *static_cast<ScriptedWrite*>(context);
    // Failed and interrupted attempts count too, so calls shows whether a retry happened or a loop
    // ran on.
    const std::size_t at = self.calls++;
    const Step step = at < self.script.size() ? self.script[at] : Step{ssize_t(length)};
    if (step.result < 0) {
      errno = step.error;
      return -1;
    }
    const std::size_t n = std::min(static_cast<std::size_t>(step.result), length);
    self.taken.append(static_cast<const char*>(bytes), n);
    return step.result;
  }
};

TEST(TerminalWriting, WritesEverythingOrStopsWithoutLoopingWhateverWriteReturns) {
  const std::string text = "\x1b[?1049lthe way back";
  const struct {
    const char* name;
    std::vector<ScriptedWrite::Step> script;
    Written expected;
    std::size_t taken;  // bytes that reached the terminal
    // With the 20 bytes of text, {3}, {1}, {5} leave 11 for a fourth call, past the script, which
    // takes them all.
    std::size_t calls;
  } cases[] = {
      {"at once", {}, Written::all, text.size(), 1},
      {"a few bytes at a time", {{3}, {1}, {5}}, Written::all, text.size(), 4},
      {"interrupted by signals", {{-1, EINTR}, {4}, {-1, EINTR}}, Written::all, text.size(), 4},
      {"no room for a moment",
       {{2}, {-1, EAGAIN}, {-1, EWOULDBLOCK}},
       Written::all,
       text.size(),
       4},
      {"a write of nothing", {{2}, {0}}, Written::failed, 2, 2},
      {"a write of nothing at first", {{0}}, Written::failed, 0, 1},
      {"the terminal gone", {{5}, {-1, EIO}}, Written::failed, 5, 2},
  };
  // A pipe with room, for the wait after EAGAIN.
  int room[2];
  ASSERT_EQ(::pipe(room), 0);
  for (const auto& c : cases) {
    for (const auto limit : {no_limit, std::chrono::milliseconds(2000)}) {
      // A new fake for each run, since calls and taken only grow.
      ScriptedWrite fake{c.script};
      EXPECT_EQ(write_fully(room[1], text, limit, {ScriptedWrite::call, &fake}), c.expected)
          << c.name;
      // Comparing with a prefix catches bytes sent twice or skipped after a short write, which a
      // count alone would miss.
      EXPECT_EQ(fake.taken, text.substr(0, c.taken)) << c.name;
      EXPECT_EQ(fake.calls, c.calls) << c.name;
    }
  }
  ::close(room[0]);
  ::close(room[1]);
}

// Returns at end of file, which a pipe gives only once its write end is closed; until then it
// blocks.
std::string read_all(int fd) {
  std::string got;
  char bytes[65536];
  for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(bytes, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(TerminalWriting, APipeThatFillsIsWaitedForAsLongAsTheLimitAllows) {
  enum class Reader { never, later, gone };
  const struct {
    const char* name;
    Reader reader;
    std::chrono::milliseconds limit;
    Written expected;
  } cases[] = {
      {"never read, with a limit", Reader::never, 100ms, Written::timed_out},
      {"read later, without a limit", Reader::later, no_limit, Written::all},
      {"read later, within the limit", Reader::later, 10s, Written::all},
      {"its reader gone", Reader::gone, 10s, Written::failed},
  };
  // Far more than a pipe holds.
  std::string text(1 << 20, '\0');
  // The letters repeat every 23 bytes, which does not divide a block of 4096: losing or repeating
  // one shifts the pattern by two letters and shows.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  struct sigaction ignore {
  }, previous{};
  // Writing to a pipe without a reader would otherwise kill the test process with SIGPIPE;
  // ignored, the write fails with EPIPE.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  for (const auto& c : cases) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);  // blocking, as a terminal is opened
    if (c.reader == Reader::gone) ::close(p[0]);
    std::string got;
    std::thread reader;
    if (c.reader == Reader::later)
      reader = std::thread([&] {
        // Gives the writer time to fill the pipe, so that it has to wait.
        std::this_thread::sleep_for(50ms);
        got = read_all(p[0]);
      });
    EXPECT_EQ(write_fully(p[1], text, c.limit), c.expected) << c.name;
    EXPECT_EQ(::fcntl(p[1], F_GETFL) & O_NONBLOCK, 0) << c.name << ": left non-blocking";
    if (c.reader == Reader::never) {
      ::close(p[1]);
      // The write end is closed first, or this would never see the end.
      got = read_all(p[0]);
      EXPECT_EQ(static_cast<int>(got.size()), ::fcntl(p[0], F_GETPIPE_SZ)) << "the pipe is full";
      EXPECT_EQ(got, text.substr(0, got.size())) << c.name;
      ::close(p[0]);
    } else if (c.reader == Reader::later) {
      ::close(p[1]);
      // The thread ends only at end of file, so joining before the close would hang; got may be
      // read only after the join.
      reader.join();
      EXPECT_EQ(got, text) << c.name;
      ::close(p[0]);
    } else {
      ::close(p[1]);
    }
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace frontends::terminal_writing
