#include "frontends/terminal/symbols_picture.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "frontends/picture_fit.h"
#include "platform/platform.h"

namespace frontends {

namespace {

using platform::surface_height;
using platform::surface_width;

// Past this the screen's pixels are whole cells already: more of them costs
// chafa's memory (64 pixels a cell) and bytes, and shows nothing more.
constexpr int most_symbol_columns = 400;
constexpr int most_symbol_rows = 200;

// The terminal column where the picture shows the start of a text column's cells.
int text_column_at(const CellRect& rect, int column) {
  return rect.column + static_cast<int>(std::int64_t{column} * rect.columns / glyph_columns);
}

using Palette = std::array<std::uint32_t, 16>;

Palette palette_of(const platform::VideoAdapter& video) {
  Palette palette;
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = packed(platform::rgbi_colour(video.palette[i]));
  return palette;
}

// The screen as RGB, the text's cells blank: they come back as characters.
std::vector<std::uint8_t> screen_without_text(const platform::VideoAdapter& video,
                                              const std::vector<TextRun>& runs) {
  std::array<bool, glyph_columns * glyph_rows> text_cell{};
  for (const TextRun& run : runs)
    for (std::size_t i = 0; i < run.cells.size(); ++i)
      text_cell[static_cast<std::size_t>(run.row * glyph_columns + run.column) + i] = true;
  std::array<platform::Rgb, 16> palette;
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = platform::rgbi_colour(video.palette[i]);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(surface_width * surface_height * 3));
  for (int y = 0; y < surface_height; ++y) {
    for (int x = 0; x < surface_width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * surface_width + x);
      const bool blanked = text_cell[static_cast<std::size_t>((y / 8) * glyph_columns + x / 8)];
      const platform::Rgb c = palette[blanked ? 0 : video.pixels[i] & 0x0F];
      rgb[i * 3] = c.r;
      rgb[i * 3 + 1] = c.g;
      rgb[i * 3 + 2] = c.b;
    }
  }
  return rgb;
}

// The screen on chafa's pixels for rect: each the screen pixel under its
// centre, so that chafa scales nothing and blends no block into the next.
void sample_onto_canvas(const std::vector<std::uint8_t>& rgb, const CellRect& rect,
                        std::vector<std::uint8_t>& canvas) {
  const int width = rect.columns * CHAFA_SYMBOL_WIDTH_PIXELS;
  const int height = rect.rows * CHAFA_SYMBOL_HEIGHT_PIXELS;
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  canvas.resize(stride * static_cast<std::size_t>(height));
  std::vector<std::size_t> from(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x)
    from[static_cast<std::size_t>(x)] =
        static_cast<std::size_t>(shown_pixel(x, width, surface_width)) * 3;
  int previous = -1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = canvas.data() + static_cast<std::size_t>(y) * stride;
    const int sy = shown_pixel(y, height, surface_height);
    if (sy == previous) {
      std::memcpy(out, out - stride, stride);
      continue;
    }
    previous = sy;
    const std::uint8_t* in = rgb.data() + static_cast<std::size_t>(sy * surface_width) * 3;
    for (int x = 0; x < width; ++x, out += 3)
      std::memcpy(out, in + from[static_cast<std::size_t>(x)], 3);
  }
}

// Where a cell covers several colours chafa gives their blend: the
// palette colour nearest to it stands in, so that only palette colours show.
std::uint32_t in_palette(const Palette& palette, std::uint32_t colour) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < palette.size(); ++i)
    if (colour_distance(palette[i], colour) < colour_distance(palette[best], colour)) best = i;
  return palette[best];
}

}  // namespace

