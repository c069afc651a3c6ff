// Standard input and output as Windows gives them: files and pipes are
// redirection, written as Windows text; the console and NUL are the console.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/standard_streams.h"
#include "support/temporary_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The process's standard handle, replaced for as long as it lives.
class StandardHandle {
 public:
  // saved_ is read in the initialiser list, before the body installs the replacement, so the
  // destructor can put the old handle back. The class does not close the handle it is given; the
  // test that opened it does.
  StandardHandle(DWORD which, HANDLE with) : which_(which), saved_(GetStdHandle(which)) {
    SetStdHandle(which_, with);
  }
  ~StandardHandle() { SetStdHandle(which_, saved_); }
  StandardHandle(const StandardHandle&) = delete;
  StandardHandle& operator=(const StandardHandle&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
};

// A failed CreateFileW gives INVALID_HANDLE_VALUE, not null, so callers compare with that.
HANDLE open_file(const fs::path& path, DWORD access, DWORD how) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, how,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

class WindowsStreamsTest : public testing::Test {
 protected:
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of TearDown.
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_ = test_support::make_temporary_folder("kaldren-streams-");
};

TEST_F(WindowsStreamsTest, OutputToAFileIsWindowsText) {
  const fs::path path = folder_ / "out.txt";
  HANDLE file = open_file(path, GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    // The inner scope puts the process's own handle back before the file's handle is closed.
    const StandardHandle output(STD_OUTPUT_HANDLE, file);
    WindowsStreams streams;
    EXPECT_FALSE(streams.is_console(1));
    // A lone CR, a lone LF and a CR LF pair each come out as one CR LF. "D\r\r\n" holds two line
    // ends, a lone CR and then a pair, so it gives "D\r\n\r\n".
    for (const char c : std::string("A\rB\r\nC\nD\r\r\n"))
      ASSERT_EQ(streams.write_byte(static_cast<std::uint8_t>(c)), WriteResult::ok);
    EXPECT_EQ(streams.output_error(), 0);
  }
  CloseHandle(file);
  // Binary mode, or the stream would turn CR LF into LF before the comparison.
  std::ifstream in(path, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, "A\r\nB\r\nC\r\nD\r\n\r\n");
}

TEST_F(WindowsStreamsTest, InputTakesWindowsAndUnixLineEnds) {
  const fs::path path = folder_ / "in.txt";
  std::ofstream(path, std::ios::binary) << "12\r\n34\n\n5\r";
  HANDLE file = open_file(path, GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string read;
  {
    const StandardHandle input(STD_INPUT_HANDLE, file);
    WindowsStreams streams;
    EXPECT_FALSE(streams.is_console(0));
    // A negative value ends the input.
    for (int byte; (byte = streams.read_byte()) >= 0;) read.push_back(static_cast<char>(byte));
  }
  CloseHandle(file);
  // The CR LF after 12 passes unchanged, the two lone LFs after 34 become CRs, and the final CR
  // stays.
  EXPECT_EQ(read, "12\r\n34\r\r5\r");
}

TEST_F(WindowsStreamsTest, NulAndNoHandleAreTheConsole) {
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  {
    const StandardHandle input(STD_INPUT_HANDLE, nul);
    // A null handle is what GetStdHandle gives a process that has no such standard stream.
    const StandardHandle output(STD_OUTPUT_HANDLE, nullptr);
    const WindowsStreams streams;
    EXPECT_TRUE(streams.is_console(0));
    EXPECT_TRUE(streams.is_console(1));
  }
  CloseHandle(nul);
}

}  // namespace
}  // namespace platform
