/*
 * Checks how the emulated video adapter becomes ARGB pixels and where the picture sits in a
 * window, with no window or SDL call. Tests set up a VideoAdapter through the platform functions
 * or by writing its fields, draw it with rendered() and look at single pixels. Every draw starts
 * from a new buffer, so it shows the adapter's state at that moment.
 */
#include "frontends/window/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace frontends {
namespace {

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t light_grey = 0xFFAAAAAA;

// The pitch counts pixels, not bytes, and must be at least the picture's width. The filler is a
// colour no test expects from drawing, so a pixel left untouched can be told from a black one.
std::vector<std::uint32_t> rendered(const platform::VideoAdapter& video, int pitch) {
  const PictureSize size = picture_size(video);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch * size.height), 0x12345678);
  render_picture(video, pixels.data(), pitch);
  return pixels;
}

TEST(WindowPicture, FourByThreeCentredInAnyWindow) {
  // The tighter side sets the size and divisions round down: 321 by 200 gives 200 * 4 / 3 = 266
  // wide, with (321 - 266) / 2 = 27 to its left. An empty window gives an empty area.
  const struct {
    int width, height;
    PictureArea area;
  } cases[] = {
      {960, 720, {0, 0, 960, 720}},  {1200, 720, {120, 0, 960, 720}},
      {960, 900, {0, 90, 960, 720}}, {1920, 1080, {240, 0, 1440, 1080}},
      {321, 200, {27, 0, 266, 200}}, {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(picture_area(c.width, c.height), c.area) << c.width << "x" << c.height;
  }
}

TEST(WindowPicture, ColoursComeFromThePaletteAsItStands) {
  EXPECT_EQ(argb_colour(0x00), 0xFF000000u);
  EXPECT_EQ(argb_colour(0x01), 0xFF0000AAu);
  // Red and green bits alone would make dark yellow, 0xFFAAAA00; green is halved, as CGA colour
  // monitors did.
  EXPECT_EQ(argb_colour(0x06), 0xFFAA5500u);  // brown
  EXPECT_EQ(argb_colour(0x3F), 0xFFFFFFFFu);

  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_graphics_mode);
  ASSERT_EQ(picture_size(video), (PictureSize{320, 200}));
  platform::write_pixel(video, 5, 7, 1);
  platform::write_pixel(video, 319, 199, 15);
  const int pitch = 330;  // rows padded, as a locked texture may be
  auto pixels = rendered(video, pitch);
  EXPECT_EQ(pixels[7 * pitch + 5], 0xFF0000AAu);
  EXPECT_EQ(pixels[199 * pitch + 319], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[0], black);
  EXPECT_EQ(pixels[320], 0x12345678u) << "padding left alone";

  // Only the palette changes, so the same stored pixels must come out in new colours, the
  // background's index 0 included.
  platform::set_palette_entry(video, 1, 0x3F);
  platform::set_palette_entry(video, 0, 0x04);
  pixels = rendered(video, pitch);
  EXPECT_EQ(pixels[7 * pitch + 5], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[0], 0xFFAA0000u);
}

TEST(WindowPicture, TextModesShowTheGridWithTheCursor) {
  platform::Font font;
  font.glyphs['A'] = {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x00, 0x81};
  platform::VideoAdapter video;
  video.font = &font;
  platform::set_video_mode(video, platform::bios_text_mode);
  const PictureSize size = picture_size(video);
  ASSERT_EQ(size, (PictureSize{640, 200}));
  // Row 2, column 3 of an 80-column grid; with cells of 8 by 8 its top left pixel is (24, 16).
  video.text[2 * 80 + 3].character = 'A';
  video.text[2 * 80 + 3].attribute = 0x1E;  // shown light grey on black all the same
  platform::set_cursor_position(video, {24, 79});
  video.cursor_start = 6;
  video.cursor_end = 7;

  const auto pixels = rendered(video, size.width);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool set = (font.glyphs['A'][y] & (0x80 >> x)) != 0;
      EXPECT_EQ(pixels[(16 + y) * 640 + 24 + x], set ? light_grey : black) << x << "," << y;
    }
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(pixels[(192 + y) * 640 + 636], y >= 6 ? light_grey : black) << "cursor row " << y;

  video.cursor_hidden = true;
  EXPECT_EQ(rendered(video, size.width)[199 * 640 + 636], black);

  // Eight pixels a cell each way: 40 columns give 320, and 50 rows give 400.
  const struct {
    std::uint8_t mode, rows;
    PictureSize size;
  } sizes[] = {{0x01, 25, {320, 200}}, {0x03, 50, {640, 400}}, {0x07, 25, {640, 200}}};
  for (const auto& s : sizes) {
    platform::set_video_mode(video, s.mode, s.rows);
    EXPECT_EQ(picture_size(video), s.size) << int{s.mode};
  }
}

}  // namespace
}  // namespace frontends
