// The figure's sine and cosine: the same bits on both arithmetic paths.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/extended.h"
#include "platform/extended_arithmetic.h"

namespace figure {

// An argument with no result: infinite, not a number, or beyond 2^31 in magnitude.
struct TrigArgumentError {};

platform::Extended sine(const platform::Fpu& fpu, platform::Extended x);
platform::Extended cosine(const platform::Fpu& fpu, platform::Extended x);

// Both of one argument, sharing the reduction and the tangent: the same bits
// as the two calls above.
struct SineCosine {
  platform::Extended sine, cosine;
};
SineCosine sine_cosine(const platform::Fpu& fpu, platform::Extended x);

// The same functions inside a chain of one arithmetic A (the native or the
// software one), inline, so that values stay in A's form: the argument comes
// as a value of A together with its bits, unpacked, which the reduction reads.
// The argument is zero or normal. evaluate gives the functions, forms what they
// are made of, for a caller that folds their signs into its next operation.
namespace trig {

namespace encoding = platform::encoding;
using Unpacked = platform::SoftwareArithmetic::Value;

template <class A>
struct Pair {
  typename A::Value sine, cosine;
};

// π/4 rounded to a 64-bit significand, as an integer scaled by 2^64; the reduction
// is exact against this constant.
inline constexpr std::uint64_t kQuarterPi = 0xC90FDAA22168C235ull;
// How much that constant exceeds π/4: 1.2541394031670830059e-20.

// floor(2^127 / kQuarterPi).
inline constexpr std::uint64_t kInverseQuarterPi = 0xA2F9836E4E441529ull;
#if defined(__SIZEOF_INT128__) && !defined(KALDREN_PORTABLE_WIDE)
static_assert((static_cast<platform::wide::Wide>(1) << 127) / kQuarterPi == kInverseQuarterPi);
#endif

// (tan u - u) / u^3 as a polynomial in z = u^2 for |u| <= π/8, Chebyshev fit,
// error 1.4e-20 (0.25 ulp of the 1/3 it starts from).
inline constexpr platform::Extended kTangent[11] = {
    {0xAAAAAAAAAAAAAAABull, 0x3FFD}, {0x88888888888882CFull, 0x3FFC},
    {0xDD0DD0DD0DE80A05ull, 0x3FFA}, {0xB327A4414E426847ull, 0x3FF9},
    {0x91371AB6968DBADFull, 0x3FF8}, {0xEB69E4F8B128D770ull, 0x3FF6},
    {0xBED233FAC333285Cull, 0x3FF5}, {0x9A9FEE203EB7F320ull, 0x3FF4},
    {0xFC31BF3CEC218EB7ull, 0x3FF2}, {0xBDAC60CA6DAEF7FFull, 0x3FF1},
    {0xEA4694476688A3FEull, 0x3FF0},
};

inline constexpr platform::Extended kTwo{0x8000000000000000ull, 0x4000};

inline constexpr int kLargestExponent = encoding::kBias + 31;  // 2^31 is the largest argument
// Below 2^-33 the angle's cube no longer reaches half an ulp.
inline constexpr int kSmallExponent = encoding::kBias - 33;

// m * 2^shift = quotient * kQuarterPi + remainder exactly, remainder < kQuarterPi.
struct Reduction {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

// For 0 <= shift <= 32, so that the quotient is below 2^33. The quotient from
// the reciprocal falls short of the true one by less than 2^-31, so it is the
// quotient or one less; the exact remainder tells which. (The same quotient and
// remainder as a division, at the cost of two multiplications.)
KALDREN_ALWAYS_INLINE Reduction reduce(std::uint64_t m, int shift) {
  namespace wide = platform::wide;
  const std::uint64_t estimate = wide::high(wide::multiply(m, kInverseQuarterPi)) >> (63 - shift);
  const wide::Wide rest = wide::subtract(wide::shift_left(wide::make(0, m), shift),
                                         wide::multiply(estimate, kQuarterPi));
  const bool short_by_one = !wide::less(rest, wide::make(0, kQuarterPi));
  return {estimate + (short_by_one ? 1 : 0), wide::low(rest) - (short_by_one ? kQuarterPi : 0)};
}

// c(i) + c(i + 1) w
template <class A, int i>
KALDREN_ALWAYS_INLINE typename A::Value pair(typename A::Value w) {
  return A::add(A::load(kTangent[i]), A::multiply(A::load(kTangent[i + 1]), w));
}

template <class A>
KALDREN_ALWAYS_INLINE typename A::Value tangent_polynomial(typename A::Value z) {
  // Estrin's scheme: a short dependency chain. Each power is formed just before
  // its first use, which keeps few values live at once.
  const auto z2 = A::multiply(z, z);
  const auto b0 = A::add(pair<A, 0>(z), A::multiply(pair<A, 2>(z), z2));
  const auto b1 = A::add(pair<A, 4>(z), A::multiply(pair<A, 6>(z), z2));
  const auto z4 = A::multiply(z2, z2);
  const auto low = A::add(b0, A::multiply(b1, z4));
  const auto b2 = A::add(pair<A, 8>(z), A::multiply(A::load(kTangent[10]), z2));
  const auto z8 = A::multiply(z4, z4);
  return A::add(low, A::multiply(b2, z8));
}

// sin and cos of high = 2 half, exact in [2^-33, P]: from t, the tangent of half,
// by sin = 2t/(1+t^2) and cos = 1 - 2t^2/(1+t^2), each written as its leading
// term plus a small correction so that the rounding errors of the correction
// barely reach the result. Only the forms asked for are computed; each comes
// out the same whether or not the other is.
template <class A>
KALDREN_ALWAYS_INLINE Pair<A> kernel(bool want_sine, bool want_cosine, typename A::Value half) {
  const auto one = A::load(encoding::kOne);
  const auto u = half;
  const auto z = A::multiply(u, u);
  const auto p = tangent_polynomial<A>(z);
  // t = tan u = u (1 + g); t^2 = z (1 + h) with h = g (2 + g), which keeps the
  // rounding of t out of t^2.
  const auto g = A::multiply(z, p);
  const auto h = A::multiply(g, A::add(g, A::load(kTwo)));
  Pair<A> k{one, one};
  const auto t2 = A::add(z, A::multiply(z, h));
  const auto denominator = A::add(one, t2);
  if (want_cosine) {
    // 1 - cos = 2t^2/(1 + t^2).
    k.cosine = A::subtract(one, A::divide(A::add(t2, t2), denominator));
  }
  if (want_sine) {
    // sin - high = 2(t - u - u t^2)/(1 + t^2) = -2 u z ((1 - p) + h)/(1 + t^2);
    // high is formed here, exactly, rather than kept from the start.
    const auto e = A::multiply(A::multiply(u, z), A::add(A::subtract(one, p), h));
    k.sine = A::subtract(A::template scaled<1>(u), A::divide(A::add(e, e), denominator));
  }
  return k;
}

#if KALDREN_NATIVE_EXTENDED
// The kernel above on the coprocessor, written out so that its values stay on
// the register stack: compiled, it spills some of them, and the 80-bit stores
// and loads that takes sit on the critical path. The same operations on the
// same operands, so the same bits. (Only st(0)-destination forms of the
// subtractions and divisions, whose operand order the assembler keeps.)
struct NativeKernelConstants {
  double high[11];  // kTangent[i] = high[i] + low[i] exactly
  float low[11];
  float two;
};

inline constexpr NativeKernelConstants kNativeKernel = [] {
  NativeKernelConstants k{};
  for (int i = 0; i < 11; ++i) {
    const auto parts = platform::NativeArithmetic::split(kTangent[i]);
    k.high[i] = parts.high;
    k.low[i] = parts.low;
  }
  k.two = 2.0f;
  return k;
}();

// Pushes kTangent[i]: its double part, then its float part added.
#define KALDREN_TANGENT(i) \
  "fldl 8*" #i             \
  "+%[k]\n\t"              \
  "fadds 88+4*" #i "+%[k]\n\t"

// From u to d t2 f z u: the stack after each step on the right, c(i) being
// kTangent[i] and A(i) = c(i) + c(i+1) z.
#define KALDREN_KERNEL_COMMON \
  "fld %%st(0)\n\t"                                                              \
  "fmul %%st(0), %%st\n\t" /* z u */                                             \
  "fld %%st(0)\n\t"                                                              \
  "fmul %%st(0), %%st\n\t" /* z2 z u */                                          \
  KALDREN_TANGENT(1) "fmul %%st(2), %%st\n\t" KALDREN_TANGENT(0)                 \
  "faddp\n\t" /* A0 z2 z u */                                                    \
  KALDREN_TANGENT(3) "fmul %%st(3), %%st\n\t" KALDREN_TANGENT(2)                 \
  "faddp\n\t"              /* A2 A0 z2 z u */                                    \
  "fmul %%st(2), %%st\n\t" /* A2 z2, A0, z2, z, u */                             \
  "faddp\n\t"              /* b0 z2 z u */                                       \
  KALDREN_TANGENT(5) "fmul %%st(3), %%st\n\t" KALDREN_TANGENT(4)                 \
  "faddp\n\t" /* A4 b0 z2 z u */                                                 \
  KALDREN_TANGENT(7) "fmul %%st(4), %%st\n\t" KALDREN_TANGENT(6)                 \
  "faddp\n\t"              /* A6 A4 b0 z2 z u */                                 \
  "fmul %%st(3), %%st\n\t" /* A6 z2, A4, b0, z2, z, u */                         \
  "faddp\n\t"              /* b1 b0 z2 z u */                                    \
  "fld %%st(2)\n\t"                                                              \
  "fmul %%st(0), %%st\n\t" /* z4 b1 b0 z2 z u */                                 \
  "fxch %%st(1)\n\t"                                                             \
  "fmul %%st(1), %%st\n\t"    /* b1 z4, z4, b0, z2, z, u */                      \
  "faddp %%st, %%st(2)\n\t"   /* z4 low z2 z u, low = b0 + b1 z4 */              \
  KALDREN_TANGENT(9) "fmul %%st(4), %%st\n\t" KALDREN_TANGENT(8)                 \
  "faddp\n\t" /* A8 z4 low z2 z u */                                             \
  KALDREN_TANGENT(10) "fmul %%st(4), %%st\n\t"                                   \
  "faddp\n\t" /* b2 z4 low z2 z u */                                             \
  "fxch %%st(1)\n\t"                                                             \
  "fmul %%st(0), %%st\n\t" /* z8 b2 low z2 z u */                                \
  "fmulp\n\t"              /* b2 z8, low, z2, z, u */                            \
  "faddp\n\t"              /* p z2 z u */                                        \
  "fstp %%st(1)\n\t"       /* p z u */                                           \
  "fld %%st(0)\n\t"                                                              \
  "fmul %%st(2), %%st\n\t" /* g p z u */                                         \
  "fld %%st(0)\n\t"                                                              \
  "fadds 132+%[k]\n\t"     /* g+2 g p z u */                                     \
  "fmulp\n\t"              /* h p z u */                                         \
  "fld1\n\t"                                                                     \
  "fsub %%st(2), %%st\n\t" /* 1-p h p z u */                                     \
  "fadd %%st(1), %%st\n\t" /* f h p z u, f = (1 - p) + h */                      \
  "fxch %%st(2)\n\t"                                                             \
  "fstp %%st(0)\n\t"       /* h f z u */                                         \
  "fmul %%st(2), %%st\n\t" /* z h, f, z, u */                                    \
  "fadd %%st(2), %%st\n\t" /* t2 f z u */                                        \
  "fld1\n\t"                                                                     \
  "fadd %%st(1), %%st\n\t" /* d t2 f z u, d = 1 + t2 */

// d t2 f z u to cos d f z u
#define KALDREN_KERNEL_COSINE                            \
  "fxch %%st(1)\n\t"                                     \
  "fadd %%st(0), %%st\n\t" /* 2 t2, d, f, z, u */        \
  "fdiv %%st(1), %%st\n\t" /* q d f z u, q = 2 t2 / d */ \
  "fld1\n\t"                                             \
  "fsub %%st(1), %%st\n\t" /* 1-q q d f z u */           \
  "fstp %%st(1)\n\t"       /* cos d f z u */

// d f z u to sin, leaving whatever lies below in place
#define KALDREN_KERNEL_SINE                             \
  "fxch %%st(3)\n\t"                                    \
  "fld %%st(0)\n\t"                                     \
  "fmul %%st(3), %%st\n\t" /* u z, u, f, z, d */        \
  "fmul %%st(2), %%st\n\t" /* e u f z d, e = u z f */   \
  "fadd %%st(0), %%st\n\t"                              \
  "fdiv %%st(4), %%st\n\t" /* r u f z d, r = 2 e / d */ \
  "fxch %%st(1)\n\t"                                    \
  "fadd %%st(0), %%st\n\t" /* high r f z d */           \
  "fsub %%st(1), %%st\n\t" /* sin r f z d */            \
  "fstp %%st(1)\n\t"                                    \
  "fstp %%st(1)\n\t"                                    \
  "fstp %%st(1)\n\t"                                    \
  "fstp %%st(1)\n\t" /* sin */

// The forms asked for; the other comes back as 1.
template <bool want_sine, bool want_cosine>
KALDREN_ALWAYS_INLINE Pair<platform::NativeArithmetic> native_kernel(long double half) {
  long double sine = 1, cosine = 1;
  if constexpr (want_sine && want_cosine) {
    asm(KALDREN_KERNEL_COMMON KALDREN_KERNEL_COSINE
        "fxch %%st(4)\n\t"  /* u d f z cos */
        "fxch %%st(3)\n\t"  /* z d f u cos */
        "fxch %%st(2)\n\t"  /* f d z u cos */
        "fxch %%st(1)\n\t"  /* d f z u cos */
        KALDREN_KERNEL_SINE /* sin cos */
        : "=t"(sine), "=u"(cosine)
        : "0"(half), [k] "m"(kNativeKernel)
        : "st(2)", "st(3)", "st(4)", "st(5)", "st(6)");
  } else if constexpr (want_cosine) {
    asm(KALDREN_KERNEL_COMMON KALDREN_KERNEL_COSINE
        "fstp %%st(1)\n\t"
        "fstp %%st(1)\n\t"
        "fstp %%st(1)\n\t"
        "fstp %%st(1)\n\t" /* cos */
        : "=t"(cosine)
        : "0"(half), [k] "m"(kNativeKernel)
        : "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)");
  } else {
    asm(KALDREN_KERNEL_COMMON
        "fxch %%st(1)\n\t"
        "fstp %%st(0)\n\t"  /* d f z u */
        KALDREN_KERNEL_SINE /* sin */
        : "=t"(sine)
        : "0"(half), [k] "m"(kNativeKernel)
        : "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)");
  }
  return {sine, cosine};
}

#undef KALDREN_KERNEL_SINE
#undef KALDREN_KERNEL_COSINE
#undef KALDREN_KERNEL_COMMON
#undef KALDREN_TANGENT
#endif

// Both functions of x from the two forms of its reduced angle: sin x is
// (swapped ? of_high.cosine : of_high.sine), negated when sine_negative, and
// cos x the other form, negated when cosine_negative. Only the forms the
// functions asked for need are computed, and each comes out the same whether or
// not the other is; the others are unspecified.
template <class A>
struct Forms {
  Pair<A> of_high;
  // With one function asked for, the form it is made of.
  typename A::Value form;
  bool swapped, sine_negative, cosine_negative;
};

template <class A, bool want_sine_form, bool want_cosine_form>
KALDREN_ALWAYS_INLINE Pair<A> forms_of(typename A::Value half) {
#if KALDREN_NATIVE_EXTENDED
  if constexpr (std::is_same_v<A, platform::NativeArithmetic>) {
    return native_kernel<want_sine_form, want_cosine_form>(half);
  } else
#endif
  {
    return kernel<A>(want_sine_form, want_cosine_form, half);
  }
}

template <class A>
KALDREN_ALWAYS_INLINE Forms<A> forms(bool want_sine, bool want_cosine, typename A::Value x,
                                     Unpacked bits) {
  using Value = typename A::Value;
  const Value one = A::load(encoding::kOne);
  if (bits.significand == 0) return {{x, one}, want_sine ? x : one, false, false, false};
  if (bits.exponent > kLargestExponent ||
      (bits.exponent == kLargestExponent && bits.significand != encoding::kIntegerBit))
    throw TrigArgumentError{};

  // The angle within the octant, high: the exact remainder against P, or its
  // complement P - remainder in odd octants; below P that is |x| itself. P is π/4
  // rounded to 64 bits, and its excess is not corrected for, so the error grows
  // with the argument as the coprocessor's own reduction did.
  // |x| / P = m * 2^shift / kQuarterPi with shift <= 32. Below 1/2 the shift is to
  // the right, and |x| is taken as it is unless the shift loses no bits (as for
  // singles down to 2^-41), when the reduction gives the same value.
  const int shift = bits.exponent - encoding::kBias + 1;
  const int right = shift < 0 ? -shift : 0;
  const bool direct = right >= 64 || (bits.significand & ((1ull << (right & 63)) - 1)) != 0;
  unsigned octant = 0;
  bool tiny;
  Value half;  // high / 2
  if (direct) [[unlikely]] {
    tiny = bits.exponent < kSmallExponent;
    half = A::template scaled<-1>(A::absolute(x));
  } else {
    const Reduction r = reduce(bits.significand >> right, shift + right);
    octant = static_cast<unsigned>(r.quotient & 7);
    const std::uint64_t n = (octant & 1) != 0 ? kQuarterPi - r.remainder : r.remainder;
    tiny = n < (1ull << 31);  // high = n * 2^-64 below 2^-33
    half = A::template scaled<-65>(A::from_unsigned(n));
  }
  Forms<A> f;
  // Octants 1, 2, 5 and 6 swap the two functions.
  f.swapped = (((octant + 1) >> 1) & 1) != 0;
  f.sine_negative = (octant >= 4) != bits.negative;
  f.cosine_negative = octant >= 2 && octant <= 5;
  const bool need_sine_form = f.swapped ? want_cosine : want_sine;
  const bool need_cosine_form = f.swapped ? want_sine : want_cosine;
  if (tiny) [[unlikely]] {
    f.of_high = {direct ? A::absolute(x) : A::template scaled<1>(half), one};
    f.form = need_sine_form ? f.of_high.sine : one;
  } else if (need_sine_form && need_cosine_form) {
    f.of_high = forms_of<A, true, true>(half);
    f.form = f.of_high.sine;
  } else if (need_sine_form) {
    f.of_high = forms_of<A, true, false>(half);
    f.form = f.of_high.sine;
  } else {
    f.of_high = forms_of<A, false, true>(half);
    f.form = f.of_high.cosine;
  }
  return f;
}

// The results not asked for are unspecified.
template <class A>
KALDREN_ALWAYS_INLINE Pair<A> evaluate(bool want_sine, bool want_cosine, typename A::Value x,
                                       Unpacked bits) {
  const Forms<A> f = forms<A>(want_sine, want_cosine, x, bits);
  const auto one = A::load(encoding::kOne);
  Pair<A> result{one, one};
  if (want_sine && want_cosine) {
    const auto ordered = A::swap_if(f.swapped, f.of_high.sine, f.of_high.cosine);
    result = {A::negate_if(ordered.first, f.sine_negative),
              A::negate_if(ordered.second, f.cosine_negative)};
  } else if (want_sine) {
    result.sine = A::negate_if(f.form, f.sine_negative);
  } else if (want_cosine) {
    result.cosine = A::negate_if(f.form, f.cosine_negative);
  }
  return result;
}

}  // namespace trig
}  // namespace figure
