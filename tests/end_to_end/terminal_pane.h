// The terminal front end in a tmux pane, for the end-to-end tests that need
// a real terminal.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "private_folder.h"
#include "run_kaldren.h"

namespace end_to_end {

// What the pane shows, also once the program has left it and the shell has
// printed its status.
class TerminalPane {
 public:
  explicit TerminalPane(const PrivateFolder& folder) : socket_(folder / "tmux") {}
  ~TerminalPane() { tmux("kill-server 2>/dev/null"); }
  TerminalPane(const TerminalPane&) = delete;
  TerminalPane& operator=(const TerminalPane&) = delete;

  // tmux, and a build with the terminal front end.
  static bool available() {
#ifdef KALDREN_HAS_TERMINAL
    return std::system("tmux -V >/dev/null 2>&1") == 0;
#else
    return false;
#endif
  }

  void start(const std::string& settings) {
    tmux(
        "new-session -d -s test -x 80 -y 24 \"env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "
        "TERM=tmux-256color KALDREN_DISPLAY=terminal " +
        settings + " " + KALDREN_BINARY + "; echo [exit \\$?]; sleep 60\"");
  }
  void keys(const std::string& keys) {
    tmux("send-keys -t test " + keys);
  }
  std::string screen() {
    const std::string file = socket_ + ".screen";
    tmux("capture-pane -p -J -t test >" + file);
    return file_contents(file);
  }
  // Waits up to 15 s for the text, so that a hang fails rather than blocks.
  // Without blanks, as the symbols picture spaces the screen's text out.
  bool wait_for(std::string text) {
    std::erase(text, ' ');
    for (int i = 0; i < 150; ++i) {
      std::string shown = screen();
      std::erase(shown, ' ');
      if (shown.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  void tmux(const std::string& command) {
    const std::string line = "tmux -S " + socket_ + " -f /dev/null " + command;
    if (std::system(line.c_str()) != 0) {
      // kill-server at the end may find none; the waits say what went wrong.
    }
  }
  std::string socket_;
};

}  // namespace end_to_end
