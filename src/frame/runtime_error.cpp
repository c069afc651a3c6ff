#include <string>

#include "frame/frame.h"

namespace frame {

namespace {

void append_hex4(std::string& out, std::uint16_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Goes from the top digit down and keeps leading zeros: 2Bh comes out as 002B.
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 0xF]);
}

}  // namespace

std::string format_report(const Frame& frame) {
  std::string out = "\r\n";
  out += message_text(frame.error_code);
  if (frame.error_code < startup_failure_code) {
    if (frame.error_code < 0x9400) out += message_text(msg_in);
    out += message_text(msg_module);
    out.append(frame.header.module_name.data(), frame.header.module_name.size());
    out += message_text(msg_at_address);
    append_hex4(out, frame.error_location.segment);
    out.push_back(':');
    append_hex4(out, frame.error_location.offset);
  }
  out += "\r\n";
  return out;
}

void write_console_text(Frame& frame, std::string_view text) {
  try {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(text[i]);
      platform::direct_console_output(frame.pc, byte);
      // Both bytes must lie in the same text; a CR ending one call and an LF starting the next are
      // not followed.
      if (byte == '\n' && i > 0 && text[i - 1] == '\r' && frame.report_line_end)
        frame.report_line_end();
    }
  } catch (const platform::CriticalError&) {
    // Standard output is the failing device: the rest cannot be written.
  }
}

void raise_runtime_error(Frame& frame, std::uint16_t number) {
  // A fault signal's handler starts from the host's own x87 state, and the
  // jump out of it does not give the run's back; a trapped error goes on.
  if (frame.host.fpu.path == platform::ArithmeticPath::hardware)
    frame.host.fpu = platform::make_fpu(platform::ArithmeticPath::hardware);
  if (frame.error_trap) throw TrappedError{number};
  frame.error_location = {frame.code_segment, frame.call_site};
  frame.error_code = number;
  write_console_text(frame, format_report(frame));
  finish_run(frame);
}

}  // namespace frame
