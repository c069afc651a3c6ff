/*
 * Feeds keystrokes or redirected bytes to a simulated machine and checks the strings and events
 * that the key calls return. The fixture classifies the keyboard before each test. Its poll()
 * reads one key, copies the bytes out and then passes the result to compare_strings, which gives
 * the temporary string back. A test that calls poll_key directly keeps its temporary in use, and
 * this is how the limit of twenty is reached.
 */
#include "console/key_polling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

using console::ByteString;
using test_support::TestMachine;

struct KeyTest : testing::Test {
  TestMachine m;
  console::KeySource keys;

  void SetUp() override { console::check_keyboard(keys, m.pc); }
  void queue(std::initializer_list<platform::Keystroke> strokes) {
    for (auto k : strokes) platform::push_keystroke(m.pc.keyboard, k);
  }
  std::string poll() {
    const ByteString r = console::poll_key(keys, m.frame);
    std::string bytes(r.view());
    // The result of the comparison is ignored. The call is made because comparing releases the
    // temporary r, and without it repeated polls would add up towards the limit of twenty.
    console::compare_strings(keys, r, "");
    return bytes;
  }
};

TEST_F(KeyTest, TheEnhancedKeyboardIsDecidedByTheDataAndModelBytes) {
  // Just the pair 0x10 and 0xFC gives true. The other rows change one byte each, so neither byte
  // decides alone.
  const std::tuple<std::uint8_t, std::uint8_t, bool> table[] = {
      {0x10, 0xFC, true}, {0x00, 0xFC, false}, {0x10, 0xFF, false}, {0x10, 0xFD, false}};
  for (const auto& [data, model, enhanced] : table) {
    m.pc.keyboard.data_byte = data;
    m.pc.keyboard.model_byte = model;
    console::check_keyboard(keys, m.pc);
    EXPECT_EQ(keys.enhanced_keyboard, enhanced);
  }
}

TEST_F(KeyTest, KeysGiveTheirOneAndTwoByteResults) {
  // A character byte of 0x00 or 0xE0 gives a zero byte followed by the scan code, so {0xE0, 0x4B}
  // becomes 00 4B. Those expected strings carry an explicit length of 2, as a literal starting
  // with a zero byte would otherwise be taken as empty.
  const std::pair<platform::Keystroke, std::string> table[] = {
      {{0x61, 0x1E}, "a"},           {{0x41, 0x1E}, "A"},           {{0x0D, 0x1C}, "\r"},
      {{0x1B, 0x01}, "\x1b"},        {{0x00, 0x3B}, {"\0\x3b", 2}}, {{0xE0, 0x4B}, {"\0\x4b", 2}},
      {{0xE0, 0x73}, {"\0\x73", 2}}, {{0x00, 0x2C}, {"\0\x2c", 2}}, {{0x00, 0x54}, {"\0\x54", 2}},
      {{0xE0, 0x49}, {"\0\x49", 2}}, {{0x03, 0x2E}, "\x03"},        {{0xC8, 0x00}, "\xc8"},
      {{0x00, 0x85}, {"\0\x85", 2}}};
  for (const auto& [stroke, expected] : table) {
    queue({stroke});
    EXPECT_EQ(poll(), expected) << int(stroke.character) << "/" << int(stroke.scan);
  }
}

TEST_F(KeyTest, NoKeyGivesTheEmptyStringAtOnce) {
  m.front_end.keyboard_attached = true;
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(poll(), "");
}

TEST_F(KeyTest, CtrlBreakIsDiscardedByPolling) {
  m.front_end.keyboard_attached = true;
  queue({platform::ctrl_break_keystroke});
  EXPECT_EQ(poll(), "") << "break alone";
  queue({platform::ctrl_break_keystroke, {0x61, 0x1E}});
  EXPECT_EQ(poll(), "a") << "break followed by a, on the same call";
}

