// The PC's character set: what each of the 256 bytes looks like, in Unicode.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The glyph a PC shows for the byte: 01h-1Fh and 7Fh are the graphic symbols
// (01h is U+263A, 7Fh is U+2302); 00h gives U+0000.
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte that shows c. Control characters below 20h map to themselves,
// since keyboards produce them; characters the set lacks give nullopt.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

}  // namespace platform
