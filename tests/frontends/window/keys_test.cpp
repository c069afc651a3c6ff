/*
 * Feeds made-up SDL key and text events to the window's key translation and checks the keystrokes
 * and window commands that come out. Tables list short sequences of steps; run turns each step
 * into an SDL event, hands it to a fresh translator and then signals the end of the batch. That
 * last call matters because some presses cannot be settled until it is known whether text follows
 * them. One table covers keys meant for the program, another the combinations the window may keep
 * for itself. A last test looks up physical keys directly, without the translator.
 */
#include "frontends/window/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/keystrokes.h"

namespace frontends {
namespace {

using test_support::describe;

using platform::Keystroke;

// One synthetic SDL event, as SDL reports it for a press, a held key, a
// release or the text of a press.
struct Step {
  // The kind decides which other fields count: run passes on only utf8 for text, and for the rest
  // only the scancode, keycode and modifiers.
  enum Kind { down, repeat, up, text } kind;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  SDL_Keycode keycode = SDLK_UNKNOWN;
  std::uint16_t mod = KMOD_NONE;
  const char* utf8 = "";
};

Step down(SDL_Scancode s, SDL_Keycode k, std::uint16_t mod = KMOD_NONE) {
  return {Step::down, s, k, mod};
}
Step held(SDL_Scancode s, SDL_Keycode k, std::uint16_t mod = KMOD_NONE) {
  return {Step::repeat, s, k, mod};
}
Step up(SDL_Scancode s, SDL_Keycode k, std::uint16_t mod = KMOD_NONE) {
  return {Step::up, s, k, mod};
}
Step text(const char* utf8) {
  // The empty braces give zeros, which match the unknown and none defaults, as a text event names
  // no key.
  return {Step::text, {}, {}, {}, utf8};
}

SDL_KeyboardEvent keyboard_event(const Step& step) {
  SDL_KeyboardEvent event{};
  // SDL has no event type of its own for a held key: it sends a further SDL_KEYDOWN with repeat
  // set, so only up differs in type and state.
  event.type = step.kind == Step::up ? SDL_KEYUP : SDL_KEYDOWN;
  event.state = step.kind == Step::up ? SDL_RELEASED : SDL_PRESSED;
  event.repeat = step.kind == Step::repeat ? 1 : 0;
  event.keysym.scancode = step.scancode;
  event.keysym.sym = step.keycode;
  event.keysym.mod = step.mod;
  return event;
}

SDL_TextInputEvent text_event(const char* utf8) {
  SDL_TextInputEvent event{};
  event.type = SDL_TEXTINPUT;
  // At most one byte less than the buffer is copied into a zeroed event, so the text stays
  // terminated; anything longer is cut.
  std::strncpy(event.text, utf8, sizeof event.text - 1);
  return event;
}

struct Outcome {
  std::vector<Keystroke> keys;
  std::vector<WindowCommand> commands;  // those other than none
};

// The steps as one batch of events, then the end of the batch.
Outcome run(const std::vector<Step>& steps) {
  // The translator remembers things between events, such as a text still to be dropped or Alt
  // digits typed so far. A new one for each run keeps one case from affecting the next.
  WindowKeys keys;
  platform::Keyboard keyboard;
  Outcome outcome;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::down:
      case Step::repeat:
        // Only a key press can yield a command; releases and text act on the keyboard queue alone.
        if (const auto c = keys.key_down(keyboard_event(step), keyboard); c != WindowCommand::none)
          outcome.commands.push_back(c);
        break;
      case Step::up:
        keys.key_up(keyboard_event(step), keyboard);
        break;
      case Step::text:
        keys.text_input(text_event(step.utf8), keyboard);
        break;
    }
  }
  // A Right Alt press with no text after it is queued only once it is settled. The case "Right
  // Alt-Z, no text" has no later press to settle it, so it depends on this call.
  keys.end_of_events(keyboard);
  outcome.keys.assign(keyboard.queue.begin(), keyboard.queue.end());
  return outcome;
}

struct KeyCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Keystroke> expected;
};

