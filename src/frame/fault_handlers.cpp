#include "frame/fault_handlers.h"

#include <csetjmp>
#include <csignal>

#include "frame/frame.h"

namespace frame {

namespace {

// Where the handler lands: set while a run is in run_until_fault.
struct FaultLanding {
  sigjmp_buf point;
  volatile int signal_code = 0;
};

// The one piece of process-wide state a signal handler needs: where to land.
FaultLanding* active_landing = nullptr;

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

class HandlersInstalled {
 public:
  explicit HandlersInstalled(FaultLanding& landing) {
    active_landing = &landing;
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, &previous_);
  }
  ~HandlersInstalled() {
    sigaction(SIGFPE, &previous_, nullptr);
    active_landing = nullptr;
  }
  HandlersInstalled(const HandlersInstalled&) = delete;
  HandlersInstalled& operator=(const HandlersInstalled&) = delete;

 private:
  struct sigaction previous_ {};
};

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

}  // namespace

std::uint16_t run_until_fault(const std::function<void()>& body) {
  FaultLanding landing;
  const HandlersInstalled installed(landing);
  if (sigsetjmp(landing.point, 1) == 0) {
    body();
    return 0;
  }
  // Landed here from the faulting instruction.
  return fault_signal_error(landing.signal_code);
}

}  // namespace frame
