// The final screens of whole runs against reference snapshots in
// tests/golden/, pixel for pixel and colour for colour. The flow (what to do
// on a mismatch, KALDREN_REBASELINE=1) is in tests/golden/README.md.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "run_kaldren.h"

namespace {

namespace fs = std::filesystem;

// Built from the source file's own path, so references and rejected screens are kept in the source
// tree, not beside the test program.
const fs::path golden_dir = fs::path(__FILE__).parent_path().parent_path() / "golden";

bool rebaselining() {
  const char* flag = std::getenv("KALDREN_REBASELINE");
  // The null test comes first because a std::string can't be made from a null pointer. A value
  // other than exactly 1 leaves the run comparing.
  return flag != nullptr && std::string(flag) == "1";
}

std::string read_bytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What the two screens differ in, or nothing: size, depth, palette, pixels.
std::string difference(const end_to_end::Image& want, const end_to_end::Image& got) {
  // Size comes first because the loop below walks both index arrays by the reference's length.
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
  if (got.bit_depth != want.bit_depth || got.colour_type != want.colour_type)
    return "bit depth or colour type";
  if (got.palette != want.palette) return "palette";
  std::size_t count = 0, first = 0;
  // count rises just on a mismatch, and its old value is 0 once, so first keeps the earliest one.
  // At width 320 a first of 22160 is x 80, y 69.
  for (std::size_t i = 0; i < want.index.size(); ++i)
    if (got.index[i] != want.index[i] && count++ == 0) first = i;
  if (count == 0) return {};
  const auto x = static_cast<int>(first) % want.width, y = static_cast<int>(first) / want.width;
  return std::to_string(count) + " pixels, the first at (" + std::to_string(x) + "," +
         std::to_string(y) + "): " + std::to_string(got.at(x, y)) + " for " +
         std::to_string(want.at(x, y));
}

struct Golden {
  const char* name;  // tests/golden/NAME.png
  const char* input;
  // Without this gtest would print the raw bytes of the struct in its messages.
  friend void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }
};

// The arithmetic path the run takes; both must give the one reference screen.
enum class Path { as_found, software };
void PrintTo(Path path, std::ostream* os) {
  *os << (path == Path::software ? "NO87=" : "the host's path");
}

class GoldenScreen : public testing::TestWithParam<std::tuple<Golden, Path>> {};

TEST_P(GoldenScreen, IsTheReferenceToThePixel) {
  const auto& [g, path] = GetParam();
  // Each path has its own file names, so one run's rejected screen does not replace the other's,
  // while both share the reference.
  const std::string run_name = std::string(g.name) + (path == Path::software ? ".no87" : "");
  const fs::path reference = golden_dir / (std::string(g.name) + ".png");
  const fs::path actual = golden_dir / (run_name + ".actual.png");
  // Removes what an earlier run left, so an actual file found afterwards means this run failed.
  fs::remove(actual);

  const std::string snapshot = end_to_end::temp_path(run_name + ".png");
  std::remove(snapshot.c_str());
  std::vector<std::string> environment = {"KALDREN_SNAPSHOT=" + snapshot};
  if (path == Path::software) environment.push_back("NO87=");
  const auto r = end_to_end::run(
      {.input = g.input, .output = end_to_end::Output::dev_null, .environment = environment});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The raw bytes are kept before the file is deleted, since they may be written out again as the
  // reference or the rejected screen.
  const std::string bytes = read_bytes(snapshot);
  const auto got = end_to_end::read_png(snapshot);
  std::remove(snapshot.c_str());
  ASSERT_TRUE(got.has_value()) << "no snapshot written; stderr: " << r.err;

  // The references come from the path the host has; the software path is only compared.
  if (rebaselining() && path == Path::as_found) {
    // Reached once the snapshot has decoded, so an unreadable one can't become the reference.
    write_bytes(reference, bytes);
    GTEST_SKIP() << "wrote " << reference;
  }
  const auto want = end_to_end::read_png(reference.string());
  // A missing reference fails the test instead of passing for want of anything to compare.
  if (!want) {
    write_bytes(actual, bytes);
    FAIL() << "no reference " << reference << "; the screen is in " << actual
           << " (KALDREN_REBASELINE=1 takes it as the reference)";
  }
  const std::string differs = difference(*want, *got);
  if (!differs.empty()) {
    write_bytes(actual, bytes);
    FAIL() << g.name << " differs from the reference in " << differs << "; the screen is in "
           << actual;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FinalScreens, GoldenScreen,
    testing::Combine(testing::Values(Golden{"twists_1428", "1428\r\n"}, Golden{"twists_0", "0\r\n"},
                                     Golden{"twists_minus_1428", "-1428\r\n"},
                                     Golden{"break_at_the_prompt", "\x03"},
                                     Golden{"count_too_large", "1366692352\r\n"}),
                     testing::Values(Path::as_found, Path::software)),
    [](const testing::TestParamInfo<std::tuple<Golden, Path>>& info) {
      // gtest allows no dot in a test name, hence the underscore here and .no87 in the file names.
      // Five inputs by two paths give ten tests.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Path::software ? "_no87" : "");
    });

}  // namespace
