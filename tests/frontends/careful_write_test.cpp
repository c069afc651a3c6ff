// The careful write on any host: a file replaced whole, nothing left beside
// it, what cannot be written refused before anything is touched.
#include "frontends/careful_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temporary_folder.h"

namespace frontends {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
  const std::u8string name = path.u8string();
  // u8string yields char8_t in C++20, which does not convert to std::string, so the bytes are
  // copied one by one.
  return {name.begin(), name.end()};
}

std::string contents(const fs::path& path) {
  // Binary mode keeps Windows from changing line ends. A file that cannot be opened reads as
  // empty.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

class CarefulWriteTest : public testing::Test {
 protected:
  void TearDown() override {
    // Access is given back before the removal, since some hosts refuse to delete a read-only file.
    // Errors go into a variable nobody reads, so cleaning up does not fail a test.
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }
  // What the folder holds, by name.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      found.push_back(utf8(entry.path().filename()));
    // A directory iterator promises no order, and the tests compare whole lists.
    std::sort(found.begin(), found.end());
    return found;
  }
  fs::path folder_ = test_support::make_temporary_folder("kaldren-careful-");
};

TEST_F(CarefulWriteTest, AFileIsReplacedWholeAndNothingIsLeftBeside) {
  const fs::path path = folder_ / "shot.png";
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // check. Its text is longer than "new": overwriting without cutting it off would leave "newolder
  // and longer picture".
  std::ofstream(path, std::ios::binary) << "an older and longer picture";
  EXPECT_EQ(check_write_target(utf8(path)), std::nullopt);
  EXPECT_EQ(write_file_carefully(utf8(path), bytes_of("new")), std::nullopt);
  EXPECT_EQ(contents(path), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});
}

TEST_F(CarefulWriteTest, NamesThatAreNotAsciiAreWritten) {
  const fs::path inner = folder_ / fs::path(u8"Bilder-\u00FC-\u65E5\u672C");
  fs::create_directory(inner);
  for (const fs::path& path : {inner / "shot.png", inner / fs::path(u8"\u00E9t\u00E9.png")}) {
    SCOPED_TRACE(utf8(path));
    EXPECT_EQ(check_write_target(utf8(path)), std::nullopt);
    EXPECT_EQ(write_file_carefully(utf8(path), bytes_of("first")), std::nullopt);
    // The first write creates the file and the second replaces it, so both routes meet the
    // non-ASCII names.
    EXPECT_EQ(write_file_carefully(utf8(path), bytes_of("second")), std::nullopt);
    EXPECT_EQ(contents(path), "second");
  }
}

TEST_F(CarefulWriteTest, WhatCannotBeWrittenIsRefusedAndLeftAlone) {
  fs::create_directory(folder_ / "folder");
  // Two different obstacles: a parent folder that does not exist, and a target that is itself a
  // folder.
  for (const fs::path& path : {folder_ / "missing" / "shot.png", folder_ / "folder"}) {
    SCOPED_TRACE(utf8(path));
    const auto refused = check_write_target(utf8(path));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->empty());
    EXPECT_EQ(refused->find('\n'), std::string::npos) << *refused;
    // The write has to refuse by itself too, not rely on the check made before it.
    EXPECT_TRUE(write_file_carefully(utf8(path), bytes_of("x")));
  }
  EXPECT_EQ(*check_write_target(utf8(folder_ / "folder")), "it is a folder");
  // The missing parent was not created on the way, and no temporary file remains.
  EXPECT_EQ(names(), std::vector<std::string>{"folder"});
  EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
}

TEST_F(CarefulWriteTest, ANewFileNeverTakesANameInUse) {
  const fs::path path = folder_ / "kaldren-1.png";
  std::ofstream(path, std::ios::binary) << "kept";
  std::string error;
  // A name in use has a result of its own, apart from written, and the existing file keeps its
  // contents.
  EXPECT_EQ(write_new_file(utf8(path), bytes_of("new"), error), NewFile::taken);
  EXPECT_EQ(contents(path), "kept");
  const fs::path free = folder_ / "kaldren-2.png";
  EXPECT_EQ(write_new_file(utf8(free), bytes_of("new"), error), NewFile::written) << error;
  EXPECT_EQ(contents(free), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"kaldren-1.png", "kaldren-2.png"}));
}

#ifdef _WIN32
// Windows keeps no owner to check: a read-only file is what is refused.
TEST_F(CarefulWriteTest, AReadOnlyFileIsRefusedAndKept) {
  const fs::path path = folder_ / "kept.png";
  std::ofstream(path, std::ios::binary) << "kept";
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The check and the write must give the same reason, so a caller can show either.
  EXPECT_EQ(check_write_target(utf8(path)), "it is read-only");
  EXPECT_EQ(write_file_carefully(utf8(path), bytes_of("new")), "it is read-only");
  EXPECT_EQ(contents(path), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"kept.png"});
}
#endif

}  // namespace
}  // namespace frontends
