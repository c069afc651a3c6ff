/*
 * Turns the video adapter's state into the bytes that bring a text terminal up to date. update has
 * compose build a full grid of cells, from text mode, from chafa's symbols with recognised text
 * laid over them, or with a hole left for a sixel or kitty image; emit_changes then writes the
 * cells that differ from shown_, and the image's bytes follow. resize has to supply a size before
 * update returns anything. Cell colours stay 24-bit until append_colour reduces them to what the
 * terminal can show.
 */
#include "frontends/terminal/picture.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/code_page_437.h"

namespace frontends {

namespace {

using platform::surface_height;
using platform::surface_width;

// Encodes one code point in one to four bytes: U+2580 becomes E2 96 80. c is not checked, so the
// caller must pass a valid code point.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Twelve characters hold the longest int, -2147483648, and the closing null.
void append_number(std::string& out, int n) {
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%d", n);
  out.append(digits, static_cast<std::size_t>(length));
}

// The terminal counts from 1 and takes the row first: column 4, row 2 becomes "3;5H".
void append_cursor_to(std::string& out, int column, int row) {
  out += "\x1b[";
  append_number(out, row + 1);
  out.push_back(';');
  append_number(out, column + 1);
  out.push_back('H');
}

// The xterm 256-colour palette entry nearest to rgb, leaving out the first
// sixteen, whose colours each terminal chooses for itself.
int nearest_256(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  // Picks the closest of the six cube levels for one channel; on a tie the lower level stays.
  const auto level_index = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
    return best;
  };
  const auto distance = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int ri = level_index(r), gi = level_index(g), bi = level_index(b);
  // The 6x6x6 colour cube starts at entry 16, with red counting 36, green 6 and blue 1.
  int best = 16 + 36 * ri + 6 * gi + bi;
  int best_distance = distance(levels[ri], levels[gi], levels[bi]);
  // Entries 232 to 255 are greys from 8 to 238 in steps of 10, taken only when strictly nearer
  // than the cube's colour. 0x555555 gets cube entry 59 (95, 95, 95) at distance 300, then grey 88
  // at distance 27, so the result is 240.
  for (int i = 0; i < 24; ++i) {
    const int v = 8 + 10 * i;
    if (const int d = distance(v, v, v); d < best_distance) {
      best = 232 + i;
      best_distance = d;
    }
  }
  return best;
}

// The sixteen colours of a 16-colour terminal, in its order, as most show them.
constexpr std::uint32_t ansi_colours[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// Squared distance over the three colour bytes, at most 3 * 255 * 255, which fits an int.
int distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d += x * x;
  }
  return d;
}

// Searches the first count entries, and the lowest wins a tie. With eight colours 0x5555FF is
// equally far, 21675, from entries 4 to 7 and becomes 4.
int nearest_ansi(std::uint32_t rgb, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (distance(ansi_colours[i], rgb) < distance(ansi_colours[best], rgb)) best = i;
  return best;
}

// Appends only the parameters, without the opening "\x1b[" or the closing 'm', so that the caller
// can join ink and paper in one sequence.
void append_colour(std::string& out, bool foreground, std::uint32_t rgb, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::direct:
      out += foreground ? "38;2;" : "48;2;";
      append_number(out, static_cast<int>((rgb >> 16) & 0xFF));
      out.push_back(';');
      append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
      out.push_back(';');
      append_number(out, static_cast<int>(rgb & 0xFF));
      break;
    case ColourDepth::indexed_256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(out, nearest_256(rgb));
      break;
    case ColourDepth::ansi_16:
    case ColourDepth::ansi_8: {
      const int i = nearest_ansi(rgb, depth == ColourDepth::ansi_16 ? 16 : 8);
      // Entries 0 to 7 are codes 30 to 37 and 8 to 15 are 90 to 97, hence 82 + 8 = 90. Backgrounds
      // lie 10 higher: entry 12 as background is 104.
      append_number(out, (i < 8 ? 30 : 82) + (foreground ? 0 : 10) + i);
      break;
    }
    case ColourDepth::none:
      break;
  }
}

// Packs as 0xRRGGBB, the layout that nearest_256, distance and append_colour take apart.
std::uint32_t packed(platform::Rgb c) {
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

constexpr auto frame_gap_to_bridge = 4;  // unchanged cells cheaper to resend than to skip

// Past this the screen's pixels are whole cells already: more of them costs
// chafa's memory (64 pixels a cell) and bytes, and shows nothing more.
constexpr int most_symbol_columns = 400;
constexpr int most_symbol_rows = 200;

// With column 0 and row set to the number of rows this is the grid's cell count, which is how the
// vectors are sized.
std::size_t cell_index(int column, int row, int columns) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
         static_cast<std::size_t>(column);
}

