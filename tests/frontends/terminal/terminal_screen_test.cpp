/*
 * Draws on an emulated video adapter, lets TerminalScreen turn its state into terminal bytes, and
 * reads those bytes back through a test terminal as cells or pixels. Rig holds the adapter and its
 * font, and Screen the terminal. A TerminalScreen is told its size by resize before update is
 * called; update then returns only what differs from the picture sent before, so the bytes of
 * successive updates must go to one terminal in order. A fresh render of the same adapter state
 * serves as the reference for such a sequence. The fitting, capability and setting functions are
 * checked on their own, from tables of cases.
 */
#include "frontends/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_machine.h"
#include "support/test_terminal.h"

namespace frontends {
namespace {

// What a terminal shows after a stream of bytes, read as cells (of one
// pixel each: the pictures here are characters).
class Screen {
 public:
  // Cells of 1x1 pixel make the terminal's width and height in pixels equal its columns and rows,
  // which size_ relies on.
  Screen(int columns, int rows)
      : terminal_({test_support::TerminalKind::plain, columns, rows, 1, 1}) {}
  void feed(std::string_view bytes) { terminal_.feed(bytes); }
  const test_support::TestTerminal::Cell& at(int column, int row) const {
    return terminal_.cell(column, row);
  }
  std::u32string text(int column, int row, int length) const {
    return terminal_.text(column, row, length);
  }
  // The columns of text's characters spaced out on a row (empty: not there).
  std::vector<int> columns_of(int row, std::u32string_view text) const {
    return test_support::spaced_columns(terminal_, row, text);
  }
  int row_of(std::u32string_view text) const { return test_support::spaced_row(terminal_, text); }
  // Where text starts spaced out on a row, or -1.
  int column_of(int row, std::u32string_view text) const {
    const std::vector<int> columns = columns_of(row, text);
    return columns.empty() ? -1 : columns.front();
  }
  bool same_as(const Screen& other) const {
    // The loop runs over this screen's size, so the other one must be at least as large.
    for (int row = 0; row < size_.rows; ++row) {
      for (int column = 0; column < size_.columns; ++column) {
        const auto& a = at(column, row);
        const auto& b = other.at(column, row);
        if (a.character != b.character || a.background != b.background) return false;
        // The foreground of a blank cannot be seen, and an incremental update may leave another
        // one there than a full render does, so it counts only where there is a character.
        if (a.character != U' ' && a.foreground != b.foreground) return false;
      }
    }
    return true;
  }

 private:
  // Declared before size_, which is initialised from it; members are initialised in the order of
  // their declaration.
  test_support::TestTerminal terminal_;
  struct {
    int columns, rows;
  } size_{terminal_.width(), terminal_.height()};
};

constexpr TerminalCapabilities symbols_direct{PictureKind::symbols, ColourDepth::direct, true};

// Colours as the test terminal reports them, 0xRRGGBB. With the default palette they are what the
// drawing colours 0, 10, 4, 1 and 14 come out as.
constexpr std::uint32_t black = 0x000000, light_green = 0x55FF55, red = 0xAA0000, blue = 0x0000AA,
                        yellow = 0xFFFF55;

// An adapter in graphics mode with a font to draw from. The adapter points at the font member of
// the same object, so a copied Rig would still use the font of the one it was copied from; pass it
// by reference.
struct Rig {
  platform::Font font = test_support::synthetic_font();
  platform::VideoAdapter video;

