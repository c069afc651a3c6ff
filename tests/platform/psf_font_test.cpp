/*
 * Builds PSF1 and PSF2 console fonts byte by byte, writes them plain or gzipped into a temporary
 * folder, and checks what the loader makes of them. A recipe passes through build to bytes,
 * through write to a path, and from there to load_psf_font, whose glyphs are compared with the
 * pattern the recipe drew. With a Unicode table the glyph for a byte sits at glyph_of_byte(byte),
 * so taking glyphs in file order fails. The refusal tests spoil a sound font and look for the
 * reason in the error; the last ones cover the environment setting, the default paths and the
 * installed font.
 */
#include "platform/psf_font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/code_page_437.h"
#include "support/temporary_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

#ifdef _WIN32
// Compared as part of a whole error message below, so a change of wording in the loader has to be
// matched here, for each platform.
constexpr const char* install_hint =
    "put console-data's default8x9.psf.gz beside kaldren.exe or set KALDREN_FONT";
#else
constexpr const char* install_hint = "install console-data or set KALDREN_FONT";
#endif

// Every glyph row distinct enough that a wrong glyph or row shows.
std::uint8_t pattern(std::uint32_t glyph, std::uint32_t row) {
  // 37 is odd, so for a given row 256 consecutive glyphs all differ. The glyph >> 8 term tells
  // glyph 256 from glyph 0, which would otherwise repeat: their first rows are 12 and 1.
  return static_cast<std::uint8_t>(glyph * 37 + (glyph >> 8) * 11 + row * 101 + 1);
}

// Holds the top eight rows whatever the font's height, so the same expectation serves 8, 9, 16 and
// 32 pixel fonts.
std::array<std::uint8_t, 8> pattern_rows(std::uint32_t glyph) {
  std::array<std::uint8_t, 8> rows{};
  for (std::uint32_t r = 0; r < rows.size(); ++r) rows[r] = pattern(glyph, r);
  return rows;
}

// Glyph g shows byte (7g + 3) mod 256, so table order differs from byte order.
std::uint8_t byte_of_glyph(std::uint32_t glyph) {
  // 7 is odd, so the 256 glyphs reach 256 different bytes and none is left without a glyph. Glyph
  // 0 shows byte 3, glyph 1 byte 10.
  return static_cast<std::uint8_t>(glyph * 7 + 3);
}

// Inverts byte_of_glyph by search. Byte 0x41 is found at glyph 82: 82 * 7 + 3 = 577, which is 65
// modulo 256.
std::uint32_t glyph_of_byte(std::uint8_t byte) {
  for (std::uint32_t g = 0; g < 256; ++g) {
    if (byte_of_glyph(g) == byte) return g;
  }
  return 0;
}

// What one glyph's table entry lists.
struct Entry {
  std::vector<char32_t> singles;
  // Combining sequences, which build writes after the singles, each behind the format's own start
  // marker. They must not count as a glyph for their first character.
  std::vector<std::vector<char32_t>> sequences;
};

// Describes a font for build. A PSF1 header has no field for the width and can say only 256 or 512
// glyphs, so other values there would not reach the loader.
struct FontRecipe {
  int version = 2;
  std::uint32_t glyphs = 256;
  std::uint32_t height = 8;
  std::uint32_t width = 8;
  bool with_table = true;
  // build writes one entry for each element here without checking the number against glyphs.
  std::vector<Entry> table;  // one per glyph when with_table
};

std::vector<Entry> permuted_table() {
  std::vector<Entry> table(256);
  for (std::uint32_t g = 0; g < 256; ++g) table[g].singles = {cp437_to_unicode(byte_of_glyph(g))};
  return table;
}

// The usual starting point for a sound font: 256 glyphs, 8 wide, with the permuted table. Tests
// alter single entries of it afterwards.
FontRecipe tabled(int version, std::uint32_t height = 8) {
  FontRecipe recipe;
  recipe.version = version;
  recipe.height = height;
  recipe.table = permuted_table();
  return recipe;
}

FontRecipe untabled(int version, std::uint32_t glyphs, std::uint32_t height = 8) {
  FontRecipe recipe;
  recipe.version = version;
  recipe.glyphs = glyphs;
  recipe.height = height;
  recipe.with_table = false;
  return recipe;
}

