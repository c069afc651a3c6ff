// What the terminal says about itself when asked, picked out of the bytes it
// sends, so that its answers (early, late or garbled) never become keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontends {

// The questions, in one write: the kitty graphics query, the window and cell
// sizes in pixels, the sixel colour registers and largest image, and last the
// primary device attributes, which every terminal answers: once that answer
// is in, so are all the others it will give.
inline constexpr std::string_view terminal_queries =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[14t\x1b[16t"
    "\x1b[?1;1;0S\x1b[?2;1;0S"
    "\x1b[c";

struct TerminalAnswers {
  bool device_attributes = false;  // the primary device attributes came
  bool sixel = false;              // attribute 4 among them
  bool kitty = false;              // the kitty query was answered OK
  // Pixels, 0 when not said or past any terminal's (sizes.h).
  int window_width = 0, window_height = 0;
  int cell_width = 0, cell_height = 0;
  int colour_registers = 0;
  int largest_width = 0, largest_height = 0;  // of a sixel image
};

// Splits the terminal's bytes into answers and keys. Control strings (APC,
// DCS, OSC, PM, SOS) and the CSIs that no key sends (anything but numbers,
// the final byte t, a u without its key's code) are answers; everything else
// is passed on as key bytes. A sequence not yet complete is held, and given
// up as key bytes once it has waited the given time (a lone Esc, Alt-P).
// Bytes that are neither ASCII nor whole characters (the 8-bit controls,
// broken UTF-8) are no keys either: they only trip libtermkey up.
class AnswerFilter {
 public:
  using Clock = std::chrono::steady_clock;

  // utf8: the terminal sends UTF-8, whose continuation bytes are no controls.
  AnswerFilter(std::chrono::milliseconds hold, bool utf8) : hold_(hold), utf8_(utf8) {}

  // Appends the keys among bytes to keys, each whole: one character, or one
  // key's escape sequence, never the start of one.
  void feed(std::string_view bytes, Clock::time_point now, std::vector<std::string>& keys);
  // The held bytes as a key, when they have waited long enough by now.
  void release(Clock::time_point now, std::vector<std::string>& keys);
  std::optional<Clock::time_point> held_until() const;

  const TerminalAnswers& answers() const { return answers_; }

 private:
  // How far the sequence at the start of held_ goes: its length, 0 when it
  // is not complete yet.
  std::size_t sequence_length() const;
  void take_answer(std::string_view sequence);
  void take_utf8(unsigned char byte, std::vector<std::string>& keys);

  std::chrono::milliseconds hold_;
  bool utf8_;
  std::string utf8_pending_;  // the UTF-8 character begun
  std::string held_;          // from an ESC on
  std::optional<Clock::time_point> held_since_;
  TerminalAnswers answers_;
};

}  // namespace frontends
