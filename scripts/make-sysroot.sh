#!/usr/bin/env bash
# Makes the private sysroot a cross build needs (libpng, zlib and GoogleTest
# for the target), from Debian's own packages, where multiarch cannot install
# them beside the host's: the binary packages are downloaded with a private apt
# configuration (the host's package state is left alone) and unpacked; riscv64,
# which has no binary packages in this release, gets zlib and libpng built from
# Debian's source packages. GoogleTest is built from /usr/src/googletest.
#
# Usage: scripts/make-sysroot.sh TARGET [DIR]
# TARGET: aarch64, s390x, riscv64, i386, armhf, ppc64el or mips64el.
# DIR defaults to build-cross/sysroot/TARGET; a finished sysroot is kept.
# Quiet unless something fails; then the step's log is shown.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: $0 aarch64|s390x|riscv64|i386|armhf|ppc64el|mips64el [DIR]}
root=$(realpath -m "${2:-$repo/build-cross/sysroot/$target}")
case $target in
  aarch64) deb_arch=arm64 triplet=aarch64-linux-gnu ;;
  s390x) deb_arch=s390x triplet=s390x-linux-gnu ;;
  riscv64) deb_arch=riscv64 triplet=riscv64-linux-gnu ;;
  i386) deb_arch=i386 triplet=i686-linux-gnu ;;
  armhf) deb_arch=armhf triplet=arm-linux-gnueabihf ;;
  ppc64el) deb_arch=ppc64el triplet=powerpc64le-linux-gnu ;;
  mips64el) deb_arch=mips64el triplet=mips64el-linux-gnuabi64 ;;
  *)
    echo "make-sysroot: unknown target '$target' (aarch64, s390x, riscv64, i386, armhf, ppc64el or mips64el)" >&2
    exit 1
    ;;
esac
[[ -f $root/.complete ]] && exit 0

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

mkdir -p "$work/apt"
if [[ $target == riscv64 ]]; then
  echo "deb-src [signed-by=$keyring] $mirror bookworm main" >"$work/apt/sources.list"
  step apt_private update
  (cd "$work" && step apt_private source --download-only zlib libpng1.6)
  (cd "$work" && for dsc in ./*.dsc; do step dpkg-source --no-check -x "$dsc"; done)
  jobs=$(nproc)
  (cd "$work"/zlib-*/ && step env CHOST=$triplet CFLAGS="-O2 -fPIC" ./configure --prefix="$root/usr" &&
    step make -j"$jobs" && step make install)
  (cd "$work"/libpng1.6-*/ &&
    step ./configure --host=$triplet --prefix="$root/usr" --disable-static CPPFLAGS="-I$root/usr/include" \
      LDFLAGS="-L$root/usr/lib" && step make -j"$jobs" && step make install)
else
  printf 'deb [signed-by=%s] %s %s main\n' "$keyring" "$mirror" bookworm "$keyring" "$mirror" bookworm-updates \
    >"$work/apt/sources.list"
  step apt_private update
  (cd "$work" && step apt_private download libpng-dev libpng16-16 zlib1g-dev zlib1g)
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
touch "$root/.complete"
