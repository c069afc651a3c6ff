// What the older toolchains Kaldren is also built with lack of C++20. The web
// build includes this ahead of every file (-include); the native build never
// needs it.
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
