"""Checks for xvfb_test.sh: reads xwd screenshots and the program's
PNGs, and closes a window as its close button would. Standard library only."""

import ctypes
import struct
import sys
import zlib

LIGHT_GREEN = (0x55, 0xFF, 0x55)
BORDER = (0, 0, 0)


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        sys.exit(f"{path}: {bits_per_pixel} bits per pixel, expected 32")
    start = header_size + colours * 12
    raw = data[start:start + bytes_per_line * height]
    if (byte_order == 0) != (sys.byteorder == "little"):
        swapped = bytearray(raw)
        swapped[0::4], swapped[1::4], swapped[2::4], swapped[3::4] = raw[3::4], raw[2::4], raw[1::4], raw[0::4]
        raw = bytes(swapped)
    words = memoryview(raw).cast("I")
    stride = bytes_per_line // 4

    def at(x, y):
        v = words[y * stride + x]
        return ((v >> 16) & 255, (v >> 8) & 255, v & 255)

    at.colours = lambda: {((v >> 16) & 255, (v >> 8) & 255, v & 255)
                          for y in range(height) for v in set(words[y * stride:y * stride + width])}
    return width, height, at


def read_png(path):
    """An 8-bit-or-less indexed PNG: (width, height, index rows, palette, chunks)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, chunks, idat = 8, {}, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        chunks[kind] = body
        if kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert colour_type == 3, f"{path}: not indexed"
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - 1] if i > 0 else 0
            up = previous[i]
            corner = previous[i - 1] if i > 0 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 255
        previous = line
        per_byte = 8 // depth
        indices = []
        for x in range(width):
            byte = line[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            indices.append((byte >> shift) & ((1 << depth) - 1))
        rows.append(indices)
    plte = chunks[b"PLTE"]
    palette = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
    return width, height, rows, palette, chunks


def compare(shot, snapshot, x0, y0, w, h):
    """The snapshot, scaled into the area, against the screenshot: the centre of
    every picture pixel must show its colour, and every window pixel must be a
    colour of the palette or the border's."""
    width, height, at = read_xwd(shot)
    sw, sh, rows, palette, _ = read_png(snapshot)
    wrong, first = 0, None
    for y in range(sh):
        for x in range(sw):
            sx = x0 + int((x + 0.5) * w / sw)
            sy = y0 + int((y + 0.5) * h / sh)
            if sx >= width or sy >= height:
                sys.exit(f"{shot}: {width}x{height} is too small for the area")
            expected = palette[rows[y][x]]
            if at(sx, sy) != expected:
                wrong += 1
                first = first or (x, y, sx, sy, at(sx, sy), expected)
    if wrong:
        sys.exit(f"{shot}: {wrong} picture pixels wrong, first {first}")
    # Sharp: nothing but the palette's colours and the border's, no blends.
    stray = at.colours() - set(palette) - {BORDER}
    if stray:
        sys.exit(f"{shot}: {len(stray)} colours outside the palette and the border, e.g. {min(stray)}")
    if not any(at(x0 + int((x + 0.5) * w / sw), y0 + int((y + 0.5) * h / sh)) == LIGHT_GREEN
               for y in range(sh) for x in range(sw) if palette[rows[y][x]] == LIGHT_GREEN):
        sys.exit(f"{shot}: no light green shown")
    # The border: black here, outside the area.
    for sx, sy in ((x0 // 2, height // 2), (x0 + w + (width - x0 - w) // 2, height // 2),
                   (width // 2, y0 // 2), (width // 2, y0 + h + (height - y0 - h) // 2)):
        if 0 <= sx < width and 0 <= sy < height and (sx < x0 or sx >= x0 + w or sy < y0 or sy >= y0 + h):
            if at(sx, sy) != BORDER:
                sys.exit(f"{shot}: border at {sx},{sy} is {at(sx, sy)}")


def light_green(shot):
    width, height, at = read_xwd(shot)
    found = any(at(x, y) == LIGHT_GREEN for y in range(0, height, 2) for x in range(0, width, 2))
    sys.exit(0 if found else 1)


def lit(shot):
    width, height, at = read_xwd(shot)
    found = any(at(x, y) != (0, 0, 0) for y in range(0, height // 2, 3) for x in range(0, width, 3))
    sys.exit(0 if found else 1)


def band_share(shot):
    """The share of lit pixels below the three lines of text at the top."""
    width, height, at = read_xwd(shot)
    rows = range(height // 4, height, 2)
    lit = sum(1 for y in rows for x in range(0, width, 2) if at(x, y) != BORDER)
    return lit / (len(rows) * len(range(0, width, 2)))


def points_drawn(shot):
    sys.exit(0 if band_share(shot) > 0 else f"{shot}: no point of the band shown")


def more_points(shot, earlier):
    now, then = band_share(shot), band_share(earlier)
    sys.exit(0 if now > then else f"{shot}: {now:.5f} of the picture lit, no more than {then:.5f} before")


def same_picture(a, b):
    wa, ha, rows_a, pal_a, chunks = read_png(a)
    wb, hb, rows_b, pal_b, _ = read_png(b)
    if (wa, ha) != (320, 200) or (wa, ha) != (wb, hb):
        sys.exit(f"{a}: {wa}x{ha}, expected 320x200 like {b}")
    if any(pal_a[p] != pal_b[q] for ra, rb in zip(rows_a, rows_b) for p, q in zip(ra, rb)):
        sys.exit(f"{a}: not the picture of {b}")
    phys = chunks.get(b"pHYs")
    if phys is None or struct.unpack(">II", phys[:8]) != (6, 5):
        sys.exit(f"{a}: pHYs {phys!r}, expected 6 across and 5 down")


def close_window(window_id):
    """WM_DELETE_WINDOW, as a window manager sends for the close button."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window_id
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    if not x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event)):
        sys.exit("XSendEvent failed")
    x11.XFlush(display)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "compare":
        compare(args[0], args[1], *map(int, args[2:6]))
    elif command == "light-green":
        light_green(args[0])
    elif command == "lit":
        lit(args[0])
    elif command == "points-drawn":
        points_drawn(args[0])
    elif command == "more-points":
        more_points(args[0], args[1])
    elif command == "same-picture":
        same_picture(args[0], args[1])
    elif command == "close":
        close_window(int(args[0]))
    else:
        sys.exit(f"unknown check {command}")
