// The front ends: what main includes. Each front end is a platform::FrontEnd;
// main chooses one and attaches it to the stand-in PC.
//   headless.h               the front end that shows nothing: the one to copy
//   choose_front_end.cpp     KALDREN_DISPLAY, or what the session has
//   front_end_module.h/.cpp  loading window/ or terminal/ as a module beside the program
//   front_end_module.map     what a module exports: its factory alone
//   png_on_demand.cpp        libpng for the program itself, loaded when it first writes a picture
//   pc_keyboard_map.h/.cpp   host key presses and characters to PC keystrokes
//   screen_picture.h/.cpp    the screen as true-colour pixels, scaled sharp (window, web)
//   paste_buffer.h/.cpp      pasted text typed a few keys at a time (window, web)
//   snapshot.h/.cpp          the screen as an indexed PNG (KALDREN_SNAPSHOT)
//   window/                  SDL2 desktop window, built as kaldren-window.so
//   terminal/                text terminal (chafa, termkey), built as kaldren-terminal.so
//   web/                     a canvas page, built with emscripten by scripts/web.sh
#pragma once

#include <memory>
#include <string>

#include "frontends/headless.h"
#include "frontends/pc_keyboard_map.h"
#include "frontends/snapshot.h"
#include "platform/front_end.h"

namespace frontends {

struct FrontEndChoice {
  std::unique_ptr<platform::FrontEnd> front_end;
  std::string error;  // a one-line message when the requested display is unavailable
};

// KALDREN_DISPLAY = window | terminal | none; unset picks what the session has.
FrontEndChoice choose_front_end(const char* display_setting);

}  // namespace frontends
