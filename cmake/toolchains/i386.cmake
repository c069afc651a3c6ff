# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu. An x86-64
# host runs its programs directly (on the x87 itself, not an emulation of it):
# they name the cross compiler's own loader and libraries, so the host needs no
# 32-bit packages.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i386.cmake
set(kaldren_target i386)
set(kaldren_processor i686)
set(kaldren_triplet i686-linux-gnu)
set(kaldren_multiarch i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " -Wl,--dynamic-linker=/usr/${kaldren_triplet}/lib/ld-linux.so.2 -Wl,-rpath,/usr/${kaldren_triplet}/lib")