// Right Alt is the subtle part, since it may be plain Alt or AltGr and only the text that follows
// tells. Z followed by "z" is Alt-Z, Q followed by "@" types @, and a character CP437 lacks queues
// nothing at all.
TEST(WindowKeys, EventsBecomeKeystrokesOnce) {
  // The keypad depends on this bit: with it keypad 4 gives the character '4', without it a zero
  // character, and Shift reverses it. The scan code is 0x4B in all three cases.
  constexpr std::uint16_t num = KMOD_NUM;
  // Expected pairs are the character, then the scan code. In the Alt and keypad case the digits 1,
  // 3, 0 make 130, or 0x82, which is e acute in CP437; it is queued with scan code 0 when Alt is
  // released, and the digits' own texts are dropped.
  const KeyCase cases[] = {
      {"Ctrl+Pause is Ctrl-Break", {down(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL)}, {{0, 0}}},
      {"Ctrl+ScrollLock is Ctrl-Break",
       {down(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_RCTRL)},
       {{0, 0}}},
      {"Pause alone queues nothing", {down(SDL_SCANCODE_PAUSE, SDLK_PAUSE)}, {}},
      {"Alt-Z, its text dropped",
       {down(SDL_SCANCODE_Z, 'z', KMOD_LALT), text("z"), up(SDL_SCANCODE_Z, 'z', KMOD_LALT)},
       {{0x00, 0x2C}}},
      {"Alt-Z without text", {down(SDL_SCANCODE_Z, 'z', KMOD_LALT)}, {{0x00, 0x2C}}},
      {"Right Alt-Z where it is plain Alt",
       {down(SDL_SCANCODE_Z, 'z', KMOD_RALT), text("z")},
       {{0x00, 0x2C}}},
      {"Right Alt-Z, no text", {down(SDL_SCANCODE_Z, 'z', KMOD_RALT)}, {{0x00, 0x2C}}},
      {"AltGr-Q types @", {down(SDL_SCANCODE_Q, 'q', KMOD_RALT), text("@")}, {{'@', 0x03}}},
      {"AltGr character CP437 lacks", {down(SDL_SCANCODE_E, 'e', KMOD_RALT), text("\u20AC")}, {}},
      {"Shift-F1", {down(SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT)}, {{0x00, 0x54}}},
      {"grey Left", {down(SDL_SCANCODE_LEFT, SDLK_LEFT)}, {{0xE0, 0x4B}}},
      {"grey Left held repeats",
       {down(SDL_SCANCODE_LEFT, SDLK_LEFT), held(SDL_SCANCODE_LEFT, SDLK_LEFT),
        held(SDL_SCANCODE_LEFT, SDLK_LEFT)},
       {{0xE0, 0x4B}, {0xE0, 0x4B}, {0xE0, 0x4B}}},
      {"keypad 4 without NumLock", {down(SDL_SCANCODE_KP_4, SDLK_KP_4)}, {{0x00, 0x4B}}},
      {"keypad 4 with NumLock, its text dropped",
       {down(SDL_SCANCODE_KP_4, SDLK_KP_4, num), text("4")},
       {{'4', 0x4B}}},
      {"Shift-keypad 4 with NumLock",
       {down(SDL_SCANCODE_KP_4, SDLK_KP_4, num | KMOD_LSHIFT)},
       {{0x00, 0x4B}}},
      {"keypad Enter", {down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)}, {{0x0D, 0xE0}}},
      {"only one text dropped after a key",
       {down(SDL_SCANCODE_KP_4, SDLK_KP_4, num), text("4"), text("x")},
       {{'4', 0x4B}, {'x', 0x2D}}},
      {"text after a key that types none",
       {down(SDL_SCANCODE_LEFT, SDLK_LEFT), text("7")},
       {{0xE0, 0x4B}, {'7', 0x08}}},
      {"a press with text",
       {down(SDL_SCANCODE_A, 'a'), text("a"), up(SDL_SCANCODE_A, 'a')},
       {{'a', 0x1E}}},
      {"Shift-a", {down(SDL_SCANCODE_A, 'a', KMOD_LSHIFT), text("A")}, {{'A', 0x1E}}},
      {"e acute", {down(SDL_SCANCODE_2, 0xE9), text("\u00E9")}, {{0x82, 0x00}}},
      {"a dead key then its letter",
       {down(SDL_SCANCODE_APOSTROPHE, SDLK_UNKNOWN), down(SDL_SCANCODE_E, 'e'), text("\u00E9")},
       {{0x82, 0x00}}},
      {"text of several characters at once", {text("ab")}, {{'a', 0x1E}, {'b', 0x30}}},
      {"text CP437 lacks", {text("\u20AC")}, {}},
      {"Ctrl-A", {down(SDL_SCANCODE_A, 'a', KMOD_LCTRL)}, {{0x01, 0x1E}}},
      {"Ctrl-1 queues nothing, nor its text",
       {down(SDL_SCANCODE_1, '1', KMOD_LCTRL), text("1")},
       {}},
      {"Enter, Esc, Backspace, Tab",
       {down(SDL_SCANCODE_RETURN, SDLK_RETURN), down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
        down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), down(SDL_SCANCODE_TAB, SDLK_TAB)},
       {{0x0D, 0x1C}, {0x1B, 0x01}, {0x08, 0x0E}, {0x09, 0x0F}}},
      {"Alt with the 102-key hash key",
       {down(SDL_SCANCODE_NONUSHASH, '#', KMOD_LALT), text("#")},
       {{0x00, 0x2B}}},
      {"Alt and keypad 1 3 0 compose on release",
       {down(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT | num),
        down(SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_LALT | num), text("1"),
        down(SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_LALT | num), text("3"),
        down(SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_LALT | num), text("0"),
        up(SDL_SCANCODE_LALT, SDLK_LALT, num)},
       {{0x82, 0x00}}},
      {"a held Right Alt press settles before the next",
       {down(SDL_SCANCODE_Z, 'z', KMOD_RALT), down(SDL_SCANCODE_A, 'a'), text("a")},
       {{0x00, 0x2C}, {'a', 0x1E}}},
  };
  for (const KeyCase& c : cases) {
    const Outcome outcome = run(c.steps);
    // Both lists go through describe so that a mismatch prints as readable keystrokes.
    EXPECT_EQ(describe(outcome.keys), describe(c.expected)) << c.name;
    // None of these sequences may be taken as a window command, which would keep it from the
    // program.
    EXPECT_TRUE(outcome.commands.empty()) << c.name;
  }
}

