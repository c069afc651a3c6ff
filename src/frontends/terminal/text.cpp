/*
 * Reads characters back from the pixels of the graphics surface. The GlyphIndex constructor packs
 * chosen glyphs of a font into 64-bit keys, and read_cell packs each 8×8 cell of pixels in the
 * same bit order, so an exact hash lookup recognises a character. find_text_runs then joins the
 * readings of each row into runs. An index knows only the font it was built from.
 */
#include "frontends/terminal/text.h"

#include <cstddef>
#include <utility>

namespace frontends {

namespace {

std::uint64_t glyph_bits(const std::array<std::uint8_t, 8>& glyph) {
  std::uint64_t bits = 0;
  for (const std::uint8_t row : glyph) bits = (bits << 8) | row;
  return bits;
}

enum class CellKind { blank, text, other };

struct CellReading {
  CellKind kind = CellKind::other;
  TextRunCell cell;
  bool lettering = false;
};

// Any non-zero pixel counts as ink, and a second ink colour makes the cell other. The leftmost
// pixel of the top row ends in the highest bit, as in glyph_bits; the two must agree or nothing
// matches.
CellReading read_cell(const platform::VideoAdapter& video, const GlyphIndex& glyphs, int row,
                      int column) {
  std::uint64_t bits = 0;
  std::uint8_t colour = 0;
  for (int y = 0; y < 8; ++y) {
    const std::uint8_t* line = &video.pixels[static_cast<std::size_t>(
        (row * 8 + y) * platform::surface_width + column * 8)];
    for (int x = 0; x < 8; ++x) {
      bits <<= 1;
      if (line[x] == 0) continue;
      if (colour != 0 && line[x] != colour) return {};
      colour = line[x];
      bits |= 1;
    }
  }
  if (bits == 0) return {CellKind::blank, {}, false};
  if (const auto* match = glyphs.find(bits))
    return {CellKind::text, {false, match->character, colour, false}, match->lettering};
  if (const auto* match = glyphs.find(~bits))
    return {CellKind::text, {false, match->character, colour, true}, match->lettering};
  return {};
}

}  // namespace

GlyphIndex::GlyphIndex(const platform::Font& font) {
  const auto add = [&](int first, int last, bool lettering) {
    for (int b = first; b <= last; ++b) {
      const std::uint64_t bits = glyph_bits(font.glyphs[static_cast<std::size_t>(b)]);
      // An empty glyph is left out, so a solid cell, whose complement is 0, cannot match as an
      // inverse blank. try_emplace keeps the first entry for a shape, which makes the order of the
      // calls below matter.
      if (bits != 0) by_bits_.try_emplace(bits, Match{static_cast<std::uint8_t>(b), lettering});
    }
  };
  // ASCII first: where two glyphs look alike, the plain character wins.
  add(0x21, 0x7E, true);
  add(0x80, 0xAF, true);  // accented letters, currency, Spanish punctuation
  add(0xE0, 0xF8, true);  // Greek and mathematics
  add(0xFD, 0xFD, true);
  // The cursor's blocks belong to the text they stand in.
  add(0xDB, 0xDC, false);
  add(0xDF, 0xDF, false);
}

const GlyphIndex::Match* GlyphIndex::find(std::uint64_t bits) const {
  const auto it = by_bits_.find(bits);
  return it == by_bits_.end() ? nullptr : &it->second;
}

std::vector<TextRun> find_text_runs(const platform::VideoAdapter& video, const GlyphIndex& glyphs) {
  std::vector<TextRun> runs;
  for (int row = 0; row < glyph_rows; ++row) {
    std::array<CellReading, glyph_columns> cells;
    for (int column = 0; column < glyph_columns; ++column)
      cells[static_cast<std::size_t>(column)] = read_cell(video, glyphs, row, column);
    int column = 0;
    while (column < glyph_columns) {
      if (cells[static_cast<std::size_t>(column)].kind != CellKind::text) {
        ++column;
        continue;
      }
      TextRun run{row, column, {}};
      bool lettering = false;
      int last_text = column;
      int end = column;
      for (; end < glyph_columns && cells[static_cast<std::size_t>(end)].kind != CellKind::other;
           ++end) {
        const CellReading& reading = cells[static_cast<std::size_t>(end)];
        run.cells.push_back(reading.cell);
        if (reading.kind == CellKind::text) last_text = end;
        lettering = lettering || reading.lettering;
      }
      // Trailing blanks go: with text in columns 3 and 5, blanks in 4 and 6 and a picture in 7,
      // the run keeps 5 - 3 + 1 = 3 cells.
      run.cells.resize(static_cast<std::size_t>(last_text - column + 1));
      if (lettering) runs.push_back(std::move(run));
      column = end;
    }
  }
  return runs;
}

}  // namespace frontends
