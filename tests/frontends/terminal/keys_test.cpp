/*
 * Checks how terminal input becomes PC keystrokes, each a character byte with a scan code.
 * map_terminal_key is tried alone on hand-built libtermkey keys, while TerminalKeyDecoder gets raw
 * bytes through push_bytes and hands over finished keys through take_keys. The caller passes the
 * time to both calls, so the wait after an Esc is tested by naming a later moment, without
 * sleeping. The terminal's answers to queries come in the same byte stream and must end up in
 * answers(), not among the keys.
 */
#include "frontends/terminal/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/keystrokes.h"

namespace frontends {
namespace {

using test_support::describe;

using platform::Keystroke;
using Clock = TerminalKeyDecoder::Clock;

constexpr int shift = TERMKEY_KEYMOD_SHIFT;
constexpr int ctrl = TERMKEY_KEYMOD_CTRL;
constexpr int alt = TERMKEY_KEYMOD_ALT;

// key.code is a union, and type says which member counts, so the two must be set as a pair. The
// empty braces clear the remaining fields, so no stray modifier gets in.
TermKeyKey unicode(long codepoint, int modifiers = 0) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_UNICODE;
  key.code.codepoint = codepoint;
  key.modifiers = modifiers;
  return key;
}

TermKeyKey symbol(TermKeySym sym, int modifiers = 0) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_KEYSYM;
  key.code.sym = sym;
  key.modifiers = modifiers;
  return key;
}

TermKeyKey function(int number, int modifiers = 0) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_FUNCTION;
  key.code.number = number;
  key.modifiers = modifiers;
  return key;
}

// What libtermkey hands back on some malformed input: a symbol number that
// names none of its symbols.
TermKeyKey stray_symbol(int number) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_KEYSYM;
  // The number is copied in as bytes because casting a value outside the enumeration's range would
  // be undefined behaviour. That only works while both have the same size.
  static_assert(sizeof number == sizeof key.code.sym);
  std::memcpy(&key.code.sym, &number, sizeof number);
  return key;
}

// The code stays zero: for these types the mapping has to decide from the type alone.
TermKeyKey of_type(TermKeyType type) {
  TermKeyKey key{};
  key.type = type;
  return key;
}

// Stands for a key that produces no keystroke at all, which differs from a keystroke whose
// character is 0.
constexpr std::optional<Keystroke> none = std::nullopt;
constexpr std::optional<Keystroke> ks(std::uint8_t character, std::uint8_t scan) {
  return Keystroke{character, scan};
}

struct KeyCase {
  const char* name;
  TermKeyKey key;
  std::optional<Keystroke> expected;
};

