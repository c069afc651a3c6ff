// The one fit and sampling rule: the table the page is held to as well, and
// what every area must give.
#include "frontends/picture_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace frontends {
namespace {

// Holds fit_picture, shown_pixel and read_scale_setting to fixed cases and to rules checked over
// ranges of sizes. Some fixed cases come from a text table beside this source, which table_rows
// reads and the first test parses. The sweeps rely on block_sizes, which walks shown_pixel along
// one axis and counts the device pixels each picture pixel takes. The table is found through
// __FILE__, so the source tree must still be in place when the tests run.
const std::filesystem::path table_path =
    std::filesystem::path(__FILE__).parent_path() / "picture_fit_table.txt";

struct Row {
  int line;
  std::string text;
};

// A table that cannot be opened gives no rows rather than an error, so the caller must check for
// an empty result. Line numbers count the skipped lines too, to match what an editor shows.
std::vector<Row> table_rows() {
  std::ifstream in(table_path);
  std::vector<Row> rows;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    text = text.substr(0, text.find('#'));
    if (text.find_first_not_of(" \t") != std::string::npos) rows.push_back({line, text});
  }
  return rows;
}

TEST(PictureFit, TheTableThePageIsHeldTo) {
  const std::vector<Row> rows = table_rows();
  ASSERT_FALSE(rows.empty()) << "no cases in " << table_path;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "line " << row.line << ": " << row.text);
    std::istringstream words(row.text);
    std::string kind, equals;
    words >> kind;
    if (kind == "fit") {
      long long width, height;
      std::string scale;
      int picture_width, pixel_width, pixel_height;
      PictureArea want;
      words >> width >> height >> scale >> picture_width >> pixel_width >> pixel_height >> equals >>
          want.x >> want.y >> want.width >> want.height;
      ASSERT_TRUE(words && equals == "=" && (scale == "fill" || scale == "integer"));
      const PictureArea got =
          fit_picture(width, height, scale == "integer" ? Scale::integer : Scale::fill,
                      picture_width, {pixel_width, pixel_height});
      EXPECT_EQ(got, want) << got.x << " " << got.y << " " << got.width << " " << got.height;
    } else if (kind == "shown") {
      int area_size, picture_size;
      words >> area_size >> picture_size >> equals;
      ASSERT_TRUE(words && equals == "=");
      int offset, pixel;
      char colon;
      int pairs = 0;
      while (words >> offset >> colon >> pixel) {
        ASSERT_EQ(colon, ':');
        EXPECT_EQ(shown_pixel(offset, area_size, picture_size), pixel) << "offset " << offset;
        ++pairs;
      }
      // A row with nothing after the '=' would otherwise pass without having checked anything.
      EXPECT_GT(pairs, 0);
    } else {
      ADD_FAILURE() << "unknown kind of case " << kind;
    }
  }
}

// Along one axis: each device pixel's picture pixel in order, every one
// shown, and how many device pixels each takes.
std::vector<int> block_sizes(int area_size, int picture_size) {
  std::vector<int> sizes(static_cast<std::size_t>(picture_size), 0);
  int last = -1;
  for (int i = 0; i < area_size; ++i) {
    const int p = shown_pixel(i, area_size, picture_size);
    EXPECT_TRUE(p == last || p == last + 1) << i << " of " << area_size;
    // Keeps the index below in range: the expectation above would let -1 through at the first
    // device pixel. The empty result tells the caller that the walk was cut short.
    if (p < 0 || p >= picture_size) return {};
    ++sizes[static_cast<std::size_t>(p)];
    last = p;
  }
  // Steps of at most one, from 0 to the last pixel, mean that none was skipped.
  EXPECT_EQ(last, picture_size - 1) << area_size;
  return sizes;
}

TEST(PictureFit, EveryPictureWideOrTallerAreaShowsEachPixelAsABlockWithinOneOfTheOthers) {
  for (const int picture_size : {200, 320, 640}) {
    for (int area_size = picture_size; area_size <= 4 * picture_size + 7; ++area_size) {
      const std::vector<int> sizes = block_sizes(area_size, picture_size);
      ASSERT_FALSE(sizes.empty());
      const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
      // The sizes add up to area_size, so 240 device pixels for 200 picture pixels must be 160
      // blocks of 1 and 40 of 2.
      ASSERT_LE(*largest - *smallest, 1) << area_size << " for " << picture_size;
    }
  }
}