// The terminal column where the picture shows the start of a text column's cells.
int text_column_at(const CellRect& rect, int column) {
  // Widened to 64 bits before multiplying. When rect has half as many columns as the text, text
  // columns 6 and 7 both give 3, and put_text has to separate them.
  return rect.column + static_cast<int>(std::int64_t{column} * rect.columns / glyph_columns);
}

}  // namespace

// Finds the largest centred rectangle of cells that looks 4:3, given the shape of a cell. An empty
// terminal gives an empty rectangle, which compose_symbols checks for.
CellRect fit_symbols(const TerminalSize& terminal) {
  const TerminalSize size = within_limits(terminal);
  const int columns = std::min(size.columns, most_symbol_columns);
  const int rows = std::min(size.rows, most_symbol_rows);
  if (columns <= 0 || rows <= 0) return {};
  const bool known = size.cell_width > 0 && size.cell_height > 0;
  // Cells twice as tall as wide in a terminal that does not say.
  const double cell_aspect = known ? static_cast<double>(size.cell_height) / size.cell_width : 2.0;
  // The height that makes the full width 4:3, limited to the rows there are: 80 columns of cells
  // twice as tall as wide ask for 30 rows, and a terminal of 24 gives 24.
  int height = static_cast<int>(std::clamp(columns * 3.0 / (4.0 * cell_aspect), 1.0, 1.0 * rows));
  // A multiple of glyph_rows gives each text row the same number of terminal rows, which put_text
  // uses for even spacing. With 25 text rows a height of 60 is cut to 50.
  if (height >= glyph_rows) height -= height % glyph_rows;
  // The width follows from the final height: 24 rows at aspect 2 give 64 columns.
  const int width = static_cast<int>(
      std::clamp(std::round(height * cell_aspect * 4.0 / 3.0), 1.0, 1.0 * columns));
  return {(size.columns - width) / 2, (size.rows - height) / 2, width, height};
}

// Owns one reference to each chafa object. The pointers stay null when the picture is a sixel or
// kitty image.
struct TerminalPicture::Chafa {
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
    // chafa_canvas_new takes the size from the config, so the geometry must be set first.
    chafa_canvas_config_set_geometry(config, rect.columns, rect.rows);
    canvas = chafa_canvas_new(config);
    canvas_rect = rect;
    return canvas;
  }
};

