#include "frame/fault_handlers.h"

#include <csignal>

#include "frame/frame.h"

namespace frame {

namespace {

// The one piece of process-wide state a signal handler needs: where to land.
FaultLanding* active_landing = nullptr;
struct sigaction previous_action {};

void on_fault(int, siginfo_t* info, void*) {
  FaultLanding* landing = active_landing;
  if (landing == nullptr) {
    // No run to report it to: the default action ends the process.
    signal(SIGFPE, SIG_DFL);
    return;
  }
  landing->signal_code = info != nullptr ? info->si_code : 0;
  siglongjmp(landing->point, 1);
}

}  // namespace

void install_fault_handlers(FaultLanding& landing) {
  active_landing = &landing;
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &previous_action);
}

void remove_fault_handlers() {
  if (active_landing == nullptr) return;
  sigaction(SIGFPE, &previous_action, nullptr);
  active_landing = nullptr;
}

std::uint16_t fault_signal_error(int si_code) {
  switch (si_code) {
    case FPE_INTDIV:
    case FPE_FLTDIV:
      return err_division_by_zero;
    case FPE_FLTINV:
    case FPE_FLTOVF:
    case FPE_INTOVF:
    default:
      return err_overflow;
  }
}

}  // namespace frame
