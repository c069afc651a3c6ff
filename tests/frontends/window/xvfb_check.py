"""Checks for xvfb_test.sh: reads xwd screenshots and the program's
PNGs, and closes a window as its close button would. Standard library only."""

import array
import ctypes
import struct
import sys
import zlib

LIGHT_GREEN = 0x55FF55
BORDER = 0x000000


class Shot:
    """An xwd screenshot as 0xRRGGBB values, row after row."""

    def __init__(self, path):
        data = open(path, "rb").read()
        fields = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
        if bits_per_pixel != 32:
            sys.exit(f"{path}: {bits_per_pixel} bits per pixel, expected 32")
        start = header_size + colours * 12
        raw = bytearray(data[start:start + bytes_per_line * self.height])
        little = byte_order == 0
        raw[3 if little else 0::4] = bytes(len(raw) // 4)  # the byte beyond the depth
        self.pixels = array.array("I", bytes(raw))
        if little != (sys.byteorder == "little"):
            self.pixels.byteswap()
        self.stride = bytes_per_line // 4
        self.path = path

    def at(self, x, y):
        return self.pixels[y * self.stride + x]

    def row(self, y):
        return self.pixels[y * self.stride:y * self.stride + self.width]

    def colours(self):
        return set().union(*(set(self.row(y)) for y in range(self.height)))


def rgb(value):
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255)


def read_xwd(path):
    """An xwd screenshot as (width, height, at), at(x, y) giving (r, g, b)."""
    shot = Shot(path)
    return shot.width, shot.height, lambda x, y: rgb(shot.at(x, y))


HIGH_NIBBLES = bytes(b >> 4 for b in range(256))
LOW_NIBBLES = bytes(b & 15 for b in range(256))


