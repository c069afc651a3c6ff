// The PSF font reader on arbitrary files, plain or gzip-compressed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <tuple>

#include "platform/psf_font.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_psf_font: %s\n", what);
  std::abort();
}

// A name of its own per fuzzing process, the file removed after each load:
// libFuzzer ends its processes without running exit handlers.
const std::string& font_path() {
  // Runs once, on the first call. mkstemp writes the chosen name over the X's, so the template
  // must be a writable array. The descriptor is closed because later steps open the file by name.
  static const std::string path = [] {
    char name[] = "/tmp/kaldren-fuzz-font-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) fail("cannot create the temporary file");
    close(fd);
    return std::string(name);
  }();
  return path;
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail("cannot open the temporary file");
  // An empty input still leaves an empty file for the loader; the write is skipped because data()
  // may then be null.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    fail("cannot write the temporary file");
  // Buffered bytes may reach the disk only here, so a full disk can first show up as a failed
  // close.
  if (std::fclose(f) != 0) fail("cannot close the temporary file");
}

// Little-endian: 72 B5 4A 86 reads as 0x864AB572. The top byte is widened before its shift so that
// it cannot overflow a signed int. The caller makes sure that four bytes exist at `at`.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Without a Unicode table glyph b is simply the b-th in the file, its top 8 rows.
void check_untabled_glyphs(std::span<const std::uint8_t> b, const platform::Font& font) {
  std::size_t offset = 0, height = 0;
  // The short header: four bytes, with the glyph height in the last. Either mode bit tested below
  // announces a Unicode table, and then file order no longer tells which glyph belongs to which
  // byte.
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    if ((b[2] & 0x06) != 0) return;
    offset = 4;
    height = b[3];
  } else if (b.size() >= 32 && u32(b, 0) == 0x864AB572u) {
    if ((u32(b, 12) & 1u) != 0) return;
    offset = u32(b, 8);
    // This field is the bytes per glyph, which equals the height when a row takes one byte.
    height = u32(b, 20);
  } else {
    fail("a file of neither magic loaded");
  }
  if (height < 8) fail("a font under 8 rows loaded");
  for (std::size_t g = 0; g < font.glyphs.size(); ++g)
    for (std::size_t row = 0; row < 8; ++row) {
      // With offset 4 and height 16, row 2 of glyph 65 is at 4 + 1040 + 2 = 1046. The bound is
      // tested before the byte is read.
      const std::size_t at = offset + g * height + row;
      if (at >= b.size()) fail("a glyph past the end of the file loaded");
      if (font.glyphs[g][row] != b[at]) fail("glyph rows differ from the file");
    }
}

}  // namespace

static_assert(std::tuple_size_v<decltype(platform::Font::glyphs)> == 256,
              "a loaded font always has a glyph for every byte");

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  write_file(font_path(), bytes);
  const platform::FontLoad load = platform::load_psf_font(font_path());
  std::remove(font_path().c_str());
  // Exactly one of the two must be present: a font with an error text fails, and so does neither.
  if (load.font.has_value() == !load.error.empty()) fail("font and error disagree");
  if (!load.font) return 0;
  // Compressed input is only checked for loading cleanly, since its raw bytes are not the glyph
  // rows.
  const bool gzip = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
  if (!gzip) check_untabled_glyphs(bytes, *load.font);
  return 0;
}
