#!/usr/bin/env bash
# kaldren.exe under wine beside the native build. A table of inputs, each from
# a CR LF file (a Unix one too), with the hardware arithmetic and with NO87=:
# the same exit status, the native's standard output and standard error as
# Windows text, a snapshot of the same pixels. Refusals: one line and status
# 1, as on Linux; a font missing beside the exe said so. Snapshots: one over
# a file replaces it whole, a read-only file is kept, names and folders that
# are not ASCII work; a recording ends on the snapshot's screen.
#
#   tests/windows/wine_runs.sh NATIVE/kaldren UNPACKED/kaldren.exe NATIVE/last_frame_check
#
# The unpacked zip's kaldren.exe, with its font beside it; last_frame_check
# holds a recording's last frame to the snapshot. WINEPREFIX names a
# prefix already made (scripts/windows.sh makes build-windows/wine); every
# run is bounded. KALDREN_JOBS runs at once (default: every core).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$(realpath "$1")
exe=$(realpath "$2")
last_frame_check=$(realpath "$3")
check=$here/../frontends/window/xvfb_check.py
jobs=${KALDREN_JOBS:-$(nproc)}
: "${WINEPREFIX:?set WINEPREFIX to a prefix already made}"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

# Counts that draw (small, large, negative, fractional), entries the line
# editor redoes, counts that end in a run-time error, no count at all.
inputs=(
  '1428\r\n' '2\r\n' '-7\r\n' '0.5\r\n' '1e3\r\n' '99999\r\n' '1428\n' 'abc\r\n1428\r\n' '3,4\r\n'
  ' 12 \r\n' '&H20\r\n' '1D2\r\n' '1E39\r\n' '2000000000\r\n' '-1366692352\r\n' '1366692351\r\n'
  '\r\n' ''
)

failures=0
fail() {
  echo "wine runs: $*" >&2
  failures=$((failures + 1))
}

# native_run DIR NAME VAR=VALUE...: the native program on NAME.in in DIR.
native_run() {
  local dir=$1 name=$2
  shift 2
  (cd "$dir" && status=0 &&
    env -i PATH=/usr/bin:/bin "$@" timeout 120 "$native" <"$name.in" >"$name.out" 2>"$name.err" ||
    status=$?
    echo "$status" >"$dir/$name.status")
}
# wine_run DIR NAME VAR=VALUE...: the same for kaldren.exe (or $program).
wine_run() {
  local dir=$1 name=$2
  shift 2
  (cd "$dir" && status=0 &&
    env -i PATH=/usr/bin:/bin HOME="$HOME" LANG=C.UTF-8 WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
      WINEDLLOVERRIDES=mscoree,mshtml= "$@" timeout -k 10 120 wine "${program:-$exe}" \
      <"$name.in" >"$name.out" 2>"$name.err" || status=$?
    echo "$status" >"$dir/$name.status")
}
# Several at once: each run is single-threaded.
slot() { while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done; }
windows_text() { perl -pe 's/\n/\r\n/g' "$1"; }

mkdir -p "$work/native" "$work/wine"
for i in "${!inputs[@]}"; do
  for no87 in 0 1; do
    settings=(KALDREN_DISPLAY=none KALDREN_SNAPSHOT="$i.$no87.png")
    [[ $no87 == 1 ]] && settings+=(NO87=)
    for side in native wine; do
      printf -- "${inputs[$i]}" >"$work/$side/$i.$no87.in"
      slot
      "${side}_run" "$work/$side" "$i.$no87" "${settings[@]}" &
    done
  done
done
wait
# The first count draws the figure: a harness that made every run fail alike
# would compare nothing.
[[ $(cat "$work/native/0.0.status") == 0 ]] && grep -q "PRESS ANY KEY" "$work/native/0.0.out" ||
  fail "the native build does not draw the figure: $(cat "$work/native/0.0.err")"
for i in "${!inputs[@]}"; do
  for no87 in 0 1; do
    case=$i.$no87
    said="input '${inputs[$i]}'"
    [[ $no87 == 1 ]] && said+=' with NO87='
    n=$work/native/$case w=$work/wine/$case
    [[ $(cat "$n.status") == $(cat "$w.status") ]] ||
      fail "$said: exit status $(cat "$w.status"), native $(cat "$n.status"); said: $(head -c 300 "$w.err")"
    cmp -s <(windows_text "$n.out") "$w.out" || fail "$said: standard output is not the native's as CR LF"
    cmp -s <(windows_text "$n.err") "$w.err" || fail "$said: standard error: $(head -c 300 "$w.err")"
    if [[ -f $n.png ]]; then
      why=$(python3 "$check" same-picture "$w.png" "$n.png" 2>&1) || fail "$said: the snapshot: $why"
    elif [[ -f $w.png ]]; then
      fail "$said: a snapshot the native run did not write"
    fi
  done
done
echo "wine runs: ${#inputs[@]} inputs, with and without NO87=, as the native build's"

