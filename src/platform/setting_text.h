// A setting's value as it may appear in a one-line message: whatever the
// environment holds, never a control sequence for the terminal, never a page
// of text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Longest quoted value, in characters, before it is cut with "…".
inline constexpr std::size_t setting_text_limit = 200;

// The value with control characters (C0, DEL, C1, the bidirectional
// overrides and line separators) and bytes that are not UTF-8 written as
// \xHH or \uHHHH, cut to setting_text_limit characters.
std::string setting_text(std::string_view value);

}  // namespace platform
