#include "frontends/web/keys.h"

#include <array>
#include <optional>
#include <utility>

namespace frontends {

namespace {

using enum HostKey;

// The size must match the number of entries: a shortfall would compile and leave pairs with empty
// names at the end.
constexpr std::array<std::pair<std::string_view, HostKey>, 58> named_codes{{
    {"Minus", minus},
    {"Equal", equals},
    {"BracketLeft", left_bracket},
    {"BracketRight", right_bracket},
    {"Backslash", backslash},
    {"Semicolon", semicolon},
    {"Quote", apostrophe},
    {"Backquote", grave},
    {"Comma", comma},
    {"Period", period},
    {"Slash", slash},
    {"Space", space},
    {"Enter", enter},
    {"Escape", escape},
    {"Tab", tab},
    {"Backspace", backspace},
    {"Insert", insert},
    {"Delete", del},
    {"Home", home},
    {"End", end},
    {"PageUp", page_up},
    {"PageDown", page_down},
    {"ArrowUp", up},
    {"ArrowDown", down},
    {"ArrowLeft", left},
    {"ArrowRight", right},
    {"F1", f1},
    {"F2", f2},
    {"F3", f3},
    {"F4", f4},
    {"F5", f5},
    {"F6", f6},
    {"F7", f7},
    {"F8", f8},
    {"F9", f9},
    {"F10", f10},
    {"F11", f11},
    {"F12", f12},
    {"PrintScreen", print_screen},
    {"Pause", pause},
    {"ScrollLock", scroll_lock},
    {"Numpad0", kp_0},
    {"Numpad1", kp_1},
    {"Numpad2", kp_2},
    {"Numpad3", kp_3},
    {"Numpad4", kp_4},
    {"Numpad5", kp_5},
    {"Numpad6", kp_6},
    {"Numpad7", kp_7},
    {"Numpad8", kp_8},
    {"Numpad9", kp_9},
    {"NumpadDecimal", kp_decimal},
    {"NumpadEnter", kp_enter},
    {"NumpadAdd", kp_plus},
    {"NumpadSubtract", kp_minus},
    {"NumpadMultiply", kp_multiply},
    {"NumpadDivide", kp_divide},
    // Some browsers name Ctrl+Pause by what it does.
    {"Cancel", pause},
}};

// Relies on HostKey listing a to z, and digit_0 to digit_9, without gaps: "KeyC" gives a + 2.
HostKey offset(HostKey first, int by) {
  return static_cast<HostKey>(static_cast<int>(first) + by);
}

// Keys whose presses without Ctrl or Alt type the character KeyboardEvent.key names.
bool types_text(HostKey key) {
  return key >= a && key <= space;
}

// Whether a keypad key typed its digit or point, as KeyboardEvent.key tells,
// or moved, for a keypad key that has both. Browsers differ in how they report
// NumLock (some never do, some report it on while Shift makes the key move),
// but the key they name is what the user got.
std::optional<bool> keypad_typed_digit(HostKey key, char32_t character) {
  if (key >= kp_0 && key <= kp_9) return character >= '0' && character <= '9';
  if (key == kp_decimal) return character == '.' || character == ',';
  return std::nullopt;
}

}  // namespace

HostKey host_key_from_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return offset(a, code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return offset(digit_0, code[5] - '0');
  for (const auto& [name, key] : named_codes)
    if (name == code) return key;
  return none;
}

void WebKeys::key_down(const WebKeyEvent& event, platform::Keyboard& keyboard) {
  HostKeyPress press{host_key_from_code(event.code),
                     {event.shift, event.ctrl && !event.alt_graph, event.alt && !event.alt_graph},
                     event.num_lock};
  // On the PC, Shift turns a locked keypad back to moving and an unlocked one to digits.
  if (const auto digit = keypad_typed_digit(press.key, event.character))
    press.num_lock = *digit != event.shift;
  if (alt_keypad_.key_press(press)) return;
  const bool keypad = press.key >= kp_0;
  const bool plain = event.alt_graph || (!event.ctrl && !event.alt);
  if (!keypad && plain && event.character != 0) {
    if (const auto keystroke = map_text_character(event.character))
      platform::push_keystroke(keyboard, *keystroke);
    return;
  }
  // A dead key, or a key an input method has taken, types nothing yet.
  if (types_text(press.key) && plain) return;
  if (press.key == none) return;
  if (const auto keystroke = map_key_press(press)) platform::push_keystroke(keyboard, *keystroke);
}

void WebKeys::key_up(std::string_view code, bool alt_still_down, platform::Keyboard& keyboard) {
  if (code != "AltLeft" && code != "AltRight") return;
  // With two Alt keys down, releasing one leaves the entry open until the other goes up.
  if (alt_still_down) return;
  if (const auto composed = alt_keypad_.alt_released())
    platform::push_keystroke(keyboard, *composed);
}

}  // namespace frontends
