// The built program on a test terminal, as a user in a sixel, a kitty or a
// plain terminal would run it: what it finds by asking, the picture pixel for
// pixel against the snapshot of the same keys (KALDREN_SCALE's too), the bytes
// each typed digit costs, and the terminal given back, also after a signal in
// mid-picture and on a terminal that has stopped reading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "end_to_end/run_kaldren.h"
#include "frontends/picture_fit.h"
#include "frontends/terminal/graphics_image.h"
#include "support/pty_child.h"
#include "support/test_terminal.h"

namespace frontends {
namespace {

using test_support::Answering;
using test_support::PtyChild;
using test_support::TerminalKind;
using test_support::TestTerminal;
using test_support::TestTerminalOptions;

constexpr std::size_t most_per_digit = 4096;
constexpr std::size_t most_per_run = 1 << 20;
// Whatever size the terminal claims.
constexpr std::size_t most_per_run_at_any_size = 8 << 20;

// The final screen of 1428, as the headless run writes it.
const end_to_end::Image& reference() {
  static const end_to_end::Image image = [] {
    const std::string path = end_to_end::temp_path("terminal-reference.png");
    // Standard output a device, so that the text goes to the screen as in a terminal.
    end_to_end::run({.input = "1428\rx",
                     .output = end_to_end::Output::dev_null,
                     .environment = {"KALDREN_SNAPSHOT=" + path}});
    auto png = end_to_end::read_png(path);
    std::remove(path.c_str());
    return png.value_or(end_to_end::Image{});
  }();
  return image;
}

// Terminal pixels off by more than tolerance from the snapshot's colour (the
// border is black in this program).
int wrong_pixels(const std::vector<std::uint32_t>& pixels, const TestTerminalOptions& o,
                 Scale scale, const end_to_end::Image& snapshot, int tolerance) {
  const ImageGeometry g = fit_image({o.columns, o.rows, o.cell_width, o.cell_height},
                                    o.kind == TerminalKind::sixel ? o.largest_width : 0,
                                    o.kind == TerminalKind::sixel ? o.largest_height : 0, scale);
  const int width = o.columns * o.cell_width;
  int wrong = 0;
  for (int y = 0; y < o.rows * o.cell_height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int ix = x - g.cells.column * g.cell_width, iy = y - g.cells.row * g.cell_height;
      const bool inside = ix >= 0 && iy >= 0 && ix < g.width() && iy < g.height();
      const int sx = inside ? screen_x_at(g, ix) : -1, sy = inside ? screen_y_at(g, iy) : -1;
      std::array<std::uint8_t, 3> want{0, 0, 0};
      if (sx >= 0 && sy >= 0) want = snapshot.palette[snapshot.at(sx, sy)];
      const std::uint32_t got = pixels[static_cast<std::size_t>(y * width + x)];
      const int d[3] = {static_cast<int>((got >> 16) & 0xFF) - want[0],
                        static_cast<int>((got >> 8) & 0xFF) - want[1],
                        static_cast<int>(got & 0xFF) - want[2]};
      if (std::abs(d[0]) > tolerance || std::abs(d[1]) > tolerance || std::abs(d[2]) > tolerance)
        ++wrong;
    }
  }
  return wrong;
}

std::vector<std::uint32_t> shown_pixels(const TestTerminal& t) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(t.width() * t.height()));
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x)
      out[static_cast<std::size_t>(y * t.width() + x)] = t.pixel(x, y);
  return out;
}

// The program started on the test terminal, with TERM and a snapshot path.
struct ProgramRun {
  TestTerminalOptions options;
  TestTerminal terminal;
  std::string snapshot = end_to_end::temp_path("terminal-" + std::to_string(::getpid()) + ".png");
  PtyChild child;

