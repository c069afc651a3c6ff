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

std::string_view environment_value(const char* const* environment, std::string_view name) {
  if (environment == nullptr) return {};
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    const std::string_view e(*entry);
    if (e.size() > name.size() && e.substr(0, name.size()) == name && e[name.size()] == '=')
      return e.substr(name.size() + 1);
  }
  return {};
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < word.size() && same; ++j)
      same = lower(text[i + j]) == lower(word[j]);
    if (same) return true;
  }
  return false;
}

ChafaTermInfo* detect_term_info(const char* const* environment) {
  static const char* const no_environment[] = {nullptr};
  // chafa only reads the entries.
  return chafa_term_db_detect(
      chafa_term_db_get_default(),
      const_cast<gchar**>(environment != nullptr ? environment : no_environment));
}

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

void append_number(std::string& out, int n) {
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%d", n);
  out.append(digits, static_cast<std::size_t>(length));
}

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
  int best = 16 + 36 * ri + 6 * gi + bi;
  int best_distance = distance(levels[ri], levels[gi], levels[bi]);
  for (int i = 0; i < 24; ++i) {
    const int v = 8 + 10 * i;
    if (const int d = distance(v, v, v); d < best_distance) {
      best = 232 + i;
      best_distance = d;
    }
  }
  return best;
}

void append_colour(std::string& out, bool foreground, std::uint32_t rgb, ColourDepth depth) {
  out += foreground ? "38;" : "48;";
  if (depth == ColourDepth::direct) {
    out += "2;";
    append_number(out, static_cast<int>((rgb >> 16) & 0xFF));
    out.push_back(';');
    append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
    out.push_back(';');
    append_number(out, static_cast<int>(rgb & 0xFF));
  } else {
    out += "5;";
    append_number(out, nearest_256(rgb));
  }
}

std::uint32_t packed(platform::Rgb c) {
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Cells are this many pixels where the terminal does not say.
constexpr int assumed_cell_width = 10;
constexpr int assumed_cell_height = 20;
constexpr auto frame_gap_to_bridge = 4;  // unchanged cells cheaper to resend than to skip

}  // namespace

TerminalCapabilities detect_terminal_capabilities(const char* const* environment) {
  TerminalCapabilities caps;
  const std::string_view colorterm = environment_value(environment, "COLORTERM");
  if (colorterm == "truecolor" || colorterm == "24bit") caps.colours = ColourDepth::direct;

  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string_view value = environment_value(environment, name);
    if (value.empty()) continue;
    caps.utf8 = contains_ignoring_case(value, "utf-8") || contains_ignoring_case(value, "utf8");
    break;
  }

  const std::string_view term = environment_value(environment, "TERM");
  caps.fine_blocks = term.substr(0, 5) != "linux";
  // Multiplexers keep their own picture of the screen, made of characters.
  const bool multiplexed = !environment_value(environment, "TMUX").empty() ||
                           !environment_value(environment, "STY").empty() ||
                           term.substr(0, 6) == "screen" || term.substr(0, 4) == "tmux";
  if (multiplexed || term.empty() || term == "dumb") return caps;
  ChafaTermInfo* info = detect_term_info(environment);
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    caps.picture = PictureKind::kitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    caps.picture = PictureKind::sixel;
  }
  chafa_term_info_unref(info);
  return caps;
}

CellRect fit_picture(const TerminalSize& size, bool keep_last_row_free) {
  const int columns = size.columns;
  const int rows = size.rows - (keep_last_row_free && size.rows > 1 ? 1 : 0);
  if (columns <= 0 || rows <= 0) return {};
  const bool known = size.cell_width > 0 && size.cell_height > 0;
  // Symbols in a terminal that does not say: cells twice as tall as wide.
  const double cell_aspect = known ? static_cast<double>(size.cell_height) / size.cell_width : 2.0;
  int width = static_cast<int>(std::lround(rows * cell_aspect * 4.0 / 3.0));
  int height = rows;
  if (width > columns) {
    width = columns;
    height =
        std::clamp(static_cast<int>(std::lround(columns * 3.0 / (4.0 * cell_aspect))), 1, rows);
  }
  width = std::max(width, 1);
  return {(columns - width) / 2, (rows - height) / 2, width, height};
}

struct TerminalPicture::Chafa {
  ChafaTermInfo* term_info = nullptr;
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  CellRect canvas_rect;
  int canvas_cell_width = 0;
  int canvas_cell_height = 0;

  ~Chafa() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (config != nullptr) chafa_canvas_config_unref(config);
    if (symbols != nullptr) chafa_symbol_map_unref(symbols);
    if (term_info != nullptr) chafa_term_info_unref(term_info);
  }

  // A canvas of rect's size, made anew only when the size changes.
  ChafaCanvas* canvas_for(const CellRect& rect, int cell_width = 0, int cell_height = 0) {
    if (canvas != nullptr && rect == canvas_rect && cell_width == canvas_cell_width &&
        cell_height == canvas_cell_height)
      return canvas;
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    chafa_canvas_config_set_geometry(config, rect.columns, rect.rows);
    if (cell_width > 0 && cell_height > 0)
      chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
    canvas = chafa_canvas_new(config);
    canvas_rect = rect;
    canvas_cell_width = cell_width;
    canvas_cell_height = cell_height;
    return canvas;
  }
};

