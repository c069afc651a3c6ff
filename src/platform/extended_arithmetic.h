// The Fpu's two paths as inline value arithmetic, for code that picks the path
// once and then runs a long chain of operations (the figure's sine and cosine).
// Each operation gives the same bits as the Fpu's. It is meant for chains whose
// operands are finite and whose results stay well inside the range, where no
// fault can arise: the native side does not look for one, because a possible
// call between two operations makes the compiler move every live value out of
// the coprocessor's registers.
#pragma once

#include <cstdint>

#include "platform/extended.h"
#include "platform/extended_native.h"
#include "platform/extended_software.h"

namespace platform {

struct SoftwareArithmetic {
  using Value = Extended;
  static Value load(Extended v) { return v; }
  static Extended store(Value v) { return v; }
  KALDREN_ALWAYS_INLINE static Value add(Value a, Value b) { return software::add(a, b); }
  KALDREN_ALWAYS_INLINE static Value subtract(Value a, Value b) {
    return software::subtract(a, b);
  }
  KALDREN_ALWAYS_INLINE static Value multiply(Value a, Value b) {
    return software::multiply(a, b);
  }
  KALDREN_ALWAYS_INLINE static Value divide(Value a, Value b) { return software::divide(a, b); }
};

#if KALDREN_NATIVE_EXTENDED
// Values stay in coprocessor registers between operations; crossing to and from
// memory costs far more than the operation itself.
struct NativeArithmetic {
  using Value = long double;
  static Value load(Extended v) { return native::load(v); }
  static Extended store(Value v) { return native::store(v); }
  static Value add(Value a, Value b) { return a + b; }
  static Value subtract(Value a, Value b) { return a - b; }
  static Value multiply(Value a, Value b) { return a * b; }
  static Value divide(Value a, Value b) { return a / b; }
};
#endif

// Calls f with the arithmetic of fpu's path.
template <class F>
decltype(auto) with_arithmetic(const Fpu& fpu, F&& f) {
#if KALDREN_NATIVE_EXTENDED
  if (fpu.path == ArithmeticPath::hardware) return f(NativeArithmetic{});
#else
  (void)fpu;
#endif
  return f(SoftwareArithmetic{});
}

}  // namespace platform