  // pty: the size the pty tells, where it is not the test terminal's.
  // settings: more of the environment, as NAME=VALUE.
  ProgramRun(TestTerminalOptions o, const std::string& term,
             const std::vector<std::string>& settings = {},
             std::optional<test_support::PtySize> pty = std::nullopt)
      : options(o),
        terminal(o),
        child(
            [&, term, settings](int) {
              std::vector<std::string> env = {"KALDREN_DISPLAY=terminal", "TERM=" + term,
                                              "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                              "KALDREN_SNAPSHOT=" + snapshot};
              env.insert(env.end(), settings.begin(), settings.end());
              std::vector<char*> envp;
              for (auto& e : env) envp.push_back(e.data());
              envp.push_back(nullptr);
              char* argv[] = {const_cast<char*>(KALDREN_BINARY), nullptr};
              ::execve(KALDREN_BINARY, argv, envp.data());
              ::_exit(127);
            },
            pty.value_or(test_support::PtySize{static_cast<unsigned short>(o.columns),
                                               static_cast<unsigned short>(o.rows)}),
            [this](std::string_view written) { return terminal.feed(written); }) {}
  ~ProgramRun() { std::remove(snapshot.c_str()); }

  // The bytes of the program's next answer to what it was sent: from the
  // first byte until the terminal has been quiet for a while.
  std::size_t settle(int quiet_ms) {
    const std::size_t before = child.output().size();
    child.pump_until([&] { return child.output().size() > before; });
    child.settle(quiet_ms);
    return child.output().size() - before;
  }
  // The program started, its screen taken and its first picture drawn.
  std::size_t started() {
    child.pump_until([&] { return terminal.alternate(); });
    child.settle(300);
    return child.output().size();
  }
};

struct ImageRun {
  const char* name;
  TestTerminalOptions terminal;
  const char* term;
  int tolerance;  // sixel colours are percentages
  Scale scale = Scale::fill;
};

void PrintTo(const ImageRun& run, std::ostream* out) {
  *out << run.name;
}

// Each terminal a test of its own, so that they run side by side.
class ImagesInTerminal : public testing::TestWithParam<ImageRun> {};

TEST_P(ImagesInTerminal, ThePictureIsTheSnapshotPixelForPixel) {
  const ImageRun& c = GetParam();
  ASSERT_GT(reference().width, 0) << "no headless snapshot";
  const std::vector<std::string> settings = {std::string("KALDREN_SCALE=") +
                                             (c.scale == Scale::integer ? "integer" : "fill")};
  ProgramRun run(c.terminal, c.term, settings);
  const std::size_t first = run.started();
  EXPECT_TRUE(run.terminal.alternate());
  std::vector<std::size_t> digits;
  for (const char digit : std::string("1428")) {
    run.child.type(std::string(1, digit));
    digits.push_back(run.settle(200));
    EXPECT_LE(digits.back(), most_per_digit) << "typing " << digit;
  }
  run.child.type("\r");
  EXPECT_TRUE(run.child.pump_until([&] {
    return wrong_pixels(shown_pixels(run.terminal), c.terminal, c.scale, reference(),
                        c.tolerance) == 0;
  })) << "the picture never became the snapshot";
  run.child.settle(200);
  run.child.type("x");
  const int status = run.child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GT(run.terminal.images_seen(), 0);
  EXPECT_EQ(wrong_pixels(run.terminal.left_pixels(), c.terminal, c.scale, reference(), c.tolerance),
            0);
  EXPECT_FALSE(run.terminal.scrolled());
  EXPECT_LE(run.child.output().size(), most_per_run);
  const auto own = end_to_end::read_png(run.snapshot);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->index, reference().index);
  EXPECT_FALSE(run.terminal.alternate());
  EXPECT_TRUE(run.terminal.cursor_visible());
  EXPECT_FALSE(run.terminal.inside_sequence());
  EXPECT_TRUE(test_support::same_settings(run.child.settings(), run.child.before()));
  std::printf("%s: first picture %zu bytes, digits %zu %zu %zu %zu, whole run %zu bytes\n", c.name,
              first, digits[0], digits[1], digits[2], digits[3], run.child.output().size());
}

INSTANTIATE_TEST_SUITE_P(
    ProgramInTerminal, ImagesInTerminal,
    testing::Values(ImageRun{"sixel_xterm", {TerminalKind::sixel, 80, 24, 10, 20}, "xterm", 3},
                    ImageRun{"sixel_mlterm", {TerminalKind::sixel, 100, 30, 9, 18}, "mlterm", 3},
                    ImageRun{"large_sixel_xterm",
                             {TerminalKind::sixel, 200, 60, 10, 20, 1000, 1000},
                             "xterm",
                             3},
                    ImageRun{"kitty", {TerminalKind::kitty, 80, 24, 10, 20}, "xterm-kitty", 0},
                    // Whole multiples of 320 pixels: 3x in 1000x1000, 2x in 1210x580.
                    ImageRun{"large_sixel_xterm_integer",
                             {TerminalKind::sixel, 200, 60, 10, 20, 1000, 1000},
                             "xterm",
                             3,
                             Scale::integer},
                    ImageRun{"kitty_integer",
                             {TerminalKind::kitty, 110, 30, 11, 20},
                             "xterm-kitty",
                             0,
                             Scale::integer}),
    [](const testing::TestParamInfo<ImageRun>& info) { return std::string(info.param.name); });

