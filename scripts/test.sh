#!/usr/bin/env bash
# Builds Kaldren with its tests (installing what they need) and runs them.
# KALDREN_SANITIZE=1 builds and runs them under AddressSanitizer and UBSan
# (and leaves out the web page's tests, which the plain run has).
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
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600 </dev/null

# The web page: the core's tests built for WebAssembly and run under node, then
# the page in headless Chromium and Firefox. Once is enough: not again in the sanitizer run.
if [[ "${KALDREN_SANITIZE:-0}" != 1 ]]; then
  KALDREN_WEB_TESTS=1 KALDREN_NATIVE_BUILD="$dir" scripts/web.sh build
  ctest --test-dir build-web-obj --output-on-failure -j"$(nproc)" --timeout 600 </dev/null
  tests/web/run.sh "$dir/kaldren"
fi
