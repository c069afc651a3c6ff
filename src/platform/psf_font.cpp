/*
 * Turns the bytes of a PSF1 or PSF2 font into 256 glyphs of eight rows, indexed by CP437 byte.
 * read_psf_font picks a parser by the leading magic bytes; the parser checks the header and fills
 * a Layout, from which build_font copies the glyphs, going through a CodeMap when the font has a
 * Unicode table. The parsers prove that all glyphs lie inside the file, and the later steps index
 * the bytes on the strength of that. A step that fails puts its reason in Error and returns false,
 * which ends the load.
 */
#include "platform/psf_font.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "platform/code_page_437.h"

namespace platform {
namespace {

// More glyphs than Unicode's basic plane has code points is not a console font.
constexpr std::uint32_t kMaxGlyphs = 65536;

constexpr char32_t kSpace = 0x20;
constexpr char32_t kNoBreakSpace = 0xA0;

struct Error {
  std::string reason;
};

std::string hex_code_point(char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // Four digits up to FFFF, six above: U+00E9 starts at shift 12 and gives 0, 0, E, 9.
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
    digits += kDigits[(c >> shift) & 0xF];
  }
  return "U+" + digits;
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Least significant byte first. Each byte is widened before its shift, as a plain int would take
  // a top byte of 80h or more into its sign bit. The caller makes sure that four bytes are there.
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Where the glyphs sit in the file and what maps code points to them.
struct Layout {
  std::size_t glyph_offset = 0;
  std::size_t glyph_bytes = 0;  // per glyph; rows are one byte each
  std::uint32_t glyph_count = 0;
  bool has_table = false;
  // Just past the last glyph. It is set even without a table, and may equal the file's size.
  std::size_t table_offset = 0;
};

// Code points and their glyphs as the table lists them; sorted by code point
// once read, the first glyph listed for each comes first.
struct CodeMap {
  std::vector<std::pair<char32_t, std::uint32_t>> entries;