// The commands depend on exact modifiers: F12 alone saves a snapshot, but with Shift or Ctrl it
// goes to the program. Likewise Alt-R records only with Left Alt and neither Ctrl nor Shift.
TEST(WindowKeys, WindowCommandsTypeNothing) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<WindowCommand> commands;
    std::vector<Keystroke> keys;
  } cases[] = {
      {"Alt-Enter",
       {down(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)},
       {WindowCommand::toggle_fullscreen},
       {}},
      {"Alt-Enter held toggles once",
       {down(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT),
        held(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)},
       {WindowCommand::toggle_fullscreen},
       {}},
      {"PrintScreen",
       {down(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN)},
       {WindowCommand::save_snapshot},
       {}},
      {"F12, the screenshot key desktops leave alone",
       {down(SDL_SCANCODE_F12, SDLK_F12)},
       {WindowCommand::save_snapshot},
       {}},
      {"Shift-F12 is the program's",
       {down(SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT)},
       {},
       {{0x00, 0x88}}},
      {"Ctrl-F12 is the program's",
       {down(SDL_SCANCODE_F12, SDLK_F12, KMOD_RCTRL)},
       {},
       {{0x00, 0x8A}}},
      {"Shift-Insert",
       {down(SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_RSHIFT)},
       {WindowCommand::paste_clipboard},
       {}},
      {"Ctrl-Shift-V, with the text some hosts send",
       {down(SDL_SCANCODE_V, 'v', KMOD_LCTRL | KMOD_LSHIFT), text("V")},
       {WindowCommand::paste_clipboard},
       {}},
      {"Ctrl-V is the program's", {down(SDL_SCANCODE_V, 'v', KMOD_LCTRL)}, {}, {{0x16, 0x2F}}},
      {"Insert alone is the program's",
       {down(SDL_SCANCODE_INSERT, SDLK_INSERT)},
       {},
       {{0xE0, 0x52}}},
      {"Alt-R records, its text dropped",
       {down(SDL_SCANCODE_R, 'r', KMOD_LALT), text("r"), up(SDL_SCANCODE_R, 'r', KMOD_LALT)},
       {WindowCommand::toggle_recording},
       {}},
      {"Alt-R held toggles once",
       {down(SDL_SCANCODE_R, 'r', KMOD_LALT), held(SDL_SCANCODE_R, 'r', KMOD_LALT)},
       {WindowCommand::toggle_recording},
       {}},
      {"AltGr-R types its character",
       {down(SDL_SCANCODE_R, 'r', KMOD_RALT), text("\u00B6")},
       {},
       {{0x14, 0x14}}},
      {"Right Alt-R where it is plain Alt is the program's",
       {down(SDL_SCANCODE_R, 'r', KMOD_RALT), text("r")},
       {},
       {{0x00, 0x13}}},
      {"Ctrl-Alt-R is the program's",
       {down(SDL_SCANCODE_R, 'r', KMOD_LALT | KMOD_LCTRL)},
       {},
       {{0x00, 0x13}}},
      {"Shift-Alt-R is the program's",
       {down(SDL_SCANCODE_R, 'r', KMOD_LALT | KMOD_LSHIFT)},
       {},
       {{0x00, 0x13}}},
      {"Ctrl-PrintScreen is the program's",
       {down(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LCTRL)},
       {},
       {{0x00, 0x72}}},
  };
  // Commands and keystrokes are both compared, so a combination that runs a command and also types
  // something fails, as does a held key that toggles twice.
  for (const auto& c : cases) {
    const Outcome outcome = run(c.steps);
    EXPECT_EQ(outcome.commands, c.commands) << c.name;
    EXPECT_EQ(describe(outcome.keys), describe(c.keys)) << c.name;
  }
}

