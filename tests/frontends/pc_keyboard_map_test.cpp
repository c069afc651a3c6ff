/*
 * Checks the translation of host key presses and typed characters into the character code and scan
 * code that a PC keyboard queues. map_key_press takes a key with its modifiers and the NumLock
 * state, map_text_character takes a character, and AltKeypadEntry gathers keypad digits pressed
 * with Alt until Alt is released. Tables of KeyRow go through expect_rows, which tries each key
 * plain and with Shift, Ctrl and Alt. An empty optional means that nothing is queued, which is
 * different from a keystroke whose two codes are both zero.
 */
#include "frontends/pc_keyboard_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/keystrokes.h"

namespace frontends {
namespace {

using platform::Keystroke;
using test_support::describe;

constexpr HostModifiers plain{};
// The members are given in the order Shift, Ctrl, Alt; the tables below that spell out modifiers
// in braces rely on the same order.
constexpr HostModifiers shift{true, false, false};
constexpr HostModifiers ctrl{false, true, false};
constexpr HostModifiers alt{false, false, true};

constexpr std::optional<Keystroke> none = std::nullopt;
constexpr std::optional<Keystroke> ks(std::uint8_t character, std::uint8_t scan) {
  return Keystroke{character, scan};
}

// Works only while the enumerators it steps over are consecutive and in order, as the tests assume
// for a to z and for f1 to f10.
HostKey offset(HostKey first, int n) {
  return static_cast<HostKey>(static_cast<int>(first) + n);
}

// A key with what it gives unmodified, with Shift, with Ctrl and with Alt.
struct KeyRow {
  HostKey key;
  // An empty value says that the PC queues nothing for that combination.
  std::optional<Keystroke> plain, shifted, ctrl, alt;
};

void expect_rows(const std::vector<KeyRow>& rows, bool num_lock = false) {
  for (const KeyRow& row : rows) {
    const struct {
      HostModifiers mods;
      // Refers to the optional inside row, so the columns must not outlive this pass of the loop.
      const std::optional<Keystroke>& expected;
      const char* name;
    } columns[] = {{plain, row.plain, "plain"},
                   {shift, row.shifted, "shift"},
                   {ctrl, row.ctrl, "ctrl"},
                   {alt, row.alt, "alt"}};
    for (const auto& column : columns) {
      // NumLock is the same for all four columns; a test that cares about it calls expect_rows
      // once for each state.
      const auto got = map_key_press({row.key, column.mods, num_lock});
      EXPECT_EQ(describe(got), describe(column.expected))
          << "key #" << static_cast<int>(row.key) << " " << column.name
          << (num_lock ? " NumLock" : "");
    }
  }
}

TEST(PcKeyboardMap, LettersWithEveryModifier) {
  // Scan codes of a to z on the PC keyboard.
  const std::uint8_t scans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  std::vector<KeyRow> rows;
  for (int i = 0; i < 26; ++i) {
    const auto n = static_cast<std::uint8_t>(i);
    // For c, i is 2: plain gives 'c', Shift 'C', Ctrl 03h and Alt 00h, all with scan code 2Eh.
    // Only the character code changes with the modifier, so the scan code alone does not tell them
    // apart.
    rows.push_back({offset(HostKey::a, i), ks('a' + n, scans[i]), ks('A' + n, scans[i]),
                    ks(n + 1, scans[i]), ks(0x00, scans[i])});
  }
  expect_rows(rows);
  // NumLock has no say outside the keypad.
  expect_rows(rows, true);
}

TEST(PcKeyboardMap, CombinedModifiersFollowBiosPriority) {
  // Each press has two modifiers down, except for the last row, and must give what the stronger
  // one gives alone. Ctrl+Shift+F1, for example, is 5Eh as with Ctrl, not 54h as with Shift.
  // HostKey::none gives nothing even with Alt and NumLock on.
  const struct {
    HostKeyPress press;
    std::optional<Keystroke> expected;
  } cases[] = {
      {{HostKey::a, {true, true, false}, false}, ks(0x01, 0x1E)},  // Ctrl outranks Shift
      {{HostKey::a, {false, true, true}, false}, ks(0x00, 0x1E)},  // Alt outranks Ctrl
      {{HostKey::z, {true, false, true}, false}, ks(0x00, 0x2C)},
      {{HostKey::f1, {true, true, false}, false}, ks(0x00, 0x5E)},
      {{HostKey::digit_2, {true, true, false}, false}, ks(0x00, 0x03)},  // Ctrl-@
      {{HostKey::digit_6, {true, true, false}, false}, ks(0x1E, 0x07)},  // Ctrl-^
      {{HostKey::minus, {true, true, false}, false}, ks(0x1F, 0x0C)},    // Ctrl-_
      {{HostKey::none, alt, true}, none},
      {{HostKey::none, plain, false}, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(map_key_press(c.press)), describe(c.expected))
        << "key #" << static_cast<int>(c.press.key);
  }
}

TEST(PcKeyboardMap, CtrlAndAltOnTheMainBlock) {
  // Ctrl types a control character only where ASCII has one for the key's
  // character (Ctrl-@ being NUL, it comes as an extended key); elsewhere the
  // PC queues nothing. Alt gives character code 00h and the key's scan code,
  // except along the digit row, where Alt-1 to Alt-= count on from 78h.
  expect_rows({
      {HostKey::digit_1, ks('1', 0x02), ks('!', 0x02), none, ks(0, 0x78)},
      {HostKey::digit_2, ks('2', 0x03), ks('@', 0x03), ks(0, 0x03), ks(0, 0x79)},
      {HostKey::digit_6, ks('6', 0x07), ks('^', 0x07), ks(0x1E, 0x07), ks(0, 0x7D)},
      {HostKey::digit_0, ks('0', 0x0B), ks(')', 0x0B), none, ks(0, 0x81)},
      {HostKey::minus, ks('-', 0x0C), ks('_', 0x0C), ks(0x1F, 0x0C), ks(0, 0x82)},
      {HostKey::equals, ks('=', 0x0D), ks('+', 0x0D), none, ks(0, 0x83)},
      {HostKey::left_bracket, ks('[', 0x1A), ks('{', 0x1A), ks(0x1B, 0x1A), ks(0, 0x1A)},
      {HostKey::backslash, ks('\\', 0x2B), ks('|', 0x2B), ks(0x1C, 0x2B), ks(0, 0x2B)},
      {HostKey::right_bracket, ks(']', 0x1B), ks('}', 0x1B), ks(0x1D, 0x1B), ks(0, 0x1B)},
      {HostKey::semicolon, ks(';', 0x27), ks(':', 0x27), none, ks(0, 0x27)},
      {HostKey::slash, ks('/', 0x35), ks('?', 0x35), none, ks(0, 0x35)},
  });
  using enum HostKey;
  // The using enum line has to stay below the table above: it brings in HostKey::none, which would
  // hide the empty optional that the rows call none.
  const HostKey digit_row[] = {digit_1, digit_2, digit_3, digit_4, digit_5, digit_6,
                               digit_7, digit_8, digit_9, digit_0, minus,   equals};
  // The codes follow the position on the row, not the digit: 0 comes after 9 and gets 78h + 9 =
  // 81h, and the equals key ends the run at 78h + 11 = 83h.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(map_key_press({digit_row[i], alt, false}),
              ks(0, static_cast<std::uint8_t>(0x78 + i)));
}

TEST(PcKeyboardMap, EditingKeys) {
  // Space is the exception here: it types a blank with each modifier, even Alt, where the other
  // keys give character code 00h. Shift+Tab also comes as an extended key, with Tab's own scan
  // code 0Fh.
  expect_rows({
      {HostKey::enter, ks(0x0D, 0x1C), ks(0x0D, 0x1C), ks(0x0A, 0x1C), ks(0, 0x1C)},
      {HostKey::escape, ks(0x1B, 0x01), ks(0x1B, 0x01), ks(0x1B, 0x01), ks(0, 0x01)},
      {HostKey::tab, ks(0x09, 0x0F), ks(0, 0x0F), ks(0, 0x94), ks(0, 0xA5)},
      {HostKey::backspace, ks(0x08, 0x0E), ks(0x08, 0x0E), ks(0x7F, 0x0E), ks(0, 0x0E)},
      {HostKey::space, ks(' ', 0x39), ks(' ', 0x39), ks(' ', 0x39), ks(' ', 0x39)},
  });
}

TEST(PcKeyboardMap, GreyCursorBlockCarriesE0h) {
  // The character code E0h marks these keys in the plain, Shift and Ctrl columns, but with Alt it
  // is 00h. The Ctrl scan codes are those of the matching keypad keys in the next test; Home and
  // keypad 7 both give 77h.
  const std::vector<KeyRow> rows = {
      {HostKey::insert, ks(0xE0, 0x52), ks(0xE0, 0x52), ks(0xE0, 0x92), ks(0, 0xA2)},
      {HostKey::del, ks(0xE0, 0x53), ks(0xE0, 0x53), ks(0xE0, 0x93), ks(0, 0xA3)},
      {HostKey::home, ks(0xE0, 0x47), ks(0xE0, 0x47), ks(0xE0, 0x77), ks(0, 0x97)},
      {HostKey::end, ks(0xE0, 0x4F), ks(0xE0, 0x4F), ks(0xE0, 0x75), ks(0, 0x9F)},
      {HostKey::page_up, ks(0xE0, 0x49), ks(0xE0, 0x49), ks(0xE0, 0x84), ks(0, 0x99)},
      {HostKey::page_down, ks(0xE0, 0x51), ks(0xE0, 0x51), ks(0xE0, 0x76), ks(0, 0xA1)},
      {HostKey::up, ks(0xE0, 0x48), ks(0xE0, 0x48), ks(0xE0, 0x8D), ks(0, 0x98)},
      {HostKey::down, ks(0xE0, 0x50), ks(0xE0, 0x50), ks(0xE0, 0x91), ks(0, 0xA0)},
      {HostKey::left, ks(0xE0, 0x4B), ks(0xE0, 0x4B), ks(0xE0, 0x73), ks(0, 0x9B)},
      {HostKey::right, ks(0xE0, 0x4D), ks(0xE0, 0x4D), ks(0xE0, 0x74), ks(0, 0x9D)},
  };
  expect_rows(rows);
  // Unlike the keypad, the grey keys ignore NumLock.
  expect_rows(rows, true);
}

TEST(PcKeyboardMap, KeypadFollowsNumLockAndShift) {
  // Without NumLock the keypad is a cursor pad with character code 00h; Shift
  // gives the digits, and with NumLock the roles swap.
  const struct {
    HostKey key;
    // scan belongs to the key and serves both the cursor and the digit form; ctrl_scan replaces it
    // when Ctrl is down, whatever the state of NumLock.
    std::uint8_t digit, scan, ctrl_scan;
  } keys[] = {
      {HostKey::kp_7, '7', 0x47, 0x77},       {HostKey::kp_8, '8', 0x48, 0x8D},
      {HostKey::kp_9, '9', 0x49, 0x84},       {HostKey::kp_4, '4', 0x4B, 0x73},
      {HostKey::kp_5, '5', 0x4C, 0x8F},       {HostKey::kp_6, '6', 0x4D, 0x74},
      {HostKey::kp_1, '1', 0x4F, 0x75},       {HostKey::kp_2, '2', 0x50, 0x91},
      {HostKey::kp_3, '3', 0x51, 0x76},       {HostKey::kp_0, '0', 0x52, 0x92},
      {HostKey::kp_decimal, '.', 0x53, 0x93},
  };
  // Keypad 7 without NumLock gives 00h/47h, and '7'/47h with Shift. With NumLock the plain and
  // Shift columns change places, while Ctrl stays at 00h/77h and Alt gives nothing.
  for (const auto& k : keys) {
    const auto cursor = ks(0x00, k.scan);
    const auto digit = ks(k.digit, k.scan);
    // Alt with a keypad digit only composes a character (AltKeypadEntry).
    expect_rows({{k.key, cursor, digit, ks(0x00, k.ctrl_scan), none}}, false);
    // Same key with NumLock on: only the first two columns are exchanged.
    expect_rows({{k.key, digit, cursor, ks(0x00, k.ctrl_scan), none}}, true);
  }
}

TEST(PcKeyboardMap, KeypadOperatorsAndEnter) {
  // Keypad / and Enter carry E0h in the scan code, not in the character code as the grey cursor
  // keys do. This sets them apart from the main block, where / has scan code 35h and Enter 1Ch.
  const std::vector<KeyRow> rows = {
      {HostKey::kp_multiply, ks('*', 0x37), ks('*', 0x37), ks(0, 0x96), ks(0, 0x37)},
      {HostKey::kp_minus, ks('-', 0x4A), ks('-', 0x4A), ks(0, 0x8E), ks(0, 0x4A)},
      {HostKey::kp_plus, ks('+', 0x4E), ks('+', 0x4E), ks(0, 0x90), ks(0, 0x4E)},
      {HostKey::kp_divide, ks('/', 0xE0), ks('/', 0xE0), ks(0, 0x95), ks(0, 0xA4)},
      {HostKey::kp_enter, ks(0x0D, 0xE0), ks(0x0D, 0xE0), ks(0x0A, 0xE0), ks(0, 0xA6)},
  };
  expect_rows(rows);
  expect_rows(rows, true);
}

TEST(PcKeyboardMap, FunctionKeys) {
  std::vector<KeyRow> rows;
  // Each modifier has its own run of ten scan codes; the Shift, Ctrl and Alt runs follow one
  // another from 54h to 71h.
  for (int i = 0; i < 10; ++i) {
    const auto n = static_cast<std::uint8_t>(i);
    rows.push_back({offset(HostKey::f1, i), ks(0, 0x3B + n), ks(0, 0x54 + n), ks(0, 0x5E + n),
                    ks(0, 0x68 + n)});
  }
  // F11 and F12 do not continue the runs above. They have pairs of their own, so each modifier
  // adds two: F11 goes 85h, 87h, 89h, 8Bh.
  rows.push_back({HostKey::f11, ks(0, 0x85), ks(0, 0x87), ks(0, 0x89), ks(0, 0x8B)});
  rows.push_back({HostKey::f12, ks(0, 0x86), ks(0, 0x88), ks(0, 0x8A), ks(0, 0x8C)});
  expect_rows(rows);
  // Spot checks at the ends of the ranges, independent of the loop above.
  EXPECT_EQ(map_key_press({HostKey::f10, plain, false}), ks(0, 0x44));
  EXPECT_EQ(map_key_press({HostKey::f10, shift, false}), ks(0, 0x5D));
  EXPECT_EQ(map_key_press({HostKey::f10, ctrl, false}), ks(0, 0x67));
  EXPECT_EQ(map_key_press({HostKey::f10, alt, false}), ks(0, 0x71));
}

TEST(PcKeyboardMap, PrintScreenPauseScrollLockAndBreak) {
  const auto brk = std::optional<Keystroke>{platform::ctrl_break_keystroke};
  // The break keystroke is a real entry with both codes zero. The empty optional in the other
  // columns queues nothing, and the two must not be confused.
  ASSERT_EQ(platform::ctrl_break_keystroke, (Keystroke{0, 0}));
  expect_rows({
      {HostKey::print_screen, none, none, ks(0, 0x72), none},
      {HostKey::pause, none, none, brk, none},
      {HostKey::scroll_lock, none, none, brk, none},
  });
  // Ctrl decides even with Shift held and NumLock on.
  EXPECT_EQ(map_key_press({HostKey::pause, {true, true, false}, true}), brk);
}

TEST(PcKeyboardMap, EveryKeyGivesSomething) {
  // Guards against a key left out of the table: each gives a keystroke with
  // at least one modifier combination.
  for (int k = static_cast<int>(HostKey::a); k <= static_cast<int>(HostKey::kp_divide); ++k) {
    bool any = false;
    for (const HostModifiers mods : {plain, shift, ctrl, alt}) {
      // NumLock is off here, and one keystroke in any of the four columns is enough. Pause, for
      // example, passes on its Ctrl column alone.
      any = any || map_key_press({static_cast<HostKey>(k), mods, false}).has_value();
    }
    EXPECT_TRUE(any) << "key #" << k;
  }
}

TEST(PcKeyboardMap, ExtendedKeysTheKeySourceDeliversAreReachable) {
  // The key source reads character code 00h or E0h as an extended key; these
  // are the scan codes it delivers and the line editor acts on.
  const struct {
    HostKeyPress press;
    std::uint8_t scan;
  } cases[] = {
      {{HostKey::digit_2, ctrl, false}, 0x03},
      {{HostKey::tab, shift, false}, 0x0F},
      {{HostKey::q, alt, false}, 0x10},
      {{HostKey::p, alt, false}, 0x19},
      {{HostKey::a, alt, false}, 0x1E},
      {{HostKey::l, alt, false}, 0x26},
      {{HostKey::z, alt, false}, 0x2C},
      {{HostKey::m, alt, false}, 0x32},
      {{HostKey::home, plain, false}, 0x47},
      {{HostKey::up, plain, false}, 0x48},
      {{HostKey::page_up, plain, false}, 0x49},
      {{HostKey::left, plain, false}, 0x4B},
      {{HostKey::right, plain, false}, 0x4D},
      {{HostKey::end, plain, false}, 0x4F},
      {{HostKey::down, plain, false}, 0x50},
      {{HostKey::page_down, plain, false}, 0x51},
      {{HostKey::insert, plain, false}, 0x52},
      {{HostKey::del, plain, false}, 0x53},
      {{HostKey::kp_4, plain, false}, 0x4B},
      {{HostKey::kp_1, plain, false}, 0x4F},
      {{HostKey::print_screen, ctrl, false}, 0x72},
      {{HostKey::left, ctrl, false}, 0x73},
      {{HostKey::right, ctrl, false}, 0x74},
      {{HostKey::end, ctrl, false}, 0x75},
      {{HostKey::page_down, ctrl, false}, 0x76},
      {{HostKey::home, ctrl, false}, 0x77},
      {{HostKey::digit_1, alt, false}, 0x78},
      {{HostKey::digit_0, alt, false}, 0x81},
      {{HostKey::minus, alt, false}, 0x82},
      {{HostKey::equals, alt, false}, 0x83},
      {{HostKey::page_up, ctrl, false}, 0x84},
      {{HostKey::f11, plain, false}, 0x85},
      {{HostKey::f12, alt, false}, 0x8C},
  };
  for (const auto& c : cases) {
    const auto got = map_key_press(c.press);
    ASSERT_TRUE(got.has_value()) << "key #" << static_cast<int>(c.press.key);
    // Either marker is accepted, because the grey keys carry E0h and the keypad 00h for the same
    // movement: left and keypad 4 both have scan code 4Bh.
    EXPECT_TRUE(got->character == 0x00 || got->character == 0xE0) << describe(got);
    EXPECT_EQ(got->scan, c.scan) << "key #" << static_cast<int>(c.press.key);
  }
}

TEST(PcKeyboardMap, TextCharacters) {
  // Control characters get the scan code of a key press that produces them: 0Ah that of
  // Ctrl+Enter, 7Fh that of Ctrl+Backspace and 03h that of Ctrl+C. '*' is taken as Shift+8 on the
  // main block, 09h, not as the keypad key, 37h. Code page 437 has ☺ at 01h, so it comes out like
  // Ctrl+A.
  const struct {
    char32_t c;
    std::optional<Keystroke> expected;
  } cases[] = {
      {U'a', ks('a', 0x1E)},
      {U'A', ks('A', 0x1E)},
      {U'z', ks('z', 0x2C)},
      {U'1', ks('1', 0x02)},
      {U'!', ks('!', 0x02)},
      {U'0', ks('0', 0x0B)},
      {U'-', ks('-', 0x0C)},
      {U'_', ks('_', 0x0C)},
      {U'+', ks('+', 0x0D)},
      {U'*', ks('*', 0x09)},
      {U'/', ks('/', 0x35)},
      {U'.', ks('.', 0x34)},
      {U'~', ks('~', 0x29)},
      {U'"', ks('"', 0x28)},
      {U'|', ks('|', 0x2B)},
      {U' ', ks(' ', 0x39)},
      {U'\r', ks(0x0D, 0x1C)},
      {U'\n', ks(0x0A, 0x1C)},
      {U'\t', ks(0x09, 0x0F)},
      {U'\b', ks(0x08, 0x0E)},
      {U'\x1B', ks(0x1B, 0x01)},
      {U'\x7F', ks(0x7F, 0x0E)},
      {U'\x03', ks(0x03, 0x2E)},
      // Beyond ASCII: no US key types them, so scan code 0, as from Alt+keypad.
      {U'é', ks(0x82, 0)},
      {U'ü', ks(0x81, 0)},
      {U'£', ks(0x9C, 0)},
      {U'ß', ks(0xE1, 0)},
      {U'α', ks(0xE0, 0)},
      {U'░', ks(0xB0, 0)},
      {U'☺', ks(0x01, 0x1E)},
      // Missing from code page 437, or not a character at all.
      {U'€', none},
      {U'中', none},
      {U'\uFFFD', none},
      {U'\0', none},
      {char32_t{0x110000}, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(map_text_character(c.c)), describe(c.expected))
        << "U+" << std::hex << static_cast<std::uint32_t>(c.c);
  }
}

TEST(PcKeyboardMap, PrintableAsciiAgreesWithTheKeyTypingIt) {
  // Whatever the text input gives for a US key must match what the key press gives.
  for (int k = static_cast<int>(HostKey::a); k <= static_cast<int>(HostKey::space); ++k) {
    for (const HostModifiers mods : {plain, shift}) {
      const auto pressed = map_key_press({static_cast<HostKey>(k), mods, false});
      ASSERT_TRUE(pressed.has_value()) << "key #" << k;
      // Feeds the character back through the text route and expects the same pair, so the scan
      // codes of the two routes cannot drift apart.
      EXPECT_EQ(map_text_character(pressed->character), pressed) << describe(pressed);
    }
  }
  // Covers 20h to 7Eh, which is 95 characters. Each needs a scan code other than 0, since 0 stands
  // for characters that no US key types.
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    const auto typed = map_text_character(c);
    ASSERT_TRUE(typed.has_value()) << static_cast<char>(c);
    EXPECT_EQ(typed->character, c);
    EXPECT_NE(typed->scan, 0) << static_cast<char>(c);
  }
}

