// A terminal for the tests, enough of one to check what the program sends:
// it keeps a grid of cells and the pixels they show, decodes sixel images
// (libsixel) and kitty PNG images (libpng), and answers the queries as a
// VT340-class sixel terminal, a kitty-protocol terminal or a plain one.
#pragma once

#include <glib.h>
#include <png.h>
#include <sixel.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

// Bytes from the program enter through feed, which runs them one by one through a state machine.
// Text goes to the cells and pixels of the current screen, while finished sequences go to csi or
// control_string, which change the screens or add to the answers. The parser's state outlives a
// call to feed, so a sequence may be split anywhere between two calls. Both screens share one
// cursor, one pair of colours and one wrap flag. Tests read the result back as cells or as pixels,
// and spaced_columns and spaced_row search the cells for text that is spread out.
enum class TerminalKind { sixel, kitty, plain };
// What answer() does with a reply: hand it back from feed, keep it for take_late_answers, or drop
// it. With garbage, csi sends broken bytes for sequences ending in c or t, and the other queries
// get nothing.
enum class Answering { promptly, late, never, garbage };

struct TestTerminalOptions {
  TerminalKind kind = TerminalKind::plain;
  int columns = 80;
  int rows = 24;
  int cell_width = 10;
  int cell_height = 20;
  // Only told in the answer to the size query: sixel() crops to the screen, not to these.
  int largest_width = 1000;  // a sixel image's
  int largest_height = 1000;
  Answering answering = Answering::promptly;
  // Said in place of the true window and cell sizes ("4;H;W", "6;H;W"): null
  // for the true one, empty for none at all.
  const char* window_answer = nullptr;
  const char* cell_answer = nullptr;
};

class TestTerminal {
 public:
  // What a cell shows where nothing was painted: no colour of the palette.
  static constexpr std::uint32_t own_background = 0x202020;
  static constexpr std::uint32_t own_foreground = 0xC0C0C0;

  struct Cell {
    char32_t character = U' ';
    std::uint32_t foreground = own_foreground;
    std::uint32_t background = own_background;
  };

  // Both screens get their full size here, and the indexing elsewhere relies on it. The images
  // layer has one entry per pixel, so one index serves both.
  explicit TestTerminal(TestTerminalOptions options) : o_(options) {
    for (Screen* s : {&main_, &alternate_}) {
      s->cells.assign(static_cast<std::size_t>(o_.columns * o_.rows), Cell{});
      s->pixels.assign(static_cast<std::size_t>(width() * height()), own_background);
      s->images.assign(s->pixels.size(), -1);
    }
  }

  // Takes the program's bytes; returns the terminal's answers.
  std::string feed(std::string_view bytes) {
    std::string answers;
    for (const char b : bytes) step(b, answers);
    return answers;
  }

  // What a terminal that answers late has kept back so far.
  std::string take_late_answers() { return std::exchange(late_, std::string()); }

  int columns() const { return o_.columns; }
  int rows() const { return o_.rows; }
  int width() const { return o_.columns * o_.cell_width; }
  int height() const { return o_.rows * o_.cell_height; }
  bool alternate() const { return screen_ == &alternate_; }
  bool cursor_visible() const { return cursor_visible_; }
  // In the middle of a control sequence or string: what comes next is not text.
  bool inside_sequence() const { return state_ != State::ground; }
  // Stays set once a line feed or a sixel image has run past the last row. The rows themselves are
  // not moved.
  bool scrolled() const { return scrolled_; }
  // Counts images that were decoded and placed; deleting them does not lower it.
  int images_seen() const { return images_seen_; }
  // Compares colours, not how they were set: a direct colour equal to the terminal's own counts as
  // default too.
  bool sgr_default() const {
    return foreground_ == own_foreground && background_ == own_background;
  }

