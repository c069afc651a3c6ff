#!/usr/bin/env bash
# Times the whole headless run as a script would use it, over repeated runs:
# median wall-clock time and peak resident memory (GNU time's maximum RSS).
# Usage: bench/time_run.sh [path/to/kaldren] [runs]
set -euo pipefail
bin=${1:-build/kaldren}
runs=${2:-50}
[[ -x /usr/bin/time ]] || { echo "needs GNU time (Debian package: time)" >&2; exit 1; }
python3 - "$bin" "$runs" <<'PY'
import os, statistics, subprocess, sys, tempfile, time
binary, runs = sys.argv[1], int(sys.argv[2])
env = dict(os.environ, KALDREN_DISPLAY="none")
times, peaks = [], []
with tempfile.NamedTemporaryFile() as report:
    for _ in range(runs):
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M", binary],
                           input=b"1428\r\n", stdout=subprocess.DEVNULL, env=env)
        times.append(time.perf_counter() - start)
        if p.returncode != 0:
            sys.exit(f"kaldren exited with {p.returncode}")
        peaks.append(int(open(report.name).read().split()[-1]))
print(f"runs: {runs}")
print(f"median wall-clock: {statistics.median(times) * 1000:.2f} ms (includes starting GNU time)")
print(f"peak resident memory: {max(peaks) / 1024:.2f} MB")
PY
