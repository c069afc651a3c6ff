// The hardware path: the host's own x87 long double, which shares the Extended
// layout. Faults are found from operands and results, not from the status word,
// so that nothing has to clear or read the coprocessor's flags.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "platform/bit_cast.h"
#include "platform/extended.h"
#include "platform/extended_software.h"

#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64 && \
    (defined(__x86_64__) || defined(__i386__))
#define KALDREN_NATIVE_EXTENDED 1
#else
#define KALDREN_NATIVE_EXTENDED 0
#endif

#if KALDREN_NATIVE_EXTENDED

namespace platform::native {

static_assert(std::numeric_limits<long double>::digits == 64);

// The ten bytes of the x87 format and those long double leaves unused (six on
// x86-64, two on 32-bit x86).
struct Raw {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::uint16_t unused[(sizeof(long double) - 10) / 2];
};
static_assert(sizeof(Raw) == sizeof(long double));

inline constexpr long double load(Extended v) {
  return platform::bit_cast<long double>(Raw{v.significand, v.sign_exponent, {}});
}
inline constexpr Extended store(long double v) {
  const Raw raw = platform::bit_cast<Raw>(v);
  return {raw.significand, raw.sign_exponent};
}

inline bool is_finite(long double v) {
  return __builtin_fabsl(v) <= std::numeric_limits<long double>::max();
}

// A NaN or infinite result: which fault, if any, the coprocessor would have raised.
void check_unusual_result(Extended a, Extended b, Extended result, bool division);

inline Extended finish(Extended a, Extended b, long double r, bool division) {
  const Extended result = store(r);
  if (!is_finite(r)) [[unlikely]]
    check_unusual_result(a, b, result, division);
  return result;
}

inline Extended add(Extended a, Extended b) {
  software::refuse_operands(a, b);
  return finish(a, b, load(a) + load(b), false);
}
inline Extended subtract(Extended a, Extended b) {
  software::refuse_operands(a, b);
  return finish(a, b, load(a) - load(b), false);
}
inline Extended multiply(Extended a, Extended b) {
  software::refuse_operands(a, b);
  return finish(a, b, load(a) * load(b), false);
}
inline Extended divide(Extended a, Extended b) {
  software::refuse_operands(a, b);
  return finish(a, b, load(a) / load(b), true);
}

inline int compare(Extended a, Extended b) {
  const long double x = load(a), y = load(b);
  // Every NaN, and every encoding the coprocessor refuses, is unordered here.
  if ((encoding::is_unusual(a) && !encoding::is_true_infinity(a)) ||
      (encoding::is_unusual(b) && !encoding::is_true_infinity(b)))
    raise_fault(FpFault::invalid_operation);
  return x < y ? -1 : (x > y ? 1 : 0);
}

inline Extended from_single(float v) {
  if (software::is_signalling<software::Single>(platform::bit_cast<std::uint32_t>(v)))
    raise_fault(FpFault::invalid_operation);
  return store(static_cast<long double>(v));
}
inline Extended from_double(double v) {
  if (software::is_signalling<software::Double>(platform::bit_cast<std::uint64_t>(v)))
    raise_fault(FpFault::invalid_operation);
  return store(static_cast<long double>(v));
}
inline Extended from_integer(std::int64_t v) {
  return store(static_cast<long double>(v));
}

inline float to_single(Extended v) {
  software::refuse_operands(v, v);
  const float r = static_cast<float>(load(v));
  if (__builtin_isinf(r) && !encoding::is_unusual(v)) raise_fault(FpFault::overflow);
  return r;
}
inline double to_double(Extended v) {
  software::refuse_operands(v, v);
  const double r = static_cast<double>(load(v));
  if (__builtin_isinf(r) && !encoding::is_unusual(v)) raise_fault(FpFault::overflow);
  return r;
}

inline Extended round_to_integer(Extended v) {
  software::refuse_operands(v, v);
  return store(__builtin_rintl(load(v)));
}
inline std::int64_t to_integer(Extended v) {
  if (encoding::is_unusual(v)) raise_fault(FpFault::invalid_operation);
  const long double r = __builtin_rintl(load(v));
  if (!(r >= -0x1p63L && r < 0x1p63L)) raise_fault(FpFault::invalid_operation);
  return static_cast<std::int64_t>(r);
}

}  // namespace platform::native

#endif
