# Cross build for riscv64 Linux with Debian's g++-riscv64-linux-gnu, run under qemu-user:
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/riscv64.cmake
set(kaldren_target riscv64)
set(kaldren_processor riscv64)
set(kaldren_triplet riscv64-linux-gnu)
set(kaldren_qemu qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
