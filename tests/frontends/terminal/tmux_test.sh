#!/usr/bin/env bash
# The built program in the terminal front end, driven in tmux as a user would:
# the prompts, the number typed, the figure in colour, a key to end, and the
# terminal given back exactly as it was (stty -a before and after); also
# Ctrl-C, kill -TERM, a resized pane, TERM=dumb, and no terminal at all.
#
# Usage: tmux_test.sh PATH/TO/kaldren
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u

binary=${1:?usage: $0 PATH/TO/kaldren}
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }

work=$(mktemp -d)
socket="$work/tmux"
tmx() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null
  rm -rf "$work" 2>/dev/null
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Waits (up to 15 s, so that a hang fails rather than blocks) until the pane
# shows what grep finds with the given option (-F text, -E pattern); with
# squeeze, in the pane without its blanks.
wait_for_pane() {
  local how=$1 what=$2 squeeze=${3:-}
  for _ in $(seq 150); do
    tmx capture-pane -p -t test 2>/dev/null | { if [ -n "$squeeze" ]; then tr -d ' '; else cat; fi; } |
      grep -q "$how" -- "$what" && return 0
    sleep 0.1
  done
  return 1
}
# The symbols picture spaces the screen's text out to its cells: text is
# looked for without its blanks.
wait_for_text() { wait_for_pane -F "${1// /}" squeeze; }
wait_for_match() { wait_for_pane -E "$1"; }

