/*
 * Checks how a video adapter's screen becomes 32-bit ARGB pixels and how such a picture is then
 * scaled into a frame. The first tests set up an adapter through modes, palette entries, pixels
 * and text cells, and compare the output of rendered() with known colours. The later ones bypass
 * the adapter and give scale_true_colour made-up pictures, whose pixels tell where they came from.
 * Buffers that have padding are filled beforehand with a marker value, so that writes beyond a
 * row's width show up.
 */
#include "frontends/true_colour_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace frontends {
namespace {

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t light_grey = 0xFFAAAAAA;

// Pitch counts pixels, not bytes, and must be at least the picture's width. The marker fill lets
// callers see which pixels were left unwritten.
std::vector<std::uint32_t> rendered(const platform::VideoAdapter& video, int pitch) {
  const PictureSize size = true_colour_size(video);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch * size.height), 0x12345678);
  render_true_colour(video, pixels.data(), pitch);
  return pixels;
}

TEST(TrueColourScreen, ColoursComeFromThePaletteAsItStands) {
  EXPECT_EQ(argb_colour(0x00), 0xFF000000u);
  EXPECT_EQ(argb_colour(0x01), 0xFF0000AAu);
  // Red and green together, but with green at 0x55 instead of 0xAA, which gives brown rather than
  // dark yellow.
  EXPECT_EQ(argb_colour(0x06), 0xFFAA5500u);  // brown
  EXPECT_EQ(argb_colour(0x3F), 0xFFFFFFFFu);

  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_graphics_mode);
  ASSERT_EQ(true_colour_size(video), (PictureSize{320, 200}));
  platform::write_pixel(video, 5, 7, 1);
  // The last pixel of the picture, which a wrong pitch or a loop ending early would miss.
  platform::write_pixel(video, 319, 199, 15);
  const int pitch = 330;  // rows padded, as a locked texture may be
  auto pixels = rendered(video, pitch);
  EXPECT_EQ(pixels[7 * pitch + 5], 0xFF0000AAu);
  EXPECT_EQ(pixels[199 * pitch + 319], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[0], black);
  EXPECT_EQ(pixels[320], 0x12345678u) << "padding left alone";

  // Only the palette changes here and no pixel is written again: the pixel of index 1 turns white
  // and the background of index 0 turns red, so colours must be looked up at each rendering.
  platform::set_palette_entry(video, 1, 0x3F);
  platform::set_palette_entry(video, 0, 0x04);
  pixels = rendered(video, pitch);
  EXPECT_EQ(pixels[7 * pitch + 5], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[0], 0xFFAA0000u);
}

TEST(TrueColourScreen, TextModesShowTheGridWithTheCursor) {
  platform::Font font;
  // One byte per row, top bit leftmost: 0x18 sets columns 3 and 4. The last row, 0x81, sets both
  // edges, so a shift by one column is noticed.
  font.glyphs['A'] = {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x00, 0x81};
  platform::VideoAdapter video;
  // The adapter keeps a pointer, so the font must outlive it.
  video.font = &font;
  platform::set_video_mode(video, platform::bios_text_mode);
  const PictureSize size = true_colour_size(video);
  ASSERT_EQ(size, (PictureSize{640, 200}));
  video.text[2 * 80 + 3].character = 'A';
  video.text[2 * 80 + 3].attribute = 0x1E;  // shown light grey on black all the same
  platform::set_cursor_position(video, {24, 79});
  video.cursor_start = 6;
  video.cursor_end = 7;

  const auto pixels = rendered(video, size.width);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool set = (font.glyphs['A'][y] & (0x80 >> x)) != 0;
      // Cells are 8 by 8 pixels, so row 2, column 3 starts at y 16, x 24.
      EXPECT_EQ(pixels[(16 + y) * 640 + 24 + x], set ? light_grey : black) << x << "," << y;
    }
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(pixels[(192 + y) * 640 + 636], y >= 6 ? light_grey : black) << "cursor row " << y;

  video.cursor_hidden = true;
  EXPECT_EQ(rendered(video, size.width)[199 * 640 + 636], black);

  // Height follows the rows: 25 rows of 8 pixels give 200, and 50 give 400.
  const struct {
    std::uint8_t mode, rows;
    PictureSize size;
  } sizes[] = {{0x01, 25, {320, 200}}, {0x03, 50, {640, 400}}, {0x07, 25, {640, 200}}};
  for (const auto& s : sizes) {
    platform::set_video_mode(video, s.mode, s.rows);
    EXPECT_EQ(true_colour_size(video), s.size) << int{s.mode};
  }
}