CellRect fit_symbols(const TerminalSize& terminal) {
  const TerminalSize size = within_limits(terminal);
  const int columns = std::min(size.columns, most_symbol_columns);
  const int rows = std::min(size.rows, most_symbol_rows);
  if (columns <= 0 || rows <= 0) return {};
  const bool known = size.cell_width > 0 && size.cell_height > 0;
  // Cells twice as tall as wide in a terminal that does not say.
  const PixelShape cell = known ? PixelShape{size.cell_width, size.cell_height} : PixelShape{1, 2};
  PictureArea area = fit_picture(columns, rows, Scale::fill, surface_width, cell);
  if (area.height >= glyph_rows)
    area = fit_picture(columns, area.height - area.height % glyph_rows, Scale::fill, surface_width,
                       cell);
  return {(size.columns - area.width) / 2, (size.rows - area.height) / 2, area.width, area.height};
}

struct SymbolsPicture::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  CellRect canvas_rect;

  ~Chafa() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (config != nullptr) chafa_canvas_config_unref(config);
    if (symbols != nullptr) chafa_symbol_map_unref(symbols);
  }

  // A canvas of rect's size, made anew only when the size changes.
  ChafaCanvas* canvas_for(const CellRect& rect) {
    if (canvas != nullptr && rect == canvas_rect) return canvas;
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    chafa_canvas_config_set_geometry(config, rect.columns, rect.rows);
    canvas = chafa_canvas_new(config);
    canvas_rect = rect;
    return canvas;
  }
};

SymbolsPicture::SymbolsPicture(const TerminalCapabilities& capabilities)
    : chafa_(std::make_unique<Chafa>()) {
  // 320x200 needs no pool of threads, which a forked process would not have.
  chafa_set_n_threads(1);
  chafa_->config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(chafa_->config, CHAFA_CANVAS_MODE_TRUECOLOR);
  // Sixteen flat colours: no dithering, no contrast boost.
  chafa_canvas_config_set_dither_mode(chafa_->config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(chafa_->config, FALSE);
  chafa_canvas_config_set_work_factor(chafa_->config, 0.5f);
  chafa_->symbols = chafa_symbol_map_new();
  // Blanks need no font at all; halves are in every font; a terminal without
  // colours gets the shapes in ASCII.
  int tags = CHAFA_SYMBOL_TAG_SPACE;
  if (capabilities.colours == ColourDepth::none) tags |= CHAFA_SYMBOL_TAG_ASCII;
  if (capabilities.utf8) tags |= CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
  if (capabilities.utf8 && capabilities.fine_blocks)
    tags |= CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_QUAD;
  chafa_symbol_map_add_by_tags(chafa_->symbols, static_cast<ChafaSymbolTags>(tags));
  chafa_canvas_config_set_symbol_map(chafa_->config, chafa_->symbols);
  chafa_canvas_config_set_pixel_mode(chafa_->config, CHAFA_PIXEL_MODE_SYMBOLS);
}

SymbolsPicture::~SymbolsPicture() = default;

void SymbolsPicture::draw(const platform::VideoAdapter& video, const TerminalSize& size,
                          const PutCell& put) {
  const CellRect rect = fit_symbols(size);
  if (rect.columns <= 0) return;
  const std::vector<TextRun> runs = text_runs(video);
  std::vector<std::uint8_t> rgb = screen_without_text(video, runs);
  if (cells_.empty() || rect != last_rect_ || rgb != last_rgb_) {
    draw_cells(video, rect, rgb);
    last_rgb_ = std::move(rgb);
    last_rect_ = rect;
  }
  for (int y = 0; y < rect.rows; ++y)
    for (int x = 0; x < rect.columns; ++x)
      put(rect.column + x, rect.row + y, cells_[cell_index(x, y, rect.columns)]);
  put_text(video, runs, rect, put);
}

std::vector<TextRun> SymbolsPicture::text_runs(const platform::VideoAdapter& video) {
  if (video.font != indexed_font_) {
    indexed_font_ = video.font;
    if (video.font != nullptr) {
      glyphs_.emplace(*video.font);
    } else {
      glyphs_.reset();
    }
  }
  return glyphs_ ? find_text_runs(video, *glyphs_) : std::vector<TextRun>{};
}

void SymbolsPicture::draw_cells(const platform::VideoAdapter& video, const CellRect& rect,
                                const std::vector<std::uint8_t>& rgb) {
  sample_onto_canvas(rgb, rect, canvas_pixels_);
  ChafaCanvas* canvas = chafa_->canvas_for(rect);
  const int width = rect.columns * CHAFA_SYMBOL_WIDTH_PIXELS;
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, canvas_pixels_.data(), width,
                               rect.rows * CHAFA_SYMBOL_HEIGHT_PIXELS, width * 3);
  const Palette palette = palette_of(video);
  cells_.assign(cell_index(0, rect.rows, rect.columns), Cell{});
  for (int y = 0; y < rect.rows; ++y) {
    for (int x = 0; x < rect.columns; ++x) {
      gint fg = 0, bg = 0;
      chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
      Cell& cell = cells_[cell_index(x, y, rect.columns)];
      cell.character = chafa_canvas_get_char_at(canvas, x, y);
      cell.background = in_palette(palette, static_cast<std::uint32_t>(bg) & 0xFFFFFF);
      // Negative: chafa left the ink unset.
      cell.foreground =
          fg < 0 ? cell.background : in_palette(palette, static_cast<std::uint32_t>(fg) & 0xFFFFFF);
      if (cell.character == 0) cell.character = ' ';
    }
  }
}

