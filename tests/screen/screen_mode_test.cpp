/*
 * Checks how the screen state is captured from a simulated display, taken over by the first screen
 * operation, switched to mode 7, coloured, and given back at the end. The order matters:
 * capture_display reads the machine's video state into ScreenState, so a test that alters the
 * machine beforehand captures again, and changes to the display such as a scroll or a reset wait
 * until the screen is taken. Refusals are observed as trapped error numbers, followed by checks of
 * what had or had not been stored by then.
 */
#include <gtest/gtest.h>

#include <functional>

#include "screen/screen.h"
#include "support/test_machine.h"

namespace {

using test_support::TestMachine;
using test_support::trapped_error;

struct ScreenTest : testing::Test {
  TestMachine m;
  screen::ScreenState s;

  // The mode change routine is set before any test can select a mode. A test that then changes the
  // simulated display has to call capture_display again, since this capture saw the untouched
  // machine.
  void SetUp() override {
    s.mode_change_routine = screen::reset_viewport;
    screen::capture_display(s, m.frame);
  }
  void select_mode_7() { screen::set_screen_mode(s, m.frame, {7}); }
};

TEST_F(ScreenTest, Mode7IsBlackWithDefaultsAndTheCursorTopLeft) {
  // The machine counts cursor rows and columns from 0 and the screen state from 1, so {23, 59} is
  // captured as {24, 60}. Starting away from the corner also shows that the mode change is what
  // moves the cursor to {1, 1}.
  m.pc.video.cursor = {23, 59};
  screen::capture_display(s, m.frame);
  EXPECT_EQ(s.text_cursor, (screen::TextPosition{24, 60}));
  select_mode_7();
  EXPECT_EQ(m.pc.video.bios_mode, platform::bios_graphics_mode);
  EXPECT_EQ(s.screen_mode, 7);
  EXPECT_EQ(s.pixel_width, 320);
  EXPECT_EQ(s.pixel_height, 200);
  EXPECT_EQ(s.text_columns, 40);
  EXPECT_EQ(s.text_rows, 25);
  EXPECT_EQ(s.max_colour, 15);
  EXPECT_EQ(s.foreground_colour, 15);
  EXPECT_EQ(s.text_cursor, (screen::TextPosition{1, 1}));
  EXPECT_EQ(s.text_window_top, 1);
  EXPECT_EQ(s.text_window_bottom, 24);
  EXPECT_EQ(m.pc.video.palette, platform::default_palette);
  EXPECT_EQ(m.pc.video.border, 0);
  for (auto p : m.pc.video.pixels) ASSERT_EQ(p, 0);
}

TEST_F(ScreenTest, ASecondMode7SelectionKeepsTheScreen) {
  select_mode_7();
  platform::write_pixel(m.pc.video, 10, 10, 12);
  // Moved away from {1, 1}, where a fresh mode change would put it, so that a second reset could
  // not go unnoticed.
  s.text_cursor = {5, 7};
  select_mode_7();
  EXPECT_EQ(m.pixel(10, 10), 12);
  EXPECT_EQ(s.text_cursor, (screen::TextPosition{5, 7}));
}

struct ColourCase {
  std::int16_t foreground;
  int error;  // -1: accepted
};

class ForegroundTest : public ScreenTest, public testing::WithParamInterface<ColourCase> {};

// The statement with its arguments, and the figure's way with a foreground alone.
TEST_P(ForegroundTest, AcceptsZeroToFifteenOnly) {
  const auto c = GetParam();
  const std::function<void(screen::ScreenState&, frame::Frame&)> ways[] = {
      [&](screen::ScreenState& st, frame::Frame& f) { screen::set_colour(st, f, {c.foreground}); },
      [&](screen::ScreenState& st, frame::Frame& f) {
        screen::set_foreground(st, f, c.foreground);
      },
  };
  // Each way gets its own machine and state, so a colour stored by the first cannot hide a failure
  // of the second.
  for (const auto& set : ways) {
    TestMachine fresh;
    screen::ScreenState st;
    st.mode_change_routine = screen::reset_viewport;
    screen::capture_display(st, fresh.frame);
    screen::set_screen_mode(st, fresh.frame, {7});
    EXPECT_EQ(trapped_error(fresh.frame, [&] { set(st, fresh.frame); }), c.error);
    // A refused colour leaves the 15 that selecting mode 7 set.
    EXPECT_EQ(st.foreground_colour, c.error < 0 ? c.foreground : 15);
  }
}

// Before any screen statement the foreground alone takes the screen first, as
// the statement does.
TEST_F(ScreenTest, AForegroundAloneTakesTheScreenFirst) {
  // No mode was selected here, so the call itself has to take the screen; the colour is accepted
  // on the text display too.
  screen::set_foreground(s, m.frame, 3);
  EXPECT_TRUE(s.screen_taken);
  EXPECT_EQ(s.foreground_colour, 3);
}

// 256 and -1 lie outside the range as 16-bit numbers, though 256 cut to a byte would be 0, an
// accepted colour. The range must therefore be checked before any narrowing.
INSTANTIATE_TEST_SUITE_P(Colours, ForegroundTest,
                         testing::Values(ColourCase{0, -1}, ColourCase{15, -1}, ColourCase{16, 5},
                                         ColourCase{255, 5}, ColourCase{-1, 5},
                                         ColourCase{256, 5}));

TEST_F(ScreenTest, BackgroundBecomesThePaletteValueOfEntryZero) {
  select_mode_7();
  for (std::int16_t bg = 0; bg < 16; ++bg) {
    screen::set_colour(s, m.frame, {screen::omitted, bg});
    // The upper eight colours are stored with 0x10 added: 7 stays 0x07, while 8 becomes 0x18 and
    // 15 becomes 0x1F.
    const int expected = bg < 8 ? bg : bg + 0x10;
    EXPECT_EQ(m.pc.video.palette[0], expected) << bg;
    EXPECT_EQ(s.foreground_colour, 15) << "an omitted foreground is kept";
  }
  // The foreground 1 is valid by itself, but the background 16 is refused before either is stored,
  // so 15 remains.
  EXPECT_EQ(trapped_error(m.frame, [&] { screen::set_colour(s, m.frame, {1, 16}); }), 5);
  EXPECT_EQ(s.foreground_colour, 15) << "nothing stored before the background is refused";
}

TEST_F(ScreenTest, AThirdArgumentFailsAfterTheColoursTookEffect) {
  select_mode_7();
  // Unlike a bad background, a third argument is refused only after the first two were stored:
  // foreground 3 and palette value 2 stay in force although the error is raised.
  EXPECT_EQ(trapped_error(m.frame, [&] { screen::set_colour(s, m.frame, {3, 2, 1}); }), 5);
  EXPECT_EQ(m.pc.video.palette[0], 0x02);
  EXPECT_EQ(platform::rgbi_colour(m.pc.video.palette[0]).g, 0xAA);
  EXPECT_EQ(s.foreground_colour, 3);
}

TEST_F(ScreenTest, ScreenModeRefusesBadArguments) {
  // The rows cover no argument, an omitted mode, modes other than 7, too many arguments, and later
  // arguments that are refused although the mode itself is valid.
  const std::vector<std::vector<screen::Argument>> refused = {
      {}, {screen::omitted}, {8}, {256}, {-1}, {7, 0, 0, 0, 0}, {7, 300}, {7, screen::omitted, 1}};
  for (const auto& args : refused) {
    TestMachine fresh;
    screen::ScreenState st;
    screen::capture_display(st, fresh.frame);
    int error = trapped_error(fresh.frame, [&] {
      // A braced list has its length fixed when compiled, so the row's length has to choose among
      // written-out calls. The default case reads five elements; a row of four or of more than
      // five needs a case of its own.
      switch (args.size()) {
        case 0:
          screen::set_screen_mode(st, fresh.frame, {});
          break;
        case 1:
          screen::set_screen_mode(st, fresh.frame, {args[0]});
          break;
        case 2:
          screen::set_screen_mode(st, fresh.frame, {args[0], args[1]});
          break;
        case 3:
          screen::set_screen_mode(st, fresh.frame, {args[0], args[1], args[2]});
          break;
        default:
          screen::set_screen_mode(st, fresh.frame, {args[0], args[1], args[2], args[3], args[4]});
      }
    });
    EXPECT_EQ(error, 5) << "with " << args.size() << " arguments";
    EXPECT_EQ(fresh.pc.video.bios_mode, platform::bios_text_mode);
  }
}

TEST_F(ScreenTest, ADisplayWithoutMode7FailsAndChangesNothing) {
  // SetUp has already captured a colour display, so the capture is repeated once this is changed.
  m.pc.video.identification.colour_display = false;
  screen::capture_display(s, m.frame);
  EXPECT_EQ(trapped_error(m.frame, [&] { select_mode_7(); }), 5);
  EXPECT_EQ(m.pc.video.bios_mode, platform::bios_text_mode);
  EXPECT_EQ(s.screen_mode, 0);
}

TEST_F(ScreenTest, ACursorOnTheBottomRowScrollsAtTheFirstScreenOperation) {
  // Row 24 counted from 0 is the bottom row, 25. The text cursor may not stay there: it is
  // captured as row 24 with a scroll still owed. Cells are numbered row * 80 + column, so 80 is
  // the start of row 2.
  m.pc.video.cursor = {24, 0};
  m.pc.video.text[80].character = 'A';       // row 2
  m.pc.video.text[24 * 80].character = 'Z';  // row 25, below the scrolled rows
  screen::capture_display(s, m.frame);
  EXPECT_TRUE(s.scroll_pending);
  EXPECT_EQ(s.text_cursor.row, 24);
  // Taking the screen performs the owed scroll: rows 1 to 24 move up by one, which brings the 'A'
  // from cell 80 to cell 0, while row 25 keeps its 'Z'.
  screen::take_screen(s, m.frame);
  EXPECT_EQ(m.pc.video.text[0].character, 'A');
  EXPECT_EQ(m.pc.video.text[80].character, ' ');
  EXPECT_EQ(m.pc.video.text[24 * 80].character, 'Z');
  EXPECT_FALSE(s.scroll_pending);
}

TEST_F(ScreenTest, ACursorElsewhereStartsThereWithoutScroll) {
  m.pc.video.cursor = {9, 4};
  screen::capture_display(s, m.frame);
  EXPECT_EQ(s.text_cursor, (screen::TextPosition{10, 5}));
  EXPECT_FALSE(s.scroll_pending);
}

TEST_F(ScreenTest, RestoreBringsBackTheTextDisplayClearedWithTheCursorTopLeft) {
  // An unusual cursor shape, set before the capture, so that the checks at the end can tell a
  // restored shape from a default one.
  m.pc.video.cursor_start = 11;
  m.pc.video.cursor_end = 12;
  m.pc.video.text[5].character = 'Q';
  screen::capture_display(s, m.frame);
  select_mode_7();
  s.text_cursor = {23, 9};
  screen::restore_display(s, m.frame);
  EXPECT_EQ(m.pc.video.bios_mode, platform::bios_text_mode);
  EXPECT_EQ(m.pc.video.columns, 80);
  EXPECT_EQ(m.pc.video.rows, 25);
  EXPECT_EQ(m.pc.video.text[5].character, ' ');
  EXPECT_EQ(m.pc.video.cursor.row, 0);
  EXPECT_EQ(m.pc.video.cursor.column, 0);
  EXPECT_FALSE(m.pc.video.cursor_hidden);
  EXPECT_EQ(m.pc.video.cursor_start, 11);
  EXPECT_EQ(m.pc.video.cursor_end, 12);
}

TEST_F(ScreenTest, RestoreKeepsAGraphicsDisplayFoundAtStart) {
  // The display is in the graphics mode before the capture. Restoring must then neither change the
  // mode nor clear the screen, which the pixel written below shows by surviving.
  platform::set_video_mode(m.pc.video, platform::bios_graphics_mode);
  screen::capture_display(s, m.frame);
  select_mode_7();
  platform::write_pixel(m.pc.video, 3, 3, 9);
  screen::restore_display(s, m.frame);
  EXPECT_EQ(m.pc.video.bios_mode, platform::bios_graphics_mode);
  EXPECT_EQ(m.pixel(3, 3), 9);
}

TEST(DisplayRestore, GivesBackTheBiosModeFoundAtStart) {
  // Each display the program may find comes back after it drew in mode 7:
  // the screen mode read from the BIOS mode at start is shown by that BIOS
  // mode again at the end.
  for (const std::uint8_t bios : {0x00, 0x01, 0x02, 0x03, 0x0D, 0x0E, 0x0F, 0x10}) {
    TestMachine m;
    screen::ScreenState s;
    s.mode_change_routine = screen::reset_viewport;
    platform::set_video_mode(m.pc.video, bios);
    screen::capture_display(s, m.frame);
    // The number is cast to int because a std::uint8_t would be printed as a character.
    EXPECT_FALSE(s.startup_screen.needs_reset) << int(bios);
    screen::set_screen_mode(s, m.frame, {7});
    screen::restore_display(s, m.frame);
    EXPECT_EQ(m.pc.video.bios_mode, bios);
  }
}

TEST_F(ScreenTest, RestoreDoesNothingWhenTheScreenWasNeverTaken) {
  m.pc.video.text[5].character = 'Q';
  // Nothing has taken the screen since the capture in SetUp, so the text must not be cleared.
  screen::restore_display(s, m.frame);
  EXPECT_EQ(m.pc.video.text[5].character, 'Q');
}

TEST_F(ScreenTest, AnUnknownGraphicsModeIsResetToTextAtTheFirstOperation) {
  platform::set_video_mode(m.pc.video, 0x12);
  m.pc.video.columns = 80;
  screen::capture_display(s, m.frame);
  // The capture only notes that a reset is needed; the BIOS mode changes to 0x03 when the screen
  // is taken.
  EXPECT_TRUE(s.startup_screen.needs_reset);
  EXPECT_EQ(s.text_cursor, (screen::TextPosition{1, 1}));
  screen::take_screen(s, m.frame);
  EXPECT_EQ(m.pc.video.bios_mode, 0x03);
}

}  // namespace