// Low byte first, as PSF stores its numbers. Bits above the sixteenth are dropped, so a PSF1 table
// can hold only code points up to U+FFFF.
void put_u16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// Picks the shortest form by range, since a longer one would be malformed. U+0301 takes two bytes,
// CC 81, and U+263A takes three, E2 98 BA. Surrogates are not checked for.
void put_utf8(Bytes& out, char32_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out.push_back(static_cast<std::uint8_t>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | u >> 6));
    out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | u >> 12));
    out.push_back(static_cast<std::uint8_t>(0x80 | (u >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xF0 | u >> 18));
    out.push_back(static_cast<std::uint8_t>(0x80 | (u >> 12 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (u >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
  }
}

// Lays out header, glyph rows, then the table if asked for. The malformed cases patch fields by
// offset, so the order here matters: in PSF2 the version is at 4, header size at 8, flags at 12,
// glyph count at 16, glyph size at 20, height at 24 and width at 28.
Bytes build(const FontRecipe& recipe) {
  Bytes out;
  if (recipe.version == 1) {
    const std::uint8_t mode = (recipe.glyphs == 512 ? 0x01 : 0) | (recipe.with_table ? 0x02 : 0);
    out = {0x36, 0x04, mode, static_cast<std::uint8_t>(recipe.height)};
  } else {
    out = {0x72, 0xB5, 0x4A, 0x86};
    put_u32(out, 0);   // version
    put_u32(out, 32);  // header size
    put_u32(out, recipe.with_table ? 1 : 0);
    put_u32(out, recipe.glyphs);
    // Rows are padded to whole bytes: 8 rows of 9 pixels take 8 * 2 = 16 bytes.
    put_u32(out, recipe.height * ((recipe.width + 7) / 8));
    put_u32(out, recipe.height);
    put_u32(out, recipe.width);
  }
  for (std::uint32_t g = 0; g < recipe.glyphs; ++g) {
    for (std::uint32_t r = 0; r < recipe.height * ((recipe.width + 7) / 8); ++r) {
      out.push_back(pattern(g, r));
    }
  }
  if (!recipe.with_table) return out;
  for (const Entry& entry : recipe.table) {
    if (recipe.version == 1) {
      for (const char32_t c : entry.singles) put_u16(out, c);
      for (const auto& sequence : entry.sequences) {
        put_u16(out, 0xFFFE);
        for (const char32_t c : sequence) put_u16(out, c);
      }
      // Ends the glyph's entry, written even when it lists nothing, because entries are matched to
      // glyphs by position alone.
      put_u16(out, 0xFFFF);
    } else {
      for (const char32_t c : entry.singles) put_utf8(out, c);
      for (const auto& sequence : entry.sequences) {
        out.push_back(0xFE);
        for (const char32_t c : sequence) put_utf8(out, c);
      }
      out.push_back(0xFF);
    }
  }
  return out;
}

class PsfFontTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test_support::make_temporary_folder("kaldren_psf_"); }
  void TearDown() override {
    // The overload taking an error code does not throw, so a failed removal does not fail the
    // test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Returns the path written; a second call with the same name replaces the file, which the
  // looping tests rely on.
  std::string write(const std::string& name, const Bytes& bytes, bool gzip = false) {
    const std::string path = (dir_ / name).string();
    if (gzip) {
      gzFile file = gzopen(path.c_str(), "wb");
      // EXPECT and not ASSERT, which cannot be used in a function returning a value; hence the
      // null test that follows.
      EXPECT_NE(file, nullptr);
      if (file != nullptr) {
        if (!bytes.empty()) gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
        gzclose(file);
      }
    } else {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    return path;
  }

  fs::path dir_;
};

struct Variant {
  const char* name;
  int version;
  std::uint32_t height;
  bool gzip;
};

constexpr Variant kVariants[] = {
    {"psf1 8x8 plain", 1, 8, false},
    {"psf1 8x9 gzip", 1, 9, true},
    {"psf1 8x16 plain", 1, 16, false},
    {"psf2 8x8 gzip", 2, 8, true},
    {"psf2 8x9 plain", 2, 9, false},
    {"psf2 8x14 gzip", 2, 14, true},
    // Longer than the first read: the table comes after it.
    {"psf1 8x32 plain", 1, 32, false},
    {"psf2 8x32 gzip", 2, 32, true},
};

TEST_F(PsfFontTest, BytesFindTheirGlyphsThroughTheUnicodeTable) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    FontRecipe recipe = tabled(v.version, v.height);
    // A sequence holding 'A' on an earlier glyph must not claim 'A'.
    recipe.table[0].sequences = {{U'A', 0x0301}};
    // Every code point a glyph lists counts, not just its first.
    recipe.table[glyph_of_byte(0xE1)].singles = {0x03B2, 0x00DF};
    // The name ends in .psf for the gzipped variants too, so compression has to be recognised from
    // the content.
    const FontLoad load = load_psf_font(write("table.psf", build(recipe), v.gzip));
    ASSERT_TRUE(load.font) << load.error;
    // An int counter, because a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      ASSERT_EQ(load.font->glyphs[b], pattern_rows(glyph_of_byte(byte))) << "byte " << b;
    }
  }
}

