// Whatever sizes the pty and the terminal's answers claim, through the size
// detection to the picture's geometry, and small pictures drawn in full.
//
// Bytes 0-7: the pty's columns, rows, x and y pixels (16 bits each, high byte
// first), as TIOCGWINSZ would tell them. Byte 8: bits 0-1 the picture (0
// symbols, 1 sixel, else kitty); bit 2: bytes 9-32 are the size and largest
// image as six raw 32-bit numbers, given to the geometry unchecked; bit 3:
// draw the picture where it is small. The rest: the terminal's bytes, its
// answers among them.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/picture_fit.h"
#include "frontends/terminal/answers.h"
#include "frontends/terminal/graphics_image.h"
#include "frontends/terminal/sizes.h"
#include "frontends/terminal/symbols_picture.h"
#include "frontends/terminal/terminal_screen.h"
#include "support/test_machine.h"

namespace {

using namespace frontends;

constexpr std::size_t max_input = 4096;
constexpr std::size_t header = 9;
// Six numbers of four bytes each, so a raw input needs at least 9 + 24 = 33 bytes.
constexpr std::size_t raw_sizes = 24;
// Pictures drawn in full, to keep each run quick.
constexpr long long most_drawn_pixels = 1 << 18;
// 16384 cells, so a terminal of 128 by 128 is still drawn and one of 200 by 100 is passed over.
constexpr long long most_drawn_cells = 1 << 14;
constexpr std::size_t most_picture_bytes = 8 << 20;

// Aborting, rather than returning a value, is what makes libFuzzer count the input as a failure
// and keep it.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_terminal_sizes: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

// Gathers four bytes, high byte first, in an unsigned number so that the shifts cannot overflow,
// then copies the bits into an int. Negative values are therefore possible: FF FF FF FF gives -1.
int raw_number(const std::uint8_t* at) {
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n = (n << 8) | at[i];
  int out;
  std::memcpy(&out, &n, sizeof out);
  return out;
}

// A pair of zeros stands for no size known and passes; with anything else, a single zero included,
// sane_cell_pixels decides.
bool said_or_sane_cell(int width, int height) {
  return (width == 0 && height == 0) || sane_cell_pixels(width, height);
}

// Built on the first call and shared by the later ones, since the picture needs some content but
// not a different one each run. The adapter keeps a pointer to the font, so the font must be
// static too.
const platform::VideoAdapter& screen_with_text() {
  static const platform::Font font = test_support::synthetic_font();
  static const platform::VideoAdapter video = [] {
    platform::VideoAdapter v;
    v.font = &font;
    platform::set_video_mode(v, platform::bios_graphics_mode);
    int column = 0;
    for (const char c : std::string_view("Try 1428"))
      platform::draw_glyph(v, 2, column++, static_cast<std::uint8_t>(c), 10, false);
    // The points are spread over columns 0 to 319 and rows 40 to 189, below the text. The steps 37
    // and 11 share no factor with 320 and 150, so a position would repeat only after 4800 points
    // and these 400 are all different.
    for (int i = 0; i < 400; ++i)
      platform::write_pixel(v, (i * 37) % 320, 40 + (i * 11) % 150,
                            static_cast<std::uint8_t>(i % 16));
    return v;
  }();
  return video;
}

// fit_image and fit_symbols get the size as it came, while the bounds below come from
// within_limits. Both must therefore cope with negative or huge sizes themselves and stay inside
// the limited terminal.
void check_geometry(const TerminalSize& size, int largest_width, int largest_height) {
  const TerminalSize limited = within_limits(size);
  const ImageGeometry g = fit_image(size, largest_width, largest_height);
  check(g.picture_width >= 0 && g.picture_height >= 0, "a negative picture");
  check(g.picture_width <= most_picture_width && g.picture_height <= most_picture_height,
        "a picture past the limit");
  // Zero or less sets no bound here, and each side is judged alone: the raw numbers can give a
  // positive width with a negative height.
  if (largest_width > 0) check(g.picture_width <= largest_width, "wider than the largest image");
  if (largest_height > 0)
    check(g.picture_height <= largest_height, "taller than the largest image");
  check(sane_cell_pixels(g.cell_width, g.cell_height), "an image of absurd cells");
  check(g.cells.column >= 0 && g.cells.row >= 0, "an image off the terminal");
  check(g.cells.column + g.cells.columns <= limited.columns &&
            g.cells.row + g.cells.rows <= limited.rows,
        "an image past the terminal");
  check(g.picture_x >= 0 && g.picture_y >= 0 && g.picture_x + g.picture_width <= g.width() &&
            g.picture_y + g.picture_height <= g.height(),
        "the picture outside its image");
  // An empty picture has no first or last pixel to look up.
  if (g.picture_width > 0 && g.picture_height > 0) {
    // Each device pixel shows the screen pixel under its centre.
    check(screen_x_at(g, g.picture_x) ==
                  frontends::shown_pixel(0, g.picture_width, platform::surface_width) &&
              screen_y_at(g, g.picture_y) ==
                  frontends::shown_pixel(0, g.picture_height, platform::surface_height),
          "the picture does not start with the screen");
    // A picture smaller than the screen shows some of its pixels only.
    const int last_x = screen_x_at(g, g.picture_x + g.picture_width - 1);
    const int last_y = screen_y_at(g, g.picture_y + g.picture_height - 1);
    check(last_x < platform::surface_width && last_y < platform::surface_height,
          "the picture shows a pixel past the screen");
    check(
        (g.picture_width < platform::surface_width || last_x == platform::surface_width - 1) &&
            (g.picture_height < platform::surface_height || last_y == platform::surface_height - 1),
        "the picture does not end with the screen");
    // The image can reach past the picture on the right and below, and its last pixel must still
    // map to one on the screen.
    check(screen_x_at(g, g.width() - 1) < platform::surface_width &&
              screen_y_at(g, g.height() - 1) < platform::surface_height,
          "the border shows a pixel past the screen");
  }

  // Checked on every run, whichever picture kind the flags pick.
  const CellRect r = fit_symbols(size);
  check(r.column >= 0 && r.row >= 0 && r.columns >= 0 && r.rows >= 0, "symbols off the terminal");
  check(r.column + r.columns <= limited.columns && r.row + r.rows <= limited.rows,
        "symbols past the terminal");
  check(r.columns <= 400 && r.rows <= 200, "a symbols canvas past the limit");
}

// Fits without a largest image, so the area is measured again here and may differ from the one
// check_geometry saw. Symbols are held back by the cell count alone; the other kinds must also
// stay within 2^18 pixels, such as 512 by 512.
void draw(PictureKind kind, const TerminalSize& size) {
  const TerminalSize limited = within_limits(size);
  const ImageGeometry g = fit_image(size, 0, 0);
  if (static_cast<long long>(limited.columns) * limited.rows > most_drawn_cells) return;
  if (kind != PictureKind::symbols &&
      static_cast<long long>(g.width()) * g.height() > most_drawn_pixels)
    return;
  TerminalScreen picture({kind, ColourDepth::direct, true});
  picture.resize(size);
  const platform::VideoAdapter& video = screen_with_text();
  const std::string first = picture.update(video);
  check(first.size() <= most_picture_bytes, "a picture of too many bytes");
  // The first update must come before this one: it leaves the picture object knowing what was
  // sent, so the same screen again has nothing to add.
  check(picture.update(video).empty(), "bytes sent for an unchanged screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < header || size > max_input) return 0;
  // The high byte is widened to unsigned before the shift, and the shift binds tighter than the
  // or: 01 40 gives 256 + 64 = 320.
  const auto u16 = [&](std::size_t at) { return unsigned{data[at]} << 8 | data[at + 1]; };
  const PtyWinsize pty{u16(0), u16(2), u16(4), u16(6)};
  const std::uint8_t flags = data[8];
  const PictureKind kind = (flags & 3) == 0   ? PictureKind::symbols
                           : (flags & 3) == 1 ? PictureKind::sixel
                                              : PictureKind::kitty;
  // With too few bytes for the six numbers the flag is ignored, and everything after the header
  // goes to the filter.
  const bool raw = (flags & 4) != 0 && size >= header + raw_sizes;
  const std::size_t rest = raw ? header + raw_sizes : header;

  AnswerFilter filter(std::chrono::milliseconds(50), true);
  std::vector<std::string> keys;
  // Everything arrives as one read at one fixed time, so no wait runs out here. The filter needs
  // somewhere to put keys, but only its answers are looked at.
  filter.feed(std::string_view(reinterpret_cast<const char*>(data + rest), size - rest),
              AnswerFilter::Clock::time_point{}, keys);
  const TerminalAnswers& a = filter.answers();
  check(said_or_sane_cell(a.cell_width, a.cell_height), "an absurd cell size taken");
  check((a.window_width == 0 && a.window_height == 0) ||
            sane_window_pixels(a.window_width, a.window_height),
        "an absurd window taken");
  check((a.largest_width == 0 && a.largest_height == 0) ||
            sane_window_pixels(a.largest_width, a.largest_height),
        "an absurd largest image taken");

  const CellPixels said = said_cell_pixels(a, pty);
  check(said_or_sane_cell(said.width, said.height), "an absurd cell said");
  // A pty that claims 0 columns or rows must still come out as at least one cell each way.
  TerminalSize terminal = terminal_size(pty, said);
  check(terminal.columns >= 1 && terminal.columns <= most_columns && terminal.rows >= 1 &&
            terminal.rows <= most_rows,
        "cells past the limits");
  check(said_or_sane_cell(terminal.cell_width, terminal.cell_height), "an absurd cell size");
  int largest_width = a.largest_width, largest_height = a.largest_height;
  // Replaces the sizes only after the detected ones have passed their checks, so a raw input tests
  // both the detection and the geometry. From here on the numbers may be negative or huge.
  if (raw) {
    const std::uint8_t* n = data + header;
    terminal = {raw_number(n), raw_number(n + 4), raw_number(n + 8), raw_number(n + 12)};
    largest_width = raw_number(n + 16);
    largest_height = raw_number(n + 20);
  }
  check_geometry(terminal, largest_width, largest_height);
  if ((flags & 8) != 0) draw(kind, terminal);
  return 0;
}
