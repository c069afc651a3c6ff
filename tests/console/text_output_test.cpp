/*
 * Calls the text output functions on a test machine and checks where the text cursor ends up and
 * what the pixels show. Mode 7 is selected before each test, giving 25 rows of 40 cells, each 8 by
 * 8 pixels, with rows and columns counted from 1. Rows 1 to 24 scroll as a window while row 25
 * stays put. Table rows share one screen, so each first sets the cursor it starts from.
 */
#include "console/text_output.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mode_7_screen.h"
#include "support/test_machine.h"

namespace {

using screen::TextPosition;
using test_support::TestMachine;
using test_support::trapped_error;

struct TextTest : testing::Test {
  TestMachine m;
  screen::ScreenState s;

  void SetUp() override { test_support::select_mode_7(s, m); }

  // Does the cell at (row, column), from 1, show character c in colour?
  bool cell_shows(int row, int column, std::uint8_t c, std::uint8_t colour) const {
    const auto& glyph = m.font.glyphs[c];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // The high bit is the leftmost pixel. Clear bits must read 0, so remains of an older glyph
        // fail the check.
        const bool set = glyph[static_cast<std::size_t>(y)] & (0x80 >> x);
        if (m.pixel((column - 1) * 8 + x, (row - 1) * 8 + y) != (set ? colour : 0)) return false;
      }
    return true;
  }
  bool row_blank(int row) const {
    for (int y = (row - 1) * 8; y < row * 8; ++y)
      for (int x = 0; x < 320; ++x)
        if (m.pixel(x, y) != 0) return false;
    return true;
  }
  void fill_pixels(int from_y, int to_y, std::uint8_t colour) {
    for (int y = from_y; y < to_y; ++y)
      for (int x = 0; x < 320; ++x) platform::write_pixel(m.pc.video, x, y, colour);
  }
};

// Text that fits in the rest of the row is printed in place: from column 35, six characters end at
// 40. Ten would reach 44, so they begin on the next row. From column 1 a move would gain nothing,
// so 41 characters stay and run over.
TEST_F(TextTest, PrintLineFitRule) {
  struct Case {
    std::uint8_t column;
    std::size_t length;
    TextPosition first_char, cursor_after;
  };
  const Case table[] = {
      {1, 40, {3, 1}, {4, 1}},   // exactly fills the row: one row advanced
      {1, 41, {3, 1}, {5, 1}},   // wraps after column 40
      {35, 10, {4, 1}, {5, 1}},  // does not fit: starts on the next row
      {35, 6, {3, 35}, {4, 1}},  // exactly the room left
      {5, 0, {3, 5}, {4, 1}},    // an empty string only ends the line
  };
  for (const auto& c : table) {
    SetUp();
    s.text_cursor = {3, c.column};
    const std::string text(c.length, 'W');
    console::print_line(s, m.frame, text);
    EXPECT_EQ(s.text_cursor, c.cursor_after) << c.column << "/" << c.length;
    if (c.length > 0) {
      EXPECT_TRUE(cell_shows(c.first_char.row, c.first_char.column, 'W', 15));
    }
    if (c.length == 41) {
      EXPECT_TRUE(cell_shows(4, 1, 'W', 15));
    }
  }
}

TEST_F(TextTest, PrintingOnRow24ScrollsTheWindowWithTheFigure) {
  fill_pixels(8, 16, 9);     // row 2: "figure" pixels
  fill_pixels(192, 200, 4);  // row 25
  s.text_cursor = {24, 1};
  console::print_line(s, m.frame, "HELLO");
  // The text is drawn first and the line end then scrolls by 8 pixels, so HELLO is found on row 23
  // and y 3 holds what was at y 11.
  EXPECT_EQ(m.pixel(100, 3), 9) << "row 2 moved up into row 1";
  EXPECT_TRUE(cell_shows(23, 1, 'H', 15));
  EXPECT_TRUE(row_blank(24));
  EXPECT_EQ(m.pixel(0, 192), 4);
  EXPECT_EQ(m.pixel(319, 199), 4);
  EXPECT_EQ(s.text_cursor, (TextPosition{24, 1}));
}

