#!/usr/bin/env bash
# Builds the Debian package in build-package/, installs it, and checks what was
# installed: a headless scripted run of /usr/bin/kaldren draws the expected
# figure, the manual page renders without warnings, the desktop entry is
# valid, and the icons are the program's own picture. Needs root (dpkg -i).
# The package is removed again at the end unless it was installed before.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
  echo "check-package.sh installs the package, so it needs root: sudo $0" >&2
  exit 1
fi
scripts/install-deps.sh package

dir=build-package
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKALDREN_TESTS=OFF -DKALDREN_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
rm -f "$dir"/kaldren_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/kaldren_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no single kaldren_*.deb" >&2; exit 1; }
deb=${debs[0]}
echo "built $deb"

work=$(mktemp -d)
was_installed=0
dpkg-query -W -f='${Status}' kaldren 2>/dev/null | grep -q 'install ok installed' && was_installed=1
cleanup() {
  rm -rf "$work"
  if [[ $was_installed -eq 0 ]] && dpkg-query -W kaldren >/dev/null 2>&1; then
    dpkg -r kaldren >/dev/null
  fi
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what" >&2
    failures=$((failures + 1))
  fi
}

# The control fields, including the dependencies dpkg-shlibdeps found.
control=$(dpkg-deb --field "$deb" Package Version Section Depends)
echo "$control"
has_field() { grep -Eq "$1" <<<"$control"; }
check "package name and version" has_field "^Package: kaldren$"
check "version from the project" has_field "^Version: $(sed -n 's/^project(kaldren VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)$"
check "section games" has_field "^Section: games$"
# The libraries' package names, less a "t64" suffix that later releases add.
for dep in console-data 'libsdl2-2\.0-0' libpng16-16 libgif7 libchafa0 libtermkey1 libc6; do
  check "depends on $dep" has_field "^Depends:.*(^|[ ,])$dep(t64)?( |,|$)"
done
# The C++ run-time is linked into the program and its modules (cmake/static_runtime.cmake).
for dep in 'libstdc\+\+6' libgcc-s1; do
  check "does not depend on $dep" bash -c '! grep -Eq "$1" <<<"$2"' _ "^Depends:.*(^|[ ,])$dep( |,|$)" "$control"
done

if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -f -y -q --no-install-recommends >>"$work/dpkg.log" 2>&1
fi
installed() { dpkg-query -W -f='${Status}' kaldren 2>/dev/null | grep -q 'install ok installed'; }
check "dpkg -i installs the package" installed || { cat "$work/dpkg.log" >&2; exit 1; }

# A new user's shell finds the installed program and its manual page.
check "kaldren on PATH is /usr/bin/kaldren" test "$(command -v kaldren)" = /usr/bin/kaldren
check "man kaldren finds the installed page" \
  test "$(man -w kaldren)" = /usr/share/man/man1/kaldren.1.gz

# The headless scripted run of the installed program.
run_status=0
(cd "$work" && printf '1428\r\n' |
  env -u KALDREN_FONT -u NO87 KALDREN_DISPLAY=none KALDREN_SNAPSHOT="$work/x.png" \
    /usr/bin/kaldren >/dev/null 2>"$work/run.err") || run_status=$?
check "installed kaldren exits 0 (stderr: $(cat "$work/run.err"))" test "$run_status" -eq 0

# The snapshot and the icons, decoded and compared pixel by pixel.
check "snapshot is the expected 320x200 figure and the icons are made from it" \
  python3 - "$work/x.png" "$dir/icons/snapshot.png" <<'PY'
import struct, sys, zlib

def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, chunks, idat = 8, {}, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IDAT":
            idat += body
        else:
            chunks.setdefault(kind, body)
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = max(1, channels * depth // 8)
    stride = (width * channels * depth + 7) // 8
    raw, rows, prev = zlib.decompress(idat), [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    if colour == 3:  # indexed: pixels become palette indices
        per = 8 // depth
        pixels = [[(r[x // per] >> (8 - depth * (1 + x % per))) & ((1 << depth) - 1)
                   for x in range(width)] for r in rows]
        plte = chunks[b"PLTE"]
        palette = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
        return width, height, pixels, palette
    if colour == 2 and depth == 8:
        pixels = [[tuple(r[3 * x:3 * x + 3]) for x in range(width)] for r in rows]
        return width, height, pixels, None
    sys.exit(f"{path}: unexpected PNG colour type {colour}, depth {depth}")

width, height, snap, palette = read_png(sys.argv[1])
if (width, height) != (320, 200):
    sys.exit(f"snapshot is {width}x{height}, not 320x200")
# The band for 1428 twists: 11,246 lit pixels in columns 80..239, rows 56..143,
# and the last point, (80, 69), in light green.
lit = sum(1 for y in range(56, 144) for x in range(80, 240) if snap[y][x] != 0)
if lit != 11246 or snap[69][80] != 10:
    sys.exit(f"unexpected figure: {lit} lit pixels, last point colour {snap[69][80]}")
if read_png(sys.argv[2])[2] != snap:
    sys.exit("the installed program's snapshot differs from the build's")
# Each icon pixel is the snapshot pixel under its centre, in the square
# columns 80..239, rows 33..166 (the crop in cmake/icons.cmake).
x0, y0, w, h = 80, 33, 160, 134
for size in (32, 64, 128):
    path = f"/usr/share/icons/hicolor/{size}x{size}/apps/kaldren.png"
    iw, ih, icon, _ = read_png(path)
    expected = [[palette[snap[y0 + (2 * y + 1) * h // (2 * size)][x0 + (2 * x + 1) * w // (2 * size)]]
                 for x in range(size)] for y in range(size)]
    if (iw, ih) != (size, size) or icon != expected:
        sys.exit(f"{path}: {iw}x{ih}, not the {size}x{size} nearest-neighbour picture of the band")
PY

# The manual page renders without warnings.
man --warnings -l /usr/share/man/man1/kaldren.1.gz >/dev/null 2>"$work/man.err" || true
check "man --warnings: no warnings ($(head -c 300 "$work/man.err"))" test ! -s "$work/man.err"
check "manual page has its sections" bash -c \
  "MANWIDTH=80 man -l /usr/share/man/man1/kaldren.1.gz 2>/dev/null | grep -q '^ENVIRONMENT'"

# The desktop entry.
entry=/usr/share/applications/kaldren.desktop
check "desktop-file-validate $entry" desktop-file-validate "$entry"
check "the entry starts the program in its window" \
  grep -qx 'Exec=env KALDREN_DISPLAY=window kaldren' "$entry"

if [[ $failures -ne 0 ]]; then
  echo "check-package: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package: all checks passed"
