/*
 * Runs the line editor on scripted keystrokes and redirected bytes, then checks the returned line,
 * the screen cells, the cursor, the bell count and the redraw counters. A script is flattened into
 * keystrokes that go either to the machine's own front end or to Typist, which hands keys over
 * when the editor waits and so lets a test decide which keys arrive together. Rig holds the
 * machine, screen, key source and counters; they carry over when one rig runs several entries, so
 * table tests build a new rig for each row. The two random tests at the end compare the screen
 * with the returned line for seeded input.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_output.h"
#include "support/mode_7_screen.h"
#include "support/test_machine.h"

namespace console {
namespace {

using namespace std::string_view_literals;
using platform::Keystroke;
using screen::TextPosition;
using test_support::TestMachine;
using test_support::trapped_error;

// The scan code stays 0, so typed text in a script is told apart by its character byte alone.
constexpr Keystroke ch(int code) {
  return {static_cast<std::uint8_t>(code), 0};
}
constexpr Keystroke ext(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}
constexpr Keystroke ctrl(char letter) {
  return ch(letter - 'A' + 1);
}

constexpr Keystroke enter{0x0D, 0x1C};
constexpr Keystroke backspace{0x08, 0x0E};
constexpr Keystroke tab{0x09, 0x0F};
constexpr Keystroke esc{0x1B, 0x01};
constexpr Keystroke f1 = ext(0x3B), f10 = ext(0x44), f11 = ext(0x85), f12 = ext(0x86);
constexpr Keystroke home = ext(0x47), up = ext(0x48), left = ext(0x4B), right = ext(0x4D);
constexpr Keystroke end = ext(0x4F), down = ext(0x50), ins = ext(0x52), del = ext(0x53);
constexpr Keystroke ctrl_left = ext(0x73), ctrl_right = ext(0x74), ctrl_end = ext(0x75);
constexpr Keystroke ctrl_break = platform::ctrl_break_keystroke;

// One step of a key script: a keystroke, a run of them, or text typed as characters.
struct Keys {
  std::vector<Keystroke> strokes;
  // The constructors are not explicit, so one braced script can mix keystrokes and text, as in
  // {"abc", left, ctrl('E')}.
  Keys(Keystroke k) : strokes{k} {}
  Keys(std::string_view text) {
    for (char c : text) strokes.push_back(ch(static_cast<unsigned char>(c)));
  }
  // A literal in a braced script needs this overload. Going through string_view would take a
  // second user-defined conversion, which the language does not apply implicitly.
  Keys(const char* text) : Keys(std::string_view(text)) {}
  Keys(const std::string& text) : Keys(std::string_view(text)) {}
};
using Script = std::vector<Keys>;

// A count of zero gives an empty step. The count must not be negative, because the cast to size_t
// would turn it into a huge number.
Keys times(int n, Keystroke k) {
  Keys keys(k);
  keys.strokes.assign(static_cast<std::size_t>(n), k);
  return keys;
}

std::vector<Keystroke> flatten(const Script& script) {
  std::vector<Keystroke> all;
  for (const auto& keys : script) all.insert(all.end(), keys.strokes.begin(), keys.strokes.end());
  return all;
}

// Keys that arrive only once the editor has waited for them, as from a person
// typing; a key marked typed-ahead comes together with the one before it.
class Typist final : public platform::FrontEnd {
 public:
  struct Arrival {
    Keystroke key;
    bool typed_ahead = false;
    std::function<void()> before;  // runs while the editor waits for this key
  };
  std::deque<Arrival> script;
  // Not owned, and may stay null, in which case no marks are recorded.
  const screen::ScreenState* watched = nullptr;
  std::vector<screen::ScreenState::CursorMark> marks;  // as shown at each wait
  int bells = 0;

  // The first key after a wait, the rest typed ahead of it.
  void burst(const Script& keys, std::function<void()> before = {}) {
    bool first = true;
    for (auto k : flatten(keys)) {
      // Just the first key carries the hook and is not marked typed ahead. Since pump stops in
      // front of a key without that mark, one burst is handed over as a unit and the next burst
      // waits for another wait.
      script.push_back({k, !first, first ? before : std::function<void()>{}});
      first = false;
    }
  }
  void one_by_one(const Script& keys) {
    for (auto k : flatten(keys)) script.push_back({k, false, nullptr});
  }

  void present(const platform::VideoAdapter&) override {}
  void pump(platform::Keyboard& keyboard, int wait_ms) override {
    // A call with no waiting time delivers nothing unless the front key is typed ahead. The loop
    // below removes typed-ahead keys together with the key before them, so this happens only when
    // the very first key of a script has the mark, which the random test can produce.
    if (script.empty() || (wait_ms == 0 && !script.front().typed_ahead)) return;
    // The mark is recorded before any key is pushed, so it is the one on the screen during the
    // wait and not the one that follows from the key.
    if (watched != nullptr) marks.push_back(watched->cursor_mark);
    // The hook must run before the push, so that whatever it draws is already on the screen when
    // the editor handles the key.
    if (script.front().before) script.front().before();
    do {
      platform::push_keystroke(keyboard, script.front().key);
      script.pop_front();
    } while (!script.empty() && script.front().typed_ahead);
  }
  void bell() override { ++bells; }
  bool has_keyboard() const override { return !script.empty(); }
};

// Redirectable handles that note whether the cursor mark was up at each read.
class WatchedStreams final : public platform::StandardStreams {
 public:
  std::string input, output;
  std::size_t next = 0;
  bool stdin_console = true, stdout_console = true;
  const screen::ScreenState* watched = nullptr;
  std::vector<bool> mark_shown_at_read;

  int read_byte() override {
    // Noted before the test for the end of input, so a read that finds no byte is recorded as
    // well.
    if (watched != nullptr) mark_shown_at_read.push_back(watched->cursor_mark.shown);
    if (next >= input.size()) return -1;
    // The cast keeps byte 0xFF at 255. As a signed char it would become -1, the value that marks
    // the end of the input.
    return static_cast<unsigned char>(input[next++]);
  }
  platform::WriteResult write_byte(std::uint8_t byte) override {
    output.push_back(static_cast<char>(byte));
    return platform::WriteResult::ok;
  }
  bool is_console(int handle) const override {
    return handle == 0 ? stdin_console : stdout_console;
  }
};

// A machine in mode 7 with an editor's key source and counters.
struct Rig {
  TestMachine m;
  screen::ScreenState state;
  KeySource keys;
  EditStats stats;

  Rig() { test_support::select_mode_7(state, m); }

  void press(const Script& script) {
    // These keys go to the machine's own front end. A test that attaches a Typist has to fill that
    // script instead.
    for (auto k : flatten(script)) m.front_end.script.push_back(k);
  }
  std::string edit() { return edit_line(state, keys, m.frame, stats); }
  std::string edit(const Script& script) {
    press(script);
    return edit();
  }
  std::string edit_then_enter(Script script) {
    // The script is taken by value, so adding Enter leaves the caller's table row unchanged.
    script.push_back(enter);
    return edit(script);
  }

  // Rows and columns count from 1 and a cell is 8 by 8 pixels, so row 2, column 3 covers x 16 to
  // 23 and y 8 to 15. One matching pixel is enough.
  bool cell_has(int row, int column, auto predicate) const {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (predicate(m.pixel((column - 1) * 8 + x, (row - 1) * 8 + y))) return true;
    return false;
  }
  bool blank(int row, int column) const {
    return !cell_has(row, column, [](std::uint8_t p) { return p != 0; });
  }
  char shown(int row, int column) const { return static_cast<char>(m.shown(row, column)); }
  std::string shown_text(int row, int column, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(shown(row, column + i));
    return text;
  }
};

// Also cuts: a text longer than width loses its tail, so the width must cover whatever a test
// wants compared.
std::string padded(std::string_view text, std::size_t width) {
  std::string s(text);
  s.resize(width, ' ');
  return s;
}

struct KeyCase {
  const char* name;
  Script keys;
  std::string line;
  int column;  // of text_cursor after Enter, the line starting in column 1
  int bells = 0;
};

TEST(LineEditor, KeyTable) {
  // Columns are the cursor position plus one. Tab fills up to the next multiple of 8: from
  // position 3 it enters 5 blanks, x lands at position 8 and the cursor ends in column 10.
  // Ctrl-Left in "ab cd  ef" goes from 9 to 7 and then to 3, so X replaces the c. The row for keys
  // without meaning has thirteen such keys, each ringing once, and its x is still inserted because
  // they leave insert mode alone.
  const KeyCase table[] = {
      {"Backspace at 0 deletes the first", {"123", home, backspace}, "23", 1},
      {"Backspace deletes before the cursor", {"abc", left, backspace}, "ac", 2},
      {"Backspace on an empty line", {backspace}, "", 1},
      {"Del at the end does nothing", {"12", del}, "12", 3},
      {"Del under the cursor", {"abc", home, del}, "bc", 1},
      {"Right at the end appends a blank", {"12", right}, "12 ", 4},
      {"Ins, then typing inserts", {"13", home, ins, "2"}, "213", 2},
      {"Left switches insert off", {"13", home, ins, "2", left, "4"}, "413", 2},
      {"Ctrl-R switches insert", {"ab", home, ctrl('R'), "x"}, "xab", 2},
      {"Tab at 3 enters 5 blanks", {"abc", tab, "x"}, "abc     x", 10},
      {"Tab at 8 enters 8 blanks", {"abcdefgh", tab, "x"}, "abcdefgh        x", 18},
      {"Tab keeps insert mode", {"ab", home, ins, tab, "x"}, "        xab", 10},
      {"Backspace and Del keep insert mode",
       {"abcd", left, left, ins, backspace, del, "x"},
       "axd",
       3},
      {"Home and End", {"abc", home, "x", end, "y"}, "xbcy", 5},
      {"Ctrl-K and Ctrl-N", {"abc", ctrl('K'), "x", ctrl('N'), "y"}, "xbcy", 5},
      {"Ctrl-] and Ctrl-\\ move", {"abc", ch(0x1D), ch(0x1D), "x", ch(0x1C), "y"}, "axcy", 5},
      {"Left at 0 stays", {left, "a"}, "a", 2},
      {"Home switches insert off", {"ab", ins, home, "x"}, "xb", 2},
      {"Right switches insert off", {"ab", home, ins, right, "x"}, "ax", 3},
      {"Ctrl-J switches insert off only", {"ab", home, ins, ch(0x0A), "x"}, "xb", 2},
      {"Ctrl-Right switches insert off", {"ab cd", home, ins, ctrl_right, "x"}, "ab xd", 5},
      {"Ctrl-Right to next words",
       {"ab cd  ef", home, ctrl_right, ctrl_right, "X"},
       "ab cd  Xf",
       9},
      {"Ctrl-Left to previous words", {"ab cd  ef", ctrl_left, ctrl_left, "X"}, "ab Xd  ef", 5},
      {"Ctrl-F over punctuation", {"a.b,c", home, ctrl('F'), ctrl('F'), "X"}, "a.b,X", 6},
      {"Ctrl-B to position 0", {"a.b,c", ctrl('B'), ctrl('B'), ctrl('B'), "X"}, "X.b,c", 2},
      {"Ctrl-Right over trailing separators", {"ab  ", home, ctrl_right, "X"}, "ab  X", 6},
      {"Ctrl-Left at 0 stays", {"ab", home, ctrl_left, "X"}, "Xb", 2},
      {"Ctrl-E erases to the end", {"hello world", home, times(5, right), ctrl('E')}, "hello", 6},
      {"Ctrl-End erases to the end", {"hello world", home, right, ctrl_end, "i"}, "hi", 3},
      {"Ctrl-E at the end", {"ab", ctrl('E')}, "ab", 3},
      {"Esc erases the line", {"hello", left, left, esc, "x"}, "x", 2},
      {"Ctrl-U erases the line", {"hello", home, ins, ch(0x15), "xy"}, "xy", 3},
      {"F1 to F12 do nothing", {"a", f1, f10, f11, f12, "b"}, "ab", 3},
      {"Keys without meaning ring the bell",
       {"ab", home, ins, up, down, ch(0x07), ch(0x0C), ch(0x1E), ch(0x1F), ext(0x1E), ext(0x49),
        ext(0x77), ext(0x76), ext(0x0F), ext(0x54), ext(0x87), "x"},
       "xab",
       2,
       13},
      {"Ctrl-T keeps line and insert mode", {"ab", home, ins, ctrl('T'), ctrl('T'), "x"}, "xab", 2},
      {"Control characters are characters",
       {ch(0x01), ch(0x04), ch(0x0F), ch(0x10), ch(0x11), ch(0x13), ch(0x16), ch(0x1A), ch(0x7F),
        ch(0xFE), ch(0xFF)},
       "\x01\x04\x0F\x10\x11\x13\x16\x1A\x7F\xFE\xFF",
       12},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EXPECT_EQ(rig.edit_then_enter(c.keys), c.line);
    EXPECT_EQ(rig.state.text_cursor, (TextPosition{1, static_cast<std::uint8_t>(c.column)}));
    EXPECT_EQ(rig.m.front_end.bells, c.bells);
    // Comparing the full row of 40 cells also catches characters left behind to the right of a
    // line that became shorter.
    EXPECT_EQ(rig.shown_text(1, 1, 40), padded(c.line, 40));
    EXPECT_FALSE(rig.state.echo.active);
    EXPECT_FALSE(rig.state.cursor_mark.shown);
  }
}

// A batch is accepted or refused as a whole, by how much the line would grow, and a refusal rings
// once. Five characters overwritten from position 250 of a full line add nothing and go in, but
// six would make 256 and none of them is kept. Tab counts in the same way: from 247 it needs 1
// blank and fits, while from 250 it needs 6, which would make 256.
TEST(LineEditor, LimitOf255InBothModes) {
  const std::string full(255, 'a');
  struct Case {
    const char* name;
    Script keys;
    std::string line;
    int bells;
  };
  // F1 only makes the pending characters go in before the next ones.
  const Case table[] = {
      {"overwrite: the 256th is refused", {full, f1, "b"}, full, 1},
      {"insert: the 256th is refused", {ins, full, f1, "b"}, full, 1},
      {"overwrite over a character at the limit", {full, home, "b"}, "b" + full.substr(1), 0},
      {"insert at the limit", {full, home, ins, "b"}, full, 1},
      {"a batch that would grow past 255 is refused whole",
       {std::string(250, 'a'), f1, "bbbbbb"},
       std::string(250, 'a'),
       1},
      {"a batch that reaches 255 exactly",
       {std::string(250, 'a'), f1, "bbbbb"},
       std::string(250, 'a') + "bbbbb",
       0},
      {"overwrite: only growth counts",
       {full, end, times(5, left), "bbbbb"},
       std::string(250, 'a') + "bbbbb",
       0},
      {"overwrite: growth of one refuses the batch",
       {full, end, times(5, left), "bbbbbb"},
       full,
       1},
      {"insert: a batch refused whole",
       {std::string(240, 'a'), home, ins, std::string(16, 'b')},
       std::string(240, 'a'),
       1},
      {"Tab refused whole", {std::string(250, 'a'), tab}, std::string(250, 'a'), 1},
      {"Tab up to the limit", {std::string(247, 'a'), tab}, std::string(247, 'a') + " ", 0},
      {"Right at the end at the limit", {full, right}, full, 1},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EXPECT_EQ(rig.edit_then_enter(c.keys), c.line);
    EXPECT_EQ(rig.m.front_end.bells, c.bells);
  }
}

TEST(LineEditor, TypedAheadKeysGoInAsBatchesOfAtMost16) {
  const std::string forty = "0123456789abcdefghijABCDEFGHIJ!#$%&()*+,";
  Rig rig;
  rig.m.front_end.deliver_all = true;
  EXPECT_EQ(rig.edit({forty, enter}), forty);
  EXPECT_EQ(rig.stats.redraws, 3u);  // 16, 16, 8
  EXPECT_EQ(rig.stats.largest_batch, 16u);
  EXPECT_EQ(rig.shown_text(1, 1, 40), forty);
  // Forty characters starting in column 1 fill the row, so the cursor comes to rest at the start
  // of the next one.
  EXPECT_EQ(rig.state.text_cursor, (TextPosition{2, 1}));
}

TEST(LineEditor, KeysTypedOneByOneAreDrawnOneByOne) {
  Rig rig;
  Typist typist;
  platform::attach_front_end(rig.m.pc, &typist);
  typist.one_by_one({"abc"});
  // The three keys before this burst are drawn singly and its four letters together, which gives 4
  // redraws. Each redraw at the end of the line touches just the new cells, so 1 + 1 + 1 + 4 = 7
  // cells are drawn. Enter counts in no batch.
  typist.burst({"defg", enter});
  EXPECT_EQ(rig.edit(), "abcdefg");
  EXPECT_EQ(rig.stats.redraws, 4u);
  EXPECT_EQ(rig.stats.largest_batch, 4u);
  EXPECT_EQ(rig.stats.cells_drawn, 7u);
}

TEST(LineEditor, RedrawStartsAtTheFirstChangedPosition) {
  struct Case {
    const char* name;
    Script keys;  // with the cursor at position 5 of "abcdefgh"
    std::string line;
    int first_changed;
  };
  const Case table[] = {
      {"overwrite", {"X"}, "abcdeXgh", 5},
      {"insert", {ins, "X"}, "abcdeXfgh", 5},
      {"Backspace", {backspace}, "abcdfgh", 4},
      {"Del", {del}, "abcdegh", 5},
      {"Ctrl-E", {ctrl('E')}, "abcde", 5},
      {"Esc", {esc}, "", 0},
      {"Tab", {tab}, "abcde   ", 5},
      {"Right draws one cell", {right}, "abcdefgh", 5},
      {"Left then overwrite", {left, "X"}, "abcdXfgh", 4},
  };
  constexpr std::uint8_t scribble = 9;  // not the foreground colour
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Typist typist;
    platform::attach_front_end(rig.m.pc, &typist);
    // The line has 8 characters and three steps left put the cursor at position 5. This must be a
    // burst of its own, so that the editor waits again and the hook of the next burst finds the
    // finished line on the screen.
    typist.burst({"abcdefgh", times(3, left)});
    typist.burst(c.keys, [&] {
      // Puts one pixel of the odd colour into the top left corner of each cell just before the
      // tested keys arrive. A cell that is drawn again loses the pixel, and one left alone keeps
      // it.
      for (int column = 1; column <= 12; ++column)
        platform::write_pixel(rig.m.pc.video, (column - 1) * 8, 0, scribble);
    });
    typist.burst({enter});
    EXPECT_EQ(rig.edit(), c.line);
    auto scribbled = [&](int column) {
      return rig.cell_has(1, column, [](std::uint8_t p) { return p == scribble; });
    };
    for (int i = 0; i < c.first_changed; ++i) EXPECT_TRUE(scribbled(i + 1)) << "cell " << i;
    // Cells from the first change up to the old end must have been redrawn, including those the
    // shorter line no longer reaches: after Backspace the line has 7 characters, so cell 7 has to
    // be blank.
    for (int i = c.first_changed; i < 8; ++i) {
      EXPECT_FALSE(scribbled(i + 1)) << "cell " << i;
      const char expected =
          i < static_cast<int>(c.line.size()) ? c.line[static_cast<std::size_t>(i)] : ' ';
      EXPECT_EQ(rig.shown(1, i + 1), expected) << "cell " << i;
    }
  }
}

TEST(LineEditor, EscAndCtrlEEraseFromTheScreen) {
  Rig esc_rig;
  EXPECT_EQ(esc_rig.edit({"hello world", home, right, esc, enter}), "");
  // The test looks at pixels and not at recognised characters, so even a fragment of a glyph or of
  // the cursor mark would fail it.
  for (int column = 1; column <= 40; ++column) EXPECT_TRUE(esc_rig.blank(1, column)) << column;

  Rig erase_rig;
  EXPECT_EQ(erase_rig.edit({"hello world", home, times(5, right), ctrl('E'), enter}), "hello");
  EXPECT_EQ(erase_rig.shown_text(1, 1, 5), "hello");
  for (int column = 6; column <= 40; ++column) EXPECT_TRUE(erase_rig.blank(1, column)) << column;
}

TEST(LineEditor, LongLinesWrapAndLeftGoesToTheRowAbove) {
  const std::string text(45, 'w');
  Rig rig;
  rig.state.text_cursor = {3, 1};
  // Six steps left from row 4, column 6 end on row 3, column 40.
  EXPECT_EQ(rig.edit({text, times(6, left), enter}), text);
  EXPECT_EQ(rig.state.text_cursor, (TextPosition{3, 40}));

  Rig typed;
  typed.state.text_cursor = {3, 1};
  std::string expected = text;
  // The 45 characters end at position 45 and six steps left give index 39, the last cell of row 3.
  // Overwriting it moves the cursor on to row 4, column 1, not to a column 41.
  expected[39] = 'X';
  EXPECT_EQ(typed.edit({text, times(6, left), "X", enter}), expected);
  EXPECT_EQ(typed.shown_text(3, 1, 40), expected.substr(0, 40));
  EXPECT_EQ(typed.shown_text(4, 1, 6), expected.substr(40) + " ");
  EXPECT_EQ(typed.state.text_cursor, (TextPosition{4, 1}));
}

// Position 40 of a line that starts in column 1 lies past the right edge. However the cursor gets
// there, by typing, Right or End, it is shown in column 1 of the next row.
TEST(LineEditor, ColumnFortyOneRule) {
  const std::string forty(40, 'c');
  struct Case {
    const char* name;
    Script keys;
    TextPosition cursor;
  };
  const Case table[] = {
      {"typing to column 40", {forty}, {2, 1}},
      {"Right into column 41", {forty, left, right}, {2, 1}},
      {"End into column 41", {forty, home, end}, {2, 1}},
      {"Left from column 1 of the next row", {forty, left}, {1, 40}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EXPECT_EQ(rig.edit_then_enter(c.keys), forty);
    EXPECT_EQ(rig.state.text_cursor, c.cursor);
    EXPECT_EQ(rig.shown_text(1, 1, 40), forty);
    // Moving the cursor into the new row must leave nothing drawn there once the entry has ended.
    EXPECT_TRUE(rig.blank(2, 1));
  }
}

TEST(LineEditor, WrappingOnRow24ScrollsTheTextWindow) {
  Rig rig;
  // draw_glyph counts rows from 0 while the cursor and shown() count from 1. The two letters mark
  // a row that should scroll and one that should stay.
  platform::draw_glyph(rig.m.pc.video, 22, 0, 'M', 15, false);  // row 23
  platform::draw_glyph(rig.m.pc.video, 24, 0, 'Z', 15, false);  // row 25
  rig.state.text_cursor = {24, 30};
  const std::string text = "ABCDEFGHIJKLMNO";
  std::string expected = text;
  // From column 30, eleven characters fit on the row and the other four wrap, which scrolls the
  // window and puts the start of the line on row 23. Five steps left from 15 give index 10, the
  // cell in column 40, so the x is drawn in the row that has moved up.
  expected[10] = 'x';
  EXPECT_EQ(rig.edit({text, times(5, left), "x", enter}), expected);
  EXPECT_EQ(rig.shown_text(23, 30, 11), expected.substr(0, 11));
  EXPECT_EQ(rig.shown_text(24, 1, 5), expected.substr(11) + " ");
  EXPECT_EQ(rig.shown(22, 1), 'M');
  EXPECT_EQ(rig.shown(25, 1), 'Z');
  EXPECT_EQ(rig.state.text_cursor, (TextPosition{24, 1}));
}

TEST(LineEditor, PromptEndingInColumn40StartsTheEntryOnTheNextRow) {
  for (std::uint8_t row : {3, 24}) {
    SCOPED_TRACE(row);
    Rig rig;
    rig.state.text_cursor = {row, 1};
    // The prompt is 38 + 2 = 40 characters long and leaves the cursor waiting in column 41. The
    // editor has to resolve that before the first key; on row 24 this scrolls, so the prompt is
    // then found on row 23.
    put_string(rig.state, rig.m.frame, std::string(38, 'p') + "? ");
    ASSERT_EQ(rig.state.text_cursor.column, 41);
    EXPECT_EQ(rig.edit({"12", enter}), "12");
    const int prompt_row = row == 24 ? 23 : row;
    EXPECT_EQ(rig.shown_text(prompt_row, 38, 3), "p? ");
    EXPECT_EQ(rig.shown_text(prompt_row + 1, 1, 3), "12 ");
    EXPECT_EQ(rig.state.text_cursor, (TextPosition{static_cast<std::uint8_t>(prompt_row + 1), 3}));
  }
}

TEST(LineEditor, CtrlTSwitchesTheLabelLine) {
  Rig rig;
  rig.state.foreground_colour = 10;
  EXPECT_EQ(rig.edit({"a", ctrl('T'), "b", enter}), "ab");
  EXPECT_TRUE(rig.state.key_labels_on);
  EXPECT_EQ(rig.shown_text(25, 1, 40), "1       2       3       4       5       ");
  EXPECT_TRUE(rig.cell_has(25, 1, [](std::uint8_t p) { return p == 10; }));
  // Drawing the labels on row 25 must not disturb the entry: the cursor is back behind "ab" and
  // the b typed after Ctrl-T lands next to the a.
  EXPECT_EQ(rig.state.text_cursor, (TextPosition{1, 3}));
  EXPECT_EQ(rig.shown_text(1, 1, 3), "ab ");

  // The label setting outlives an entry, so Ctrl-T in this second one switches off what the first
  // left on.
  EXPECT_EQ(rig.edit({ctrl('T'), enter}), "");
  EXPECT_FALSE(rig.state.key_labels_on);
  for (int column = 1; column <= 40; ++column) EXPECT_TRUE(rig.blank(25, column)) << column;
}

TEST(LineEditor, BreakEndsTheRunAfterTheTypedText) {
  for (Keystroke key : {ctrl('C'), ctrl_break}) {
    for (bool stdout_redirected : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "key " << int{key.character} << ", stdout redirected " << stdout_redirected);
      Rig rig;
      rig.m.redirect(false, stdout_redirected);
      // Starts as true, so the check below also fails if the termination handler is not run at
      // all.
      bool echo_at_end = true;
      rig.m.frame.termination[frame::slot_display_restore] = [&] {
        echo_at_end = rig.state.echo.active || rig.state.cursor_mark.shown;
      };
      // Four steps left from position 5 give position 1, so XY turns hello into hXYlo with the
      // cursor at 3. The break message is nevertheless expected behind the whole text, in column
      // 6, and not at the cursor, where it would overwrite "lo".
      rig.press({"hello", times(4, left), "XY", key, "more"});
      EXPECT_THROW(rig.edit(), frame::RunEnded);
      EXPECT_EQ(rig.m.frame.error_code, frame::break_code);
      EXPECT_FALSE(echo_at_end);
      if (stdout_redirected) {
        // With redirected output just the message reaches the stream. The unfinished line is not
        // sent, as that happens on Enter.
        EXPECT_EQ(rig.m.streams.output, "*Break*");
        EXPECT_EQ(rig.shown_text(1, 1, 6), "hXYlo ");
      } else {
        EXPECT_EQ(rig.shown_text(1, 1, 13), "hXYlo*Break* ");
      }
    }
  }
}

TEST(LineEditor, CursorMarkShowsOnlyWhileWaiting) {
  Rig rig;
  Typist typist;
  platform::attach_front_end(rig.m.pc, &typist);
  typist.watched = &rig.state;
  typist.one_by_one({"a", ins, "b", left, enter});
  EXPECT_EQ(rig.edit(), "ab");
  struct Seen {
    TextPosition at;
    std::uint8_t glyph;
  };
  // There is one entry for each wait. Ins changes the glyph from 0xDB to 0xDC without moving the
  // mark, the inserted b moves it to column 3, and Left brings it back to column 2 and restores
  // 0xDB because it also switches insert off.
  const Seen expected[] = {
      {{1, 1}, 0xDB}, {{1, 2}, 0xDB}, {{1, 2}, 0xDC}, {{1, 3}, 0xDC}, {{1, 2}, 0xDB}};
  // Has to stop the test on a mismatch, because the loop below uses the index of one list in the
  // other.
  ASSERT_EQ(typist.marks.size(), std::size(expected));
  for (std::size_t i = 0; i < typist.marks.size(); ++i) {
    EXPECT_TRUE(typist.marks[i].shown) << i;
    EXPECT_EQ(typist.marks[i].at, expected[i].at) << i;
    EXPECT_EQ(typist.marks[i].glyph, expected[i].glyph) << i;
  }
  EXPECT_FALSE(rig.state.cursor_mark.shown);
  EXPECT_EQ(rig.shown_text(1, 1, 3), "ab ");
}

struct StdinCase {
  std::string_view input;
  std::string line;
  int bells;
  std::size_t left_unread;
};

TEST(LineEditor, RedirectedInputActsAsKeys) {
  // Literals are split after a hex escape where the next character is a hex digit, since the
  // escape would otherwise take it in. The sv suffix keeps a zero byte inside the input. In the
  // first row the line feed adds nothing to the line and the carriage return ends it, leaving the
  // 4 bytes of "rest" unread.
  const StdinCase table[] = {
      {"ab\ncd\rrest"sv, "abcd", 0, 4},
      {"a\0b\xFE"
       "c\r"sv,
       "a\xFE"
       "bc",
       1, 0},
      {"abc\b\bx\r"sv, "ax", 0, 0},
      {"12\x0B"
       "3\r"sv,
       "32", 0, 0},
      {"ab\x1B"
       "c\r\n"sv,
       "c", 0, 1},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    Rig rig;
    rig.m.redirect(true, false);
    rig.m.streams.input = std::string(c.input);
    EXPECT_EQ(rig.edit(), c.line);
    EXPECT_EQ(rig.m.front_end.bells, c.bells);
    EXPECT_EQ(rig.m.streams.input.size() - rig.m.streams.input_position, c.left_unread);
    EXPECT_EQ(rig.shown_text(1, 1, 8), padded(c.line, 8));
  }
}

TEST(LineEditor, RedirectedInputGathersWithoutAskingForWaitingKeys) {
  Rig rig;
  rig.m.redirect(true, false);
  rig.m.streams.input = std::string(40, 'q') + "\r";
  EXPECT_EQ(rig.edit(), std::string(40, 'q'));
  // Forty bytes go in as 16, 16 and 8, the same batches as for typed-ahead keys.
  EXPECT_EQ(rig.stats.redraws, 3u);
  EXPECT_EQ(rig.stats.largest_batch, 16u);
}

TEST(LineEditor, EndOfRedirectedInputIsError62) {
  for (std::string_view input : {""sv, "abc"sv, "ab\nc"sv}) {
    SCOPED_TRACE(testing::PrintToString(std::string(input)));
    Rig rig;
    rig.m.redirect(true, false);
    rig.m.streams.input = std::string(input);
    rig.press({home});  // nothing from the keyboard counts
    EXPECT_EQ(trapped_error(rig.m.frame, [&] { rig.edit(); }), frame::err_input_past_end);
    EXPECT_FALSE(rig.state.echo.active);
    EXPECT_FALSE(rig.state.cursor_mark.shown);
    // The line feed enters no character, so "ab\nc" appears as abc. The text already typed stays
    // on the screen when the error is raised, with the cursor right behind it.
    const std::string shown = input == "ab\nc"sv ? "abc" : std::string(input);
    EXPECT_EQ(rig.shown_text(1, 1, 4), padded(shown, 4));
    EXPECT_EQ(std::size_t{rig.state.text_cursor.column}, shown.size() + 1);
  }
}

TEST(LineEditor, RedirectedOutputGetsTheLineOnceOnEnter) {
  Rig rig;
  rig.m.redirect(false, true);
  EXPECT_EQ(rig.edit({"hix", backspace, enter}), "hi");
  // The stream receives the finished line alone: neither the deleted x nor the Backspace shows up
  // in it, while the screen follows the editing as usual.
  EXPECT_EQ(rig.m.streams.output, "hi");
  EXPECT_EQ(rig.shown_text(1, 1, 3), "hi ");
  EXPECT_EQ(rig.state.text_cursor, (TextPosition{1, 3}));
}

TEST(LineEditor, CursorMarkAndCursorMovesFollowTheRedirection) {
  struct Case {
    bool stdout_redirected;
    bool drawn;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.stdout_redirected);
    Rig rig;
    WatchedStreams streams;
    streams.stdin_console = false;
    streams.stdout_console = !c.stdout_redirected;
    streams.watched = &rig.state;
    streams.input = "hi\r";
    rig.m.pc.streams = &streams;
    rig.m.frame.console = {true, c.stdout_redirected};
    // Column 41 reveals whether the editor moves the cursor at all. When it draws, the entry
    // starts on row 6 and ends in column 3; with both streams redirected the cursor must stay
    // exactly here.
    rig.state.text_cursor = {5, 41};
    EXPECT_EQ(rig.edit(), "hi");
    EXPECT_EQ(streams.output, c.stdout_redirected ? "hi" : "");
    // The three reads are h, i and the carriage return. The mark is up at each of them or at none,
    // depending on whether the screen is in use.
    EXPECT_EQ(streams.mark_shown_at_read, std::vector<bool>(3, c.drawn));
    if (c.drawn) {
      EXPECT_EQ(rig.shown_text(6, 1, 3), "hi ");
      EXPECT_EQ(rig.state.text_cursor, (TextPosition{6, 3}));
    } else {
      for (int column = 1; column <= 3; ++column) EXPECT_TRUE(rig.blank(6, column));
      EXPECT_EQ(rig.state.text_cursor, (TextPosition{5, 41}));
    }
  }
}

TEST(LineEditor, EveryEntryStartsAfreshInOverwriteMode) {
  Rig rig;
  // Enter arrives while insert mode is still on. In the next entry the y replaces the c, so the
  // mode was not carried over.
  EXPECT_EQ(rig.edit({"ab", home, ins, "x", enter}), "xab");
  rig.state.text_cursor = {2, 1};
  EXPECT_EQ(rig.edit({"cd", home, "y", enter}), "yd");
}

// The screen from the start cell must show exactly the line, then blanks.
void expect_screen_shows(const Rig& rig, TextPosition start, const std::string& line) {
  int row = start.row, column = start.column;
  // A start in column 41 means that the first character goes to column 1 of the row below.
  if (column == 41) {
    ++row;
    column = 1;
  }
  // The line is at most 255 characters long, so 300 cells include at least 45 blanks after it.
  // Callers start on row 1, which keeps these cells on the screen and the text clear of any
  // scrolling.
  for (std::size_t i = 0; i < 300; ++i) {
    const char expected = i < line.size() ? line[i] : ' ';
    ASSERT_EQ(rig.shown(row, column), expected) << "cell " << i << " of " << line.size();
    if (++column > 40) {
      column = 1;
      ++row;
    }
  }
}

void expect_sane(const Rig& rig, std::size_t length) {
  ASSERT_LE(length, entry_line_limit);
  const auto cursor = rig.state.text_cursor;
  ASSERT_GE(cursor.row, 1);
  ASSERT_LE(cursor.row, 25);
  ASSERT_GE(cursor.column, 1);
  // Column 41 is a valid resting place, as the cursor may still be waiting past the right edge.
  ASSERT_LE(cursor.column, 41);
  ASSERT_FALSE(rig.state.echo.active);
  ASSERT_FALSE(rig.state.cursor_mark.shown);
}

Keystroke random_key(std::mt19937& rng) {
  static constexpr Keystroke editing[] = {left,      right, home,      end,        ins,      del,
                                          backspace, tab,   ctrl_left, ctrl_right, ctrl_end, esc,
                                          ctrl('T'), f1,    up,        ch(0x0A)};
  // The number picks a class of key out of 100: 55 printable characters, 15 of any nonzero byte,
  // 22 editing keys, 7 extended codes and 1 Ctrl-Break. The second class includes 0x03, which also
  // ends the run.
  const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
  auto any = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
  if (kind < 55) return ch(any(0x20, 0x7E));
  if (kind < 70) return ch(any(1, 255));
  if (kind < 92) return editing[any(0, static_cast<int>(std::size(editing)) - 1)];
  if (kind < 99) return ext(any(1, 255));
  return ctrl_break;
}

TEST(LineEditor, RandomKeysKeepLineAndScreenConsistent) {
  // The seed is fixed, so with the same standard library the traced sequence number is enough to
  // find a failing case again.
  std::mt19937 rng(20240611);
  for (int sequence = 0; sequence < 3000; ++sequence) {
    SCOPED_TRACE(sequence);
    Rig rig;
    // Redirecting the output keeps the break message off the screen and lets the stream be checked
    // for exactly the line or exactly the message.
    rig.m.redirect(false, true);
    Typist typist;
    platform::attach_front_end(rig.m.pc, &typist);
    const TextPosition start{
        1, static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 41)(rng))};
    rig.state.text_cursor = start;
    // One sequence in four may have up to 400 keys, so that lines can reach the limit of 255; the
    // others stay short.
    const int length = std::uniform_int_distribution<int>(1, sequence % 4 == 0 ? 400 : 60)(rng);
    for (int i = 0; i < length; ++i)
      typist.script.push_back(
          {random_key(rng), std::uniform_int_distribution<int>(0, 3)(rng) != 0, {}});
    // This Enter ends an entry that no earlier key has ended. It is not typed ahead, so it comes
    // after a wait of its own.
    typist.script.push_back({enter, false, {}});
    std::string line;
    bool broke = false;
    try {
      line = rig.edit();
    } catch (const frame::RunEnded&) {
      broke = true;
    }
    // After a break line is still empty, so the length check passes trivially and the checks on
    // cursor, echo and mark are what count.
    expect_sane(rig, line.size());
    if (broke) {
      EXPECT_EQ(rig.m.streams.output, "*Break*");
    } else {
      EXPECT_EQ(rig.m.streams.output, line);
      expect_screen_shows(rig, start, line);
    }
    // A failed ASSERT inside the helpers returns from the helper alone. This stops the loop, so
    // that one fault is not reported again for thousands of later sequences.
    if (testing::Test::HasFailure()) break;
  }
}

TEST(LineEditor, RandomRedirectedInputEndsInALineOrError62) {
  std::mt19937 rng(1428);
  for (int sequence = 0; sequence < 2000; ++sequence) {
    SCOPED_TRACE(sequence);
    Rig rig;
    rig.m.redirect(true, false);
    const TextPosition start{
        1, static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 41)(rng))};
    rig.state.text_cursor = start;
    const int length = std::uniform_int_distribution<int>(0, sequence % 4 == 0 ? 700 : 80)(rng);
    std::string input;
    for (int i = 0; i < length; ++i) {
      // Mostly printable, so that long lines come up; the rest any byte at all.
      const bool printable = std::uniform_int_distribution<int>(0, 9)(rng) < 7;
      const int byte = printable ? std::uniform_int_distribution<int>(0x20, 0x7E)(rng)
                                 : std::uniform_int_distribution<int>(0, 255)(rng);
      // A 0x03 byte would break off the run and 0x0D would end the line early. Leaving both out
      // makes the outcome depend on the closing carriage return alone.
      if (byte != 0x03 && byte != 0x0D) input.push_back(static_cast<char>(byte));
    }
    // Every third sequence gets no carriage return and so must run into the end of the input,
    // which is error 62.
    if (sequence % 3 != 0) input.push_back('\r');
    rig.m.streams.input = input;
    std::string line;
    const int error = trapped_error(rig.m.frame, [&] { line = rig.edit(); });
    expect_sane(rig, line.size());
    if (sequence % 3 == 0) {
      EXPECT_EQ(error, frame::err_input_past_end);
    } else {
      // trapped_error gives -1 when the call raises no error. Just in this case has line been
      // assigned, so the screen is compared with it here and not after an error.
      EXPECT_EQ(error, -1);
      expect_screen_shows(rig, start, line);
    }
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace console