TerminalPicture::TerminalPicture(TerminalCapabilities capabilities, const char* const* environment)
    : capabilities_(capabilities), chafa_(std::make_unique<Chafa>()) {
  chafa_->term_info = detect_term_info(environment);
  if (capabilities_.picture == PictureKind::kitty &&
      !chafa_term_info_have_seq(chafa_->term_info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    capabilities_.picture = PictureKind::symbols;
  if (capabilities_.picture == PictureKind::sixel &&
      !chafa_term_info_have_seq(chafa_->term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    capabilities_.picture = PictureKind::symbols;

  chafa_->config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(chafa_->config, CHAFA_CANVAS_MODE_TRUECOLOR);
  // Sixteen flat colours: no dithering, no contrast boost.
  chafa_canvas_config_set_dither_mode(chafa_->config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(chafa_->config, FALSE);
  chafa_canvas_config_set_work_factor(chafa_->config, 0.5f);
  switch (capabilities_.picture) {
    case PictureKind::symbols: {
      chafa_->symbols = chafa_symbol_map_new();
      // Blanks need no font at all; halves are in every font.
      int tags = CHAFA_SYMBOL_TAG_SPACE;
      if (capabilities_.utf8) tags |= CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
      if (capabilities_.utf8 && capabilities_.fine_blocks)
        tags |= CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_QUAD;
      chafa_symbol_map_add_by_tags(chafa_->symbols, static_cast<ChafaSymbolTags>(tags));
      chafa_canvas_config_set_symbol_map(chafa_->config, chafa_->symbols);
      chafa_canvas_config_set_pixel_mode(chafa_->config, CHAFA_PIXEL_MODE_SYMBOLS);
      break;
    }
    case PictureKind::sixel:
      chafa_canvas_config_set_pixel_mode(chafa_->config, CHAFA_PIXEL_MODE_SIXELS);
      break;
    case PictureKind::kitty:
      chafa_canvas_config_set_pixel_mode(chafa_->config, CHAFA_PIXEL_MODE_KITTY);
      break;
  }
}

TerminalPicture::~TerminalPicture() = default;

void TerminalPicture::resize(const TerminalSize& size) {
  size_ = size;
  invalidate();
}

void TerminalPicture::invalidate() {
  shown_.clear();
  image_shown_ = false;
}

std::string TerminalPicture::leave_sequence() const {
  // Kitty keeps images apart from the text: delete them.
  return capabilities_.picture == PictureKind::kitty ? "\x1b_Ga=d,d=A\x1b\\" : "";
}

std::uint32_t TerminalPicture::colour(std::uint8_t palette_value) const {
  return packed(platform::rgbi_colour(palette_value));
}

void TerminalPicture::put(std::vector<Cell>& cells, int column, int row, Cell cell) const {
  if (column < 0 || row < 0 || column >= size_.columns || row >= size_.rows) return;
  if (cell.character == ' ') cell.foreground = cell.background;  // a blank shows no ink
  if (!capabilities_.utf8 && cell.character > 0x7E) cell.character = '?';
  cells[static_cast<std::size_t>(row * size_.columns + column)] = cell;
}

std::string TerminalPicture::update(const platform::VideoAdapter& video) {
  if (size_.columns <= 0 || size_.rows <= 0) return {};
  std::string image;
  const std::vector<Cell> cells = compose(video, image);
  std::string out = emit_changes(cells);
  out += image;
  return out;
}

std::vector<TerminalPicture::Cell> TerminalPicture::compose(const platform::VideoAdapter& video,
                                                            std::string& image) {
  const std::uint32_t border = colour(video.border);
  std::vector<Cell> cells(static_cast<std::size_t>(size_.columns * size_.rows),
                          Cell{' ', border, border});
  if (!platform::in_graphics_mode(video)) {
    if (image_shown_) image = leave_sequence();
    image_shown_ = false;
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
  for (int row = first_row; row < rows && row - first_row < size_.rows; ++row) {
    for (int column = 0; column < columns && column < size_.columns; ++column) {
      const platform::TextCell& t =
          video.text[static_cast<std::size_t>(row * video.columns + column)];
      const char32_t c = t.character == 0 ? U' ' : platform::cp437_to_unicode(t.character);
      put(cells, column, row - first_row,
          {c, colour(video.palette[t.attribute & 0x0F]),
           colour(video.palette[(t.attribute >> 4) & 0x07])});
    }
  }
}

void TerminalPicture::compose_symbols(const platform::VideoAdapter& video,
                                      std::vector<Cell>& cells) {
  const CellRect rect = fit_picture(size_, false);
  if (rect.columns <= 0) return;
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

  if (picture_cells_.empty() || rect != last_rect_ || rgb != last_rgb_) {
    ChafaCanvas* canvas = chafa_->canvas_for(rect);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), surface_width,
                                 surface_height, surface_width * 3);
    picture_cells_.assign(static_cast<std::size_t>(rect.columns * rect.rows), Cell{});
    for (int y = 0; y < rect.rows; ++y) {
      for (int x = 0; x < rect.columns; ++x) {
        gint fg = 0, bg = 0;
        chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
        Cell& cell = picture_cells_[static_cast<std::size_t>(y * rect.columns + x)];
        cell.character = chafa_canvas_get_char_at(canvas, x, y);
        cell.background = static_cast<std::uint32_t>(bg) & 0xFFFFFF;
        // Negative: chafa left the ink unset.
        cell.foreground = fg < 0 ? cell.background : static_cast<std::uint32_t>(fg) & 0xFFFFFF;
        if (cell.character == 0) cell.character = ' ';
      }
    }
    last_rgb_ = std::move(rgb);
    last_rect_ = rect;
  }
  for (int y = 0; y < rect.rows; ++y)
    for (int x = 0; x < rect.columns; ++x)
      put(cells, rect.column + x, rect.row + y,
          picture_cells_[static_cast<std::size_t>(y * rect.columns + x)]);

  // Each run as a line of characters from where its first cell lies, at the
  // middle of its row of cells.
  const std::uint32_t paper = colour(video.palette[0]);
  for (const TextRun& run : runs) {
    const int row = rect.row + ((2 * run.row + 1) * rect.rows) / (2 * glyph_rows);
    const int column = rect.column + (run.column * rect.columns) / glyph_columns;
    for (std::size_t i = 0; i < run.cells.size(); ++i) {
      const TextRunCell& t = run.cells[i];
      Cell cell{U' ', paper, paper};
      if (!t.blank) {
        const std::uint32_t ink = colour(video.palette[t.colour & 0x0F]);
        cell = {platform::cp437_to_unicode(t.character), t.inverse ? paper : ink,
                t.inverse ? ink : paper};
      }
      put(cells, column + static_cast<int>(i), row, cell);
    }
  }
}

void TerminalPicture::compose_image(const platform::VideoAdapter& video, std::vector<Cell>& cells,
                                    std::string& image) {
  TerminalSize size = size_;
  if (size.cell_width <= 0 || size.cell_height <= 0) {
    size.cell_width = assumed_cell_width;
    size.cell_height = assumed_cell_height;
  }
  // An image reaching the last row would scroll the screen.
  const CellRect rect = fit_picture(size, true);
  if (rect.columns <= 0) return;
  for (int y = 0; y < rect.rows; ++y)
    for (int x = 0; x < rect.columns; ++x)
      cells[static_cast<std::size_t>((rect.row + y) * size_.columns + rect.column + x)].character =
          0;

  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(surface_width * surface_height * 3));
  for (std::size_t i = 0; i < video.pixels.size(); ++i) {
    const platform::Rgb c = platform::rgbi_colour(video.palette[video.pixels[i] & 0x0F]);
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  if (image_shown_ && rect == last_rect_ && rgb == last_rgb_) return;

  ChafaCanvas* canvas = chafa_->canvas_for(rect, size.cell_width, size.cell_height);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), surface_width, surface_height,
                               surface_width * 3);
  GString* printed = chafa_canvas_print(canvas, chafa_->term_info);
  image = leave_sequence();
  append_cursor_to(image, rect.column, rect.row);
  image.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
  last_rgb_ = std::move(rgb);
  last_rect_ = rect;
  image_shown_ = true;
}

std::string TerminalPicture::emit_changes(const std::vector<Cell>& cells) {
  std::string out;
  const bool everything = shown_.size() != cells.size();
  const auto changed = [&](std::size_t i) {
    return cells[i].character != 0 && (everything || !(cells[i] == shown_[i]));
  };
  std::optional<std::uint32_t> ink, paper;  // as the terminal has them now
  for (int row = 0; row < size_.rows; ++row) {
    const std::size_t base = static_cast<std::size_t>(row * size_.columns);
    int column = 0;
    while (column < size_.columns) {
      if (!changed(base + static_cast<std::size_t>(column))) {
        ++column;
        continue;
      }
      int last = column;
      for (int next = column + 1; next < size_.columns && next - last <= frame_gap_to_bridge;
           ++next) {
        if (cells[base + static_cast<std::size_t>(next)].character == 0) break;
        if (changed(base + static_cast<std::size_t>(next))) last = next;
      }
      append_cursor_to(out, column, row);
      for (int c = column; c <= last; ++c) {
        const Cell& cell = cells[base + static_cast<std::size_t>(c)];
        const bool ink_wrong = cell.character != ' ' && ink != cell.foreground;
        const bool paper_wrong = paper != cell.background;
        if (ink_wrong || paper_wrong) {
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
  if (!out.empty()) out += "\x1b[0m";
  shown_ = cells;
  return out;
}

}  // namespace frontends
