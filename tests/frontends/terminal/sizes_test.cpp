// Sizes from the pty and the terminal's answers, absurd ones among them, and
// the pictures made at them.
#include "frontends/terminal/sizes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frontends/terminal/graphics_image.h"
#include "frontends/terminal/symbols_picture.h"

namespace frontends {
namespace {

// What the terminal said, read as the front end reads it.
TerminalAnswers answers_to(const std::string& bytes) {
  AnswerFilter filter(std::chrono::milliseconds(50), true);
  std::vector<std::string> keys;
  filter.feed(bytes, AnswerFilter::Clock::now(), keys);
  // Reply bytes must stay in the filter, since one that got through would count as typing. With
  // nothing said, the answers stay as the filter started with them.
  EXPECT_TRUE(keys.empty()) << "an answer became keys";
  return filter.answers();
}

std::string shown(const TerminalSize& s) {
  return std::to_string(s.columns) + "x" + std::to_string(s.rows) + " of " +
         std::to_string(s.cell_width) + "x" + std::to_string(s.cell_height);
}

TEST(TerminalSizes, AbsurdSizesAreTakenAsNotSaid) {
  // Both replies give the height before the width, so 6;20;10 is a cell 10 wide and 20 high, and
  // 4;480;800 a window of 800 / 80 = 10 by 480 / 24 = 20 pixels a cell.
  const std::string cell_10x20 = "\x1b[6;20;10t", window_800x480 = "\x1b[4;480;800t";
  // The pty's pixels win over a cell size that was said: 640 / 80 = 8 by 384 / 24 = 16. A cell
  // side must be 1 to 1024 pixels, or that source counts as silent. Pixels are divided by the
  // cells as told, before these are cut to 1024x512: 65535 / 65535 is 1, where 65535 / 1024 would
  // give 63 and pass for a sane size.
  const struct {
    const char* name;
    PtyWinsize pty;
    std::string said;
    TerminalSize expected;
  } cases[] = {
      {"the pty's pixels", {80, 24, 800, 480}, "", {80, 24, 10, 20}},
      {"the cell size said", {80, 24}, cell_10x20, {80, 24, 10, 20}},
      {"the window said", {80, 24}, window_800x480, {80, 24, 10, 20}},
      {"the pty before what was said", {80, 24, 640, 384}, cell_10x20, {80, 24, 8, 16}},
      {"a window of 99999999 pixels", {80, 24}, "\x1b[4;99999999;99999999t", {80, 24}},
      {"cells of 2000000000 pixels", {80, 24}, "\x1b[6;2000000000;2000000000t", {80, 24}},
      {"cells past int", {80, 24}, "\x1b[6;99999999999999999999;10t", {80, 24}},
      {"an absurd cell size, then the window",
       {80, 24},
       "\x1b[6;2000000000;2000000000t" + window_800x480,
       {80, 24, 10, 20}},
      {"an absurd window after a sane one",
       {80, 24},
       window_800x480 + "\x1b[4;99999999;99999999t",
       {80, 24, 10, 20}},
      {"cells of 1024 pixels", {80, 24}, "\x1b[6;1024;1024t", {80, 24, 1024, 1024}},
      {"cells of 1025 pixels", {80, 24}, "\x1b[6;1025;10t", {80, 24}},
      {"cells of no pixels", {80, 24}, "\x1b[6;0;10t", {80, 24}},
      {"a window too large for its cells", {10, 10}, "\x1b[4;65535;65535t", {10, 10}},
      {"a pty of no size", {}, window_800x480, {80, 24}},
      {"a pty of 65535x65535 cells", {65535, 65535}, cell_10x20, {1024, 512, 10, 20}},
      {"one cell of 65535 pixels", {1, 1, 65535, 65535}, cell_10x20, {1, 1, 10, 20}},
      {"two rows of 65535 pixels", {1, 2, 65535, 65535}, "", {1, 2}},
      {"pty cells of less than a pixel", {80, 24, 40, 12}, cell_10x20, {80, 24, 10, 20}},
      {"cells of one pixel", {65535, 65535, 65535, 65535}, "", {1024, 512, 1, 1}},
  };
  for (const auto& c : cases) {
    // The pty's size goes in twice, because a window in pixels gives a cell size only when divided
    // by the pty's columns and rows. A pty of no size therefore ends as 80x24 without a cell size,
    // whatever window was said.
    const TerminalSize got = terminal_size(c.pty, said_cell_pixels(answers_to(c.said), c.pty));
    EXPECT_EQ(got, c.expected) << c.name << ": " << shown(got);
  }
}

TEST(TerminalSizes, PicturesStayWithinTheLimitsAtAnySize) {
  constexpr int huge = INT_MAX;
  // The last row stays free, so 4x4 cells of 1024 pixels leave 4096x3072, exactly 4:3. The huge
  // size falls back to 1024x512 cells of 10x20: 153 rows are 3060 pixels, hence 4080 wide or 408
  // columns, starting at (1024 - 408) / 2 = 308.
  const struct {
    TerminalSize size;
    int largest_width, largest_height;
    ImageGeometry image;  // {} where only the limits are checked
  } cases[] = {
      {{4, 4, 1024, 1024}, 0, 0, {{0, 0, 4, 3}, 1024, 1024, 0, 0, 4096, 3072}},
      // Absurd cells are assumed ones.
      {{huge, huge, huge, huge}, huge, huge, {{308, 179, 408, 153}, 10, 20, 0, 0, 4080, 3060}},
      {{1024, 512, 1, 1}, 0, 0, {{171, 0, 681, 511}, 1, 1, 0, 0, 681, 511}},
      {{1024, 512, 1024, 1}, 65535, 65535, {}},
      {{1024, 512, 1, 1024}, 0, 0, {}},
      {{1, 1, 1024, 1024}, -1, -1, {}},
      {{-5, -5, -1, -1}, 0, 0, {{0, 0, 0, 0}, 10, 20, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string name = shown(c.size);
    const ImageGeometry g = fit_image(c.size, c.largest_width, c.largest_height);
    // A geometry left as {} has no cell width. The empty picture of the negative size still has
    // cells of 10x20, so it is compared.
    if (c.image.cell_width != 0) {
      EXPECT_EQ(g, c.image) << name;
    }
    EXPECT_LE(g.picture_width, most_picture_width) << name;
    EXPECT_LE(g.picture_height, most_picture_height) << name;
    EXPECT_LE(g.cells.column + g.cells.columns, most_columns) << name;
    EXPECT_LE(g.cells.row + g.cells.rows, most_rows) << name;
    // The image fills whole cells, so it may be larger than the picture in it, by at most one cell
    // each way.
    EXPECT_LE(g.width(), most_picture_width + most_cell_pixels) << name;
    EXPECT_LE(g.height(), most_picture_height + most_cell_pixels) << name;
    // An empty picture has no first or last pixel to map back to the screen's edges.
    if (g.picture_width > 0) {
      EXPECT_EQ(screen_x_at(g, g.picture_x), 0) << name;
      EXPECT_EQ(screen_x_at(g, g.picture_x + g.picture_width - 1), 319) << name;
      EXPECT_EQ(screen_y_at(g, g.picture_y + g.picture_height - 1), 199) << name;
    }

    const CellRect r = fit_symbols(c.size);
    EXPECT_GE(r.column, 0) << name;
    EXPECT_GE(r.row, 0) << name;
    // The size can be INT_MAX or negative here, so the bound is clamped first: -5 columns allow
    // only an empty rectangle.
    EXPECT_LE(r.column + r.columns, std::clamp(c.size.columns, 0, most_columns)) << name;
    EXPECT_LE(r.row + r.rows, std::clamp(c.size.rows, 0, most_rows)) << name;
    // Chafa's canvas is 64 pixels a cell: a few hundred cells each way at most.
    EXPECT_LE(r.columns, 400) << name;
    EXPECT_LE(r.rows, 200) << name;
  }
}

}  // namespace
}  // namespace frontends