  // Zero-based and on the current screen; the caller keeps both within the grid.
  const Cell& cell(int column, int row) const {
    return screen_->cells[static_cast<std::size_t>(row * o_.columns + column)];
  }
  // Stops at the right edge instead of going on to the next row, so the result may be shorter than
  // length.
  std::u32string text(int column, int row, int length) const {
    std::u32string out;
    for (int i = 0; i < length && column + i < o_.columns; ++i)
      out.push_back(cell(column + i, row).character);
    return out;
  }
  std::u32string row_text(int row) const { return text(0, row, o_.columns); }
  // A pixel as shown: a kitty image over the text layer.
  std::uint32_t pixel(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>(y * width() + x);
    const int id = screen_->images[i];
    return id < 0 ? screen_->pixels[i] : image_pixel(id, x, y);
  }
  // The alternate screen's pixels as they were when the program left it
  // (empty until it did).
  const std::vector<std::uint32_t>& left_pixels() const { return left_pixels_; }

 private:
  enum class State { ground, escape, csi, string, string_escape };
  // All three run row by row from the top left. Sixel images are painted into pixels, where later
  // text covers them; kitty images stay a layer apart.
  struct Screen {
    std::vector<Cell> cells;
    std::vector<std::uint32_t> pixels;
    std::vector<int> images;  // the kitty image shown over each pixel, -1: none
  };
  // x and y are the top left corner in screen pixels, taken from the cursor's cell when the image
  // was placed.
  struct KittyImage {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
  };

  // 0-15 come from the table, 16-231 from a 6x6x6 cube, 232-255 from a grey ramp. 196 gives i =
  // 180, so levels 5, 0, 0 and 0xFF0000; 244 gives v = 8 + 120 = 128, so 0x808080.
  static std::uint32_t colour_256(int n) {
    static constexpr std::uint32_t first[16] = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (n < 16) return first[n];
    if (n < 232) {
      static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
      const int i = n - 16;
      return static_cast<std::uint32_t>((levels[i / 36] << 16) | (levels[(i / 6) % 6] << 8) |
                                        levels[i % 6]);
    }
    const int v = 8 + 10 * (n - 232);
    return static_cast<std::uint32_t>((v << 16) | (v << 8) | v);
  }

  void step(char b, std::string& answers) {
    switch (state_) {
      case State::ground:
        if (b == '\x1b') {
          state_ = State::escape;
        } else {
          ground(b);
        }
        return;
      case State::escape:
        if (b == '[') {
          state_ = State::csi;
          sequence_.clear();
        } else if (b == 'P' || b == '_' || b == ']' || b == '^' || b == 'X') {
          state_ = State::string;
          // The introducer stays as the first character: it tells control_string the kind of
          // string, and lets BEL end only those begun with ESC ].
          sequence_.assign(1, b);
        } else if (b == '\x1b') {
          state_ = State::escape;
        } else {
          state_ = State::ground;  // ESC \ and the like: nothing to do
        }
        return;
      case State::csi:
        // An ESC drops the unfinished sequence and begins a new one.
        if (b == '\x1b') {
          state_ = State::escape;
        } else if (b >= 0x40 && b <= 0x7E) {
          state_ = State::ground;
          csi(sequence_, b, answers);
        } else if (b >= 0x20) {
          sequence_.push_back(b);
        }
        return;
      case State::string:
        if (b == '\x1b') {
          // Not yet the end: only the next byte tells whether this ESC belongs to the terminator.
          state_ = State::string_escape;
        } else if (b == '\a' && sequence_[0] == ']') {
          state_ = State::ground;
        } else {
          sequence_.push_back(b);
        }
        return;
      case State::string_escape:
        if (b == '\\') {
          state_ = State::ground;
          control_string(sequence_, answers);
        } else {
          // As in xterm's sixel images: only ESC \ ends the string, and
          // whatever else comes is taken in (a restore sent inside an
          // unfinished image is lost).
          state_ = State::string;
          sequence_.push_back('\x1b');
          sequence_.push_back(b);
        }
        return;
    }
  }

  void ground(char b) {
    // char may be signed, and the comparisons below need bytes from 80h up to be large.
    const auto u = static_cast<unsigned char>(b);
    if (u == '\r') {
      column_ = 0;
      wrap_pending_ = false;
    } else if (u == '\n') {
      line_feed();
    } else if (u == '\b') {
      column_ = std::max(0, column_ - 1);
    } else if (u >= 0x20) {
      // Each continuation byte adds six bits. E2h 96h 80h goes 02h, then 96h, then 2580h, and
      // prints with the last byte.
      if (utf8_left_ > 0 && (u & 0xC0) == 0x80) {
        utf8_ = (utf8_ << 6) | (u & 0x3F);
        if (--utf8_left_ == 0) print(utf8_);
      } else if (u >= 0xF0) {
        utf8_ = u & 0x07;
        utf8_left_ = 3;
      } else if (u >= 0xE0) {
        utf8_ = u & 0x0F;
        utf8_left_ = 2;
      } else if (u >= 0xC0) {
        utf8_ = u & 0x1F;
        utf8_left_ = 1;
      } else {
        // A byte below C0h that continues nothing is printed as itself, and an unfinished
        // character is given up.
        utf8_left_ = 0;
        print(u);
      }
    }
  }