TEST(ProgramInTerminal, SymbolsKeepTheTextRowsEvenlySpacedAsCharacters) {
  ProgramRun run({TerminalKind::plain, 120, 40}, "xterm-256color");
  const std::size_t first_picture = run.started();
  std::size_t per_digit = 0;
  for (const char digit : std::string("1428")) {
    run.child.type(std::string(1, digit));
    per_digit = std::max(per_digit, run.settle(200));
  }
  EXPECT_LE(per_digit, most_per_digit);
  run.child.type("\r");
  const auto row_of = [&](std::u32string_view text) {
    return test_support::spaced_row(run.terminal, text);
  };
  const std::u32string closing = U"PRESS ANY KEY TO CONTINUE";
  EXPECT_TRUE(run.child.pump_until([&] { return row_of(closing) >= 0; }));
  const int first = row_of(U"Input number of twists in mobius !!");
  ASSERT_GE(first, 0);
  // One terminal row for each text row: the prompt's rows follow each other.
  EXPECT_EQ(row_of(U"Number must be even!!"), first + 1);
  EXPECT_EQ(row_of(U"Try 1428"), first + 2);
  EXPECT_EQ(row_of(U"? 1428"), first + 3);
  EXPECT_GT(row_of(closing), first + 3);
  EXPECT_LT(row_of(closing), first + 25);
  // Each letter where the picture's 67 columns from column 26 show its cell
  // begin: the closing prompt stands from the screen's first column.
  const std::vector<int> columns =
      test_support::spaced_columns(run.terminal, row_of(closing), closing);
  std::size_t letter = 0;
  for (std::size_t i = 0; i < closing.size(); ++i) {
    if (closing[i] == U' ') continue;
    const int cell_start = 26 + static_cast<int>(i * 67 / 40);
    EXPECT_LE(std::abs(columns.at(letter++) - cell_start), 1) << "letter " << i;
  }
  EXPECT_EQ(run.terminal.images_seen(), 0);
  run.child.type("x");
  run.child.wait();
  EXPECT_LE(run.child.output().size(), most_per_run);
  std::printf("symbols 120x40: first picture %zu bytes, at most %zu a digit, whole run %zu bytes\n",
              first_picture, per_digit, run.child.output().size());
}

TEST(ProgramInTerminal, SizesNoTerminalHasAreIgnoredAndThePictureKept) {
  // From the answers or from the pty: the picture is made from what remains,
  // in the same kind, and the run ends as usual.
  constexpr unsigned short most = 65535;
  const struct {
    const char* name;
    TerminalKind kind;
    test_support::PtySize pty;
    const char* window_answer;  // null: the true one; empty: none
    const char* cell_answer;
  } cases[] = {
      {"a window of 99999999 pixels", TerminalKind::sixel, {80, 24}, "4;99999999;99999999", ""},
      {"a window of 99999999 pixels", TerminalKind::kitty, {80, 24}, "4;99999999;99999999", ""},
      {"cells of 2000000000 pixels",
       TerminalKind::sixel,
       {80, 24},
       nullptr,
       "6;2000000000;2000000000"},
      {"cells of 2000000000 pixels",
       TerminalKind::kitty,
       {80, 24},
       nullptr,
       "6;2000000000;2000000000"},
      {"a pty of 65535x65535 cells", TerminalKind::sixel, {most, most}, nullptr, nullptr},
      {"a pty of 65535x65535 cells", TerminalKind::kitty, {most, most}, nullptr, nullptr},
      {"a pty of 65535x65535 cells", TerminalKind::plain, {most, most}, nullptr, nullptr},
      {"one cell of 65535 pixels", TerminalKind::sixel, {1, 1, most, most}, "", ""},
      {"two rows of 65535 pixels", TerminalKind::sixel, {1, 2, most, most}, "", ""},
      {"65535x65535 cells of one pixel", TerminalKind::kitty, {most, most, most, most}, "", ""},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.name) + ", " +
                             (c.kind == TerminalKind::sixel   ? "sixel"
                              : c.kind == TerminalKind::kitty ? "kitty"
                                                              : "symbols");
    TestTerminalOptions o{c.kind, 80, 24, 10, 20, 0, 0};
    o.window_answer = c.window_answer;
    o.cell_answer = c.cell_answer;
    ProgramRun run(o,
                   c.kind == TerminalKind::kitty   ? "xterm-kitty"
                   : c.kind == TerminalKind::sixel ? "xterm"
                                                   : "xterm-256color",
                   {}, c.pty);
    run.started();
    run.child.type("1428\r");
    run.child.settle(300);
    run.child.type("x");
    const int status = run.child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << status;
    EXPECT_EQ(run.terminal.images_seen() > 0, c.kind != TerminalKind::plain) << name;
    EXPECT_LE(run.child.output().size(), most_per_run_at_any_size) << name;
    EXPECT_FALSE(run.terminal.alternate()) << name;
    EXPECT_TRUE(run.terminal.cursor_visible()) << name;
    EXPECT_FALSE(run.terminal.inside_sequence()) << name;
    EXPECT_TRUE(test_support::same_settings(run.child.settings(), run.child.before())) << name;
  }
}

