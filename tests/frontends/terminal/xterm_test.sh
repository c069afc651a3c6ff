#!/usr/bin/env bash
# The built program in a real sixel terminal: xterm -ti vt340 under Xvfb,
# with TERM=xterm, so that only the terminal's answers can tell it draws
# sixel. 1428 is typed, the window's screenshot is compared pixel for pixel
# with the program's snapshot where the picture stands (the border around
# it), and a key ends it; in a usual and in a very large window.
#
# Usage: xterm_test.sh PATH/TO/kaldren
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kaldren=$(realpath "${1:?usage: $0 PATH/TO/kaldren}")
for tool in xvfb-run xterm xdotool xwd xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing" >&2; exit 77; }
done
if [[ "${KALDREN_XTERM_INSIDE:-}" != 1 ]]; then
  KALDREN_XTERM_INSIDE=1 exec xvfb-run -a -s "-screen 0 1300x1024x24" "$0" "$kaldren"
fi

work=$(mktemp -d)
xterm=
trap 'kill "$xterm" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
eventually() {
  for ((i = 0; i < 100; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# One run in an xterm of columns x rows cells.
run_in_xterm() {
  local columns=$1 rows=$2
  rm -f "$work"/*
  xterm -ti vt340 -geometry ${columns}x${rows}+0+0 -bw 0 -xrm 'XTerm*internalBorder: 0' -xrm 'XTerm*borderWidth: 0' -title kaldren-test \
    -e env KALDREN_DISPLAY=terminal KALDREN_SNAPSHOT="$work/snapshot.png" TERM=xterm \
    sh -c "\"$kaldren\"; echo \$? >\"$work/status\"" 2>/dev/null &
  xterm=$!
  eventually xwininfo -name kaldren-test >/dev/null 2>&1 || fail "no xterm window"
  read -r x y w h < <(xwininfo -name kaldren-test |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
         /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  sleep 1  # the program's questions answered, its first picture drawn
  xdotool mousemove $((x + 10)) $((y + 10))  # the pointer gives the focus
  xdotool type --delay 20 1428
  xdotool key Return
  # The closing prompt is up once the figure is done: then the program waits,
  # and its last picture must stand on the screen as its snapshot will.
  shot() {
    xwd -root -silent >"$work/shot.xwd"
    # xterm's largest sixel image, as it answers XTSMGRAPHICS by default.
    python3 "$here/xterm_check.py" picture "$work/shot.xwd" "$work/reference.png" "$x" "$y" "$w" "$h" \
      "$columns" "$rows" 1000
  }
  # The program's snapshot comes at its end: a headless run of the same keys
  # gives the same screen now.
  printf '1428\rx' | KALDREN_DISPLAY=none KALDREN_SNAPSHOT="$work/reference.png" "$kaldren" \
    >/dev/null 2>&1 || fail "the headless run failed"
  for ((i = 0; i < 30; i++)); do
    shot >"$work/check" && break
    sleep 0.5
  done
  cat "$work/check"
  grep -q " 0 of " "$work/check" || fail "the picture differs from the snapshot"
  xdotool type x
  eventually test -s "$work/status" || fail "the program did not end"
  [[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status")"
  # The program's own snapshot is that screen.
  python3 "$here/xterm_check.py" same "$work/snapshot.png" "$work/reference.png" ||
    fail "the program's snapshot differs from the headless one"
}

# The usual size, and one so large that xterm's largest image (1000x1000
# unless configured) bounds the picture.
run_in_xterm 80 24
run_in_xterm 210 76
echo PASSED