  Rig() {
    video.font = &font;
    platform::set_video_mode(video, platform::bios_graphics_mode);
  }
  // Row and column count character cells of 8x8 pixels, 40 to a row. The column simply counts on
  // without wrapping, so the text must end by column 39.
  void text(int row, int column, std::string_view s, std::uint8_t colour) {
    for (char c : s)
      platform::draw_glyph(video, row, column++, static_cast<std::uint8_t>(c), colour, false);
  }
  // Coordinates and sizes are screen pixels, with the far edges excluded: a box at 100 that is 120
  // wide ends at pixel 219. The caller keeps it within 320x200.
  void box(int x0, int y0, int width, int height, std::uint8_t colour) {
    for (int y = y0; y < y0 + height; ++y)
      for (int x = x0; x < x0 + width; ++x) platform::write_pixel(video, x, y, colour);
  }
};

// The whole picture as a fresh terminal would get it.
Screen full_render(const platform::VideoAdapter& video, const TerminalSize& size,
                   TerminalCapabilities caps = symbols_direct) {
  // A new TerminalScreen has sent nothing yet, so its first update has to describe the whole
  // picture. That makes the result a reference which owes nothing to earlier updates.
  TerminalScreen picture(caps);
  picture.resize(size);
  Screen screen(size.columns, size.rows);
  screen.feed(picture.update(video));
  return screen;
}

TEST(TerminalScreen, SymbolsGiveEachTextRowTheSameWholeNumberOfRows) {
  // Rows are settled first, then the width for 4:3, then the rest is halved for centring. With no
  // cell size given, 200x60 takes 2 rows for each of the 25 text rows, 50 in all; at cells of
  // 10x20 that is 1000 pixels high and 1333 wide, so 133 columns from (200 - 133) / 2 = 33. In
  // 40x20 the 40 columns are 400 pixels, which allow 300 in height, or 15 rows.
  const struct {
    TerminalSize size;
    CellRect expected;
  } cases[] = {
      {{80, 24}, {8, 0, 64, 24}},            // fewer rows than text rows: all of them
      {{120, 40}, {26, 7, 67, 25}},          // one row each
      {{200, 60}, {33, 5, 133, 50}},         // two each
      {{40, 20}, {0, 2, 40, 15}},            // narrow: the width decides
      {{100, 30, 10, 10}, {33, 2, 33, 25}},  // square cells
      {{1, 1}, {0, 0, 1, 1}},
      {{0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const CellRect got = fit_symbols(c.size);
    EXPECT_EQ(got, c.expected) << c.size.columns << "x" << c.size.rows << " gave " << got.column
                               << "," << got.row << " " << got.columns << "x" << got.rows;
  }
}

TEST(TerminalScreen, ImagesAreFourByThreeInWholeCellsWithinTheLargestImage) {
  // The picture is sized in pixels, then put in the middle of the fewest whole cells that hold it.
  // For 1000x750 in cells of 10x20 that is 38 rows or 760 pixels, so the picture starts 5 pixels
  // down. A terminal of a single row has none to leave free and uses it. Integer scale takes
  // multiples of 320x240, so 640 pixels in cells 6 wide need 107 columns, or 642 pixels, and start
  // at 1.
  const struct {
    TerminalSize size;
    int largest_width, largest_height;
    Scale scale;
    ImageGeometry expected;
  } cases[] = {
      // 800x460 free: the picture 613x460 in 62 of the 80 columns, the last row free.
      {{80, 24, 10, 20}, 0, 0, Scale::fill, {{9, 0, 62, 23}, 10, 20, 3, 0, 613, 460}},
      // xterm's default largest image in a large window.
      {{200, 60, 10, 20}, 1000, 1000, Scale::fill, {{50, 10, 100, 38}, 10, 20, 0, 5, 1000, 750}},
      {{150, 45, 6, 13}, 1000, 1000, Scale::fill, {{11, 0, 128, 44}, 6, 13, 2, 0, 763, 572}},
      {{3, 1, 10, 20}, 0, 0, Scale::fill, {{0, 0, 3, 1}, 10, 20, 1, 0, 27, 20}},
      {{0, 0, 10, 20}, 0, 0, Scale::fill, {{0, 0, 0, 0}, 10, 20, 0, 0, 0, 0}},
      // Whole multiples of 320 pixels: 1x in 800x460, 2x in 900x572.
      {{80, 24, 10, 20}, 0, 0, Scale::integer, {{24, 5, 32, 12}, 10, 20, 0, 0, 320, 240}},
      {{150, 45, 6, 13}, 1000, 1000, Scale::integer, {{21, 3, 107, 37}, 6, 13, 1, 0, 640, 480}},
      // Not even 1x: as fill.
      {{3, 1, 10, 20}, 0, 0, Scale::integer, {{0, 0, 3, 1}, 10, 20, 1, 0, 27, 20}},
  };
  for (const auto& c : cases) {
    const ImageGeometry got = fit_image(c.size, c.largest_width, c.largest_height, c.scale);
    EXPECT_EQ(got, c.expected) << c.size.columns << "x" << c.size.rows << ": cells "
                               << got.cells.column << "," << got.cells.row << " "
                               << got.cells.columns << "x" << got.cells.rows << ", picture "
                               << got.picture_x << "," << got.picture_y << " " << got.picture_width
                               << "x" << got.picture_height;
  }
}

TEST(TerminalScreen, CapabilitiesFromTheAnswersElseTheEnvironment) {
  // The fields are whether the entry was found, its number of colours, and whether it has an
  // alternate screen.
  const TerminfoEntry colours_256{true, 256, true}, colours_8{true, 8, true}, vt100{true, 0, false},
      unknown{};
  TerminalAnswers sixel_terminal;
  sixel_terminal.device_attributes = sixel_terminal.sixel = true;
  sixel_terminal.colour_registers = 16;
  sixel_terminal.largest_width = sixel_terminal.largest_height = 1000;
  // Sixel needs enough colour registers as well as the flag: with 16 it is chosen, with 4 the
  // picture falls back to symbols.
  TerminalAnswers few_registers = sixel_terminal;
  few_registers.colour_registers = 4;
  TerminalAnswers kitty_terminal;
  kitty_terminal.device_attributes = kitty_terminal.kitty = true;
  TerminalAnswers plain_terminal;
  plain_terminal.device_attributes = true;
  const TerminalAnswers silent;
  // The setting goes before the answers, and the answers before TERM. An answers object without
  // device_attributes counts as no answer, unlike plain_terminal, which did answer and so rules
  // images out. Inside tmux even TERM=xterm-kitty gives symbols. COLORTERM raises the depth to
  // direct whatever terminfo says. For the character set LC_ALL goes before LANG, and LANG=C turns
  // UTF-8 off, while no locale variable at all leaves it on.
  const struct {
    std::vector<const char*> environment;
    const TerminalAnswers* answers;
    TerminfoEntry terminfo;
    std::optional<PictureKind> override;
    TerminalCapabilities expected;
  } cases[] = {
      {{"TERM=xterm-256color"},
       nullptr,
       colours_256,
       {},
       {PictureKind::symbols, ColourDepth::indexed_256}},
      {{"TERM=xterm"},
       &sixel_terminal,
       colours_8,
       {},
       {PictureKind::sixel, ColourDepth::ansi_8, true, true, true, 1000, 1000}},
      {{"TERM=mlterm"},
       &sixel_terminal,
       colours_256,
       {},
       {PictureKind::sixel, ColourDepth::indexed_256, true, true, true, 1000, 1000}},
      {{"TERM=xterm"}, &few_registers, colours_8, {}, {PictureKind::symbols, ColourDepth::ansi_8}},
      {{"TERM=xterm-kitty"},
       &kitty_terminal,
       colours_256,
       {},
       {PictureKind::kitty, ColourDepth::indexed_256}},
      {{"TERM=xterm-256color"},
       &plain_terminal,
       colours_256,
       {},
       {PictureKind::symbols, ColourDepth::indexed_256}},
      // Nobody answered: TERM decides.
      {{"TERM=xterm-kitty"},
       &silent,
       colours_256,
       {},
       {PictureKind::kitty, ColourDepth::indexed_256}},
      {{"TERM=foot"}, &silent, colours_256, {}, {PictureKind::sixel, ColourDepth::indexed_256}},
      {{"TERM=xterm-256color"},
       &silent,
       colours_256,
       {},
       {PictureKind::symbols, ColourDepth::indexed_256}},
      // The setting overrides the answers.
      {{"TERM=xterm"},
       &plain_terminal,
       colours_8,
       PictureKind::sixel,
       {PictureKind::sixel, ColourDepth::ansi_8}},
      {{"TERM=xterm"},
       &sixel_terminal,
       colours_8,
       PictureKind::symbols,
       {PictureKind::symbols, ColourDepth::ansi_8}},
      {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"},
       nullptr,
       colours_256,
       {},
       {PictureKind::symbols, ColourDepth::indexed_256}},
      {{"TERM=screen-256color", "COLORTERM=truecolor"},
       nullptr,
       colours_256,
       {},
       {PictureKind::symbols, ColourDepth::direct}},
      {{"TERM=xterm", "COLORTERM=24bit"},
       nullptr,
       colours_8,
       {},
       {PictureKind::symbols, ColourDepth::direct}},
      // A vt100: no colours, no UTF-8, no alternate screen.
      {{"TERM=vt100", "LANG=C.UTF-8"},
       &silent,
       vt100,
       {},
       {PictureKind::symbols, ColourDepth::none, false, true, false}},
      {{"TERM=xterm", "LANG=en_US.ISO-8859-1"},
       nullptr,
       colours_8,
       {},
       {PictureKind::symbols, ColourDepth::ansi_8, false}},
      {{"TERM=xterm", "LANG=C"},
       nullptr,
       colours_8,
       {},
       {PictureKind::symbols, ColourDepth::ansi_8, false}},
      {{"TERM=xterm", "LC_ALL=C.UTF-8", "LANG=C"},
       nullptr,
       colours_8,
       {},
       {PictureKind::symbols, ColourDepth::ansi_8, true}},
      {{"TERM=xterm", "LC_CTYPE=de_DE.utf8"},
       nullptr,
       colours_8,
       {},
       {PictureKind::symbols, ColourDepth::ansi_8, true}},
      {{"TERM=linux"},
       nullptr,
       {true, 8, false},
       {},
       {PictureKind::symbols, ColourDepth::ansi_8, true, false, false}},
      {{}, nullptr, unknown, {}, {PictureKind::symbols, ColourDepth::indexed_256, true}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> environment = c.environment;
    // choose_capabilities gets the list without a length, in the form of environ, so it needs the
    // closing null. The case itself is const, hence the copy.
    environment.push_back(nullptr);
    const TerminalCapabilities got =
        choose_capabilities(environment.data(), c.answers, c.terminfo, c.override);
    std::string name;
    for (const char* e : c.environment) name += std::string(e) + " ";
    // Compared field by field, so that a failure tells which capability went wrong.
    EXPECT_EQ(got.picture, c.expected.picture) << name;
    EXPECT_EQ(got.colours, c.expected.colours) << name;
    EXPECT_EQ(got.utf8, c.expected.utf8) << name;
    EXPECT_EQ(got.fine_blocks, c.expected.fine_blocks) << name;
    EXPECT_EQ(got.alternate_screen, c.expected.alternate_screen) << name;
    EXPECT_EQ(got.largest_width, c.expected.largest_width) << name;
  }
}

TEST(TerminalScreen, TheTerminfoEntryTellsColoursAndTheAlternateScreen) {
  EXPECT_EQ(read_terminfo("xterm-256color").colours, 256);
  EXPECT_TRUE(read_terminfo("xterm-256color").alternate_screen);
  // An entry that is known and has 0 colours differs from one that is not known:
  // choose_capabilities gives the first no colours, but assumes 256 for the second.
  const TerminfoEntry vt100 = read_terminfo("vt100");
  EXPECT_TRUE(vt100.known);
  EXPECT_EQ(vt100.colours, 0);
  EXPECT_FALSE(vt100.alternate_screen);
  EXPECT_FALSE(read_terminfo("no-such-terminal").known);
}

TEST(TerminalScreen, TheGraphicsSettingNamesAKindOrIsRefused) {
  const struct {
    const char* entry;
    bool accepted;
    std::optional<PictureKind> kind;
  } cases[] = {
      {nullptr, true, {}},
      {"KALDREN_GRAPHICS=", true, {}},
      {"KALDREN_GRAPHICS=sixel", true, PictureKind::sixel},
      {"KALDREN_GRAPHICS=kitty", true, PictureKind::kitty},
      {"KALDREN_GRAPHICS=symbols", true, PictureKind::symbols},
      {"KALDREN_GRAPHICS=Sixel", false, {}},
      {"KALDREN_GRAPHICS=\x1b[2J", false, {}},
  };
  for (const auto& c : cases) {
    // A null entry ends the list at once, which stands for the setting being absent. That and an
    // empty value are both accepted and leave the kind unset.
    const char* const environment[] = {c.entry, nullptr};
    std::optional<PictureKind> kind;
    std::string error;
    EXPECT_EQ(graphics_setting(environment, kind, error), c.accepted) << c.entry;
    // A refused value must leave the kind unset too. Names are matched with their case, so Sixel
    // is refused.
    EXPECT_EQ(kind, c.kind) << c.entry;
    if (!c.accepted) {
      EXPECT_EQ(error.rfind("kaldren: unknown KALDREN_GRAPHICS '", 0), 0u) << error;
      // The refused value is quoted in the message, and a raw escape in it would be carried out by
      // the terminal that shows the message.
      EXPECT_EQ(error.find('\x1b'), std::string::npos) << "no raw escape in the message";
    }
  }
}

TEST(TerminalScreen, GraphicsTextShowsAsTheTerminalsCharacters) {
  Rig rig;
  rig.text(0, 0, "Input number", 15);
  rig.text(2, 0, "Try 1428", 10);
  rig.text(22, 0, "PRESS ANY KEY", 10);
  // Where a text row covers several terminal rows, its characters stand on one of them. In 200x60
  // the picture starts at row 5 with two rows each, and the text is on the second: row 2 is at 5 +
  // 2 * 2 + 1 = 10. In 80x24 the 25 text rows share 24, so row 22 lands on 21.
  const struct {
    TerminalSize size;
    int column;                // where the runs start
    int row_0, row_2, row_22;  // the terminal rows of cell rows 0, 2 and 22
  } cases[] = {
      {{80, 24}, 8, 0, 2, 21},
      {{200, 60}, 33, 6, 10, 50},
      {{40, 20}, 0, 2, 3, 15},
  };
  for (const auto& c : cases) {
    const Screen screen = full_render(rig.video, c.size);
    const std::string name = std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows);
    EXPECT_EQ(screen.column_of(c.row_0, U"Input number"), c.column) << name;
    EXPECT_EQ(screen.column_of(c.row_2, U"Try 1428"), c.column) << name;
    EXPECT_EQ(screen.column_of(c.row_22, U"PRESS ANY KEY"), c.column) << name;
    EXPECT_EQ(screen.at(c.column, c.row_2).foreground, light_green) << name;
    EXPECT_EQ(screen.at(c.column, c.row_2).background, black) << name;
    EXPECT_EQ(screen.at(c.column, c.row_0).foreground, 0xFFFFFFu) << name;
  }
}

TEST(TerminalScreen, FigurePixelsBecomeColouredCellsInsideTheBorder) {
  Rig rig;
  platform::load_palette(rig.video, platform::default_palette, 0x01);  // a blue border
  // The box covers pixels 100 to 219 across and 60 to 139 down. In 80x24 the picture has 64
  // columns of 5 pixels from column 8, so column 40 begins at pixel 160 and row 12 at 100, well
  // inside the box.
  rig.box(100, 60, 120, 80, 4);
  const Screen screen = full_render(rig.video, {80, 24});
  // The middle of the picture is red; outside the 4:3 area is the border.
  EXPECT_EQ(screen.at(40, 12).background, red);
  EXPECT_EQ(screen.at(40, 12).character, U' ');
  EXPECT_EQ(screen.at(9, 1).background, black);
  EXPECT_EQ(screen.at(0, 0).background, blue);
  EXPECT_EQ(screen.at(79, 23).background, blue);
  // Where the box's edge falls inside a cell, chafa picks a block symbol in both colours.
  bool edge_symbol = false;
  // Only the picture's own columns, 8 to 71, are searched, for characters of Unicode's block
  // elements. A row shows 200 / 24 = 8.3 pixels, so the box's top edge at 60 falls inside row 7
  // and needs a symbol in both colours.
  for (int row = 0; row < 24; ++row)
    for (int column = 8; column < 72; ++column) {
      const auto& cell = screen.at(column, row);
      if (cell.character >= 0x2580 && cell.character <= 0x259F) edge_symbol = true;
    }
  EXPECT_TRUE(edge_symbol);
}

TEST(TerminalScreen, SendsNothingWhenUnchangedAndOnlyChangesOtherwise) {
  Rig rig;
  rig.text(2, 0, "Try 1428", 10);
  rig.box(100, 60, 120, 80, 4);
  const TerminalSize size{80, 24};
  TerminalScreen picture(symbols_direct);
  picture.resize(size);
  Screen screen(size.columns, size.rows);
  const std::string first = picture.update(rig.video);
  screen.feed(first);
  // The adapter has not changed since the last update, so there is nothing to send, not even a
  // cursor movement.
  EXPECT_EQ(picture.update(rig.video), "");

  // The steps build on each other, on one rig and one terminal, so their order matters. Drawing
  // the cursor block with the last argument true a second time undoes the first, which is how it
  // is taken off again.
  const struct {
    const char* name;
    void (*change)(Rig&);
    bool small;  // a few cells' worth of bytes
  } steps[] = {
      {"a digit typed", [](Rig& r) { r.text(2, 8, "5", 10); }, true},
      {"the cursor block over it",
       [](Rig& r) { platform::draw_glyph(r.video, 2, 8, 0xDB, 10, true); }, true},
      {"the cursor block taken off",
       [](Rig& r) { platform::draw_glyph(r.video, 2, 8, 0xDB, 10, true); }, true},
      {"a point of the figure", [](Rig& r) { platform::write_pixel(r.video, 10, 190, 14); }, true},
      {"a palette change", [](Rig& r) { platform::set_palette_entry(r.video, 4, 0x02); }, false},
      {"back to text mode",
       [](Rig& r) { platform::set_video_mode(r.video, platform::bios_text_mode); }, false},
  };
  for (const auto& step : steps) {
    step.change(rig);
    const std::string bytes = picture.update(rig.video);
    screen.feed(bytes);
    // The patched screen must equal one drawn from nothing, which catches cells that the update
    // should have sent but left out.
    EXPECT_TRUE(screen.same_as(full_render(rig.video, size))) << step.name;
    if (step.small) {
      EXPECT_LT(bytes.size(), first.size() / 20) << step.name;
    }
    // Asked again after each step, because update must have taken the new state as sent; otherwise
    // the same change would go out every time.
    EXPECT_EQ(picture.update(rig.video), "") << step.name;
  }
}

TEST(TerminalScreen, CursorBlockOverACharacterShowsItInReverse) {
  Rig rig;
  rig.text(2, 0, "Try 1428", 10);
  // Drawn with true, the block is combined with the pixels already there: background pixels turn
  // to colour 10, and those of the 8, already 10, turn to 0.
  platform::draw_glyph(rig.video, 2, 7, 0xDB, 10, true);
  const Screen screen = full_render(rig.video, {80, 24});
  const std::vector<int> columns = screen.columns_of(2, U"Try 1428");
  // The search skips the space, so the eight characters of the text give seven columns, the last
  // being that of the 8 under the cursor.
  ASSERT_EQ(columns.size(), 7u);
  EXPECT_EQ(screen.at(columns.back(), 2).foreground, black);
  EXPECT_EQ(screen.at(columns.back(), 2).background, light_green);
}

TEST(TerminalScreen, EachCharacterStandsWhereThePictureShowsItsCell) {
  // Under the text, bars of cells in two colours by turns: each character,
  // digit and the cursor stands where the picture shows its cell begin.
  Rig rig;
  // Exactly 40 letters, one for each cell of a text row, so an error that adds up along the row
  // shows at its end.
  const std::u32string letters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  rig.text(2, 0, std::string(letters.begin(), letters.end()), 15);
  rig.text(4, 0, "? 1428", 10);
  platform::draw_glyph(rig.video, 4, 6, 0xDB, 10, true);  // the cursor
  for (int column = 0; column < glyph_columns; ++column)
    rig.box(column * 8, 80, 8, 40, column % 2 == 0 ? 4 : 1);
  const struct {
    TerminalSize size;
  } cases[] = {{{80, 24}},          {{120, 40}},       {{200, 60}},
               {{200, 60, 10, 10}}, {{57, 33, 7, 16}}, {{1000, 400}}};
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows);
    const Screen screen = full_render(rig.video, c.size);
    const CellRect rect = fit_symbols(c.size);
    // With fewer columns than cells, some bars would have no column of their own and the scan
    // below could not find where they start.
    ASSERT_GE(rect.columns, glyph_columns) << name;
    // Where the picture shows each cell of the bars begin.
    const int bar_row = rect.row + 100 * rect.rows / 200;
    std::vector<int> starts;
    // Walks the bar row once from left to right. A cell holding a block symbol shows two colours
    // and counts for either, so a bar may start in the cell where the one before it ends. Stepping
    // past each start keeps two bars from sharing a column, and the list gets one entry per cell
    // even if a colour is not found.
    for (int cell = 0, column = rect.column; cell < glyph_columns; ++cell) {
      const std::uint32_t colour = cell % 2 == 0 ? red : blue;
      const auto shows = [&](int at) {
        const auto& shown = screen.at(at, bar_row);
        return shown.background == colour ||
               (shown.character != U' ' && shown.foreground == colour);
      };
      while (column < rect.column + rect.columns && !shows(column)) ++column;
      starts.push_back(column++);
    }
    const std::vector<int> at = screen.columns_of(screen.row_of(letters), letters);
    ASSERT_EQ(at.size(), letters.size()) << name;
    // One column of difference is allowed, as a cell's edge can fall inside a terminal column: at
    // 64 columns for 40 cells each is 1.6 wide.
    for (std::size_t i = 0; i < at.size(); ++i)
      EXPECT_LE(std::abs(at[i] - starts[i]), 1) << name << ": " << static_cast<char>(letters[i])
                                                << " at " << at[i] << ", its cell at " << starts[i];
    const std::u32string typed = U"?1428\u2588";
    const std::vector<int> typed_at = screen.columns_of(screen.row_of(typed), typed);
    ASSERT_EQ(typed_at.size(), typed.size()) << name;
    // Cell 1 is the blank after the question mark, which the search skips, so the later characters
    // are one cell further on than their index. The cursor stands alone in cell 6 and shows as a
    // full block.
    const int typed_cells[] = {0, 2, 3, 4, 5, 6};
    for (std::size_t i = 0; i < typed_at.size(); ++i)
      EXPECT_LE(std::abs(typed_at[i] - starts[static_cast<std::size_t>(typed_cells[i])]), 1)
          << name << ": typed character " << i;
  }
  // A picture narrower than the text: every character still there, in order.
  const Screen narrow = full_render(rig.video, {80, 10});
  // In 80x10 the picture is 27 columns wide, too few for 40 letters. They begin at its left edge
  // and run on past its right one instead of being dropped or drawn over each other.
  const std::vector<int> at = narrow.columns_of(narrow.row_of(letters), letters);
  EXPECT_EQ(at.size(), letters.size());
  EXPECT_EQ(at.empty() ? -1 : at.front(), fit_symbols({80, 10}).column);
}

TEST(TerminalScreen, TextModeShowsTheTextGridDownToTheCursor) {
  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_text_mode);
  const std::string_view top = "C:\\>", bottom = "last line";
  // The grid is 80 characters by 25 rows, stored row by row, so row 24 begins at 24 * 80.
  // Attribute 0x1E has the background in its upper half, 1 for blue, and the foreground in its
  // lower half, 14 for yellow.
  for (std::size_t i = 0; i < top.size(); ++i)
    video.text[i] = {static_cast<std::uint8_t>(top[i]), 0x1E};
  for (std::size_t i = 0; i < bottom.size(); ++i)
    video.text[24 * 80 + i] = {static_cast<std::uint8_t>(bottom[i]), 0x07};
  video.text[5] = {0x01, 0x07};  // a smiling face, not a control character

