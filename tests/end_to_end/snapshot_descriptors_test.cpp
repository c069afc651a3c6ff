// A snapshot to one of the program's own descriptors goes through the
// descriptor as the shell opened it, after what the file already held, and the
// file is never replaced by a new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "private_folder.h"
#include "run_kaldren.h"

namespace {

using end_to_end::file_contents;
using end_to_end::is_screen_png;
using end_to_end::line_count;
using end_to_end::Output;
using end_to_end::PrivateFolder;
using end_to_end::Result;
using end_to_end::run;
using end_to_end::status_of;

const std::string earlier = "an earlier line\nand another\n";
const std::string last_text = "PRESS ANY KEY TO CONTINUE\n";

struct DescriptorCase {
  const char* name;
  const char* snapshot;  // an absolute path, or a name in the case's folder
  int appended;          // the descriptor opened on log.txt as >> opens it; -1 for none
  const char* error;     // in the one line on standard error; null for none
};

// The folder holds log.txt with its earlier lines, another name for it, and a
// link to standard output.
const DescriptorCase descriptor_cases[] = {
    {"StdoutAppendedToAFileWithLines", "/dev/stdout", 1, nullptr},
    {"Descriptor3Appended", "/proc/self/fd/3", 3, nullptr},
    {"StderrAppended", "/dev/stderr", 2, nullptr},
    {"TheStdoutFileByAnotherName", "another-name.png", 1, nullptr},
    {"ASymlinkToStdout", "link.png", 1, nullptr},
    {"StdinFromAPipe", "/dev/stdin", -1, "standard input is not open for writing"},
    {"ADescriptorNotOpen", "/dev/fd/57", -1, "descriptor 57 is not open"},
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
  *os << c.name;
}

class SnapshotDescriptor : public testing::TestWithParam<DescriptorCase> {};

TEST_P(SnapshotDescriptor, IsWrittenThroughTheDescriptorOrRefusedBeforeTheRun) {
  const DescriptorCase& c = GetParam();
  PrivateFolder folder;
  const std::string log = folder / "log.txt";
  {
    std::FILE* f = std::fopen(log.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(earlier.c_str(), f);
    std::fclose(f);
  }
  ASSERT_EQ(link(log.c_str(), (folder / "another-name.png").c_str()), 0);
  ASSERT_EQ(symlink("/dev/fd/1", (folder / "link.png").c_str()), 0);
  const ino_t log_file = status_of(log).st_ino;
  const std::string snapshot = c.snapshot[0] == '/' ? c.snapshot : folder / c.snapshot;

  const int appended = c.appended;
  const Result r = run({.input = "0\r\n",
                        .output = Output::file,
                        .environment = {"KALDREN_SNAPSHOT=" + snapshot},
                        .before_exec = [&log, appended] {
                          if (appended < 0) return;
                          const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
                          if (fd != appended) {
                            dup2(fd, appended);
                            close(fd);
                          }
                        }});
  const std::string written = file_contents(log);
  EXPECT_EQ(status_of(log).st_ino, log_file) << "log.txt was replaced";
  EXPECT_EQ(folder.leftovers(), std::vector<std::string>{});
  if (c.error != nullptr) {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(snapshot), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the run went ahead";
    EXPECT_EQ(written, earlier);
    return;
  }
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(written.starts_with(earlier)) << "the earlier lines are gone";
  const auto png = written.find("\x89PNG");
  ASSERT_NE(png, std::string::npos);
  EXPECT_TRUE(is_screen_png(written.substr(png)));
  const std::string text = written.substr(earlier.size(), png - earlier.size());
  if (appended == 1) {
    EXPECT_TRUE(text.ends_with(last_text)) << "the run's own text comes first: " << text;
    EXPECT_EQ(r.out, "");
  } else {
    EXPECT_EQ(text, "");
    EXPECT_TRUE(r.out.ends_with(last_text)) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(WritingSafely, SnapshotDescriptor, testing::ValuesIn(descriptor_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