TEST(WindowKeys, PhysicalKeysWhateverTheLayout) {
  // A French layout prints A where the US Q is: the PC sees the Q key.
  SDL_Keysym keysym{};
  // The scancode and the keycode disagree on purpose; a lookup by keycode would give A.
  keysym.scancode = SDL_SCANCODE_Q;
  keysym.sym = 'a';
  // One left and one right modifier are set, so the flags must not depend on the side.
  keysym.mod = KMOD_LALT | KMOD_RSHIFT | KMOD_NUM;
  const HostKeyPress press = host_key_press(keysym);
  EXPECT_EQ(press.key, HostKey::q);
  EXPECT_TRUE(press.mods.alt);
  EXPECT_TRUE(press.mods.shift);
  EXPECT_FALSE(press.mods.ctrl);
  EXPECT_TRUE(press.num_lock);

  const struct {
    SDL_Scancode scancode;
    HostKey key;
  } keys[] = {{SDL_SCANCODE_0, HostKey::digit_0},   {SDL_SCANCODE_9, HostKey::digit_9},
              {SDL_SCANCODE_F12, HostKey::f12},     {SDL_SCANCODE_KP_0, HostKey::kp_0},
              {SDL_SCANCODE_KP_9, HostKey::kp_9},   {SDL_SCANCODE_KP_PERIOD, HostKey::kp_decimal},
              {SDL_SCANCODE_DELETE, HostKey::del},  {SDL_SCANCODE_CAPSLOCK, HostKey::none},
              {SDL_SCANCODE_LSHIFT, HostKey::none}, {SDL_SCANCODE_GRAVE, HostKey::grave}};
  for (const auto& k : keys) {
    // Clearing the keysym leaves the keycode and modifiers at zero, so the scancode alone must
    // identify the key. Caps Lock and Shift are expected to give none.
    keysym = {};
    keysym.scancode = k.scancode;
    EXPECT_EQ(host_key_press(keysym).key, k.key) << SDL_GetScancodeName(k.scancode);
  }
}

}  // namespace
}  // namespace frontends
