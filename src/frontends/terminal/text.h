// The text on the graphics screen, read back through the font, so that a
// terminal too small to show 8×8 glyphs as pictures can show them as its own
// characters.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace frontends {

inline constexpr int glyph_columns = platform::surface_width / 8;
inline constexpr int glyph_rows = platform::surface_height / 8;

// One 8×8 cell of a run: a blank, or a character drawn in one colour on
// index 0 (inverse: index 0 on the colour, as the cursor block leaves it).
struct TextRunCell {
  bool blank = true;
  std::uint8_t character = ' ';
  std::uint8_t colour = 0;
  bool inverse = false;
};

// Characters and blanks in a row of cells, starting and ending with a character.
struct TextRun {
  int row = 0;     // of 8×8 cells, from 0
  int column = 0;  // of the first cell
  std::vector<TextRunCell> cells;
};

class GlyphIndex {
 public:
  explicit GlyphIndex(const platform::Font& font);

  struct Match {
    std::uint8_t character;
    bool lettering;  // letters, digits, punctuation: what makes a run text
  };
  // The character whose glyph has exactly these 64 bits (row 0 in the top byte).
  const Match* find(std::uint64_t bits) const;

 private:
  std::unordered_map<std::uint64_t, Match> by_bits_;
};

// The runs of text in the graphics surface. A run needs at least one
// lettering character, so that the figure's dots and fills stay pictures.
std::vector<TextRun> find_text_runs(const platform::VideoAdapter& video, const GlyphIndex& glyphs);

}  // namespace frontends