TEST_F(TextTest, ANewLineFromRow25GoesToRow24AndScrolls) {
  fill_pixels(184, 192, 7);  // row 24
  s.text_cursor = {25, 10};
  console::new_line(s, m.frame);
  EXPECT_EQ(s.text_cursor, (TextPosition{24, 1}));
  EXPECT_EQ(m.pixel(5, 180), 7);
  EXPECT_TRUE(row_blank(24));
}

TEST_F(TextTest, AGlyphReplacesItsWholeCell) {
  fill_pixels(0, 8, 12);
  s.foreground_colour = 10;
  console::put_char(s, m.frame, 'A');
  EXPECT_TRUE(cell_shows(1, 1, 'A', 10));
  EXPECT_EQ(m.pixel(8, 0), 12) << "the next cell is untouched";
}

TEST_F(TextTest, TheCursorMarkIsRemovedLeavingTheCellAsItWas) {
  for (const auto form : {console::CursorForm::normal, console::CursorForm::insert}) {
    s.foreground_colour = 11;
    s.text_cursor = {4, 6};
    console::put_char(s, m.frame, 'G');
    // put_char has moved the cursor on to column 7, and the mark must fall on the G.
    s.text_cursor = {4, 6};
    const auto before = m.pc.video.pixels;
    console::show_text_cursor(s, m.frame, form);
    EXPECT_NE(m.pc.video.pixels, before);
    // The mark is an exclusive or with the foreground colour, and a second one with 11 would give
    // the old pixel back. Row 4, column 6 starts at x 40, y 24, so its bottom line is y 31.
    EXPECT_EQ(m.pixel(5 * 8, 3 * 8 + 7),
              ((before[static_cast<std::size_t>((3 * 8 + 7) * 320 + 40)]) ^ 11));
    console::hide_text_cursor(s, m.frame);
    EXPECT_EQ(m.pc.video.pixels, before);
  }
}

TEST_F(TextTest, ControlBytes) {
  struct Case {
    std::uint8_t byte;
    TextPosition from, to;
  };
  // Tab stops are at 9, 17 and so on; from 38 the next is 41, just past the row, where the cursor
  // may rest. Right from 40 and left from 1 carry on in the neighbouring row, but 24,40, 25,40 and
  // 1,1 hold still.
  const Case table[] = {
      {9, {2, 1}, {2, 9}},      {9, {2, 9}, {2, 17}},     {9, {2, 38}, {2, 41}},
      {11, {7, 7}, {1, 1}},     {28, {3, 5}, {3, 6}},     {28, {3, 40}, {4, 1}},
      {28, {24, 40}, {24, 40}}, {28, {25, 40}, {25, 40}}, {29, {3, 5}, {3, 4}},
      {29, {3, 1}, {2, 40}},    {29, {1, 1}, {1, 1}},     {30, {3, 5}, {2, 5}},
      {30, {1, 5}, {1, 5}},     {30, {25, 5}, {25, 5}},   {31, {3, 5}, {4, 5}},
      {31, {24, 5}, {24, 5}},   {10, {3, 5}, {4, 1}},     {13, {3, 5}, {4, 1}},
      {7, {3, 5}, {3, 5}},
  };
  for (const auto& c : table) {
    s.text_cursor = c.from;
    console::put_char(s, m.frame, c.byte);
    EXPECT_EQ(s.text_cursor, c.to)
        << "byte " << int(c.byte) << " from " << int(c.from.row) << "," << int(c.from.column);
  }
  EXPECT_EQ(m.front_end.bells, 1);
}

TEST_F(TextTest, FormFeedClearsTheWindowButNotRow25) {
  fill_pixels(0, 200, 6);
  s.text_cursor = {9, 9};
  console::put_char(s, m.frame, 12);
  EXPECT_TRUE(row_blank(1));
  EXPECT_TRUE(row_blank(24));
  EXPECT_TRUE(row_blank(25)) << "row 25 refreshed with blanks while the labels are off";
  EXPECT_EQ(s.text_cursor, (TextPosition{1, 1}));
}

