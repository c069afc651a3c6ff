# Cross build for 64-bit little-endian MIPS Linux with Debian's g++-mips64el-linux-gnuabi64, run
# under qemu-user. Its NaNs are the older MIPS kind: the quiet bit set means signalling.
#   cmake -S . -B build-mips64el -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mips64el.cmake
set(kaldren_target mips64el)
set(kaldren_processor mips64)
set(kaldren_triplet mips64el-linux-gnuabi64)
set(kaldren_qemu qemu-mips64el-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
