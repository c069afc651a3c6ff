#pragma once

#include "figure/program_variables.h"
#include "frame/frame.h"
#include "screen/screen.h"

namespace figure {

// Plots the 57,130 points of the band for twist_count.
void draw_twist_figure(screen::ScreenState& state, frame::Frame& frame, ProgramVariables& v);

}  // namespace figure
