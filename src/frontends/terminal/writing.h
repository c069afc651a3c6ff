// Everything the terminal front end sends goes through here: all of it, or
// as much as the terminal takes before the wait runs out. Async-signal-safe,
// for the handlers that give the terminal back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace frontends::terminal_writing {

enum class Written : unsigned char {
  all,
  timed_out,  // the terminal stopped taking bytes for the whole wait
  failed,     // it is gone, or takes nothing (a write of 0)
};

// As long as the terminal takes: it may be a slow link, or only paused.
inline constexpr std::chrono::milliseconds no_limit = std::chrono::milliseconds::max();

// What sends the bytes: the system's write(), or a stand-in in the tests.
struct WriteCall {
  ssize_t (*write)(void* context, int fd, const void* bytes, std::size_t length);
  void* context = nullptr;
};
WriteCall system_write();

// Writes all of bytes to fd, waiting for room at most limit in all; within a
// limit the descriptor is made non-blocking for the time of the call, so that
// no single write can outlast it.
Written write_fully(int fd, std::string_view bytes, std::chrono::milliseconds limit,
                    WriteCall call = system_write());

}  // namespace frontends::terminal_writing
