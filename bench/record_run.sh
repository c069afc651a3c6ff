#!/usr/bin/env bash
# What KALDREN_RECORD costs and makes, on the headless run for 1428 twists:
# at KALDREN_SPEED=5000 (11.4 s of drawing) and as fast as the machine goes,
# the GIF's size (at most 1 MB and 200 KB), its frames, the frames a second
# while the band grows, and its delays beside the run's own time; and the
# unpaced run's time with and without recording.
# Usage: bench/record_run.sh [path/to/kaldren]
set -euo pipefail
bin=${1:-build/kaldren}
python3 - "$bin" <<'PY'
import os, statistics, struct, subprocess, sys, tempfile, time

binary = sys.argv[1]

def frames(data):
    """The (delay in 1/100 s) of each image, walking the GIF's blocks."""
    assert data[:6] == b"GIF89a", "not a GIF89a"
    flags = data[10]
    at = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    delays, delay = [], 0
    def skip_sub_blocks(at):
        while data[at]:
            at += data[at] + 1
        return at + 1
    while data[at] != 0x3B:
        if data[at] == 0x21:
            if data[at + 1] == 0xF9:
                delay = struct.unpack_from("<H", data, at + 4)[0]
            at = skip_sub_blocks(at + 2)
        elif data[at] == 0x2C:
            image_flags = data[at + 9]
            at += 10 + (3 << ((image_flags & 7) + 1) if image_flags & 0x80 else 0)
            at = skip_sub_blocks(at + 1)
            delays.append(delay)
        else:
            sys.exit(f"unexpected block {data[at]:#x} at {at}")
    return delays

def run(extra, record):
    env = dict(os.environ, KALDREN_DISPLAY="none", **extra)
    env.pop("KALDREN_RECORD", None)
    if record:
        env["KALDREN_RECORD"] = record
    start = time.perf_counter()
    p = subprocess.run([binary], input=b"1428\r\n", stdout=subprocess.DEVNULL, env=env)
    if p.returncode != 0:
        sys.exit(f"kaldren exited with {p.returncode}")
    return time.perf_counter() - start

with tempfile.TemporaryDirectory() as work:
    gif = os.path.join(work, "run.gif")
    for name, extra, limit in (("KALDREN_SPEED=5000", {"KALDREN_SPEED": "5000"}, 1 << 20),
                               ("unpaced", {}, 200 << 10)):
        took = run(extra, gif)
        data = open(gif, "rb").read()
        delays = frames(data)
        shown = sum(delays[:-1]) / 100  # the last is the end's hold
        print(f"{name}: {len(data) / 1024:.1f} KB (limit {limit >> 10} KB), {len(delays)} frames, "
              f"{shown:.2f} s of delays before the last frame's {delays[-1] / 100:.2f} s hold, "
              f"run {took:.2f} s")
        if extra:
            drawing = 57130 / float(extra["KALDREN_SPEED"])
            print(f"  {len(delays) / drawing:.1f} frames a second over the {drawing:.2f} s of drawing")
        if len(data) > limit:
            sys.exit(f"{name}: over the limit")
    plain = statistics.median(run({}, None) for _ in range(20))
    recorded = statistics.median(run({}, gif) for _ in range(20))
    print(f"unpaced run, median of 20: {plain * 1000:.1f} ms plain, {recorded * 1000:.1f} ms recorded")
PY