// Fonts with more than 256 glyphs load as well; the bytes take the first 256 and the rest go
// unused.
TEST_F(PsfFontTest, WithoutATableBytesTakeGlyphsInOrder) {
  const FontRecipe recipes[] = {
      untabled(1, 256, 9),
      untabled(1, 512),
      untabled(2, 300, 16),
  };
  for (const FontRecipe& recipe : recipes) {
    SCOPED_TRACE(::testing::Message() << "PSF" << recipe.version << " " << recipe.glyphs);
    const FontLoad load = load_psf_font(write("plain.psf", build(recipe), recipe.version == 2));
    ASSERT_TRUE(load.font) << load.error;
    for (std::uint32_t b = 0; b < 256; ++b) {
      ASSERT_EQ(load.font->glyphs[b], pattern_rows(b)) << "byte " << b;
    }
  }
}

TEST_F(PsfFontTest, TallGlyphsKeepOnlyTheirTopEightRows) {
  const FontRecipe recipe = untabled(1, 256, 9);
  Bytes bytes = build(recipe);
  // Glyph 0xDB: eight solid rows over a blank ninth, then a ninth row set on a blank glyph.
  for (std::size_t r = 0; r < 9; ++r) bytes[4 + 0xDB * 9 + r] = r < 8 ? 0xFF : 0x00;
  // Glyph 0x20 starts at 4 + 32 * 9 = 292, past the four-byte header. Keeping rows 1 to 8 instead
  // of 0 to 7 would put a solid row in this glyph and a blank one in 0xDB.
  for (std::size_t r = 0; r < 9; ++r) bytes[4 + 0x20 * 9 + r] = r < 8 ? 0x00 : 0xFF;
  const FontLoad load = load_psf_font(write("tall.psf", bytes));
  ASSERT_TRUE(load.font) << load.error;
  EXPECT_EQ(load.font->glyphs[0xDB],
            (std::array<std::uint8_t, 8>{255, 255, 255, 255, 255, 255, 255, 255}));
  EXPECT_EQ(load.font->glyphs[0x20], (std::array<std::uint8_t, 8>{}));
}

TEST_F(PsfFontTest, NulAndNoBreakSpaceFallBackWhenTheTableLacksThem) {
  struct Case {
    const char* name;
    bool drop_nul;
    bool drop_nbsp;
    bool nul_as_space_glyph;  // else its own glyph
    bool nbsp_as_space_glyph;
  };
  const Case cases[] = {
      {"both present", false, false, false, false},
      {"no U+0000", true, false, true, false},
      {"no U+00A0", false, true, false, true},
      {"neither", true, true, true, true},
  };
  const std::uint32_t space_glyph = glyph_of_byte(0x20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontRecipe recipe = tabled(2);
    // Empties the entry but leaves it in place; erasing it would shift every later glyph's entry
    // by one.
    if (c.drop_nul) recipe.table[glyph_of_byte(0x00)].singles.clear();
    if (c.drop_nbsp) recipe.table[glyph_of_byte(0xFF)].singles.clear();
    const FontLoad load = load_psf_font(write("fallback.psf", build(recipe)));
    ASSERT_TRUE(load.font) << load.error;
    EXPECT_EQ(load.font->glyphs[0x00],
              pattern_rows(c.nul_as_space_glyph ? space_glyph : glyph_of_byte(0x00)));
    EXPECT_EQ(load.font->glyphs[0xFF],
              pattern_rows(c.nbsp_as_space_glyph ? space_glyph : glyph_of_byte(0xFF)));
  }
}

