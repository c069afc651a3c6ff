#include "frontends/pc_keyboard_map.h"

#include <array>

#include "platform/platform.h"

namespace frontends {
namespace {

using platform::Keystroke;

// One entry of the BIOS translation table; absent where nothing is queued.
struct Cell {
  bool present = false;
  Keystroke stroke;
};

constexpr Cell nothing{};
constexpr Cell key(std::uint8_t character, std::uint8_t scan) {
  return {true, {character, scan}};
}
// Keys without a character code.
constexpr Cell ext(std::uint8_t scan) {
  return key(0x00, scan);
}
// The enhanced BIOS marks the grey keys with E0h so that programs can tell
// them from their keypad twins.
constexpr Cell grey(std::uint8_t scan) {
  return key(0xE0, scan);
}
constexpr Cell ctrl_break{true, platform::ctrl_break_keystroke};

struct Row {
  Cell plain, shifted, ctrl, alt;
  // Keypad keys whose shifted cell is chosen by NumLock, inverted by Shift.
  bool num_lock_key = false;
};

constexpr Row same(Cell plain, Cell ctrl, Cell alt) {
  return {plain, plain, ctrl, alt};
}
constexpr Row keypad(std::uint8_t digit, std::uint8_t scan, Cell ctrl) {
  return {ext(scan), key(digit, scan), ctrl, nothing, true};
}

constexpr std::array<std::uint8_t, 26> letter_scans{
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr Row letter_row(int index) {
  const auto scan = letter_scans[static_cast<std::size_t>(index)];
  const auto lower = static_cast<std::uint8_t>('a' + index);
  const auto upper = static_cast<std::uint8_t>('A' + index);
  return {key(lower, scan), key(upper, scan), key(static_cast<std::uint8_t>(index + 1), scan),
          ext(scan)};
}

constexpr Row function_row(int index) {
  const auto i = static_cast<std::uint8_t>(index);
  return {ext(0x3B + i), ext(0x54 + i), ext(0x5E + i), ext(0x68 + i)};
}

constexpr int host_key_count = static_cast<int>(HostKey::kp_divide) + 1;

struct KeyRow {
  HostKey key;
  Row row;
};

// Every key's row, indexed by HostKey: letters and F1-F10 by their rules,
// the rest one line per key (plain, Shift, Ctrl, Alt).
constexpr std::array<Row, host_key_count> build_rows() {
  using enum HostKey;
  std::array<Row, host_key_count> rows{};
  for (int i = 0; i < 26; ++i)
    rows[static_cast<std::size_t>(static_cast<int>(a) + i)] = letter_row(i);
  for (int i = 0; i < 10; ++i)
    rows[static_cast<std::size_t>(static_cast<int>(f1) + i)] = function_row(i);
  // clang-format off
  const KeyRow table[] = {
      {digit_1, {key('1', 0x02), key('!', 0x02), nothing, ext(0x78)}},
      {digit_2, {key('2', 0x03), key('@', 0x03), ext(0x03), ext(0x79)}},
      {digit_3, {key('3', 0x04), key('#', 0x04), nothing, ext(0x7A)}},
      {digit_4, {key('4', 0x05), key('$', 0x05), nothing, ext(0x7B)}},
      {digit_5, {key('5', 0x06), key('%', 0x06), nothing, ext(0x7C)}},
      {digit_6, {key('6', 0x07), key('^', 0x07), key(0x1E, 0x07), ext(0x7D)}},
      {digit_7, {key('7', 0x08), key('&', 0x08), nothing, ext(0x7E)}},
      {digit_8, {key('8', 0x09), key('*', 0x09), nothing, ext(0x7F)}},
      {digit_9, {key('9', 0x0A), key('(', 0x0A), nothing, ext(0x80)}},
      {digit_0, {key('0', 0x0B), key(')', 0x0B), nothing, ext(0x81)}},
      {minus, {key('-', 0x0C), key('_', 0x0C), key(0x1F, 0x0C), ext(0x82)}},
      {equals, {key('=', 0x0D), key('+', 0x0D), nothing, ext(0x83)}},
      {left_bracket, {key('[', 0x1A), key('{', 0x1A), key(0x1B, 0x1A), ext(0x1A)}},
      {right_bracket, {key(']', 0x1B), key('}', 0x1B), key(0x1D, 0x1B), ext(0x1B)}},
      {semicolon, {key(';', 0x27), key(':', 0x27), nothing, ext(0x27)}},
      {apostrophe, {key('\'', 0x28), key('"', 0x28), nothing, ext(0x28)}},
      {grave, {key('`', 0x29), key('~', 0x29), nothing, ext(0x29)}},
      {backslash, {key('\\', 0x2B), key('|', 0x2B), key(0x1C, 0x2B), ext(0x2B)}},
      {comma, {key(',', 0x33), key('<', 0x33), nothing, ext(0x33)}},
      {period, {key('.', 0x34), key('>', 0x34), nothing, ext(0x34)}},
      {slash, {key('/', 0x35), key('?', 0x35), nothing, ext(0x35)}},
      // Alt-Space still types a blank.
      {space, same(key(' ', 0x39), key(' ', 0x39), key(' ', 0x39))},
      {enter, same(key(0x0D, 0x1C), key(0x0A, 0x1C), ext(0x1C))},
      {escape, same(key(0x1B, 0x01), key(0x1B, 0x01), ext(0x01))},
      {tab, {key(0x09, 0x0F), ext(0x0F), ext(0x94), ext(0xA5)}},
      {backspace, same(key(0x08, 0x0E), key(0x7F, 0x0E), ext(0x0E))},
      // The keyboard hides Shift from the BIOS for the grey keys, so Shift
      // changes nothing; with Alt they lose the E0h mark.
      {insert, same(grey(0x52), grey(0x92), ext(0xA2))},
      {del, same(grey(0x53), grey(0x93), ext(0xA3))},
      {home, same(grey(0x47), grey(0x77), ext(0x97))},
      {end, same(grey(0x4F), grey(0x75), ext(0x9F))},
      {page_up, same(grey(0x49), grey(0x84), ext(0x99))},
      {page_down, same(grey(0x51), grey(0x76), ext(0xA1))},
      {up, same(grey(0x48), grey(0x8D), ext(0x98))},
      {down, same(grey(0x50), grey(0x91), ext(0xA0))},
      {left, same(grey(0x4B), grey(0x73), ext(0x9B))},
      {right, same(grey(0x4D), grey(0x74), ext(0x9D))},
      {f11, {ext(0x85), ext(0x87), ext(0x89), ext(0x8B)}},
      {f12, {ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)}},
      // Print Screen, Pause and Scroll Lock act inside the BIOS and queue
      // nothing, except with Ctrl.
      {print_screen, same(nothing, ext(0x72), nothing)},
      {pause, same(nothing, ctrl_break, nothing)},
      {scroll_lock, same(nothing, ctrl_break, nothing)},
      // Alt with a keypad digit belongs to AltKeypadEntry.
      {kp_7, keypad('7', 0x47, ext(0x77))},
      {kp_8, keypad('8', 0x48, ext(0x8D))},
      {kp_9, keypad('9', 0x49, ext(0x84))},
      {kp_4, keypad('4', 0x4B, ext(0x73))},
      {kp_5, keypad('5', 0x4C, ext(0x8F))},
      {kp_6, keypad('6', 0x4D, ext(0x74))},
      {kp_1, keypad('1', 0x4F, ext(0x75))},
      {kp_2, keypad('2', 0x50, ext(0x91))},
      {kp_3, keypad('3', 0x51, ext(0x76))},
      {kp_0, keypad('0', 0x52, ext(0x92))},
      {kp_decimal, keypad('.', 0x53, ext(0x93))},
      {kp_multiply, same(key('*', 0x37), ext(0x96), ext(0x37))},
      {kp_minus, same(key('-', 0x4A), ext(0x8E), ext(0x4A))},
      {kp_plus, same(key('+', 0x4E), ext(0x90), ext(0x4E))},
      // E0h in the scan code tells these from the main-block Enter and slash.
      {kp_divide, same(key('/', 0xE0), ext(0x95), ext(0xA4))},
      {kp_enter, same(key(0x0D, 0xE0), key(0x0A, 0xE0), ext(0xA6))},
  };
  // clang-format on
  for (const KeyRow& entry : table) rows[static_cast<std::size_t>(entry.key)] = entry.row;
  return rows;
}

constexpr std::array<Row, host_key_count> key_rows = build_rows();

constexpr Row row_for(HostKey host_key) {
  const auto index = static_cast<std::size_t>(host_key);
  return index < key_rows.size() ? key_rows[index] : Row{};
}

// For each ASCII byte, the scan code of the main-block key that types it,
// plain or shifted first, so that Esc wins over Ctrl-[ and Backspace over Ctrl-H.
constexpr std::array<std::uint8_t, 128> build_ascii_scans() {
  std::array<std::uint8_t, 128> scans{};
  const auto record = [&scans](const Cell& cell) {
    const auto ch = cell.stroke.character;
    if (cell.present && ch < scans.size() && scans[ch] == 0) {
      scans[ch] = cell.stroke.scan;
    }
  };
  constexpr int last = static_cast<int>(HostKey::scroll_lock);
  for (int k = 1; k <= last; ++k) {
    const Row row = row_for(static_cast<HostKey>(k));
    record(row.plain);
    record(row.shifted);
  }
  // Backwards, so that the editing keys come before the letters: Ctrl-Enter, not Ctrl-J.
  for (int k = last; k >= 1; --k) record(row_for(static_cast<HostKey>(k)).ctrl);
  return scans;
}

constexpr std::array<std::uint8_t, 128> ascii_scans = build_ascii_scans();

constexpr int keypad_digit(HostKey k) {
  const int offset = static_cast<int>(k) - static_cast<int>(HostKey::kp_0);
  return offset >= 0 && offset <= 9 ? offset : -1;
}

}  // namespace

std::optional<platform::Keystroke> map_key_press(const HostKeyPress& press) {
  const Row row = row_for(press.key);
  const HostModifiers& mods = press.mods;
  const Cell* cell = &row.plain;
  if (mods.alt) {
    cell = &row.alt;
  } else if (mods.ctrl) {
    cell = &row.ctrl;
  } else if (row.num_lock_key ? mods.shift != press.num_lock : mods.shift) {
    cell = &row.shifted;
  }
  if (!cell->present) return std::nullopt;
  return cell->stroke;
}

std::optional<platform::Keystroke> map_text_character(char32_t c) {
  const auto byte = platform::unicode_to_cp437(c);
  if (!byte || *byte == 0x00) return std::nullopt;
  const std::uint8_t scan = *byte < ascii_scans.size() ? ascii_scans[*byte] : 0;
  return platform::Keystroke{*byte, scan};
}

bool AltKeypadEntry::key_press(const HostKeyPress& press) {
  const int digit = keypad_digit(press.key);
  if (press.mods.alt && digit >= 0) {
    value_ = static_cast<std::uint8_t>(value_ * 10 + digit);
    return true;
  }
  value_ = 0;
  return false;
}

std::optional<platform::Keystroke> AltKeypadEntry::alt_released() {
  const std::uint8_t value = value_;
  value_ = 0;
  if (value == 0) return std::nullopt;
  return platform::Keystroke{value, 0x00};
}

}  // namespace frontends
