// The parts of C++20 that an older toolchain's library lacks (emscripten 3.1.6's
// libc++ has no std::bit_cast). The web build puts this ahead of every file
// (-include); the native build does not need it.
#pragma once

#include <bit>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