// Overwrites four bytes low byte first, as put_u32 writes them. The bytes must already exist,
// since nothing is appended.
void patch_u32(Bytes& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct Malformed {
  const char* name;
  Bytes bytes;
  std::string reason;  // expected within the error
  bool gzip = false;
};

// Each case starts from a sound font and breaks it so that the named check is the one to refuse
// it. Where two fields must agree, both are patched, or an earlier check could answer first.
std::vector<Malformed> malformed_fonts() {
  const Bytes psf1 = build(tabled(1));
  const Bytes psf2 = build(tabled(2));
  const std::size_t psf1_table = 4 + 256 * 8;
  const std::size_t psf2_table = 32 + 256 * 8;
  std::vector<Malformed> cases;
  const auto add = [&cases](const char* name, Bytes bytes, std::string reason, bool gzip = false) {
    cases.push_back({name, std::move(bytes), std::move(reason), gzip});
  };
  const auto cut = [](const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  };
  const auto with_u32 = [](Bytes bytes, std::size_t at, std::uint32_t v) {
    patch_u32(bytes, at, v);
    return bytes;
  };

  add("empty file", {}, "truncated header");
  add("psf1 header cut", cut(psf1, 3), "truncated header");
  add("psf2 header cut", cut(psf2, 20), "truncated header");
  add("bad magic", with_u32(psf2, 0, 0x12345678), "not a PSF font");
  add("psf1 glyphs cut", cut(psf1, 4 + 100 * 8), "truncated file");
  // 255 whole glyphs and three rows of the last one.
  add("psf2 glyphs cut", cut(psf2, 32 + 255 * 8 + 3), "truncated file");
  // The gzip stream itself is complete here and only its content is short; a stream cut off has
  // its own test below.
  add("psf2 glyphs cut, gzip", cut(psf2, 32 + 10), "truncated file", true);
  // Stored low byte first this gives 36 04 02 07: the magic and table flag stay as they were and
  // the height becomes 7.
  add("psf1 too short", with_u32(psf1, 0, 0x07020436), "pixels high");
  add("psf2 charsize 0", with_u32(psf2, 20, 0), "bad glyph size");
  add("psf2 charsize off", with_u32(psf2, 20, 9), "bad glyph size");
  add("psf2 no glyphs", with_u32(psf2, 16, 0), "bad glyph count");
  add("psf2 huge length", with_u32(psf2, 16, 0xFFFFFFFF), "bad glyph count");
  // A count that is acceptable in itself but calls for 60000 * 8 = 480000 bytes of glyphs, far
  // more than the file holds.
  add("psf2 length past data", with_u32(psf2, 16, 60000), "truncated file");
  // Height and glyph size agree, so only the length can refuse it. 256 glyphs of 2^31 bytes come
  // to 2^39, which 32-bit arithmetic would wrap to 0 and find to fit.
  add("psf2 huge height", with_u32(with_u32(psf2, 24, 0x80000000), 20, 0x80000000),
      "truncated file");
  // Adding the 2048 glyph bytes in 32 bits would wrap to 1792, which lies within the file.
  add("psf2 header size past end", with_u32(psf2, 8, 0xFFFFFF00), "bad header size");
  add("psf2 header size small", with_u32(psf2, 8, 4), "bad header size");
  add("psf2 version", with_u32(psf2, 4, 1), "version");
  add("psf2 too short", with_u32(with_u32(psf2, 24, 6), 20, 6), "pixels high");
  {
    FontRecipe wide = tabled(2);
    wide.width = 9;
    add("psf2 9 wide", build(wide), "9 pixels wide");
    wide.width = 16;
    add("psf2 16 wide", build(wide), "16 pixels wide");
  }
  // The header still announces a table, so a file ending right after the glyphs is broken, not a
  // font without one.
  add("psf1 table missing", cut(psf1, psf1_table), "broken Unicode table");
  // The last entry is four bytes, a code and its terminator; one byte of it remains.
  add("psf1 table cut", cut(psf1, psf1.size() - 3), "broken Unicode table");
  add("psf2 table missing", cut(psf2, psf2_table), "broken Unicode table");
  add("psf2 table cut", cut(psf2, psf2.size() - 1), "broken Unicode table");
  {
    Bytes bad = psf2;
    bad[psf2_table] = 0x80;  // a continuation byte with no lead
    add("psf2 stray continuation", bad, "broken Unicode table");
    bad[psf2_table] = 0xC0;  // overlong form of U+0000
    bad[psf2_table + 1] = 0x80;
    add("psf2 overlong", bad, "broken Unicode table");
    Bytes tail = cut(psf2, psf2.size() - 1);
    tail.push_back(0xE2);  // multi-byte lead as the file's last byte
    add("psf2 utf8 cut", tail, "broken Unicode table");
  }
  {
    FontRecipe recipe = tabled(1);
    recipe.table[glyph_of_byte(0xB1)].singles = {0x2593};
    add("missing shade", build(recipe), "missing glyph for U+2592");
    // Two characters are missing and the error is expected to name U+263A, that of byte 0x01,
    // ahead of the space at 0x20. The smiley remains as a one-character sequence, which does not
    // count.
    recipe = tabled(2);
    recipe.table[glyph_of_byte(0x20)].singles.clear();
    recipe.table[glyph_of_byte(0x01)].sequences = {{0x263A}};
    recipe.table[glyph_of_byte(0x01)].singles.clear();
    add("missing smiley and space", build(recipe), "missing glyph for U+263A");
  }
  add("psf2 too few glyphs for no table", build(untabled(2, 128)), "need 256");
  // A gzip header followed by a block of the reserved type.
  add("corrupt gzip", Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF},
      "corrupt compressed data");
  return cases;
}

