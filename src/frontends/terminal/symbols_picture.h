// The graphics screen in a terminal's symbols: libchafa's block characters
// in the palette's colours, drawn from the screen as the fit and sampling
// rule of frontends/picture_fit.h show it on chafa's pixels (eight a cell
// each way, at the cell's shape), and the program's text as the terminal's
// own characters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/cell.h"
#include "frontends/terminal/sizes.h"
#include "frontends/terminal/text.h"
#include "platform/platform.h"

namespace frontends {

// The largest 4:3 area of cells for the picture (a few hundred cells each way
// at most), centred; where the terminal has the rows, a whole number of them
// for each of the screen's 25 text rows. Always fill: KALDREN_SCALE's integer
// is for pixels, which a cell is not.
CellRect fit_symbols(const TerminalSize& size);

class SymbolsPicture {
 public:
  explicit SymbolsPicture(const TerminalCapabilities& capabilities);
  ~SymbolsPicture();
  SymbolsPicture(const SymbolsPicture&) = delete;
  SymbolsPicture& operator=(const SymbolsPicture&) = delete;

  // Puts the picture's cells and the text's characters for a terminal of size.
  void draw(const platform::VideoAdapter& video, const TerminalSize& size, const PutCell& put);

 private:
  struct Chafa;

  std::vector<TextRun> text_runs(const platform::VideoAdapter& video);
  void draw_cells(const platform::VideoAdapter& video, const CellRect& rect,
                  const std::vector<std::uint8_t>& rgb);
  void put_text(const platform::VideoAdapter& video, const std::vector<TextRun>& runs,
                const CellRect& rect, const PutCell& put) const;

  std::unique_ptr<Chafa> chafa_;
  // The screen last given to chafa, to skip it when nothing changed, and
  // the cells it gave.
  std::vector<std::uint8_t> last_rgb_;
  CellRect last_rect_;
  std::vector<Cell> cells_;
  std::vector<std::uint8_t> canvas_pixels_;  // chafa's pixels, RGB
  const platform::Font* indexed_font_ = nullptr;
  std::optional<GlyphIndex> glyphs_;
};

}  // namespace frontends
