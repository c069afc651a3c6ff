// The stand-in's screen as a text terminal can show it: as sixel or kitty
// images of its pixels, or through libchafa as colour symbols with the
// program's text as the terminal's own characters; sent as the changes since
// the last picture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/image.h"
#include "frontends/terminal/text.h"
#include "platform/video_adapter.h"

namespace frontends {

// The largest 4:3 area of cells for the picture in symbols (a few hundred
// cells each way at most), centred; where the terminal has the rows, a whole
// number of them for each of the screen's 25 text rows.
CellRect fit_symbols(const TerminalSize& size);

class TerminalPicture {
 public:
  explicit TerminalPicture(TerminalCapabilities capabilities);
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
  void put_text(const platform::VideoAdapter& video, const std::vector<TextRun>& runs,
                const CellRect& rect, std::vector<Cell>& cells) const;
  void put(std::vector<Cell>& cells, int column, int row, Cell cell) const;
  std::string emit_changes(const std::vector<Cell>& cells);

  TerminalCapabilities capabilities_;
  TerminalSize size_;
  std::unique_ptr<Chafa> chafa_;
  std::vector<Cell> shown_;  // empty: unknown, redraw everything
  // The last picture given to chafa, to skip it when nothing changed.
  std::vector<std::uint8_t> last_rgb_;
  CellRect last_rect_;
  std::vector<Cell> picture_cells_;
  ImagePicture image_;
  bool image_shown_ = false;
  const platform::Font* indexed_font_ = nullptr;
  std::optional<GlyphIndex> glyphs_;
};

}  // namespace frontends
