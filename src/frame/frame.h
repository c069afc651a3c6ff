// The run-time frame: one entry, one way out, one error path. Its slots are
// filled for a run in figure/run_program.cpp.
//   frame.h                Frame, its slots, error numbers, the entry and the ways out
//   program_start.cpp      the start-up slots in order, then the program; catches the run's end
//   finish_run.cpp         the normal end, the break, the closing prompt, the termination slots
//   runtime_error.cpp      raise_runtime_error and the report text
//   messages.h/.cpp        the texts, by message code
//   host_startup.h/.cpp    the slots the host fills: version, arithmetic path, break checking
//   fault_handlers.h/.cpp  a hardware fault (SIGFPE; on Windows its exception) turned into the
//                          run-time error of the fault table (fault_handlers_windows.cpp there)
//   module_header.h        the descriptor of the program's module
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "frame/messages.h"
#include "frame/module_header.h"
#include "platform/platform.h"

namespace frame {

// Numbered run-time errors raised by the system's operations.
inline constexpr std::uint16_t err_illegal_function_call = 5;
inline constexpr std::uint16_t err_overflow = 6;
inline constexpr std::uint16_t err_division_by_zero = 11;
inline constexpr std::uint16_t err_type_mismatch = 13;
inline constexpr std::uint16_t err_string_formula_too_complex = 16;
inline constexpr std::uint16_t err_device_fault = 25;
inline constexpr std::uint16_t err_device_io_error = 57;
inline constexpr std::uint16_t err_input_past_end = 62;
// The break and the start-up failure are held as their message codes (messages.h).

struct Location {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

struct ConsoleFlags {
  bool stdin_redirected = false;
  bool stdout_redirected = false;
};

// What host start-up finds and termination gives back.
struct HostState {
  platform::DosVersion host_version{0, 0};
  std::uint8_t break_checking = 0;
  platform::Fpu fpu = platform::make_fpu(platform::ArithmeticPath::hardware);
};

using Slot = std::function<void()>;

enum StartupSlot : std::size_t {
  slot_host_start,
  slot_zero_variables,  // the frame's own
  slot_floating_point,
  slot_host_checks,
  slot_keyboard_check,
  slot_display_capture,
  slot_console_flags,  // the frame's own
  slot_break_off,
  startup_slot_count
};

enum TerminationSlot : std::size_t {
  slot_close_prompt,  // the frame's own
  slot_display_restore,
  slot_host_restore,
  termination_slot_count
};

struct Frame {
  Frame(platform::Pc& machine, const ModuleHeader& module, std::span<std::uint8_t> data)
      : pc(machine), header(module), data_segment(data) {}

  platform::Pc& pc;
  const ModuleHeader& header;
  std::span<std::uint8_t> data_segment;
  std::uint16_t code_segment = 0x1F6A;

  HostState host;
  ConsoleFlags console;

  std::uint16_t error_code = 0;
  Location error_location;
  // Return offset of the program statement whose operation is running.
  std::uint16_t call_site = 0;
  bool error_trap = false;

  std::array<Slot, startup_slot_count> startup;
  std::array<Slot, termination_slot_count> termination;
  // Floating-point shut-down and vector 00h: all a start-up failure undoes.
  Slot startup_failure_restore;
  // Lets the console follow the report's line ends with its text cursor.
  Slot report_line_end;
};

// Raised into the input statement while error_trap is set; only it catches this.
struct TrappedError {
  std::uint16_t number;
};

// Unwinds to program_start once the run has ended; only it catches this.
struct RunEnded {
  int exit_code;
};

using Statement = std::function<void(Frame&)>;

// Runs the start-up slots, then the program from its first statement; returns
// the process exit code once the run has ended.
int program_start(Frame& frame, const Statement& first_statement);

[[noreturn]] void end_program(Frame& frame);
[[noreturn]] void finish_run(Frame& frame);
[[noreturn]] void raise_runtime_error(Frame& frame, std::uint16_t number);
[[noreturn]] void report_break(Frame& frame);
void close_prompt(Frame& frame);

// The report text for the current error_code and error_location, CR LF included.
std::string format_report(const Frame& frame);
// Writes bytes as the report does: direct console output, following each CR LF.
void write_console_text(Frame& frame, std::string_view text);

// The error numbers of the fault table.
std::uint16_t fault_error(platform::FpFault fault);
std::uint16_t device_error(std::uint8_t dos_error);

}  // namespace frame

// Declared after Frame, which they take.
#include "frame/host_startup.h"
