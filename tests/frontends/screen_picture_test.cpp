/*
 * Follows the path from an emulated video adapter to a window frame: where the picture's 4:3 area
 * lies, which ARGB colour a picture pixel gets, and how the picture is stretched into that area.
 * The palette and text tests set a mode, change adapter state, render into a prefilled buffer and
 * read single pixels back. The scaling test leaves the adapter out and uses a picture whose pixels
 * encode their own coordinates, so the frame can be decoded back to source positions. Buffers hold
 * rows one after another, with the pitch counted in pixels, not bytes.
 */
#include "frontends/screen_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace frontends {
namespace {

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t light_grey = 0xFFAAAAAA;

// The buffer is sized from the adapter's current mode, so the mode must be set first, and pitch
// must be no less than the picture's width. The filler's top byte is 0x12 rather than 0xFF, so a
// word that was not drawn cannot pass for an opaque colour.
std::vector<std::uint32_t> rendered(const platform::VideoAdapter& video, int pitch) {
  const PictureSize size = picture_size(video);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch * size.height), 0x12345678);
  render_picture(video, pixels.data(), pitch);
  return pixels;
}

// The larger 4:3 area that fits is centred, with fractions dropped: 321x200 allows 200 * 4 / 3 =
// 266 columns, and the 55 spare ones leave 27 on the left. A 1x1 window still gets a one-pixel
// area, while an empty window gets an empty one.
TEST(WindowPicture, FourByThreeCentredInAnyWindow) {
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
  EXPECT_EQ(argb_colour(0x06), 0xFFAA5500u);  // brown
  EXPECT_EQ(argb_colour(0x3F), 0xFFFFFFFFu);

  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_graphics_mode);
  ASSERT_EQ(picture_size(video), (PictureSize{320, 200}));
  platform::write_pixel(video, 5, 7, 1);
  // The last pixel of the picture: with a pitch of 330 it lands at 199 * 330 + 319, so a renderer
  // that took the width for the pitch would miss it.
  platform::write_pixel(video, 319, 199, 15);
  const int pitch = 330;  // rows padded, as a locked texture may be
  auto pixels = rendered(video, pitch);
  EXPECT_EQ(pixels[7 * pitch + 5], 0xFF0000AAu);
  EXPECT_EQ(pixels[199 * pitch + 319], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[0], black);
  EXPECT_EQ(pixels[320], 0x12345678u) << "padding left alone";

  // The stored pixels stay as they were; only the palette changes. The second rendering must
  // therefore look colours up afresh instead of keeping those of the first.
  platform::set_palette_entry(video, 1, 0x3F);
  platform::set_palette_entry(video, 0, 0x04);
  pixels = rendered(video, pitch);
  EXPECT_EQ(pixels[7 * pitch + 5], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[0], 0xFFAA0000u);
}

TEST(WindowPicture, TextModesShowTheGridWithTheCursor) {
  platform::Font font;
  // One byte per glyph row, the high bit leftmost: 0x18 lights columns 3 and 4. The 0x81 in the
  // last row lights both edges, so a glyph shifted or cut by a pixel is noticed.
  font.glyphs['A'] = {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x00, 0x81};
  platform::VideoAdapter video;
  video.font = &font;
  platform::set_video_mode(video, platform::bios_text_mode);
  const PictureSize size = picture_size(video);
  ASSERT_EQ(size, (PictureSize{640, 200}));
  // Row 2, column 3 of an 80-column grid; with 8x8 cells its top left pixel is (24, 16), which the
  // loop below starts from.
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

  const struct {
    std::uint8_t mode, rows;
    PictureSize size;
  } sizes[] = {{0x01, 25, {320, 200}}, {0x03, 50, {640, 400}}, {0x07, 25, {640, 200}}};
  for (const auto& s : sizes) {
    platform::set_video_mode(video, s.mode, s.rows);
    EXPECT_EQ(picture_size(video), s.size) << int{s.mode};
  }
}

// Each picture pixel its own colour, so that the frame tells where each of
// its pixels came from.
constexpr std::uint32_t border = 0xFF00FF00u;
// Twelve bits for each coordinate, so both must stay below 4096: (5, 7) becomes 0xFF007005. The
// border colour would decode to (3840, 15), beyond the widest picture used here, so it cannot be
// mistaken for a picture pixel.
std::uint32_t marked(int x, int y) {
  return 0xFF000000u | static_cast<std::uint32_t>(y << 12 | x);
}

struct Scaled {
  int x, y;  // the picture pixel shown, or -1 for the border
};

