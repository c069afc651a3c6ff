// Text in 8×8 cells on the graphics screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/frame.h"
#include "screen/screen.h"

namespace console {

void put_char(screen::ScreenState& state, frame::Frame& frame, std::uint8_t byte);
void put_string(screen::ScreenState& state, frame::Frame& frame, std::string_view text);
void new_line(screen::ScreenState& state, frame::Frame& frame);
// Prints the text, starting a new row first when it does not fit, and ends the line.
void print_line(screen::ScreenState& state, frame::Frame& frame, std::string_view text);
// Arguments: row, column, visibility, start line, stop line.
void locate_cursor(screen::ScreenState& state, frame::Frame& frame, screen::Arguments arguments);

enum class CursorForm : std::uint8_t { normal, insert };
void show_text_cursor(screen::ScreenState& state, frame::Frame& frame, CursorForm form);
void hide_text_cursor(screen::ScreenState& state, frame::Frame& frame);

// The row rule of a new line, applied to text_cursor for the report's CR LF.
void follow_report_line_end(screen::ScreenState& state);

}  // namespace console
