#!/usr/bin/env bash
# Kaldren for 64-bit Windows, with Debian's mingw-w64. Its libraries (zlib,
# libpng, SDL2, giflib) are built from Debian's source packages, downloaded
# with a private apt configuration (the host's package state is left alone;
# apt checks them against the archive's signed indexes), into a private
# sysroot; then the program, its window module and the unit tests, and the
# zip a Windows user unpacks: kaldren.exe, kaldren-window.dll, SDL2.dll, the
# console font with its copyright notice, and a README.
#
# Usage: scripts/windows.sh [build|test]
#   build (default)  leaves build-windows/kaldren-windows.zip
#   test             also runs the unit tests under wine (each bounded)
# KALDREN_JOBS sets the build's parallel jobs (default: every core). Quiet
# unless something fails; then the step's log is shown.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
what=${1:-build}
case $what in
  build | test) ;;
  *) echo "usage: $0 [build|test]" >&2; exit 1 ;;
esac
jobs=${KALDREN_JOBS:-$(nproc)}
out=$repo/build-windows
root=$out/sysroot
triplet=x86_64-w64-mingw32
toolchain=$repo/cmake/toolchains/mingw64.cmake
font=/usr/share/consolefonts/default8x9.psf.gz
font_copyright=/usr/share/doc/console-data/copyright
mkdir -p "$out"

scripts/install-deps.sh windows

log=$out/step.log
step() {
  if ! "$@" >>"$log" 2>&1; then
    echo "windows: failed: $*" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}
: >"$log"

# apt with its own lists, cache and (empty) package state.
apt_private() {
  local apt=$1
  shift
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  touch "$apt/status"
  apt-get -q -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" \
    -o Dir::State::Status="$apt/status" -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

make_sysroot() {
  [[ -f $root/.complete ]] && return 0
  local work=$root.work
  rm -rf "$root" "$work"
  mkdir -p "$root" "$work/apt"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  local mirror=${KALDREN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
  echo "deb-src [signed-by=$keyring] $mirror bookworm main" >"$work/apt/sources.list"
  step apt_private "$work/apt" update
  (cd "$work" && step apt_private "$work/apt" source --download-only zlib libpng1.6 libsdl2 giflib)
  # apt has checked each file against the signed Sources index.
  (cd "$work" && for dsc in ./*.dsc; do step dpkg-source --no-check -x "$dsc"; done)
  local cc=$triplet-gcc-posix

  (cd "$work"/zlib-*/ && step env CHOST=$triplet CC=$cc AR=$triplet-ar RANLIB=$triplet-ranlib CFLAGS=-O2 \
    ./configure --static --prefix="$root" && step make -j"$jobs" libz.a && step make install)
  local cmake_common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKALDREN_SYSROOT="$root" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$root")
  step cmake -S "$work"/libpng1.6-*/ -B "$work/libpng" "${cmake_common[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$root"
  step cmake --build "$work/libpng" -j"$jobs"
  step cmake --install "$work/libpng"
  # SDL2 as the DLL it usually is beside a Windows program.
  step cmake -S "$work"/libsdl2-*/ -B "$work/sdl2" "${cmake_common[@]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_TEST=OFF
  step cmake --build "$work/sdl2" -j"$jobs"
  step cmake --install "$work/sdl2"
  # The window is a module, with no main of its own: SDL's replacement for
  # main, and the GUI subsystem it asks for, are left out of what it links.
  step sed -i -e 's/-lmingw32 -mwindows -lSDL2main //g' -e 's/ *-Dmain=SDL_main//' "$root/lib/pkgconfig/sdl2.pc"
  # giflib's Makefile is for Unix shared libraries: its static library only.
  (cd "$work"/giflib-*/ && step make -j"$jobs" CC=$cc AR=$triplet-ar OFLAGS=-O2 libgif.a &&
    step install -D -m 644 libgif.a "$root/lib/libgif.a" &&
    step install -D -m 644 gif_lib.h "$root/include/gif_lib.h")
  # GoogleTest for the unit tests, from Debian's googletest package.
  step cmake -S /usr/src/googletest -B "$work/googletest" "${cmake_common[@]}" -DCMAKE_INSTALL_LIBDIR=lib
  step cmake --build "$work/googletest" -j"$jobs"
  step cmake --install "$work/googletest"

  rm -rf "$work"
  touch "$root/.complete"
}

start=$SECONDS
make_sysroot
echo "windows: sysroot in $((SECONDS - start)) s"
