/*
 * Takes a run from its start-up slots through the program to an exit code, and turns faults into
 * run-time error numbers. A hardware fault comes back from run_until_fault as a number, while
 * arithmetic and device faults arrive as exceptions; raise_runtime_error reports them all, and
 * RunEnded carries the exit code out.
 */
#include <algorithm>

#include "frame/fault_handlers.h"
#include "frame/frame.h"

namespace frame {

namespace {

// An unset slot is skipped, since calling an empty std::function would throw.
void run_slot(const Slot& slot) {
  if (slot) slot();
}

// The end is exclusive and clamped to the segment: with 100h bytes, 80h to 200h clears 80h through
// FFh.
void zero_area(Frame& frame, std::uint16_t from, std::uint16_t to) {
  const std::size_t end = std::min<std::size_t>(to, frame.data_segment.size());
  if (from < end) std::fill(frame.data_segment.begin() + from, frame.data_segment.begin() + end, 0);
}

// Bit 7 marks a character device, bits 0 and 1 console input and output, so a file or the null
// device counts as redirected.
bool handle_is_console(const Frame& frame, int handle) {
  const std::uint16_t info = platform::device_information(frame.pc, handle);
  const bool character_device = (info & 0x80) != 0;
  return character_device && (info & 0x03) != 0;
}

}  // namespace

int program_start(Frame& frame, const Statement& first_statement) {
  try {
    // Two levels, because a RunEnded thrown from the inner handlers can only be caught by an
    // enclosing try.
    try {
      run_slot(frame.startup[slot_host_start]);
      zero_area(frame, frame.header.variables_start, frame.header.variables_end);
      zero_area(frame, frame.header.second_area_start, frame.header.variables_start);
      for (auto slot :
           {slot_floating_point, slot_host_checks, slot_keyboard_check, slot_display_capture})
        run_slot(frame.startup[slot]);
      frame.console.stdout_redirected = !handle_is_console(frame, 1);
      frame.console.stdin_redirected = !handle_is_console(frame, 0);
      run_slot(frame.startup[slot_break_off]);
      // The stack need at 22h is always met on this host.
      frame.call_site = frame.header.first_statement;
      // end_program does not return, so only a landed fault gets past this call.
      const std::uint16_t fault = run_until_fault([&frame, &first_statement] {
        first_statement(frame);
        end_program(frame);
      });
      raise_runtime_error(frame, fault);
    } catch (const platform::ArithmeticFault& fault) {
      raise_runtime_error(frame, fault_error(fault.fault));
    } catch (const platform::CriticalError& error) {
      raise_runtime_error(frame, device_error(error.dos_error));
    }
  } catch (const RunEnded& ended) {
    return ended.exit_code;
  }
}

std::uint16_t fault_error(platform::FpFault fault) {
  switch (fault) {
    case platform::FpFault::division_by_zero:
      return err_division_by_zero;
    case platform::FpFault::invalid_operation:
    case platform::FpFault::overflow:
      break;
  }
  return err_overflow;
}

// Codes without a case fall to the general error: 04h gives 57.
std::uint16_t device_error(std::uint8_t dos_error) {
  switch (dos_error) {
    case 0x00:
      return 70;  // write-protected
    case 0x01:
      return 68;  // unknown unit
    case 0x02:
      return 71;  // drive not ready
    case 0x07:
      return 72;  // unknown media
    case 0x09:
      return 27;  // out of paper
    case platform::dos_write_fault:
      return err_device_fault;
    default:
      return err_device_io_error;
  }
}

}  // namespace frame
