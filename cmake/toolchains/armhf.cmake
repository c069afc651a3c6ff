# Cross build for 32-bit Arm Linux (hard float) with Debian's g++-arm-linux-gnueabihf, run under qemu-user:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
set(kaldren_target armhf)
set(kaldren_processor arm)
set(kaldren_triplet arm-linux-gnueabihf)
set(kaldren_qemu qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