TEST(TerminalKeys, DecodedKeysMapToPcKeystrokes) {
  // Some rules behind the table: Ctrl with a letter keeps the scan code and gives the letter's low
  // five bits, so 'c' (0x63) becomes 0x03. Alt gives character 0 where a US key has the character.
  // Function numbers above 12 carry their modifier in groups of twelve, so 13 is Shift with 13 -
  // 12 = F1, and 24 is Shift-F12. Accented characters turn into their code page 437 byte with scan
  // code 0.
  const KeyCase cases[] = {
      {"a", unicode('a'), ks(0x61, 0x1E)},
      {"A, shift implied by the character", unicode('A'), ks(0x41, 0x1E)},
      {"A with shift reported", unicode('A', shift), ks(0x41, 0x1E)},
      {"Ctrl-C", unicode('c', ctrl), ks(0x03, 0x2E)},
      {"Ctrl-Z", unicode('z', ctrl), ks(0x1A, 0x2C)},
      {"Ctrl-backslash", unicode('\\', ctrl), ks(0x1C, 0x2B)},
      {"Ctrl-Space", unicode(' ', ctrl), ks(0x20, 0x39)},
      {"Esc", symbol(TERMKEY_SYM_ESCAPE), ks(0x1B, 0x01)},
      {"Alt-x", unicode('x', alt), ks(0x00, 0x2D)},
      {"Alt-X", unicode('X', alt), ks(0x00, 0x2D)},
      {"Ctrl-Alt-x: Alt outranks Ctrl", unicode('x', ctrl | alt), ks(0x00, 0x2D)},
      {"Alt-1", unicode('1', alt), ks(0x00, 0x78)},
      {"Alt-!", unicode('!', alt), ks(0x00, 0x78)},
      {"Alt with a character no US key types", unicode(0xE9, alt), ks(0x82, 0x00)},
      {"Left", symbol(TERMKEY_SYM_LEFT), ks(0xE0, 0x4B)},
      {"Ctrl-Left", symbol(TERMKEY_SYM_LEFT, ctrl), ks(0xE0, 0x73)},
      {"Alt-Up", symbol(TERMKEY_SYM_UP, alt), ks(0x00, 0x98)},
      {"Right", symbol(TERMKEY_SYM_RIGHT), ks(0xE0, 0x4D)},
      {"Down", symbol(TERMKEY_SYM_DOWN), ks(0xE0, 0x50)},
      {"F1", function(1), ks(0x00, 0x3B)},
      {"Shift-F1", function(1, shift), ks(0x00, 0x54)},
      {"F13 is terminfo's Shift-F1", function(13), ks(0x00, 0x54)},
      {"F25 is terminfo's Ctrl-F1", function(25), ks(0x00, 0x5E)},
      {"F49 is terminfo's Alt-F1", function(49), ks(0x00, 0x68)},
      {"F10", function(10), ks(0x00, 0x44)},
      {"F12", function(12), ks(0x00, 0x86)},
      {"F24 is terminfo's Shift-F12", function(24), ks(0x00, 0x88)},
      {"F64 is beyond terminfo", function(64), none},
      {"Home", symbol(TERMKEY_SYM_HOME), ks(0xE0, 0x47)},
      {"Find is Home", symbol(TERMKEY_SYM_FIND), ks(0xE0, 0x47)},
      {"End", symbol(TERMKEY_SYM_END), ks(0xE0, 0x4F)},
      {"Select is End", symbol(TERMKEY_SYM_SELECT), ks(0xE0, 0x4F)},
      {"Del", symbol(TERMKEY_SYM_DELETE), ks(0xE0, 0x53)},
      {"Ins", symbol(TERMKEY_SYM_INSERT), ks(0xE0, 0x52)},
      {"PgUp", symbol(TERMKEY_SYM_PAGEUP), ks(0xE0, 0x49)},
      {"PgDn", symbol(TERMKEY_SYM_PAGEDOWN), ks(0xE0, 0x51)},
      {"Backspace as 7Fh", symbol(TERMKEY_SYM_DEL), ks(0x08, 0x0E)},
      {"Backspace as 08h", symbol(TERMKEY_SYM_BACKSPACE), ks(0x08, 0x0E)},
      {"Enter", symbol(TERMKEY_SYM_ENTER), ks(0x0D, 0x1C)},
      {"Tab", symbol(TERMKEY_SYM_TAB), ks(0x09, 0x0F)},
      {"Shift-Tab", symbol(TERMKEY_SYM_TAB, shift), ks(0x00, 0x0F)},
      {"keypad 5 with NumLock", symbol(TERMKEY_SYM_KP5), ks(0x35, 0x4C)},
      {"keypad Enter", symbol(TERMKEY_SYM_KPENTER), ks(0x0D, 0xE0)},
      {"UTF-8 e acute", unicode(0xE9), ks(0x82, 0x00)},
      {"pound sign", unicode(0xA3), ks(0x9C, 0x00)},
      {"euro sign, not in code page 437", unicode(0x20AC), none},
      {"codepoint out of range", unicode(0x110000), none},
      {"unknown key symbol", symbol(TERMKEY_SYM_UNKNOWN), none},
      {"Help key", symbol(TERMKEY_SYM_HELP), none},
      {"a symbol past libtermkey's own", stray_symbol(TERMKEY_N_SYMS), none},
      {"a symbol of filler bytes", stray_symbol(-1094795586), none},
      {"mouse report", of_type(TERMKEY_TYPE_MOUSE), none},
      {"unknown control sequence", of_type(TERMKEY_TYPE_UNKNOWN_CSI), none},
      {"mode report", of_type(TERMKEY_TYPE_MODEREPORT), none},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(describe(map_terminal_key(c.key)), describe(c.expected)) << c.name;
}

// The first take collects what is complete on arrival, and the second adds what was waiting for
// more bytes. The decoder belongs to the caller, so a test can go on feeding it and see whether
// earlier input left something behind.
std::vector<Keystroke> decode_all(TerminalKeyDecoder& decoder, const std::string& bytes) {
  const auto t = Clock::now();
  decoder.push_bytes(bytes.data(), bytes.size(), t);
  std::vector<Keystroke> keys;
  decoder.take_keys(keys, t);
  // Long after: whatever was held has stood for itself.
  decoder.take_keys(keys, t + std::chrono::seconds(10));
  return keys;
}

// The bytes are given as string literals, so a zero byte inside one would cut the case short.
struct BytesCase {
  const char* name;
  std::string bytes;
  std::vector<Keystroke> expected;
};

TEST(TerminalKeys, TerminalSequencesDecodeToPcKeystrokes) {
  // In sequences such as Esc [ 1 ; 5 D the second parameter is one plus the modifier bits: 5 is 1
  // + 4 for Ctrl and 2 is 1 + 1 for Shift. The last two cases are malformed: the sequence gives no
  // key, yet the '1' typed after one of them must still arrive.
  const BytesCase cases[] = {
      {"Ctrl-C arrives as a byte", "\x03", {{0x03, 0x2E}}},
      {"number and Enter",
       "1428\r",
       {{'1', 0x02}, {'4', 0x05}, {'2', 0x03}, {'8', 0x09}, {0x0D, 0x1C}}},
      {"Alt-x as Esc x", "\x1bx", {{0x00, 0x2D}}},
      {"Left, normal mode", "\x1b[D", {{0xE0, 0x4B}}},
      {"Left, application mode", "\x1bOD", {{0xE0, 0x4B}}},
      {"Ctrl-Left", "\x1b[1;5D", {{0xE0, 0x73}}},
      {"Shift-Right", "\x1b[1;2C", {{0xE0, 0x4D}}},
      {"F1", "\x1bOP", {{0x00, 0x3B}}},
      {"Shift-F1", "\x1b[1;2P", {{0x00, 0x54}}},
      {"Shift-F5", "\x1b[15;2~", {{0x00, 0x58}}},
      {"F12", "\x1b[24~", {{0x00, 0x86}}},
      {"Home", "\x1b[H", {{0xE0, 0x47}}},
      {"Home as Find", "\x1b[1~", {{0xE0, 0x47}}},
      {"End", "\x1b[F", {{0xE0, 0x4F}}},
      {"Del", "\x1b[3~", {{0xE0, 0x53}}},
      {"PgUp", "\x1b[5~", {{0xE0, 0x49}}},
      {"PgDn", "\x1b[6~", {{0xE0, 0x51}}},
      {"Ins", "\x1b[2~", {{0xE0, 0x52}}},
      {"Backspace", "\x7f", {{0x08, 0x0E}}},
      {"Tab", "\t", {{0x09, 0x0F}}},
      {"Shift-Tab", "\x1b[Z", {{0x00, 0x0F}}},
      {"UTF-8 e acute", "\xc3\xa9", {{0x82, 0x00}}},
      {"a lone Esc, after the wait", "\x1b", {{0x1B, 0x01}}},
      {"two keys in one read", "a\x1b[A", {{'a', 0x1E}, {0xE0, 0x48}}},
      {"Ctrl-a as a CSI u", "\x1b[97;5u", {{0x01, 0x1E}}},
      {"a CSI u without its key's code", "\x1b[;5u", {}},
      {"a CSI u of empty parameters", "\x1b[;u1", {{'1', 0x02}}},
  };
  for (const BytesCase& c : cases) {
    // A new decoder for each case, so bytes held back by one cannot change the next. The second
    // argument selects UTF-8 input.
    TerminalKeyDecoder decoder("xterm", true);
    EXPECT_EQ(describe(decode_all(decoder, c.bytes)), describe(c.expected)) << c.name;
  }
}

// Without UTF-8 the byte 0xE9 is a whole character, e acute, which is 0x82 in code page 437. A
// UTF-8 decoder would take the same byte as the start of a three-byte character and wait for the
// rest.
TEST(TerminalKeys, OneByteTerminalGivesLatin1Characters) {
  TerminalKeyDecoder decoder("xterm", false);
  EXPECT_EQ(describe(decode_all(decoder, "\xe9")), describe({Keystroke{0x82, 0x00}}));
}

TEST(TerminalKeys, LoneEscIsHeldForTheWaitTimeThenStandsForItself) {
  TerminalKeyDecoder decoder("xterm", true);
  const auto t0 = Clock::now();
  decoder.push_bytes("\x1b", 1, t0);
  std::vector<Keystroke> keys;
  // take_keys returns how many keys it added. Zero here means that the Esc is held, since it may
  // yet begin a sequence or an Alt key.
  EXPECT_EQ(decoder.take_keys(keys, t0), 0u);
  ASSERT_TRUE(decoder.held_until().has_value());
  const auto until = *decoder.held_until();
  EXPECT_GT(until, t0);
  // The deadline itself counts as passed: one millisecond earlier nothing comes, and exactly at
  // held_until() the Esc is released. A caller that sleeps until that moment therefore needs no
  // second wake-up.
  EXPECT_EQ(decoder.take_keys(keys, until - std::chrono::milliseconds(1)), 0u);
  EXPECT_EQ(decoder.take_keys(keys, until), 1u);
  EXPECT_EQ(describe(keys), describe({Keystroke{0x1B, 0x01}}));
  // With nothing held there is no deadline left; a stale one would keep waking a caller that waits
  // on it.
  EXPECT_FALSE(decoder.held_until().has_value());
}

TEST(TerminalKeys, EscFollowedWithinTheWaitIsAltKey) {
  TerminalKeyDecoder decoder("xterm", true);
  const auto t0 = Clock::now();
  std::vector<Keystroke> keys;
  decoder.push_bytes("\x1b", 1, t0);
  // Taking keys between the two pushes matters: it gives the decoder the chance to release the Esc
  // too early, which would yield Esc and x instead of Alt-x.
  decoder.take_keys(keys, t0);
  const auto later = t0 + std::chrono::milliseconds(5);
  decoder.push_bytes("x", 1, later);
  decoder.take_keys(keys, later);
  EXPECT_EQ(describe(keys), describe({Keystroke{0x00, 0x2D}}));
}

TEST(TerminalKeys, GarbageNeverHangsAndDecodingRecovers) {
  // Random bytes, an unterminated control string longer than libtermkey's
  // buffer, and truncated sequences: each then followed by a plain key.
  std::string random;
  // A fixed seed makes the bytes the same on every run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition, and the top byte is used because the low bits of such a
  // generator repeat after a short period.
  std::uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    random.push_back(static_cast<char>(state >> 24));
  }
  const std::string inputs[] = {random,
                                "\x1bP" + std::string(5000, 'x'),
                                "\x1b]0;" + std::string(5000, 'y'),
                                "\x1b[1;",
                                "\x1b[",
                                "\xc3",
                                "\x1bO",
                                "\xff\xfe"};
  for (const std::string& input : inputs) {
    TerminalKeyDecoder decoder("xterm", true);
    // What the garbage decodes to is left open and the result dropped; only the return and the
    // state afterwards matter.
    decode_all(decoder, input);
    // The arrow must be the only key that comes out: a leftover from the garbage, or an arrow
    // swallowed by an unfinished sequence, would both show here.
    EXPECT_EQ(describe(decode_all(decoder, "\x1b[D")), describe({Keystroke{0xE0, 0x4B}}))
        << "after " << input.size() << " bytes starting " << input.substr(0, 4);
  }
}

}  // namespace
}  // namespace frontends

