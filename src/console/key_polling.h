// The key source: the BIOS keyboard queue, or standard input when redirected.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/frame.h"

namespace console {

struct KeyEvent {
  enum class Kind : std::uint8_t { character, extended, break_key } kind = Kind::character;
  std::uint8_t code = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// A byte string result: the shared empty string, or one of the temporaries.
struct ByteString {
  std::uint8_t length = 0;
  std::array<std::uint8_t, 2> bytes{};
  std::int8_t temporary = -1;  // index of the temporary it occupies, -1 for none
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), length}; }
};

inline constexpr ByteString empty_string{};
inline constexpr int temporary_limit = 20;

struct KeySource {
  std::optional<KeyEvent> look_ahead;
  bool enhanced_keyboard = false;
  std::array<bool, temporary_limit> temporaries_in_use{};
};

// Start-up slot: decides the keyboard functions to use.
void check_keyboard(KeySource& keys, const platform::Pc& pc);

bool key_waiting(KeySource& keys, frame::Frame& frame);
// The next key; with redirected input, nothing at its end.
std::optional<KeyEvent> wait_key(KeySource& keys, frame::Frame& frame);
ByteString poll_key(KeySource& keys, frame::Frame& frame);

// Unsigned bytewise order, the shorter smaller; releases temporary arguments.
int compare_strings(KeySource& keys, const ByteString& a, const ByteString& b);
int compare_strings(KeySource& keys, const ByteString& a, std::string_view b);

// Classifies a BIOS keystroke; nothing for a discarded one.
std::optional<KeyEvent> classify_keystroke(platform::Keystroke keystroke, bool enhanced_keyboard);

}  // namespace console