// Each picture pixel its own colour, so that the frame tells where each of
// its pixels came from.
constexpr std::uint32_t border = 0xFF00FF00u;
// x takes the low 12 bits and y those above, so each pixel is distinct while x stays below 4096.
// The border would decode to x 3840, y 15, which lies outside these pictures.
std::uint32_t marked(int x, int y) {
  return 0xFF000000u | static_cast<std::uint32_t>(y << 12 | x);
}

// Every frame pixel: the picture pixel under its centre inside the area
// (shown_pixel), the border outside it, and the rows' padding left alone.
TEST(TrueColourScreen, EachFramePixelShowsThePicturePixelUnderItsCentre) {
  // Sizes such as 961x721 are not whole multiples of the picture, so rounding at pixel edges
  // matters.
  const struct {
    PictureSize picture;
    int width, height;
    Scale scale;
  } cases[] = {
      {{320, 200}, 960, 720, Scale::fill},      {{320, 200}, 961, 721, Scale::fill},
      {{320, 200}, 1279, 1023, Scale::fill},    {{320, 200}, 333, 250, Scale::fill},
      {{320, 200}, 517, 389, Scale::fill},      {{320, 200}, 1000, 700, Scale::integer},
      {{640, 200}, 1001, 683, Scale::fill},     {{640, 400}, 642, 481, Scale::fill},
      {{640, 200}, 1300, 1000, Scale::integer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width << "x" << c.picture.height << " in "
                                    << c.width << "x" << c.height);
    std::vector<std::uint32_t> source;
    for (int y = 0; y < c.picture.height; ++y)
      for (int x = 0; x < c.picture.width; ++x) source.push_back(marked(x, y));
    const int pitch = c.width + 3;
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(pitch * c.height), 0x12345678u);
    const PictureArea area = fit_picture(c.width, c.height, c.scale, c.picture.width);
    scale_true_colour({source.data(), c.picture.width, c.picture.height, c.picture.width},
                      {frame.data(), c.width, c.height, pitch}, area, border);
    for (int y = 0; y < c.height; ++y) {
      // The offset is taken from the area's corner; a negative result means the frame pixel lies
      // outside the area, and one such axis is enough to make it border.
      const int sy = shown_pixel(y - area.y, area.height, c.picture.height);
      for (int x = 0; x < c.width; ++x) {
        const int sx = shown_pixel(x - area.x, area.width, c.picture.width);
        const std::uint32_t want = sx < 0 || sy < 0 ? border : marked(sx, sy);
        ASSERT_EQ(frame[static_cast<std::size_t>(y * pitch + x)], want) << x << "," << y;
      }
      ASSERT_EQ(frame[static_cast<std::size_t>(y * pitch + c.width)], 0x12345678u)
          << "padding left alone";
    }
  }
}

// The area starts 20 pixels left of the frame and runs past its right and bottom edges, so only
// the ten rows above it are border. The source has one colour throughout: this checks the
// clipping, not which pixel is picked.
TEST(TrueColourScreen, AFrameSmallerThanItsAreaIsCut) {
  std::vector<std::uint32_t> source(320 * 200, marked(1, 2));
  std::vector<std::uint32_t> frame(100 * 50, 0);
  scale_true_colour({source.data(), 320, 200, 320}, {frame.data(), 100, 50, 100},
                    {-20, 10, 960, 720}, border);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(frame[static_cast<std::size_t>(y * 100 + x)], y < 10 ? border : marked(1, 2))
          << x << "," << y;
}

TEST(TrueColourScreen, NoPictureYetIsAllBorder) {
  // Zero differs from the border colour, so a pixel left unwritten fails the check.
  std::vector<std::uint32_t> frame(40 * 30, 0);
  scale_true_colour({}, {frame.data(), 40, 30, 40}, fit_picture(40, 30), border);
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::uint32_t v) { return v == border; }));
}

}  // namespace
}  // namespace frontends
