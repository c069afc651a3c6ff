#!/usr/bin/env bash
# kaldren.exe's window under wine on Xvfb, beside the native window: 1428
# typed with xdotool, a key at the closing prompt, exit status 0, and the
# snapshot the same pixels as the native window's.
#
#   tests/windows/wine_window.sh NATIVE/kaldren UNPACKED/kaldren.exe
#
# WINEPREFIX names a prefix already made. Needs xvfb-run (xvfb, xauth),
# xdotool, xwd (x11-apps) and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$(realpath "$1")
exe=$(realpath "$2")
check=$here/../frontends/window/xvfb_check.py
: "${WINEPREFIX:?set WINEPREFIX to a prefix already made}"

if [[ -z ${KALDREN_XVFB_INSIDE:-} ]]; then
  KALDREN_XVFB_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() {
  echo "wine window: $*" >&2
  exit 1
}
# Retries a command every 50 ms for up to $1 seconds.
eventually() {
  local until=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@" 2>/dev/null; do
    ((${EPOCHREALTIME/./} < until)) || return 1
    sleep 0.05
  done
}
window=
found_window() { window=$(xdotool search --onlyvisible --name '^KALDREN$' | head -1) && [[ -n $window ]]; }
looks() { xwd -silent -id "$window" >"$work/shot.xwd" && python3 "$check" "$1" "$work/shot.xwd"; }

# run NAME PROGRAM...: the window run to its end, its snapshot NAME.png.
run() {
  local name=$1
  shift
  # Character devices count as the console: keys come from the window, text goes to it.
  env KALDREN_DISPLAY=window KALDREN_SNAPSHOT="$work/$name.png" timeout -k 5 90 "$@" \
    </dev/null >/dev/null 2>"$work/$name.err" &
  pid=$!
  eventually 40 found_window || fail "$name: no window appeared; said: $(cat "$work/$name.err")"
  xdotool windowfocus "$window"
  eventually 20 looks lit || fail "$name: no prompt shown"
  xdotool windowfocus "$window"
  xdotool type --delay 30 1428
  xdotool key Return
  eventually 30 looks light-green || fail "$name: no closing prompt"
  xdotool key space
  local status=0
  wait "$pid" || status=$?
  pid=
  [[ $status == 0 ]] || fail "$name: exit status $status, said: $(cat "$work/$name.err")"
  eventually 10 bash -c "! xdotool search --onlyvisible --name '^KALDREN\$' >/dev/null" ||
    fail "$name: the window stayed"
}

run native "$native"
run wine env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine "$exe"
why=$(python3 "$check" same-picture "$work/wine.png" "$work/native.png" 2>&1) ||
  fail "the snapshot differs from the native window's: $why"
grep -q . "$work/wine.err" && fail "said: $(cat "$work/wine.err")"
echo "wine window: 1428 typed, the same picture as the native window's"
