// Giving the terminal back on every way out: the destructor, exit(), and the
// signals that end, stop or crash the process. Signal handlers cannot reach
// the front end, so the terminal's saved state lives in one static record,
// the only mutable state outside the objects; its handlers also report
// Ctrl-Break (SIGINT), a resize and a continue through a self-pipe.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace frontends::terminal_restore {

// What the handlers write to the self-pipe.
inline constexpr char event_break = 'b';
inline constexpr char event_resize = 'r';
inline constexpr char event_continue = 'c';

// Puts the terminal on tty_fd into raw and sends enter, remembering saved and
// leave to undo it. Returns the read end of the self-pipe, or -1 with a reason
// in error (the terminal is then untouched). Only one terminal at a time.
int take(int tty_fd, const termios& saved, const termios& raw, std::string_view enter,
         std::string_view leave, std::string& error);

// Sends enter and keeps leave as what undoes it, in place of the sequences
// given to take (once the terminal has said what it can do).
void enter(std::string_view enter, std::string_view leave);

// Gives the terminal back as it was found and removes the handlers. Safe to
// call when nothing is taken.
void give_back();

// The terminal settings for raw input: no echo, no line editing, no signals
// from keys, no flow control, no CR translation.
termios raw_mode(const termios& saved);

}  // namespace frontends::terminal_restore
