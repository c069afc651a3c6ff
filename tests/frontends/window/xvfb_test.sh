#!/usr/bin/env bash
# The built program in a real X11 window under Xvfb, driven as a user would:
# the window opens at 960x720 with the prompt, typing 1428 and Enter draws the
# figure (checked against the headless run's snapshot, scaled), PrintScreen
# saves the PNG, resizing and Alt-Enter keep 4:3, any key ends with exit 0;
# the close button also ends with 0; no display is one line and non-zero.
#
#   tests/frontends/window/xvfb_test.sh [path/to/kaldren]
#
# Needs xvfb-run (xvfb, xauth), xdotool, xwd (x11-apps) and python3; exits 77
# (skipped) when one is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kaldren=$(realpath "${1:-$here/../../build/kaldren}")
check="$here/xvfb_check.py"

for tool in xvfb-run xdotool xwd python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing" >&2
    exit 77
  fi
done

if [[ "${KALDREN_XVFB_INSIDE:-}" != 1 ]]; then
  # No display reachable: one line naming SDL's reason, and a non-zero status.
  status=0
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY KALDREN_DISPLAY=window "$kaldren" </dev/null 2>&1 >/dev/null) ||
    status=$?
  if [[ $status == 0 || $(printf '%s\n' "$err" | wc -l) != 1 || $err != "kaldren: cannot open a window: "* ]]; then
    echo "FAIL: without a display: status $status, said: $err" >&2
    exit 1
  fi
  KALDREN_XVFB_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$kaldren"
fi

work=$(mktemp -d)
pid=
wm=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  [[ -n $wm ]] && kill "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Retries a command every tenth of a second for up to $1 seconds.
eventually() {
  local seconds=$1
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

shot() { xwd -silent -id "$wid" >"$work/shot.xwd"; }
shows() { shot && python3 "$check" compare "$work/shot.xwd" "$work/expected.png" "$@" 2>"$work/why"; }
geometry_is() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [[ $WIDTH == "$1" && $HEIGHT == "$2" ]]
}
ends_with() {
  local status=0
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$1: still running"
  wait "$pid" || status=$?
  pid=
  [[ $status == 0 ]] || fail "$1: exit status $status"
}
start() {
  # Character devices count as the console: keys come from the window.
  KALDREN_DISPLAY=window "$kaldren" </dev/null >/dev/null 2>"$work/stderr" &
  pid=$!
  wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^KALDREN$' | head -1) ||
    fail "no window appeared"
}

# Full screen is the window manager's to grant: with none, Alt-Enter goes unchecked.
# Its stock key bindings take PrintScreen for themselves: start it with none.
if command -v openbox >/dev/null; then
  printf '%s\n' '<?xml version="1.0"?>' \
    '<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard/><mouse/></openbox_config>' \
    >"$work/openbox.xml"
  openbox --sm-disable --config-file "$work/openbox.xml" >/dev/null 2>&1 &
  wm=$!
  eventually 10 xdotool get_num_desktops >/dev/null 2>&1 || fail "openbox did not start"
fi

# What the screen must show at the end: the same run, headless.
printf '1428\r\n' | KALDREN_DISPLAY=none KALDREN_SNAPSHOT="$work/expected.png" "$kaldren" >/dev/null ||
  fail "the headless run failed"

start
geometry_is 960 720 || fail "the window is not 960x720"
eventually 5 bash -c "xwd -silent -id $wid >'$work/prompt.xwd' && python3 '$check' lit '$work/prompt.xwd'" ||
  fail "no prompt shown"
if [[ -n $wm ]]; then xdotool windowactivate --sync "$wid"; else xdotool windowfocus "$wid"; fi
xdotool type --delay 20 1428
xdotool key Return
eventually 30 shows 0 0 960 720 || fail "the figure and closing prompt: $(cat "$work/why")"

xdotool key Print
eventually 5 compgen -G 'kaldren-????????-??????.png' >/dev/null || fail "PrintScreen saved nothing"
saved=$(compgen -G 'kaldren-????????-??????.png' | head -1)
python3 "$check" same-picture "$saved" "$work/expected.png" || fail "the saved $saved"
[[ $(xdotool getwindowname "$wid") == *"saved $saved"* ]] || fail "the title does not name $saved"
eventually 5 bash -c "[[ \$(xdotool getwindowname $wid) == KALDREN ]]" || fail "the title stays changed"

xdotool windowsize "$wid" 1200 720
eventually 5 shows 120 0 960 720 || fail "after resizing to 1200x720: $(cat "$work/why")"
xdotool windowsize "$wid" 960 900
eventually 5 shows 0 90 960 720 || fail "after resizing to 960x900: $(cat "$work/why")"

if [[ -n $wm ]]; then
  xdotool key alt+Return
  eventually 5 geometry_is 1280 1024 || fail "Alt-Enter gave no full screen"
  eventually 5 shows 0 32 1280 960 || fail "full screen: $(cat "$work/why")"
  xdotool key alt+Return
  eventually 5 geometry_is 960 900 || fail "Alt-Enter again did not restore the window"
else
  echo "not checked: Alt-Enter (install openbox for a window manager)" >&2
fi

xdotool key space
ends_with "a key at the closing prompt"
[[ ! -s $work/stderr ]] || fail "said: $(cat "$work/stderr")"

# The close button, SIGTERM and SIGHUP, at the first prompt and at the closing one.
for way in close TERM HUP; do
  for when in first closing; do
    start
    eventually 5 bash -c "xwd -silent -id $wid >'$work/prompt.xwd' && python3 '$check' lit '$work/prompt.xwd'" ||
      fail "no prompt shown"
    if [[ $when == closing ]]; then
      if [[ -n $wm ]]; then xdotool windowactivate --sync "$wid"; else xdotool windowfocus "$wid"; fi
      xdotool type --delay 20 1428
      xdotool key Return
      eventually 30 bash -c "xwd -silent -id $wid >'$work/end.xwd' && python3 '$check' light-green '$work/end.xwd'" ||
        fail "no closing prompt"
    fi
    if [[ $way == close ]]; then python3 "$check" close "$wid"; else kill -s "$way" "$pid"; fi
    ends_with "$way at the $when prompt"
    [[ ! -s $work/stderr ]] || fail "$way at the $when prompt said: $(cat "$work/stderr")"
  done
done

echo "window under Xvfb: all checks passed"
