/*
 * Turns the adapter's screen into the escape sequences that take a terminal from its last known
 * state to the new one. An update composes a whole grid of cells for the terminal's size, then
 * compares it with shown_, the grid last sent, and writes only the differences; an image's own
 * bytes follow. Character 0 marks a cell the image covers, which must not be written over.
 * Whatever makes shown_ untrue has to empty it, so that the next update sends the full grid.
 */
#include "frontends/terminal/terminal_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/platform.h"

namespace frontends {

namespace {

// The lead byte tells the length, and each byte after it carries six bits: U+2588 becomes E2 96
// 88.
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
  // Room for the longest int, -2147483648, at 11 characters and the closing null.
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%d", n);
  out.append(digits, static_cast<std::size_t>(length));
}

// The terminal counts from 1 and takes the row first: column 0, row 0 is sent as 1;1.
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
  // The squared distance adds up channel by channel, so the nearest level of each channel gives
  // the nearest cube entry. 0xAA5500 has levels 3, 1 and 0: 16 + 108 + 6 + 0 = 130.
  const int ri = level_index(r), gi = level_index(g), bi = level_index(b);
  int best = 16 + 36 * ri + 6 * gi + bi;
  int best_distance = distance(levels[ri], levels[gi], levels[bi]);
  // The 24 greys, 8 to 238, win only when strictly nearer. For 0x555555 the cube's 95s are 300
  // away and grey 88 only 27, so entry 240 is taken.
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

int nearest_ansi(std::uint32_t rgb, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (colour_distance(ansi_colours[i], rgb) < colour_distance(ansi_colours[best], rgb)) best = i;
  return best;
}

// Appends the parameters alone, without the escape or the closing m, so that emit_changes can join
// ink and paper in one sequence.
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
      // Colours 0 to 7 are 30 to 37 and 8 to 15 are 90 to 97, with 10 more for a background:
      // colour 9 is 91 as ink, 101 as paper.
      append_number(out, (i < 8 ? 30 : 82) + (foreground ? 0 : 10) + i);
      break;
    }
    case ColourDepth::none:
      break;
  }
}

constexpr auto frame_gap_to_bridge = 4;  // unchanged cells cheaper to resend than to skip

}  // namespace

