# Cross build for s390x Linux (big-endian) with Debian's g++-s390x-linux-gnu, run under qemu-user:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x.cmake
set(kaldren_target s390x)
set(kaldren_processor s390x)
set(kaldren_triplet s390x-linux-gnu)
set(kaldren_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
