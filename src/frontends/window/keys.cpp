/*
 * Turns SDL's key and text events into keystrokes for the keyboard's queue, or into commands
 * returned for the window to run. A press that types a plain character is left to the text event
 * that follows it; other presses are mapped at once from their scancode. A text key with right Alt
 * stays undecided until the next event, because only its text shows whether the layout has a
 * character there. That pending press and swallow_text_ carry over from event to event, so events
 * must arrive in SDL's order, with end_of_events after each batch.
 */
#include "frontends/window/keys.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "frontends/paste_buffer.h"

namespace frontends {

namespace {

// Runs of keys in the order of both enums, then single keys.
struct KeyRun {
  SDL_Scancode first, last;
  HostKey key;
};
constexpr KeyRun key_runs[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, HostKey::a},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, HostKey::digit_1},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, HostKey::f1},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, HostKey::kp_1},
};

struct NamedKey {
  SDL_Scancode scancode;
  HostKey key;
};
constexpr NamedKey named_keys[] = {
    {SDL_SCANCODE_0, HostKey::digit_0},
    {SDL_SCANCODE_MINUS, HostKey::minus},
    {SDL_SCANCODE_EQUALS, HostKey::equals},
    {SDL_SCANCODE_LEFTBRACKET, HostKey::left_bracket},
    {SDL_SCANCODE_RIGHTBRACKET, HostKey::right_bracket},
    {SDL_SCANCODE_BACKSLASH, HostKey::backslash},
    // The 102-key keyboard's key beside Enter sends the US backslash's code.
    {SDL_SCANCODE_NONUSHASH, HostKey::backslash},
    {SDL_SCANCODE_SEMICOLON, HostKey::semicolon},
    {SDL_SCANCODE_APOSTROPHE, HostKey::apostrophe},
    {SDL_SCANCODE_GRAVE, HostKey::grave},
    {SDL_SCANCODE_COMMA, HostKey::comma},
    {SDL_SCANCODE_PERIOD, HostKey::period},
    {SDL_SCANCODE_SLASH, HostKey::slash},
    {SDL_SCANCODE_SPACE, HostKey::space},
    {SDL_SCANCODE_RETURN, HostKey::enter},
    {SDL_SCANCODE_ESCAPE, HostKey::escape},
    {SDL_SCANCODE_TAB, HostKey::tab},
    {SDL_SCANCODE_BACKSPACE, HostKey::backspace},
    {SDL_SCANCODE_INSERT, HostKey::insert},
    {SDL_SCANCODE_DELETE, HostKey::del},
    {SDL_SCANCODE_HOME, HostKey::home},
    {SDL_SCANCODE_END, HostKey::end},
    {SDL_SCANCODE_PAGEUP, HostKey::page_up},
    {SDL_SCANCODE_PAGEDOWN, HostKey::page_down},
    {SDL_SCANCODE_UP, HostKey::up},
    {SDL_SCANCODE_DOWN, HostKey::down},
    {SDL_SCANCODE_LEFT, HostKey::left},
    {SDL_SCANCODE_RIGHT, HostKey::right},
    {SDL_SCANCODE_PRINTSCREEN, HostKey::print_screen},
    {SDL_SCANCODE_PAUSE, HostKey::pause},
    {SDL_SCANCODE_SCROLLLOCK, HostKey::scroll_lock},
    {SDL_SCANCODE_KP_0, HostKey::kp_0},
    {SDL_SCANCODE_KP_PERIOD, HostKey::kp_decimal},
    {SDL_SCANCODE_KP_ENTER, HostKey::kp_enter},
    {SDL_SCANCODE_KP_PLUS, HostKey::kp_plus},
    {SDL_SCANCODE_KP_MINUS, HostKey::kp_minus},
    {SDL_SCANCODE_KP_MULTIPLY, HostKey::kp_multiply},
    {SDL_SCANCODE_KP_DIVIDE, HostKey::kp_divide},
};

constexpr std::array<HostKey, SDL_NUM_SCANCODES> build_host_keys() {
  // Scancodes that neither table lists keep the enum's zero value.
  std::array<HostKey, SDL_NUM_SCANCODES> keys{};
  // Each key is placed by its offset in the run: SDL_SCANCODE_C is 2 past SDL_SCANCODE_A, so its
  // slot gets the HostKey 2 past a.
  for (const KeyRun& run : key_runs)
    for (int s = run.first; s <= run.last; ++s)
      keys[static_cast<std::size_t>(s)] =
          static_cast<HostKey>(static_cast<int>(run.key) + (s - run.first));
  for (const NamedKey& named : named_keys) keys[named.scancode] = named.key;
  return keys;
}

constexpr std::array<HostKey, SDL_NUM_SCANCODES> host_keys = build_host_keys();

