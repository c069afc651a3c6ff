// A setting that cannot be used is refused before the run, where its message
// can still be read: one line on standard error and exit code 1, with nothing
// written to the terminal, to standard output or to the snapshot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>

#include "private_folder.h"
#include "run_kaldren.h"

namespace {

using end_to_end::Output;
using end_to_end::PrivateFolder;
using end_to_end::Result;
using end_to_end::run;
using end_to_end::fs::directory_iterator;

struct Refusal {
  const char* name;
  // As the case sets it; {folder} stands for a folder of the case's own,
  // which holds a FIFO nobody writes to.
  std::string setting;
  std::string line;            // on standard error
  bool terminal_only = false;  // refused by the terminal front end
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.setting;
}

const std::string no_font = " (install console-data or set KALDREN_FONT)";
const std::string not_plain = " is not a plain decimal number of points a second (as 950 or 2.5e3)";
const std::string cannot_pace = " is not a speed that can be paced (1e-9 to 1e9 points a second)";

const Refusal refusals[] = {
    {"MissingFont", "KALDREN_FONT=/nonexistent",
     "kaldren: cannot use font /nonexistent: cannot open file (No such file or directory)" +
         no_font},
    {"FontThatIsAFolder", "KALDREN_FONT=/tmp",
     "kaldren: cannot use font /tmp: it is a folder" + no_font},
    {"FontThatIsADevice", "KALDREN_FONT=/dev/null",
     "kaldren: cannot use font /dev/null: not a regular file" + no_font},
    {"FontOnAFifoNobodyWrites", "KALDREN_FONT={folder}/fifo",
     "kaldren: cannot use font {folder}/fifo: not a regular file" + no_font},
    {"SpeedInWords", "KALDREN_SPEED=fast", "kaldren: KALDREN_SPEED 'fast'" + not_plain},
    {"SpeedZero", "KALDREN_SPEED=0",
     "kaldren: KALDREN_SPEED '0' is not a positive number (of points a second)"},
    {"SpeedNegative", "KALDREN_SPEED=-950", "kaldren: KALDREN_SPEED '-950'" + not_plain},
    {"SpeedWithAPlus", "KALDREN_SPEED=+950", "kaldren: KALDREN_SPEED '+950'" + not_plain},
    {"SpeedAfterASpace", "KALDREN_SPEED= 950", "kaldren: KALDREN_SPEED ' 950'" + not_plain},
    {"SpeedBeforeASpace", "KALDREN_SPEED=950 ", "kaldren: KALDREN_SPEED '950 '" + not_plain},
    {"SpeedInHexadecimal", "KALDREN_SPEED=0x10", "kaldren: KALDREN_SPEED '0x10'" + not_plain},
    {"SpeedTooSlow", "KALDREN_SPEED=1e-12", "kaldren: KALDREN_SPEED '1e-12'" + cannot_pace},
    {"SpeedTooFast", "KALDREN_SPEED=1e10", "kaldren: KALDREN_SPEED '1e10'" + cannot_pace},
    {"SnapshotInAMissingFolder", "KALDREN_SNAPSHOT={folder}/no-such-dir/out.png",
     "kaldren: cannot write snapshot {folder}/no-such-dir/out.png: No such file or directory"},
    {"UnknownDisplay", "KALDREN_DISPLAY=screen",
     "kaldren: unknown KALDREN_DISPLAY 'screen' (use window, terminal or none)"},
    {"DisplayInCapitals", "KALDREN_DISPLAY=Terminal",
     "kaldren: unknown KALDREN_DISPLAY 'Terminal' (use window, terminal or none)"},
    {"UnknownGraphics", "KALDREN_GRAPHICS=Sixel",
     "kaldren: unknown KALDREN_GRAPHICS 'Sixel' (use sixel, kitty or symbols)", true},
    {"DumbTerminal", "TERM=dumb",
     "kaldren: no terminal to draw on: the terminal (TERM=dumb) cannot move its cursor (set "
     "KALDREN_DISPLAY=window or none)",
     true},
};

std::string in_folder(std::string text, const std::string& folder) {
  for (auto at = text.find("{folder}"); at != std::string::npos; at = text.find("{folder}"))
    text.replace(at, 8, folder);
  return text;
}

// A terminal of the case's own, the program's controlling terminal: it would
// draw there. The child writes a mark first, so that the test sees that what
// reaches the terminal is read back.
class CaseTerminal {
 public:
  static constexpr std::string_view mark = "[child]";

  CaseTerminal() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  ~CaseTerminal() {
    close(master_);
    close(slave_);
  }
  CaseTerminal(const CaseTerminal&) = delete;
  CaseTerminal& operator=(const CaseTerminal&) = delete;

  // In the child, before the program starts.
  void take() const {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    const int tty = open("/dev/tty", O_WRONLY);
    if (tty >= 0) {
      ssize_t ignored = write(tty, mark.data(), mark.size());
      (void)ignored;
      close(tty);
    }
  }

  // What reached the terminal, the slave still open so that none is lost.
  std::string written() const {
    std::string s;
    pollfd p{master_, POLLIN, 0};
    char buf[4096];
    while (poll(&p, 1, 200) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
  }

 private:
  int master_ = -1, slave_ = -1;
};

class RefusedSetting : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedSetting, StopsBeforeTheScreenIsTouched) {
  const Refusal& c = GetParam();
#ifndef KALDREN_HAS_TERMINAL
  if (c.terminal_only) GTEST_SKIP() << "this build has no terminal front end";
#endif
  PrivateFolder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  CaseTerminal terminal;
  // On the terminal, with a snapshot asked for, unless the case sets otherwise.
  const Result r = run({.input = "1428\r\n",
                        .output = Output::file,
                        .environment = {"KALDREN_DISPLAY=terminal", "TERM=xterm-256color",
                                        "KALDREN_SNAPSHOT=" + folder / "snapshot.png",
                                        in_folder(c.setting, folder.path())},
                        .before_exec = [&] {
                          terminal.take();
                          alarm(10);
                        }});
  EXPECT_EQ(r.exit_code, 1) << "not ended by the alarm (" << 128 + SIGALRM << ")";
  EXPECT_EQ(r.err, in_folder(c.line, folder.path()) + "\n");
  EXPECT_EQ(r.out, "") << "the run never started";
  EXPECT_EQ(terminal.written(), CaseTerminal::mark);
  std::set<std::string> left;
  for (const auto& entry : directory_iterator(folder.path()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"fifo"}) << "no snapshot, nor a folder for it";
}

INSTANTIATE_TEST_SUITE_P(ASettingThatCannotBeUsed, RefusedSetting, testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
