"""Checks for xterm_test.sh: the xterm window's screenshot against the
program's snapshot, where the picture stands. Standard library only.

Usage: xterm_check.py picture SHOT.xwd SNAPSHOT.png X Y WIDTH HEIGHT COLUMNS ROWS LARGEST
(the window's text area on the screen, its size in cells, and the largest
sixel image xterm takes), or xterm_check.py same A.png B.png (the same screen)."""

import os
import sys

# A test run leaves nothing in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "window"))
from xvfb_check import fit_picture, read_png, read_xwd, shown_pixel  # noqa: E402

# Sixel colours are percentages: a palette colour comes back a little off.
TOLERANCE = 3


def fit_image(columns, rows, cell_w, cell_h, largest):
    """Where the program puts the picture: whole cells, the last row free,
    4:3 inside as large as the terminal and its largest image allow."""
    free_rows = rows - 1 if rows > 1 else rows
    cols, rws = min(columns, largest // cell_w), min(free_rows, largest // cell_h)
    _, _, pw, ph = fit_picture(cols * cell_w, rws * cell_h)
    icols, irows = -(-pw // cell_w), -(-ph // cell_h)
    column, row = (columns - icols) // 2, (free_rows - irows) // 2
    return (column * cell_w + (icols * cell_w - pw) // 2,
            row * cell_h + (irows * cell_h - ph) // 2, pw, ph)


def same(a, b):
    first, second = read_png(a), read_png(b)
    if first[:4] != second[:4]:
        sys.exit(f"{a} and {b} differ")


def picture(shot, snapshot, *numbers):
    x0, y0, w, h, columns, rows, largest = map(int, numbers)
    _, _, at = read_xwd(shot)
    width, height, index, palette, _ = read_png(snapshot)
    px, py, pw, ph = fit_image(columns, rows, w // columns, h // rows, largest)
    wrong = 0
    for y in range(ph):
        sy = shown_pixel(y, ph, height)
        for x in range(pw):
            want = palette[index[sy][shown_pixel(x, pw, width)]]
            got = at(x0 + px + x, y0 + py + y)
            if any(abs(g - c) > TOLERANCE for g, c in zip(got, want)):
                if wrong < 5 and os.environ.get("KALDREN_DEBUG"):
                    print(x, y, got, want)
                wrong += 1
    # Beside and under the picture, down to the last row: the border (black).
    cell_h = h // rows
    for y in range(h - cell_h):
        for x in range(w):
            if px <= x < px + pw and py <= y < py + ph:
                continue
            if any(c > TOLERANCE for c in at(x0 + x, y0 + y)):
                wrong += 1
    print(f"picture {pw}x{ph} at {px},{py} in cells of {w // columns}x{cell_h}: "
          f"{wrong} of {w * (h - cell_h)} pixels differ from the snapshot or the border")
    sys.exit(1 if wrong else 0)


if sys.argv[1] == "same":
    same(*sys.argv[2:4])
else:
    picture(*sys.argv[2:11])
