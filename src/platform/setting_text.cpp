/*
 * Turns a raw value into text for a one-line message. The value is walked from the front: each
 * step decodes one UTF-8 character or, failing that, takes one byte, renders it as it stands or as
 * a hexadecimal escape, and appends it if it still fits. No state is kept between calls.
 */
#include "platform/setting_text.h"

#include <cstdint>

namespace platform {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// One character of the value: its code point, or a stray byte (-1).
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Reads the first byte before any length check, so at must be below s.size(). A failure always has
// length 1, so decoding resumes at the next byte: E2 82 41 gives two stray bytes, then "A".
Decoded decode_utf8(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[at + i]); };
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, least = 0x10000;
  } else {
    return {0, 1, false};
  }
  if (at + length > s.size()) return {0, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 1, false};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms fail on least (E0 80 80 decodes to 0, below 0x800).
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 1, false};
  return {cp, length, true};
}

// Characters a terminal acts on rather than shows, or that reorder or break
// the line around them.
bool must_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string escaped(char32_t value, bool as_byte) {
  std::string out = as_byte || value < 0x80 ? "\\x" : "\\u";
  for (int shift = out[1] == 'x' ? 4 : 12; shift >= 0; shift -= 4)
    out.push_back(hex_digits[(value >> shift) & 0xF]);
  return out;
}

}  // namespace

std::string setting_text(std::string_view value) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < value.size();) {
    const Decoded d = decode_utf8(value, at);
    std::string piece;
    if (!d.valid) {
      piece = escaped(static_cast<std::uint8_t>(value[at]), true);
    } else if (must_escape(d.code_point)) {
      piece = escaped(d.code_point, false);
    } else {
      piece = std::string(value.substr(at, d.length));
    }
    // An escape counts as the characters it shows.
    const std::size_t width = piece.front() == '\\' && piece.size() > 1 ? piece.size() : 1;
    // Tested before appending, so an escape is never split: at 198 characters a four-wide \x1B is
    // dropped for the "…".
    if (characters + width > setting_text_limit) {
      out += "…";
      return out;
    }
    out += piece;
    characters += width;
    at += d.length;
  }
  return out;
}

}  // namespace platform
