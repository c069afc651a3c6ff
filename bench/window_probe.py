"""Measures the window run from outside, on the X display in DISPLAY:
  start N KALDREN    N runs: milliseconds from start to the first prompt
                     on screen, peak resident memory and threads at the prompt
  idle SECONDS KALDREN
                     wake-ups a second and share of a core while the program
                     waits at the number prompt and at the closing prompt
Standard library only (Xlib through ctypes)."""

import ctypes
import os
import signal
import statistics
import subprocess
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage = None
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda display, event: 0)  # an unmapped window is no failure
x11.XSetErrorHandler(ignore_errors)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")


def find_window(name, window=None):
    window = window or x11.XDefaultRootWindow(display)
    title = ctypes.c_char_p()
    if x11.XFetchName(display, window, ctypes.byref(title)) and title.value == name:
        return window
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return None
    found = None
    for i in range(count.value):
        found = found or find_window(name, children[i])
    if children:
        x11.XFree(children)
    return found


def pixels(window, height):
    """The window's top rows, four bytes a pixel."""
    image = x11.XGetImage(display, window, 0, 0, 960, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return b""
    img = XImage.from_address(image)
    data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    x11.XFree(ctypes.c_void_p(img.data))
    x11.XFree(ctypes.c_void_p(image))
    return data


def lit(window):
    """Anything but black in the top band, where the first prompt is written."""
    return any(b for i, b in enumerate(pixels(window, 40)) if i % 4 != 3)


def closing_prompt(window):
    """Light green, the colour of the last point and of the closing prompt."""
    data = pixels(window, 720)
    return any(data[i:i + 3] == b"\x55\xff\x55" for i in range(0, len(data), 4))


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def start(kaldren):
    env = dict(os.environ, KALDREN_DISPLAY="window")
    return subprocess.Popen([kaldren], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def first_prompt(kaldren):
    began = time.monotonic()
    child = start(kaldren)
    window = None
    while time.monotonic() - began < 10:
        window = window or find_window(b"KALDREN")
        if window and lit(window):
            shown = time.monotonic() - began
            threads, peak = status(child.pid, "Threads"), status(child.pid, "VmHWM")
            child.send_signal(signal.SIGTERM)
            child.wait()
            return shown * 1000, peak / 1024, threads
        time.sleep(0.001)
    child.kill()
    sys.exit("no prompt within 10 s")


def wake_ups_and_cpu(pid):
    switches, ticks = 0, 0
    for task in os.listdir(f"/proc/{pid}/task"):
        switches += status(f"{pid}/task/{task}", "voluntary_ctxt_switches")
        switches += status(f"{pid}/task/{task}", "nonvoluntary_ctxt_switches")
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            ticks += int(f.read().split()[0])  # nanoseconds on a core
    return switches, ticks


def idle(seconds, kaldren):
    child = start(kaldren)
    while not (window := find_window(b"KALDREN")) or not lit(window):
        time.sleep(0.01)

    def measure(where):
        time.sleep(0.5)  # past the first prompt's drawing
        s0, c0 = wake_ups_and_cpu(child.pid)
        time.sleep(seconds)
        s1, c1 = wake_ups_and_cpu(child.pid)
        print(f"{where}: {(s1 - s0) / seconds:.1f} wake-ups/s, "
              f"{(c1 - c0) / seconds / 1e7:.3f}% of a core")

    measure("number prompt")
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=False,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "type", "--delay", "20", "1428\r"], check=True)
    began = time.monotonic()
    while not closing_prompt(window):
        if time.monotonic() - began > 10:
            sys.exit("no closing prompt within 10 s")
        time.sleep(0.05)
    measure("closing prompt")
    child.send_signal(signal.SIGTERM)
    child.wait()


if __name__ == "__main__":
    if sys.argv[1] == "start":
        runs = [first_prompt(sys.argv[3]) for _ in range(int(sys.argv[2]))]
        for name, i, unit in (("first prompt", 0, "ms"), ("peak resident", 1, "MB"),
                              ("threads", 2, "")):
            values = sorted(r[i] for r in runs)
            print(f"{name}: median {statistics.median(values):.1f}{unit} "
                  f"(min {values[0]:.1f}, max {values[-1]:.1f}, {len(values)} runs)")
    elif sys.argv[1] == "idle":
        idle(float(sys.argv[2]), sys.argv[3])
