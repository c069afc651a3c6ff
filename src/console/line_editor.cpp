/*
 * Lets the user type and edit one line on the screen and returns its bytes. Editor::run turns each
 * key into a Command; ordinary characters gather in a pending batch, which enters the line when no
 * key waits, when it is full, or before an editing command or the end of input. Changes go to
 * line_ first and then to the screen through redraw, while cursor moves step both together.
 * Between commands the text cursor must stand on the cell of edit_position, because redraw counts
 * its backward steps from there.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <span>

#include "console/text_output.h"

namespace console {

namespace {

using screen::ScreenState;

// Text output acts on the byte after this one as a control byte while echoing.
constexpr std::uint8_t echo_escape = 255;
constexpr std::uint8_t cursor_left = 29;
// Also the size of the buffer in enter_blanks, so no caller may ask for more blanks than this.
constexpr std::size_t tab_stop = 8;

namespace scan {
constexpr std::uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
constexpr std::uint8_t home = 0x47, left = 0x4B, right = 0x4D, end = 0x4F;
constexpr std::uint8_t ins = 0x52, del = 0x53;
constexpr std::uint8_t ctrl_left = 0x73, ctrl_right = 0x74, ctrl_end = 0x75;
}  // namespace scan

enum class Action : std::uint8_t {
  character,
  enter,
  backspace,
  del,
  tab,
  toggle_insert,
  left,
  right,
  home,
  end,
  word_left,
  word_right,
  erase_to_end,
  erase_line,
  break_run,
  toggle_labels,
  nothing,
  bell,
  discard,  // as if the key had never come
};

// insert_off ends insert mode before the action runs; backspace, delete, tab, the insert toggle
// and plain characters leave it alone.
struct Command {
  Action action;
  bool insert_off = false;
  std::uint8_t character = 0;
};

constexpr Command off(Action action) {
  return {action, true};
}

Command character_command(std::uint8_t code, bool from_standard_input) {
  if (from_standard_input) {
    // A zero byte from standard input is stored as 0xFE, and a real 0xFE is refused with the bell,
    // so on this path 0xFE in the line can stand for nothing but a zero byte.
    if (code == 0x00) return {Action::character, false, 0xFE};
    if (code == 0xFE) return {Action::bell};
  }
  switch (code) {
    case 0x00:  // the keyboard never gives it as a character
    case 0xFD:  // the key source discards it from the keyboard; likewise here
      return {Action::discard};
    case 0x02:
      return off(Action::word_left);
    case 0x03:
      return off(Action::break_run);
    case 0x05:
      return off(Action::erase_to_end);
    case 0x06:
      return off(Action::word_right);
    case 0x07:
    case 0x0C:
    case 0x1E:
    case 0x1F:
      return {Action::bell};
    case 0x08:
      return {Action::backspace};
    case 0x09:
      return {Action::tab};
    case 0x0A:
      return off(Action::nothing);
    case 0x0B:
      return off(Action::home);
    case 0x0D:
      return off(Action::enter);
    case 0x0E:
      return off(Action::end);
    case 0x12:
      return {Action::toggle_insert};
    case 0x14:
      return {Action::toggle_labels};
    case 0x15:
    case 0x1B:
      return off(Action::erase_line);
    case 0x1C:
      return off(Action::right);
    case 0x1D:
      return off(Action::left);
    default:
      return {Action::character, false, code};
  }
}

Command extended_command(std::uint8_t scan_code) {
  switch (scan_code) {
    case scan::home:
      return off(Action::home);
    case scan::left:
      return off(Action::left);
    case scan::right:
      return off(Action::right);
    case scan::end:
      return off(Action::end);
    case scan::ins:
      return {Action::toggle_insert};
    case scan::del:
      return {Action::del};
    case scan::ctrl_left:
      return off(Action::word_left);
    case scan::ctrl_right:
      return off(Action::word_right);
    case scan::ctrl_end:
      return off(Action::erase_to_end);
    case scan::f11:
    case scan::f12:
      return {Action::nothing};
    default:
      if (scan_code >= scan::f1 && scan_code <= scan::f10) return {Action::nothing};
      return {Action::bell};
  }
}

Command command_for(const KeyEvent& key, bool from_standard_input) {
  switch (key.kind) {
    case KeyEvent::Kind::character:
      return character_command(key.code, from_standard_input);
    case KeyEvent::Kind::extended:
      return extended_command(key.code);
    case KeyEvent::Kind::break_key:
      break;
  }
  return off(Action::break_run);
}

bool word_character(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Text output draws control bytes as glyphs only while this is in force.
class EchoScope {
 public:
  EchoScope(ScreenState& state, frame::Frame& frame) : state_(state), frame_(frame) {
    state_.echo = {true, false};
  }
  ~EchoScope() { end(); }
  EchoScope(const EchoScope&) = delete;
  EchoScope& operator=(const EchoScope&) = delete;

  // Called by hand before an error, a break or the return, so that later output no longer runs
  // with echo in force. The destructor calls it again, so it must stand being run twice.
  void end() {
    hide_text_cursor(state_, frame_);
    state_.echo = {};
  }

 private:
  ScreenState& state_;
  frame::Frame& frame_;
};

class Editor {
 public:
  Editor(ScreenState& state, KeySource& keys, frame::Frame& frame, EditStats& stats)
      : state_(state),
        keys_(keys),
        frame_(frame),
        stats_(stats),
        from_standard_input_(frame.console.stdin_redirected),
        // With both handles redirected the line is shown nowhere.
        display_(!(frame.console.stdin_redirected && frame.console.stdout_redirected)) {}

  std::string run();

 private:
  void add_pending(std::uint8_t c);
  void enter_pending();
  void enter_batch(std::span<const std::uint8_t> batch);
  void enter_blanks(std::size_t n);
  void backspace();
  void delete_here();
  void erase(std::size_t from);
  void redraw(std::size_t from, std::size_t old_length, std::size_t cursor_index);

  void step_left();
  void step_right();
  void move_to_end();
  void word_left();
  void word_right();
  void toggle_labels();
  void settle();

  void draw(std::uint8_t c);
  void cursor_back(std::size_t cells);
  void bell() { platform::sound_bell(frame_.pc); }
  void write_to_standard_output();

  std::size_t length() const { return line_.length; }
  std::size_t position() const { return line_.edit_position; }
  // Rewrites the closing zero byte with each new length; n may reach 255, the last index of chars.
  void set_length(std::size_t n) {
    line_.length = static_cast<std::uint16_t>(n);
    line_.chars[n] = 0;
  }
  void set_position(std::size_t p) { line_.edit_position = static_cast<std::uint16_t>(p); }

  ScreenState& state_;
  KeySource& keys_;
  frame::Frame& frame_;
  EditStats& stats_;
  const bool from_standard_input_;
  const bool display_;
  EntryLine line_;
};

std::string Editor::run() {
  EchoScope echo(state_, frame_);
  settle();
  for (;;) {
    // Typed-ahead keys are gathered while more are waiting and drawn in one go once the queue is
    // empty. key_waiting keeps the key in look_ahead, so wait_key still returns it. Redirected
    // input has no such test: its batch is entered when full, at a command or at the end of input.
    if (!from_standard_input_ && !key_waiting(keys_, frame_)) enter_pending();
    if (display_)
      show_text_cursor(state_, frame_, line_.insert_mode ? CursorForm::insert : CursorForm::normal);
    const auto key = wait_key(keys_, frame_);
    if (display_) hide_text_cursor(state_, frame_);

    if (!key) {
      // Characters read before the input ran out are still entered, and the cursor is moved past
      // them before the error is raised.
      enter_pending();
      move_to_end();
      echo.end();
      frame::raise_runtime_error(frame_, frame::err_input_past_end);
    }
    const Command command = command_for(*key, from_standard_input_);
    if (command.action == Action::discard) continue;
    if (command.action == Action::character) {
      add_pending(command.character);
      continue;
    }
    // The batch goes in before insert_off is applied, since those characters were typed while the
    // old mode still held; the command then also sees the right position and length.
    enter_pending();
    if (command.insert_off) line_.insert_mode = false;

    switch (command.action) {
      case Action::enter: {
        const screen::TextPosition at_enter = state_.text_cursor;
        move_to_end();
        // The caller's new line then starts below the row the user was on.
        if (display_) state_.text_cursor = at_enter;
        echo.end();
        write_to_standard_output();
        return {reinterpret_cast<const char*>(line_.chars.data()), length()};
      }
      case Action::break_run:
        move_to_end();
        echo.end();
        frame::report_break(frame_);
      case Action::backspace:
        backspace();
        break;
      case Action::del:
        delete_here();
        break;
      case Action::tab:
        // From position 10 this gives 8 - 2 = 6 blanks, up to 16; standing on 16 it gives a full
        // 8. In overwrite mode the blanks replace what is there.
        enter_blanks(tab_stop - position() % tab_stop);
        break;
      case Action::toggle_insert:
        line_.insert_mode = !line_.insert_mode;
        break;
      case Action::left:
        if (position() > 0) step_left();
        break;
      case Action::right:
        if (position() < length()) {
          step_right();
        } else {
          enter_blanks(1);
        }
        break;
      case Action::home:
        while (position() > 0) step_left();
        break;
      case Action::end:
        move_to_end();
        break;
      case Action::word_left:
        word_left();
        break;
      case Action::word_right:
        word_right();
        break;
      case Action::erase_to_end:
        erase(position());
        break;
      case Action::erase_line:
        erase(0);
        break;
      case Action::toggle_labels:
        toggle_labels();
        break;
      case Action::bell:
        bell();
        break;
      case Action::nothing:
      case Action::character:
      case Action::discard:
        break;
    }
    settle();
  }
}

void Editor::add_pending(std::uint8_t c) {
  if (line_.pending_count == pending_limit) enter_pending();
  line_.pending[line_.pending_count++] = c;
}

void Editor::enter_pending() {
  const std::size_t n = line_.pending_count;
  if (n == 0) return;
  line_.pending_count = 0;
  enter_batch({line_.pending.data(), n});
}

// Enters the batch whole or not at all. Overwriting 5 characters at 8 in a line of 10 gives
// max(10, 13) = 13; inserting them gives 15. Inserting 6 into a line of 250 would need 256, so the
// bell sounds and the line stays as it was.
void Editor::enter_batch(std::span<const std::uint8_t> batch) {
  const std::size_t n = batch.size();
  const std::size_t at = position();
  const std::size_t old_length = length();
  const std::size_t new_length = line_.insert_mode ? old_length + n : std::max(old_length, at + n);
  if (new_length > entry_line_limit) {
    bell();
    return;
  }
  auto chars = line_.chars.begin();
  // The tail moves right over itself, so it is copied from its last byte back; a forward copy
  // would overwrite bytes not yet moved.
  if (line_.insert_mode)
    std::copy_backward(chars + static_cast<std::ptrdiff_t>(at),
                       chars + static_cast<std::ptrdiff_t>(old_length),
                       chars + static_cast<std::ptrdiff_t>(old_length + n));
  std::copy(batch.begin(), batch.end(), chars + static_cast<std::ptrdiff_t>(at));
  set_length(new_length);
  set_position(at + n);
  stats_.largest_batch = std::max(stats_.largest_batch, n);
  // The screen cursor is still on the cell of `at` although edit_position has moved on, so the old
  // index is what redraw needs.
  redraw(at, old_length, at);
}

void Editor::enter_blanks(std::size_t n) {
  std::array<std::uint8_t, tab_stop> blanks;
  blanks.fill(' ');
  enter_batch({blanks.data(), n});
}

// Removes the character before the cursor, or the first one when the cursor is at the start: at
// position 0, "abc" becomes "bc".
void Editor::backspace() {
  if (length() == 0) return;
  const std::size_t from = position();
  const std::size_t at = from > 0 ? from - 1 : 0;
  const std::size_t old_length = length();
  auto chars = line_.chars.begin();
  std::copy(chars + static_cast<std::ptrdiff_t>(at + 1),
            chars + static_cast<std::ptrdiff_t>(old_length),
            chars + static_cast<std::ptrdiff_t>(at));
  set_length(old_length - 1);
  set_position(at);
  redraw(at, old_length, from);
}

void Editor::delete_here() {
  const std::size_t at = position();
  const std::size_t old_length = length();
  if (at == old_length) return;
  auto chars = line_.chars.begin();
  std::copy(chars + static_cast<std::ptrdiff_t>(at + 1),
            chars + static_cast<std::ptrdiff_t>(old_length),
            chars + static_cast<std::ptrdiff_t>(at));
  set_length(old_length - 1);
  redraw(at, old_length, at);
}

// `from` must not lie past edit_position, as redraw subtracts it from the cursor index without a
// check; the callers pass 0 or the position itself.
void Editor::erase(std::size_t from) {
  const std::size_t old_length = length();
  const std::size_t cursor_index = position();
  if (from == old_length) return;
  set_length(from);
  set_position(from);
  redraw(from, old_length, cursor_index);
}

// The cursor stands on the cell of cursor_index; the line has changed from `from` on.
void Editor::redraw(std::size_t from, std::size_t old_length, std::size_t cursor_index) {
  ++stats_.redraws;
  if (!display_) return;
  cursor_back(cursor_index - from);
  for (std::size_t i = from; i < length(); ++i) draw(line_.chars[i]);
  // A line that got shorter leaves old characters on the screen; blanks cover them.
  for (std::size_t i = length(); i < old_length; ++i) draw(' ');
  // Drawing has left the cursor after the longer of the two lengths. Deleting at 1 in "abcd" draws
  // c, d and a blank, which ends at 4, so 4 - 1 = 3 steps lead back.
  cursor_back(std::max(length(), old_length) - position());
  settle();
}

void Editor::step_left() {
  set_position(position() - 1);
  if (display_) cursor_back(1);
}

// Drawing the character under the cursor is what moves it on.
void Editor::step_right() {
  if (display_) draw(line_.chars[position()]);
  set_position(position() + 1);
}

void Editor::move_to_end() {
  while (position() < length()) step_right();
  settle();
}

// Stops on the first character of a word: in "ab  cd" it goes from 6 to 4, and from there over
// both blanks to 0.
void Editor::word_left() {
  while (position() > 0 && !word_character(line_.chars[position() - 1])) step_left();
  while (position() > 0 && word_character(line_.chars[position() - 1])) step_left();
}

void Editor::word_right() {
  while (position() < length() && word_character(line_.chars[position()])) step_right();
  while (position() < length() && !word_character(line_.chars[position()])) step_right();
}

void Editor::toggle_labels() {
  // The label row is drawn without moving text_cursor.
  state_.key_labels_on = !state_.key_labels_on;
  screen::refresh_bottom_row(state_, frame_);
}

// A cursor resting in column 41 is brought onto column 1 of the next row.
void Editor::settle() {
  if (!display_ || state_.text_cursor.column <= state_.text_columns) return;
  // Drawing the character already at edit_position, or a blank at the end of the line, forces the
  // wrap without changing the text; one step back then puts the cursor on column 1.
  draw(position() < length() ? line_.chars[position()] : ' ');
  cursor_back(1);
}

void Editor::draw(std::uint8_t c) {
  // A 255 that belongs to the text is sent twice, since a single one would make the next byte act
  // as a control byte.
  if (c == echo_escape) put_char(state_, frame_, echo_escape);
  put_char(state_, frame_, c);
  ++stats_.cells_drawn;
}

void Editor::cursor_back(std::size_t cells) {
  for (std::size_t i = 0; i < cells; ++i) {
    put_char(state_, frame_, echo_escape);
    put_char(state_, frame_, cursor_left);
  }
}

// With standard output redirected, the finished line is written here once, at Enter, from line_
// rather than from what was drawn.
void Editor::write_to_standard_output() {
  if (!frame_.console.stdout_redirected) return;
  for (std::size_t i = 0; i < length(); ++i)
    platform::direct_console_output(frame_.pc, line_.chars[i]);
}

}  // namespace

std::string edit_line(ScreenState& state, KeySource& keys, frame::Frame& frame) {
  EditStats stats;
  return edit_line(state, keys, frame, stats);
}

std::string edit_line(ScreenState& state, KeySource& keys, frame::Frame& frame, EditStats& stats) {
  Editor editor(state, keys, frame, stats);
  return editor.run();
}

}  // namespace console
