// The front ends: what main includes. Each front end is a platform::FrontEnd;
// main chooses one and attaches it to the stand-in PC.
//   headless.h               the front end that shows nothing: the one to copy
//   choose_front_end.cpp     KALDREN_DISPLAY, or what the session has
//   built_front_ends.h/.cpp  the front ends this build has, for the choice and its messages
//   front_end_module.h/.cpp  loading window/ or terminal/ as a module beside the program
//   x87_guard.h              the x87 control word put back after each call into a module
//   front_end_module.map     what a module exports: its factory alone
//   png_on_demand.cpp        libpng for the program itself, loaded when it first writes a picture
//   pc_keyboard_map.h/.cpp   host key presses and characters to PC keystrokes
//   picture_fit.h/.cpp       where the 4:3 picture stands and which screen pixel each
//                            device pixel shows, for every front end; KALDREN_SCALE
//   true_colour_screen.h/.cpp  the screen as true-colour pixels, scaled into a frame (window, web)
//   paste_buffer.h/.cpp      pasted text typed a few keys at a time (window, web)
//   snapshot.h/.cpp          the screen as an indexed PNG (KALDREN_SNAPSHOT)
//   stamped_file.h/.cpp      kaldren-YYYYMMDD-HHMMSS files a key saves, never replacing one
//   screen_recording.h/.cpp  the run as an animated GIF, encoded in memory as it goes
//   recording_front_end.h/.cpp  where the recording looks: beside the front end, at input
//   recording_file.h/.cpp    KALDREN_RECORD's file, checked and written as the snapshot's;
//                            the window's Alt-R recording, saved as PrintScreen's PNG is
//   careful_write.h/.cpp     the snapshot's file written without destroying what stood there
//                            (careful_write_windows.cpp in Windows' own terms)
//   own_descriptor.h/.cpp    the paths that name our own descriptors (/dev/stdout and the like)
//   window/                  SDL2 desktop window, built as kaldren-window.so (.dll on Windows)
//   terminal/                text terminal (chafa, termkey), built as kaldren-terminal.so:
//     terminal_screen          what the terminal shows, cell by cell, sent as changes
//     symbols_picture          the graphics screen in chafa's block symbols, text as characters
//     graphics_image           the graphics screen as a sixel or kitty image
//   web/                     a canvas page, built with emscripten by scripts/web.sh
#pragma once

#include <memory>
#include <string>

#include "frontends/headless.h"
#include "frontends/pc_keyboard_map.h"
#include "frontends/picture_fit.h"
#include "frontends/recording_file.h"
#include "frontends/recording_front_end.h"
#include "frontends/snapshot.h"
#include "platform/platform.h"

namespace frontends {

struct FrontEndChoice {
  std::unique_ptr<platform::FrontEnd> front_end;
  std::string error;  // a one-line message when the requested display is unavailable
};

// KALDREN_DISPLAY = window | terminal | none; unset picks what the session has.
FrontEndChoice choose_front_end(const char* display_setting);

}  // namespace frontends
