#!/usr/bin/env python3
"""The built program in the terminal front end on a pty of a given size, with
the terminal's answers given (hostile ones too): types 1428, waits for the
figure, ends the run, and prints the exit status, the bytes written and the
peak memory (/usr/bin/time -v).

Usage: terminal_sizes.py PATH/TO/kaldren [--kind sixel|kitty|plain]
         [--pty COLUMNSxROWS[xXPIXELSxYPIXELS]] [--window H;W] [--cell H;W]
         [--largest W;H] [--term TERM] [--graphics KIND]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import struct
import sys
import tempfile
import termios
import time


def answers_to(written, o):
    out = b""
    if b"\x1b_Gi=31" in written and o.kind == "kitty":
        out += b"\x1b_Gi=31;OK\x1b\\"
    if b"\x1b[14t" in written and o.window:
        out += b"\x1b[4;" + o.window.encode() + b"t"
    if b"\x1b[16t" in written and o.cell:
        out += b"\x1b[6;" + o.cell.encode() + b"t"
    if o.kind == "sixel" and b"\x1b[?1;1;0S" in written:
        out += b"\x1b[?1;0;16S"
    if o.kind == "sixel" and b"\x1b[?2;1;0S" in written:
        out += b"\x1b[?2;0;" + o.largest.encode() + b"S"
    if re.search(rb"\x1b\[c", written):
        out += {"sixel": b"\x1b[?63;1;2;4;6;9;15;22c", "kitty": b"\x1b[?62;c"}.get(
            o.kind, b"\x1b[?1;2c")
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("binary")
    p.add_argument("--kind", default="sixel", choices=["sixel", "kitty", "plain"])
    p.add_argument("--pty", default="80x24")
    p.add_argument("--window", default="")
    p.add_argument("--cell", default="")
    p.add_argument("--largest", default="1000;1000")
    p.add_argument("--term", default="xterm")
    p.add_argument("--graphics", default="")
    o = p.parse_args()
    size = [int(v) for v in o.pty.split("x")] + [0, 0]
    stats = tempfile.NamedTemporaryFile(delete=False).name

    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ,
                    struct.pack("HHHH", size[1], size[0], size[2], size[3]))
        env = {"KALDREN_DISPLAY": "terminal", "TERM": o.term, "LANG": "C.UTF-8",
               "PATH": "/usr/bin:/bin"}
        if o.graphics:
            env["KALDREN_GRAPHICS"] = o.graphics
        os.execve("/usr/bin/time", ["time", "-v", "-o", stats, o.binary], env)

    written = 0
    kinds = {"sixel": 0, "kitty": 0}
    start = time.monotonic()
    last_output = start
    typed = []
    status = None
    while status is None:
        ready, _, _ = select.select([master], [], [], 0.05)
        now = time.monotonic()
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if data:
                written += len(data)
                kinds["sixel"] += data.count(b"\x1bP")
                kinds["kitty"] += data.count(b"\x1b_Ga=T")
                last_output = now
                reply = answers_to(data, o)
                if reply:
                    os.write(master, reply)
        if not typed and now - start > 1.0:
            os.write(master, b"1428\r")
            typed.append(now)
        elif len(typed) == 1 and now - max(last_output, typed[0]) > 1.5:
            os.write(master, b"x")
            typed.append(now)
        if now - start > 120:
            os.kill(pid, 9)
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            status = raw
    peak = "?"
    with open(stats) as f:
        for line in f:
            if "Maximum resident set size" in line:
                peak = str(int(line.split(":")[1]) // 1024) + " MB"
            if "Command terminated by signal" in line or "exit status" in line:
                sys.stdout.write("time: " + line.strip() + "\n")
    os.unlink(stats)
    code = os.waitstatus_to_exitcode(status)
    print(f"status {code}, {written} bytes written, peak {peak}, "
          f"sixel images {kinds['sixel']}, kitty images {kinds['kitty']}, "
          f"{time.monotonic() - start:.1f} s")


if __name__ == "__main__":
    main()