  // Keeps the column, so a new line needs a carriage return as well. On the last row only the flag
  // changes, and later text overwrites that row.
  void line_feed() {
    wrap_pending_ = false;
    if (row_ + 1 < o_.rows) {
      ++row_;
    } else {
      scrolled_ = true;
    }
  }

  // Leaves the images layer alone, so a kitty image still hides text printed under it.
  void paint_cell(int column, int row, std::uint32_t colour) {
    for (int y = 0; y < o_.cell_height; ++y)
      for (int x = 0; x < o_.cell_width; ++x)
        screen_->pixels[static_cast<std::size_t>((row * o_.cell_height + y) * width() +
                                                 column * o_.cell_width + x)] = colour;
  }

  // Wrapping is put off until the next character: filling the last column leaves the cursor there,
  // so the bottom right cell can be written without scrolling. A carriage return, line feed or
  // cursor move in between cancels the wrap.
  void print(char32_t c) {
    if (wrap_pending_) {
      column_ = 0;
      line_feed();
    }
    screen_->cells[static_cast<std::size_t>(row_ * o_.columns + column_)] = {c, foreground_,
                                                                             background_};
    paint_cell(column_, row_, background_);
    if (column_ + 1 < o_.columns) {
      ++column_;
    } else {
      wrap_pending_ = true;
    }
  }

  // An empty field counts as 0: "4;;7" gives 4, 0, 7. Even an empty string gives one 0, which is
  // why csi can read p[0] unchecked.
  static std::vector<int> numbers(std::string_view p) {
    std::vector<int> out;
    int n = 0;
    for (char c : p) {
      if (c >= '0' && c <= '9') {
        n = n * 10 + (c - '0');
      } else if (c == ';') {
        out.push_back(n);
        n = 0;
      }
    }
    out.push_back(n);
    return out;
  }

  // Fills with the colours now selected, not the terminal's own, and leaves the cursor where it
  // is.
  void erase_all() {
    for (int row = 0; row < o_.rows; ++row)
      for (int column = 0; column < o_.columns; ++column) {
        screen_->cells[static_cast<std::size_t>(row * o_.columns + column)] = {U' ', foreground_,
                                                                               background_};
        paint_cell(column, row, background_);
      }
    std::fill(screen_->images.begin(), screen_->images.end(), -1);
  }

  // Flattens text and images through pixel(), so it must run while the screen is still current and
  // its images are still shown.
  void capture_left() {
    left_pixels_.assign(static_cast<std::size_t>(width() * height()), 0);
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        left_pixels_[static_cast<std::size_t>(y * width() + x)] = pixel(x, y);
  }

