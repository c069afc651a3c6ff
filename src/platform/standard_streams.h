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

 private:
  bool console_[2];
  bool after_cr_in_ = false;
  bool after_cr_out_ = false;
  bool output_failed_ = false;
  unsigned char buffer_[4096];
  long buffered_ = 0;
  long next_ = 0;
  bool at_end_ = false;
};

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
