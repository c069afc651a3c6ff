// Keys typed in a text terminal: the byte sequences decoded with libtermkey,
// then each key mapped to what the PC keyboard queues for it.
#pragma once

#include <termkey.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal/answers.h"
#include "platform/platform.h"

namespace frontends {

// The PC keystroke for one decoded key, or nullopt for keys the PC has no
// counterpart for (mouse reports, unknown sequences, characters outside
// code page 437). Needs no terminal.
std::optional<platform::Keystroke> map_terminal_key(const TermKeyKey& key);

// Turns the bytes read from the terminal into keystrokes, keeping the
// terminal's answers to our queries apart. A prefix that may still grow into
// a longer sequence (a lone Esc) is held until more bytes come or the
// terminal's wait time has passed since it arrived.
class TerminalKeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // term: the TERM value naming the terminal's key sequences (may be null);
  // utf8: whether the terminal sends UTF-8, else one byte per character.
  TerminalKeyDecoder(const char* term, bool utf8);
  ~TerminalKeyDecoder();
  TerminalKeyDecoder(const TerminalKeyDecoder&) = delete;
  TerminalKeyDecoder& operator=(const TerminalKeyDecoder&) = delete;

  void push_bytes(const char* bytes, std::size_t length, Clock::time_point now);
  // Appends every key complete at now; returns how many.
  std::size_t take_keys(std::vector<platform::Keystroke>& out, Clock::time_point now);
  // When a held prefix will be given up as keys of its own, if one is held.
  std::optional<Clock::time_point> held_until() const;
  const TerminalAnswers& answers() const { return answers_.answers(); }

 private:
  TermKey* termkey_;
  AnswerFilter answers_;
  std::vector<std::string> unread_;  // whole keys, for libtermkey
};

}  // namespace frontends
