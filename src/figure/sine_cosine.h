// The figure's sine and cosine: the same bits on both arithmetic paths.
#pragma once

#include "platform/extended.h"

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

}  // namespace figure
