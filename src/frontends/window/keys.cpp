#include "frontends/window/keys.h"

#include <string_view>

#include "frontends/window/paste.h"

namespace frontends {

namespace {

HostKey host_key(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return static_cast<HostKey>(static_cast<int>(HostKey::a) + (scancode - SDL_SCANCODE_A));
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return static_cast<HostKey>(static_cast<int>(HostKey::digit_1) + (scancode - SDL_SCANCODE_1));
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return static_cast<HostKey>(static_cast<int>(HostKey::f1) + (scancode - SDL_SCANCODE_F1));
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return static_cast<HostKey>(static_cast<int>(HostKey::kp_1) + (scancode - SDL_SCANCODE_KP_1));
  using enum HostKey;
  switch (scancode) {
    case SDL_SCANCODE_0:
      return digit_0;
    case SDL_SCANCODE_MINUS:
      return minus;
    case SDL_SCANCODE_EQUALS:
      return equals;
    case SDL_SCANCODE_LEFTBRACKET:
      return left_bracket;
    case SDL_SCANCODE_RIGHTBRACKET:
      return right_bracket;
    // The 102-key keyboard's key beside Enter sends the US backslash's code.
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return backslash;
    case SDL_SCANCODE_SEMICOLON:
      return semicolon;
    case SDL_SCANCODE_APOSTROPHE:
      return apostrophe;
    case SDL_SCANCODE_GRAVE:
      return grave;
    case SDL_SCANCODE_COMMA:
      return comma;
    case SDL_SCANCODE_PERIOD:
      return period;
    case SDL_SCANCODE_SLASH:
      return slash;
    case SDL_SCANCODE_SPACE:
      return space;
    case SDL_SCANCODE_RETURN:
      return enter;
    case SDL_SCANCODE_ESCAPE:
      return escape;
    case SDL_SCANCODE_TAB:
      return tab;
    case SDL_SCANCODE_BACKSPACE:
      return backspace;
    case SDL_SCANCODE_INSERT:
      return insert;
    case SDL_SCANCODE_DELETE:
      return del;
    case SDL_SCANCODE_HOME:
      return home;
    case SDL_SCANCODE_END:
      return end;
    case SDL_SCANCODE_PAGEUP:
      return page_up;
    case SDL_SCANCODE_PAGEDOWN:
      return page_down;
    case SDL_SCANCODE_UP:
      return up;
    case SDL_SCANCODE_DOWN:
      return down;
    case SDL_SCANCODE_LEFT:
      return left;
    case SDL_SCANCODE_RIGHT:
      return right;
    case SDL_SCANCODE_PRINTSCREEN:
      return print_screen;
    case SDL_SCANCODE_PAUSE:
      return pause;
    case SDL_SCANCODE_SCROLLLOCK:
      return scroll_lock;
    case SDL_SCANCODE_KP_0:
      return kp_0;
    case SDL_SCANCODE_KP_PERIOD:
      return kp_decimal;
    case SDL_SCANCODE_KP_ENTER:
      return kp_enter;
    case SDL_SCANCODE_KP_PLUS:
      return kp_plus;
    case SDL_SCANCODE_KP_MINUS:
      return kp_minus;
    case SDL_SCANCODE_KP_MULTIPLY:
      return kp_multiply;
    case SDL_SCANCODE_KP_DIVIDE:
      return kp_divide;
    default:
      return none;
  }
}

// Keys whose unmodified presses reach us as text input.
bool types_text(HostKey key, SDL_Keycode keycode) {
  if (key == HostKey::none) return keycode >= 0x20 && keycode < 0x7F;
  return key >= HostKey::a && key <= HostKey::space;
}

char32_t ascii_lower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

HostKeyPress host_key_press(const SDL_Keysym& keysym) {
  const auto mod = keysym.mod;
  return {host_key(keysym.scancode),
          {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0},
          (mod & KMOD_NUM) != 0};
}

WindowCommand WindowKeys::key_down(const SDL_KeyboardEvent& event, platform::Keyboard& keyboard) {
  settle_pending(keyboard);
  swallow_text_ = false;
  const HostKeyPress press = host_key_press(event.keysym);
  const HostModifiers& mods = press.mods;
  const bool repeat = event.repeat != 0;

  if (press.key == HostKey::enter && mods.alt && !mods.ctrl)
    return repeat ? WindowCommand::none : WindowCommand::toggle_fullscreen;
  if (press.key == HostKey::print_screen && !mods.alt && !mods.ctrl)
    return repeat ? WindowCommand::none : WindowCommand::save_snapshot;
  if (press.key == HostKey::insert && mods.shift && !mods.alt && !mods.ctrl)
    return repeat ? WindowCommand::none : WindowCommand::paste;

  if (alt_keypad_.key_press(press)) {
    swallow_text_ = true;
    return WindowCommand::none;
  }
  const bool text_key = types_text(press.key, event.keysym.sym);
  if (text_key && !mods.ctrl && !mods.alt) return WindowCommand::none;

  const auto keystroke = map_key_press(press);
  if (text_key && (event.keysym.mod & KMOD_RALT) != 0) {
    pending_active_ = true;
    pending_ = keystroke;
    pending_base_ = event.keysym.sym;
    return WindowCommand::none;
  }
  if (keystroke) platform::push_keystroke(keyboard, *keystroke);
  // Text comes with Ctrl or Alt on some hosts, and from the keypad with NumLock.
  swallow_text_ = mods.ctrl || mods.alt || press.key >= HostKey::kp_0;
  return WindowCommand::none;
}

void WindowKeys::key_up(const SDL_KeyboardEvent& event, platform::Keyboard& keyboard) {
  settle_pending(keyboard);
  swallow_text_ = false;
  const SDL_Scancode scancode = event.keysym.scancode;
  if (scancode != SDL_SCANCODE_LALT && scancode != SDL_SCANCODE_RALT) return;
  const auto released = scancode == SDL_SCANCODE_LALT ? KMOD_LALT : KMOD_RALT;
  if ((event.keysym.mod & ~released & KMOD_ALT) != 0) return;
  if (const auto composed = alt_keypad_.alt_released())
    platform::push_keystroke(keyboard, *composed);
}

void WindowKeys::text_input(const SDL_TextInputEvent& event, platform::Keyboard& keyboard) {
  const std::string_view text(event.text);
  if (swallow_text_) {
    swallow_text_ = false;
    return;
  }
  if (pending_active_) {
    pending_active_ = false;
    std::size_t position = 0;
    const char32_t first = next_utf8_character(text, position);
    const auto base = static_cast<char32_t>(pending_base_);
    if (position == text.size() && ascii_lower(first) == ascii_lower(base)) {
      if (pending_) platform::push_keystroke(keyboard, *pending_);
      return;
    }
    // Otherwise AltGr typed a character of its own.
  }
  for (std::size_t position = 0; position < text.size();) {
    if (const auto keystroke = map_text_character(next_utf8_character(text, position)))
      platform::push_keystroke(keyboard, *keystroke);
  }
}

void WindowKeys::end_of_events(platform::Keyboard& keyboard) {
  settle_pending(keyboard);
  swallow_text_ = false;
}

void WindowKeys::settle_pending(platform::Keyboard& keyboard) {
  if (!pending_active_) return;
  pending_active_ = false;
  if (pending_) platform::push_keystroke(keyboard, *pending_);
}

}  // namespace frontends