void SymbolsPicture::put_text(const platform::VideoAdapter& video, const std::vector<TextRun>& runs,
                              const CellRect& rect, const PutCell& put) const {
  // Each text row its own terminal row: an even share where there are rows
  // enough, else the nearest free row below the one before, in order.
  std::array<int, glyph_rows> row_of{};
  const bool even = rect.rows % glyph_rows == 0;
  const int share = rect.rows / glyph_rows;
  int previous = rect.row - 1;
  for (int r = 0; r < glyph_rows; ++r) {
    row_of[static_cast<std::size_t>(r)] =
        even ? rect.row + r * share + share / 2
             : rect.row + ((2 * r + 1) * rect.rows) / (2 * glyph_rows);
  }
  if (!even) {
    std::array<bool, glyph_rows> used{};
    for (const TextRun& run : runs) used[static_cast<std::size_t>(run.row)] = true;
    int count = 0;
    for (bool u : used) count += u ? 1 : 0;
    int left = count;
    for (int r = 0; r < glyph_rows; ++r) {
      if (!used[static_cast<std::size_t>(r)]) continue;
      --left;
      int& row = row_of[static_cast<std::size_t>(r)];
      row = std::min(std::max(row, previous + 1), rect.row + rect.rows - 1 - left);
      previous = row;
    }
  }
  const std::uint32_t paper = packed(platform::rgbi_colour(video.palette[0]));
  int run_row = -1, next_free = 0;
  for (const TextRun& run : runs) {
    const int row = row_of[static_cast<std::size_t>(run.row)];
    if (run.row != run_row) next_free = rect.column;
    run_row = run.row;
    // Each character where the picture shows its cell begin; where the
    // picture has fewer columns than the text, the first free column after
    // the one before, so that none is lost.
    for (std::size_t i = 0; i < run.cells.size(); ++i) {
      const TextRunCell& t = run.cells[i];
      const int column =
          std::max(text_column_at(rect, run.column + static_cast<int>(i)), next_free);
      Cell cell{U' ', paper, paper};
      if (!t.blank) {
        const std::uint32_t ink = packed(platform::rgbi_colour(video.palette[t.colour & 0x0F]));
        cell = {platform::cp437_to_unicode(t.character), t.inverse ? paper : ink,
                t.inverse ? ink : paper};
      }
      put(column, row, cell);
      next_free = column + 1;
    }
    // Runs crowded together keep a blank between them.
    ++next_free;
  }
}

}  // namespace frontends