TerminalPicture::TerminalPicture(TerminalCapabilities capabilities)
    : capabilities_(capabilities), chafa_(std::make_unique<Chafa>()), image_(capabilities.picture) {
  // Image terminals never reach compose_symbols, so chafa is not set up for them.
  if (capabilities_.picture != PictureKind::symbols) return;
  // 320x200 needs no pool of threads, which a forked process would not have.
  chafa_set_n_threads(1);
  chafa_->config = chafa_canvas_config_new();
  // True colour makes chafa hand back plain RGB values, which compose_symbols then matches to the
  // palette.
  chafa_canvas_config_set_canvas_mode(chafa_->config, CHAFA_CANVAS_MODE_TRUECOLOR);
  // Sixteen flat colours: no dithering, no contrast boost.
  chafa_canvas_config_set_dither_mode(chafa_->config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(chafa_->config, FALSE);
  chafa_canvas_config_set_work_factor(chafa_->config, 0.5f);
  chafa_->symbols = chafa_symbol_map_new();
  // Blanks need no font at all; halves are in every font; a terminal without
  // colours gets the shapes in ASCII.
  int tags = CHAFA_SYMBOL_TAG_SPACE;
  if (capabilities_.colours == ColourDepth::none) tags |= CHAFA_SYMBOL_TAG_ASCII;
  if (capabilities_.utf8) tags |= CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
  if (capabilities_.utf8 && capabilities_.fine_blocks)
    tags |= CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_QUAD;
  chafa_symbol_map_add_by_tags(chafa_->symbols, static_cast<ChafaSymbolTags>(tags));
  chafa_canvas_config_set_symbol_map(chafa_->config, chafa_->symbols);
  chafa_canvas_config_set_pixel_mode(chafa_->config, CHAFA_PIXEL_MODE_SYMBOLS);
}

// Defined here because destroying the unique_ptr needs the complete Chafa type.
TerminalPicture::~TerminalPicture() = default;

void TerminalPicture::resize(const TerminalSize& size) {
  size_ = within_limits(size);
  // Needed even when the number of cells stays the same: 80x24 and 40x48 both have 1920, so the
  // size comparison in emit_changes would not notice the new layout.
  invalidate();
}

// Forgets what the terminal shows, so that the next update sends the whole grid and, in graphics
// mode on an image terminal, the whole image.
void TerminalPicture::invalidate() {
  shown_.clear();
  image_.invalidate();
  image_shown_ = false;
}

std::string TerminalPicture::leave_sequence() const {
  return image_.remove_sequence();
}

// Cells outside the terminal are dropped, so callers need not clip.
void TerminalPicture::put(std::vector<Cell>& cells, int column, int row, Cell cell) const {
  if (column < 0 || row < 0 || column >= size_.columns || row >= size_.rows) return;
  // Giving blanks one form also makes two blanks on the same paper compare equal, whatever ink
  // they came with.
  if (cell.character == ' ') cell.foreground = cell.background;  // a blank shows no ink
  // Without UTF-8 anything above '~' would go out as several bytes.
  if (!capabilities_.utf8 && cell.character > 0x7E) cell.character = '?';
  cells[cell_index(column, row, size_.columns)] = cell;
}

std::string TerminalPicture::update(const platform::VideoAdapter& video) {
  if (size_.columns <= 0 || size_.rows <= 0) return {};
  std::string image;
  // compose also fills image, and has to run before emit_changes because it settles which cells
  // the image covers.
  const std::vector<Cell> cells = compose(video, image);
  std::string out = emit_changes(cells);
  out += image;
  return out;
}

std::vector<TerminalPicture::Cell> TerminalPicture::compose(const platform::VideoAdapter& video,
                                                            std::string& image) {
  const std::uint32_t border = packed(platform::rgbi_colour(video.border));
  // The grid starts as blanks in the border colour; whatever the mode's composer does not cover
  // stays border.
  std::vector<Cell> cells(cell_index(0, size_.rows, size_.columns), Cell{' ', border, border});
  if (!platform::in_graphics_mode(video)) {
    // On leaving graphics mode, image carries the sequence that deletes the kitty images.
    // image_shown_ makes that happen once.
    if (image_shown_) image = leave_sequence();
    image_shown_ = false;
    // Text is about to overwrite the image, so the next graphics screen must be sent whole.
    image_.invalidate();
    compose_text_mode(video, cells);
  } else if (capabilities_.picture == PictureKind::symbols) {
    compose_symbols(video, cells);
  } else {
    compose_image(video, cells, image);
  }
  return cells;
}

void TerminalPicture::compose_text_mode(const platform::VideoAdapter& video,
                                        std::vector<Cell>& cells) const {
  const int columns = std::min<int>(video.columns, 80);
  const int rows = std::min<int>(video.rows, static_cast<int>(video.text.size()) / 80);
  // A terminal shorter than the display shows the rows down to the cursor.
  const int first_row =
      std::clamp(video.cursor.row + 1 - size_.rows, 0, std::max(0, rows - size_.rows));
  // With 25 rows, a terminal of 20 and the cursor in row 22, first_row is 22 + 1 - 20 = 3, and
  // rows 3 to 22 show. If the terminal is tall enough, first_row is 0.
  for (int row = first_row; row < rows && row - first_row < size_.rows; ++row) {
    for (int column = 0; column < columns && column < size_.columns; ++column) {
      const platform::TextCell& t =
          video.text[static_cast<std::size_t>(row * video.columns + column)];
      const char32_t c = t.character == 0 ? U' ' : platform::cp437_to_unicode(t.character);
      // The low four bits of the attribute choose the ink and bits 4 to 6 the paper; the top bit
      // is left out. Both 0x1F and 0x9F give entry 15 on entry 1.
      put(cells, column, row - first_row,
          {c, packed(platform::rgbi_colour(video.palette[t.attribute & 0x0F])),
           packed(platform::rgbi_colour(video.palette[(t.attribute >> 4) & 0x07]))});
    }
  }
}

void TerminalPicture::compose_symbols(const platform::VideoAdapter& video,
                                      std::vector<Cell>& cells) {
  const CellRect rect = fit_symbols(size_);
  if (rect.columns <= 0) return;
  // The glyph index is kept from one update to the next and rebuilt when the font pointer changes;
  // without a font no text is looked for.
  if (video.font != indexed_font_) {
    indexed_font_ = video.font;
    if (video.font != nullptr) {
      glyphs_.emplace(*video.font);
    } else {
      glyphs_.reset();
    }
  }
  const std::vector<TextRun> runs =
      glyphs_ ? find_text_runs(video, *glyphs_) : std::vector<TextRun>{};

  // The text's cells go to the picture as blank, to come back as characters.
  std::array<bool, glyph_columns * glyph_rows> text_cell{};
  for (const TextRun& run : runs)
    for (std::size_t i = 0; i < run.cells.size(); ++i)
      text_cell[static_cast<std::size_t>(run.row * glyph_columns + run.column) + i] = true;
  std::array<platform::Rgb, 16> palette;
  std::array<std::uint32_t, 16> palette_rgb;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = platform::rgbi_colour(video.palette[i]);
    palette_rgb[i] = packed(palette[i]);
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(surface_width * surface_height * 3));
  for (int y = 0; y < surface_height; ++y) {
    for (int x = 0; x < surface_width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * surface_width + x);
      // Finds the 8x8 character cell that holds the pixel. Blanked cells take palette entry 0, the
      // same colour put_text uses as paper.
      const bool blanked = text_cell[static_cast<std::size_t>((y / 8) * glyph_columns + x / 8)];
      const platform::Rgb c = palette[blanked ? 0 : video.pixels[i] & 0x0F];
      rgb[i * 3] = c.r;
      rgb[i * 3 + 1] = c.g;
      rgb[i * 3 + 2] = c.b;
    }
  }

  // Where a cell covers several colours chafa gives their blend: the
  // palette colour nearest to it stands in, so that only palette colours show.
  const auto in_palette = [&palette_rgb](std::uint32_t colour) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < palette_rgb.size(); ++i)
      if (distance(palette_rgb[i], colour) < distance(palette_rgb[best], colour)) best = i;
    return palette_rgb[best];
  };
  // Running chafa is skipped when it would see the same input. Recognised text is already blanked
  // in rgb, so a change of its characters alone reuses picture_cells_.
  if (picture_cells_.empty() || rect != last_rect_ || rgb != last_rgb_) {
    ChafaCanvas* canvas = chafa_->canvas_for(rect);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), surface_width,
                                 surface_height, surface_width * 3);
    picture_cells_.assign(cell_index(0, rect.rows, rect.columns), Cell{});
    for (int y = 0; y < rect.rows; ++y) {
      for (int x = 0; x < rect.columns; ++x) {
        gint fg = 0, bg = 0;
        chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
        Cell& cell = picture_cells_[cell_index(x, y, rect.columns)];
        cell.character = chafa_canvas_get_char_at(canvas, x, y);
        cell.background = in_palette(static_cast<std::uint32_t>(bg) & 0xFFFFFF);
        // Negative: chafa left the ink unset.
        cell.foreground =
            fg < 0 ? cell.background : in_palette(static_cast<std::uint32_t>(fg) & 0xFFFFFF);
        // Character 0 marks cells under an image, which emit_changes skips, so it must not get in
        // from chafa.
        if (cell.character == 0) cell.character = ' ';
      }
    }
    // rgb is given away here and must not be read below.
    last_rgb_ = std::move(rgb);
    last_rect_ = rect;
  }
  for (int y = 0; y < rect.rows; ++y)
    for (int x = 0; x < rect.columns; ++x)
      put(cells, rect.column + x, rect.row + y, picture_cells_[cell_index(x, y, rect.columns)]);
  // Comes after the picture cells so that the characters replace the blanks left for them.
  put_text(video, runs, rect, cells);
}

