/*
 * Draws the video adapter's graphics screen as sixel or kitty escape sequences and, after the
 * first image, sends again just the tiles whose colours differ from the last update. fit_image
 * settles which cells the image covers and where the picture lies in them; update then compares
 * palette values with shown_, cuts the image into tiles and has the differing ones encoded.
 * Encoding maps image pixels to colour indices, then goes through libsixel, or through libpng and
 * base64 for kitty. The returned bytes must reach the terminal in order, because shown_ is
 * replaced as if they had.
 */
#include "frontends/terminal/graphics_image.h"

#include <glib.h>
#include <png.h>
#include <sixel.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

namespace frontends {

namespace {

using platform::surface_height;
using platform::surface_width;

// Cells are this many pixels where the terminal does not say.
constexpr int assumed_cell_width = 10;
constexpr int assumed_cell_height = 20;
// About this many pixels a side: a typed digit touches one to four tiles.
constexpr int tile_pixels = 64;
// The kitty protocol takes at most 4096 base64 characters in one escape, and pieces before the
// last must be a multiple of four long.
constexpr std::size_t kitty_chunk = 4096;

// Column and row count from 0 here but from 1 in the terminal, so (0, 0) becomes "1;1H".
void append_cursor_to(std::string& out, int column, int row) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
  out.append(text, static_cast<std::size_t>(n));
}

// The image's colours: the sixteen palette entries, and the border as the
// first entry of the same colour, else as a seventeenth.
struct Colours {
  std::array<platform::Rgb, 17> rgb{};
  int count = 16;
  std::uint8_t border_index = 0;
};

Colours colours_of(const platform::VideoAdapter& video) {
  Colours c;
  for (std::size_t i = 0; i < 16; ++i) c.rgb[i] = platform::rgbi_colour(video.palette[i]);
  const platform::Rgb border = platform::rgbi_colour(video.border);
  // 16 means "no match yet" during the search and is also the place of a separate border colour.
  // If entries 0 and 3 both match the border, the loop stops at 0.
  c.border_index = 16;
  for (std::uint8_t i = 0; i < 16 && c.border_index == 16; ++i)
    if (c.rgb[i].r == border.r && c.rgb[i].g == border.g && c.rgb[i].b == border.b)
      c.border_index = i;
  if (c.border_index == 16) {
    c.rgb[16] = border;
    c.count = 17;
  }
  return c;
}

// The tile's pixels as colour indices, row by row.
std::vector<std::uint8_t> tile_indices(const platform::VideoAdapter& video,
                                       const ImageGeometry& geometry, const Colours& colours,
                                       int x0, int y0, int width, int height) {
  // The horizontal mapping is the same for each row of the tile, so it is worked out once.
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x)
    columns[static_cast<std::size_t>(x)] = screen_x_at(geometry, x0 + x);
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> out(w * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const int sy = screen_y_at(geometry, y0 + y);
    std::uint8_t* row = &out[static_cast<std::size_t>(y) * w];
    for (int x = 0; x < width; ++x) {
      const int sx = columns[static_cast<std::size_t>(x)];
      // The border test must come before the pixel lookup, as -1 would index outside the row. The
      // mask keeps the index within the sixteen palette entries.
      row[x] = sy < 0 || sx < 0
                   ? colours.border_index
                   : video.pixels[static_cast<std::size_t>(sy * surface_width + sx)] & 0x0F;
    }
  }
  return out;
}

// libsixel's write callback: out is the string that sixel_image passed to sixel_output_new.
int append_sixel(char* data, int size, void* out) {
  static_cast<std::string*>(out)->append(data, static_cast<std::size_t>(size));
  return size;
}

