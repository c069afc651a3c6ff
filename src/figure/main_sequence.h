#pragma once

#include "console/console.h"
#include "figure/program_variables.h"
#include "frame/frame.h"
#include "screen/screen.h"

namespace figure {

// Everything the program's statements work on.
struct Program {
  screen::ScreenState screen;
  console::KeySource keys;
  console::InputStatement input;
  DataSegment data{};
};

extern const frame::ModuleHeader module_header;

// The statements from the first to the end statement; never returns.
void main_sequence(Program& program, frame::Frame& frame);

}  // namespace figure