void TerminalPicture::put_text(const platform::VideoAdapter& video,
                               const std::vector<TextRun>& runs, const CellRect& rect,
                               std::vector<Cell>& cells) const {
  // Each text row its own terminal row: an even share where there are rows
  // enough, else the nearest free row below the one before, in order.
  std::array<int, glyph_rows> row_of{};
  // Even means that each text row gets share whole rows and sits in the middle one, or the lower
  // middle: with a share of 2, text row r lands on row 2r + 1 of the picture.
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
    // Counts the used text rows still to be placed, so that each leaves room for those below it.
    int left = count;
    for (int r = 0; r < glyph_rows; ++r) {
      if (!used[static_cast<std::size_t>(r)]) continue;
      --left;
      int& row = row_of[static_cast<std::size_t>(r)];
      // The centres computed above can coincide: 24 terminal rows for 25 text rows put text rows
      // 12 and 13 both on 12. The second then moves to 13, but no further down than the remaining
      // rows allow.
      row = std::min(std::max(row, previous + 1), rect.row + rect.rows - 1 - left);
      previous = row;
    }
  }
  const std::uint32_t paper = packed(platform::rgbi_colour(video.palette[0]));
  // No run has row -1, so the first one sets next_free. Runs of one row must come together and
  // from left to right, since next_free starts again when the row changes.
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
        // An inverse character swaps the two colours, so its ink becomes the cell's background.
        const std::uint32_t ink = packed(platform::rgbi_colour(video.palette[t.colour & 0x0F]));
        cell = {platform::cp437_to_unicode(t.character), t.inverse ? paper : ink,
                t.inverse ? ink : paper};
      }
      put(cells, column, row, cell);
      // If text columns 6 and 7 both fall on column 3, the second goes to 4. Text pushed along
      // this way can pass the picture's right edge; put drops what leaves the terminal.
      next_free = column + 1;
    }
    // Runs crowded together keep a blank between them.
    ++next_free;
  }
}

