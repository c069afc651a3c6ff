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
# -noreset: the server would otherwise reset each time its last client
# leaves, as each run's xterm does, and on a busy machine the next xterm then
# now and then could not open the display.
if [[ "${KALDREN_XTERM_INSIDE:-}" != 1 ]]; then
  # The check's own fit and sampling rule, held to the table the program is.
  python3 "$here/../window/xvfb_check.py" table "$here/../picture_fit_table.txt" || exit 1
  KALDREN_XTERM_INSIDE=1 exec xvfb-run -a -s "-screen 0 1300x1024x24 -noreset" "$0" "$kaldren"
fi

work=$(mktemp -d)
xterm=
trap 'kill "$xterm" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Up to 30 s: CI machines can be slow and busy with other tests.
eventually() {
  local i
  for ((i = 0; i < 300; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

in_raw_mode() {
  [[ -s "$work/tty" ]] && stty -F "$(cat "$work/tty")" -a 2>/dev/null | grep -qw -- -icanon
}

# One run in an xterm of columns x rows cells.
run_in_xterm() {
  local columns=$1 rows=$2
  # Each run its own window name, so that the last run's window, still
  # closing, is never taken for this one's.
  local title=kaldren-test-${columns}x${rows}
  rm -f "$work"/*
  xterm -ti vt340 -geometry ${columns}x${rows}+0+0 -bw 0 -xrm 'XTerm*internalBorder: 0' -xrm 'XTerm*borderWidth: 0' -title "$title" \
    -e env KALDREN_DISPLAY=terminal KALDREN_SNAPSHOT="$work/snapshot.png" TERM=xterm \
    sh -c "tty >\"$work/tty\"; \"$kaldren\"; echo \$? >\"$work/status\"" 2>"$work/xterm.log" &
  xterm=$!
  eventually xwininfo -name "$title" >/dev/null 2>&1 ||
    fail "no xterm window; xterm said: $(cat "$work/xterm.log")"
  read -r x y w h < <(xwininfo -name "$title" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
         /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  # Keys typed before the program has its terminal in raw mode would be read
  # as a line (Return as LF): wait for raw mode, then for the questions to be
  # answered and the first picture drawn.
  eventually in_raw_mode || fail "the program never took its terminal"
  sleep 0.5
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
  wait "$xterm" || true
  xterm=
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
