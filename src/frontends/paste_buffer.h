// Pasted text typed into the keyboard queue a few keys at a time, as the
// program reads them, so that a huge paste neither floods the queue nor stalls
// the window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace frontends {

// The character starting at position, which moves past it; U+FFFD for a
// malformed sequence, of which one byte is skipped.
char32_t next_utf8_character(std::string_view text, std::size_t& position);

// Whether feed types the character as a key: line ends as Enter, Tab, and
// what the PC's character set holds; other control characters would act as
// keys (Esc, Backspace), not text, and are left out.
bool types_as_key(char32_t c);

class PasteBuffer {
 public:
  // Keystrokes the queue is topped up to on each feed.
  static constexpr std::size_t queue_depth = 16;

  void add(std::string_view utf8);
  // Converts and queues text until the queue holds queue_depth keystrokes.
  void feed(platform::Keyboard& keyboard);
  bool empty() const { return position_ >= text_.size(); }

 private:
  std::string text_;
  std::size_t position_ = 0;
  bool after_cr_ = false;  // a LF right after CR is part of the same line end
};

}  // namespace frontends