namespace frontends {
namespace {

TEST(TerminalKeys, TheTerminalsAnswersAreReadAndNeverTyped) {
  // Several reports in a row: the one starting with 6 gives a cell 20 high and 10 wide, the one
  // starting with ?2 a largest picture of 1000 by 1000, and the 4 among the attributes of the last
  // one stands for sixel. The expected cell_width and largest_width are read from these.
  const std::string vt340 =
      "\x1b[4;480;800t\x1b[6;20;10t\x1b[?1;0;16S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c";
  const std::string kitty = "\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
  // In the split kitty answer the second read ends in an Esc that is half of the terminator Esc
  // backslash, so it must be neither typed nor joined to the backslash as an Alt key. In the cut
  // answer the 4 for sixel has already arrived, but without the final c it must not count, and the
  // Enter that breaks it off is still typed.
  const struct {
    const char* name;
    std::vector<std::string> reads;  // as they come from the terminal
    std::string keys;                // what is typed, as characters
    bool sixel, kitty;
    int cell_width, largest_width;
  } cases[] = {
      {"a sixel terminal", {vt340}, "", true, false, 10, 1000},
      {"a kitty terminal", {kitty}, "", false, true, 0, 0},
      {"keys around the answers", {"1" + kitty + "4"}, "14", false, true, 0, 0},
      {"an answer split over reads", {"\x1b_Gi=31;", "OK\x1b", "\\2"}, "2", false, true, 0, 0},
      {"one split inside a report", {"\x1b[6;2", "0;10t8"}, "8", false, false, 10, 0},
      {"an error from the kitty query", {"\x1b_Gi=31;EINVAL:bad\x1b\\x"}, "x", false, false, 0, 0},
      {"a cut answer, then keys", {"\x1b[?62;4", "\r"}, "\r", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    TerminalKeyDecoder decoder("xterm", true);
    std::vector<Keystroke> keys;
    auto t = Clock::now();
    for (const std::string& read : c.reads) {
      decoder.push_bytes(read.data(), read.size(), t);
      // Keys are taken after each read, so an unfinished answer has to survive a call that finds
      // nothing complete.
      decoder.take_keys(keys, t);
      // The reads are only a millisecond apart, so that an Esc at the end of one is still held
      // when the next arrives.
      t += std::chrono::milliseconds(1);
    }
    decoder.take_keys(keys, t + std::chrono::seconds(1));
    std::string typed;
    // Only characters are compared; a key with character 0 would still show up as a zero byte.
    for (const Keystroke& k : keys) typed.push_back(static_cast<char>(k.character));
    EXPECT_EQ(typed, c.keys) << c.name;
    EXPECT_EQ(decoder.answers().sixel, c.sixel) << c.name;
    EXPECT_EQ(decoder.answers().kitty, c.kitty) << c.name;
    EXPECT_EQ(decoder.answers().cell_width, c.cell_width) << c.name;
    EXPECT_EQ(decoder.answers().largest_width, c.largest_width) << c.name;
  }
}

TEST(TerminalKeys, OnlyWholeKeysReachTheDecoder) {
  // Each would have been joined with what follows into one CSI that
  // libtermkey cannot take: dropped, and the next key still comes.
  const struct {
    const char* name;
    std::string bytes;
    std::string typed;
  } cases[] = {
      {"an intermediate byte", "\x1b[/Dx", "x"},
      {"a byte past ASCII in a CSI",
       "\x1b[4;\xcd"
       "x",
       "x"},
      {"an 8-bit CSI",
       "\x9b"
       "1;2Ax",
       "1;2Ax"},
      {"Esc Esc then a private CSI", "\x1b\x1b[?<1mx",
       "\x1b"
       "x"},
      {"a broken UTF-8 character", "\xcd\xd7\x9bx", "x"},
      {"application cursor keys", "\x1bOA\x1bOD", "\xe0\xe0"},
  };
  for (const auto& c : cases) {
    TerminalKeyDecoder decoder("xterm", true);
    std::vector<Keystroke> keys;
    const auto t = Clock::now();
    decoder.push_bytes(c.bytes.data(), c.bytes.size(), t);
    decoder.take_keys(keys, t);
    // A second later a held Esc is released, which the Esc Esc case needs for its one expected
    // Esc.
    decoder.take_keys(keys, t + std::chrono::seconds(1));
    std::string typed;
    for (const Keystroke& k : keys) typed.push_back(static_cast<char>(k.character));
    EXPECT_EQ(typed, c.typed) << c.name;
  }
}

}  // namespace
}  // namespace frontends
