/*
 * Holds pasted UTF-8 text and turns it into keystrokes as the keyboard queue drains. Text is
 * appended by add, and each feed decodes from the saved position until the queue is full enough or
 * the text runs out. Line ends become Enter, and characters that type no key are dropped.
 */
#include "frontends/paste_buffer.h"

#include "frontends/pc_keyboard_map.h"

namespace frontends {

namespace {
constexpr char32_t replacement = 0xFFFD;
}

// The position must be inside the text, as its first byte is read unchecked. C3 A9 gives 3 << 6 |
// 29h = E9h and moves two bytes on.
char32_t next_utf8_character(std::string_view text, std::size_t& position) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(position);
  int length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++position;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    ++position;
    return replacement;
  }
  if (position + static_cast<std::size_t>(length) > text.size()) {
    ++position;
    return replacement;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(position + static_cast<std::size_t>(i));
    // Skipping just the lead byte keeps what follows: E2 41 gives U+FFFD, then 'A'.
    if ((next & 0xC0) != 0x80) {
      ++position;
      return replacement;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  static constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by sequence length: E0 80 80 decodes to 0, below the 800h that three
  // bytes must reach.
  if (c < smallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++position;
    return replacement;
  }
  position += static_cast<std::size_t>(length);
  return c;
}

bool types_as_key(char32_t c) {
  if (c == '\r' || c == '\n' || c == '\t') return true;
  if (c < 0x20 || c == 0x7F) return false;
  return map_text_character(c).has_value();
}

void PasteBuffer::add(std::string_view utf8) {
  if (empty()) {
    text_.clear();
    position_ = 0;
  }
  text_.append(utf8);
}

void PasteBuffer::feed(platform::Keyboard& keyboard) {
  const platform::Keystroke enter = *map_key_press({HostKey::enter, {}, false});
  while (keyboard.queue.size() < queue_depth && !empty()) {
    const char32_t c = next_utf8_character(text_, position_);
    const bool was_after_cr = after_cr_;
    // Kept between feeds, so a CR LF split across two of them still types one Enter.
    after_cr_ = c == '\r';
    if (c == '\r' || (c == '\n' && !was_after_cr)) {
      platform::push_keystroke(keyboard, enter);
      continue;
    }
    if (c == '\n' || !types_as_key(c)) continue;  // the LF of a CR LF, or no key
    if (const auto keystroke = map_text_character(c))
      platform::push_keystroke(keyboard, *keystroke);
  }
  if (empty()) {
    text_.clear();
    text_.shrink_to_fit();
    position_ = 0;
  }
}

}  // namespace frontends
