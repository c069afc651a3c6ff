// What the terminal shows of the stand-in's screen, cell by cell: the text
// grid in text modes; in the graphics mode the symbols picture, or the cells
// a graphics image covers and the image itself. Sent as the changes since
// the last update.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontends/picture_fit.h"
#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/cell.h"
#include "frontends/terminal/graphics_image.h"
#include "frontends/terminal/sizes.h"
#include "frontends/terminal/symbols_picture.h"
#include "platform/platform.h"

namespace frontends {

class TerminalScreen {
 public:
  // scale: the graphics image's (symbols are always fill).
  explicit TerminalScreen(TerminalCapabilities capabilities, Scale scale = Scale::fill);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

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
  std::vector<Cell> compose(const platform::VideoAdapter& video, std::string& image);
  void compose_text_mode(const platform::VideoAdapter& video, std::vector<Cell>& cells) const;
  void compose_image(const platform::VideoAdapter& video, std::vector<Cell>& cells,
                     std::string& image);
  void put(std::vector<Cell>& cells, int column, int row, Cell cell) const;
  std::string emit_changes(const std::vector<Cell>& cells);

  TerminalCapabilities capabilities_;
  Scale scale_;
  TerminalSize size_;
  std::vector<Cell> shown_;                  // empty: unknown, redraw everything
  std::unique_ptr<SymbolsPicture> symbols_;  // in symbols only
  GraphicsImage image_;
  bool image_shown_ = false;
};

}  // namespace frontends
