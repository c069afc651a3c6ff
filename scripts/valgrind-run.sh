#!/usr/bin/env bash
# The whole headless run under valgrind's memcheck: no invalid access, no leak.
# Valgrind models the coprocessor at double precision only, so the run uses the
# software arithmetic (NO87=), whose results are exact there too, and its
# screen is compared with a normal run's. It is recorded too, through giflib.
# Usage: scripts/valgrind-run.sh [path/to/kaldren]
set -euo pipefail
bin=${1:-build/kaldren}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '1428\r\n' | KALDREN_DISPLAY=none KALDREN_SNAPSHOT="$work/plain.png" "$bin" >/dev/null
printf '1428\r\n' | NO87= KALDREN_DISPLAY=none KALDREN_SNAPSHOT="$work/valgrind.png" \
  KALDREN_RECORD="$work/valgrind.gif" valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$bin" >/dev/null
cmp "$work/plain.png" "$work/valgrind.png"
test -s "$work/valgrind.gif"
printf 'abc\r1E39\r2000000000\r\n' | NO87= KALDREN_DISPLAY=none \
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$bin" > "$work/report.txt"
grep -q "Illegal function call in module KALDREN  at address" "$work/report.txt"
echo "valgrind: clean"
