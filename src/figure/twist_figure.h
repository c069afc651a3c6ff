#pragma once

#include "figure/program_variables.h"
#include "frame/frame.h"
#include "screen/screen.h"

namespace figure {

// Plots the 57,130 points of the band for twist_count.
void draw_twist_figure(screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v);

// The same statements with every operation of the Fpu checked, one at a time:
// what draw_twist_figure must equal, bit for bit; it runs this itself where an
// unchecked operation could miss a fault.
void draw_twist_figure_checked(screen::ScreenState& state, frame::Frame& frame,
                               ProgramVariables& v);

}  // namespace figure
