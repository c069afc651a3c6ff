/*
 * Runs the whole program with chosen input, output and environment, and checks what a user would
 * get: exit code, text and the final screen. Text is compared from runs whose output goes to a
 * file or socket; the screen comes from the PNG that KALDREN_SNAPSHOT names, through
 * run_with_snapshot. Several tests run the program twice under different conditions and require
 * the same colour indices pixel for pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "run_kaldren.h"

namespace {

using end_to_end::Options;
using end_to_end::Output;
using end_to_end::read_png;
using end_to_end::run;
using end_to_end::temp_path;

struct Snapshot {
  end_to_end::Result result;
  end_to_end::Image image;
};

// The options come by value, so the added variable stays out of the caller's copy. The PNG is
// removed before the run, so one left by an earlier run cannot pass for this one's.
Snapshot run_with_snapshot(Options o) {
  const std::string png = temp_path("snapshot.png");
  std::remove(png.c_str());
  o.environment.push_back("KALDREN_SNAPSHOT=" + png);
  Snapshot s{run(o), {}};
  auto img = read_png(png);
  // ASSERT cannot be used in a function that returns a value, so a missing snapshot fails the test
  // here and the run goes back with an empty image.
  EXPECT_TRUE(img.has_value()) << "no snapshot written; stderr: " << s.result.err;
  if (img) s.image = *img;
  std::remove(png.c_str());
  return s;
}

// Colour indices used in the 8×8 cell at (row, column), both from 1.
std::set<int> cell_colours(const end_to_end::Image& img, int row, int column) {
  std::set<int> c;
  // Row 23 covers pixel rows 176 to 183, and column 25 pixel columns 192 to 199.
  for (int y = (row - 1) * 8; y < row * 8; ++y)
    for (int x = (column - 1) * 8; x < column * 8; ++x) c.insert(img.at(x, y));
  return c;
}

// The whole final screens are in tests/golden/; these are the numbers behind them.
TEST(Program, DrawsTheFigureForTheSuggestedCount) {
  for (const char* input : {"1428\r\n", "1428\n"}) {
    const auto s = run_with_snapshot({.input = input, .output = Output::dev_null});
    EXPECT_EQ(s.result.exit_code, 0) << s.result.err;
    const auto& img = s.image;
    // These stop the test before at() is used on an image that is missing or of another size.
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 200);
    const std::array<std::array<std::uint8_t, 3>, 16> rgb = {{{0x00, 0x00, 0x00},
                                                              {0x00, 0x00, 0xAA},
                                                              {0x00, 0xAA, 0x00},
                                                              {0x00, 0xAA, 0xAA},
                                                              {0xAA, 0x00, 0x00},
                                                              {0xAA, 0x00, 0xAA},
                                                              {0xAA, 0x55, 0x00},
                                                              {0xAA, 0xAA, 0xAA},
                                                              {0x55, 0x55, 0x55},
                                                              {0x55, 0x55, 0xFF},
                                                              {0x55, 0xFF, 0x55},
                                                              {0x55, 0xFF, 0xFF},
                                                              {0xFF, 0x55, 0x55},
                                                              {0xFF, 0x55, 0xFF},
                                                              {0xFF, 0xFF, 0x55},
                                                              {0xFF, 0xFF, 0xFF}}};
    ASSERT_EQ(img.palette.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(img.palette[i], rgb[i]) << i;

    // The closing prompt in the colour of the last point, columns 1 to 25 of row 23.
    for (int column = 1; column <= 25; ++column)
      if (column != 6 && column != 10 && column != 14 && column != 17) {
        // The columns left out, 6, 10, 14 and 17, are the blanks of "PRESS ANY KEY TO CONTINUE".
        // The other cells must hold black and one more colour, that of pixel (80, 69), which is
        // required below to be 10.
        EXPECT_EQ(cell_colours(img, 23, column), (std::set<int>{0, img.at(80, 69)})) << column;
      }
    // The figure: its pixels within the band, nothing in colour 10 elsewhere.
    int figure_pixels = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // The band's rectangle is 160 × 88 = 14080 pixels, of which exactly 11246 must be lit, in
        // whatever colour. The prompt's row is exempt from the search for colour 10 because the
        // prompt is written in it.
        const bool band = x >= 80 && x <= 239 && y >= 56 && y <= 143;
        const bool prompt = y >= 176 && y < 184 && x < 200;
        if (band && img.at(x, y) != 0) ++figure_pixels;
        if (!band && !prompt) {
          EXPECT_NE(img.at(x, y), 10) << x << "," << y;
        }
      }
    EXPECT_EQ(figure_pixels, 11246);
    EXPECT_EQ(img.at(80, 69), 10) << "the last point";
  }
}

TEST(Program, TheSnapshotIsAFourBitIndexedPng) {
  const std::string png = temp_path("bits.png");
  // Run directly, since run_with_snapshot removes the PNG and the raw bytes are needed here.
  const auto r = run(
      {.input = "0\r\n", .output = Output::dev_null, .environment = {"KALDREN_SNAPSHOT=" + png}});
  EXPECT_EQ(r.exit_code, 0);
  std::ifstream f(png, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // The signature takes 8 bytes, the header chunk's length and name 8 more, width and height
  // another 8, so the bit depth is at 24 and the colour type at 25.
  EXPECT_EQ(bytes[24], 4) << "bit depth";
  EXPECT_EQ(bytes[25], 3) << "palette colour type";
  // Pixels 6 across to 5 down, no unit: viewers that honour it show 4:3, as the
  // window's PrintScreen snapshot has it.
  const auto phys = bytes.find("pHYs");
  ASSERT_NE(phys, std::string::npos) << "no pHYs chunk";
  ASSERT_GE(phys, 4u);
  // The chunk's length, 9, stands in the four bytes before its name; then come 6, 5 and the unit
  // 0. 320 / 6 to 200 / 5 is 4:3. The string's size is given because it holds zero bytes, which
  // would otherwise end it.
  EXPECT_EQ(bytes.substr(phys - 4, 17), std::string("\0\0\0\x09pHYs\0\0\0\x06\0\0\0\x05\0", 17));
  std::remove(png.c_str());
}

TEST(Program, RedirectedOutputIsAnOrdinaryTextFile) {
  const auto r = run({.input = "1428\r\n", .output = Output::file});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Input number of twists in mobius !!\nNumber must be even!!\nTry 1428\n? 1428\n"
            "PRESS ANY KEY TO CONTINUE\n");
}

TEST(Program, RefusedEntriesAreAskedAgain) {
  // A carriage return alone ends an entry. "abc" is no number and 1E39 is too large for a single,
  // so the second refusal has the extra line "Overflow"; only the third entry goes on to the
  // figure.
  const auto r = run({.input = "abc\r1E39\r1428\r\n", .output = Output::file});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Input number of twists in mobius !!\nNumber must be even!!\nTry 1428\n"
            "? abc\n\nRedo from start\n? 1E39\n\nOverflow\nRedo from start\n? 1428\n"
            "PRESS ANY KEY TO CONTINUE\n");
}

TEST(Program, TooManyTwistsEndWithTheReport) {
  // From 1,366,692,352 on, either sign, the band's sine fails at the statement at 00C1.
  for (const std::string count : {"1366692352", "-1366692352", "2000000000"}) {
    const auto r = run({.input = count + "\r\n", .output = Output::file});
    // A run-time error is told in the program's text and leaves the exit code at 0. As the text is
    // compared whole, nothing may follow the report, not even the closing prompt.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Input number of twists in mobius !!\nNumber must be even!!\nTry 1428\n? " +
                         count +
                         "\n\nIllegal function call in module KALDREN  at address 1F6A:00C1\n");
  }
}

TEST(Program, EmptyInputIsInputPastEndOfFile) {
  const auto r = run({.stdin_empty_file = true, .output = Output::file});
  EXPECT_EQ(r.exit_code, 0);
  // The search text stops before the address, so the address itself is not checked.
  const std::string tail = "? \nInput past end of file in module KALDREN  at address ";
  EXPECT_NE(r.out.find(tail), std::string::npos) << r.out;
}

TEST(Program, InputEndingAtTheKeyWaitIsANormalEnd) {
  const auto r = run({.input = "1428\r", .output = Output::file});
  EXPECT_EQ(r.exit_code, 0);
  // The prompt is 25 characters and a line end. On shorter output the subtraction wraps and substr
  // throws, which gtest reports as a failure.
  EXPECT_EQ(r.out.substr(r.out.size() - 26), "PRESS ANY KEY TO CONTINUE\n");
}

TEST(Program, No87WritesItsTextFirstAndDrawsTheSameFigure) {
  const auto r =
      run({.input = "1428\r\n", .output = Output::file, .environment = {"NO87=  hello"}});
  // The blanks before the variable's text are dropped. This needs a run with its output in a file;
  // the two screens compared below come from runs that send theirs to /dev/null.
  EXPECT_EQ(r.out.substr(0, 6), "hello\n");
  const auto hardware = run_with_snapshot({.input = "1428\r\n", .output = Output::dev_null});
  const auto software = run_with_snapshot(
      {.input = "1428\r\n", .output = Output::dev_null, .environment = {"NO87=  hello"}});
  EXPECT_EQ(hardware.image.index, software.image.index);
}

TEST(Program, DrawnAtASetSpeedTheFigureIsTheSame) {
  const auto fast = run_with_snapshot({.input = "1428\r\n", .output = Output::dev_null});
  // At 300,000 points a second the figure's 57,130 points take about 0.19 s. Pacing is also a case
  // in which plot_points_at is declared to plot nothing, leaving the points to be plotted another
  // way.
  const auto paced = run_with_snapshot(
      {.input = "1428\r\n", .output = Output::dev_null, .environment = {"KALDREN_SPEED=300000"}});
  EXPECT_EQ(fast.image.index, paced.image.index);
}

TEST(HardWaysOut, AFailingStandardOutputEndsTheRunWithoutACrash) {
  // A closed pipe ends the run quietly; a file that cannot grow is said.
  const struct {
    Output output;
    int exit_code;
    long error_lines;
  } cases[] = {{Output::closed_pipe, 0, 0}, {Output::full_file, 1, 1}};
  for (const auto& c : cases) {
    const auto r = run({.input = "1428\r\n", .output = c.output});
    // A run killed by a signal would not end with the exit code listed.
    EXPECT_EQ(r.exit_code, c.exit_code) << "no death by SIGPIPE or SIGXFSZ; " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.error_lines) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(Program, ASocketIsReadAndWrittenLikeAPipe) {
  // As socat or a process supervisor gives: a stream, not the console.
  const auto piped = run_with_snapshot({.input = "1428\n", .output = Output::file});
  // The reference must itself be a complete run, or two outputs cut short alike would compare
  // equal.
  ASSERT_NE(piped.result.out.find("PRESS ANY KEY TO CONTINUE"), std::string::npos);
  const struct {
    const char* name;
    bool stdin_socket;
    Output output;
  } cases[] = {{"standard input", true, Output::file},
               {"standard output", false, Output::socket},
               {"both", true, Output::socket}};
  for (const auto& c : cases) {
    const auto s =
        run_with_snapshot({.input = "1428\n", .stdin_socket = c.stdin_socket, .output = c.output});
    EXPECT_EQ(s.result.exit_code, 0) << c.name << ": " << s.result.err;
    EXPECT_EQ(s.result.out, piped.result.out) << c.name;
    EXPECT_EQ(s.image.index, piped.image.index) << c.name;
  }
}

TEST(HardWaysOut, AClosedStandardInputIsTheEndOfInput) {
  // Unlike the empty file above, there is no open standard input at all, yet the program must
  // report the same end of input.
  const auto r = run({.stdin_closed = true, .output = Output::file});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Input past end of file"), std::string::npos) << r.out;
}

}  // namespace
