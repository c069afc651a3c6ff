#!/usr/bin/env bash
# Builds Kaldren with its tests (installing what they need) and runs them.
# KALDREN_SANITIZE=1 builds and runs them under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${KALDREN_SANITIZE:-0}" == 1 ]]; then
  dir=build-sanitize
  flags+=(-DKALDREN_SANITIZE=ON -DKALDREN_BENCH=OFF)
fi
cmake -S . -B "$dir" "${flags[@]}"
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" </dev/null
