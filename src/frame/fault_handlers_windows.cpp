// Windows delivers a hardware fault as an exception to every vectored
// handler first: ours takes those of the run's own thread, puts the x87 back
// to its state after FNINIT (as a POSIX kernel gives a signal handler), and
// resumes the thread at a landing that jumps back into run_until_fault.
#include <windows.h>

#include "frame/fault_handlers.h"
#include "frame/frame.h"

namespace frame {

namespace {

struct FaultLanding {
  void* point[5];  // for __builtin_setjmp: no unwinding on the way back
  DWORD thread = 0;
  volatile DWORD exception = 0;
};

// The one piece of process-wide state an exception handler needs: where to land.
FaultLanding* active_landing = nullptr;

bool is_arithmetic_fault(DWORD code) {
  switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void land() {
  __builtin_longjmp(active_landing->point, 1);
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* pointers) {
  FaultLanding* landing = active_landing;
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  // C++ exceptions pass through here too, and other threads' faults are theirs.
  if (landing == nullptr || !is_arithmetic_fault(code) || GetCurrentThreadId() != landing->thread)
    return EXCEPTION_CONTINUE_SEARCH;
  landing->exception = code;
  CONTEXT& context = *pointers->ContextRecord;
  XMM_SAVE_AREA32& fpu = context.FltSave;
  fpu.ControlWord = 0x037F;
  fpu.StatusWord = 0;
  fpu.TagWord = 0;  // every register empty
  fpu.MxCsr &= ~0x3Fu;
  context.MxCsr = fpu.MxCsr;
  // As if land were called from where the fault was, on an aligned stack
  // with its shadow space; nothing is written there before the thread resumes.
  context.Rsp = ((context.Rsp - 256) & ~DWORD64{15}) - 40;
  context.Rip = reinterpret_cast<DWORD64>(&land);
  return EXCEPTION_CONTINUE_EXECUTION;
}

class HandlersInstalled {
 public:
  explicit HandlersInstalled(FaultLanding& landing) {
    landing.thread = GetCurrentThreadId();
    active_landing = &landing;
    handler_ = AddVectoredExceptionHandler(1, on_exception);
  }
  ~HandlersInstalled() {
    if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
    active_landing = nullptr;
  }
  HandlersInstalled(const HandlersInstalled&) = delete;
  HandlersInstalled& operator=(const HandlersInstalled&) = delete;

 private:
  void* handler_ = nullptr;
};

std::uint16_t fault_exception_error(DWORD code) {
  switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return err_division_by_zero;
    default:
      return err_overflow;
  }
}

}  // namespace

std::uint16_t run_until_fault(const std::function<void()>& body) {
  FaultLanding landing;
  const HandlersInstalled installed(landing);
  if (__builtin_setjmp(landing.point) == 0) {
    body();
    return 0;
  }
  // Landed here from the faulting instruction.
  return fault_exception_error(landing.exception);
}

}  // namespace frame