  void sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) {
        foreground_ = own_foreground;
        background_ = own_background;
      } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
        // 38 and 48 take further numbers, and k skips them so that they are not read as codes of
        // their own: 38;2;255;128;0 sets 0xFF8000 and moves k on by 4.
        std::uint32_t& target = v == 38 ? foreground_ : background_;
        if (p[k + 1] == 2 && k + 4 < p.size()) {
          target = static_cast<std::uint32_t>((p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4]);
          k += 4;
        } else if (p[k + 1] == 5 && k + 2 < p.size()) {
          target = colour_256(p[k + 2]);
          k += 2;
        }
      } else if (v >= 30 && v <= 37) {
        foreground_ = colour_256(v - 30);
      } else if (v >= 40 && v <= 47) {
        background_ = colour_256(v - 40);
      } else if (v >= 90 && v <= 97) {
        // 90-97 and 100-107 are the bright half of the table: 97 gives entry 15.
        foreground_ = colour_256(v - 90 + 8);
      } else if (v >= 100 && v <= 107) {
        background_ = colour_256(v - 100 + 8);
      } else if (v == 39) {
        foreground_ = own_foreground;
      } else if (v == 49) {
        background_ = own_background;
      }
    }
  }

  void answer(std::string& answers, std::string_view text) {
    if (o_.answering == Answering::promptly) answers += text;
    if (o_.answering == Answering::late) late_ += text;
  }

  void csi(std::string_view body, char final_byte, std::string& answers) {
    const bool private_marker = !body.empty() && body[0] == '?';
    const std::vector<int> p = numbers(private_marker ? body.substr(1) : body);
    // Checked before the rest, but only for these two endings, so cursor moves, colours and modes
    // still work.
    if (o_.answering == Answering::garbage && (final_byte == 'c' || final_byte == 't')) {
      // Half an answer, and one that is no answer at all.
      answers += final_byte == 'c' ? "\x1b[?62;4" : "\x1b[4;;t\x1b_Gi=31;EINVAL:bad";
      return;
    }
    if (final_byte == 'H' || final_byte == 'f') {
      // Positions are sent 1-based, with 0 or a missing number meaning 1, and are held to the
      // grid: on 80x24, "99;200H" ends at row 23, column 79.
      row_ = std::clamp(std::max(1, p[0]) - 1, 0, o_.rows - 1);
      column_ = std::clamp(std::max(1, p.size() > 1 ? p[1] : 1) - 1, 0, o_.columns - 1);
      wrap_pending_ = false;
    } else if (final_byte == 'm') {
      sgr(p);
    } else if (final_byte == 'J' && p[0] == 2) {
      erase_all();
    } else if ((final_byte == 'h' || final_byte == 'l') && private_marker) {
      const bool set = final_byte == 'h';
      // One sequence may set several modes, each handled in turn.
      for (int mode : p) {
        if (mode == 25) cursor_visible_ = set;
        // Entering again while already there must not erase the screen. The switch comes first
        // because erase_all works on the current screen.
        if (mode == 1049 && set && screen_ != &alternate_) {
          screen_ = &alternate_;
          erase_all();
        }
        if (mode == 1049 && !set && screen_ == &alternate_) {
          // If the images were deleted first, kitty() has already taken the picture, and another
          // one now would lack them.
          if (!captured_) capture_left();
          screen_ = &main_;
        }
      }
    } else if (final_byte == 'c' && !private_marker && p[0] == 0) {
      // Only the sixel kind lists attribute 4, sixel graphics.
      answer(answers, o_.kind == TerminalKind::sixel   ? "\x1b[?63;1;2;4;6;9;15;22c"
                      : o_.kind == TerminalKind::kitty ? "\x1b[?62;c"
                                                       : "\x1b[?1;2c");
    } else if (final_byte == 't' && (p[0] == 14 || p[0] == 16)) {
      // 14 asks for the window's size in pixels, 16 for a cell's. Height comes before width: the
      // default options give "4;480;800" and "6;20;10".
      const char* instead = p[0] == 14 ? o_.window_answer : o_.cell_answer;
      if (instead != nullptr) {
        if (*instead != '\0') answer(answers, "\x1b[" + std::string(instead) + "t");
        return;
      }
      answer(answers,
             p[0] == 14 ? "\x1b[4;" + std::to_string(height()) + ";" + std::to_string(width()) + "t"
                        : "\x1b[6;" + std::to_string(o_.cell_height) + ";" +
                              std::to_string(o_.cell_width) + "t");
    } else if (final_byte == 'S' && private_marker && o_.kind == TerminalKind::sixel &&
               p.size() >= 2 && p[1] == 1) {
      // The second number, 1, asks to read a value. Item 1 is the count of colour registers, item
      // 2 the largest image; the 0 in the answers means success.
      if (p[0] == 1) answer(answers, "\x1b[?1;0;16S");
      if (p[0] == 2)
        answer(answers, "\x1b[?2;0;" + std::to_string(o_.largest_width) + ";" +
                            std::to_string(o_.largest_height) + "S");
    }
  }

  // The body holds at least its introducer. A string of a kind this terminal does not speak is
  // dropped without an answer.
  void control_string(const std::string& body, std::string& answers) {
    if (body[0] == 'P' && o_.kind == TerminalKind::sixel) sixel(body);
    if (body[0] == '_' && body.size() > 1 && body[1] == 'G' && o_.kind == TerminalKind::kitty)
      kitty(body.substr(2), answers);
  }

  void sixel(const std::string& body) {
    // The parser stripped the ESC and the terminator, and both are put back so that the decoder
    // gets a whole sixel string.
    std::string whole = "\x1b" + body + "\x1b\\";
    unsigned char* indices = nullptr;
    unsigned char* palette = nullptr;
    int w = 0, h = 0, colours = 0;
    if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(whole.data()),
                                      static_cast<int>(whole.size()), &indices, &w, &h, &palette,
                                      &colours, nullptr)))
      return;
    ++images_seen_;
    const int x0 = column_ * o_.cell_width, y0 = row_ * o_.cell_height;
    for (int y = 0; y < h && y0 + y < height(); ++y)
      for (int x = 0; x < w && x0 + x < width(); ++x) {
        // The decoder gives one palette index per pixel and three bytes per palette entry.
        const unsigned char* c = &palette[indices[y * w + x] * 3];
        screen_->pixels[static_cast<std::size_t>((y0 + y) * width() + x0 + x)] =
            static_cast<std::uint32_t>((c[0] << 16) | (c[1] << 8) | c[2]);
      }
    // The cursor goes to the row below the image; past the last row the screen scrolls.
    const int image_rows = (h + o_.cell_height - 1) / o_.cell_height;
    // Rows are rounded up, and reaching the last row is enough: with 20-pixel cells, 480 pixels
    // from row 0 take 24 rows and scroll a 24-row screen, while 460 take 23 and do not.
    if (row_ + image_rows >= o_.rows) scrolled_ = true;
    row_ = std::min(o_.rows - 1, row_ + image_rows);
    // The decoder was given no allocator of its own, so both buffers come from malloc and belong
    // to the caller.
    std::free(indices);
    std::free(palette);
  }

  void kitty(const std::string& command, std::string& answers) {
    const std::size_t semicolon = command.find(';');
    const std::string keys = command.substr(0, semicolon);
    const std::string payload = semicolon == std::string::npos ? "" : command.substr(semicolon + 1);
    // Later chunks of an image may carry only m, so they start from the keys of the chunks before
    // and override what they repeat.
    std::map<std::string, std::string> k = pending_keys_;
    for (std::size_t at = 0; at < keys.size();) {
      // The last item has no comma after it; min turns the npos into the end of the keys.
      const std::size_t end = std::min(keys.find(',', at), keys.size());
      const std::string item = keys.substr(at, end - at);
      const std::size_t eq = item.find('=');
      if (eq != std::string::npos) k[item.substr(0, eq)] = item.substr(eq + 1);
      at = end + 1;
    }
    // Says OK without looking at the payload; whether it is sent at all is up to answer().
    if (k["a"] == "q") {
      answer(answers, "\x1b_Gi=" + k["i"] + ";OK\x1b\\");
      return;
    }
    if (k["a"] == "d") {
      // Images go before the screen is left: what was shown is what they showed.
      if (alternate()) {
        capture_left();
        captured_ = true;
      }
      // Clears every image on the current screen, whichever the command names. The text layer
      // below shows again.
      std::fill(screen_->images.begin(), screen_->images.end(), -1);
      return;
    }
    pending_payload_ += payload;
    if (k["m"] == "1") {
      pending_keys_ = k;
      return;
    }
    pending_keys_.clear();
    std::string data;
    // Empties the store before anything can be refused, so a rejected image leaves nothing for the
    // next one.
    data.swap(pending_payload_);
    if (k["a"] != "T" || k["f"] != "100") return;
    gsize length = 0;
    // The chunks are decoded as one string, since a single chunk need not be whole base64. The
    // buffer is GLib's and goes back through g_free, decoded or not.
    guchar* png = g_base64_decode(data.c_str(), &length);
    KittyImage image;
    const bool decoded = decode_png(png, length, image);
    g_free(png);
    if (!decoded) return;
    ++images_seen_;
    // A new image makes a picture taken at an earlier deletion out of date, so leaving the screen
    // takes a fresh one.
    captured_ = false;
    const int id = std::atoi(k["i"].c_str());
    // A new image of the same id takes the old one's place off the screen.
    for (int& shown_id : screen_->images)
      if (shown_id == id) shown_id = -1;
    image.x = column_ * o_.cell_width;
    image.y = row_ * o_.cell_height;
    // The old image's pixels had to be released first: image_pixel works from the new corner and
    // size, and a pixel outside them would index wrongly. The cursor does not move.
    images_[id] = image;
    for (int y = 0; y < image.height && image.y + y < height(); ++y)
      for (int x = 0; x < image.width && image.x + x < width(); ++x)
        screen_->images[static_cast<std::size_t>((image.y + y) * width() + image.x + x)] = id;
  }

  // Fills in the size and colours only; the caller sets the position. On false the image is not to
  // be used.
  static bool decode_png(const guchar* data, gsize length, KittyImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, length) == 0) return false;
    // Set after the header is read and before the size is worked out: it asks for three bytes a
    // pixel whatever the PNG holds, and PNG_IMAGE_SIZE depends on it.
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) return false;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(png.width * png.height);
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
      image.rgb[i] =
          static_cast<std::uint32_t>((rgb[i * 3] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2]);
    return true;
  }

  // x and y are screen pixels inside the image. For one 320 wide at 100,40, pixel 105,42 is entry
  // 2 * 320 + 5 = 645. Entries stay in images_ after a deletion, so a shown id is always found.
  std::uint32_t image_pixel(int id, int x, int y) const {
    const KittyImage& image = images_.at(id);
    return image.rgb[static_cast<std::size_t>((y - image.y) * image.width + (x - image.x))];
  }

  TestTerminalOptions o_;
  Screen main_, alternate_;
  Screen* screen_ = &main_;
  State state_ = State::ground;
  // The body of a control sequence without its final byte, or a string with its introducer first.
  std::string sequence_;
  int column_ = 0, row_ = 0;
  bool wrap_pending_ = false;
  char32_t utf8_ = 0;
  // Continuation bytes still awaited; 0 outside a multi-byte character.
  int utf8_left_ = 0;
  std::uint32_t foreground_ = own_foreground, background_ = own_background;
  bool cursor_visible_ = true;
  bool scrolled_ = false;
  int images_seen_ = 0;
  std::map<std::string, std::string> pending_keys_;
  // Base64 text of the chunks so far, joined until one comes without m=1.
  std::string pending_payload_;
  std::map<int, KittyImage> images_;
  std::vector<std::uint32_t> left_pixels_;
  std::string late_;
  bool captured_ = false;  // at the deletion of the images, before the screen was left
};

