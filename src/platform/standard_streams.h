// Handles 0 and 1 as the stand-in DOS sees them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class WriteResult : std::uint8_t { ok, write_fault, failed };

class StandardStreams {
 public:
  virtual ~StandardStreams() = default;
  // Next byte of standard input, or -1 at its end.
  virtual int read_byte() = 0;
  virtual WriteResult write_byte(std::uint8_t byte) = 0;
  // Whether handle 0 or 1 is the console rather than a file or pipe.
  virtual bool is_console(int handle) const = 0;
};

#ifdef _WIN32
// The process's standard input and output handles, as Windows text: a line
// end is written CR LF, and input takes CR LF and LF alike.
class WindowsStreams final : public StandardStreams {
 public:
  WindowsStreams();
  int read_byte() override;
  WriteResult write_byte(std::uint8_t byte) override;
  bool is_console(int handle) const override;
  // As PosixStreams': why writing redirected standard output failed, as errno.
  int output_error() const { return output_error_; }

 private:
  void* input_;
  void* output_;
  bool console_[2];
  int output_error_ = 0;
  bool after_cr_in_ = false;
  bool after_cr_out_ = false;
  bool output_failed_ = false;
  unsigned char buffer_[4096];
  unsigned long buffered_ = 0;
  unsigned long next_ = 0;
  bool at_end_ = false;
};
using HostStreams = WindowsStreams;
#else
// The process's own descriptors 0 and 1, with Unix line ends translated.
class PosixStreams final : public StandardStreams {
 public:
  PosixStreams();
  int read_byte() override;
  WriteResult write_byte(std::uint8_t byte) override;
  bool is_console(int handle) const override;
  // Why writing redirected standard output failed (errno), or 0: also 0 for
  // a closed pipe, where the reader has simply gone.
  int output_error() const { return output_error_; }

 private:
  bool console_[2];
  int output_error_ = 0;
  bool after_cr_in_ = false;
  bool after_cr_out_ = false;
  bool output_failed_ = false;
  unsigned char buffer_[4096];
  long buffered_ = 0;
  long next_ = 0;
  bool at_end_ = false;
};
using HostStreams = PosixStreams;
#endif

// In-memory handles for tests.
class MemoryStreams final : public StandardStreams {
 public:
  std::string input;
  std::size_t input_position = 0;
  std::string output;
  bool stdin_console = true;
  bool stdout_console = true;

  int read_byte() override {
    if (input_position >= input.size()) return -1;
    return static_cast<unsigned char>(input[input_position++]);
  }
  WriteResult write_byte(std::uint8_t byte) override {
    output.push_back(static_cast<char>(byte));
    return WriteResult::ok;
  }
  bool is_console(int handle) const override {
    return handle == 0 ? stdin_console : stdout_console;
  }
};

}  // namespace platform
