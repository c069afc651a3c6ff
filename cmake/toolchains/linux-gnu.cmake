# What every cross build shares; each target's file sets kaldren_target,
# kaldren_processor, kaldren_triplet (the compiler's), kaldren_multiarch (where
# Debian's library folder is named otherwise) and, where its programs cannot run
# directly, kaldren_qemu.
# Debian's cross compiler brings the C and C++ libraries under /usr/TRIPLET;
# libpng, zlib and GoogleTest come from multiarch packages or from the private
# sysroot scripts/make-sysroot.sh makes (KALDREN_SYSROOT, by default
# build-cross/sysroot/TARGET).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${kaldren_processor})
set(CMAKE_C_COMPILER ${kaldren_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${kaldren_triplet}-g++)
if(NOT kaldren_multiarch)
  set(kaldren_multiarch ${kaldren_triplet})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${kaldren_multiarch})

if(NOT KALDREN_SYSROOT)
  if(DEFINED ENV{KALDREN_SYSROOT})
    set(KALDREN_SYSROOT $ENV{KALDREN_SYSROOT})
  else()
    get_filename_component(KALDREN_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../../build-cross/sysroot/${kaldren_target}
                           ABSOLUTE)
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALDREN_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${KALDREN_SYSROOT} /usr/${kaldren_triplet} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks for the target's libraries, not the host's.
set(ENV{PKG_CONFIG_LIBDIR}
    "${KALDREN_SYSROOT}/usr/lib/${kaldren_multiarch}/pkgconfig:${KALDREN_SYSROOT}/usr/lib/pkgconfig:/usr/lib/${kaldren_multiarch}/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The run path the build gives its programs serves the libraries' own
# dependencies too (libpng's zlib): the old tag, which applies to them as well.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags")

if(kaldren_qemu)
  # The C library and loader are found under /usr/TRIPLET; the sysroot's libraries
  # through the run path the build gives the programs.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${kaldren_qemu} -L /usr/${kaldren_triplet})
endif()
