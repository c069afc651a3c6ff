// One character cell as the terminal is to show it, and where a picture puts
// its cells.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace frontends {

struct Cell {
  char32_t character = ' ';      // 0: covered by an image
  std::uint32_t foreground = 0;  // 0xRRGGBB
  std::uint32_t background = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct CellRect {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;

  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// Puts a cell at a terminal column and row; those off the terminal are dropped.
using PutCell = std::function<void(int column, int row, Cell cell)>;

inline std::size_t cell_index(int column, int row, int columns) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
         static_cast<std::size_t>(column);
}

inline std::uint32_t packed(platform::Rgb c) {
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Squared distance of two 0xRRGGBB colours.
inline int colour_distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d += x * x;
  }
  return d;
}

}  // namespace frontends