HostKey host_key(SDL_Scancode scancode) {
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? host_keys[scancode] : HostKey::none;
}

// Keys whose unmodified presses reach us as text input.
bool types_text(HostKey key, SDL_Keycode keycode) {
  // A key missing from the tables is judged by its keycode, and counts as text if that is
  // printable ASCII.
  if (key == HostKey::none) return keycode >= 0x20 && keycode < 0x7F;
  // Relies on HostKey keeping its typing keys together from a to space.
  return key >= HostKey::a && key <= HostKey::space;
}

// Desktops often take PrintScreen for themselves; plain F12 they leave alone,
// and the program gives it no meaning of its own, as it gives none to Alt-R.
// Right Alt is AltGr on many layouts, whose R types a character of its own.
WindowCommand window_command(const HostKeyPress& press, SDL_Keymod held) {
  const HostModifiers& mods = press.mods;
  // mods.alt is set by either Alt, so the raw modifier bits are needed to tell left from right.
  if (press.key == HostKey::r && (held & KMOD_LALT) != 0 && (held & KMOD_RALT) == 0 && !mods.ctrl &&
      !mods.shift)
    return WindowCommand::toggle_recording;
  const bool plain = !mods.shift && !mods.ctrl && !mods.alt;
  // Shift is not tested, so Alt-Shift-Enter switches too.
  if (press.key == HostKey::enter && mods.alt && !mods.ctrl)
    return WindowCommand::toggle_fullscreen;
  if (press.key == HostKey::print_screen && !mods.alt && !mods.ctrl)
    return WindowCommand::save_snapshot;
  if (press.key == HostKey::f12 && plain) return WindowCommand::save_snapshot;
  if (press.key == HostKey::insert && mods.shift && !mods.alt && !mods.ctrl)
    return WindowCommand::paste_clipboard;
  if (press.key == HostKey::v && mods.shift && mods.ctrl && !mods.alt)
    return WindowCommand::paste_clipboard;
  return WindowCommand::none;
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
  // An undecided right-Alt press came before this key, so its keystroke must be queued first.
  settle_pending(keyboard);
  swallow_text_ = false;
  const HostKeyPress press = host_key_press(event.keysym);
  const HostModifiers& mods = press.mods;
  const bool repeat = event.repeat != 0;

  if (const WindowCommand command =
          window_command(press, static_cast<SDL_Keymod>(event.keysym.mod));
      command != WindowCommand::none) {
    swallow_text_ = true;  // nor is the text of its press typed
    // Holding the keys down runs the command once, but the repeats are still kept from the
    // program.
    return repeat ? WindowCommand::none : command;
  }

  // The press went into an Alt-keypad code, which key_up delivers once Alt is released.
  if (alt_keypad_.key_press(press)) {
    swallow_text_ = true;
    return WindowCommand::none;
  }
  const bool text_key = types_text(press.key, event.keysym.sym);
  // text_input will queue the character, with Shift and layout applied; queuing it here as well
  // would type it twice.
  if (text_key && !mods.ctrl && !mods.alt) return WindowCommand::none;

  const auto keystroke = map_key_press(press);
  // Kept back even when the key maps to no keystroke, since its text may still be a character of
  // the layout.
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
  // With both Alts down, releasing one leaves the code open until the other goes too. The released
  // key's own bit is masked out in case it is still set.
  if ((event.keysym.mod & ~released & KMOD_ALT) != 0) return;
  if (const auto composed = alt_keypad_.alt_released())
    platform::push_keystroke(keyboard, *composed);
}

void WindowKeys::text_input(const SDL_TextInputEvent& event, platform::Keyboard& keyboard) {
  const std::string_view text(event.text);
  // One press suppresses at most one text event.
  if (swallow_text_) {
    swallow_text_ = false;
    return;
  }
  if (pending_active_) {
    pending_active_ = false;
    std::size_t position = 0;
    const char32_t first = next_utf8_character(text, position);
    const auto base = static_cast<char32_t>(pending_base_);
    // Right Alt with Q that yields just "q" or "Q" is the plain key, so its Alt keystroke is
    // queued. If it yields "@", the two differ, the pending keystroke is dropped and "@" is typed
    // below.
    if (position == text.size() && ascii_lower(first) == ascii_lower(base)) {
      if (pending_) platform::push_keystroke(keyboard, *pending_);
      return;
    }
    // Otherwise AltGr typed a character of its own.
  }
  // One event may hold several characters; those without a keystroke are skipped.
  for (std::size_t position = 0; position < text.size();) {
    if (const auto keystroke = map_text_character(next_utf8_character(text, position)))
      platform::push_keystroke(keyboard, *keystroke);
  }
}

// No text followed in this batch, so a pending right-Alt press counts as an Alt key. Clearing the
// flag keeps it from eating text of a later batch.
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