// Windows too small to show every pixel (under 320×240) are left out.
TEST(WindowPicture, ScalesToSolidBlocksAtEverySize) {
  const struct {
    PictureSize picture;
    int width, height;
  } cases[] = {
      {{320, 200}, 960, 720},  {{320, 200}, 961, 721},   {{320, 200}, 1279, 1023},
      {{320, 200}, 333, 250},  {{320, 200}, 1280, 1024}, {{320, 200}, 517, 389},
      {{640, 200}, 1001, 683}, {{640, 400}, 642, 481},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width << "x" << c.picture.height << " in "
                                    << c.width << "x" << c.height);
    std::vector<std::uint32_t> source;
    for (int y = 0; y < c.picture.height; ++y)
      for (int x = 0; x < c.picture.width; ++x) source.push_back(marked(x, y));
    // Three spare words at the end of a row keep their filler only if the scaler steps by pitch
    // and writes no more than the width.
    const int pitch = c.width + 3;
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(pitch * c.height), 0x12345678u);
    const PictureArea area = picture_area(c.width, c.height);
    scale_picture({source.data(), c.picture.width, c.picture.height, c.picture.width},
                  {frame.data(), c.width, c.height, pitch}, area, border);

    std::vector<std::vector<Scaled>> shown(static_cast<std::size_t>(c.height));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const std::uint32_t v = frame[static_cast<std::size_t>(y * pitch + x)];
        const bool inside =
            x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
        if (!inside) {
          ASSERT_EQ(v, border) << "outside the area at " << x << "," << y;
          // Border pixels are stored too, so that shown can be indexed with frame coordinates.
          shown[y].push_back({-1, -1});
          continue;
        }
        ASSERT_NE(v, border) << x << "," << y;
        const Scaled p{static_cast<int>(v & 0xFFF), static_cast<int>((v >> 12) & 0xFFF)};
        ASSERT_LT(p.x, c.picture.width);
        ASSERT_LT(p.y, c.picture.height);
        shown[y].push_back(p);
      }
      EXPECT_EQ(frame[static_cast<std::size_t>(y * pitch + c.width)], 0x12345678u)
          << "padding left alone";
    }

    // Along a row the picture's columns follow one another, each a run of
    // whole pixels, every column shown; likewise down a column for its rows.
    std::set<int> widths, heights;
    // The middle row and column serve as the reference; the inner loops then hold the rest of the
    // area to them, which makes the blocks solid rectangles.
    const int mid_y = area.y + area.height / 2;
    const int mid_x = area.x + area.width / 2;
    int run = 0;
    for (int x = area.x; x < area.x + area.width; ++x) {
      const int column = shown[mid_y][x].x;
      // Starting from -1 forces the first column shown to be 0. With steps of at most one and the
      // last column checked after the loop, no column can be missing.
      const int before = x == area.x ? -1 : shown[mid_y][x - 1].x;
      ASSERT_TRUE(column == before || column == before + 1) << "column " << x;
      // A run is recorded when the next column begins, but not at the left edge, where it would
      // add a width of 0. The last run has no successor and is inserted after the loop.
      if (column != before && x != area.x) widths.insert(run), run = 0;
      ++run;
      for (int y = area.y; y < area.y + area.height; ++y)
        ASSERT_EQ(shown[y][x].x, column) << "a block's column at " << x << "," << y;
    }
    widths.insert(run);
    EXPECT_EQ(shown[mid_y][area.x + area.width - 1].x, c.picture.width - 1);
    run = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
      const int row = shown[y][mid_x].y;
      const int before = y == area.y ? -1 : shown[y - 1][mid_x].y;
      ASSERT_TRUE(row == before || row == before + 1) << "row " << y;
      if (row != before && y != area.y) heights.insert(run), run = 0;
      ++run;
      for (int x = area.x; x < area.x + area.width; ++x)
        ASSERT_EQ(shown[y][x].y, row) << "a block's row at " << x << "," << y;
    }
    heights.insert(run);
    EXPECT_EQ(shown[area.y + area.height - 1][mid_x].y, c.picture.height - 1);
    // Blocks may differ by one pixel at most: 200 rows over 720 pixels are 3.6 each, so heights of
    // 3 and 4 are right and 5 is not.
    EXPECT_LE(*widths.rbegin() - *widths.begin(), 1) << "block widths";
    EXPECT_LE(*heights.rbegin() - *heights.begin(), 1) << "block heights";
  }
}

// A 40x30 window is exactly 4:3, so the area covers the whole frame and there are no margins. The
// border seen here can only come from the empty picture, whose zero size must be handled without
// reading a source pixel.
TEST(WindowPicture, NoPictureYetIsAllBorder) {
  std::vector<std::uint32_t> frame(40 * 30, 0);
  scale_picture({}, {frame.data(), 40, 30, 40}, picture_area(40, 30), border);
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::uint32_t v) { return v == border; }));
}

}  // namespace
}  // namespace frontends
