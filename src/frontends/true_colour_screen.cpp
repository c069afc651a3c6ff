/*
 * Turns the video adapter's state into 32-bit pixels and fits such a picture into a larger or
 * smaller frame. Rendering branches on the adapter's mode: palette indices are looked up pixel by
 * pixel, while text cells are drawn from the font with the cursor laid over them. The size
 * function branches on the same test, so a caller sizes its buffer with it first, and again after
 * a mode change. Scaling works on finished pixels and needs no adapter. Nothing is kept between
 * calls.
 */
#include "frontends/true_colour_screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace frontends {

namespace {

constexpr int cell = 8;
constexpr std::uint8_t light_grey = 0x07;
constexpr std::uint8_t black = 0x00;

void render_graphics(const platform::VideoAdapter& video, std::uint32_t* pixels, int pitch) {
  // Converted once per call, so a palette change recolours the whole picture at the next render.
  // The source rows are packed without gaps; only the destination steps by pitch.
  std::array<std::uint32_t, 16> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = argb_colour(video.palette[i]);
  const std::uint8_t* source = video.pixels.data();
  for (int y = 0; y < platform::surface_height; ++y) {
    std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < platform::surface_width; ++x) row[x] = colours[*source++ & 0x0F];
  }
}

void render_text(const platform::VideoAdapter& video, std::uint32_t* pixels, int pitch) {
  const std::uint32_t ink = argb_colour(light_grey);
  const std::uint32_t paper = argb_colour(black);
  // Bit 5 of the start line hides the cursor, as does a start line below the end line or a
  // position outside the grid.
  const bool cursor_shown = !video.cursor_hidden && (video.cursor_start & 0x20) == 0 &&
                            video.cursor_start <= video.cursor_end &&
                            video.cursor.row < video.rows && video.cursor.column < video.columns;
  for (int row = 0; row < video.rows; ++row) {
    for (int column = 0; column < video.columns; ++column) {
      const auto& text_cell = video.text[static_cast<std::size_t>(row) * video.columns +
                                         static_cast<std::size_t>(column)];
      // Without a font the cells stay blank, and only the cursor shows.
      std::array<std::uint8_t, cell> glyph{};
      if (video.font != nullptr) glyph = video.font->glyphs[text_cell.character];
      if (cursor_shown && row == video.cursor.row && column == video.cursor.column) {
        const int last = std::min<int>(video.cursor_end, cell - 1);
        for (int y = video.cursor_start; y <= last; ++y) glyph[static_cast<std::size_t>(y)] = 0xFF;
      }
      for (int y = 0; y < cell; ++y) {
        std::uint32_t* out =
            pixels + static_cast<std::ptrdiff_t>(row * cell + y) * pitch + column * cell;
        const std::uint8_t bits = glyph[static_cast<std::size_t>(y)];
        for (int x = 0; x < cell; ++x) out[x] = (bits & (0x80u >> x)) != 0 ? ink : paper;
      }
    }
  }
}

}  // namespace

PictureSize true_colour_size(const platform::VideoAdapter& video) {
  if (platform::in_graphics_mode(video)) return {platform::surface_width, platform::surface_height};
  return {video.columns * cell, video.rows * cell};
}

std::uint32_t argb_colour(std::uint8_t palette_value) {
  const platform::Rgb c = platform::rgbi_colour(palette_value);
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

void render_true_colour(const platform::VideoAdapter& video, std::uint32_t* pixels, int pitch) {
  if (platform::in_graphics_mode(video)) {
    render_graphics(video, pixels, pitch);
  } else {
    render_text(video, pixels, pitch);
  }
}

void scale_true_colour(const Pixels& picture, const Pixels& frame, PictureArea area,
                       std::uint32_t border) {
  const auto row_of = [&frame](int y) {
    return frame.data + static_cast<std::ptrdiff_t>(y) * frame.pitch;
  };
  // The part of the area inside the frame; a frame smaller than its area is cut.
  const int left = std::clamp(area.x, 0, frame.width);
  // The lower bound is left, so an area wholly outside the frame gives an empty span, never a
  // negative one: x -50 and width 20 give 0 to 0.
  const int right = std::clamp(area.x + area.width, left, frame.width);
  const int top = std::clamp(area.y, 0, frame.height);
  const int bottom = std::clamp(area.y + area.height, top, frame.height);
  const bool shown = picture.width > 0 && picture.height > 0 && left < right && top < bottom;
  if (!shown) {
    for (int y = 0; y < frame.height; ++y) std::fill_n(row_of(y), frame.width, border);
    return;
  }
  // Columns are measured from the area's own edge, not the visible one: with area.x at -10, frame
  // column 0 samples the area's pixel 10.
  std::vector<int> source_column(static_cast<std::size_t>(right - left));
  for (int x = left; x < right; ++x)
    source_column[static_cast<std::size_t>(x - left)] =
        shown_pixel(x - area.x, area.width, picture.width);

  for (int y = 0; y < top; ++y) std::fill_n(row_of(y), frame.width, border);
  // No source row is -1, so the first visible row is drawn in full before any row is copied from
  // the one above.
  int previous_source_row = -1;
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* out = row_of(y);
    const int source_row = shown_pixel(y - area.y, area.height, picture.height);
    if (source_row == previous_source_row) {
      // The copy takes the side borders along, but not the padding beyond the frame's width.
      std::memcpy(out, row_of(y - 1), static_cast<std::size_t>(frame.width) * sizeof *out);
      continue;
    }
    previous_source_row = source_row;
    const std::uint32_t* in =
        picture.data + static_cast<std::ptrdiff_t>(source_row) * picture.pitch;
    std::fill(out, out + left, border);
    for (int x = left; x < right; ++x)
      out[x] = in[source_column[static_cast<std::size_t>(x - left)]];
    std::fill(out + right, out + frame.width, border);
  }
  for (int y = bottom; y < frame.height; ++y) std::fill_n(row_of(y), frame.width, border);
}

}  // namespace frontends
