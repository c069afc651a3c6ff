#!/usr/bin/env bash
# Builds Kaldren (installing what it needs) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALDREN_TESTS=OFF -DKALDREN_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target kaldren >/dev/null
exec ./build/kaldren