# Refusals, as on Linux: status 1 and one line on standard error, nothing else
# (the window too: no X display is reached).
mkdir -p "$work/refused/native/folder" "$work/refused/wine/folder"
refusals=(
  KALDREN_DISPLAY=bogus KALDREN_DISPLAY=terminal KALDREN_DISPLAY=window KALDREN_SPEED=fast
  KALDREN_SPEED=-3 KALDREN_FONT=absent.psf KALDREN_FONT=folder KALDREN_SNAPSHOT=missing/shot.png
  KALDREN_SNAPSHOT=folder
)
for r in "${!refusals[@]}"; do
  for side in native wine; do
    printf '1428\r\n' >"$work/refused/$side/$r.in"
    slot
    "${side}_run" "$work/refused/$side" "$r" KALDREN_DISPLAY=none "${refusals[$r]}" &
  done
done
wait
# one_refusal DIR NAME WHAT: status 1, one line on standard error, no output.
one_refusal() {
  [[ $(cat "$1/$2.status") == 1 && $(wc -l <"$1/$2.err") == 1 && ! -s $1/$2.out ]] ||
    fail "$3: status $(cat "$1/$2.status"), said: $(cat "$1/$2.err")"
}
for r in "${!refusals[@]}"; do
  for side in native wine; do one_refusal "$work/refused/$side" "$r" "${refusals[$r]} ($side)"; done
done
[[ -z $(ls "$work/refused/wine/folder") ]] || fail "a refused snapshot left something in its folder"

# A pipe whose reader has gone just ends the run, as on Linux: status 0, nothing said.
mkdir -p "$work/pipe"
printf '1428\r\n' >"$work/pipe/run.in"
(cd "$work/pipe" && env -i PATH=/usr/bin:/bin HOME="$HOME" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
  KALDREN_DISPLAY=none timeout -k 10 120 wine "$exe" <run.in 2>run.err | head -c 10 >/dev/null &&
  echo "${PIPESTATUS[0]}" >run.status)
[[ $(cat "$work/pipe/run.status") == 0 && ! -s $work/pipe/run.err ]] ||
  fail "a pipe closed early: status $(cat "$work/pipe/run.status"), said: $(cat "$work/pipe/run.err")"

# The font missing beside the exe: said in one line, naming where it looked.
mkdir -p "$work/alone"
cp "$exe" "$work/alone/"
printf '1428\r\n' >"$work/alone/run.in"
program=$work/alone/kaldren.exe wine_run "$work/alone" run KALDREN_DISPLAY=none
one_refusal "$work/alone" run "without its font"
grep -q 'default8x9.psf.gz.*beside kaldren.exe' "$work/alone/run.err" ||
  fail "without its font, said: $(cat "$work/alone/run.err")"

# Snapshots: over a file, whole; a read-only file refused and kept; names
# that are not ASCII, for the snapshot, the font and the program's own folder.
snap=$work/snap
mkdir -p "$snap"
printf '1428\r\n' >"$snap/run.in"
printf 'an older picture, longer than the new one will be %.0s' {1..200} >"$snap/over.png"
wine_run "$snap" run KALDREN_DISPLAY=none KALDREN_SNAPSHOT=over.png
why=$(python3 "$check" same-picture "$snap/over.png" "$work/native/0.0.png" 2>&1) ||
  fail "a snapshot over a file: $why"
printf 'kept' >"$snap/kept.png"
chmod a-w "$snap/kept.png"
wine_run "$snap" run KALDREN_DISPLAY=none KALDREN_SNAPSHOT=kept.png
one_refusal "$snap" run "a snapshot over a read-only file"
[[ $(cat "$snap/kept.png") == kept ]] || fail "the read-only file was written"
# ran_well WHAT: the last run in $snap ended with status 0.
ran_well() {
  [[ $(cat "$snap/run.status") == 0 ]] || fail "$1: status $(cat "$snap/run.status"), said: $(cat "$snap/run.err")"
}
mkdir -p "$snap/Schrift-ü"
cp "$(dirname "$exe")/default8x9.psf.gz" "$snap/Schrift-ü/"
wine_run "$snap" run KALDREN_DISPLAY=none KALDREN_SNAPSHOT=Bild-ü-日本.png \
  KALDREN_FONT=Schrift-ü/default8x9.psf.gz
ran_well "names not in ASCII"
why=$(python3 "$check" same-picture "$snap/Bild-ü-日本.png" "$work/native/0.0.png" 2>&1) ||
  fail "a snapshot named Bild-ü-日本.png: $why"
cp -r "$(dirname "$exe")" "$snap/Kaldren-ü-日本"
program=$snap/Kaldren-ü-日本/kaldren.exe wine_run "$snap" run KALDREN_DISPLAY=none KALDREN_SNAPSHOT=folder.png
ran_well "from a folder named Kaldren-ü-日本"
wine_run "$snap" run KALDREN_DISPLAY=none KALDREN_RECORD=band.gif KALDREN_SNAPSHOT=band.png
ran_well "a recording"
why=$("$last_frame_check" "$snap/band.gif" "$snap/band.png" 2>&1) || fail "the recording's last frame: $why"
# The temporary files beside each target are gone.
leftover=$(cd "$snap" && ls -A | grep '^\.kaldren-' || true)
[[ -z $leftover ]] || fail "left beside the snapshots: $leftover"

[[ $failures == 0 ]] && echo "wine runs: refusals, the missing font and the snapshots as they should be"
[[ $failures == 0 ]]
