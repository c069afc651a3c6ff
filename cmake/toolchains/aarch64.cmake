# Cross build for aarch64 Linux with Debian's g++-aarch64-linux-gnu, run under qemu-user:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64.cmake
set(kaldren_target aarch64)
set(kaldren_processor aarch64)
set(kaldren_triplet aarch64-linux-gnu)
set(kaldren_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