TEST(AltKeypadEntry, ComposesOnAltRelease) {
  const auto alt_kp = [](HostKey k) { return HostKeyPress{k, alt, false}; };
  const struct {
    std::vector<HostKeyPress> presses;
    // The number typed, modulo 256, becomes the character code, with scan code 0: 2, 0, 0 gives
    // 200, which is C8h, and 300 gives 300 - 256 = 44, which is 2Ch. A result of 0 queues nothing,
    // whether it comes from 0, from 256 or from no digits.
    std::optional<Keystroke> expected;
  } cases[] = {
      {{alt_kp(HostKey::kp_2), alt_kp(HostKey::kp_0), alt_kp(HostKey::kp_0)}, ks(0xC8, 0)},
      {{alt_kp(HostKey::kp_6), alt_kp(HostKey::kp_5)}, ks('A', 0)},
      {{alt_kp(HostKey::kp_0), alt_kp(HostKey::kp_1), alt_kp(HostKey::kp_3)}, ks(0x0D, 0)},
      // Modulo 256: 300 gives 2Ch.
      {{alt_kp(HostKey::kp_3), alt_kp(HostKey::kp_0), alt_kp(HostKey::kp_0)}, ks(0x2C, 0)},
      {{alt_kp(HostKey::kp_2), alt_kp(HostKey::kp_5), alt_kp(HostKey::kp_6)}, none},
      {{alt_kp(HostKey::kp_0)}, none},
      {{}, none},
      // Another key with Alt starts the number afresh.
      {{alt_kp(HostKey::kp_6), alt_kp(HostKey::a), alt_kp(HostKey::kp_6), alt_kp(HostKey::kp_6)},
       ks('B', 0)},
      {{alt_kp(HostKey::kp_6), alt_kp(HostKey::a)}, none},
  };
  for (const auto& c : cases) {
    AltKeypadEntry entry;
    for (const HostKeyPress& press : c.presses) {
      // The letter a is the only key in the table that is not a keypad digit. key_press returns
      // false for it, so the press is left to map_key_press, and the digits gathered so far are
      // dropped: 6, a, 6, 6 gives 66, which is 'B', and not 666.
      const bool digit = press.key != HostKey::a;
      EXPECT_EQ(entry.key_press(press), digit);
    }
    EXPECT_EQ(describe(entry.alt_released()), describe(c.expected));
    // The number does not outlive the release.
    EXPECT_EQ(entry.alt_released(), none);
  }
}

TEST(AltKeypadEntry, LeavesOtherPressesToTheMap) {
  // One entry takes all four presses, so the final check shows that none of them left a digit
  // behind. A digit counts only when it comes from the keypad and Alt is down.
  AltKeypadEntry entry;
  EXPECT_FALSE(entry.key_press({HostKey::kp_4, plain, true}));  // NumLock digit
  EXPECT_FALSE(entry.key_press({HostKey::kp_4, ctrl, false}));
  EXPECT_FALSE(entry.key_press({HostKey::kp_plus, alt, false}));
  EXPECT_FALSE(entry.key_press({HostKey::digit_4, alt, false}));  // main row
  EXPECT_EQ(entry.alt_released(), none);
}

}  // namespace
}  // namespace frontends
