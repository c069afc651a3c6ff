// The program: what main includes.
#pragma once

#include "figure/main_sequence.h"
#include "figure/run_program.h"
#include "figure/twist_figure.h"
