#!/usr/bin/env bash
# The built program in a real X11 window under Xvfb, driven as a user would:
# on 800x600, 640x480 and 1920x1080 screens it opens at 640x480, 320x240 and
# 960x720, centred and whole on the screen, its frame included; on 1280x1024
# it opens at 960x720 with the prompt and the built icon, cannot be made
# smaller than 320x240, a middle click pastes the primary selection as the
# number and the figure is drawn (checked against the headless run's
# snapshot, scaled, with no colour outside the palette and the border),
# PrintScreen and F12 save the PNG, Alt-R records a GIF until pressed again
# or until the window is closed (its last frame the screen then, held to the
# headless snapshot by last_frame_check; the title saying so), resizing (odd
# sizes too) and Alt-Enter keep 4:3 and sharp pixels (every window pixel the
# picture pixel under its centre), KALDREN_SCALE=integer keeps every column
# the same whole number of pixels wide, full screen hides the mouse pointer, the bell is
# silent without sound, any key ends with exit 0; Shift+Insert and
# Ctrl+Shift+V paste the clipboard; the close button, SIGTERM and SIGHUP also
# end with 0, at either prompt and while the band is drawn at KALDREN_SPEED,
# which shows it growing and keeps the window answering; no display is one
# line and non-zero.
#
#   tests/frontends/window/xvfb_test.sh [path/to/kaldren [path/to/icons/64x64/kaldren.png
#                                        [path/to/last_frame_check]]]
#
# Without the icon's PNG the window's icon is only checked to be 64x64; the
# GIF checker is looked for beside the program when not given.
#
# Needs xvfb-run (xvfb, xauth), xdotool, xwd (x11-apps), xwininfo and xprop
# (x11-utils), xclip and python3; exits 77 (skipped) when one is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kaldren=$(realpath "${1:-$here/../../build/kaldren}")
icon=${2:+$(realpath "$2")}
frames_check=$(realpath "${3:-$(dirname "$kaldren")/last_frame_check}")
check="$here/xvfb_check.py"

for tool in xvfb-run xdotool xwd xwininfo xprop xclip python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing" >&2
    exit 77
  fi
done

if [[ -z "${KALDREN_XVFB_INSIDE:-}" ]]; then
  # The checks' own sampling rule, held to the table the program is.
  python3 "$check" table "$here/../picture_fit_table.txt" || exit 1
  # No display reachable: one line naming SDL's reason, and a non-zero status.
  status=0
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY KALDREN_DISPLAY=window "$kaldren" </dev/null 2>&1 >/dev/null) ||
    status=$?
  if [[ $status == 0 || $(printf '%s\n' "$err" | wc -l) != 1 || $err != "kaldren: cannot open a window: "* ]]; then
    echo "FAIL: without a display: status $status, said: $err" >&2
    exit 1
  fi
  # Where it opens: a screen of its own for each size.
  for placed in "800x600 640 480" "640x480 320 240" "1920x1080 960 720"; do
    read -r screen width height <<<"$placed"
    KALDREN_XVFB_INSIDE=placement KALDREN_XVFB_SCREEN=$screen KALDREN_XVFB_SIZE="$width $height" \
      xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$kaldren" "$icon" "$frames_check"
  done
  KALDREN_XVFB_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$kaldren" "$icon" "$frames_check"
fi

