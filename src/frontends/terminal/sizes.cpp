/*
 * Works out how many cells to draw and how many pixels each one has. The pty's own pixel figures
 * come first; a size taken from the terminal's answers, passed in as said, fills in only when
 * those give no sane cell. A cell size that fails the check is dropped whole, and a width of 0
 * then means unknown.
 */
#include "frontends/terminal/sizes.h"

#include <algorithm>

namespace frontends {

namespace {

// Pixels over cells as a cell's size, when that is a sane one.
CellPixels cell_of(unsigned width, unsigned height, unsigned columns, unsigned rows) {
  if (columns == 0 || rows == 0) return {};
  // Division drops the remainder: 805 pixels over 100 columns make a width of 8.
  const unsigned w = width / columns, h = height / rows;
  if (!sane_cell_pixels(w, h)) return {};
  return {static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

CellPixels said_cell_pixels(const TerminalAnswers& said, const PtyWinsize& pty) {
  if (sane_cell_pixels(said.cell_width, said.cell_height))
    return {said.cell_width, said.cell_height};
  if (!sane_window_pixels(said.window_width, said.window_height)) return {};
  return cell_of(static_cast<unsigned>(said.window_width),
                 static_cast<unsigned>(said.window_height), pty.columns, pty.rows);
}

TerminalSize terminal_size(const PtyWinsize& pty, CellPixels said) {
  TerminalSize size;
  // If either count is zero, both keep TerminalSize's defaults.
  if (pty.columns > 0 && pty.rows > 0) {
    size.columns = static_cast<int>(std::min<unsigned>(pty.columns, most_columns));
    size.rows = static_cast<int>(std::min<unsigned>(pty.rows, most_rows));
  }
  // The pty's own pixels over all its cells, not only those drawn.
  CellPixels cell = cell_of(pty.x_pixels, pty.y_pixels, pty.columns, pty.rows);
  if (cell.width == 0 && sane_cell_pixels(said.width, said.height)) cell = said;
  size.cell_width = cell.width;
  size.cell_height = cell.height;
  return size;
}

TerminalSize within_limits(const TerminalSize& size) {
  TerminalSize out{std::clamp(size.columns, 0, most_columns), std::clamp(size.rows, 0, most_rows),
                   0, 0};
  // Width and height are kept together or both stay 0.
  if (sane_cell_pixels(size.cell_width, size.cell_height)) {
    out.cell_width = size.cell_width;
    out.cell_height = size.cell_height;
  }
  return out;
}

}  // namespace frontends