  const Screen tall = full_render(video, {100, 30});
  EXPECT_EQ(tall.text(0, 0, 4), U"C:\\>");
  EXPECT_EQ(tall.at(0, 0).foreground, yellow);
  EXPECT_EQ(tall.at(0, 0).background, blue);
  EXPECT_EQ(tall.at(5, 0).character, U'\u263A');
  EXPECT_EQ(tall.text(0, 24, 9), U"last line");

  // With 24 terminal rows for 25 text rows one has to go. The cursor on row 24 must stay in view,
  // so the top row is dropped and the last line moves up to row 23.
  video.cursor = {24, 9};
  const Screen short_screen = full_render(video, {80, 24});
  EXPECT_EQ(short_screen.text(0, 23, 9), U"last line");
}

TEST(TerminalScreen, ColourDepthAndCharacterSetFollowTheCapabilities) {
  Rig rig;
  rig.text(2, 0, "Try 1428", 10);
  // The odd sizes put the right and lower edges inside cells: the box ends before pixel 221, and
  // 221 / 5 is 44.2. The picture therefore cannot do without symbols, which the checks on the
  // character set below depend on.
  rig.box(100, 60, 121, 81, 4);
  // Each call starts a new TerminalScreen, so the bytes are always a whole picture and none of
  // them depend on the capabilities tried before.
  const auto render = [&](TerminalCapabilities caps) {
    TerminalScreen picture(caps);
    picture.resize({80, 24});
    return picture.update(rig.video);
  };
  const std::string indexed = render({PictureKind::symbols, ColourDepth::indexed_256, true});
  // In SGR, 38;5 and 48;5 choose a foreground and a background by index, while a 2 in place of the
  // 5 introduces direct colour, which must not be mixed in here.
  EXPECT_NE(indexed.find("38;5;"), std::string::npos);
  EXPECT_NE(indexed.find("48;5;"), std::string::npos);
  EXPECT_EQ(indexed.find(";2;"), std::string::npos);

  // A font with only code page 437's blocks gets only those.
  Screen halves(80, 24);
  halves.feed(render({PictureKind::symbols, ColourDepth::direct, true, false}));
  // The blank, the full block and the four halves. Rows 4 to 19 lie below the text on row 2, so
  // its letters do not end up among the others.
  const std::u32string code_page_blocks = U" \u2588\u2580\u2584\u258C\u2590";
  std::u32string others;
  for (int row = 4; row < 20; ++row)
    for (int column = 8; column < 72; ++column)
      if (code_page_blocks.find(halves.at(column, row).character) == std::u32string::npos)
        others.push_back(halves.at(column, row).character);
  EXPECT_EQ(others.size(), 0u);

  // A terminal without colours (a vt100) gets none, and ASCII.
  const std::string plain = render({PictureKind::symbols, ColourDepth::none, false});
  EXPECT_EQ(plain.find("38;"), std::string::npos);
  EXPECT_EQ(plain.find("48;"), std::string::npos);
  // Through unsigned char, because a plain char may be signed; a byte of 0x80 or more would then
  // be negative and pass.
  for (char c : plain) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  Screen plain_screen(80, 24);
  plain_screen.feed(plain);
  EXPECT_EQ(plain_screen.column_of(2, U"Try 1428"), 8);

  // Sixteen colours: the palette's as the terminal's own.
  const std::string sixteen = render({PictureKind::symbols, ColourDepth::ansi_16, true});
  // Whether one of the SGR sequences sets this parameter.
  const auto has_sgr = [&sixteen](std::string_view code) {
    for (std::size_t at = sixteen.find("\x1b["); at != std::string::npos;
         at = sixteen.find("\x1b[", at + 1)) {
      // Digits and semicolons are the parameters, and the byte after them names the command. Only
      // m sets colours; cursor movements and sequences cut off at the end are passed over.
      const std::size_t end = sixteen.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || sixteen[end] != 'm') continue;
      // Semicolons at both ends let a code match only as a whole parameter: ;41; is found in
      // ;0;41; but not in ;141;.
      const std::string parameters = ";" + sixteen.substr(at + 2, end - at - 2) + ";";
      if (parameters.find(";" + std::string(code) + ";") != std::string::npos) return true;
    }
    return false;
  };
  // 92 is the terminal's own bright green as foreground and 41 its red as background, standing for
  // colours 10 and 4. Neither needs the longer form that begins with 38.
  EXPECT_TRUE(has_sgr("92")) << "light green text";
  EXPECT_TRUE(has_sgr("41")) << "the red box";
  EXPECT_EQ(sixteen.find("38;"), std::string::npos);

