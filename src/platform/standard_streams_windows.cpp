#include <windows.h>

#include <cerrno>

#include "platform/standard_streams.h"

namespace platform {

namespace {

// Files and pipes (sockets among them) are redirection; the console and other
// character devices (NUL), or no handle at all (a program started detached),
// count as the console.
bool handle_is_console(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  const DWORD type = GetFileType(handle);
  return !(type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE);
}

}  // namespace

WindowsStreams::WindowsStreams()
    : input_(GetStdHandle(STD_INPUT_HANDLE)),
      output_(GetStdHandle(STD_OUTPUT_HANDLE)),
      console_{handle_is_console(input_), handle_is_console(output_)} {}

int WindowsStreams::read_byte() {
  if (next_ >= buffered_) {
    DWORD got = 0;
    if (at_end_ || !ReadFile(input_, buffer_, sizeof buffer_, &got, nullptr) || got == 0) {
      at_end_ = true;
      return -1;
    }
    buffered_ = got;
    next_ = 0;
  }
  const unsigned char byte = buffer_[next_++];
  // A Unix line end stands for the Enter key, as a Windows one does.
  const bool lone_lf = byte == '\n' && !after_cr_in_;
  after_cr_in_ = byte == '\r';
  return lone_lf ? '\r' : byte;
}

WriteResult WindowsStreams::write_byte(std::uint8_t byte) {
  if (output_failed_) return WriteResult::failed;
  // CR alone, LF alone and CR LF each become one CR LF: a Windows text file.
  const bool swallow = byte == '\n' && after_cr_out_;
  after_cr_out_ = byte == '\r';
  if (swallow) return WriteResult::ok;
  static constexpr unsigned char line_end[] = {'\r', '\n'};
  const bool is_line_end = byte == '\r' || byte == '\n';
  const unsigned char* out = is_line_end ? line_end : &byte;
  DWORD left = is_line_end ? 2 : 1;
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(output_, out, left, &written, nullptr) || written == 0) {
      output_failed_ = true;
      switch (GetLastError()) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
          return WriteResult::failed;  // the reader has gone
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
          output_error_ = ENOSPC;
          return WriteResult::write_fault;
        case ERROR_ACCESS_DENIED:
          output_error_ = EACCES;
          return WriteResult::failed;
        default:
          output_error_ = EIO;
          return WriteResult::failed;
      }
    }
    out += written;
    left -= written;
  }
  return WriteResult::ok;
}

bool WindowsStreams::is_console(int handle) const {
  return console_[handle == 0 ? 0 : 1];
}

}  // namespace platform
