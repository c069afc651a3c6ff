/*
 * Builds one run's state in locals, hooks the screen and keyboard routines into the frame's slots,
 * then enters the program through program_start and returns its result.
 */
#include "figure/run_program.h"

#include "figure/main_sequence.h"
#include "frame/frame.h"

namespace figure {

int run_program(platform::Pc& pc, const RunHooks& hooks) {
  Program program;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&program.data);
  // The span views program.data in place, so program must outlive the frame.
  frame::Frame frame{pc, module_header, std::span<std::uint8_t>(bytes, sizeof program.data)};

  frame::install_host_slots(frame);
  program.screen.mode_change_routine = screen::reset_viewport;
  frame.startup[frame::slot_keyboard_check] = [&] { console::check_keyboard(program.keys, pc); };
  frame.startup[frame::slot_display_capture] = [&] {
    screen::capture_display(program.screen, frame);
  };
  frame.termination[frame::slot_display_restore] = [&] {
    // The default hook is empty, and calling it would throw std::bad_function_call.
    if (hooks.before_display_restore) hooks.before_display_restore(pc.video);
    screen::restore_display(program.screen, frame);
  };
  frame.report_line_end = [&] { console::follow_report_line_end(program.screen); };

  return frame::program_start(frame, [&](frame::Frame& f) { main_sequence(program, f); });
}

}  // namespace figure
