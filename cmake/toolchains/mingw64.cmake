# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, which has std::thread and this_thread in GCC 12), run under wine:
#   cmake -S . -B build-windows/kaldren -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw64.cmake
# The compiler brings the C runtime's and Windows' headers and libraries under
# /usr/x86_64-w64-mingw32; zlib, libpng, SDL2 and giflib come from the private
# sysroot scripts/windows.sh builds from Debian's source packages
# (KALDREN_SYSROOT, by default build-windows/sysroot).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kaldren_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kaldren_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kaldren_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${kaldren_triplet}-windres)
set(CMAKE_AR ${kaldren_triplet}-gcc-ar-posix)
set(CMAKE_RANLIB ${kaldren_triplet}-gcc-ranlib-posix)

if(NOT KALDREN_SYSROOT)
  if(DEFINED ENV{KALDREN_SYSROOT})
    set(KALDREN_SYSROOT $ENV{KALDREN_SYSROOT})
  else()
    get_filename_component(KALDREN_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../../build-windows/sysroot ABSOLUTE)
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALDREN_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${KALDREN_SYSROOT} /usr/${kaldren_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${KALDREN_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C++ and GCC run-time libraries and the thread library linked in, so
# that the program and its window module need no DLL but SDL2's and Windows'.
# A module links SDL2.dll, so not everything statically: the C++ library and
# the thread library it uses are named after what the module links, and all
# that follows (Windows' own import libraries) is taken static, as -static
# would, before the compiler's dynamic thread library could stand in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,-Bstatic -lstdc++ -lwinpthread")

# The build's programs run under wine, in a prefix of its own (KALDREN_WINEPREFIX,
# by default build-windows/wine, which scripts/windows.sh makes first), quiet,
# and without offering to install .NET or a browser engine.
if(NOT KALDREN_WINEPREFIX)
  get_filename_component(KALDREN_WINEPREFIX ${CMAKE_CURRENT_LIST_DIR}/../../build-windows/wine ABSOLUTE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALDREN_WINEPREFIX)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${KALDREN_WINEPREFIX} WINEDEBUG=-all
                                  WINEDLLOVERRIDES=mscoree,mshtml= wine)
