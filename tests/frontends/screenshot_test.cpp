// PrintScreen's files: never one replaced, a failure said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frontends/snapshot.h"
#include "support/temporary_folder.h"

namespace frontends {
namespace {

namespace fs = std::filesystem;

// Takes shots into a temporary folder of each test's own and checks the files and the error that
// write_screenshot leaves. The time is fixed and stamp() works out the base name from it, so the
// tests know which name comes first and which numbered ones follow. The last two tests need POSIX
// calls and are not built on Windows.
constexpr std::time_t when = 1767322800;  // any second will do; all shots share it

struct Folder {
  std::string path;
  Folder() : path(test_support::make_temporary_folder("kaldren-shots-").string()) {}
  ~Folder() {
    std::error_code ignored;
    // A test may have taken away write permission, without which the folder's contents could not
    // be removed.
    fs::permissions(path, fs::perms::owner_all, ignored);
    fs::remove_all(path, ignored);
  }
};

std::string stamp() {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "kaldren-%Y%m%d-%H%M%S", &local);
  return text;
}

std::string contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

platform::VideoAdapter screen_with(std::uint8_t colour) {
  platform::VideoAdapter video;
  video.pixels.fill(colour);
  return video;
}

TEST(Screenshot, ShotsInTheSameSecondGetNamesOfTheirOwn) {
  Folder folder;
  const std::string base = folder.path + "/" + stamp();
  std::vector<std::string> kept;
  for (std::uint8_t colour = 1; colour <= 3; ++colour) {
    const Screenshot shot = write_screenshot(screen_with(colour), folder.path, when);
    ASSERT_FALSE(shot.error) << *shot.error;
    // Read at once, so that the comparisons after the loop show that later shots left the earlier
    // files as they were.
    kept.push_back(contents(shot.name));
  }
  EXPECT_EQ(contents(base + ".png"), kept[0]);
  EXPECT_EQ(contents(base + "-2.png"), kept[1]);
  EXPECT_EQ(contents(base + "-3.png"), kept[2]);
  EXPECT_NE(kept[0], kept[1]) << "the first shot was not replaced by the second";
}

#ifndef _WIN32
TEST(Screenshot, ANameTakenByAnythingIsPassedOver) {
  Folder folder;
  const std::string base = folder.path + "/" + stamp();
  ASSERT_EQ(mkfifo((base + ".png").c_str(), 0600), 0);
  // Following this link finds nothing, so an existence check that follows links would take the
  // name for free.
  ASSERT_EQ(symlink("elsewhere.png", (base + "-2.png").c_str()), 0);
  const Screenshot shot = write_screenshot(screen_with(4), folder.path, when);
  ASSERT_FALSE(shot.error) << *shot.error;
  EXPECT_EQ(shot.name, base + "-3.png");
  struct stat st {};
  ASSERT_EQ(lstat((base + ".png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat((base + "-2.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(fs::exists(folder.path + "/elsewhere.png")) << "the dangling link was followed";
}

TEST(Screenshot, AnUnwritableFolderIsSaidAndGetsNothing) {
  Folder folder;
  ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
  // Root writes anywhere: the shot is taken by a child that has given that up.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    // All three user ids are set so that root cannot be taken back; status 77 tells the parent
    // that this failed.
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(77);
    const Screenshot shot = write_screenshot(screen_with(5), folder.path, when);
    const std::string said = shot.error ? *shot.error : std::string();
    // Returning instead would run Folder's destructor in the child and remove the folder the
    // parent still has to check.
    _exit(write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  // While the parent held this end open, its read loop would never see the end of the pipe.
  close(report[1]);
  std::string said;
  char buf[256];
  ssize_t n;
  while ((n = read(report[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot give up root here";
  // The child sends nothing if the shot succeeded, so this fails in that case too.
  EXPECT_EQ(said, std::strerror(EACCES));
  EXPECT_TRUE(fs::is_empty(folder.path));
}
#endif

}  // namespace
}  // namespace frontends
