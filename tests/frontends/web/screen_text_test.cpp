// The screen's text as the page's screen-reader copy has it, read from the
// character grid in text modes and from the pixels in the graphics mode.
#include "frontends/web/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every glyph its own pattern, none the inverse of another (their last row is
// blank); space blank, 219 and 220 the full and the lower half block.
platform::Font test_font() {
  platform::Font font;
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<std::uint8_t>(c);
    font.glyphs[static_cast<std::size_t>(c)] = {
        b, static_cast<std::uint8_t>(b ^ 0x55), 0x81, 0x42, 0x24, 0x18, b, 0x00};
  }
  font.glyphs[' '] = {};
  font.glyphs[219] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  font.glyphs[220] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  return font;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out(1);
  for (const char c : text) {
    if (c == '\n') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(ScreenText, GraphicsCellsReadBackThroughTheFont) {
  const platform::Font font = test_font();
  platform::VideoAdapter video;
  video.font = &font;
  platform::set_video_mode(video, platform::bios_graphics_mode);
  auto put = [&](int row, int column, const char* text, std::uint8_t colour = 15) {
    for (; *text != '\0'; ++text, ++column)
      platform::draw_glyph(video, row, column, static_cast<std::uint8_t>(*text), colour, false);
  };
  put(0, 0, "? 14");
  platform::draw_glyph(video, 0, 4, 220, 15, true);  // the insert cursor past the end
  put(1, 0, "AB");
  platform::draw_glyph(video, 1, 1, 219, 15, true);  // the cursor over B
  put(2, 0, "x y", 2);
  platform::write_pixel(video, 17, 17, 5);  // the figure over y
  put(3, 0, "\x82t\xE9");
  put(24, 36, "END ");
  const auto rows = lines(frontends::screen_text(video));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "? 14");
  EXPECT_EQ(rows[1], "AB");
  EXPECT_EQ(rows[2], "x");
  EXPECT_EQ(rows[3], "\u00e9t\u0398");
  EXPECT_EQ(rows[4], "");
  EXPECT_EQ(rows[24], std::string(36, ' ') + "END");
}

TEST(ScreenText, TextModesGiveTheirCharacters) {
  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_text_mode);
  video.text[0].character = 'O';
  video.text[1].character = 'K';
  video.text[80 * 2 + 3].character = 0x01;
  const auto rows = lines(frontends::screen_text(video));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "OK");
  EXPECT_EQ(rows[2], "   \u263a");
}

TEST(ScreenText, WithoutAFontTheGraphicsModeReadsBlank) {
  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_graphics_mode);
  platform::write_pixel(video, 0, 0, 15);
  EXPECT_EQ(frontends::screen_text(video), std::string(24, '\n'));
}

}  // namespace
