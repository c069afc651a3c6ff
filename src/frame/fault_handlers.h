// The host's stand-in for the fault vectors: a divide fault or an unmasked
// floating-point exception (SIGFPE) becomes the run-time error of the fault table.
#pragma once

#include <csetjmp>
#include <cstdint>

namespace frame {

struct Frame;

// The point program_start returns to when a fault signal arrives.
struct FaultLanding {
  sigjmp_buf point;
  volatile int signal_code = 0;
};

void install_fault_handlers(FaultLanding& landing);
void remove_fault_handlers();

// The error number for a SIGFPE si_code.
std::uint16_t fault_signal_error(int si_code);

}  // namespace frame