// Lets libsixel encode the pixels without colour definitions, then inserts definitions for the
// registers that occur in indices. Any libsixel failure gives an empty string. Values in indices
// must be below colours.count.
std::string sixel_image(std::vector<std::uint8_t>& indices, int width, int height,
                        const Colours& colours) {
  std::string out;
  sixel_dither_t* dither = nullptr;
  sixel_output_t* output = nullptr;
  if (SIXEL_FAILED(sixel_dither_new(&dither, colours.count, nullptr))) return out;
  std::array<unsigned char, 17 * 3> palette{};
  for (int i = 0; i < colours.count; ++i) {
    palette[static_cast<std::size_t>(i * 3)] = colours.rgb[static_cast<std::size_t>(i)].r;
    palette[static_cast<std::size_t>(i * 3 + 1)] = colours.rgb[static_cast<std::size_t>(i)].g;
    palette[static_cast<std::size_t>(i * 3 + 2)] = colours.rgb[static_cast<std::size_t>(i)].b;
  }
  sixel_dither_set_palette(dither, palette.data());
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
  // The registers are defined below, only those the piece uses.
  sixel_dither_set_body_only(dither, 1);
  if (SIXEL_SUCCEEDED(sixel_output_new(&output, append_sixel, &out, nullptr))) {
    sixel_output_set_encode_policy(output, SIXEL_ENCODEPOLICY_SIZE);
    // Clearing a partial result makes the search for 'q' below fail, which returns the empty
    // string.
    if (SIXEL_FAILED(sixel_encode(indices.data(), width, height, 8, dither, output))) out.clear();
    sixel_output_unref(output);
  }
  sixel_dither_unref(dither);
  // After the introducer and the raster attributes ("Pan;Pad;Ph;Pv).
  const std::size_t q = out.find('q');
  if (q == std::string::npos) return {};
  std::size_t at = q + 1;
  // For a start such as q"1;1;60;60#0 this stops at the '#', where the definitions belong. If
  // nothing follows the attributes it gives npos, which the std::min at the insertion turns into
  // the end of the string.
  if (at < out.size() && out[at] == '"') at = out.find_first_not_of("0123456789;", at + 1);
  std::array<bool, 17> used{};
  for (const std::uint8_t i : indices) used[i] = true;
  std::string registers;
  for (int i = 0; i < colours.count; ++i) {
    if (!used[static_cast<std::size_t>(i)]) continue;
    const platform::Rgb& c = colours.rgb[static_cast<std::size_t>(i)];
    // Sixel registers take 0 to 100, not 0 to 255. Adding 127 rounds to the nearest: 170 gives
    // 17127 / 255 = 67, and 255 gives 100.
    const auto percent = [](int v) { return (v * 100 + 127) / 255; };
    char text[32];
    const int n = std::snprintf(text, sizeof text, "#%d;2;%d;%d;%d", i, percent(c.r), percent(c.g),
                                percent(c.b));
    registers.append(text, static_cast<std::size_t>(n));
  }
  out.insert(std::min(at, out.size()), registers);
  return out;
}

