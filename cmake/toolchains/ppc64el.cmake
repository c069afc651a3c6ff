# Cross build for 64-bit little-endian POWER Linux with Debian's g++-powerpc64le-linux-gnu, run under qemu-user:
#   cmake -S . -B build-ppc64el -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/ppc64el.cmake
set(kaldren_target ppc64el)
set(kaldren_processor ppc64le)
set(kaldren_triplet powerpc64le-linux-gnu)
set(kaldren_qemu qemu-ppc64le-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
