// The graphics screen: what the upper folders include.
#pragma once

#include "screen/arguments.h"
#include "screen/mode_descriptor.h"
#include "screen/screen_mode.h"
#include "screen/screen_state.h"
#include "screen/world_window.h"
