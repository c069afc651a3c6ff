#include "figure/twist_figure.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "figure/sine_cosine.h"
#include "platform/bit_cast.h"
#include "support/test_machine.h"

namespace {

using Point = std::array<int, 3>;  // x, y, colour
using platform::ArithmeticPath;

struct FigureRun {
  test_support::TestMachine m;
  screen::ScreenState s;
  figure::ProgramVariables v{};
  std::vector<Point> points;
  // Stays -1 when no run-time error is raised; otherwise it holds the number of the trapped error,
  // such as 5.
  int error = -1;

  using Draw = void (*)(screen::ScreenState&, frame::Frame&, figure::ProgramVariables&);

  // With log_pixels, every pixel written is kept in points, which also has
  // the screen take the band a point at a time.
  FigureRun(float twist_count, ArithmeticPath path, Draw draw = figure::draw_twist_figure,
            bool log_pixels = true)
      : FigureRun(Bits{platform::bit_cast<std::uint32_t>(twist_count)}, path, draw, log_pixels) {}

  // A count given by its bits reaches the variable as they are: a float passed
  // by value may go through an x87 register on 32-bit x86, which quiets a
  // signalling NaN.
  struct Bits {
    std::uint32_t bits;
  };
  FigureRun(Bits twist_count, ArithmeticPath path, Draw draw = figure::draw_twist_figure,
            bool log_pixels = true) {
    m.frame.host.fpu = platform::make_fpu(path);
    s.mode_change_routine = screen::reset_viewport;
    screen::capture_display(s, m.frame);
    screen::set_screen_mode(s, m.frame, {7});
    screen::set_world_window(s, m.frame, -30, 30, 30, -30, 0);
    if (log_pixels) m.pc.video.pixel_log = &points;
    std::memcpy(&v.twist_count, &twist_count.bits, sizeof v.twist_count);
    // A fault becomes its run-time error as the frame's start makes it one.
    error = test_support::trapped_error(m.frame, [&] {
      try {
        draw(s, m.frame, v);
      } catch (const platform::ArithmeticFault& fault) {
        frame::raise_runtime_error(m.frame, frame::fault_error(fault.fault));
      }
    });
  }

