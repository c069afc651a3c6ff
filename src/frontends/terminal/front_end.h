// The terminal front end: the stand-in's screen drawn in the text terminal
// the program was started from (its controlling terminal, so standard input
// and output keep their own meaning), its keys read from there.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/keys.h"
#include "frontends/terminal/terminal_screen.h"
#include "platform/platform.h"

namespace frontends {

class TerminalFrontEnd final : public platform::FrontEnd {
 public:
  // Takes over the terminal open on tty_fd (raw mode, the alternate screen,
  // no cursor) until destroyed, having asked it what it can draw (within
  // about 200 ms); null with a reason in error when it cannot.
  static std::unique_ptr<TerminalFrontEnd> take(int tty_fd, const char* const* environment,
                                                std::string& error);
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  // Also names the adapter that every later pump keeps on the screen.
  void present(const platform::VideoAdapter& video) override;
  // Draws what changed (at most 30 times a second), then waits up to wait_ms
  // for keys, Ctrl-Break (SIGINT) or a resize. A terminal that hangs up ends
  // the run through keyboard.host_quit.
  void pump(platform::Keyboard& keyboard, int wait_ms) override;
  void bell() override;
  bool has_keyboard() const override { return !hung_up_; }

  const TerminalCapabilities& capabilities() const { return capabilities_; }

 private:
  using Clock = std::chrono::steady_clock;

  TerminalFrontEnd(int tty_fd, int wake_fd, TerminalCapabilities capabilities, Scale scale,
                   std::unique_ptr<TerminalKeyDecoder> keys);
  bool frame_pending() const;
  void draw(Clock::time_point now);
  // The answers to our queries, within about 200 ms; keys typed meanwhile are kept.
  static void ask(int tty_fd, TerminalKeyDecoder& keys);
  // One poll of the terminal and the signal pipe; true when Ctrl-Break came.
  bool wait_for_input(int timeout_ms);
  void read_size();
  void write_bytes(const std::string& bytes);

  int tty_fd_;
  int wake_fd_;
  TerminalCapabilities capabilities_;
  TerminalScreen screen_;
  std::unique_ptr<TerminalKeyDecoder> keys_;
  const platform::VideoAdapter* video_ = nullptr;
  std::uint32_t drawn_generation_ = 0;
  bool redraw_ = true;
  Clock::time_point last_draw_{};
  bool hung_up_ = false;
  CellPixels said_cells_;  // from the answers, unknown until they say
  std::vector<platform::Keystroke> decoded_;
};

// The front end for KALDREN_DISPLAY=terminal, on /dev/tty; null with a
// one-line message in error when there is no terminal to draw on.
std::unique_ptr<platform::FrontEnd> make_terminal_front_end(std::string& error);

}  // namespace frontends
