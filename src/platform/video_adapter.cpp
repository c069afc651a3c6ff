/*
 * Carries out mode changes, palette loads, glyph drawing, scrolling and teletype output on a
 * VideoAdapter that the caller owns. The current mode decides whether text goes to the pixel
 * surface or the character grid, so a mode is selected before anything is drawn. Teletype output
 * builds on the glyph and scroll functions. Changes to what is shown raise generation, by which a
 * front end can tell that it must redraw.
 */
#include "platform/video_adapter.h"

#include <algorithm>
#include <cstring>

#include "platform/pacing.h"

namespace platform {

namespace {

constexpr int cell = 8;

void clear_text(VideoAdapter& video) {
  video.text.fill(TextCell{});
}

}  // namespace

bool in_graphics_mode(const VideoAdapter& video) {
  return video.bios_mode >= 0x04 && video.bios_mode != 0x07;
}

// Palette and border return to their defaults, so a caller's own palette must be loaded after this
// call. Only the surface of the new mode is cleared, and rows is ignored for the graphics mode.
void set_video_mode(VideoAdapter& video, std::uint8_t bios_mode, std::uint8_t rows) {
  video.bios_mode = bios_mode;
  video.page = 0;
  video.cursor = {};
  if (bios_mode == bios_graphics_mode) {
    video.columns = 40;
    video.rows = 25;
    video.pixels.fill(0);
    video.cursor_hidden = true;
  } else {
    video.columns = (bios_mode <= 1) ? 40 : 80;
    video.rows = rows;
    clear_text(video);
    video.cursor_hidden = false;
  }
  video.palette = default_palette;
  video.border = 0;
  ++video.generation;
}

void load_palette(VideoAdapter& video, const std::array<std::uint8_t, 16>& palette,
                  std::uint8_t border) {
  for (std::size_t i = 0; i < palette.size(); ++i) video.palette[i] = palette[i] & 0x3F;
  video.border = border & 0x3F;
  ++video.generation;
}

void set_palette_entry(VideoAdapter& video, std::uint8_t index, std::uint8_t value) {
  video.palette[index & 0x0F] = value & 0x3F;
  ++video.generation;
}

void after_pixel_write(VideoAdapter& video, int x, int y, std::uint8_t colour) {
  if (video.pixel_log != nullptr) video.pixel_log->push_back({x, y, colour});
  if (video.pacing != nullptr) pace_point(*video.pacing);
}

void draw_glyph(VideoAdapter& video, int row, int column, std::uint8_t character,
                std::uint8_t colour, bool exclusive_or) {
  // The surface holds 25 rows of 40 cells; a position outside it draws nothing and leaves
  // generation alone.
  if (row < 0 || row >= surface_height / cell || column < 0 || column >= surface_width / cell)
    return;
  static constexpr std::array<std::uint8_t, 8> blank{};
  // Without a font the glyph is blank: a replacing draw clears the cell, an XOR draw changes no
  // pixel.
  const auto& glyph = video.font ? video.font->glyphs[character] : blank;
  for (int y = 0; y < cell; ++y) {
    std::uint8_t* line =
        &video.pixels[static_cast<std::size_t>((row * cell + y) * surface_width + column * cell)];
    const std::uint8_t bits = glyph[static_cast<std::size_t>(y)];
    for (int x = 0; x < cell; ++x) {
      const bool set = (bits & (0x80u >> x)) != 0;
      if (exclusive_or) {
        // Drawing the same glyph twice restores the pixels: 0x0A with colour 0x0F becomes 0x05,
        // then 0x0A again.
        if (set) line[x] = (line[x] ^ colour) & 0x0F;
      } else {
        line[x] = set ? (colour & 0x0F) : 0;
      }
    }
  }
  ++video.generation;
}

void scroll_text_rows_up(VideoAdapter& video, int first_row, int last_row, std::uint8_t fill) {
  if (first_row > last_row) return;
  if (in_graphics_mode(video)) {
    auto row_start = [&](int row) {
      return video.pixels.begin() + static_cast<std::ptrdiff_t>(row * cell * surface_width);
    };
    // The ranges overlap; copying front to back towards lower addresses reads each row before it
    // is overwritten. With first_row equal to last_row nothing is copied and the row is only
    // blanked.
    std::copy(row_start(first_row + 1), row_start(last_row + 1), row_start(first_row));
    std::fill(row_start(last_row), row_start(last_row + 1), fill);
  } else {
    // Rows are packed by the current column count: row 2 starts at cell 160 with 80 columns, at
    // cell 80 with 40.
    auto row_start = [&](int row) {
      return video.text.begin() + static_cast<std::ptrdiff_t>(row * video.columns);
    };
    std::copy(row_start(first_row + 1), row_start(last_row + 1), row_start(first_row));
    std::fill(row_start(last_row), row_start(last_row + 1), TextCell{' ', fill});
  }
  ++video.generation;
}

void teletype(VideoAdapter& video, std::uint8_t byte, std::uint8_t graphics_colour) {
  auto& cur = video.cursor;
  auto line_feed = [&] {
    if (cur.row + 1 >= video.rows) {
      scroll_text_rows_up(video, 0, video.rows - 1, in_graphics_mode(video) ? 0 : 0x07);
    } else {
      ++cur.row;
    }
  };
  switch (byte) {
    case 7:
      // Returns before generation is raised, as nothing on the screen changes.
      return;
    case 8:
      if (cur.column > 0) --cur.column;
      break;
    case 10:
      line_feed();
      break;
    case 13:
      cur.column = 0;
      break;
    default:
      if (in_graphics_mode(video)) {
        draw_glyph(video, cur.row, cur.column, byte, graphics_colour, false);
      } else {
        // The cell keeps its attribute; only the character is replaced.
        video.text[static_cast<std::size_t>(cur.row * video.columns + cur.column)].character = byte;
      }
      // Wraps as soon as the last column is filled, so on an 80×25 screen a character at row 24,
      // column 79 scrolls at once.
      if (++cur.column >= video.columns) {
        cur.column = 0;
        line_feed();
      }
  }
  ++video.generation;
}

void set_cursor_position(VideoAdapter& video, CursorPosition position) {
  video.cursor = position;
  ++video.generation;
}

// Bits 2, 1 and 0 switch red, green and blue, and bit 4 adds 0x55 to all three: 0x14 gives FF 55
// 55. Bits 3 and 5 have no effect.
Rgb rgbi_colour(std::uint8_t value) {
  const bool intensity = (value & 0x10) != 0;
  auto level = [&](bool on) -> std::uint8_t {
    return static_cast<std::uint8_t>((on ? 0xAA : 0x00) + (intensity ? 0x55 : 0x00));
  };
  Rgb c{level(value & 0x04), level(value & 0x02), level(value & 0x01)};
  // Brown: the 200-line monitor halves green for plain red-green.
  if ((value & 0x17) == 0x06) c.g = 0x55;
  return c;
}

}  // namespace platform
