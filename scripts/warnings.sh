#!/usr/bin/env bash
# Every target of a Release build (with link-time optimisation) with GCC and
# with Clang, warnings as errors. Builds in build-warnings-gcc/ and
# build-warnings-clang/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/install-deps.sh fuzz
for compiler in gcc:g++ clang:clang++; do
  dir=build-warnings-${compiler%%:*}
  CC=${compiler%%:*} CXX=${compiler#*:} cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKALDREN_WERROR=ON >"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; exit 1; }
  if ! cmake --build "$dir" -j"$(nproc)" >>"$dir.log" 2>&1; then
    grep -B2 -A12 'error' "$dir.log" | head -n 80 >&2
    echo "warnings: the ${compiler%%:*} build has warnings" >&2
    exit 1
  fi
  echo "warnings: ${compiler%%:*}: none"
done
