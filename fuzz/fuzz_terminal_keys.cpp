// The terminal's bytes, typed keys and answers to our queries mixed, through
// the answer filter and libtermkey to PC keystrokes.
//
// Byte 0: bit 0 the terminal sends UTF-8, else one byte a character. Then
// chunks, each a length byte and that many bytes as one read from the
// terminal; the byte after a chunk is how many milliseconds pass before the
// next (up to 255, past the Esc wait).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frontends/terminal/keys.h"

namespace {

constexpr std::size_t max_input = 8192;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_terminal_keys: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > max_input) return 0;
  using Clock = frontends::TerminalKeyDecoder::Clock;
  frontends::TerminalKeyDecoder decoder("xterm-256color", (data[0] & 1) != 0);
  std::vector<platform::Keystroke> keys;
  auto now = Clock::time_point{} + std::chrono::hours(1);
  std::size_t at = 1;
  while (at < size) {
    const std::size_t wanted = data[at++];
    const std::size_t length = std::min(wanted, size - at);
    decoder.push_bytes(reinterpret_cast<const char*>(data + at), length, now);
    at += length;
    decoder.take_keys(keys, now);
    if (at < size) now += std::chrono::milliseconds(data[at++]);
    decoder.take_keys(keys, now);
  }
  // Once the longest wait has passed, nothing may stay held: a key or nothing.
  now += std::chrono::seconds(1);
  decoder.take_keys(keys, now);
  if (decoder.held_until()) fail("bytes held for ever");
  const frontends::TerminalAnswers& a = decoder.answers();
  if (a.cell_width < 0 || a.cell_height < 0 || a.window_width < 0 || a.largest_width < 0)
    fail("a negative size from the answers");
  return 0;
}