  void add(char32_t c, std::uint32_t glyph) { entries.emplace_back(c, glyph); }
  void sort() {
    // Stable, so that equal code points keep the table's order and find's lower_bound lands on the
    // first: with U+0041 listed for glyph 5 and then for glyph 9, find gives 5.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::optional<std::uint32_t> find(char32_t c) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), c,
                                     [](const auto& e, char32_t code) { return e.first < code; });
    if (it == entries.end() || it->first != c) return std::nullopt;
    return it->second;
  }
};

bool check_size(std::size_t file_size, std::size_t offset, std::uint32_t count,
                std::uint64_t glyph_bytes, Error& error) {
  // Both factors fit 32 bits, so the 64-bit product cannot overflow. The offset must not exceed
  // the file size, or the subtraction would wrap; both parsers check that first.
  if (static_cast<std::uint64_t>(count) * glyph_bytes > file_size - offset) {
    error.reason = "truncated file";
    return false;
  }
  return true;
}

bool parse_psf1(std::span<const std::uint8_t> bytes, Layout& layout, Error& error) {
  if (bytes.size() < 4) {
    error.reason = "truncated header";
    return false;
  }
  const std::uint8_t mode = bytes[2];
  const std::uint8_t height = bytes[3];
  if (height < 8) {
    error.reason = "font is " + std::to_string(height) + " pixels high, need at least 8";
    return false;
  }
  layout.glyph_offset = 4;
  layout.glyph_bytes = height;
  layout.glyph_count = (mode & 0x01) != 0 ? 512 : 256;
  // Either bit announces a table. With mode 03h and height 9 there are 512 glyphs of 9 bytes, so
  // the table starts at 4 + 4608 = 4612.
  layout.has_table = (mode & 0x06) != 0;
  if (!check_size(bytes.size(), layout.glyph_offset, layout.glyph_count, height, error)) {
    return false;
  }
  layout.table_offset = layout.glyph_offset + layout.glyph_count * layout.glyph_bytes;
  return true;
}

bool parse_psf2(std::span<const std::uint8_t> bytes, Layout& layout, Error& error) {
  constexpr std::size_t kHeaderBytes = 32;
  if (bytes.size() < kHeaderBytes) {
    error.reason = "truncated header";
    return false;
  }
  const std::uint32_t version = read_u32(bytes, 4);
  const std::uint32_t header_size = read_u32(bytes, 8);
  const std::uint32_t flags = read_u32(bytes, 12);
  const std::uint32_t length = read_u32(bytes, 16);
  const std::uint32_t charsize = read_u32(bytes, 20);
  const std::uint32_t height = read_u32(bytes, 24);
  const std::uint32_t width = read_u32(bytes, 28);
  if (version != 0) {
    error.reason = "unsupported PSF2 version " + std::to_string(version);
    return false;
  }
  // A header longer than 32 bytes is accepted and its extra bytes skipped, since the glyphs start
  // at header_size. The upper bound keeps check_size's subtraction from wrapping.
  if (header_size < kHeaderBytes || header_size > bytes.size()) {
    error.reason = "bad header size " + std::to_string(header_size);
    return false;
  }
  if (width != 8) {
    error.reason = "font is " + std::to_string(width) + " pixels wide, need 8";
    return false;
  }
  if (height < 8) {
    error.reason = "font is " + std::to_string(height) + " pixels high, need at least 8";
    return false;
  }
  // At 8 pixels wide a row is one byte, so a glyph has as many bytes as rows; glyph_rows relies on
  // this.
  if (charsize != height) {
    error.reason = "bad glyph size " + std::to_string(charsize);
    return false;
  }
  if (length == 0 || length > kMaxGlyphs) {
    error.reason = "bad glyph count " + std::to_string(length);
    return false;
  }
  if (!check_size(bytes.size(), header_size, length, charsize, error)) return false;
  layout.glyph_offset = header_size;
  layout.glyph_bytes = charsize;
  layout.glyph_count = length;
  layout.has_table = (flags & 0x01) != 0;
  layout.table_offset = layout.glyph_offset + std::size_t{length} * charsize;
  return true;
}

// Entries are 16-bit; after FFFE come sequences, which a single cell cannot use.
bool read_psf1_table(std::span<const std::uint8_t> bytes, const Layout& layout, CodeMap& map,
                     Error& error) {
  std::size_t at = layout.table_offset;
  for (std::uint32_t glyph = 0; glyph < layout.glyph_count; ++glyph) {
    bool in_sequences = false;
    while (true) {
      // The offset starts within the file and moves by 2 only after this check, so the subtraction
      // cannot wrap. A table that ends before every glyph has its FFFF is refused.
      if (bytes.size() - at < 2) {
        error.reason = "broken Unicode table";
        return false;
      }
      const char32_t entry = bytes[at] | bytes[at + 1] << 8;
      at += 2;
      if (entry == 0xFFFF) break;
      if (entry == 0xFFFE) {
        // Lasts until this glyph's FFFF: 0041 FFFE 0065 0301 FFFF maps only U+0041.
        in_sequences = true;
      } else if (!in_sequences) {
        map.add(entry, glyph);
      }
    }
  }
  return true;
}

// One UTF-8 character at bytes[at]; false when malformed.
bool decode_utf8(std::span<const std::uint8_t> bytes, std::size_t& at, char32_t& out) {
  const std::uint8_t lead = bytes[at];
  std::size_t extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  // Counts the bytes left after the lead byte; the caller has checked that the lead itself is
  // there.
  if (bytes.size() - at - 1 < extra) return false;
  for (std::size_t i = 1; i <= extra; ++i) {
    const std::uint8_t next = bytes[at + i];
    if ((next & 0xC0) != 0x80) return false;
    // Six bits from each continuation byte: C3 A9 gives 3, then 3 * 64 + 29h = E9h.
    value = value << 6 | (next & 0x3F);
  }
  // The minimum refuses overlong forms, such as C0 80 for zero; surrogates and values past 10FFFF
  // are refused too. The offset moves only on success.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  at += 1 + extra;
  out = value;
  return true;
}

// UTF-8 per glyph, FF ends its list, FE starts sequences.
bool read_psf2_table(std::span<const std::uint8_t> bytes, const Layout& layout, CodeMap& map,
                     Error& error) {
  std::size_t at = layout.table_offset;
  for (std::uint32_t glyph = 0; glyph < layout.glyph_count; ++glyph) {
    bool in_sequences = false;
    while (true) {
      if (at >= bytes.size()) {
        error.reason = "broken Unicode table";
        return false;
      }
      // FF and FE never occur in UTF-8, so testing for them before decoding cannot mistake part of
      // a character for a marker.
      if (bytes[at] == 0xFF) {
        ++at;
        break;
      }
      if (bytes[at] == 0xFE) {
        ++at;
        in_sequences = true;
        continue;
      }
      char32_t c = 0;
      if (!decode_utf8(bytes, at, c)) {
        error.reason = "broken Unicode table";
        return false;
      }
      // Characters in sequences are decoded all the same, to step over them; malformed ones still
      // fail the font.
      if (!in_sequences) map.add(c, glyph);
    }
  }
  return true;
}

std::array<std::uint8_t, 8> glyph_rows(std::span<const std::uint8_t> bytes, const Layout& layout,
                                       std::uint32_t glyph) {
  std::array<std::uint8_t, 8> rows{};
  // Eight rows always fit, as both parsers refuse heights below 8 and callers pass only glyphs
  // below glyph_count. In a PSF1 font 9 high, glyph 65 starts at 4 + 65 * 9 = 589, and its ninth
  // row is not read.
  const std::size_t start = layout.glyph_offset + std::size_t{glyph} * layout.glyph_bytes;
  for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = bytes[start + row];
  return rows;
}

// Bytes 00h and FFh are drawn blank on a PC, so fonts need not carry them.
std::optional<std::uint32_t> glyph_for_byte(const CodeMap& map, std::uint8_t byte) {
  // The font's own glyph for the byte wins; the blanks below are only fallbacks. Other bytes get
  // nullopt, which makes build_font fail.
  if (auto glyph = map.find(cp437_to_unicode(byte))) return glyph;
  if (byte == 0xFF) {
    if (auto glyph = map.find(kNoBreakSpace)) return glyph;
  }
  if (byte == 0x00 || byte == 0xFF) return map.find(kSpace);
  return std::nullopt;
}

bool build_font(std::span<const std::uint8_t> bytes, const Layout& layout, Font& font,
                Error& error) {
  if (!layout.has_table) {
    // Without a table the glyph's position is taken as the byte, so 256 are needed; of 512, the
    // first 256 are used.
    if (layout.glyph_count < font.glyphs.size()) {
      error.reason = "font has " + std::to_string(layout.glyph_count) +
                     " glyphs and no Unicode table, need 256";
      return false;
    }
    for (std::uint32_t b = 0; b < font.glyphs.size(); ++b)
      font.glyphs[b] = glyph_rows(bytes, layout, b);
    return true;
  }
  CodeMap map;
  // The first magic byte is enough here, since read_psf_font has already matched the whole magic.
  const bool psf1 = bytes[0] == 0x36;
  if (!(psf1 ? read_psf1_table(bytes, layout, map, error)
             : read_psf2_table(bytes, layout, map, error))) {
    return false;
  }
  // Must come before the first lookup, as find is a binary search.
  map.sort();
  for (std::size_t b = 0; b < font.glyphs.size(); ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const auto glyph = glyph_for_byte(map, byte);
    if (glyph) {
      font.glyphs[b] = glyph_rows(bytes, layout, *glyph);
    } else if (byte == 0x00 || byte == 0xFF) {
      font.glyphs[b] = {};
    } else {
      // One missing character refuses the whole font, so a loaded font has no unnoticed gaps.
      error.reason = "missing glyph for " + hex_code_point(cp437_to_unicode(byte));
      return false;
    }
  }
  return true;
}

}  // namespace

FontLoad read_psf_font(std::span<const std::uint8_t> view) {
  FontLoad result;
  Error error;
  Layout layout;
  bool parsed = false;
  if (view.size() >= 2 && view[0] == 0x36 && view[1] == 0x04) {
    parsed = parse_psf1(view, layout, error);
  } else if (view.size() >= 4 && view[0] == 0x72 && view[1] == 0xB5 && view[2] == 0x4A &&
             view[3] == 0x86) {
    parsed = parse_psf2(view, layout, error);
  } else {
    error.reason = view.size() < 4 ? "truncated header" : "not a PSF font";
  }
  Font font;
  if (parsed && build_font(view, layout, font, error)) {
    // The font is handed over only when complete; otherwise the result holds just the reason.
    result.font = font;
  } else {
    result.error = error.reason;
  }
  return result;
}

}  // namespace platform
