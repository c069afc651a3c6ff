#!/usr/bin/env bash
# Installs the Debian packages Kaldren needs, when they are missing.
# Usage: scripts/install-deps.sh [run|test|package|fuzz|web|browser|cross|windows]
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev libgif-dev console-data
          libchafa-dev libtermkey-dev libsixel-dev libncurses-dev)
# The web page's build (its tests use the test list's googletest sources), with
# what fetches and unpacks giflib's Debian source for it.
web_packages=(emscripten node-acorn python3 dpkg-dev debian-archive-keyring)
if [[ "${1:-run}" == test ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-apps xclip openbox tmux time valgrind xterm x11-utils ncurses-term
             "${web_packages[@]}")
fi
if [[ "${1:-run}" == web ]]; then
  packages+=("${web_packages[@]}")
fi
# The browsers the web page is tested in, with npm for their driver.
if [[ "${1:-run}" == browser ]]; then
  packages+=(chromium firefox-esr)
  command -v npm >/dev/null || packages+=(npm)
fi
if [[ "${1:-run}" == package ]]; then
  packages+=(dpkg-dev man-db desktop-file-utils python3)
fi
if [[ "${1:-run}" == cross ]]; then
  # Cross builds (scripts/cross-check.sh): the compilers, qemu-user, GoogleTest's
  # source to build for each target, and what the sysroot script uses.
  packages+=(g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-riscv64-linux-gnu g++-i686-linux-gnu
             g++-arm-linux-gnueabihf g++-powerpc64le-linux-gnu g++-mips64el-linux-gnuabi64
             qemu-user-static googletest dpkg-dev debian-archive-keyring coreutils)
fi
if [[ "${1:-run}" == windows ]]; then
  # The Windows build (scripts/windows.sh): the compiler, what builds its
  # libraries from Debian's sources, GoogleTest's source; wine to run it, and
  # what drives its window on Xvfb; GoogleTest for the native tools it is checked with.
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev dpkg-dev debian-archive-keyring googletest
             wine wine64 xvfb xauth xdotool x11-apps python3 perl libgtest-dev libgmock-dev)
fi
if [[ "${1:-run}" == fuzz ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Kaldren needs these packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
