#!/usr/bin/env bash
# The window run as a user sees it, under Xvfb with a window manager: time
# from start to the first prompt on screen (median of RUNS), peak resident
# memory and threads; then wake-ups and CPU while it waits at the number
# prompt and at the closing prompt.
#
#   bench/window_start.sh [path/to/kaldren] [RUNS]
#
# Needs xvfb-run, xdotool and python3; openbox if installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kaldren=$(realpath "${1:-$here/../build/kaldren}")
runs=${2:-11}

if [[ "${KALDREN_BENCH_INSIDE:-}" != 1 ]]; then
  KALDREN_BENCH_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$kaldren" "$runs"
fi
work=$(mktemp -d)
wm=
trap '[[ -n $wm ]] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
if command -v openbox >/dev/null; then
  printf '%s\n' '<?xml version="1.0"?>' \
    '<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard/><mouse/></openbox_config>' \
    >"$work/openbox.xml"
  openbox --sm-disable --config-file "$work/openbox.xml" >/dev/null 2>&1 &
  wm=$!
  for ((i = 0; i < 100; i++)); do xdotool get_num_desktops >/dev/null 2>&1 && break; sleep 0.05; done
fi
cd "$work"
python3 "$here/window_probe.py" start "$runs" "$kaldren"
python3 "$here/window_probe.py" idle 10 "$kaldren"
