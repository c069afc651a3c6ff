#!/usr/bin/env bash
# Makes the private sysroot a cross build needs (libpng, zlib, giflib and
# GoogleTest for the target), from Debian's own packages, where multiarch cannot
# install them beside the host's: the binary packages are downloaded with a
# private apt configuration (the host's package state is left alone) and
# unpacked; riscv64, which has no binary packages in this release, gets zlib,
# libpng and giflib built from Debian's source packages. GoogleTest is built
# from /usr/src/googletest. wasm, for the web page, is giflib alone, built
# from Debian's source with emscripten (scripts/web.sh runs it, with the
# emscripten settings it needs).
#
# Usage: scripts/make-sysroot.sh TARGET [DIR]
# TARGET: aarch64, s390x, riscv64, i386, armhf, ppc64el, mips64el or wasm.
# DIR defaults to build-cross/sysroot/TARGET; a finished sysroot is kept, and
# one finished with less than this script puts in is made again.
# Quiet unless something fails; then the step's log is shown.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: $0 aarch64|s390x|riscv64|i386|armhf|ppc64el|mips64el|wasm [DIR]}
root=$(realpath -m "${2:-$repo/build-cross/sysroot/$target}")
case $target in
  aarch64) deb_arch=arm64 triplet=aarch64-linux-gnu ;;
  s390x) deb_arch=s390x triplet=s390x-linux-gnu ;;
  riscv64) deb_arch=riscv64 triplet=riscv64-linux-gnu ;;
  i386) deb_arch=i386 triplet=i686-linux-gnu ;;
  armhf) deb_arch=armhf triplet=arm-linux-gnueabihf ;;
  ppc64el) deb_arch=ppc64el triplet=powerpc64le-linux-gnu ;;
  mips64el) deb_arch=mips64el triplet=mips64el-linux-gnuabi64 ;;
  wasm) deb_arch=$(dpkg --print-architecture) ;;
  *)
    echo "make-sysroot: unknown target '$target' (aarch64, s390x, riscv64, i386, armhf, ppc64el, mips64el or wasm)" >&2
    exit 1
    ;;
esac
contents="zlib libpng giflib googletest"
[[ $target == wasm ]] && contents="giflib"
[[ "$(cat "$root/.complete" 2>/dev/null)" == "$contents" ]] && exit 0

work=$root.work
rm -rf "$root" "$work"
mkdir -p "$root" "$work"
log=$work/log
step() {
  if ! "$@" >>"$log" 2>&1; then
    echo "make-sysroot $target: failed: $*" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# apt with its own lists, cache and (empty) package state, for one architecture.
apt_private() {
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  touch "$work/apt/status"
  apt-get -q -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" \
    -o Dir::State::Status="$work/apt/status" -o Debug::NoLocking=1 \
    -o APT::Architecture="$deb_arch" -o APT::Architectures::="$deb_arch" \
    -o APT::Sandbox::User=root "$@"
}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
mirror=${KALDREN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
jobs=$(nproc)

# Debian's source packages, unpacked in $work with Debian's patches: apt
# checks each file against the archive's signed lists.
debian_sources() {
  echo "deb-src [signed-by=$keyring] $mirror bookworm main" >"$work/apt/sources.list"
  step apt_private update
  (cd "$work" && step apt_private source --download-only "$@")
  (cd "$work" && for dsc in ./*.dsc; do step dpkg-source --no-check -x "$dsc"; done)
}

mkdir -p "$work/apt"
if [[ $target == wasm ]]; then
  debian_sources giflib
  # The library alone, by giflib's own makefile; its notice goes beside the page.
  (cd "$work"/giflib-*/ && step make -j"$jobs" CC=emcc AR=emar CFLAGS="-O2 -Wall" libgif.a &&
    step install -D -m 644 gif_lib.h "$root/usr/include/gif_lib.h" &&
    step install -D -m 644 libgif.a "$root/usr/lib/libgif.a" &&
    step install -D -m 644 debian/copyright "$root/usr/share/doc/giflib/copyright")
  rm -rf "$work"
  echo "$contents" >"$root/.complete"
  exit 0
elif [[ $target == riscv64 ]]; then
  debian_sources zlib libpng1.6 giflib
  (cd "$work"/zlib-*/ && step env CHOST=$triplet CFLAGS="-O2 -fPIC" ./configure --prefix="$root/usr" &&
    step make -j"$jobs" && step make install)
  (cd "$work"/libpng1.6-*/ &&
    step ./configure --host=$triplet --prefix="$root/usr" --disable-static CPPFLAGS="-I$root/usr/include" \
      LDFLAGS="-L$root/usr/lib" && step make -j"$jobs" && step make install)
  # giflib's own makefile, for the library alone.
  (cd "$work"/giflib-*/ && step make -j"$jobs" CC=$triplet-gcc CFLAGS="-O2 -fPIC" libgif.so libgif.a &&
    step install -D -m 644 gif_lib.h "$root/usr/include/gif_lib.h" &&
    step install -D -m 644 libgif.a "$root/usr/lib/libgif.a" &&
    step cp -P libgif.so* "$root/usr/lib/")
else
  printf 'deb [signed-by=%s] %s %s main\n' "$keyring" "$mirror" bookworm "$keyring" "$mirror" bookworm-updates \
    >"$work/apt/sources.list"
  step apt_private update
  (cd "$work" && step apt_private download libpng-dev libpng16-16 zlib1g-dev zlib1g libgif-dev libgif7)
  for deb in "$work"/*.deb; do step dpkg-deb -x "$deb" "$root"; done
  # One library folder (as a merged /usr has it), so that the run path the build
  # gives its programs finds each library by its soname too.
  if [[ -d $root/lib ]]; then
    cp -a "$root/lib/." "$root/usr/lib/"
    rm -rf "$root/lib"
    ln -s usr/lib "$root/lib"
  fi
  # Links into the target's /lib point inside the sysroot instead.
  find "$root" -type l -lname '/*' | while read -r link; do
    ln -sfn "$root$(readlink "$link")" "$link"
  done
fi

step cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/$target.cmake" -DKALDREN_SYSROOT="$root" \
  -DCMAKE_INSTALL_PREFIX="$root/usr" -DCMAKE_INSTALL_LIBDIR=lib
step cmake --build "$work/googletest" -j"$(nproc)"
step cmake --install "$work/googletest"

rm -rf "$work"
echo "$contents" >"$root/.complete"
