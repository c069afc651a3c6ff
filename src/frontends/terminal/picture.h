// The stand-in's screen as a text terminal can show it: through libchafa as
// colour symbols, sixel or kitty graphics, with the program's text as the
// terminal's own characters; sent as the changes since the last picture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal/text.h"
#include "platform/video_adapter.h"

namespace frontends {

enum class PictureKind { symbols, sixel, kitty };
enum class ColourDepth { indexed_256, direct };

struct TerminalCapabilities {
  PictureKind picture = PictureKind::symbols;
  ColourDepth colours = ColourDepth::indexed_256;
  bool utf8 = true;  // else only ASCII is sent
  // The font has the quadrant and eighth blocks, not only the halves that
  // code page 437 has (as the Linux console's font does).
  bool fine_blocks = true;
};

// What the environment ("NAME=value" entries, null-terminated) says the
// terminal can do; terminal multiplexers get symbols.
TerminalCapabilities detect_terminal_capabilities(const char* const* environment);

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  int cell_width = 0;  // pixels, 0 when the terminal does not say
  int cell_height = 0;
};

struct CellRect {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;

  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The largest 4:3 area, centred; without the last row when an image there
// would scroll the screen.
CellRect fit_picture(const TerminalSize& size, bool keep_last_row_free);

class TerminalPicture {
 public:
  // environment: as for detect_terminal_capabilities, for chafa's terminal sequences.
  TerminalPicture(TerminalCapabilities capabilities, const char* const* environment);
  ~TerminalPicture();
  TerminalPicture(const TerminalPicture&) = delete;
  TerminalPicture& operator=(const TerminalPicture&) = delete;

  // The next update redraws the whole terminal.
  void resize(const TerminalSize& size);
  void invalidate();

  // The bytes that take the terminal from what it shows to the adapter's
  // picture; empty when it shows that already.
  std::string update(const platform::VideoAdapter& video);

  // What leaving must undo besides colours (kitty images), to send before
  // the main screen comes back.
  std::string leave_sequence() const;

  PictureKind kind() const { return capabilities_.picture; }

 private:
  struct Cell {
    char32_t character = ' ';  // 0: covered by an image
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct Chafa;

  std::vector<Cell> compose(const platform::VideoAdapter& video, std::string& image);
  void compose_text_mode(const platform::VideoAdapter& video, std::vector<Cell>& cells) const;
  void compose_symbols(const platform::VideoAdapter& video, std::vector<Cell>& cells);
  void compose_image(const platform::VideoAdapter& video, std::vector<Cell>& cells,
                     std::string& image);
  void put(std::vector<Cell>& cells, int column, int row, Cell cell) const;
  std::string emit_changes(const std::vector<Cell>& cells);
  std::uint32_t colour(std::uint8_t palette_value) const;

  TerminalCapabilities capabilities_;
  TerminalSize size_;
  std::unique_ptr<Chafa> chafa_;
  std::vector<Cell> shown_;  // empty: unknown, redraw everything
  // The last picture given to chafa, to skip it when nothing changed.
  std::vector<std::uint8_t> last_rgb_;
  CellRect last_rect_;
  std::vector<Cell> picture_cells_;
  bool image_shown_ = false;
  const platform::Font* indexed_font_ = nullptr;
  std::optional<GlyphIndex> glyphs_;
};

}  // namespace frontends
