#include "frontends/web/screen_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/platform.h"

namespace frontends {

namespace {

constexpr int cell = 8;
constexpr std::uint8_t full_block = 219;
constexpr std::uint8_t lower_half_block = 220;

// A cell's 64 pixels, set or not, row 0 in the top byte.
using Bits = std::uint64_t;

Bits glyph_bits(const std::array<std::uint8_t, cell>& glyph) {
  Bits bits = 0;
  for (const std::uint8_t row : glyph) bits = bits << 8 | row;
  return bits;
}

// Glyph patterns to bytes. Where glyphs look alike, printable ASCII wins, then
// the rest of the upper half, then the graphic symbols below 20h.
class GlyphIndex {
 public:
  explicit GlyphIndex(const platform::Font& font) {
    std::size_t n = 0;
    auto add = [&](int from, int to) {
      for (int c = from; c <= to; ++c)
        index_[n++] = {glyph_bits(font.glyphs[static_cast<std::size_t>(c)]),
                       static_cast<std::uint8_t>(c)};
    };
    add(0x20, 0x7E);
    add(0x80, 0xFF);
    add(0x00, 0x1F);
    add(0x7F, 0x7F);
    std::stable_sort(index_.begin(), index_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    full_ = glyph_bits(font.glyphs[full_block]);
    half_ = glyph_bits(font.glyphs[lower_half_block]);
  }

  // The byte whose glyph the pattern shows, if any.
  std::optional<std::uint8_t> find(Bits bits) const {
    const auto at = std::lower_bound(index_.begin(), index_.end(), bits,
                                     [](const auto& entry, Bits b) { return entry.first < b; });
    if (at == index_.end() || at->first != bits) return std::nullopt;
    return at->second;
  }

  // A cell as drawn: plain, or with the cursor's block or half block XORed in.
  std::uint8_t read(Bits bits) const {
    if (bits == 0 || bits == full_ || bits == half_) return ' ';
    for (const Bits candidate : {bits, bits ^ full_, bits ^ half_})
      if (const auto byte = find(candidate)) return *byte;
    return ' ';
  }

 private:
  std::array<std::pair<Bits, std::uint8_t>, 256> index_{};
  Bits full_ = 0;
  Bits half_ = 0;
};

// The pattern of a graphics cell's set pixels, or none if they are of more
// than one colour (text is drawn in one).
std::optional<Bits> cell_bits(const platform::VideoAdapter& video, int row, int column) {
  Bits bits = 0;
  std::uint8_t colour = 0;
  for (int y = 0; y < cell; ++y) {
    const std::uint8_t* line = &video.pixels[static_cast<std::size_t>(
        (row * cell + y) * platform::surface_width + column * cell)];
    for (int x = 0; x < cell; ++x) {
      bits <<= 1;
      if (line[x] == 0) continue;
      if (colour != 0 && line[x] != colour) return std::nullopt;
      colour = line[x];
      bits |= 1;
    }
  }
  return bits;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string screen_text(const platform::VideoAdapter& video) {
  const bool graphics = platform::in_graphics_mode(video);
  const int rows = graphics ? platform::surface_height / cell : video.rows;
  const int columns = graphics ? platform::surface_width / cell : video.columns;
  const std::optional<GlyphIndex> glyphs =
      graphics && video.font != nullptr ? std::optional<GlyphIndex>(*video.font) : std::nullopt;
  std::string text;
  for (int row = 0; row < rows; ++row) {
    if (row > 0) text += '\n';
    const std::size_t line_start = text.size();
    std::size_t line_end = line_start;
    for (int column = 0; column < columns; ++column) {
      std::uint8_t byte = ' ';
      if (!graphics) {
        byte = video.text[static_cast<std::size_t>(row * columns + column)].character;
      } else if (glyphs) {
        if (const auto bits = cell_bits(video, row, column)) byte = glyphs->read(*bits);
      }
      if (byte == 0 || byte == ' ' || byte == 0xFF) {
        text += ' ';
        continue;
      }
      append_utf8(text, platform::cp437_to_unicode(byte));
      line_end = text.size();
    }
    text.resize(line_end);
  }
  return text;
}

}  // namespace frontends
