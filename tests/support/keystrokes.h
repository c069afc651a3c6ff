// How the tests show keystrokes: "61h/1Eh" (character code / scan code), so
// that a failing key map names the bytes that differ.
#pragma once

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace test_support {

inline std::string describe(const platform::Keystroke& k) {
  char text[16];
  std::snprintf(text, sizeof text, "%02Xh/%02Xh", k.character, k.scan);
  return text;
}

inline std::string describe(const std::optional<platform::Keystroke>& k) {
  return k ? describe(*k) : "nothing";
}

// Space-separated, "nothing" for none.
inline std::string describe(const std::vector<platform::Keystroke>& keys) {
  std::string out;
  for (const platform::Keystroke& k : keys) {
    // Appended in two steps: GCC 12's link-time optimiser misreads a
    // temporary built from a literal plus a string as an overflow.
    if (!out.empty()) out += ' ';
    out += describe(k);
  }
  return out.empty() ? "nothing" : out;
}

}  // namespace test_support

namespace platform {

// GoogleTest's printer for a Keystroke (and so for optionals and vectors of them).
inline void PrintTo(const Keystroke& k, std::ostream* os) {
  *os << test_support::describe(k);
}

}  // namespace platform
