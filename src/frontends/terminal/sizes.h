// The terminal's size in cells and pixels, from the pty and from what the
// terminal said, never taken on trust: past the limits below a size is no
// terminal's, and is taken as not said at all.
#pragma once

#include "frontends/terminal/answers.h"

namespace frontends {

inline constexpr int most_cell_pixels = 1024;     // each way
inline constexpr int most_window_pixels = 65535;  // each way
// The cells drawn; a larger terminal keeps the rest as it is. The picture's
// cells, and the bytes that send them, stay within a few megabytes.
inline constexpr int most_columns = 1024;
inline constexpr int most_rows = 512;
// An image's picture: past this the 320x200 screen gains nothing but bytes.
inline constexpr int most_picture_width = 4096;
inline constexpr int most_picture_height = 3072;

constexpr bool sane_cell_pixels(long long width, long long height) {
  return width >= 1 && width <= most_cell_pixels && height >= 1 && height <= most_cell_pixels;
}
constexpr bool sane_window_pixels(long long width, long long height) {
  return width >= 1 && width <= most_window_pixels && height >= 1 && height <= most_window_pixels;
}

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  int cell_width = 0;  // pixels, 0 when the terminal does not say
  int cell_height = 0;

  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// As TIOCGWINSZ tells it; 0 where the pty does not know.
struct PtyWinsize {
  unsigned columns = 0;
  unsigned rows = 0;
  unsigned x_pixels = 0;
  unsigned y_pixels = 0;
};

struct CellPixels {
  int width = 0;  // 0: not known
  int height = 0;

  friend bool operator==(const CellPixels&, const CellPixels&) = default;
};

// A cell's pixels as the terminal said them: its cell size, else its window
// over the pty's cells; unknown where neither makes a sane cell.
CellPixels said_cell_pixels(const TerminalAnswers& said, const PtyWinsize& pty);

// The size to draw at: the pty's cells (80x24 where it does not say), no more
// than the cells drawn; a cell's pixels from the pty's own where they make a
// sane cell, else as said.
TerminalSize terminal_size(const PtyWinsize& pty, CellPixels said);

// size within the limits: cells to the cells drawn, an absurd cell size unknown.
TerminalSize within_limits(const TerminalSize& size);

}  // namespace frontends
