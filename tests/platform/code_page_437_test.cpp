/*
 * Checks the mapping between code page 437 bytes and Unicode characters in both directions. A list
 * of known pairs pins the values, a sweep over all 256 bytes shows that each one comes back from
 * its own character, and a last test covers characters that go only from Unicode to a byte, or to
 * no byte at all.
 */
#include "platform/code_page_437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace platform {
namespace {

struct Pair {
  std::uint8_t byte;
  char32_t unicode;
};

TEST(CodePage437, KnownBytesMapBothWays) {
  const Pair pairs[] = {
      {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665}, {0x0A, 0x25D9}, {0x10, 0x25BA},
      {0x1F, 0x25BC}, {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302},
      {0x80, 0x00C7}, {0x81, 0x00FC}, {0x9E, 0x20A7}, {0xA9, 0x2310}, {0xB0, 0x2591},
      {0xB1, 0x2592}, {0xB2, 0x2593}, {0xC5, 0x253C}, {0xDB, 0x2588}, {0xDC, 0x2584},
      {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xF9, 0x2219}, {0xFA, 0x00B7},
      {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& [byte, unicode] : pairs) {
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << int{byte});
    EXPECT_EQ(cp437_to_unicode(byte), unicode);
    EXPECT_EQ(unicode_to_cp437(unicode), std::optional<std::uint8_t>(byte));
  }
}

TEST(CodePage437, EveryByteRoundTripsAndNoTwoShareACharacter) {
  // The reverse lookup gives one byte per character, so all 256 can succeed only if no two share a
  // character.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), std::optional<std::uint8_t>(byte))
        << "byte " << b;
  }
}

TEST(CodePage437, ControlCodesMapToThemselvesAndForeignCharactersToNothing) {
  // 0x7F is reached from U+007F here and from U+2302 above, while the forward direction gives only
  // U+2302.
  const Pair controls[] = {{0x00, 0x00}, {0x08, 0x08}, {0x0D, 0x0D}, {0x1B, 0x1B}, {0x7F, 0x7F}};
  for (const auto& [byte, unicode] : controls) {
    EXPECT_EQ(unicode_to_cp437(unicode), std::optional<std::uint8_t>(byte)) << int{byte};
  }
  // 0x110000 is one past the last Unicode code point.
  const char32_t foreign[] = {0x20AC, 0x0100, 0x00C0, 0x03B2, 0xFFFD, 0x1F600, 0x110000};
  for (const char32_t c : foreign) {
    EXPECT_EQ(unicode_to_cp437(c), std::nullopt) << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace platform