  const std::string ascii = render({PictureKind::symbols, ColourDepth::direct, false});
  for (char c : ascii) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  Screen screen(80, 24);
  screen.feed(ascii);
  EXPECT_EQ(screen.column_of(2, U"Try 1428"), 8);
  // Colour does not depend on the character set: without UTF-8 the inside of the box is still
  // filled through the background.
  EXPECT_EQ(screen.at(40, 12).background, red);
}

// Every terminal pixel against the screen pixel it stands for (or the
// border); sixel colours are percentages, so they may be off by a little.
int wrong_pixels(const test_support::TestTerminal& terminal, const platform::VideoAdapter& video,
                 const ImageGeometry& g, int tolerance) {
  int wrong = 0;
  for (int y = 0; y < terminal.height(); ++y) {
    for (int x = 0; x < terminal.width(); ++x) {
      // The position within the image, counted from its first cell. It is negative to the left of
      // the image or above it.
      const int ix = x - g.cells.column * g.cell_width, iy = y - g.cells.row * g.cell_height;
      const bool inside = ix >= 0 && iy >= 0 && ix < g.width() && iy < g.height();
      // The image can be a little larger than the picture, and its margin has no screen pixel
      // either. In the test below a picture of 580 pixels stands in 83 columns of 7, 581 in all.
      // Such a pixel must show the border, just as those outside the image do.
      const int sx = inside ? screen_x_at(g, ix) : -1, sy = inside ? screen_y_at(g, iy) : -1;
      // The border is a colour value already, while a screen pixel is an index that has to go
      // through the palette first.
      const std::uint8_t value =
          sx < 0 || sy < 0
              ? video.border
              : video.palette[video.pixels[static_cast<std::size_t>(sy * 320 + sx)] & 0x0F];
      const platform::Rgb want = platform::rgbi_colour(value);
      const std::uint32_t got = terminal.pixel(x, y);
      const int dr = static_cast<int>((got >> 16) & 0xFF) - want.r;
      const int dg = static_cast<int>((got >> 8) & 0xFF) - want.g;
      const int db = static_cast<int>(got & 0xFF) - want.b;
      if (std::abs(dr) > tolerance || std::abs(dg) > tolerance || std::abs(db) > tolerance) ++wrong;
    }
  }
  return wrong;
}

