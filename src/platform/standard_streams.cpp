#include "platform/standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Files, pipes and sockets are redirection: a socket is a stream like a pipe
// (what socat or a process supervisor gives). Terminals and other character
// devices (such as /dev/null, as a desktop launcher gives) count as the console.
bool descriptor_is_console(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return true;
  return !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

PosixStreams::PosixStreams() : console_{descriptor_is_console(0), descriptor_is_console(1)} {}

int PosixStreams::read_byte() {
  for (;;) {
    if (next_ >= buffered_) {
      if (at_end_) return -1;
      const ssize_t n = read(0, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        at_end_ = true;
        return -1;
      }
      buffered_ = n;
      next_ = 0;
    }
    const unsigned char byte = buffer_[next_++];
    // A Unix line end stands for the Enter key.
    const bool lone_lf = byte == '\n' && !after_cr_in_;
    after_cr_in_ = byte == '\r';
    return lone_lf ? '\r' : byte;
  }
}

WriteResult PosixStreams::write_byte(std::uint8_t byte) {
  if (output_failed_) return WriteResult::failed;
  // CR alone and CR LF each become one LF, so the output is a Unix text file.
  const bool swallow = byte == '\n' && after_cr_out_;
  after_cr_out_ = byte == '\r';
  if (swallow) return WriteResult::ok;
  const unsigned char out = byte == '\r' ? '\n' : byte;
  for (;;) {
    const ssize_t n = write(1, &out, 1);
    if (n == 1) return WriteResult::ok;
    if (n < 0 && errno == EINTR) continue;
    output_failed_ = true;
    if (errno != EPIPE) output_error_ = errno != 0 ? errno : EIO;
    return (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) ? WriteResult::write_fault
                                                                  : WriteResult::failed;
  }
}

bool PosixStreams::is_console(int handle) const {
  return console_[handle == 0 ? 0 : 1];
}

}  // namespace platform
