#!/usr/bin/env bash
# Runs every libFuzzer harness of a KELVOR_FUZZ build for FUZZ_SECONDS each
# (default 180), as many at once as the machine has cores, each on a scratch
# copy of its seed corpus under the build folder, then prints the executions
# per harness and the crashes found.  Extra libFuzzer flags for every harness
# come from FUZZ_FLAGS (for example FUZZ_FLAGS=-fork=3 for a long run);
# FUZZ_HARNESSES names the harnesses to run when not all of them, for example
#   FUZZ_HARNESSES=whole_run FUZZ_SECONDS=1200 FUZZ_FLAGS="-fork=4 -ignore_crashes=1" fuzz/run.sh build-fuzz
#
# A crash, a failed property or a hang leaves its input in
# <build>/fuzz-work/<name>/artifacts/; copy it into fuzz/corpus/<name>/ so that
# `make test` replays it from then on.  The exit code is 1 when any harness
# found something.
set -euo pipefail

build=${1:?usage: fuzz/run.sh build-folder}
seconds=${FUZZ_SECONDS:-180}
extra=${FUZZ_FLAGS:-}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work"

read -r -a harnesses <<<"${FUZZ_HARNESSES:-scan field_reader full_path line_editor whole_run}"
cores=$(nproc)
jobs=$(( ${#harnesses[@]} < cores ? ${#harnesses[@]} : cores ))

# Input sizes that reach past every limit of the harness: the 255-character
# scan window, several 512-byte blocks, the 129-character path, a full line.
# An in-process input takes milliseconds, so 10 s is a hang (or work that
# grows faster than the input); one whole-run input starts the program two or
# three times, on an input file of up to a mebibyte.
flags_of() {
  case $1 in
    scan) echo "-max_len=1024 -timeout=10" ;;
    field_reader) echo "-max_len=4096 -timeout=10" ;;
    full_path) echo "-max_len=512 -timeout=10" ;;
    line_editor) echo "-max_len=4096 -timeout=10" ;;
    whole_run) echo "-max_len=4096 -timeout=120 -dict=$here/whole_run.dict" ;;
  esac
}

run_one() {
  local name=$1 dir="$work/$1"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp -R "$here/corpus/$name/." "$dir/corpus/"
  local status=0
  # shellcheck disable=SC2046
  "$build/fuzz/${name}_fuzz" $(flags_of "$name") $extra -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}

for name in "${harnesses[@]}"; do
  if [[ ! -x "$build/fuzz/${name}_fuzz" ]]; then
    echo "no $build/fuzz/${name}_fuzz: configure with -DKELVOR_FUZZ=ON (clang) and build first" >&2
    exit 2
  fi
done

echo "fuzzing ${#harnesses[@]} harnesses for $seconds s each, $jobs at a time; logs in $work/"
running=0
for name in "${harnesses[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
wait

found=0
printf '%-14s %14s %8s  %s\n' harness executions corpus result
for name in "${harnesses[@]}"; do
  dir="$work/$name"
  # The final statistics; in fork mode the last progress line carries the total.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  if [[ -z $runs ]]; then
    runs=$(sed -n 's/^#\([0-9][0-9]*\):* .*/\1/p' "$dir/log" | tail -n 1)
  fi
  units=$(find "$dir/corpus" -type f | wc -l)
  artifacts=$(find "$dir/artifacts" -type f | wc -l)
  result=ok
  if [[ $(cat "$dir/status") != 0 || $artifacts != 0 ]]; then
    result="FOUND: see $dir/log and $dir/artifacts/"
    found=1
  fi
  printf '%-14s %14s %8s  %s\n' "$name" "${runs:-?}" "$units" "$result"
done
exit "$found"