TEST_F(PsfFontTest, MalformedFilesAreRefusedWithAReason) {
  for (const Malformed& m : malformed_fonts()) {
    SCOPED_TRACE(m.name);
    const FontLoad load = load_psf_font(write("bad.psf", m.bytes, m.gzip));
    EXPECT_FALSE(load.font);
    EXPECT_FALSE(load.error.empty());
    EXPECT_NE(load.error.find(m.reason), std::string::npos) << load.error;
  }
}

TEST_F(PsfFontTest, TruncatedGzipStreamIsRefused) {
  const std::string whole = write("whole.psf.gz", build(tabled(1)), true);
  std::ifstream in(whole, std::ios::binary);
  Bytes compressed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Half the compressed bytes, written back unchanged, so the stream stops before its end.
  compressed.resize(compressed.size() / 2);
  const FontLoad load = load_psf_font(write("half.psf.gz", compressed));
  EXPECT_FALSE(load.font);
  EXPECT_EQ(load.error, "truncated file");
}

TEST_F(PsfFontTest, UnreadablePathsAndOversizedFilesAreRefused) {
  const std::string missing = (dir_ / "absent.psf").string();
  // Five mebibytes of zeros pack into a small file, so the limit has to apply to the unpacked
  // size.
  const Bytes huge_body(5u << 20, 0);
  Bytes huge = build(tabled(2));
  huge.insert(huge.end(), huge_body.begin(), huge_body.end());
  const std::string big = write("huge.psf.gz", huge, true);
  for (const std::string& path : {missing, dir_.string(), big}) {
    SCOPED_TRACE(path);
    const FontLoad load = load_psf_font(path);
    EXPECT_FALSE(load.font);
    EXPECT_FALSE(load.error.empty());
  }
  EXPECT_EQ(load_psf_font(big).error, "file too large");
}

TEST_F(PsfFontTest, EnvironmentFontIsTheOnlyOneTried) {
  const std::string good = write("good.psf", build(tabled(2)));
  const FontLoad found = find_platform_font(good.c_str());
  ASSERT_TRUE(found.font) << found.error;
  EXPECT_EQ(found.font->glyphs[0x41], pattern_rows(glyph_of_byte(0x41)));

  // A default font may well be installed on the machine; the refusal shows that it is not used in
  // place of the one named.
  const std::string bad = write("bad.psf", Bytes{0x36, 0x04});
  const FontLoad refused = find_platform_font(bad.c_str());
  EXPECT_FALSE(refused.font);
  EXPECT_EQ(refused.error,
            "kaldren: cannot use font " + bad + ": truncated header (" + install_hint + ")");
}

