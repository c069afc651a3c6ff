#!/usr/bin/env bash
# The same bits on every CPU: cross-builds the headless program and the core's
# unit tests for each target, runs the program on a table of counts and number
# inputs (with the hardware arithmetic where the target has it, and with NO87=)
# and compares its snapshot, standard output, standard error and exit status
# with a native build's; then runs the unit tests on the target. aarch64,
# s390x (big-endian), riscv64, armhf (32-bit), ppc64el and mips64el (whose NaNs
# are the other way round) run under qemu-user; i386 runs directly, on the x87
# itself, with its whole test suite.
#
# Usage: scripts/cross-check.sh [TARGET...]
#   (default: aarch64 s390x riscv64 i386 armhf ppc64el mips64el)
# KALDREN_JOBS sets the build's parallel jobs (default: every core).
# Builds in build-cross/; prints one line per target and the failures. The
# cross builds leave out link-time optimisation, which would optimise all the
# code again for each test program, and debug information; the native
# reference keeps both.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(aarch64 s390x riscv64 i386 armhf ppc64el mips64el)
jobs=${KALDREN_JOBS:-$(nproc)}
out=build-cross
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts/install-deps.sh cross

# Counts that draw the figure (the suggested one, small and large, fractions,
# negatives), input the line editor has to redo, and counts that end in a
# run-time error.
inputs=(
  '1428\r\n' '1\r\n' '0\r\n' '2\r\n' '7\r\n' '99\r\n' '250\r\n' '-3\r\n' '2.5\r\n' '1e3\r\n'
  '65535\r\n' '0.001\r\n' '123456789\r\n' '1428\n' 'abc\r1428\r\n' '1E39\r\n' '2000000000\r\n'
  '-1E38\r\n' '3.4E38\r\n' '1E-40\r\n' '16777217\r\n' '0.5\r\n' '\r\n' ''
)
quiet_build() {
  local dir=$1
  shift
  if ! "$@" >"$dir.log" 2>&1; then
    echo "cross-check: failed: $*" >&2
    tail -n 40 "$dir.log" >&2
    exit 1
  fi
}
headless=(-DKALDREN_WINDOW=OFF -DKALDREN_TERMINAL=OFF -DKALDREN_BENCH=OFF)

# runs DIR PREFIX...: the table through one program, its results under DIR.
runs() {
  local dir=$1
  shift
  mkdir -p "$dir"
  local i=0 input no87
  for input in "${inputs[@]}"; do
    for no87 in 0 1; do
      local case=$dir/$i.$no87
      local env=(KALDREN_DISPLAY=none KALDREN_SNAPSHOT="$case.png")
      [[ $no87 == 1 ]] && env+=(NO87=)
      # Several at once: each run is single-threaded.
      while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
      (
        status=0
        printf -- "$input" | env -i PATH=/usr/bin:/bin "${env[@]}" timeout 120 "$@" >"$case.out" 2>"$case.err" ||
          status=$?
        echo "$status" >"$case.status"
      ) &
    done
    i=$((i + 1))
  done
  wait
}

# The reference: the native headless build (only a C++ compiler, libpng and zlib).
start=$SECONDS
quiet_build "$out/native" cmake -S . -B "$out/native" "${headless[@]}" -DKALDREN_TESTS=OFF
quiet_build "$out/native" cmake --build "$out/native" -j"$jobs" --target kaldren
runs "$work/native" "$out/native/kaldren"
# The table's first count draws the figure: a harness that made every run fail
# alike would compare nothing.
if [[ $(cat "$work/native/0.0.status") != 0 || ! -s $work/native/0.0.png ]] ||
  ! grep -q "PRESS ANY KEY TO CONTINUE" "$work/native/0.0.out"; then
  echo "cross-check: the native build does not draw the figure:" >&2
  cat "$work/native/0.0.err" >&2
  exit 1
fi
# The full build (with its front ends, link-time optimised) draws the same:
# build/, brought up to date, or where there is none yet (a fresh clone, before
# scripts/test.sh), one of its own here.
if [[ -f build/CMakeCache.txt ]]; then
  full=build
else
  full=$out/full
  quiet_build "$full" cmake -S . -B "$full" -DKALDREN_TESTS=OFF -DKALDREN_BENCH=OFF