TerminalScreen::TerminalScreen(TerminalCapabilities capabilities, Scale scale)
    : capabilities_(capabilities), scale_(scale), image_(capabilities.picture) {
  if (capabilities_.picture == PictureKind::symbols)
    symbols_ = std::make_unique<SymbolsPicture>(capabilities_);
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::resize(const TerminalSize& size) {
  size_ = within_limits(size);
  // Needed even where the cell count stays the same: 80x24 and 96x20 are both 1920 cells, which
  // emit_changes could not tell apart by size.
  invalidate();
}

void TerminalScreen::invalidate() {
  shown_.clear();
  image_.invalidate();
  image_shown_ = false;
}

std::string TerminalScreen::leave_sequence() const {
  return image_.remove_sequence();
}

// Drops what falls outside the terminal, and gives equal-looking blanks equal cells, so that a
// change of unseen ink sends nothing.
void TerminalScreen::put(std::vector<Cell>& cells, int column, int row, Cell cell) const {
  if (column < 0 || row < 0 || column >= size_.columns || row >= size_.rows) return;
  if (cell.character == ' ') cell.foreground = cell.background;  // a blank shows no ink
  if (!capabilities_.utf8 && cell.character > 0x7E) cell.character = '?';
  cells[cell_index(column, row, size_.columns)] = cell;
}

std::string TerminalScreen::update(const platform::VideoAdapter& video) {
  if (size_.columns <= 0 || size_.rows <= 0) return {};
  std::string image;
  const std::vector<Cell> cells = compose(video, image);
  std::string out = emit_changes(cells);
  out += image;
  return out;
}

std::vector<Cell> TerminalScreen::compose(const platform::VideoAdapter& video, std::string& image) {
  const std::uint32_t border = packed(platform::rgbi_colour(video.border));
  std::vector<Cell> cells(cell_index(0, size_.rows, size_.columns), Cell{' ', border, border});
  if (!platform::in_graphics_mode(video)) {
    // The removal is asked for once, on the first text frame after an image; clearing image_shown_
    // keeps later frames from repeating it.
    if (image_shown_) image = leave_sequence();
    image_shown_ = false;
    image_.invalidate();
    compose_text_mode(video, cells);
  } else if (symbols_) {
    symbols_->draw(video, size_,
                   [&](int column, int row, Cell cell) { put(cells, column, row, cell); });
  } else {
    compose_image(video, cells, image);
  }
  return cells;
}

void TerminalScreen::compose_text_mode(const platform::VideoAdapter& video,
                                       std::vector<Cell>& cells) const {
  const int columns = std::min<int>(video.columns, 80);
  const int rows = std::min<int>(video.rows, static_cast<int>(video.text.size()) / 80);
  // A terminal shorter than the display shows the rows down to the cursor.
  const int first_row =
      std::clamp(video.cursor.row + 1 - size_.rows, 0, std::max(0, rows - size_.rows));
  // With 25 rows, a 10-row terminal and the cursor in row 20, first_row is 20 + 1 - 10 = 11: rows
  // 11 to 20 show, the cursor's at the bottom.
  for (int row = first_row; row < rows && row - first_row < size_.rows; ++row) {
    for (int column = 0; column < columns && column < size_.columns; ++column) {
      const platform::TextCell& t =
          video.text[static_cast<std::size_t>(row * video.columns + column)];
      // Character 0 must become a space here, as emit_changes would take it for an image's cell
      // and leave the old character standing.
      const char32_t c = t.character == 0 ? U' ' : platform::cp437_to_unicode(t.character);
      // The low four bits are the ink and the next three the paper; the top bit is ignored. 0x1F
      // is ink 15 on paper 1.
      put(cells, column, row - first_row,
          {c, packed(platform::rgbi_colour(video.palette[t.attribute & 0x0F])),
           packed(platform::rgbi_colour(video.palette[(t.attribute >> 4) & 0x07]))});
    }
  }
}

void TerminalScreen::compose_image(const platform::VideoAdapter& video, std::vector<Cell>& cells,
                                   std::string& image) {
  const ImageGeometry geometry =
      fit_image(size_, capabilities_.largest_width, capabilities_.largest_height, scale_);
  const CellRect& rect = geometry.cells;
  // These writes go round put and its bounds check, so the rectangle must lie within size_. Once
  // the image no longer covers a cell, its 0 in shown_ differs from the new character, and the
  // cell is sent again.
  for (int y = 0; y < rect.rows; ++y)
    for (int x = 0; x < rect.columns; ++x)
      cells[cell_index(rect.column + x, rect.row + y, size_.columns)].character = 0;
  image = image_.update(video, geometry);
  image_shown_ = true;
}

std::string TerminalScreen::emit_changes(const std::vector<Cell>& cells) {
  std::string out;
  const bool everything = shown_.size() != cells.size();
  // shown_ is read only when its size matches; while everything is to be sent it may be empty.
  const auto changed = [&](std::size_t i) {
    return cells[i].character != 0 && (everything || !(cells[i] == shown_[i]));
  };
  std::optional<std::uint32_t> ink, paper;  // as the terminal has them now
  for (int row = 0; row < size_.rows; ++row) {
    const std::size_t base = cell_index(0, row, size_.columns);
    int column = 0;
    while (column < size_.columns) {
      if (!changed(base + static_cast<std::size_t>(column))) {
        ++column;
        continue;
      }
      // Stretches the span over short gaps, since a new cursor move costs bytes too. After a
      // change in column 10, one in column 14 is still joined, resending 11 to 13; one in column
      // 15 starts a new span.
      int last = column;
      for (int next = column + 1; next < size_.columns && next - last <= frame_gap_to_bridge;
           ++next) {
        if (cells[base + static_cast<std::size_t>(next)].character == 0) break;
        if (changed(base + static_cast<std::size_t>(next))) last = next;
      }
      append_cursor_to(out, column, row);
      for (int c = column; c <= last; ++c) {
        const Cell& cell = cells[base + static_cast<std::size_t>(c)];
        // A space shows no ink, so it never asks for an ink change; ink keeps what the terminal
        // really has.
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
  // Leaves default colours behind, for the image's bytes and whatever comes next; this is why ink
  // and paper start unknown on each call.
  if (!out.empty()) out += "\x1b[0m";
  // Taken as shown before the bytes are sent: a caller that drops them must call invalidate.
  shown_ = cells;
  return out;
}

}  // namespace frontends
