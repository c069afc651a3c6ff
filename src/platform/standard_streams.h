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

// Descriptors 0, 1 and 2 that the process was started without open on
// /dev/null, so that no file the program opens later takes their place.
void keep_standard_descriptors_open();

// In-memory handles for tests.
class MemoryStreams final : public StandardStreams {
 public:
  std::string input;
  std::size_t input_position = 0;
  std::string output;
  bool stdin_console = true;
  bool stdout_console = true;

  int read_byte() override;
  WriteResult write_byte(std::uint8_t byte) override;
  bool is_console(int handle) const override;
};

}  // namespace platform