TEST_F(PsfFontTest, AFileWhoseNameIsNotAsciiLoads) {
  const fs::path path = dir_ / fs::path(u8"Schrift-\u00fc-\u65e5\u672c.psf");
  const Bytes bytes = build(tabled(2));
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // The loader is given the name as UTF-8 on every platform. u8string yields char8_t, which does
  // not convert to std::string, so the bytes are copied across.
  const std::u8string name = path.u8string();
  const FontLoad load = load_psf_font(std::string(name.begin(), name.end()));
  ASSERT_TRUE(load.font) << load.error;
  EXPECT_EQ(load.font->glyphs[0x41], pattern_rows(glyph_of_byte(0x41)));
}

TEST_F(PsfFontTest, UnsetOrEmptyEnvironmentUsesTheFirstDefaultThatExists) {
  const auto paths = default_font_paths();
#ifdef _WIN32
  // Beside the program, where the build puts it too.
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(paths[0].ends_with("\\default8x9.psf.gz")) << paths[0];
  EXPECT_TRUE(fs::exists(paths[0])) << paths[0];
#else
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/usr/share/consolefonts/default8x9.psf.gz");
  EXPECT_EQ(paths[1], "/usr/share/kbd/consolefonts/default8x9.psf.gz");
  EXPECT_EQ(paths[2], "/usr/lib/kbd/consolefonts/default8x9.psf.gz");
#endif
  // Stays the first path if none exists, which is then the one the error must name.
  std::string expected_path = paths[0];
  for (const auto& p : paths) {
    if (fs::exists(p)) {
      expected_path = p;
      break;
    }
  }
  const FontLoad direct = load_psf_font(expected_path);
  for (const char* env : {static_cast<const char*>(nullptr), ""}) {
    const FontLoad found = find_platform_font(env);
    ASSERT_EQ(found.font.has_value(), direct.font.has_value());
    if (found.font) {
      EXPECT_EQ(found.font->glyphs, direct.font->glyphs);
    } else {
      EXPECT_NE(found.error.find(expected_path), std::string::npos) << found.error;
    }
  }
}

// Checks shapes known from code page 437 instead of the pattern: blanks, the full block and the
// two half blocks exactly, the others only for being neither blank nor solid. Only the first
// default path is looked at, and the test is skipped without it.
TEST(PsfFontProduction, DefaultConsoleFontLoadsCompletely) {
  // console-data's, where Debian installs it or beside kaldren.exe.
  const std::string path = default_font_paths().front();
  if (!fs::exists(path)) GTEST_SKIP() << path << " not installed";
  const FontLoad load = load_psf_font(path);
  ASSERT_TRUE(load.font) << load.error;
  const auto& g = load.font->glyphs;
  const std::array<std::uint8_t, 8> blank{};
  const std::array<std::uint8_t, 8> solid{255, 255, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(g[0x00], blank);
  EXPECT_EQ(g[0x20], blank);
  EXPECT_EQ(g[0xFF], blank);
  EXPECT_EQ(g[0xDB], solid);
  EXPECT_EQ(g[0xDC], (std::array<std::uint8_t, 8>{0, 0, 0, 0, 255, 255, 255, 255}));
  EXPECT_EQ(g[0xDF], (std::array<std::uint8_t, 8>{255, 255, 255, 255, 0, 0, 0, 0}));
  for (const std::uint8_t b : {0x01, 0x41, 0x7F, 0xB0, 0xB1, 0xB2, 0xC5, 0xE1}) {
    EXPECT_NE(g[b], blank) << "byte " << int{b};
    EXPECT_NE(g[b], solid) << "byte " << int{b};
  }
  // Two shades, then two letters, must differ, which a loader giving every byte the same glyph
  // would fail.
  EXPECT_NE(g[0xB0], g[0xB1]);
  EXPECT_NE(g[0x41], g[0x42]);
}

}  // namespace
}  // namespace platform