def png_lines(path):
    """An 8-bit-or-less PNG's header fields, chunks and unfiltered lines."""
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
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    assert depth <= 8, f"{path}: {depth} bits a sample"
    step = max(1, channels * depth // 8)  # the byte that filters look back to
    raw = zlib.decompress(idat)
    stride = (width * channels * depth + 7) // 8
    lines, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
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
        lines.append(line)
    return width, height, depth, colour_type, chunks, lines


def read_png(path):
    """An 8-bit-or-less indexed PNG: (width, height, index rows, palette, chunks)."""
    width, height, depth, colour_type, chunks, lines = png_lines(path)
    assert colour_type == 3, f"{path}: not indexed"
    rows = []
    for line in lines:
        if depth == 4:
            indices = bytearray(2 * len(line))
            indices[0::2], indices[1::2] = line.translate(HIGH_NIBBLES), line.translate(LOW_NIBBLES)
            rows.append(indices[:width])
            continue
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


def read_rgb_png(path):
    """An 8-bit RGB PNG, as the icons are: (width, height, 0xRRGGBB values row after row)."""
    width, height, depth, colour_type, _, lines = png_lines(path)
    assert (depth, colour_type) == (8, 2), f"{path}: not 8-bit RGB"
    return width, height, [l[i] << 16 | l[i + 1] << 8 | l[i + 2] for l in lines for i in range(0, 3 * width, 3)]


def shown_pixel(offset, area_size, picture_size):
    """The picture pixel under a device pixel's centre (frontends/picture_fit.h)."""
    return (2 * offset + 1) * picture_size // (2 * area_size) if 0 <= offset < area_size else -1


def fit_picture(width, height, scale="fill", picture_width=320, pixel=(1, 1)):
    """Where the picture stands in an area (frontends/picture_fit.h): (x, y, width, height)."""
    width, height = max(0, min(width, 2**31 - 1)), max(0, min(height, 2**31 - 1))
    if not width or not height:
        return 0, 0, 0, 0
    across, down = 3 * max(1, min(pixel[0], 65535)), 4 * max(1, min(pixel[1], 65535))
    nearest = lambda n, d: (2 * n + d) // (2 * d)  # noqa: E731

    def centred(w, h):
        w, h = max(1, min(w, width)), max(1, min(h, height))
        return (width - w) // 2, (height - h) // 2, w, h

    if scale == "integer":
        columns = max(1, min(picture_width, 65535))
        multiple = min(width // columns, (down * (2 * height + 1) - 1) // (2 * columns * across))
        if multiple >= 1:
            return centred(multiple * columns, nearest(multiple * columns * across, down))
    if width * across <= height * down:
        return centred(width, nearest(width * across, down))
    return centred(nearest(height * down, across), height)


def table(path):
    """The rule above against tests/frontends/picture_fit_table.txt, as the C++ and the page are."""
    wrong = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        words = line.split("#")[0].split()
        if not words:
            continue
        given, wanted = words[1:words.index("=")], words[words.index("=") + 1:]
        if words[0] == "fit":
            w, h, scale, pw, cw, ch = given
            got = fit_picture(int(w), int(h), scale, int(pw), (int(cw), int(ch)))
            if list(got) != [int(v) for v in wanted]:
                wrong.append(f"line {number}: {got}")
        else:
            for pair in wanted:
                offset, pixel = map(int, pair.split(":"))
                if shown_pixel(offset, int(given[0]), int(given[1])) != pixel:
                    wrong.append(f"line {number}: offset {offset}")
    if wrong:
        sys.exit(f"{path}: " + "; ".join(wrong))


def compare(path, snapshot, x0, y0, w, h, whole=False):
    """The snapshot in the area against the screenshot: every window pixel of
    the area shows the picture pixel under its centre, every window pixel is a
    colour of the palette or the border's; whole: every column is the same
    whole number of window pixels wide."""
    shot = Shot(path)
    sw, sh, rows, palette, _ = read_png(snapshot)
    if whole and w % sw:
        sys.exit(f"{path}: the area is {w} wide, not a whole multiple of {sw}")
    if x0 + w > shot.width or y0 + h > shot.height:
        sys.exit(f"{path}: {shot.width}x{shot.height} is too small for the area")
    colours = [r << 16 | g << 8 | b for r, g, b in palette]
    columns = [shown_pixel(x, w, sw) for x in range(w)]
    expected = [array.array("I", (colours[row[c]] for c in columns)) for row in rows]
    wrong, first, green = 0, None, False
    for y in range(h):
        want = expected[shown_pixel(y, h, sh)]
        shown = shot.row(y0 + y)[x0:x0 + w]
        if shown != want:
            bad = [x for x in range(w) if shown[x] != want[x]]
            wrong += len(bad)
            first = first or (bad[0], y, rgb(shown[bad[0]]), rgb(want[bad[0]]))
        green = green or LIGHT_GREEN in want
    if wrong:
        sys.exit(f"{path}: {wrong} window pixels wrong, first (x, y, shown, wanted) {first}")
    if not green:
        sys.exit(f"{path}: no light green shown")
    # Sharp: nothing but the palette's colours and the border's, no blends.
    stray = shot.colours() - set(colours) - {BORDER}
    if stray:
        sys.exit(f"{path}: {len(stray)} colours outside the palette and the border, e.g. {rgb(min(stray))}")
    # The border: black here, all around the area.
    for y in range(shot.height):
        row = shot.row(y)
        outside = row if not y0 <= y < y0 + h else row[:x0] + row[x0 + w:]
        if outside.count(BORDER) != len(outside):
            x = next(x for x in range(shot.width) if row[x] != BORDER and not (y0 <= y < y0 + h and x0 <= x < x0 + w))
            sys.exit(f"{path}: border at {x},{y} is {rgb(row[x])}")


def light_green(path):
    shot = Shot(path)
    sys.exit(0 if any(LIGHT_GREEN in shot.row(y) for y in range(shot.height)) else 1)


def lit(path):
    shot = Shot(path)
    top = shot.height // 2
    sys.exit(0 if any(shot.row(y).count(BORDER) != shot.width for y in range(top)) else 1)


def band_share(path):
    """The share of lit pixels below the three lines of text at the top."""
    shot = Shot(path)
    rows = range(shot.height // 4, shot.height)
    lit = sum(shot.width - shot.row(y).count(BORDER) for y in rows)
    return lit / (len(rows) * shot.width)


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


def x11_library():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                       ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    return x11, display


def window_icon(window_id, png):
    """The window's _NET_WM_ICON is one 64x64 image: the built icon's pixels, opaque."""
    x11, display = x11_library()
    kind, format_, count, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(),
                                         ctypes.c_ulong(), ctypes.c_void_p())
    atom = x11.XInternAtom(display, b"_NET_WM_ICON", 0)
    status = x11.XGetWindowProperty(display, window_id, atom, 0, 1 << 20, 0, 6, ctypes.byref(kind),
                                    ctypes.byref(format_), ctypes.byref(count), ctypes.byref(after),
                                    ctypes.byref(data))
    # 32-bit items come as C longs.
    values = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[:count.value]) if data else []
    if data:
        x11.XFree(data)
    x11.XCloseDisplay(display)
    if status != 0 or format_.value != 32 or len(values) < 2:
        sys.exit("no _NET_WM_ICON on the window")
    width, height, pixels = values[0], values[1], [v & 0xFFFFFFFF for v in values[2:]]
    if (width, height, len(pixels)) != (64, 64, 64 * 64):
        sys.exit(f"the icon is {width}x{height} with {len(pixels)} pixels, expected one of 64x64")
    if any(p >> 24 != 0xFF for p in pixels):
        sys.exit("the icon is not opaque")
    if len(set(pixels)) < 3:
        sys.exit(f"the icon has only the colours {sorted(set(pixels))}")
    if png:
        pw, ph, expected = read_rgb_png(png)
        if (pw, ph) != (64, 64) or [p & 0xFFFFFF for p in pixels] != expected:
            sys.exit(f"the icon is not the pixels of {png}")


def pointer(wanted):
    """The pointer's shape where it stands: all see-through when hidden."""
    x11, display = x11_library()
    xfixes = ctypes.CDLL("libXfixes.so.3")

    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

    xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not xfixes.XFixesQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("the X server has no XFIXES")
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("no pointer image")
    size = image.contents.width * image.contents.height
    hidden = all(image.contents.pixels[i] >> 24 == 0 for i in range(size))
    x11.XFree(image)
    x11.XCloseDisplay(display)
    if hidden != (wanted == "hidden"):
        sys.exit(f"the pointer is {'hidden' if hidden else 'shown'}, expected {wanted}")


def close_window(window_id):
    """WM_DELETE_WINDOW, as a window manager sends for the close button."""
    x11, display = x11_library()

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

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
        compare(args[0], args[1], *map(int, args[2:6]), whole=args[6:7] == ["whole"])
    elif command == "table":
        table(args[0])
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
    elif command == "icon":
        window_icon(int(args[0]), args[1] if len(args) > 1 else "")
    elif command == "pointer":
        pointer(args[0])
    else:
        sys.exit(f"unknown check {command}")