TEST(TerminalScreen, ImagesShowEveryPixelInItsPaletteColourAndSendOnlyWhatChanged) {
  const struct {
    PictureKind kind;
    test_support::TerminalKind terminal;
    int tolerance;
  } cases[] = {
      {PictureKind::sixel, test_support::TerminalKind::sixel, 3},
      {PictureKind::kitty, test_support::TerminalKind::kitty, 0},
  };
  for (const auto& c : cases) {
    const char* name = picture_kind_name(c.kind);
    // Cells of 7x15 do not divide the picture's 580 pixels evenly, so the margin and the scaling
    // are tested along with the colours.
    const TerminalSize size{90, 30, 7, 15};
    TerminalScreen picture({c.kind, ColourDepth::direct, true});
    picture.resize(size);
    test_support::TestTerminal terminal(
        {c.terminal, size.columns, size.rows, size.cell_width, size.cell_height});
    Rig rig;
    platform::load_palette(rig.video, platform::default_palette, 0x01);  // a blue border
    rig.text(2, 0, "Try 1428", 10);
    // The 4000 points are all different, since the pair of coordinates repeats only after 4800
    // steps, and each of the 16 colours gets 250 of them. They start at pixel row 40 and so leave
    // the text on rows 16 to 23 alone.
    for (int i = 0; i < 4000; ++i)  // points of every colour
      platform::write_pixel(rig.video, (i * 37) % 320, 40 + (i * 11) % 150,
                            static_cast<std::uint8_t>(i % 16));
    const ImageGeometry g = fit_image(size, 0, 0);
    const std::string first = picture.update(rig.video);
    terminal.feed(first);
    EXPECT_GT(terminal.images_seen(), 0) << name;
    EXPECT_EQ(wrong_pixels(terminal, rig.video, g, c.tolerance), 0) << name;
    EXPECT_FALSE(terminal.scrolled()) << name;
    EXPECT_EQ(picture.update(rig.video), "") << name;

    // Cell 8 is the one right after the text. The new bytes go to the same terminal, so the check
    // over the whole picture also shows that the rest of it was left as it was.
    rig.text(2, 8, "5", 10);
    const std::string digit = picture.update(rig.video);
    terminal.feed(digit);
    EXPECT_LE(digit.size(), 4096u) << name;
    EXPECT_EQ(wrong_pixels(terminal, rig.video, g, c.tolerance), 0) << name << ": after a digit";

    // No pixel of the screen changes here, only the colour that index 4 stands for, so an update
    // that compared the pixel indices alone would miss it.
    platform::set_palette_entry(rig.video, 4, 0x02);
    terminal.feed(picture.update(rig.video));
    EXPECT_EQ(wrong_pixels(terminal, rig.video, g, c.tolerance), 0) << name << ": new palette";

    platform::set_video_mode(rig.video, platform::bios_text_mode);
    const std::string text_mode = picture.update(rig.video);
    // Kitty keeps images apart from the text cells, so writing text does not remove them and a
    // delete command is needed. A sixel image is overwritten by the text, and for it no such
    // command may be sent.
    EXPECT_EQ(text_mode.find("\x1b_Ga=d") != std::string::npos, c.kind == PictureKind::kitty)
        << name << ": only kitty's images need deleting";
  }
}

TEST(TerminalScreen, ResizeRedrawsEverything) {
  Rig rig;
  rig.text(2, 0, "Try 1428", 10);
  TerminalScreen picture(symbols_direct);
  picture.resize({80, 24});
  picture.update(rig.video);
  picture.resize({200, 60});
  Screen screen(200, 60);
  // This terminal never saw the bytes sent at 80x24, so whatever the update after the resize
  // leaves out would be missing from it. The text's place, column 33 and row 10, is that of the
  // new size.
  screen.feed(picture.update(rig.video));
  EXPECT_TRUE(screen.same_as(full_render(rig.video, {200, 60})));
  EXPECT_EQ(screen.column_of(10, U"Try 1428"), 33);
}

}  // namespace
}  // namespace frontends
