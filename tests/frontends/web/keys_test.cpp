// The page's key events as the PC keyboard sees them: place from
// KeyboardEvent.code, character from KeyboardEvent.key.
#include "frontends/web/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using frontends::HostKey;
using frontends::WebKeyEvent;
using frontends::WebKeys;
using platform::Keystroke;

// Codes must match in full and in case: "Key" and "Digit" lack their last character and "Keya" has
// a small letter, so they give none. So does ShiftLeft, a real key, because a modifier has no
// place of its own here.
TEST(WebKeyCodes, NameTheirPlaceOnAUsKeyboard) {
  const struct {
    const char* code;
    HostKey key;
  } cases[] = {
      {"KeyA", HostKey::a},          {"KeyZ", HostKey::z},
      {"Digit0", HostKey::digit_0},  {"Digit9", HostKey::digit_9},
      {"Backquote", HostKey::grave}, {"Quote", HostKey::apostrophe},
      {"Numpad5", HostKey::kp_5},    {"NumpadEnter", HostKey::kp_enter},
      {"ArrowLeft", HostKey::left},  {"F12", HostKey::f12},
      {"Pause", HostKey::pause},     {"ShiftLeft", HostKey::none},
      {"Key", HostKey::none},        {"Keya", HostKey::none},
      {"Digit", HostKey::none},      {"IntlBackslash", HostKey::none},
  };
  for (const auto& c : cases) EXPECT_EQ(frontends::host_key_from_code(c.code), c.key) << c.code;
}

struct KeyCase {
  const char* name;
  // Fields a case does not name keep the event's defaults.
  WebKeyEvent event;
  // Each entry is the character byte, then the scan code: {0x61, 0x1E} is 'a' on the A key. An
  // empty list means that the press queues nothing.
  std::vector<Keystroke> queued;
};

TEST(WebKeys, PressesQueueWhatThePcKeyboardWould) {
  // Some cases differ in one byte only: grey Left and keypad Left share scan code 0x4B, but the
  // first carries 0xE0 and the second 0x00. AltGr arrives with ctrl and alt set as well, yet must
  // still type its character, '@', with the scan code of the US 2 key.
  const KeyCase cases[] = {
      {"a letter", {.code = "KeyA", .character = 'a'}, {{0x61, 0x1E}}},
      // An AZERTY keyboard types A where a US keyboard has Q: the character counts, and
      // its scan code is that of the US key for it.
      {"the user's layout", {.code = "KeyQ", .character = 'a'}, {{0x61, 0x1E}}},
      {"shifted", {.code = "Digit1", .character = '!', .shift = true}, {{0x21, 0x02}}},
      {"a character beyond ASCII", {.code = "Digit2", .character = U'\u00e9'}, {{0x82, 0x00}}},
      {"a character CP437 lacks", {.code = "KeyE", .character = U'\u20ac'}, {}},
      {"Ctrl-C by place", {.code = "KeyC", .character = 'c', .ctrl = true}, {{0x03, 0x2E}}},
      {"AltGr as Ctrl+Alt",
       {.code = "KeyQ", .character = '@', .ctrl = true, .alt = true, .alt_graph = true},
       {{0x40, 0x03}}},
      {"a dead key", {.code = "BracketLeft", .character = 0}, {}},
      {"a modifier alone", {.code = "ShiftLeft", .character = 0, .shift = true}, {}},
      {"grey Left", {.code = "ArrowLeft"}, {{0xE0, 0x4B}}},
      {"keypad Left", {.code = "Numpad4"}, {{0x00, 0x4B}}},
      {"keypad 5 with NumLock",
       {.code = "Numpad5", .character = '5', .num_lock = true},
       {{0x35, 0x4C}}},
      // NumLock as the browser reports it, or not at all: the key it names counts.
      {"keypad 5 with NumLock unreported", {.code = "Numpad5", .character = '5'}, {{0x35, 0x4C}}},
      {"keypad Home with NumLock reported on",
       {.code = "Numpad7", .num_lock = true},
       {{0x00, 0x47}}},
      {"keypad point, NumLock unreported",
       {.code = "NumpadDecimal", .character = '.'},
       {{0x2E, 0x53}}},
      {"keypad point as the locale's comma",
       {.code = "NumpadDecimal", .character = ','},
       {{0x2E, 0x53}}},
      {"keypad Delete", {.code = "NumpadDecimal", .num_lock = true}, {{0x00, 0x53}}},
      {"keypad digit with Shift held",
       {.code = "Numpad1", .character = '1', .shift = true},
       {{0x31, 0x4F}}},
      {"Enter", {.code = "Enter"}, {{0x0D, 0x1C}}},
      {"Ctrl-Break", {.code = "Pause", .ctrl = true}, {platform::ctrl_break_keystroke}},
  };
  for (const auto& c : cases) {
    // New objects for each case, so that no held modifier or queued keystroke carries over.
    WebKeys keys;
    platform::Keyboard keyboard;
    keys.key_down(c.event, keyboard);
    // The whole queue is compared, so a surplus keystroke fails as well as a missing one.
    EXPECT_EQ(std::vector<Keystroke>(keyboard.queue.begin(), keyboard.queue.end()), c.queued)
        << c.name;
  }
}

// The digits build a decimal number while Alt is down: 6, then 5, gives 65, which is 0x41, 'A'. It
// is queued only when no Alt key is held any more.
TEST(WebKeys, AltWithKeypadDigitsTypesTheCharacterOnRelease) {
  WebKeys keys;
  platform::Keyboard keyboard;
  keys.key_down({.code = "AltLeft", .alt = true}, keyboard);
  keys.key_down({.code = "Numpad6", .alt = true, .num_lock = true}, keyboard);
  keys.key_down({.code = "Numpad5", .alt = true, .num_lock = true}, keyboard);
  EXPECT_TRUE(keyboard.queue.empty());
  // The flag says whether Alt is still down after this release; while it is, the number so far
  // must be kept, not typed or dropped.
  keys.key_up("AltRight", true, keyboard);  // the other Alt still held
  EXPECT_TRUE(keyboard.queue.empty());
  keys.key_up("AltLeft", false, keyboard);
  ASSERT_EQ(keyboard.queue.size(), 1u);
  // The scan code is zero, as no single key stands for the character.
  EXPECT_EQ(keyboard.queue.front(), (Keystroke{0x41, 0x00}));
}

}  // namespace
