/*
 * Repeats prompt, line entry and item test until a whole line is accepted, then keeps the values
 * in the statement for later pickup. input_values must run first; input_to_single then hands out
 * one value per call in item order, and input_end empties the statement. A refused line stores
 * nothing, so the variables keep their old values while the user tries again.
 */
#include "console/input_statement.h"

#include "console/input_items.h"
#include "console/line_editor.h"
#include "console/text_output.h"

namespace console {

namespace {

// The entry's own line end reaches the screen too while the keyboard is the console.
void end_entry_line(screen::ScreenState& state, frame::Frame& frame) {
  // With output redirected but keys typed, the carriage return goes out twice: by direct console
  // output and through put_char. Echo is active for that one character only.
  if (frame.console.stdout_redirected && !frame.console.stdin_redirected) {
    platform::direct_console_output(frame.pc, 13);
    state.echo.active = true;
    put_char(state, frame, 13);
    state.echo.active = false;
  } else {
    new_line(state, frame);
  }
}

// A message of 0 means the line did not fit the items without a numbered error, so only the redo
// text is printed.
void refuse(screen::ScreenState& state, frame::Frame& frame, std::uint16_t message) {
  new_line(state, frame);
  if (message != 0) {
    put_string(state, frame, frame::message_text(message));
    new_line(state, frame);
  }
  put_string(state, frame, frame::message_text(frame::msg_redo_from_start));
  new_line(state, frame);
}

}  // namespace

void input_values(screen::ScreenState& state, KeySource& keys, frame::Frame& frame,
                  InputStatement& statement, std::string_view prompt,
                  std::span<const std::uint8_t> items) {
  // The list is a low-byte-first count, a flags byte, then the type codes. The count is one more
  // than the number of items: 03 00 00 and two codes give two items. A short list is clamped to
  // the codes present.
  const std::size_t count =
      items.size() >= 2 ? static_cast<std::size_t>(items[0] | (items[1] << 8)) : 0;
  const std::uint8_t flags = items.size() >= 3 ? items[2] : 0;
  const std::size_t item_count = count > 0 ? count - 1 : 0;
  const auto type_codes =
      items.subspan(std::min<std::size_t>(3, items.size()),
                    std::min(item_count, items.size() > 3 ? items.size() - 3 : 0));
  statement = {};
  for (;;) {
    put_string(state, frame, prompt);
    if (!(flags & no_question_mark)) {
      put_char(state, frame, '?');
      put_char(state, frame, ' ');
    }
    const std::string line = edit_line(state, keys, frame);
    if (!(flags & stay_on_line)) end_entry_line(state, frame);

    // The trap turns a reader error into an exception caught below, which leads to another try. It
    // is set only around the reading, and both ways out clear it before anything is printed.
    frame.error_trap = true;
    try {
      ItemsResult result = read_items(frame, line, type_codes);
      frame.error_trap = false;
      if (result.status == ItemsResult::accepted) {
        statement.values = std::move(result.values);
        statement.next = 0;
        return;
      }
      refuse(state, frame, 0);
    } catch (const frame::TrappedError& error) {
      frame.error_trap = false;
      refuse(state, frame, error.number);
    }
  }
}

void input_to_single(InputStatement& statement, float& variable) {
  // Once the values are used up, the variable is left unchanged.
  if (statement.next < statement.values.size()) variable = statement.values[statement.next++];
}

void input_end(InputStatement& statement) {
  statement = {};
}

}  // namespace console