TEST(ProgramInTerminal, ATerminalThatAnswersLateNothingOrGarbageFallsBackToTerm) {
  const struct {
    TerminalKind kind;
    Answering answering;
  } cases[] = {{TerminalKind::kitty, Answering::late},
               {TerminalKind::sixel, Answering::late},
               {TerminalKind::sixel, Answering::never},
               {TerminalKind::sixel, Answering::garbage}};
  for (const auto& [kind, answering] : cases) {
    ProgramRun run({kind, 80, 24, 10, 20, 1000, 1000, answering}, "xterm");
    run.started();
    EXPECT_TRUE(run.terminal.alternate());
    // The answers after the program has given up waiting: never typed keys.
    run.child.type(run.terminal.take_late_answers());
    run.child.type("1428\r");
    run.child.settle(300);
    run.child.type("x");
    const int status = run.child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // TERM=xterm alone draws symbols; and no answer became a typed key.
    EXPECT_EQ(run.terminal.images_seen(), 0);
    const auto own = end_to_end::read_png(run.snapshot);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->index, reference().index);
  }
}

struct MidImageSignal {
  const char* name;
  int signal_number;
  bool read;  // false: from the image on nothing reads the terminal, as with a frozen link
};

void PrintTo(const MidImageSignal& signal, std::ostream* out) {
  *out << signal.name;
}

class SignalInMidImage : public testing::TestWithParam<MidImageSignal> {};

TEST_P(SignalInMidImage, EndsTheRunAndTheImageBeforeTheTerminalIsGivenBack) {
  const MidImageSignal& c = GetParam();
  // Large enough that the figure's image fills the pty's buffer many times over.
  ProgramRun run({TerminalKind::sixel, 240, 80, 10, 20, 4000, 4000}, "xterm");
  run.started();
  run.child.type("1428\r");
  const std::size_t typed_at = run.child.output().size();
  ASSERT_TRUE(run.child.pump_until(
      [&] { return run.child.output().find("\x1bP", typed_at) != std::string::npos; }));
  ::usleep(300 * 1000);  // the program now blocks in the middle of the image
  ASSERT_TRUE(run.terminal.inside_sequence()) << "the image was already complete";
  run.child.signal(c.signal_number);
  int status = 0;
  if (c.read) {
    status = run.child.wait();
  } else {
    const auto sent = std::chrono::steady_clock::now();
    const auto unread = run.child.wait_unread(std::chrono::seconds(10));
    const auto took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent);
    ASSERT_TRUE(unread.has_value()) << "the run goes on";
    status = *unread;
    // Read at last, the terminal is given back: what it had not taken was
    // dropped to make room for the way back.
    run.child.drain();
    std::printf("%s: the run ended %.0f ms later\n", c.name, took.count());
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
  EXPECT_FALSE(run.terminal.inside_sequence());
  EXPECT_FALSE(run.terminal.alternate()) << "the shell's screen is back";
  EXPECT_TRUE(run.terminal.cursor_visible());
  EXPECT_TRUE(run.terminal.sgr_default());
  EXPECT_TRUE(test_support::same_settings(run.child.settings(), run.child.before()));
}

INSTANTIATE_TEST_SUITE_P(ProgramInTerminal, SignalInMidImage,
                         testing::Values(MidImageSignal{"sigterm", SIGTERM, true},
                                         MidImageSignal{"sigterm_unread", SIGTERM, false},
                                         MidImageSignal{"sighup_unread", SIGHUP, false}),
                         [](const testing::TestParamInfo<MidImageSignal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace frontends
