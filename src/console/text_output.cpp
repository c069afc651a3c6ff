/*
 * Turns a stream of bytes into character cells, control actions and cursor moves. put_string,
 * new_line and print_line all feed put_char, which hides the block cursor, then treats the byte as
 * program output or as line echo, by state.echo. Either way the one-based text_cursor moves even
 * when nothing is drawn, so the position stays right while output is redirected. A column of
 * text_columns + 1 is a legal state: the row is full, and the wrap waits for the next character.
 */
#include "console/text_output.h"

#include <algorithm>

namespace console {

namespace {

using screen::ScreenState;

constexpr std::uint8_t full_block = 219;
constexpr std::uint8_t lower_half_block = 220;

bool screen_output(const ScreenState& state, const frame::Frame& frame) {
  // Line entry still echoes on the screen while the keyboard is the console.
  if (!frame.console.stdout_redirected) return true;
  return state.echo.active && !frame.console.stdin_redirected;
}

// Keeps the BIOS cursor where the next character goes, for the report.
void sync_hardware_cursor(const ScreenState& state, frame::Frame& frame) {
  platform::CursorPosition p{static_cast<std::uint8_t>(state.text_cursor.row - 1),
                             static_cast<std::uint8_t>(state.text_cursor.column - 1)};
  // A full row leaves the column one past the edge. With 40 columns, row 5 and column 41 become
  // zero-based row 5, column 0, the start of the next row; the last row has no next one.
  if (state.text_cursor.column > state.text_columns && state.text_cursor.row < state.text_rows) {
    p.row = state.text_cursor.row;
    p.column = 0;
  }
  frame.pc.video.cursor = p;
}

void scroll_text_window(ScreenState& state, frame::Frame& frame) {
  platform::scroll_text_rows_up(frame.pc.video, state.text_window_top - 1,
                                state.text_window_bottom - 1, 0);
}

void line_end(ScreenState& state, frame::Frame& frame, bool draw) {
  auto& c = state.text_cursor;
  c.column = 1;
  // At the window's bottom the text moves up and the row stays. From a bottom row outside the
  // window the cursor goes back to the window's last row, which the scroll empties.
  if (c.row == state.text_window_bottom) {
    if (draw) scroll_text_window(state, frame);
  } else if (c.row == state.text_rows) {
    c.row = state.text_window_bottom;
    if (draw) scroll_text_window(state, frame);
  } else {
    ++c.row;
  }
}

void draw_character(ScreenState& state, frame::Frame& frame, std::uint8_t byte, bool draw) {
  // A full row wraps only here, so a line end right after the 40th of 40 characters advances one
  // row, not two.
  if (state.text_cursor.column > state.text_columns) line_end(state, frame, draw);
  if (draw)
    platform::draw_glyph(frame.pc.video, state.text_cursor.row - 1, state.text_cursor.column - 1,
                         byte, state.foreground_colour, false);
  ++state.text_cursor.column;
}

bool outside_window(const ScreenState& state) {
  return state.text_cursor.row < state.text_window_top ||
         state.text_cursor.row > state.text_window_bottom;
}

void clear_text_window(ScreenState& state, frame::Frame& frame) {
  auto& pixels = frame.pc.video.pixels;
  const auto from =
      static_cast<std::ptrdiff_t>((state.text_window_top - 1) * 8 * platform::surface_width);
  const auto to =
      static_cast<std::ptrdiff_t>(state.text_window_bottom * 8 * platform::surface_width);
  std::fill(pixels.begin() + from, pixels.begin() + to, 0);
  ++frame.pc.video.generation;
  screen::refresh_bottom_row(state, frame);
}

// The control bytes; returns false for a byte that has no action.
bool control(ScreenState& state, frame::Frame& frame, std::uint8_t byte, bool draw) {
  auto& c = state.text_cursor;
  switch (byte) {
    case 7:
      platform::sound_bell(frame.pc);
      return true;
    case 9:
      // The test comes after the drawing, so a tab is at least one blank: from column 1 it writes
      // eight and stops at 9, from column 8 it writes one.
      do {
        draw_character(state, frame, ' ', draw);
      } while ((c.column - 1) % 8 != 0);
      return true;
    case 10:
    case 13:
      line_end(state, frame, draw);
      return true;
    case 11:
      c = {state.text_window_top, 1};
      return true;
    case 12:
      if (draw) clear_text_window(state, frame);
      c = {state.text_window_top, 1};
      return true;
    // The moves 28 to 31 never scroll. Right from the last column enters the next row, and left
    // from column 1 the end of the row above, but neither leaves the window, and a cursor outside
    // it keeps its row.
    case 28:
      if (c.column < state.text_columns) {
        ++c.column;
      } else if (!outside_window(state) && c.row != state.text_window_bottom) {
        c = {static_cast<std::uint8_t>(c.row + 1), 1};
      }
      return true;
    case 29:
      if (c.column > 1) {
        --c.column;
      } else if (!outside_window(state) && c.row != state.text_window_top) {
        c = {static_cast<std::uint8_t>(c.row - 1), state.text_columns};
      }
      return true;
    case 30:
      if (!outside_window(state) && c.row != state.text_window_top) --c.row;
      return true;
    case 31:
      if (!outside_window(state) && c.row != state.text_window_bottom) ++c.row;
      return true;
    default:
      return false;
  }
}

// Acts on the byte after a 255 in echo. 8 rubs out the character to the left but stops at column
// 1, and a second 255 draws glyph 255. The result of control is ignored, so a byte with no action
// draws nothing.
void echo_escape(ScreenState& state, frame::Frame& frame, std::uint8_t byte, bool draw) {
  switch (byte) {
    case 8:
      if (state.text_cursor.column > 1) {
        --state.text_cursor.column;
        if (draw)
          platform::draw_glyph(frame.pc.video, state.text_cursor.row - 1,
                               state.text_cursor.column - 1, ' ', state.foreground_colour, false);
      }
      return;
    case 21:
      state.key_labels_on = !state.key_labels_on;
      screen::refresh_bottom_row(state, frame);
      return;
    case 255:
      draw_character(state, frame, 255, draw);
      return;
    default:
      control(state, frame, byte, draw);
  }
}

}  // namespace

void put_char(ScreenState& state, frame::Frame& frame, std::uint8_t byte) {
  // The cursor block must go before the pixels under it change or scroll, as it is removed by a
  // second draw over the same cell.
  hide_text_cursor(state, frame);
  const bool draw = screen_output(state, frame);
  if (frame.console.stdout_redirected && !state.echo.active)
    platform::direct_console_output(frame.pc, byte);
  if (state.echo.active) {
    if (state.echo.escape_next) {
      state.echo.escape_next = false;
      echo_escape(state, frame, byte, draw);
    } else if (byte == 255) {
      state.echo.escape_next = true;
    } else if (byte == 13) {
      line_end(state, frame, draw);
    } else {
      // Without the 255 prefix, control bytes other than 13 are drawn in echo: 7 shows as a glyph
      // and rings no bell.
      draw_character(state, frame, byte, draw);
    }
  } else if (byte >= 32 || !control(state, frame, byte, draw)) {
    draw_character(state, frame, byte, draw);
  }
  if (draw) sync_hardware_cursor(state, frame);
}

void put_string(ScreenState& state, frame::Frame& frame, std::string_view text) {
  for (char ch : text) put_char(state, frame, static_cast<std::uint8_t>(ch));
}

void new_line(ScreenState& state, frame::Frame& frame) {
  put_char(state, frame, 13);
}

void print_line(ScreenState& state, frame::Frame& frame, std::string_view text) {
  // At column 41 of 40 the room is 0 and only an empty text fits. A text longer than a row starts
  // at column 1 and wraps.
  const std::size_t room =
      static_cast<std::size_t>(state.text_columns + 1 - state.text_cursor.column);
  const bool fits = text.size() < 256 && text.size() <= room;
  if (!fits && state.text_cursor.column != 1) new_line(state, frame);
  put_string(state, frame, text);
  new_line(state, frame);
}

void locate_cursor(ScreenState& state, frame::Frame& frame, screen::Arguments arguments) {
  screen::take_screen(state, frame);
  if (arguments.size() > 5) frame::raise_runtime_error(frame, frame::err_illegal_function_call);
  // An omitted argument stays empty here and leaves its setting as it is.
  std::array<std::optional<std::uint8_t>, 5> a{};
  for (std::size_t i = 0; i < a.size() && i < arguments.size(); ++i)
    a[i] = screen::take_argument(frame, arguments.begin()[i]);
  const auto& [row, column, visible, start, stop] = a;
  auto illegal = [&] { frame::raise_runtime_error(frame, frame::err_illegal_function_call); };
  if (visible && *visible > 1) illegal();
  if ((start && *start > 31) || (stop && *stop > 31)) illegal();
  if (stop && !start) illegal();
  if (visible) state.cursor_visible = *visible != 0;
  if (start) {
    state.cursor_start_line = *start;
    state.cursor_stop_line = stop.value_or(*start);
  }
  if (row) {
    const bool in_window = *row >= state.text_window_top && *row <= state.text_window_bottom;
    // Outside the window only the bottom row may be chosen, and only while the key labels do not
    // occupy it.
    const bool bottom_row = *row == state.text_rows && !state.key_labels_on;
    if (!in_window && !bottom_row) illegal();
  }
  if (column && (*column < 1 || *column > state.text_columns)) illegal();
  hide_text_cursor(state, frame);
  if (row) state.text_cursor.row = *row;
  if (column) state.text_cursor.column = *column;
  if (screen::in_graphics_mode(state)) sync_hardware_cursor(state, frame);
}

void show_text_cursor(ScreenState& state, frame::Frame& frame, CursorForm form) {
  hide_text_cursor(state, frame);
  if (state.text_cursor.column > state.text_columns) return;
  auto& mark = state.cursor_mark;
  // Position, glyph and colour are saved because hide_text_cursor removes the block by repeating
  // this very draw, and the current ones may have changed by then.
  mark = {true, state.text_cursor, form == CursorForm::insert ? lower_half_block : full_block,
          state.foreground_colour};
  platform::draw_glyph(frame.pc.video, mark.at.row - 1, mark.at.column - 1, mark.glyph, mark.colour,
                       true);
}

void hide_text_cursor(ScreenState& state, frame::Frame& frame) {
  auto& mark = state.cursor_mark;
  if (!mark.shown) return;
  mark.shown = false;
  platform::draw_glyph(frame.pc.video, mark.at.row - 1, mark.at.column - 1, mark.glyph, mark.colour,
                       true);
}

void follow_report_line_end(ScreenState& state) {
  auto& c = state.text_cursor;
  c.column = 1;
  // Must give the same row as line_end, but without its scroll.
  if (c.row == state.text_rows) {
    c.row = state.text_window_bottom;
  } else if (c.row != state.text_window_bottom) {
    ++c.row;
  }
}

}  // namespace console
