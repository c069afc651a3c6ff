// The video adapter of the stand-in PC: one 320×200 surface of colour indices
// for the graphics mode, a character grid for the text display, a palette and
// a border, and the BIOS services that the screen and console use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/psf_font.h"

namespace platform {

struct Pacing;

inline constexpr int surface_width = 320;
inline constexpr int surface_height = 200;
inline constexpr std::uint8_t bios_text_mode = 0x03;      // 80×25 colour text
inline constexpr std::uint8_t bios_graphics_mode = 0x0D;  // 320×200, 16 colours

struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
};

struct CursorPosition {
  std::uint8_t row = 0;  // from 0, as the BIOS counts
  std::uint8_t column = 0;
};

// What the display-identification services report.
struct DisplayIdentification {
  bool ega_or_vga = true;
  bool colour_display = true;  // 200-line, enhanced or analog colour
  bool vga = true;
};

inline constexpr std::array<std::uint8_t, 16> default_palette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

struct VideoAdapter {
  std::uint8_t bios_mode = bios_text_mode;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint8_t page = 0;
  std::array<std::uint8_t, surface_width * surface_height> pixels{};
  std::array<TextCell, 80 * 50> text{};
  std::array<std::uint8_t, 16> palette = default_palette;
  std::uint8_t border = 0;
  CursorPosition cursor;
  std::uint8_t cursor_start = 6, cursor_end = 7;
  bool cursor_hidden = false;
  std::uint8_t equipment_byte = 0x20;  // initial video: 80×25 colour
  DisplayIdentification identification;
  const Font* font = nullptr;
  // Bumped on every change a front end would need to show.
  std::uint32_t generation = 0;
  // When set, every pixel write is also recorded here (x, y, colour).
  std::vector<std::array<int, 3>>* pixel_log = nullptr;
  // When set, each pixel written waits until it is due (see pacing.h).
  Pacing* pacing = nullptr;
};

bool in_graphics_mode(const VideoAdapter& video);

// Select a BIOS mode: text modes clear to blanks, the graphics mode to index 0.
void set_video_mode(VideoAdapter& video, std::uint8_t bios_mode, std::uint8_t rows = 25);
void load_palette(VideoAdapter& video, const std::array<std::uint8_t, 16>& palette,
                  std::uint8_t border);
void set_palette_entry(VideoAdapter& video, std::uint8_t index, std::uint8_t value);
// The pixel log and the pacing, for a pixel just written: out of line, as
// only tests and KALDREN_SPEED set them, and never inlined, so that the
// caller of write_pixel saves no registers for it.
[[gnu::cold, gnu::noinline]] void after_pixel_write(VideoAdapter& video, int x, int y,
                                                    std::uint8_t colour);
// Inline: the figure writes 57,130 pixels, each right after its computation.
inline void write_pixel(VideoAdapter& video, int x, int y, std::uint8_t colour) {
  video.pixels[static_cast<std::size_t>(y * surface_width + x)] = colour & 0x0F;
  ++video.generation;
  if (video.pixel_log != nullptr || video.pacing != nullptr) [[unlikely]]
    after_pixel_write(video, x, y, colour);
}
// Draw a glyph into the 8×8 cell at (row, column), both from 0: replacing the
// cell (set bits in colour, the rest index 0) or XOR-ing colour into set bits.
void draw_glyph(VideoAdapter& video, int row, int column, std::uint8_t character,
                std::uint8_t colour, bool exclusive_or);
// Scroll text rows first..last (from 0) up by one, blanking the last in fill.
void scroll_text_rows_up(VideoAdapter& video, int first_row, int last_row, std::uint8_t fill);
// BIOS teletype at the hardware cursor: wraps at the column count and scrolls
// the whole screen at the bottom. Byte 7 is the caller's bell.
void teletype(VideoAdapter& video, std::uint8_t byte, std::uint8_t graphics_colour);
void set_cursor_position(VideoAdapter& video, CursorPosition position);

// The 8-bit RGB colour a 6-bit palette value shows in the 200-line mode.
struct Rgb {
  std::uint8_t r, g, b;
};
Rgb rgbi_colour(std::uint8_t palette_value);

}  // namespace platform
