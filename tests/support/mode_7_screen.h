// The screen as the program has it once its first statement has selected
// mode 7: captured at start, point plotting's mode-change routine in place.
#pragma once

#include "screen/screen.h"
#include "support/test_machine.h"

namespace test_support {

inline void select_mode_7(screen::ScreenState& state, TestMachine& m) {
  state.mode_change_routine = screen::reset_viewport;
  screen::capture_display(state, m.frame);
  screen::set_screen_mode(state, m.frame, {7});
}

}  // namespace test_support
