// platform::bit_cast where the library has it; emscripten 3.1.6's libc++ does not,
// and adding it to namespace std ourselves would not be allowed.
#pragma once

#include <bit>
#include <version>

namespace platform {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

}  // namespace platform
