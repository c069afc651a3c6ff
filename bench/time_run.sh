#!/usr/bin/env bash
# Times the whole headless run as a script would use it, over repeated runs:
# median wall-clock time and peak resident memory.
# Usage: bench/time_run.sh [path/to/kaldren] [runs]
set -euo pipefail
bin=${1:-build/kaldren}
runs=${2:-50}
python3 - "$bin" "$runs" <<'PY'
import os, resource, statistics, subprocess, sys, time
binary, runs = sys.argv[1], int(sys.argv[2])
env = dict(os.environ, KALDREN_DISPLAY="none")
times, peaks = [], []
for _ in range(runs):
    start = time.perf_counter()
    p = subprocess.run([binary], input=b"1428\r\n", stdout=subprocess.DEVNULL, env=env)
    times.append(time.perf_counter() - start)
    if p.returncode != 0:
        sys.exit(f"kaldren exited with {p.returncode}")
    peaks.append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
print(f"runs: {runs}")
print(f"median wall-clock: {statistics.median(times) * 1000:.2f} ms")
print(f"peak resident memory: {max(peaks) / 1024:.2f} MB")
PY
