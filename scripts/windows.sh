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
  step sed -i -e 's/-lmingw32 -mwindows -lSDL2main //g' -e 's/ *-Dmain=SDL_main//' \
    "$root/lib/pkgconfig/sdl2.pc"
  # giflib's Makefile is for Unix shared libraries: its static library only.
  (cd "$work"/giflib-*/ && step make -j"$jobs" CC=$cc AR=$triplet-ar OFLAGS=-O2 libgif.a &&
    step install -D -m 644 libgif.a "$root/lib/libgif.a" &&
    step install -D -m 644 gif_lib.h "$root/include/gif_lib.h")
  # Their notices, for the zip.
  local name
  for name in zlib:LICENSE libpng1.6:LICENSE giflib:COPYING; do
    step install -D -m 644 "$work/${name%%:*}"-*/"${name#*:}" "$root/share/licenses/${name%%:*}.txt"
  done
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

# wine's own prefix for the build's programs (the icon run) and the tests,
# made once, before anything runs in it at the same time.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  step env -u DISPLAY timeout 300 wine wineboot --init
  step timeout 60 wineserver --wait
fi

# The same options as the cross-check's target builds: no link-time
# optimisation or debug information, which only cost time here.
start=$SECONDS
build=$out/kaldren
step cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKALDREN_SYSROOT="$root" \
  -DKALDREN_WINDOW=ON -DKALDREN_TERMINAL=OFF -DKALDREN_BENCH=OFF -DKALDREN_LTO=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DKALDREN_FONT_FILE="$font"
core_tests=(platform_tests frame_tests screen_tests console_tests figure_tests frontends_tests)
targets=(kaldren kaldren_window)
[[ $what == test ]] && targets+=("${core_tests[@]}")
step cmake --build "$build" -j"$jobs" --target "${targets[@]}"
echo "windows: built in $((SECONDS - start)) s"

# The zip: what a user unpacks anywhere and starts kaldren.exe from, all at its top.
stage=$out/zip
rm -rf "$stage" "$out/kaldren-windows.zip"
mkdir -p "$stage/licenses"
for file in kaldren.exe kaldren-window.dll SDL2.dll; do
  step $triplet-strip -o "$stage/$file" "$build/$file"
done
cp "$font" "$stage/default8x9.psf.gz"
# Windows text: CR LF.
text() { sed 's/$/\r/' "$1" >"$2"; }
text "$font_copyright" "$stage/default8x9-copyright.txt"
text data/windows/README.txt "$stage/README.txt"
text "$root/share/licenses/SDL2/LICENSE.txt" "$stage/licenses/SDL2.txt"
text "$root/share/licenses/zlib.txt" "$stage/licenses/zlib.txt"
text "$root/share/licenses/libpng1.6.txt" "$stage/licenses/libpng.txt"
text "$root/share/licenses/giflib.txt" "$stage/licenses/giflib.txt"
text /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64.txt"
(cd "$stage" && step cmake -E tar cf "$out/kaldren-windows.zip" --format=zip -- *)
echo "windows: $out/kaldren-windows.zip"

[[ $what == test ]] || exit 0

# The unit tests that run on Windows, each bounded; a test program that runs
# out is named with the test it was in.
start=$SECONDS
limit=${KALDREN_WINE_LIMIT:-300}
filter=-
failures=0
rm -f "$build"/*.failed
for t in "${core_tests[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  (cd "$build" && timeout -k 10 "$limit" env -u DISPLAY -u WAYLAND_DISPLAY wine "$t.exe" \
    --gtest_filter="$filter" </dev/null >"$t.log" 2>&1 || echo $? >"$t.failed") &
done
wait
for t in "${core_tests[@]}"; do
  [[ -f $build/$t.failed ]] || continue
  failures=$((failures + 1))
  if [[ $(cat "$build/$t.failed") == 124 || $(cat "$build/$t.failed") == 137 ]]; then
    running=$(awk '/^\[ RUN      \]/ { t = $4 } /^\[ *(OK|FAILED|SKIPPED) *\]/ { t = "" }
      END { print t }' "$build/$t.log")
    echo "windows: $t ran out of its $limit s in ${running:-no test}" >&2
  else
    grep -v '^\[       OK \]\|^\[ RUN      \]' "$build/$t.log" | tail -n 40 >&2
  fi
done
said=$([[ $failures == 0 ]] || echo ", $failures FAILED")
echo "windows: unit tests under wine in $((SECONDS - start)) s$said"

# The program itself beside the native build: its table of runs, its
# refusals and snapshots, and its window.
start=$SECONDS
native=$out/native
step cmake -S . -B "$native" -DKALDREN_WINDOW=ON -DKALDREN_TERMINAL=OFF -DKALDREN_TESTS=ON \
  -DKALDREN_BENCH=OFF -DKALDREN_LTO=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
step cmake --build "$native" -j"$jobs" --target kaldren kaldren_window last_frame_check
echo "windows: native build in $((SECONDS - start)) s"
unpacked=$out/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && step cmake -E tar xf "$out/kaldren-windows.zip")
for check in runs window; do
  start=$SECONDS
  if KALDREN_JOBS=$jobs tests/windows/wine_$check.sh "$native/kaldren" "$unpacked/kaldren.exe" \
    "$native/last_frame_check"; then
    echo "windows: $check under wine passed in $((SECONDS - start)) s"
  else
    echo "windows: $check under wine FAILED" >&2
    failures=$((failures + 1))
  fi
done
[[ $failures == 0 ]]