  // Counts positions, not plots: a pixel drawn again in another colour counts once. Without
  // twists, 57130 points cover only 800 pixels.
  std::size_t distinct_pixels() const {
    std::set<std::pair<int, int>> seen;
    for (const auto& p : points) seen.insert({p[0], p[1]});
    return seen.size();
  }
};

struct CountCase {
  float twist_count;
  std::size_t distinct;
};

class FigureCounts : public testing::TestWithParam<CountCase> {};

TEST_P(FigureCounts, DrawTheBandWithItsColourCycle) {
  const auto c = GetParam();
  for (const auto path : {ArithmeticPath::hardware, ArithmeticPath::software}) {
    FigureRun run(c.twist_count, path);
    ASSERT_EQ(run.error, -1);
    ASSERT_EQ(run.points.size(), 57130u);
    EXPECT_EQ(run.distinct_pixels(), c.distinct);
    for (std::size_t k = 0; k < run.points.size(); ++k) {
      const auto& p = run.points[k];
      ASSERT_EQ(p[2], static_cast<int>(k % 15) + 1) << "point " << k + 1;
      ASSERT_TRUE(p[0] >= 80 && p[0] <= 239 && p[1] >= 56 && p[1] <= 143) << p[0] << "," << p[1];
    }
    EXPECT_EQ(run.s.foreground_colour, 10);
    EXPECT_EQ(run.v.colour_counter, 10.0f);
    EXPECT_EQ(platform::bit_cast<std::uint32_t>(run.v.angle), 0x404914DFu);
    EXPECT_EQ(platform::bit_cast<std::uint32_t>(run.v.band_scale), 0x3F866666u);
  }
}

// The row for 0 can be worked out by hand: five rows of 160 columns make 800 pixels. The sign of
// the count matters, as 1428 and -1428 cover different numbers of pixels.
INSTANTIATE_TEST_SUITE_P(Counts, FigureCounts,
                         testing::Values(CountCase{1428, 11246}, CountCase{0, 800},
                                         CountCase{-1428, 9673}, CountCase{7, 2651},
                                         CountCase{3.5f, 2150}));

TEST(Figure, The1428BandStartsAndEndsWhereItShould) {
  FigureRun run(1428, ArithmeticPath::hardware);
  ASSERT_EQ(run.points.size(), 57130u);
  // The first five points go from row 70 to row 58 in steps of three, all in column 80; the sixth
  // starts again at row 75.
  const std::vector<Point> first = {{80, 70, 1}, {80, 67, 2}, {80, 64, 3},
                                    {80, 61, 4}, {80, 58, 5}, {80, 75, 6}};
  const std::vector<Point> last = {
      {80, 78, 6}, {80, 76, 7}, {80, 74, 8}, {80, 72, 9}, {80, 69, 10}};
  EXPECT_EQ(std::vector<Point>(run.points.begin(), run.points.begin() + 6), first);
  EXPECT_EQ(std::vector<Point>(run.points.end() - 5, run.points.end()), last);
  EXPECT_EQ(run.s.last_point, (screen::PixelPoint{80, 69}));
  EXPECT_EQ(run.v.half_twists, 714.0f);
}

TEST(Figure, ZeroTwistsGiveFiveHorizontalLines) {
  FigureRun run(0, ArithmeticPath::software);
  EXPECT_EQ(platform::bit_cast<std::uint32_t>(run.v.point_y), 0x40E61FCFu);
  std::set<int> rows;
  std::set<int> columns;
  for (const auto& p : run.points) {
    rows.insert(p[1]);
    columns.insert(p[0]);
  }
  EXPECT_EQ(rows, (std::set<int>{76, 78, 79, 81, 83}));
  EXPECT_EQ(*columns.begin(), 80);
  EXPECT_EQ(*columns.rbegin(), 239);
  EXPECT_EQ(columns.size(), 160u);
}

TEST(Figure, BothArithmeticPathsGiveTheSamePixels) {
  for (const float count : {1428.0f, 0.0f, -1428.0f, 7.0f, 3.5f, 100000.0f, 1366692224.0f}) {
    FigureRun hardware(count, ArithmeticPath::hardware);
    FigureRun software(count, ArithmeticPath::software);
    // The log also covers the plotting order and points that are drawn over later; the screen
    // memory compared next shows only the final picture.
    EXPECT_EQ(hardware.points, software.points) << count;
    EXPECT_EQ(hardware.m.pc.video.pixels, software.m.pc.video.pixels) << count;
  }
}

TEST(Figure, TooManyTwistsFailBeforeAnyPoint) {
  struct Case {
    std::uint32_t count;
    int error;
    std::size_t points;
  };
  // NaNs by their bits, with the x87's meaning of the quiet bit (on some hosts,
  // older MIPS among them, the library's quiet NaN has it clear). A quiet NaN
  // reaches the first cosine, which refuses it; a signalling one is refused
  // as it is loaded, an invalid operation.
  const Case table[] = {{0x4EA2EC24, 5, 0},        // 1366692352
                        {0xCEA2EC24, 5, 0},        // -1366692352
                        {0x4EA2EC23, -1, 57130},   // 1366692224
                        {0xCEA2EC23, -1, 57130},   // -1366692224
                        {0x7F800000, 5, 0},        // infinity
                        {0xFF800000, 5, 0},        // -infinity
                        {0x7FC00000, 5, 0},        // quiet NaN
                        {0xFFC00000, 5, 0},        // quiet NaN, negative
                        {0x7FFFFFFF, 5, 0},        // quiet NaN, every payload bit
                        {0x7F800001, 6, 0},        // signalling NaN
                        {0xFFA00000, 6, 0},        // signalling NaN, negative
                        {0x7FBFFFFF, 6, 0},        // signalling NaN, every payload bit
                        {0x7F7FFFFF, 5, 0},        // the largest single
                        {0x00000001, -1, 57130}};  // the smallest
  for (const auto& c : table) {
    for (const auto path : {ArithmeticPath::hardware, ArithmeticPath::software}) {
      FigureRun run(FigureRun::Bits{c.count}, path);
      EXPECT_EQ(run.error, c.error) << std::hex << c.count;
      EXPECT_EQ(run.points.size(), c.points) << std::hex << c.count;
    }
  }
}

TEST(Figure, DoesWhatItsStatementsSay) {
  std::vector<float> counts = {1428.0f,
                               0.0f,
                               -1428.0f,
                               7.0f,
                               3.5f,
                               100000.0f,
                               1366692224.0f,
                               1366692352.0f,
                               -36.0f,  // these three take the exact arithmetic for a statement
                               153.875f,
                               265824.0f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::max()};
  std::mt19937_64 rng(8);
  for (int i = 0; i < 16; ++i)
    counts.push_back(std::ldexp(static_cast<float>(rng() % 20000) - 10000.0f,
                                static_cast<int>(rng() % 24) - 12));
  for (const float count : counts) {
    for (const auto path : {ArithmeticPath::hardware, ArithmeticPath::software}) {
      const FigureRun run(count, path);
      // The statements as written, every operation of the Fpu on its own.
      const FigureRun expected(count, path, figure::draw_twist_figure_checked);
      EXPECT_EQ(run.error, expected.error) << count;
      EXPECT_EQ(run.points, expected.points) << count;
      const auto& v = run.v;
      const auto& w = expected.v;
      for (const auto& [got, want] :
           {std::pair{v.half_twists, w.half_twists}, std::pair{v.angle, w.angle},
            std::pair{v.band_angle, w.band_angle}, std::pair{v.point_x, w.point_x},
            std::pair{v.point_y, w.point_y}, std::pair{v.colour_counter, w.colour_counter},
            std::pair{v.band_scale, w.band_scale}}) {
        EXPECT_EQ(platform::bit_cast<std::uint32_t>(got), platform::bit_cast<std::uint32_t>(want))
            << count;
      }
    }
  }
}

// Without a pixel log the screen takes each turn of the band at once; what
// the figure leaves is still what its statements, each on its own, leave.
TEST(Figure, ATurnAtOnceLeavesWhatTheStatementsLeave) {
  const auto bits = [](float f) { return platform::bit_cast<std::uint32_t>(f); };
  for (const float count : {1428.0f, 0.0f, -1428.0f, 7.0f, 3.5f, 100000.0f, -36.0f, 153.875f,
                            265824.0f, 1366692352.0f, std::numeric_limits<float>::denorm_min()}) {
    for (const auto path : {ArithmeticPath::hardware, ArithmeticPath::software}) {
      const FigureRun run(count, path, figure::draw_twist_figure, false);
      const FigureRun expected(count, path, figure::draw_twist_figure_checked, false);
      EXPECT_EQ(run.error, expected.error) << count;
      EXPECT_TRUE(run.m.pc.video.pixels == expected.m.pc.video.pixels) << count;
      EXPECT_EQ(run.m.pc.video.generation, expected.m.pc.video.generation) << count;
      EXPECT_EQ(run.m.frame.call_site, expected.m.frame.call_site) << count;
      EXPECT_EQ(run.s.last_point, expected.s.last_point) << count;
      EXPECT_EQ(run.s.foreground_colour, expected.s.foreground_colour) << count;
      EXPECT_EQ(run.s.pending_point.form, expected.s.pending_point.form) << count;
      for (const auto& [got, want] :
           {std::pair{run.s.last_world_point.x, expected.s.last_world_point.x},
            std::pair{run.s.last_world_point.y, expected.s.last_world_point.y},
            std::pair{run.s.pending_point.x, expected.s.pending_point.x},
            std::pair{run.s.pending_point.y, expected.s.pending_point.y},
            std::pair{run.v.colour_counter, expected.v.colour_counter},
            std::pair{run.v.band_scale, expected.v.band_scale},
            std::pair{run.v.point_y, expected.v.point_y}, std::pair{run.v.angle, expected.v.angle}})
        EXPECT_EQ(bits(got), bits(want)) << count;
    }
  }
}

}  // namespace
