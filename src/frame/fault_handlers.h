// The host's stand-in for the fault vectors: a divide fault or an unmasked
// floating-point exception becomes the run-time error of the fault table,
// through SIGFPE on a POSIX host and through Windows' exception handling there.
#pragma once

#include <cstdint>
#include <functional>

namespace frame {

// Runs body, which leaves only by an exception, with the fault handlers in
// place; returns the error number of a fault that landed instead. What the
// faulting code had on its stack is left as it stood, as a fault vector
// leaves it.
std::uint16_t run_until_fault(const std::function<void()>& body);

}  // namespace frame
