// The program: what main includes. Its files:
//   run_program        one run: the frame's slots filled, the program entered
//   main_sequence      the program's statements in order, prompt to last key
//   twist_figure       the band: each of its statements once, one function each
//   estimate.h         the statements' shortcut in doubles with an error bound
//   sine_cosine        the figure's sine and cosine on Extended
//   call_sites.h       the code offsets that error reports print
//   program_variables.h  the program's variables and data segment
#pragma once

#include "figure/main_sequence.h"
#include "figure/run_program.h"
#include "figure/twist_figure.h"
