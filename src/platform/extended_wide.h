// 128-bit unsigned integers for the software arithmetic: the compiler's own
// type where it has one, two 64-bit halves elsewhere.
#pragma once

#include <bit>
#include <cstdint>

namespace platform::wide {

#if defined(__SIZEOF_INT128__) && !defined(KALDREN_PORTABLE_WIDE)

__extension__ typedef unsigned __int128 Wide;

inline Wide make(std::uint64_t high, std::uint64_t low) {
  return (static_cast<Wide>(high) << 64) | low;
}
inline std::uint64_t high(Wide w) {
  return static_cast<std::uint64_t>(w >> 64);
}
inline std::uint64_t low(Wide w) {
  return static_cast<std::uint64_t>(w);
}
inline Wide multiply(std::uint64_t a, std::uint64_t b) {
  // Widening one factor first makes the product 128 bits wide; a plain a * b would drop the upper
  // half.
  return static_cast<Wide>(a) * b;
}
inline Wide add(Wide a, Wide b) {
  return a + b;
}
inline Wide subtract(Wide a, Wide b) {
  return a - b;
}
// 0 <= n < 128.
inline Wide shift_left(Wide w, int n) {
  return w << n;
}
inline Wide shift_right(Wide w, int n) {
  return w >> n;
}
inline bool less(Wide a, Wide b) {
  return a < b;
}
inline bool is_zero(Wide w) {
  return w == 0;
}
inline Wide or_low(Wide w, std::uint64_t bits) {
  return w | bits;
}

// Quotient of w by d and the remainder; needs high(w) < d so that the quotient fits.
inline std::uint64_t divide(Wide w, std::uint64_t d, std::uint64_t& remainder) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The library routine handles any 128-bit divisor; this one instruction is several
  // times faster and the precondition makes it safe.
  std::uint64_t quotient;
  // divq divides rdx:rax, leaving the quotient in rax and the remainder in rdx. It raises a divide
  // error when the quotient needs more than 64 bits.
  std::uint64_t hi = high(w);
  std::uint64_t lo = low(w);
  __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : [d] "r"(d), "a"(lo), "d"(hi));
  return quotient;
#else
  const std::uint64_t quotient = static_cast<std::uint64_t>(w / d);
  remainder = static_cast<std::uint64_t>(w - static_cast<Wide>(quotient) * d);
  return quotient;
#endif
}

#else

struct Wide {
  std::uint64_t hi;
  std::uint64_t lo;
};

inline Wide make(std::uint64_t high, std::uint64_t low) {
  return {high, low};
}
inline std::uint64_t high(Wide w) {
  return w.hi;
}
inline std::uint64_t low(Wide w) {
  return w.lo;
}
inline Wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // Three terms below 2^32 cannot overflow here, and the upper half of the sum is the carry into
  // the high word. With a and b both 2^64 - 1, middle is FFFFFFFE + 1 + 1 = 100000000h, so 1 is
  // carried.
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}
inline Wide add(Wide a, Wide b) {
  // The sum wraps, so a result below an addend means a carry.
  const std::uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1u : 0u), lo};
}
inline Wide subtract(Wide a, Wide b) {
  return {a.hi - b.hi - (a.lo < b.lo ? 1u : 0u), a.lo - b.lo};
}
inline Wide shift_left(Wide w, int n) {
  // Zero leaves early because the last line would shift by 64, which is undefined.
  if (n == 0) return w;
  if (n >= 64) return {w.lo << (n - 64), 0};
  return {(w.hi << n) | (w.lo >> (64 - n)), w.lo << n};
}
inline Wide shift_right(Wide w, int n) {
  if (n == 0) return w;
  if (n >= 64) return {0, w.hi >> (n - 64)};
  return {w.hi >> n, (w.lo >> n) | (w.hi << (64 - n))};
}
inline bool less(Wide a, Wide b) {
  return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}
inline bool is_zero(Wide w) {
  return (w.hi | w.lo) == 0;
}
inline Wide or_low(Wide w, std::uint64_t bits) {
  return {w.hi, w.lo | bits};
}

// Schoolbook division in 32-bit digits, divisor normalised first.
inline std::uint64_t divide(Wide w, std::uint64_t d, std::uint64_t& remainder) {
  // high(w) < d makes d nonzero and keeps the shift from pushing bits out of w. Scaling both by
  // 2^s leaves the quotient unchanged. For 7 / 3, s is 62, the digits are 0 and 2, and rest0 is 1
  // << 62, which shifts back to remainder 1.
  const int s = std::countl_zero(d);
  d <<= s;
  const Wide n = shift_left(w, s);
  const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFFu;
  const std::uint64_t n1 = n.lo >> 32, n0 = n.lo & 0xFFFFFFFFu;
  auto digit = [&](std::uint64_t top, std::uint64_t next, std::uint64_t& rest) {
    std::uint64_t q = top / d1;
    std::uint64_t r = top - q * d1;
    // The estimate from d1 alone can be too large, never too small, so it is only lowered. Once r
    // reaches 2^32 the estimate is right, and r << 32 would overflow.
    while (q >> 32 || q * d0 > ((r << 32) | next)) {
      --q;
      r += d1;
      if (r >> 32) break;
    }
    // The upper bits of top fall off, but the true rest is below d, so arithmetic modulo 2^64
    // still yields it.
    rest = ((top << 32) | next) - q * d;
    return q;
  };
  std::uint64_t rest1 = 0, rest0 = 0;
  const std::uint64_t q1 = digit(n.hi, n1, rest1);
  const std::uint64_t q0 = digit(rest1, n0, rest0);
  remainder = rest0 >> s;
  return (q1 << 32) | q0;
}

#endif

inline int leading_zeros(Wide w) {
  const std::uint64_t hi = high(w);
  // Zero gives 128, as countl_zero(0) is 64.
  return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(low(w));
}

// Shift right by n >= 1, folding every bit shifted out into the lowest bit.
inline Wide shift_right_sticky(Wide w, int n) {
  if (n >= 128) return make(0, is_zero(w) ? 0 : 1);
  const Wide kept = shift_right(w, n);
  // Shifting back and subtracting leaves just the lost bits: 1011b by 2 keeps 10b, loses 11b and
  // returns 11b.
  const bool lost = !is_zero(subtract(w, shift_left(kept, n)));
  return or_low(kept, lost ? 1 : 0);
}

}  // namespace platform::wide
