#!/usr/bin/env bash
# kaldren.exe's window under wine on Xvfb, beside the native window: 1428
# typed with xdotool, a key at the closing prompt, exit status 0, and the
# snapshot the same pixels as the native window's.
#
#   tests/windows/wine_window.sh NATIVE/kaldren UNPACKED/kaldren.exe [...]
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

# Ends a run that waits for a key: one key now and then until it has gone.
keys_until_gone() {
  local i
  for ((i = 0; i < 40; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    xdotool key space
    sleep 0.25
  done
  fail "$1: still running"
}
typed_number() {
  xdotool type --delay 30 1428
  xdotool key Return
  eventually 30 looks light-green || fail "$1: no closing prompt"
  keys_until_gone "$1"
}
window_break() {
  xdotool key ctrl+Pause
  keys_until_gone "$1"
}
# Ctrl-C typed in the console wine made for the terminal it runs in.
console_break() {
  printf '\003' >&3
  # The break comes through wine's console, not the window's queue: a key sent
  # before it has arrived would be typed at the prompt.
  sleep 2
  keys_until_gone "$1"
}

# run NAME ANSWER PROGRAM...: the window run to its end, answered by ANSWER,
# its snapshot NAME.png; standard input from $input (/dev/null).
run() {
  local name=$1 answer=$2
  shift 2
  # Character devices count as the console: keys come from the window, text goes to it.
  env KALDREN_DISPLAY=window KALDREN_SNAPSHOT="$work/$name.png" timeout -k 5 90 "$@" \
    <"${input:-/dev/null}" >/dev/null 2>"$work/$name.err" &
  pid=$!
  eventually 40 found_window || fail "$name: no window appeared; said: $(cat "$work/$name.err")"
  xdotool windowfocus "$window"
  eventually 20 looks lit || fail "$name: no prompt shown"
  xdotool windowfocus "$window"
  "$answer" "$name"
  local status=0
  wait "$pid" || status=$?
  pid=
  [[ $status == 0 ]] || fail "$name: exit status $status, said: $(cat "$work/$name.err")"
  eventually 10 bash -c "! xdotool search --onlyvisible --name '^KALDREN\$' >/dev/null" ||
    fail "$name: the window stayed"
}
same_as_native() {
  local why
  why=$(python3 "$check" same-picture "$work/$1.png" "$work/$2.png" 2>&1) ||
    fail "$1: the snapshot differs from the native window's: $why"
  grep -q . "$work/$1.err" && fail "$1 said: $(cat "$work/$1.err")"
  return 0
}
wine=(env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine "$exe")

run native typed_number "$native"
run wine typed_number "${wine[@]}"
same_as_native wine native
run native-break window_break "$native"
# The console is a terminal of its own (script's), fed through a FIFO held open here.
# exec: a shell left waiting in the terminal would itself be ended by the Ctrl-C
# (dash, where SHELL is unset, does not replace itself with the command).
mkfifo "$work/console"
exec 3<>"$work/console"
input=$work/console run wine-break console_break script -qfec "exec $(printf '%q ' "${wine[@]}")" /dev/null
exec 3>&-
same_as_native wine-break native-break
echo "wine window: 1428 typed and Ctrl-C in its console, the same pictures as the native window's"
