#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on a
# copy of its seed corpus (fuzz/corpus/<target>/).
# Usage: scripts/fuzz.sh [seconds per target, default 60]
#
# A crash, timeout, leak or out-of-memory input is copied into
# fuzz/corpus/<target>/ and the script fails. Mend the fault, check that the
# target now passes on the kept input (build-fuzz/<target> FILE), and commit
# the input with the fix: it stays as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -eq 0 ]]; then
  echo "usage: scripts/fuzz.sh [seconds]" >&2
  exit 2
fi

scripts/install-deps.sh fuzz
targets=(fuzz_number_reader fuzz_line_editor fuzz_psf_font fuzz_program fuzz_settings fuzz_terminal_keys
  fuzz_terminal_sizes)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALDREN_FUZZ=ON -DKALDREN_TESTS=OFF -DKALDREN_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

runs=build-fuzz/runs
rm -rf "$runs"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# The targets are single-threaded: run them side by side, report in order.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$runs/$t/corpus" "$runs/$t/artifacts"
  cp fuzz/corpus/"$t"/* "$runs/$t/corpus/" 2>/dev/null || true
  build-fuzz/"$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$runs/$t/artifacts/" "$runs/$t/corpus" >"$runs/$t/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(grep -m1 '^stat::number_of_executed_units:' "$runs/$t/log" | awk '{print $2}')
  done_line=$(grep -m1 '^Done [0-9]* runs' "$runs/$t/log" || true)
  echo "$t: ${executions:-0} executions${done_line:+ ($done_line)}"
  found=("$runs/$t/artifacts"/*)
  if [[ $status -ne 0 || -e "${found[0]}" ]]; then
    failed=1
    echo "$t: FAILED (exit $status); the end of its log:" >&2
    tail -n 40 "$runs/$t/log" >&2
    for f in "${found[@]}"; do
      [[ -e "$f" ]] || continue
      # A kept case that still fails is already in the corpus.
      sum=$(sha1sum <"$f" | cut -d' ' -f1)
      if sha1sum fuzz/corpus/"$t"/* 2>/dev/null | cut -d' ' -f1 | grep -qx "$sum"; then
        echo "$t: fails on a case already in fuzz/corpus/$t/" >&2
        continue
      fi
      kept="fuzz/corpus/$t/regression-$(basename "$f")"
      cp "$f" "$kept"
      echo "$t: input kept as $kept" >&2
    done
  fi
done
exit "$failed"