TEST_F(TextTest, EveryOtherLowByteIsDrawnAsItsGlyph) {
  // An int, since an 8-bit counter would go from 255 back to 0 and the loop would never end. Ten
  // control bytes are skipped; others such as 0, 8, 27 and 127 are drawn.
  for (int b = 0; b < 256; ++b) {
    const bool control = b == 7 || (b >= 9 && b <= 13) || (b >= 28 && b <= 31);
    if (control) continue;
    s.text_cursor = {5, 3};
    console::put_char(s, m.frame, static_cast<std::uint8_t>(b));
    EXPECT_TRUE(cell_shows(5, 3, static_cast<std::uint8_t>(b), 15)) << b;
    EXPECT_EQ(s.text_cursor, (TextPosition{5, 4}));
  }
}

TEST_F(TextTest, LocateCursorRules) {
  struct Case {
    screen::Argument row, column;
    bool labels_on;
    int error;
    TextPosition after;
  };
  // -1 means no error. A refused call must leave the cursor where it was, even when just one
  // argument is bad. Column 41 can be kept by omitting the argument but can't be asked for, and
  // row 25 is open while the key labels are off.
  const Case table[] = {
      {23, 1, false, -1, {23, 1}},
      {25, 1, false, -1, {25, 1}},
      {25, 1, true, 5, {7, 41}},
      {0, 1, false, 5, {7, 41}},
      {26, 1, false, 5, {7, 41}},
      {3, 0, false, 5, {7, 41}},
      {3, 41, false, 5, {7, 41}},
      {screen::omitted, 8, false, -1, {7, 8}},
      {9, screen::omitted, false, -1, {9, 41}},
      {-1, 1, false, 5, {7, 41}},
  };
  for (const auto& c : table) {
    s.text_cursor = {7, 41};
    s.key_labels_on = c.labels_on;
    EXPECT_EQ(trapped_error(m.frame,
                            [&] {
                              console::locate_cursor(s, m.frame, {c.row, c.column});
                            }),
              c.error);
    EXPECT_EQ(s.text_cursor, c.after);
  }
}

TEST_F(TextTest, LocateCursorArgumentsOfTheCursorShape) {
  // A value out of range, a stop line without a start line, and a sixth argument each raise error
  // 5.
  EXPECT_EQ(trapped_error(m.frame, [&] { console::locate_cursor(s, m.frame, {1, 1, 2}); }), 5);
  EXPECT_EQ(trapped_error(m.frame, [&] { console::locate_cursor(s, m.frame, {1, 1, 1, 32}); }), 5);
  EXPECT_EQ(trapped_error(m.frame,
                          [&] {
                            console::locate_cursor(s, m.frame, {1, 1, 1, screen::omitted, 5});
                          }),
            5);
  EXPECT_EQ(trapped_error(m.frame,
                          [&] {
                            console::locate_cursor(s, m.frame, {1, 1, 1, 2, 3, 4});
                          }),
            5);
  // Stored even when the row is then refused.
  EXPECT_EQ(trapped_error(m.frame, [&] { console::locate_cursor(s, m.frame, {0, 1, 1, 4}); }), 5);
  EXPECT_EQ(s.cursor_start_line, 4);
  // With the fifth argument left out, the stop line takes the start line's value.
  EXPECT_EQ(s.cursor_stop_line, 4);
}

TEST_F(TextTest, RedirectedOutputGoesToStandardOutputAndIsNotDrawn) {
  m.redirect(false, true);
  console::print_line(s, m.frame, "Try 1428");
  // The line end goes out as a carriage return, and the cursor still moves as if the text were on
  // the screen.
  EXPECT_EQ(m.streams.output, "Try 1428\r");
  EXPECT_TRUE(row_blank(1));
  EXPECT_EQ(s.text_cursor, (TextPosition{2, 1}));
}

TEST_F(TextTest, TheReportLineEndsMoveTheTextCursor) {
  const std::pair<TextPosition, TextPosition> table[] = {
      {{5, 12}, {6, 1}}, {{24, 3}, {24, 1}}, {{25, 3}, {24, 1}}};
  for (const auto& [from, to] : table) {
    s.text_cursor = from;
    // The call gets the screen state alone, so it moves the cursor without scrolling. From row 24
    // or 25 it ends on row 24.
    console::follow_report_line_end(s);
    EXPECT_EQ(s.text_cursor, to);
  }
}

}  // namespace