# The interpreter itself, not a version manager's wrapper: it runs for every check.
python=$(python3 -c 'import sys; print(sys.executable)')
work=$(mktemp -d)
declare -A pid wid
wm=
selection=
cleanup() {
  for name in "${!pid[@]}"; do kill "${pid[$name]}" 2>/dev/null || true; done
  [[ -n $selection ]] && kill "$selection" 2>/dev/null || true
  [[ -n $wm ]] && kill "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Retries a command every 20 ms for up to $1 seconds.
eventually() {
  local until=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@"; do
    ((${EPOCHREALTIME/./} < until)) || return 1
    sleep 0.02
  done
}

# Runs named NAME: each its own window, its standard error kept apart.
start() {
  local name=$1
  shift
  # Character devices count as the console: keys come from the window.
  env KALDREN_DISPLAY=window "$@" "$kaldren" </dev/null >/dev/null 2>"$work/$name.err" &
  pid[$name]=$!
}
found_window() {
  local found
  found=$(xdotool search --all --onlyvisible --pid "${pid[$1]}" --name '^KALDREN$' 2>/dev/null | head -1)
  [[ -n $found ]] && wid[$1]=$found
}
window_of() { eventually 10 found_window "$1" || fail "$1: no window appeared"; }
focus() {
  if [[ -n $wm ]]; then
    xdotool windowactivate --sync "${wid[$1]}"
  else
    xdotool windowraise "${wid[$1]}" windowfocus --sync "${wid[$1]}"
  fi
}
shot() { xwd -silent -id "${wid[$1]}" >"$work/$1.xwd"; }
# NAME CHECK [ARGS]: a screenshot of NAME's window passes the check.
looks() {
  local name=$1 what=$2
  shift 2
  shot "$name" && "$python" "$check" "$what" "$work/$name.xwd" "$@" 2>"$work/why"
}
shows() { looks "$1" compare "$work/expected.png" "${@:2}"; }
geometry_is() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "${wid[$1]}")"
  [[ $WIDTH == "$2" && $HEIGHT == "$3" ]]
}
# NAME WIDTH HEIGHT SCREEN-WIDTH SCREEN-HEIGHT: the window's inside is
# WIDTHxHEIGHT and its frame lies whole on the screen, centred.
# (xdotool counts the frame's offset twice in a window's position: xwininfo's is right.)
placed_well() {
  local x y w h left=0 right=0 top=0 bottom=0 extents
  read -r x y w h < <(xwininfo -id "${wid[$1]}" | awk '/Absolute upper-left X/ {x = $NF}
    /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}')
  extents=$(xprop -id "${wid[$1]}" _NET_FRAME_EXTENTS 2>/dev/null)
  if [[ $extents == *=* ]]; then IFS=', ' read -r left right top bottom <<<"${extents#*= }"; fi
  local fx=$((x - left)) fy=$((y - top)) fw=$((w + left + right)) fh=$((h + top + bottom))
  echo "${w}x${h} at $x,$y, frame ${fw}x${fh} at $fx,$fy" >"$work/why"
  ((w == $2 && h == $3 && fx >= 0 && fy >= 0 && fx + fw <= $4 && fy + fh <= $5)) &&
    (((fx - ($4 - fx - fw)) ** 2 <= 1 && (fy - ($5 - fy - fh)) ** 2 <= 1))
}
has_icon() { "$python" "$check" icon "${wid[$1]}" ${icon:+"$icon"} 2>"$work/why"; }
pointer_is() { "$python" "$check" pointer "$1" 2>"$work/why"; }
resized() {
  xdotool windowsize "${wid[$1]}" "$2" "$3"
  eventually 5 geometry_is "$1" "$2" "$3" || fail "the window did not become $2x$3"
}
# NAME WHY: the run ends by itself with status 0 and nothing on standard error.
ends() {
  local status=0
  for ((i = 0; i < 500; i++)); do
    kill -0 "${pid[$1]}" 2>/dev/null || break
    sleep 0.02
  done
  kill -0 "${pid[$1]}" 2>/dev/null && fail "$2: still running"
  wait "${pid[$1]}" || status=$?
  unset "pid[$1]"
  [[ $status == 0 ]] || fail "$2: exit status $status, said: $(cat "$work/$1.err")"
  [[ ! -s $work/$1.err ]] || fail "$2 said: $(cat "$work/$1.err")"
}
enter_number() {
  focus "$1"
  xdotool type --delay 20 1428
  xdotool key Return
}
# The saved screenshot: the figure as the headless run has it, named in the title.
saved_one() {
  eventually 5 compgen -G 'kaldren-????????-??????.png' >/dev/null || fail "$1 saved nothing"
  local saved
  saved=$(compgen -G 'kaldren-????????-??????.png' | head -1)
  "$python" "$check" same-picture "$saved" "$work/expected.png" || fail "$1: the saved $saved"
  [[ $(xdotool getwindowname "${wid[main]}") == *"saved $saved"* ]] || fail "$1: the title does not name $saved"
  rm "$saved"
}
title_is() { [[ $(xdotool getwindowname "${wid[$1]}") == "$2" ]]; }
# NAME WHY: the one recording saved, its last frame the headless run's screen;
# unless NAME is -, not that screen alone (the prompt was recorded too) and
# named in NAME's title. Then it is removed.
recorded_one() {
  eventually 5 compgen -G 'kaldren-????????-??????.gif' >/dev/null || fail "$2 saved no GIF"
  local saved frames
  saved=$(compgen -G 'kaldren-????????-??????.gif' | head -1)
  frames=$("$frames_check" "$saved" "$work/expected.png") || fail "$2: the recording $saved"
  if [[ $1 != - ]]; then
    ((${frames%% *} >= 2)) || fail "$2: only $frames"
    [[ $(xdotool getwindowname "${wid[$1]}") == *"saved $saved"* ]] || fail "$2: the title does not name $saved"
  fi
  rm "$saved"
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

if [[ $KALDREN_XVFB_INSIDE == placement ]]; then
  start placed
  window_of placed
  read -r width height <<<"$KALDREN_XVFB_SIZE"
  read -r screen_width screen_height <<<"${KALDREN_XVFB_SCREEN/x/ }"
  eventually 5 placed_well placed "$width" "$height" "$screen_width" "$screen_height" ||
    fail "on a $KALDREN_XVFB_SCREEN screen, not ${width}x${height} whole on the screen and centred: $(cat "$work/why")"
  "$python" "$check" close "${wid[placed]}"
  ends placed "closing the placed window"
  exit 0
fi

# What the screen must show at the end: the same run, headless.
printf '1428\r\n' | KALDREN_DISPLAY=none KALDREN_SNAPSHOT="$work/expected.png" "$kaldren" >/dev/null ||
  fail "the headless run failed"

# The runs that end by the close button or a signal wait at their prompts
# meanwhile; one draws slowly enough to be watched.
for way in close TERM HUP; do
  for when in first closing; do start "$way-$when"; done
done
start close-drawing KALDREN_SPEED=1000

start main
window_of main
geometry_is main 960 720 || fail "the window is not 960x720"
has_icon main || fail "the icon: $(cat "$work/why")"
# The windows lie on one another: each is raised before it is looked at.
focus main
eventually 5 looks main lit || fail "no prompt shown"
# Up means nothing at the prompt: the bell, silent here and saying nothing.
xdotool key Up
# Recorded from here to the figure.
xdotool key alt+r
eventually 5 title_is main "KALDREN - recording (Alt-R stops)" || fail "Alt-R: the title does not say it records"
xclip -quiet -selection primary <<<"1428" >/dev/null 2>&1 &
selection=$!
eventually 5 bash -c "[[ \$(xclip -o -selection primary 2>/dev/null) == 1428 ]]" || fail "xclip took no selection"
eval "$(xdotool getwindowgeometry --shell "${wid[main]}" | grep -E '^[XY]=')"
xdotool mousemove $((X + 480)) $((Y + 360)) click 2
eventually 10 shows main 0 0 960 720 || fail "the figure and closing prompt: $(cat "$work/why")"
xdotool key alt+r
recorded_one main "Alt-R again"

xdotool key Print
saved_one PrintScreen
xdotool key F12
saved_one F12
title_changed_at=$SECONDS

resized main 1200 720
eventually 5 shows main 120 0 960 720 || fail "after resizing to 1200x720: $(cat "$work/why")"
resized main 960 900
eventually 5 shows main 0 90 960 720 || fail "after resizing to 960x900: $(cat "$work/why")"
if [[ -n $wm ]]; then
  # The window manager keeps to the smallest size the window gives.
  xdotool windowsize "${wid[main]}" 100 100
  eventually 5 geometry_is main 320 240 || fail "the window was made smaller than 320x240"
  eventually 5 shows main 0 0 320 240 || fail "at 320x240: $(cat "$work/why")"
fi
# Odd sizes: picture pixels of blocks one window pixel apart, still no blends.
for size in "1000 700 33 0 933 700" "961 721 0 0 961 721" "1001 683 45 0 911 683" "517 389 0 0 517 388"; do
  set -- $size
  resized main "$1" "$2"
  eventually 5 shows main "$3" "$4" "$5" "$6" || fail "after resizing to $1x$2: $(cat "$work/why")"
done

if [[ -n $wm ]]; then
  eval "$(xdotool getwindowgeometry --shell "${wid[main]}" | grep -E '^[XY]=')"
  xdotool mousemove $((X + 200)) $((Y + 200))
  pointer_is shown || fail "in the window: $(cat "$work/why")"
  xdotool key alt+Return
  eventually 5 geometry_is main 1280 1024 || fail "Alt-Enter gave no full screen"
  eventually 5 shows main 0 32 1280 960 || fail "full screen: $(cat "$work/why")"
  xdotool mousemove 640 512
  eventually 5 pointer_is hidden || fail "full screen: $(cat "$work/why")"
  xdotool key alt+Return
  eventually 5 geometry_is main 517 389 || fail "Alt-Enter again did not restore the window"
  eval "$(xdotool getwindowgeometry --shell "${wid[main]}" | grep -E '^[XY]=')"
  xdotool mousemove $((X + 200)) $((Y + 200))
  eventually 5 pointer_is shown || fail "after full screen: $(cat "$work/why")"
else
  echo "not checked: Alt-Enter (install openbox for a window manager)" >&2
fi

# KALDREN_SCALE=integer: every screen column the same whole number of window
# pixels wide, 3x at 960x720; in 1000x700, where 960x720 does not fit, 2x.
start integer KALDREN_SCALE=integer
window_of integer
geometry_is integer 960 720 || fail "KALDREN_SCALE=integer: the window is not 960x720"
enter_number integer
eventually 10 shows integer 0 0 960 720 whole || fail "KALDREN_SCALE=integer at 960x720: $(cat "$work/why")"
resized integer 1000 700
focus integer
eventually 5 shows integer 180 110 640 480 whole || fail "KALDREN_SCALE=integer at 1000x700: $(cat "$work/why")"
xdotool key space
ends integer "a key at the closing prompt, KALDREN_SCALE=integer"

# The clipboard: Shift+Insert and Ctrl+Shift+V type it as keys.
kill "$selection" 2>/dev/null || true
selection=
xclip -quiet -selection clipboard <<<"1428" >/dev/null 2>&1 &
selection=$!
eventually 5 bash -c "[[ \$(xclip -o -selection clipboard 2>/dev/null) == 1428 ]]" || fail "xclip took no clipboard"

# The close button, SIGTERM and SIGHUP, at the first prompt and at the closing one.
paste_keys=(shift+Insert ctrl+shift+v)
for way in close TERM HUP; do
  for when in first closing; do
    name=$way-$when
    window_of "$name"
    focus "$name"
    eventually 5 looks "$name" lit || fail "$name: no prompt shown"
    if [[ $when == closing ]]; then
      if ((${#paste_keys[@]} > 0)); then
        xdotool key "${paste_keys[0]}"
        paste_keys=("${paste_keys[@]:1}")
      else
        enter_number "$name"
      fi
      eventually 10 looks "$name" light-green || fail "$name: no closing prompt"
    fi
    if [[ $name == close-closing ]]; then
      xdotool key alt+r
      eventually 5 title_is "$name" "KALDREN - recording (Alt-R stops)" || fail "$name: not recording"
    fi
    if [[ $way == close ]]; then "$python" "$check" close "${wid[$name]}"; else kill -s "$way" "${pid[$name]}"; fi
    ends "$name" "$way at the $when prompt"
    if [[ $name == close-closing ]]; then recorded_one - "closing the window while it records"; fi
  done
done

# Drawn at 1000 points a second: the band grows in view, the window follows a
# resize meanwhile, and closing it ends the run.
window_of close-drawing
enter_number close-drawing
eventually 5 looks close-drawing points-drawn || fail "the band does not grow: $(cat "$work/why")"
shot close-drawing
cp "$work/close-drawing.xwd" "$work/early.xwd"
resized close-drawing 1000 750
eventually 5 looks close-drawing more-points "$work/early.xwd" || fail "after a resize while drawing: $(cat "$work/why")"
"$python" "$check" close "${wid[close-drawing]}"
ends close-drawing "close while drawing"

# Meanwhile the title has had its time to show the saved name.
eventually $((title_changed_at + 5 - SECONDS)) bash -c "[[ \$(xdotool getwindowname ${wid[main]}) == KALDREN ]]" ||
  fail "the title stays changed"
focus main
xdotool key space
ends main "a key at the closing prompt"

echo "window under Xvfb: all checks passed"