# Each letter of the closing prompt stands within a column of where the
# picture shows its cell begin: the picture has width columns from first.
prompt_at_its_cells() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
pane, first, width = open(sys.argv[1], encoding="utf-8").read().splitlines(), int(sys.argv[2]), int(sys.argv[3])
prompt = "PRESS ANY KEY TO CONTINUE"
want = [(i, c) for i, c in enumerate(prompt) if c != " "]
for line in pane:
    shown = [(column, c) for column, c in enumerate(line) if c != " "]
    for start in range(len(shown) - len(want) + 1):
        if all(shown[start + k][1] == c for k, (_, c) in enumerate(want)):
            off = [(c, shown[start + k][0], first + i * width // 40)
                   for k, (i, c) in enumerate(want)
                   if abs(shown[start + k][0] - (first + i * width // 40)) > 1]
            for c, at, cell in off:
                print(f"{c} at column {at}, its cell at {cell}")
            sys.exit(1 if off else 0)
print("the closing prompt is not on the pane")
sys.exit(1)
PY
}
wait_for_file() {
  for _ in $(seq 150); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# A pane with a plain shell; the run's stty -a before and after, and its
# status, go to files.
start_run() {
  local size=$1 name=$2
  rm -f "$work"/before "$work"/after "$work"/status "$work"/pid
  tmx kill-server 2>/dev/null
  socket="$work/tmux-$name"  # a server of its own for each run
  tmx new-session -d -s test -x "${size%x*}" -y "${size#*x}" \
    "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 TERM=tmux-256color bash --norc --noprofile"
  tmx send-keys -t test "cd $work; echo marker-before-$name" Enter
  tmx send-keys -t test "stty -a >before; sh -c 'echo \$\$ >pid; exec env KALDREN_DISPLAY=terminal $binary'; echo \$? >status; stty -a >after" Enter
}

finish_run() {
  local name=$1 expected_status=$2
  if ! wait_for_file "$work/status"; then
    fail "$name: the program did not end"
    return
  fi
  wait_for_file "$work/after"
  [ "$(cat "$work/status")" = "$expected_status" ] ||
    fail "$name: exit status $(cat "$work/status"), expected $expected_status"
  if cmp -s "$work/before" "$work/after"; then
    pass "$name: stty -a unchanged"
  else
    fail "$name: terminal settings changed:"; diff "$work/before" "$work/after"
  fi
  # The main screen is back, with what the shell showed before the run.
  wait_for_text "marker-before-$name" && pass "$name: the shell's screen is back" ||
    fail "$name: the shell's screen did not come back"
}

for size in 80x24 120x40 200x60; do
  name="run-$size"
  start_run "$size" "$name"
  wait_for_text "Try 1428" && pass "$name: prompts shown" || fail "$name: no prompt"
  tmx send-keys -t test 1428 Enter
  if wait_for_text "PRESS ANY KEY TO CONTINUE"; then
    pass "$name: figure drawn, closing prompt shown"
  else
    fail "$name: no closing prompt"
  fi
  sleep 0.3  # the figure's last frame
  tmx capture-pane -e -p -t test >"$work/screen"
  rows=${size#*x}
  # Colour escapes where the figure lies: the middle third of the pane.
  coloured=$(sed -n "$((rows / 3)),$((2 * rows / 3))p" "$work/screen" |
    grep -cE $'\e\\[[0-9;]*(48;5;[0-9]+|48;2;[0-9;]+)')
  [ "$coloured" -gt $((rows / 6)) ] && pass "$name: coloured figure ($coloured rows)" ||
    fail "$name: only $coloured coloured rows where the figure lies"
  # The closing prompt in light green (256 colours: index 83).
  grep -E 'P[^A-Z]*R[^A-Z]*E[^A-Z]*S[^A-Z]*S[^A-Z]*A[^A-Z]*N[^A-Z]*Y' "$work/screen" |
    grep -qE $'\e\\[[0-9;]*38;5;83[;m]' &&
    pass "$name: closing prompt in light green" || fail "$name: closing prompt not light green"
  if [ "$size" = 120x40 ] && command -v python3 >/dev/null; then
    # 120x40: one terminal row for each text row, so the 4:3 picture is 25
    # rows and 67 columns from column 26.
    tmx capture-pane -p -t test >"$work/plain"
    prompt_at_its_cells "$work/plain" 26 67 && pass "$name: the prompt's letters at their cells" ||
      fail "$name: the prompt's letters stand apart from their cells"
  fi
  tmx send-keys -t test x
  finish_run "$name" 0
done

name=resize
start_run 80x24 "$name"
wait_for_text "Try 1428" || fail "$name: no prompt"
tmx resize-window -t test -x 120 -y 40 2>/dev/null || tmx resize-pane -t test -x 120 -y 40
# 120x40: one terminal row for each text row, so the 4:3 picture is 25 rows
# and 67 columns from column 26; its text follows it.
wait_for_match '^ {26}T *r *y +1 *4 *2 *8' && pass "$name: redrawn to the new size" ||
  fail "$name: not redrawn to the new size"
tmx send-keys -t test 12 BSpace 4 Left Right C-c
wait_for_text "*Break*" && pass "$name: Ctrl-C is a break" || fail "$name: Ctrl-C gave no break"
# Back to the first size, so that stty -a can match in full.
tmx resize-window -t test -x 80 -y 24 2>/dev/null || tmx resize-pane -t test -x 80 -y 24
sleep 0.5  # keys typed while the report appears are not its answer
tmx send-keys -t test x
finish_run "$name" 0

name=sigterm
start_run 80x24 "$name"
wait_for_text "Try 1428" || fail "$name: no prompt"
wait_for_file "$work/pid" && kill -TERM "$(cat "$work/pid")"
finish_run "$name" 143

name=dumb
# Started from a terminal that cannot move its cursor, with no other display:
# one line says so, never a silent run.
tmx kill-server 2>/dev/null
socket="$work/tmux-$name"
tmx new-session -d -s test -x 80 -y 24 \
  "env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 TERM=dumb bash --norc --noprofile"
tmx send-keys -t test "$binary; echo status=\$?" Enter
wait_for_text "status=1" && pass "$name: exit status 1" || fail "$name: no exit status 1"
tmx capture-pane -p -t test | grep -q "TERM=dumb) cannot move its cursor" &&
  pass "$name: said on standard error" || fail "$name: nothing said"

name=no-terminal
if command -v setsid >/dev/null; then
  setsid -w env KALDREN_DISPLAY=terminal "$binary" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -ne 0 ] && pass "$name: non-zero exit ($status)" || fail "$name: exit status 0"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "no terminal to draw on" "$work/err" &&
    pass "$name: one line on standard error" || { fail "$name: message:"; cat "$work/err"; }
fi

[ "$failures" -eq 0 ] && echo "PASSED" || echo "FAILED: $failures"
[ "$failures" -eq 0 ]
