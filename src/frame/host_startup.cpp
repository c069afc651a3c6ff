#include "frame/host_startup.h"

namespace frame {

void host_start(Frame& frame) {
  frame.host.host_version = platform::dos_version(frame.pc);
  // Too old even to report: end at once, without a word.
  if (frame.host.host_version.major < 2) throw RunEnded{0};
}

void floating_point_setup(Frame& frame) {
  if (const auto no87 = platform::find_environment(frame.pc, "NO87=")) {
    frame.host.fpu = platform::make_fpu(platform::ArithmeticPath::software);
    std::string_view text = *no87;
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (!text.empty()) {
      write_console_text(frame, text);
      write_console_text(frame, "\r\n");
    }
  } else {
    // The x87 where the host has one and holds the control word; the front
    // end's libraries, loaded and started before this, have had their turn.
    frame.host.fpu = platform::make_fpu(platform::ArithmeticPath::hardware);
  }
}

void host_checks(Frame& frame) {
  const auto v = frame.host.host_version;
  // 2.0 fails here; 2.10 and 3.0 pass.
  if (v.major == 2 && v.minor < 10) raise_runtime_error(frame, startup_failure_code);
}

void break_checking_off(Frame& frame) {
  frame.host.break_checking = frame.pc.dos.break_checking ? 1 : 0;
  frame.pc.dos.break_checking = false;
}

void host_restore(Frame& frame) {
  frame.pc.dos.break_checking = frame.host.break_checking != 0;
}

// The lambdas hold a reference to frame, so it must stay in place while its slots can run.
void install_host_slots(Frame& frame) {
  frame.startup[slot_host_start] = [&frame] { host_start(frame); };
  frame.startup[slot_floating_point] = [&frame] { floating_point_setup(frame); };
  frame.startup[slot_host_checks] = [&frame] { host_checks(frame); };
  frame.startup[slot_break_off] = [&frame] { break_checking_off(frame); };
  frame.termination[slot_host_restore] = [&frame] { host_restore(frame); };
}

}  // namespace frame