TEST(PictureFit, FillIsTheLargestFourByThreeAndIntegerHasEqualColumns) {
  for (int width = 1; width <= 1400; width += 13) {
    for (int height = 1; height <= 1100; height += 17) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      const PictureArea fill = fit_picture(width, height);
      ASSERT_GE(fill.x, 0);
      ASSERT_GE(fill.y, 0);
      ASSERT_LE(fill.x + fill.width, width);
      ASSERT_LE(fill.y + fill.height, height);
      // An odd remainder cannot be halved: 5 spare columns with 2 on the left give 5 - 4 = 1.
      ASSERT_LE(std::abs((width - fill.width) - 2 * fill.x), 1) << "centred";
      ASSERT_LE(std::abs((height - fill.height) - 2 * fill.y), 1) << "centred";
      ASSERT_TRUE(fill.width == width || fill.height == height) << "one side filled";
      // 4:3 to the nearest pixel of the side not filled.
      if (fill.width == width && fill.height > 1) {
        // A height rounded to the nearest pixel is off by at most a half, and four times that is
        // 2: width 14 wants 10.5, and both 10 and 11 give a difference of 2.
        ASSERT_LE(std::abs(4 * fill.height - 3 * fill.width), 2);
      }
      if (fill.height == height && fill.width > 1) {
        ASSERT_LE(std::abs(3 * fill.width - 4 * fill.height), 2);
      }

      const PictureArea integer = fit_picture(width, height, Scale::integer);
      // 1x is 320x240, the 200 rows being stretched to 240 for the 4:3 shape. An area smaller
      // either way must give the same result as fill.
      if (width < 320 || height < 240) {
        ASSERT_EQ(integer, fill) << "not even 1x fits";
        continue;
      }
      ASSERT_EQ(integer.width % 320, 0);
      ASSERT_EQ(integer.height, integer.width * 3 / 4);
      // In 1000x700 the answer is 640x480: 960 would still fit across, but its height of 720 would
      // not.
      ASSERT_TRUE(integer.width + 320 > width || (integer.width + 320) * 3 / 4 > height)
          << "the next multiple fits too";
      const std::vector<int> columns = block_sizes(integer.width, 320);
      ASSERT_TRUE(std::all_of(columns.begin(), columns.end(),
                              [&](int c) { return c == integer.width / 320; }));
      // Rows get 1.2 device pixels each at 1x, so unlike the columns they cannot be held to equal
      // sizes, just to within one of each other.
      const std::vector<int> rows = block_sizes(integer.height, 200);
      const auto [shortest, tallest] = std::minmax_element(rows.begin(), rows.end());
      ASSERT_LE(*tallest - *shortest, 1);
    }
  }
}

TEST(PictureFit, KaldrenScaleIsFillOrIntegerAndNothingElse) {
  // Unset and empty both mean fill without an error. A refused value gives fill as well, but with
  // an error. The match is exact: a capital or a trailing space is enough to be refused.
  const struct {
    const char* value;
    Scale scale;
    bool accepted;
  } cases[] = {
      {nullptr, Scale::fill, true},    {"", Scale::fill, true},
      {"fill", Scale::fill, true},     {"integer", Scale::integer, true},
      {"Integer", Scale::fill, false}, {"integer ", Scale::fill, false},
      {"2", Scale::fill, false},       {"int", Scale::fill, false},
      {"\x1b[2J", Scale::fill, false},
  };
  for (const auto& c : cases) {
    const std::string shown = c.value != nullptr ? c.value : "(unset)";
    const ScaleSetting setting = read_scale_setting(c.value);
    EXPECT_EQ(setting.scale, c.scale) << shown;
    EXPECT_EQ(setting.error.empty(), c.accepted) << shown;
    if (!c.accepted) {
      EXPECT_EQ(setting.error.rfind("kaldren: unknown KALDREN_SCALE '", 0), 0u) << setting.error;
      EXPECT_NE(setting.error.find("(use fill or integer)"), std::string::npos) << setting.error;
      // A terminal printing the message would act on a raw ESC taken over from the refused value.
      EXPECT_EQ(setting.error.find('\x1b'), std::string::npos) << "no raw escape";
    }
  }
}

}  // namespace
}  // namespace frontends
