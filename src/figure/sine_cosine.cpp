#include "figure/sine_cosine.h"

namespace figure {
namespace {

using platform::Extended;

template <class A>
SineCosine evaluate(bool want_sine, bool want_cosine, Extended x) {
  // Zeros and denormals are their own sines; this also keeps denormals, which the
  // unpacked form does not carry, out of the chain.
  if (platform::biased_exponent(x) == 0) return {x, platform::encoding::kOne};
  if (platform::encoding::is_unusual(x)) throw TrigArgumentError{};
  const trig::Pair<A> r =
      trig::evaluate<A>(want_sine, want_cosine, A::load(x), platform::SoftwareArithmetic::load(x));
  return {want_sine ? A::store(r.sine) : Extended{}, want_cosine ? A::store(r.cosine) : Extended{}};
}

}  // namespace

Extended sine(const platform::Fpu& fpu, Extended x) {
  return platform::with_arithmetic(
      fpu, [x](auto arithmetic) { return evaluate<decltype(arithmetic)>(true, false, x).sine; });
}

Extended cosine(const platform::Fpu& fpu, Extended x) {
  return platform::with_arithmetic(
      fpu, [x](auto arithmetic) { return evaluate<decltype(arithmetic)>(false, true, x).cosine; });
}

SineCosine sine_cosine(const platform::Fpu& fpu, Extended x) {
  return platform::with_arithmetic(
      fpu, [x](auto arithmetic) { return evaluate<decltype(arithmetic)>(true, true, x); });
}

}  // namespace figure