TEST_F(KeyTest, UndeliveredKeysAreDroppedAndTheNextComesOnTheNextCall) {
  m.front_end.keyboard_attached = true;
  // A dropped key uses up its whole call: the first poll returns empty although b is already
  // queued. Ctrl-Break differs, since polling skips it and goes on to the next key in the same
  // call.
  queue({{0x00, 0x0E}, {0x62, 0x30}, {0xFD, 0x00}, {0x63, 0x2E}});
  EXPECT_EQ(poll(), "") << "Alt-Backspace";
  EXPECT_EQ(poll(), "b");
  EXPECT_EQ(poll(), "") << "FDh";
  EXPECT_EQ(poll(), "c");
}

TEST_F(KeyTest, CompareStringsOrdersBytesUnsignedThenByLength) {
  auto bs = [](std::initializer_list<std::uint8_t> b) {
    ByteString s;
    s.length = static_cast<std::uint8_t>(b.size());
    std::copy(b.begin(), b.end(), s.bytes.begin());
    return s;
  };
  struct Case {
    ByteString a, b;
    int expected;
  };
  // The pair 0x61 and 0xE0 gives -1 only if bytes are compared unsigned, and {0x00} against the
  // empty string shows that a zero byte counts towards the length.
  const Case table[] = {{console::empty_string, console::empty_string, 0},
                        {bs({0x00}), console::empty_string, 1},
                        {bs({0x00, 0x3B}), bs({0x00}), 1},
                        {bs({0x61}), bs({0xE0}), -1},
                        {bs({0x61}), bs({0x61}), 0},
                        {bs({0x00, 0x3B}), bs({0x00, 0x3C}), -1}};
  for (const auto& c : table) EXPECT_EQ(console::compare_strings(keys, c.a, c.b), c.expected);
}

TEST_F(KeyTest, ATwentyFirstTemporaryStringIsError16) {
  std::vector<ByteString> held;
  for (int i = 0; i < 20; ++i) {
    queue({{0x61, 0x1E}});
    held.push_back(console::poll_key(keys, m.frame));
  }
  queue({{0x61, 0x1E}});
  EXPECT_EQ(test_support::trapped_error(m.frame, [&] { console::poll_key(keys, m.frame); }), 16);
  // Releasing one of the twenty is enough for the next poll to succeed.
  console::compare_strings(keys, held.back(), "");
  queue({{0x61, 0x1E}});
  EXPECT_EQ(console::poll_key(keys, m.frame).length, 1) << "a released temporary is free again";
}

TEST_F(KeyTest, RedirectedInputGivesItsBytesAndEndsTheRunAtItsEnd) {
  m.redirect(true, false);
  m.streams.input = "7\n";
  EXPECT_EQ(poll(), "7");
  EXPECT_EQ(poll(), "\n");
  EXPECT_THROW(console::poll_key(keys, m.frame), frame::RunEnded);
  EXPECT_EQ(m.frame.error_code, 0);
}

TEST_F(KeyTest, WaitKeyDeliversEventsAndReportsTheEndOfRedirectedInput) {
  queue({{0x00, 0x48}, platform::ctrl_break_keystroke, {0x78, 0x2D}});
  EXPECT_EQ(console::wait_key(keys, m.frame),
            (console::KeyEvent{console::KeyEvent::Kind::extended, 0x48}));
  EXPECT_EQ(console::wait_key(keys, m.frame),
            (console::KeyEvent{console::KeyEvent::Kind::break_key, 0}));
  EXPECT_EQ(console::wait_key(keys, m.frame),
            (console::KeyEvent{console::KeyEvent::Kind::character, 0x78}));
  m.redirect(true, false);
  m.streams.input = "\xfe";
  EXPECT_EQ(console::wait_key(keys, m.frame),
            (console::KeyEvent{console::KeyEvent::Kind::character, 0xFE}));
  // At the end of redirected input wait_key returns no event, whereas poll_key ends the run.
  EXPECT_EQ(console::wait_key(keys, m.frame), std::nullopt);
}

}  // namespace