void TerminalPicture::compose_image(const platform::VideoAdapter& video, std::vector<Cell>& cells,
                                    std::string& image) {
  // Computed anew for each update; GraphicsImage sends the whole image again only if the result
  // differs from the last.
  const ImageGeometry geometry =
      fit_image(size_, capabilities_.largest_width, capabilities_.largest_height);
  const CellRect& rect = geometry.cells;
  // Character 0 keeps emit_changes from writing over the image. As these cells are also stored in
  // shown_, they differ from any text that follows and are all rewritten then.
  for (int y = 0; y < rect.rows; ++y)
    for (int x = 0; x < rect.columns; ++x)
      cells[cell_index(rect.column + x, rect.row + y, size_.columns)].character = 0;
  image = image_.update(video, geometry);
  // Tells compose to remove the image when text mode returns.
  image_shown_ = true;
}

std::string TerminalPicture::emit_changes(const std::vector<Cell>& cells) {
  std::string out;
  // shown_ is empty after invalidate, so its size differs and no element of it is read.
  const bool everything = shown_.size() != cells.size();
  const auto changed = [&](std::size_t i) {
    return cells[i].character != 0 && (everything || !(cells[i] == shown_[i]));
  };
  // Empty means unknown and compares unequal to any colour, so the first cell written sets its
  // paper, and its ink unless it is blank.
  std::optional<std::uint32_t> ink, paper;  // as the terminal has them now
  for (int row = 0; row < size_.rows; ++row) {
    const std::size_t base = cell_index(0, row, size_.columns);
    int column = 0;
    while (column < size_.columns) {
      if (!changed(base + static_cast<std::size_t>(column))) {
        ++column;
        continue;
      }
      int last = column;
      // A changed cell at most four columns after the last one joins the span, and the unchanged
      // cells between are resent. Changes in columns 5 and 9 make one span, in 5 and 10 two.
      for (int next = column + 1; next < size_.columns && next - last <= frame_gap_to_bridge;
           ++next) {
        // A span must not run across the image.
        if (cells[base + static_cast<std::size_t>(next)].character == 0) break;
        if (changed(base + static_cast<std::size_t>(next))) last = next;
      }
      append_cursor_to(out, column, row);
      for (int c = column; c <= last; ++c) {
        const Cell& cell = cells[base + static_cast<std::size_t>(c)];
        // A blank needs no ink, so a foreground change waits until a visible character calls for
        // it.
        const bool ink_wrong = cell.character != ' ' && ink != cell.foreground;
        const bool paper_wrong = paper != cell.background;
        if ((ink_wrong || paper_wrong) && capabilities_.colours != ColourDepth::none) {
          out += "\x1b[";
          if (ink_wrong) append_colour(out, true, cell.foreground, capabilities_.colours);
          if (ink_wrong && paper_wrong) out.push_back(';');
          if (paper_wrong) append_colour(out, false, cell.background, capabilities_.colours);
          out.push_back('m');
          if (ink_wrong) ink = cell.foreground;
          paper = cell.background;
        }
        append_utf8(out, cell.character);
      }
      column = last + 1;
    }
  }
  // The reset leaves the terminal in its default colours, which is why ink and paper start unknown
  // on each call.
  if (!out.empty()) out += "\x1b[0m";
  shown_ = cells;
  return out;
}

}  // namespace frontends
