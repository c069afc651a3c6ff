#include "platform/extended.h"

#include <bit>

#include "platform/bit_cast.h"
#include "platform/extended_native.h"
#include "platform/extended_software.h"
#include "platform/x87_control.h"

namespace platform {

void raise_fault(FpFault fault) {
  throw ArithmeticFault{fault};
}

bool is_nan(Extended v) {
  // Any significand but the bare integer bit counts, so a pseudo-infinity (significand 0) is
  // reported as a NaN too.
  return (v.sign_exponent & 0x7FFFu) == encoding::kMaxExponent &&
         v.significand != encoding::kIntegerBit;
}
bool is_infinite(Extended v) {
  return encoding::is_true_infinity(v);
}
bool is_zero(Extended v) {
  return encoding::is_zero_value(v);
}

bool hardware_extended_available() {
  return KALDREN_NATIVE_EXTENDED != 0;
}

// The hardware path only with its control word in force: where the x87 will
// not hold it, the software path gives the same bits.
Fpu make_fpu(ArithmeticPath path) {
  if (path == ArithmeticPath::hardware && !(hardware_extended_available() && hold_x87_control()))
    path = ArithmeticPath::software;
  return Fpu{path};
}

namespace software {

Extended add_unusual(Extended a, Extended b, bool subtract) {
  using namespace encoding;
  refuse_operands(a, b);
  if (is_quiet_nan(a) || is_quiet_nan(b)) return propagate_nan(a, b);
  // Flipped only after the NaN return, so a NaN subtrahend keeps its sign. Infinity minus infinity
  // now has opposite signs and faults below.
  if (subtract) b = negate(b);
  if (is_true_infinity(a) && is_true_infinity(b)) {
    if (is_negative(a) != is_negative(b)) raise_fault(FpFault::invalid_operation);
    return a;
  }
  return is_true_infinity(a) ? a : b;
}

Extended multiply_unusual(Extended a, Extended b) {
  using namespace encoding;
  refuse_operands(a, b);
  if (is_quiet_nan(a) || is_quiet_nan(b)) return propagate_nan(a, b);
  // An infinity is certain by now, as multiply sends only unusual operands here, so a zero means
  // zero times infinity.
  if (is_zero_value(a) || is_zero_value(b)) raise_fault(FpFault::invalid_operation);
  return make(is_negative(a) != is_negative(b), kMaxExponent, kIntegerBit);
}

Extended divide_unusual(Extended a, Extended b) {
  using namespace encoding;
  refuse_operands(a, b);
  if (is_quiet_nan(a) || is_quiet_nan(b)) return propagate_nan(a, b);
  const bool negative = is_negative(a) != is_negative(b);
  if (is_true_infinity(a)) {
    if (is_true_infinity(b)) raise_fault(FpFault::invalid_operation);
    return make(negative, kMaxExponent, kIntegerBit);  // even over zero: no fault
  }
  return make(negative, 0, 0);  // finite over infinity
}

}  // namespace software

#if KALDREN_NATIVE_EXTENDED
namespace native {

// Called by finish after refused operands have faulted. The order matters: an infinite operand
// explains an infinite result, a zero divisor comes next, and only finite operands that outgrew
// the range remain as overflow. Thus 1/0 is a division by zero, while 0/0 gives a NaN and is an
// invalid operation.
void check_unusual_result(Extended a, Extended b, Extended result, bool division) {
  const bool a_nan = is_nan(a), b_nan = is_nan(b);
  if (is_nan(result)) {
    // A NaN from non-NaN operands is the default NaN of an invalid operation.
    if (!a_nan && !b_nan) raise_fault(FpFault::invalid_operation);
    return;
  }
  if (is_infinite(a) || is_infinite(b)) return;
  if (division && is_zero(b)) raise_fault(FpFault::division_by_zero);
  raise_fault(FpFault::overflow);
}

}  // namespace native
#endif

namespace {

// The hardware path where the host has it; otherwise every Fpu is a software one.
inline bool use_native([[maybe_unused]] ArithmeticPath path) {
#if KALDREN_NATIVE_EXTENDED
  return path == ArithmeticPath::hardware;
#else
  return false;
#endif
}

}  // namespace

#if KALDREN_NATIVE_EXTENDED
// Reads the member path, so it works only inside Fpu's methods; both namespaces must offer the
// same call.
#define KALDREN_DISPATCH(call) return use_native(path) ? native::call : software::call
#else
#define KALDREN_DISPATCH(call) return software::call
#endif

Extended Fpu::add(Extended a, Extended b) const {
  KALDREN_DISPATCH(add(a, b));
}
Extended Fpu::subtract(Extended a, Extended b) const {
  KALDREN_DISPATCH(subtract(a, b));
}
Extended Fpu::multiply(Extended a, Extended b) const {
  KALDREN_DISPATCH(multiply(a, b));
}
Extended Fpu::divide(Extended a, Extended b) const {
  KALDREN_DISPATCH(divide(a, b));
}
int Fpu::compare(Extended a, Extended b) const {
  KALDREN_DISPATCH(compare(a, b));
}
Extended Fpu::from_single(float v) const {
  return from_single_bits(platform::bit_cast<std::uint32_t>(v));
}
Extended Fpu::from_double(double v) const {
  return from_double_bits(platform::bit_cast<std::uint64_t>(v));
}
// Signalling NaNs fault before the value is a float or double again: from there
// on it may pass through the x87, and only a quiet NaN does so unchanged.
Extended Fpu::from_single_bits(std::uint32_t bits) const {
  if (software::is_signalling<software::Single>(bits)) raise_fault(FpFault::invalid_operation);
  KALDREN_DISPATCH(from_single(platform::bit_cast<float>(bits)));
}
Extended Fpu::from_double_bits(std::uint64_t bits) const {
  if (software::is_signalling<software::Double>(bits)) raise_fault(FpFault::invalid_operation);
  KALDREN_DISPATCH(from_double(platform::bit_cast<double>(bits)));
}
Extended Fpu::from_integer(std::int64_t v) const {
  KALDREN_DISPATCH(from_integer(v));
}
float Fpu::to_single(Extended v) const {
  KALDREN_DISPATCH(to_single(v));
}
double Fpu::to_double(Extended v) const {
  KALDREN_DISPATCH(to_double(v));
}
std::int64_t Fpu::to_integer(Extended v) const {
  KALDREN_DISPATCH(to_integer(v));
}
Extended Fpu::round_to_integer(Extended v) const {
  KALDREN_DISPATCH(round_to_integer(v));
}

#undef KALDREN_DISPATCH

}  // namespace platform
