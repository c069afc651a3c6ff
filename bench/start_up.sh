#!/usr/bin/env bash
# The whole headless run for 1428 twists against its yardstick, the figure's
# bare loop in long double (bench/bare_loop.cpp), side by side: the two run in
# turn, each as a shell pipeline the way a script would start it, and the
# ratio is taken pair by pair, so that a machine whose speed drifts moves
# both. Prints the median ratio (quote that one; min and max show the noise)
# and each command's median wall-clock time.
#
#   bench/start_up.sh [BUILD_DIR] [PAIRS]
#
# Builds the Release program and the bare_loop target into BUILD_DIR (default
# build-release) first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-$here/../build-release}
pairs=${2:-30}
cmake -S "$here/.." -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKALDREN_BENCH=ON >/dev/null
cmake --build "$dir" -j6 --target kaldren bare_loop >/dev/null
python3 - "$(realpath "$dir/kaldren")" "$(realpath "$dir/bare_loop")" "$pairs" <<'PY'
import os, statistics, sys, time
kaldren, bare, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])
run = ["sh", "-c", 'printf "1428\\r\\n" | KALDREN_DISPLAY=none "$0" >/dev/null', kaldren]
yardstick = ["sh", "-c", 'echo 1428 | "$0" >/dev/null', bare]

def wall(command):
    # posix_spawn: the child starts without a copy of this interpreter. Its
    # standard input is empty and what it writes is read and thrown away, as
    # a script that ran it would.
    read_end, write_end = os.pipe()
    start = time.perf_counter()
    pid = os.posix_spawnp(command[0], command, os.environ, file_actions=[
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_DUP2, write_end, 1), (os.POSIX_SPAWN_DUP2, write_end, 2),
        (os.POSIX_SPAWN_CLOSE, read_end), (os.POSIX_SPAWN_CLOSE, write_end)])
    os.close(write_end)
    while os.read(read_end, 65536):
        pass
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    os.close(read_end)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} exited with {os.waitstatus_to_exitcode(status)}")
    return seconds

wall(run), wall(yardstick)  # warm the caches
runs, sticks, ratios = [], [], []
for _ in range(pairs):
    a, b = wall(run), wall(yardstick)
    runs.append(a), sticks.append(b), ratios.append(a / b)
print(f"pairs: {pairs}")
print(f"headless run: {statistics.median(runs) * 1000:.2f} ms, "
      f"bare loop: {statistics.median(sticks) * 1000:.2f} ms (medians)")
print(f"ratio run/bare loop: median {statistics.median(ratios):.3f} "
      f"(min {min(ratios):.3f}, max {max(ratios):.3f})")
PY