// libpng's write callback; the io pointer is the string given to png_set_write_fn.
void append_png(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

std::string png_image(std::vector<std::uint8_t>& indices, int width, int height,
                      const Colours& colours) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  // libpng reports errors by jumping back here, and the partial PNG is dropped for an empty
  // string. The jump runs no destructors, so locals declared below must not need one.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_png, nullptr);
  // Four bits hold indices 0 to 15; a separate border colour is index 16 and needs eight.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               colours.count <= 16 ? 4 : 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 17> palette{};
  for (int i = 0; i < colours.count; ++i) {
    const platform::Rgb& c = colours.rgb[static_cast<std::size_t>(i)];
    palette[static_cast<std::size_t>(i)] = {c.r, c.g, c.b};
  }
  png_set_PLTE(png, info, palette.data(), colours.count);
  // Neighbouring palette indices are not related quantities, so filtering by their differences
  // seldom helps compression.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  // The rows hold one index per byte; at depth 4 this has libpng pack two into each byte.
  png_set_packing(png);
  for (int y = 0; y < height; ++y)
    png_write_row(png, &indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Wraps the PNG as base64 in one or more kitty escapes. The first carries the settings: transmit
// and show (a=T), PNG data (f=100), no answers (q=2), cursor left in place (C=1). Later ones carry
// just m, which is 1 while more follows: 10000 characters go as 4096, 4096 and 1808 with m=1, 1
// and 0.
std::string kitty_image(const std::string& png, int id) {
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  const std::string_view data(base64);
  std::string out;
  // The test for at == 0 lets empty data still produce one complete escape.
  for (std::size_t at = 0; at < data.size() || at == 0; at += kitty_chunk) {
    const bool more = at + kitty_chunk < data.size();
    char head[64];
    const int n = at == 0 ? std::snprintf(head, sizeof head, "\x1b_Ga=T,f=100,i=%d,q=2,C=1,m=%d;",
                                          id, more ? 1 : 0)
                          : std::snprintf(head, sizeof head, "\x1b_Gm=%d;", more ? 1 : 0);
    out.append(head, static_cast<std::size_t>(n));
    out.append(data.substr(at, kitty_chunk));
    out += "\x1b\\";
  }
  // data is a view into this buffer, so it can be freed only after the last piece is copied.
  g_free(base64);
  return out;
}

}  // namespace

ImageGeometry fit_image(const TerminalSize& terminal, int largest_width, int largest_height,
                        Scale scale) {
  const TerminalSize size = within_limits(terminal);
  ImageGeometry g;
  g.cell_width = size.cell_width > 0 ? size.cell_width : assumed_cell_width;
  g.cell_height = size.cell_height > 0 ? size.cell_height : assumed_cell_height;
  // A terminal of a single row has none to spare, so there the image may use it.
  const int free_rows = size.rows > 1 ? size.rows - 1 : size.rows;
  const int most_width =
      largest_width > 0 ? std::min(largest_width, most_picture_width) : most_picture_width;
  const int most_height =
      largest_height > 0 ? std::min(largest_height, most_picture_height) : most_picture_height;
  const int columns = std::min(size.columns, most_width / g.cell_width);
  const int rows = std::min(free_rows, most_height / g.cell_height);
  if (columns <= 0 || rows <= 0) return g;
  const PictureArea picture =
      fit_picture(std::int64_t{columns} * g.cell_width, std::int64_t{rows} * g.cell_height, scale);
  g.picture_width = picture.width;
  g.picture_height = picture.height;
  // Rounded up so that the cells cover the whole picture: 645 pixels in cells of 10 take 65 cells.
  g.cells.columns = (g.picture_width + g.cell_width - 1) / g.cell_width;
  g.cells.rows = (g.picture_height + g.cell_height - 1) / g.cell_height;
  // An odd spare column goes to the right. Rows are centred within free_rows, which keeps the last
  // row out.
  g.cells.column = (size.columns - g.cells.columns) / 2;
  g.cells.row = (free_rows - g.cells.rows) / 2;
  // Splits what rounding up to whole cells added: 645 pixels in 650 start at 2, leaving 3 on the
  // right.
  g.picture_x = (g.width() - g.picture_width) / 2;
  g.picture_y = (g.height() - g.picture_height) / 2;
  return g;
}

std::vector<GraphicsImage::Tile> GraphicsImage::tiles() const {
  const ImageGeometry& g = geometry_;
  // Sixel draws bands of six pixels: a tile is a whole number of bands, so
  // that no band reaches into the tile below.
  const int band_rows = 6 / std::gcd(g.cell_height, 6);
  const int tile_columns = std::max(1, tile_pixels / g.cell_width);
  int tile_rows = std::max(1, tile_pixels / g.cell_height);
  // Rounds up to whole groups of band_rows. Cells 16 high need 3 rows for a multiple of six (48
  // pixels), so the 4 rows that fit in 64 pixels become 6, or 96 pixels.
  tile_rows = (tile_rows + band_rows - 1) / band_rows * band_rows;
  // Tiles go left to right, then top to bottom. update relies on this order to join neighbours and
  // to number the pieces. Those at the right and bottom edges are cut to the image.
  std::vector<Tile> out;
  for (int row = 0; row < g.cells.rows; row += tile_rows)
    for (int column = 0; column < g.cells.columns; column += tile_columns)
      out.push_back({column * g.cell_width, row * g.cell_height,
                     std::min(tile_columns, g.cells.columns - column) * g.cell_width,
                     std::min(tile_rows, g.cells.rows - row) * g.cell_height});
  return out;
}

// Compares the tile's part of the screen in now and shown_. Both must have the same size, so
// update does not call it when everything is to be sent.
bool GraphicsImage::changed(const Tile& tile, const std::vector<std::uint8_t>& now) const {
  const ImageGeometry& g = geometry_;
  const int x0 = std::max(tile.x, g.picture_x);
  const int x1 = std::min(tile.x + tile.width, g.picture_x + g.picture_width);
  const int y0 = std::max(tile.y, g.picture_y);
  const int y1 = std::min(tile.y + tile.height, g.picture_y + g.picture_height);
  // True where the tile reaches outside the picture on some side and so shows border colour.
  const bool border =
      x0 > tile.x || y0 > tile.y || x1 < tile.x + tile.width || y1 < tile.y + tile.height;
  if (border && now.back() != shown_.back()) return true;
  // The tile is all border, and the border was compared above.
  if (x0 >= x1 || y0 >= y1) return false;
  const int sx0 = screen_x_at(g, x0), sx1 = screen_x_at(g, x1 - 1);
  // Whole stretches of screen pixels are compared, including any that a reduced picture skips, so
  // a tile can be resent with no visible change.
  for (int sy = screen_y_at(g, y0); sy <= screen_y_at(g, y1 - 1); ++sy) {
    const std::size_t at = static_cast<std::size_t>(sy * surface_width);
    if (!std::equal(
            now.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(sx0)),
            now.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(sx1)) + 1,
            shown_.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(sx0))))
      return true;
  }
  return false;
}