fi
quiet_build "$out/full" cmake --build "$full" -j"$jobs" --target kaldren
runs "$work/full" "$full/kaldren"
diff -r "$work/native" "$work/full" >/dev/null ||
  { echo "cross-check: the full build ($full) and the headless build differ" >&2; exit 1; }
echo "native: $((SECONDS - start)) s (and the full build in $full)"

core_tests=(platform_tests frame_tests screen_tests console_tests figure_tests frontends_tests)
# Tests that fork or start a thread need a real process: under qemu-user a
# forked child can hang for good. They run natively (in scripts/test.sh) and on
# i386; under an emulator a test that forks without being named here ends its
# program at once, naming itself (tests/support/emulated_run_guard.cpp).
real_process_tests=(
  Screenshot.AnUnwritableFolderIsSaidAndGetsNothing
  ModuleFrontEndDeathTest.NoExceptionLeavesTheModule
)
filter=-$(IFS=:; echo "${real_process_tests[*]}")
# Each test program's run under an emulator, in seconds; one that runs out is
# named with the test it was in.
emulated_limit=${KALDREN_EMULATED_LIMIT:-240}
failures=0
for target in "${targets[@]}"; do
  start=$SECONDS
  dir=$out/$target
  scripts/make-sysroot.sh "$target"
  quiet_build "$dir" cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$target.cmake "${headless[@]}" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST -DKALDREN_LTO=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
  # As the toolchain file runs the target's programs.
  case $target in
    aarch64 | s390x | riscv64) emulator=(qemu-$target-static -L /usr/$target-linux-gnu) ;;
    armhf) emulator=(qemu-arm-static -L /usr/arm-linux-gnueabihf) ;;
    ppc64el) emulator=(qemu-ppc64le-static -L /usr/powerpc64le-linux-gnu) ;;
    mips64el) emulator=(qemu-mips64el-static -L /usr/mips64el-linux-gnuabi64) ;;
    *) emulator=() ;;
  esac
  if [[ $target == i386 ]]; then
    # Directly on the host: everything, the end-to-end tests included.
    quiet_build "$dir" cmake --build "$dir" -j"$jobs"
  else
    quiet_build "$dir" cmake --build "$dir" -j"$jobs" --target kaldren kaldren_icons "${core_tests[@]}"
  fi
  built=$((SECONDS - start))

  rm -f "$dir".*.failed
  runs "$work/$target" "${emulator[@]}" "$dir/kaldren"
  result=ok
  for f in "$work/native"/*; do
    name=$(basename "$f")
    if ! cmp -s "$f" "$work/$target/$name"; then
      IFS=. read -r i no87 what <<<"$name"
      what=${what/out/standard output}
      what=${what/err/standard error}
      what=${what/png/snapshot}
      what=${what/status/exit status}
      echo "$target: input '${inputs[$i]}'$([[ $no87 == 1 ]] && echo ' with NO87='): the $what differs from the native build's" >&2
      result=FAILED
    fi
  done

  if [[ $target == i386 ]]; then
    ctest --test-dir "$dir" -j"$jobs" --timeout 600 --output-on-failure </dev/null >"$dir.tests.log" 2>&1 || {
      tail -n 40 "$dir.tests.log" >&2
      result=FAILED
    }
  else
    for t in "${core_tests[@]}"; do
      while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
      (timeout -k 10 "$emulated_limit" env KALDREN_TESTS_EMULATED=1 "${emulator[@]}" "$dir/$t" \
        --gtest_filter="$filter" </dev/null >"$dir.$t.log" 2>&1 || echo $? >"$dir.$t.failed") &
    done
    wait
    for t in "${core_tests[@]}"; do
      [[ -f $dir.$t.failed ]] || continue
      status=$(cat "$dir.$t.failed")
      if [[ $status == 124 || $status == 137 ]]; then
        # The test that started and never said how it ended.
        running=$(awk '/^\[ RUN      \]/ { t = $4 } /^\[ *(OK|FAILED|SKIPPED) *\]/ { t = "" } END { print t }' "$dir.$t.log")
        echo "$target: $t ran out of its $emulated_limit s in ${running:-no test (before or after them)}" >&2
      else
        grep -v '^\[       OK \]\|^\[ RUN      \]' "$dir.$t.log" | tail -n 40 >&2
      fi
      result=FAILED
    done
  fi
  [[ $result == ok ]] || failures=$((failures + 1))
  echo "$target: $result (built in $built s, checked in $((SECONDS - start - built)) s)"
done
[[ $failures == 0 ]]
