/*
 * Checks the mapping from world coordinates to pixels and the plotting built on it, through
 * changes of window, orientation, mode and arithmetic. A window is set first and stores scale
 * factors in the screen state; plotting then converts with them, records the last point, and draws
 * only inside the viewport. Two further comparisons guard the quick paths: plotting a batch at one
 * x must equal plotting its points singly, or change nothing at all, and pixels near rounding
 * boundaries must match a conversion done step by step in extended arithmetic.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "platform/bit_cast.h"
#include "screen/screen.h"
#include "support/mode_7_screen.h"
#include "support/test_machine.h"

namespace {

using screen::PixelPoint;
using test_support::trapped_error;

struct WindowTest : testing::Test {
  test_support::TestMachine m;
  screen::ScreenState s;

  void SetUp() override { test_support::select_mode_7(s, m); }
  // The left edge is x -30 and the top edge y 30. With orientation 0, y grows upwards.
  void program_window() { screen::set_world_window(s, m.frame, -30, 30, 30, -30, 0); }
};

TEST_F(WindowTest, ModeSelectionResetsTheViewport) {
  EXPECT_FALSE(s.world_window.active);
  EXPECT_EQ(s.viewport.right, 319);
  EXPECT_EQ(s.viewport.bottom, 199);
  EXPECT_EQ(s.viewport.x_extent, 319);
  EXPECT_EQ(s.viewport.y_extent, 199);
  // The last point starts at the middle of the 320 by 200 screen, and without a window its world
  // coordinates are the pixel numbers.
  EXPECT_EQ(s.last_point, (PixelPoint{160, 100}));
  EXPECT_EQ(s.last_world_point.x, 160.0f);
  EXPECT_EQ(s.last_world_point.y, 100.0f);
}

TEST_F(WindowTest, TheProgramWindowHasItsScaleFactors) {
  program_window();
  const auto& w = s.world_window;
  EXPECT_TRUE(w.active);
  EXPECT_FALSE(w.screen_orientation);
  EXPECT_EQ(w.x_min, -30);
  EXPECT_EQ(w.x_max, 30);
  EXPECT_EQ(w.y_min, -30);
  EXPECT_EQ(w.y_max, 30);
  // The scale is the viewport's extent over the window's width, 319 / 60. As a double it lies
  // slightly below the true quotient, while the y scale, 199 / 60, lies slightly above; exact
  // comparison matters because points on half pixels round by that difference.
  EXPECT_EQ(w.x_scale, 5.3166666666666664);
  EXPECT_LT(w.x_scale, 319.0 / 60.0 + 1e-15);
  EXPECT_EQ(w.y_scale, 3.3166666666666669);
  EXPECT_EQ(w.x_unit, 60.0 / 319.0);
  EXPECT_EQ(w.y_unit, 60.0 / 199.0);
  // The last pixel, {160, 100}, is carried back into the new window: x is 160 * 60 / 319 - 30,
  // about 0.094, and y is 30 - 100 * 60 / 199, about -0.151. Converting them again must give the
  // same pixel.
  EXPECT_EQ(s.last_world_point.x, 0.09404388815164566f);
  EXPECT_EQ(s.last_world_point.y, -0.15075376629829407f);
  EXPECT_EQ(screen::world_to_pixel(s, m.frame.host.fpu, s.last_world_point.x, s.last_world_point.y),
            (PixelPoint{160, 100}));
}

TEST_F(WindowTest, WorldPointsLandOnTheirPixels) {
  program_window();
  struct Case {
    float x, y;
    PixelPoint pixel;
  };
  // World (0, 0) falls almost on a half pixel. For x, 30 times the scale is just under 159.5 and
  // gives 159. For y, -30 times the scale is just beyond -99.5, rounds to -100 and is negated to
  // 100. Less precise arithmetic could lose the difference.
  const Case table[] = {
      {-30, 30, {0, 0}},      {30, -30, {319, 199}},
      {-30, -30, {0, 199}},   {30, 30, {319, 0}},
      {0, 0, {159, 100}},     {-15, 0, {80, 100}},
      {15, 0, {239, 100}},    {10, 10, {213, 66}},
      {-10, -10, {106, 133}}, {-14.999992370605469f, 9.028482437133789f, {80, 70}}};
  // Hardware and software arithmetic must agree on each pixel, so the table is run with both.
  for (const auto path : {platform::ArithmeticPath::hardware, platform::ArithmeticPath::software}) {
    m.frame.host.fpu = platform::make_fpu(path);
    for (const auto& c : table) {
      s.foreground_colour = 13;
      screen::plot_point(s, m.frame, c.x, c.y);
      EXPECT_EQ(s.last_point, c.pixel) << c.x << "," << c.y;
      EXPECT_EQ(m.pixel(c.pixel.x, c.pixel.y), 13);
      EXPECT_EQ(s.pending_point.form, 0);
    }
  }
}

TEST_F(WindowTest, APointOutsideIsNotDrawnButBecomesTheLastPoint) {
  program_window();
  // A copy of the pixels, not a reference, so the later comparisons see any drawing.
  const auto before = m.pc.video.pixels;
  // The distance from the left edge is -0.1, times 5.317 about -0.53, which rounds to column -1.
  // The point is still remembered although it lies off the screen.
  screen::plot_point(s, m.frame, -30.1f, 0);
  EXPECT_EQ(s.last_point, (PixelPoint{-1, 100}));
  EXPECT_EQ(s.last_world_point.x, -30.1f);
  EXPECT_EQ(m.pc.video.pixels, before);
  screen::plot_point(s, m.frame, 1e30f, -1e30f);  // far beyond 16 bits: still not drawn
  EXPECT_EQ(m.pc.video.pixels, before);
}

// Points at one x, as the figure plots them, land where that x lies in the
// window set at the time, through every change of window and of mode.
TEST_F(WindowTest, PointsAtOneXFollowTheWindowOfTheirTime) {
  struct Window {
    float x1, y1, x2, y2;
    std::uint16_t orientation;
  };
  // The same x falls in different columns: 10 is column 213 in the first window, 40 * 5.317, and
  // column 53 in the second, 10 * 5.317. The third keeps the columns but turns y over. A column
  // remembered from an earlier window would therefore show up.
  const Window windows[] = {
      {-30, 30, 30, -30, 0}, {0, 0, 60, 60, 0}, {-30, 30, 30, -30, 1}, {9, -1, 11, 1, 0}};
  const float x = 10;
  // The second round sets the same windows again after a viewport reset, so nothing kept from the
  // first round may be used wrongly.
  for (int round = 0; round < 2; ++round) {
    for (const auto& w : windows) {
      screen::set_world_window(s, m.frame, w.x1, w.y1, w.x2, w.y2, w.orientation);
      for (const float y : {0.0f, 5.5f, -7.25f}) {
        screen::plot_point(s, m.frame, x, y);
        EXPECT_EQ(s.last_point, screen::world_to_pixel(s, m.frame.host.fpu, x, y))
            << w.x1 << ".." << w.x2 << " at y " << y;
      }
    }
    // A mode change ends the window: x is a pixel column again.
    screen::reset_viewport(s, m.frame);
    screen::plot_point(s, m.frame, x, 0);
    EXPECT_EQ(s.last_point, (PixelPoint{10, 0}));
  }
}

// What points leave behind: the screen and the state they set.
struct Left {
  // The coordinates are held as bit patterns, so the comparison tells 0 from -0 and treats equal
  // NaN patterns as equal.
  std::array<std::uint8_t, platform::surface_width * platform::surface_height> pixels;
  std::uint32_t generation;
  PixelPoint last_point;
  std::uint32_t last_x, last_y, pending_x, pending_y;
  std::uint8_t pending_form, foreground;
  friend bool operator==(const Left&, const Left&) = default;
};

// The values are listed in the order of Left's members; a new member needs its value at the same
// place here.
Left left_by(const test_support::TestMachine& m, const screen::ScreenState& s) {
  const auto bits = [](float f) { return platform::bit_cast<std::uint32_t>(f); };
  return {m.pc.video.pixels,          m.pc.video.generation,      s.last_point,
          bits(s.last_world_point.x), bits(s.last_world_point.y), bits(s.pending_point.x),
          bits(s.pending_point.y),    s.pending_point.form,       s.foreground_colour};
}

// Points at one x all at once leave what the colour and the point one by one
// leave; where any of them needs more, none is plotted and nothing changes.
TEST(PointsAtOneX, AllAsOneByOneOrNoneAtAll) {
  using screen::ColouredPoint;
  // Declared outside the loop because the pixel log case stores a pointer to it in a machine; it
  // has to outlive that machine.
  std::vector<std::array<int, 3>> log;
  // Where all is true the batch must be plotted, even if points fall outside the viewport or there
  // are none. Where it is false the call must decline. The half-pixel cases use a window of 0 to
  // 319 by 0 to 199, where both scales are 1, so 10.5 and 20.5 are exact ties.
  struct Case {
    const char* name;
    float x;
    std::vector<ColouredPoint> points;
    bool all;
    std::function<void(test_support::TestMachine&, screen::ScreenState&)> set_up;
  } const table[] = {
      {"a turn of the band",
       -14.999992f,
       {{1, 9.0f}, {2, 9.9f}, {3, 10.8f}, {4, 11.7f}, {5, 12.6f}},
       true,
       nullptr},
      {"colours 0 and 15", 3.5f, {{0, -1.0f}, {15, 2.0f}}, true, nullptr},
      {"above the viewport", -7.25f, {{6, 29.0f}, {7, 30.5f}, {8, 28.0f}}, true, nullptr},
      {"left of the viewport", -31.0f, {{9, 1.0f}}, true, nullptr},
      {"no points", 1.0f, {}, true, nullptr},
      {"a colour past 15", 2.0f, {{3, 1.0f}, {16, 2.0f}}, false, nullptr},
      {"a negative colour", 2.0f, {{-1, 1.0f}}, false, nullptr},
      {"a y on a half pixel",
       20.0f,
       {{3, 30.0f}, {4, 10.5f}},
       false,
       [](auto& m, auto& s) { screen::set_world_window(s, m.frame, 0, 0, 319, 199, 1); }},
      {"an x on a half pixel",
       20.5f,
       {{3, 30.0f}},
       false,
       [](auto& m, auto& s) { screen::set_world_window(s, m.frame, 0, 0, 319, 199, 1); }},
      {"a y not finite", 2.0f, {{3, std::numeric_limits<float>::infinity()}}, false, nullptr},
      {"the window off",
       2.0f,
       {{3, 1.0f}},
       false,
       [](auto& m, auto& s) { screen::reset_viewport(s, m.frame); }},
      {"a screen not taken yet",
       2.0f,
       {{3, 1.0f}},
       false,
       [](auto&, auto& s) { s.screen_taken = false; }},
      {"a pixel log",
       2.0f,
       {{3, 1.0f}},
       false,
       [&](auto& m, auto&) { m.pc.video.pixel_log = &log; }},
      {"drawing at a speed",
       2.0f,
       {{3, 1.0f}},
       false,
       [](auto& m, auto&) { platform::pace_drawing(m.pc, 1e9); }},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    test_support::TestMachine at_once, one_by_one;
    screen::ScreenState s, t;
    // Both machines get the same preparation, so any later difference comes from the way of
    // plotting. The case's own set_up comes last, since selecting the mode or setting the window
    // afterwards could undo it.
    for (const auto& [m, st] : {std::pair{&at_once, &s}, std::pair{&one_by_one, &t}}) {
      test_support::select_mode_7(*st, *m);
      screen::set_world_window(*st, m->frame, -30, 30, 30, -30, 0);
      screen::plot_point(*st, m->frame, 4.0f, 4.0f);  // an x known from before
      if (c.set_up) c.set_up(*m, *st);
    }
    const Left before = left_by(at_once, s);
    EXPECT_EQ(screen::plot_points_at(s, at_once.frame, c.x, c.points), c.all);
    if (!c.all) {
      // The comparison is tested as a bool, so a failure does not print the pixel arrays.
      EXPECT_TRUE(left_by(at_once, s) == before);
      continue;
    }
    // With no points this loop does nothing, and the batch call must have changed nothing either.
    for (const ColouredPoint& p : c.points) {
      screen::set_foreground(t, one_by_one.frame, p.colour);
      screen::plot_point(t, one_by_one.frame, c.x, p.y);
    }
    EXPECT_TRUE(left_by(at_once, s) == left_by(one_by_one, t));
  }
}

TEST_F(WindowTest, CornersInAnyOrderGiveOneWindow) {
  // The rows give opposite corners in different orders. The smaller coordinate must become the
  // minimum each time, or the scale would change its sign.
  const std::array<std::array<float, 4>, 3> orders = {
      {{-30, 30, 30, -30}, {30, -30, -30, 30}, {-30, -30, 30, 30}}};
  for (const auto& o : orders) {
    screen::set_world_window(s, m.frame, o[0], o[1], o[2], o[3], 0);
    EXPECT_EQ(s.world_window.x_min, -30);
    EXPECT_EQ(s.world_window.x_max, 30);
    EXPECT_EQ(s.world_window.y_min, -30);
    EXPECT_EQ(s.world_window.y_max, 30);
    EXPECT_EQ(s.world_window.x_scale, 5.3166666666666664);
  }
}

TEST_F(WindowTest, ScreenOrientationMakesYGrowDownwards) {
  screen::set_world_window(s, m.frame, -30, -30, 30, 30, 1);
  EXPECT_TRUE(s.world_window.screen_orientation);
  // With orientation 1 the smallest y is the top row. With orientation 0 the same corner, (-30,
  // -30), is pixel {0, 199}.
  screen::plot_point(s, m.frame, -30, -30);
  EXPECT_EQ(s.last_point, (PixelPoint{0, 0}));
}

TEST_F(WindowTest, RefusedWindows) {
  // Equal x edges would give a width of zero to divide by; the next window has the same trouble
  // with its y edges, 2 and 2.
  EXPECT_EQ(trapped_error(m.frame, [&] { screen::set_world_window(s, m.frame, 1, 0, 1, 5, 0); }),
            5);
  EXPECT_FALSE(s.world_window.active);
  EXPECT_EQ(trapped_error(m.frame, [&] { screen::set_world_window(s, m.frame, 0, 2, 1, 2, 0); }),
            5);
  EXPECT_FALSE(s.world_window.active);

  test_support::TestMachine text;
  screen::ScreenState t;
  screen::capture_display(t, text.frame);
  // Set by hand although no graphics mode was selected, to show that a refused window also
  // switches off the one in force.
  t.world_window.active = true;
  EXPECT_EQ(trapped_error(text.frame,
                          [&] { screen::set_world_window(t, text.frame, -30, 30, 30, -30, 0); }),
            5);
  EXPECT_FALSE(t.world_window.active);
  EXPECT_EQ(trapped_error(text.frame, [&] { screen::plot_point(t, text.frame, 0, 0); }), 5);
}

}  // namespace

namespace {

// The conversion as the extended arithmetic writes it, one operation at a time.
std::int16_t exact_pixel(const platform::Fpu& fpu, float value, double base, double scale) {
  const auto product = fpu.multiply(fpu.subtract(fpu.from_single(value), fpu.from_double(base)),
                                    fpu.from_double(scale));
  return static_cast<std::int16_t>(fpu.to_integer(product));
}

// Points as near every half-pixel boundary as singles go, for windows of both
// orientations and odd sizes. (World (0, 0) in the program's window, nearer
// still, is in the table above.)
TEST_F(WindowTest, ConvertsAsTheExtendedArithmeticDoesAtEveryBoundary) {
  struct Window {
    float x1, y1, x2, y2;
    std::uint16_t orientation;
  } const windows[] = {{-30, 30, 30, -30, 0}, {-1.5f, -7, 3.25f, 11, 1}, {0, 0, 1e-3f, 7e-4f, 0}};
  for (const auto path : {platform::ArithmeticPath::hardware, platform::ArithmeticPath::software}) {
    m.frame.host.fpu = platform::make_fpu(path);
    const platform::Fpu& fpu = m.frame.host.fpu;
    for (const auto& win : windows) {
      screen::set_world_window(s, m.frame, win.x1, win.y1, win.x2, win.y2, win.orientation);
      const auto& w = s.world_window;
      // A third of the width lies at 319 / 3, about column 106.33, in any of these windows, well
      // away from a half pixel.
      const float anchor = win.x1 + (win.x2 - win.x1) / 3;
      // k + 0.5 is a boundary between two columns or rows, counted from the window's minimum. The
      // range reaches past the viewport on both sides, so negative pixels are compared too.
      for (int k = -400; k <= 400; ++k) {
        const float x = static_cast<float>((k + 0.5) / w.x_scale + w.x_min);
        const float y = static_cast<float>((k + 0.5) / w.y_scale + w.y_min);
        for (const float dx : {-1.0f, 0.0f, 1.0f}) {
          // nextafter moves one representable single towards its second argument: dx -1 gives the
          // neighbour below, 1 the one above, and 0 the value itself.
          const float px = std::nextafter(x, x + dx), py = std::nextafter(y, y + dx);
          const std::int16_t column = exact_pixel(fpu, px, w.x_min, w.x_scale);
          // When y grows upwards the distance is measured from y_max and negated after rounding.
          // In the first window y 10 gives -20 * 3.317, about -66.3, which rounds to -66 and
          // becomes row 66.
          const std::int16_t row =
              w.screen_orientation
                  ? exact_pixel(fpu, py, w.y_min, w.y_scale)
                  : static_cast<std::int16_t>(-exact_pixel(fpu, py, w.y_max, w.y_scale));
          ASSERT_EQ(screen::world_to_pixel(s, fpu, px, py), (PixelPoint{column, row}))
              << px << "," << py;
          // Plotted, between points at one x that the estimate does tell.
          screen::plot_point(s, m.frame, px, py);
          ASSERT_EQ(s.last_point, (PixelPoint{column, row})) << px << "," << py;
          // Returning to the same x between points near a boundary checks that a column remembered
          // for it stays right while other x values come in between.
          screen::plot_point(s, m.frame, anchor, py);
          ASSERT_EQ(s.last_point, screen::world_to_pixel(s, fpu, anchor, py)) << px << "," << py;
        }
      }
    }
  }
}

}  // namespace
