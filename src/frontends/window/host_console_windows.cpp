#include <windows.h>

#include "frontends/window/host_console.h"

namespace frontends {

namespace {

constexpr Sint32 console_break_code = 0x4B42;

// On a thread of its own, made by the console: SDL's queue takes events from any thread.
BOOL WINAPI on_console_key(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  SDL_Event pushed{};
  pushed.type = SDL_USEREVENT;
  pushed.user.code = console_break_code;
  SDL_PushEvent(&pushed);
  return TRUE;
}

// Only this process is attached: nobody typed its name into the console.
bool console_is_ours_alone() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

HostConsole::HostConsole() {
  // Before SDL's own handler, which would end the run on Ctrl-C and leave Ctrl-Break to kill it.
  SetConsoleCtrlHandler(on_console_key, TRUE);
  if (console_is_ours_alone()) {
    if (HWND console = GetConsoleWindow()) ShowWindow(console, SW_HIDE);
  }
}

HostConsole::~HostConsole() {
  SetConsoleCtrlHandler(on_console_key, FALSE);
}

bool HostConsole::is_break(const SDL_Event& event) {
  return event.type == SDL_USEREVENT && event.user.code == console_break_code;
}

}  // namespace frontends