std::string GraphicsImage::encode(const platform::VideoAdapter& video, const Tile& tile,
                                  int id) const {
  const Colours colours = colours_of(video);
  std::vector<std::uint8_t> indices =
      tile_indices(video, geometry_, colours, tile.x, tile.y, tile.width, tile.height);
  std::string out;
  // Tiles begin on cell boundaries, so these divisions are exact.
  append_cursor_to(out, geometry_.cells.column + tile.x / geometry_.cell_width,
                   geometry_.cells.row + tile.y / geometry_.cell_height);
  if (kind_ == PictureKind::kitty) {
    out += kitty_image(png_image(indices, tile.width, tile.height, colours), id);
  } else {
    out += sixel_image(indices, tile.width, tile.height, colours);
  }
  return out;
}

// d=A deletes all placements visible on the screen, not just one id, and frees their data. For
// sixel the sequence is empty.
std::string GraphicsImage::remove_sequence() const {
  // Kitty keeps images apart from the text: delete them.
  return kind_ == PictureKind::kitty ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "";
}

std::string GraphicsImage::update(const platform::VideoAdapter& video,
                                  const ImageGeometry& geometry) {
  std::string out;
  // Tiles of another geometry do not line up with the old ones, so clearing shown_ forces a full
  // image.
  if (!(geometry == geometry_)) {
    geometry_ = geometry;
    shown_.clear();
  }
  if (geometry_.cells.columns <= 0 || geometry_.cells.rows <= 0) return out;
  std::vector<std::uint8_t> now(video.pixels.size() + 1);
  // Palette values are stored, not pixel indices, so changing one palette entry marks each tile
  // that uses it even though video.pixels stays the same.
  for (std::size_t i = 0; i < video.pixels.size(); ++i)
    now[i] = video.palette[video.pixels[i] & 0x0F];
  now.back() = video.border;
  if (now == shown_) return out;
  // now holds at least the border, so an empty shown_ differs in size.
  const bool everything = shown_.size() != now.size();
  // The deletion has to precede the new pieces, or it would remove them too.
  if (everything) out += remove_sequence();

  const std::vector<Tile> all = tiles();
  std::vector<bool> dirty(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) dirty[i] = everything || changed(all[i], now);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!dirty[i]) continue;
    Tile piece = all[i];
    // Sixel joins the changed tiles of a row into one image.
    while (kind_ == PictureKind::sixel && i + 1 < all.size() && dirty[i + 1] &&
           all[i + 1].y == piece.y) {
      ++i;
      // Stretches the piece to the right edge of the tile just joined; i has moved on, so that
      // tile is not sent twice.
      piece.width = all[i].x + all[i].width - piece.x;
    }
    // Kitty tiles are not joined, so within one geometry a tile keeps its id and a resent one
    // replaces its predecessor. The 1 is added because kitty treats id 0 as unspecified.
    out += encode(video, piece, static_cast<int>(i) + 1);
  }
  shown_ = std::move(now);
  return out;
}

}  // namespace frontends
