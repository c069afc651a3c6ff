/*
 * Winds up a run. The caller leaves the outcome in error_code, finish_run picks the restore work
 * from it, and the RunEnded it throws unwinds to program_start. After an error the closing prompt
 * comes before the display restore, so it appears on the screen as the run left it.
 */
#include <chrono>
#include <thread>

#include "frame/frame.h"

namespace frame {

namespace {
// Long enough that keys typed while the report appears are not taken for
// the answer to the prompt.
constexpr auto close_prompt_pause = std::chrono::milliseconds(150);
}  // namespace

void end_program(Frame& frame) {
  frame.error_code = 0;
  finish_run(frame);
}

void finish_run(Frame& frame) {
  if (frame.error_code >= startup_failure_code) {
    if (frame.startup_failure_restore) frame.startup_failure_restore();
  } else {
    if (frame.error_code != 0) {
      if (frame.termination[slot_close_prompt]) {
        frame.termination[slot_close_prompt]();
      } else {
        close_prompt(frame);
      }
    }
    for (auto slot : {slot_display_restore, slot_host_restore})
      if (frame.termination[slot]) frame.termination[slot]();
  }
  // The exit code is 0 even after an error or a break.
  throw RunEnded{0};
}

void close_prompt(Frame& frame) {
  if (frame.console.stdin_redirected || frame.console.stdout_redirected) return;
  write_console_text(frame, "\r\n");
  write_console_text(frame, message_text(msg_hit_any_key));
  if (auto* front_end = frame.pc.keyboard.front_end) front_end->present(frame.pc.video);
  std::this_thread::sleep_for(close_prompt_pause);
  platform::flush_type_ahead(frame.pc, true);
  write_console_text(frame, "\r\n");
}

void report_break(Frame& frame) {
  platform::flush_type_ahead(frame.pc, false);
  // 800Dh lies below startup_failure_code, so a break gets the closing prompt and both restore
  // slots.
  frame.error_code = break_code;
  write_console_text(frame, message_text(break_code));
  finish_run(frame);
}

}  // namespace frame
