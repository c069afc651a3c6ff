/*
 * Checks how pasted UTF-8 text turns into keystrokes, each a character code with a scan code. A
 * test adds text to a PasteBuffer, and type_out plays the reading program: it feeds the keyboard
 * queue, collects the keys and empties the queue until the paste is used up. The buffer carries
 * state from one paste to the next, which matters for a line end cut in two.
 */
#include "frontends/paste_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/keystrokes.h"

namespace frontends {
namespace {

using test_support::describe;

using platform::Keystroke;

constexpr Keystroke enter{0x0D, 0x1C};

// Feeds as a program reading every key would, until the paste is used up.
std::vector<Keystroke> type_out(PasteBuffer& paste, std::size_t* deepest = nullptr) {
  platform::Keyboard keyboard;
  std::vector<Keystroke> typed;
  while (!paste.empty()) {
    paste.feed(keyboard);
    if (deepest != nullptr) *deepest = std::max(*deepest, keyboard.queue.size());
    typed.insert(typed.end(), keyboard.queue.begin(), keyboard.queue.end());
    // feed only tops the queue up to queue_depth, so without this clearing a long paste would stop
    // moving and the loop would not end.
    keyboard.queue.clear();
  }
  return typed;
}

TEST(PasteBuffer, TextBecomesTypedKeys) {
  // In the malformed case C3 lacks its second byte, C0 AF is an overlong form, ED A0 80 encodes a
  // surrogate and E2 82 breaks off at the end. The letters between them must survive.
  const struct {
    const char* name;
    std::string text;
    std::vector<Keystroke> expected;
  } cases[] = {
      {"CR LF is one Enter",
       "14\r\n28",
       {{'1', 0x02}, {'4', 0x05}, enter, {'2', 0x03}, {'8', 0x09}}},
      {"LF alone is Enter", "1\n\n2", {{'1', 0x02}, enter, enter, {'2', 0x03}}},
      {"CR alone is Enter", "1\r\r\n", {{'1', 0x02}, enter, enter}},
      {"characters CP437 lacks are dropped", "a\u20AC\u4E2Db", {{'a', 0x1E}, {'b', 0x30}}},
      {"accented and box characters", "\u00E9\u2500", {{0x82, 0x00}, {0xC4, 0x00}}},
      {"control characters other than Tab are dropped",
       "\x1B\x08\x7F\t.",
       {{0x09, 0x0F}, {'.', 0x34}}},
      {"malformed UTF-8 is dropped",
       "\xFF"
       "a\xC3"
       "b\xC0\xAF"
       "c\xED\xA0\x80"
       "d\xE2\x82",
       {{'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}, {'d', 0x20}}},
  };
  for (const auto& c : cases) {
    PasteBuffer paste;
    paste.add(c.text);
    EXPECT_EQ(describe(type_out(paste)), describe(c.expected)) << c.name;
  }
}

// The page says which pasted characters were left out by this test.
TEST(PasteBuffer, WhatTypesAsAKeyIsWhatFeedTypes) {
  const struct {
    char32_t c;
    const char* utf8;
  } cases[] = {
      {U'a', "a"},           {U'\u00E9', "\u00E9"}, {U'\u2500', "\u2500"},
      {U'\t', "\t"},         {U'\r', "\r"},         {U'\x1B', "\x1B"},
      {U'\b', "\b"},         {U'\x7F', "\x7F"},     {U'\x01', "\x01"},
      {U'\u20AC', "\u20AC"}, {U'\u4E2D', "\u4E2D"}, {U'\U0001F600', "\U0001F600"},
  };
  for (const auto& c : cases) {
    PasteBuffer paste;
    paste.add(c.utf8);
    // Each text is a single character, so it gives one key or none.
    EXPECT_EQ(type_out(paste).size() == 1, frontends::types_as_key(c.c)) << c.utf8;
  }
}

TEST(PasteBuffer, ALineEndSplitBetweenPastesIsOneEnter) {
  PasteBuffer paste;
  // The CR types Enter at once. The buffer must remember it even after running empty, so that the
  // LF opening the next paste adds no second Enter.
  paste.add("7\r");
  auto typed = type_out(paste);
  paste.add("\n8");
  const auto more = type_out(paste);
  typed.insert(typed.end(), more.begin(), more.end());
  EXPECT_EQ(describe(typed), describe({{'7', 0x08}, enter, {'8', 0x09}}));
}

TEST(PasteBuffer, AHugePasteIsFedInBoundedChunks) {
  const std::size_t lines = 1 << 17;  // a megabyte of "1428 é\r\n"
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "1428 \u00E9\r\n";
  PasteBuffer paste;
  paste.add(text);

  platform::Keyboard keyboard;
  // Ten keys already wait, so the first feed may add only queue_depth - 10.
  keyboard.queue.assign(10, Keystroke{'x', 0x2D});
  paste.feed(keyboard);
  EXPECT_EQ(keyboard.queue.size(), PasteBuffer::queue_depth) << "topped up, not flooded";
  paste.feed(keyboard);
  EXPECT_EQ(keyboard.queue.size(), PasteBuffer::queue_depth) << "a full queue takes no more";

  std::vector<Keystroke> typed(keyboard.queue.begin() + 10, keyboard.queue.end());
  std::size_t deepest = 0;
  const auto rest = type_out(paste, &deepest);
  typed.insert(typed.end(), rest.begin(), rest.end());
  EXPECT_LE(deepest, PasteBuffer::queue_depth);
  // Seven keys a line: four digits, a blank, the accented letter and one Enter for CR LF, so
  // 131072 lines give 917504.
  ASSERT_EQ(typed.size(), lines * 7);
  const std::vector<Keystroke> line = {{'1', 0x02}, {'4', 0x05},  {'2', 0x03}, {'8', 0x09},
                                       {' ', 0x39}, {0x82, 0x00}, enter};
  for (std::size_t i = 0; i < typed.size(); ++i)
    ASSERT_EQ(typed[i], line[i % line.size()]) << "key " << i;
}

}  // namespace
}  // namespace frontends
