// Line entry on arbitrary key streams: from the keyboard two bytes a key
// (character code, scan code), or the same bytes as redirected standard input.
//
// Byte 0: bit 0 keys typed ahead all at once, bit 1 standard output redirected,
// bit 2 standard input redirected, bit 3 the error trap set, bit 4 an 84-key
// keyboard (E0h and F0h are then plain characters).
// Byte 1: the start column (1..41); byte 2: the start row (1..25).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/text_output.h"
#include "support/mode_7_screen.h"
#include "support/test_machine.h"

namespace {

constexpr std::size_t max_input = 4096;
constexpr int last_window_row = 24;  // row 25 holds the function-key labels

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_line_editor: %s\n", what);
  std::abort();
}

// From the start cell the window shows exactly the line, then blanks.
void check_screen(const test_support::TestMachine& m, screen::TextPosition start,
                  std::string_view line) {
  int row = start.row, column = start.column;
  if (column == 41) {
    ++row;
    column = 1;
  }
  for (std::size_t i = 0; row <= last_window_row; ++i) {
    const int expected = i < line.size() ? static_cast<std::uint8_t>(line[i]) : ' ';
    if (m.shown(row, column) != expected) fail("screen does not show the line");
    if (++column > 40) {
      column = 1;
      ++row;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > max_input) return -1;
  const bool deliver_all = (data[0] & 0x01) != 0;
  const bool stdout_redirected = (data[0] & 0x02) != 0;
  const bool stdin_redirected = (data[0] & 0x04) != 0;
  const bool trap = (data[0] & 0x08) != 0;
  const bool old_keyboard = (data[0] & 0x10) != 0;
  const screen::TextPosition start{static_cast<std::uint8_t>(1 + data[2] % 25),
                                   static_cast<std::uint8_t>(1 + data[1] % 41)};
  const std::string_view keys(reinterpret_cast<const char*>(data + 3), size - 3);

  test_support::TestMachine m;
  screen::ScreenState state;
  console::KeySource key_source;
  test_support::select_mode_7(state, m);
  if (old_keyboard) m.pc.keyboard.data_byte = 0;
  console::check_keyboard(key_source, m.pc);
  m.redirect(stdin_redirected, stdout_redirected);
  // The closing prompt would wait for a key; nothing here is for a person.
  m.frame.termination[frame::slot_close_prompt] = [] {};
  m.front_end.deliver_all = deliver_all;
  for (std::size_t i = 0; i + 1 < keys.size(); i += 2)
    m.front_end.script.push_back(
        {static_cast<std::uint8_t>(keys[i]), static_cast<std::uint8_t>(keys[i + 1])});
  if (stdin_redirected) m.streams.input = std::string(keys);
  state.text_cursor = start;
  m.frame.error_trap = trap;

  enum class End { line, broke, past_end } end = End::line;
  std::string line;
  try {
    line = console::edit_line(state, key_source, m.frame);
  } catch (const frame::TrappedError& e) {
    if (!trap) fail("trapped error without the trap");
    if (e.number != frame::err_input_past_end) fail("trapped error other than 62");
    end = End::past_end;
  } catch (const frame::RunEnded&) {
    if (m.frame.error_code == frame::break_code) {
      end = End::broke;
    } else if (!trap && m.frame.error_code == frame::err_input_past_end) {
      end = End::past_end;
    } else {
      fail("run ended for another reason");
    }
  }

  if (line.size() > console::entry_line_limit) fail("line longer than 255");
  const auto c = state.text_cursor;
  if (c.row < 1 || c.row > 25 || c.column < 1 || c.column > 41) fail("text_cursor off screen");
  if (state.echo.active) fail("echo left on");
  if (state.cursor_mark.shown) fail("cursor mark left shown");

  if (stdout_redirected && end == End::line && m.streams.output != line)
    fail("standard output does not hold the line");
  if (stdout_redirected && end == End::broke && m.streams.output != "*Break*")
    fail("standard output does not hold the break message");
  if (end == End::line) {
    const bool display = !(stdin_redirected && stdout_redirected);
    if (!display && !(state.text_cursor == start)) fail("undisplayed entry moved text_cursor");
    // 255 characters from row 17 still end above the label row: nothing scrolled.
    if (display && start.row <= 17) check_screen(m, start, line);
  }
  return 0;
}