// Where text stands on a row as the symbols picture spaces the screen's text
// out to its cells: the columns of its characters (blanks left out) in order,
// with only blanks between them; empty where the row does not show it.
inline std::vector<int> spaced_columns(const TestTerminal& t, int row, std::u32string_view text) {
  // Blanks are left out on both sides, so "AB C" is found in a row showing "A B  C", at columns 0,
  // 2 and 5.
  std::u32string letters;
  for (const char32_t c : text)
    if (c != U' ') letters.push_back(c);
  std::vector<int> shown;
  for (int column = 0; column < t.columns(); ++column)
    if (t.cell(column, row).character != U' ') shown.push_back(column);
  // Tries each run of neighbouring non-blank cells as long as the text. The run may begin in the
  // middle of a word, and the bound keeps start + i inside shown.
  for (std::size_t start = 0; !letters.empty() && start + letters.size() <= shown.size(); ++start) {
    std::size_t i = 0;
    while (i < letters.size() && t.cell(shown[start + i], row).character == letters[i]) ++i;
    if (i == letters.size())
      return {shown.begin() + static_cast<std::ptrdiff_t>(start),
              shown.begin() + static_cast<std::ptrdiff_t>(start + i)};
  }
  return {};
}

// The first row that shows text spaced out, or -1.
inline int spaced_row(const TestTerminal& t, std::u32string_view text) {
  // A text of blanks alone is found on no row and gives -1.
  for (int row = 0; row < t.rows(); ++row)
    if (!spaced_columns(t, row, text).empty()) return row;
  return -1;
}

}  // namespace test_support
