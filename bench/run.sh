#!/usr/bin/env bash
# The benchmark table: micro-benchmarks, then kelvor end to end beside a naive fast converter, an awk script
# and the floor of copying the input in 512-byte blocks, all in one interleaved run.
#
#   bench/run.sh BUILD_DIR          (make bench does this with build-bench)
#
# Settings, from the environment:
#   BENCH_RECORDS=1000000      records of the generated input (10000000 for the large run)
#   BENCH_RUNS=11              runs of each end-to-end program, interleaved
#   BENCH_SMALL_RECORDS=201    records of the small file (a real sweep), run with piped answers
#   BENCH_SMALL_RUNS=61        runs of each whole process on the small file and of the Enter-alone start
#   BENCH_PAIR=0,1             the two processors of the two-processor rows (taskset -c)
#   BENCH_FIRST_RUNS=200       starts timed for the time to the first question
#   BENCH_MICRO_REPETITIONS=7  repetitions of each micro-benchmark (the median is reported)
#   BENCH_MICRO_MIN_TIME=0.2   seconds per repetition
#   BENCH_MICRO_FILTER=.       regular expression of the micro-benchmarks to run
#   BENCH_AWK=1                0 leaves the awk script out
#   BENCH_DIR=BUILD_DIR/bench-data   where the inputs and outputs go
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
source_dir=$(cd "$(dirname "$0")" && pwd)
records=${BENCH_RECORDS:-1000000}
runs=${BENCH_RUNS:-11}
small_records=${BENCH_SMALL_RECORDS:-201}
small_runs=${BENCH_SMALL_RUNS:-61}
pair=${BENCH_PAIR:-0,1}
first_runs=${BENCH_FIRST_RUNS:-200}
micro_repetitions=${BENCH_MICRO_REPETITIONS:-7}
micro_min_time=${BENCH_MICRO_MIN_TIME:-0.2}
micro_filter=${BENCH_MICRO_FILTER:-.}
with_awk=${BENCH_AWK:-1}
data=${BENCH_DIR:-$build/bench-data}

kelvor=$build/kelvor
micro=$build/bench/kelvor_micro
baseline=$build/bench/kelvor_baseline
gen=$build/bench/kelvor_gen_input
measure=$build/bench/kelvor_measure
gamtool=$build/src/gamtool/gamtool
first_floor=$build/bench/kelvor_first_floor
first_floor_cxx=$build/bench/kelvor_first_floor_cxx
io_floor=$build/bench/kelvor_io_floor
for program in "$kelvor" "$micro" "$baseline" "$gen" "$measure" "$first_floor" "$first_floor_cxx" "$io_floor"; do
  [[ -x $program ]] || { echo "bench: $program is missing; build with -DKELVOR_BENCH=ON" >&2; exit 1; }
done

say() { printf '%s\n' "$*" >&2; }
median() {
  sort -g | awk '{ v[NR] = $1 }
    END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
bytes_of() { stat -c %s "$1"; }

# 1. The inputs: N records, and 100,000, 10,000 and 1,000 for the memory and allocation checks.  Each folder holds
#    BENCH.GAM and the answers to kelvor's two questions.
make_input() {
  local n=$1 dir=$data/$1
  mkdir -p "$dir"
  if [[ ! -s $dir/BENCH.GAM || $gen -nt $dir/BENCH.GAM ]]; then
    say "bench: generating $n records"
    "$gen" "$n" "$dir/BENCH.GAM"
  fi
  printf 'bench\r\nout.txt\r\n' > "$dir/answers"
  printf '\r' > "$dir/enter"
  rm -f "$dir/OUT.TXT"
}
make_input "$records"
make_input "$small_records"
make_input 100000
make_input 10000
make_input 1000
dir=$data/$records
input_bytes=$(bytes_of "$dir/BENCH.GAM")
input_blocks=$(( (input_bytes + 511) / 512 ))

# 2. Micro-benchmarks; the console shows Google Benchmark's own table, the CSV feeds the summary.
say ""
say "== micro-benchmarks (median of $micro_repetitions x ${micro_min_time}s) =="
# A short pass first, thrown away: the first benchmark of a cold start ran up to 1.7 times slower.
"$micro" --benchmark_filter="$micro_filter" --benchmark_min_time=0.02 > /dev/null 2>&1
"$micro" --benchmark_filter="$micro_filter" --benchmark_repetitions="$micro_repetitions" \
  --benchmark_min_time="$micro_min_time" --benchmark_report_aggregates_only=true \
  --benchmark_out="$data/micro.csv" --benchmark_out_format=csv >&2

# 3. End to end, interleaved: each round runs every program once, starting one further along the list, so
#    that a slow stretch of the machine falls on all of them alike.  Beside the copy floor, the floor of the
#    thread that writes the table: its 512-byte writes alone, from /dev/zero; and the floor of kelvor on one
#    thread: its 512-byte reads and writes alone, in their order.
variants=(kelvor kelvor_no87 kelvor_single io_floor baseline kelvor_pair baseline_pair)
# gamtool is built where cairo is installed.
with_gamtool=0
[[ -x $gamtool ]] && with_gamtool=1 && variants+=(gamtool gamtool_plot gamtool_check)
[[ $with_awk == 1 ]] && variants+=(awk)
variants+=(floor write_floor)
declare -A wall rss
# The table's own floor: its 512-byte writes alone, as many as kelvor makes, from a first run.
(cd "$dir" && rm -f OUT.TXT && "$kelvor" < answers > /dev/null)
table_blocks=$(( ($(bytes_of "$dir/OUT.TXT") + 511) / 512 ))
rm -f "$dir/OUT.TXT"
run_variant() {
  local v=$1 out
  rm -f "$dir/OUT.TXT" "$dir/BASE.TXT" "$dir/AWK.TXT" "$dir/COPY.TXT" "$dir/GAMTOOL.TXT" "$dir/WRITES.TXT" \
    "$dir/PLOT.png"
  case $v in
    kelvor) out=$("$measure" run --cwd "$dir" --stdin "$dir/answers" -- "$kelvor") ;;
    kelvor_no87) out=$(NO87='' "$measure" run --cwd "$dir" --stdin "$dir/answers" -- "$kelvor") ;;
    kelvor_single) out=$(KELVOR_THREADS=1 "$measure" run --cwd "$dir" --stdin "$dir/answers" -- "$kelvor") ;;
    gamtool) out=$("$measure" run --cwd "$dir" -- "$gamtool" table -j 1 -o GAMTOOL.TXT BENCH.GAM) ;;
    # The picture of the same records, whose frequencies come in no order.
    gamtool_plot) out=$("$measure" run --cwd "$dir" -- "$gamtool" plot -o PLOT.png BENCH.GAM) ;;
    # Its report, whose findings (neighbours of the same frequency) make the status 1.
    gamtool_check) out=$("$measure" run --cwd "$dir" --stdout /dev/null -- "$gamtool" check BENCH.GAM) ;;
    baseline) out=$("$measure" run --cwd "$dir" -- "$baseline" BENCH.GAM BASE.TXT) ;;
    kelvor_pair) out=$("$measure" run --cwd "$dir" --stdin "$dir/answers" -- taskset -c "$pair" "$kelvor") ;;
    baseline_pair) out=$("$measure" run --cwd "$dir" -- taskset -c "$pair" "$baseline" BENCH.GAM BASE.TXT) ;;
    awk) out=$("$measure" run --cwd "$dir" --stdin "$dir/BENCH.GAM" --stdout "$dir/AWK.TXT" -- \
                 awk -f "$source_dir/convert.awk") ;;
    floor) out=$("$measure" run --cwd "$dir" -- dd bs=512 if=BENCH.GAM of=COPY.TXT status=none) ;;
    write_floor) out=$("$measure" run --cwd "$dir" -- \
                         dd bs=512 count="$table_blocks" if=/dev/zero of=WRITES.TXT status=none) ;;
    io_floor) out=$("$measure" run --cwd "$dir" -- "$io_floor" BENCH.GAM WRITES.TXT "$table_blocks") ;;
  esac
  read -r ns kib status <<< "$out"
  [[ $v == gamtool_check && $status == 1 ]] && status=0
  if [[ $status != 0 ]]; then
    say "bench: $v ended with status $status"
    exit 1
  fi
  local table=$dir/OUT.TXT
  case $v in gamtool) table=$dir/GAMTOOL.TXT ;; baseline*) table=$dir/BASE.TXT ;; awk) table=$dir/AWK.TXT ;; floor) table=$dir/COPY.TXT ;; *_floor) table=$dir/WRITES.TXT ;; esac
  if [[ $v == gamtool_plot ]]; then
    [[ $(head -c 4 "$dir/PLOT.png" | od -An -tx1 | tr -d ' ') == 89504e47 ]] ||
      { say "bench: $v wrote no PNG"; exit 1; }
  elif [[ $v == gamtool_check ]]; then
    :
  elif [[ $v == floor ]]; then
    [[ $(bytes_of "$table") == "$input_bytes" ]] || { say "bench: the copy is incomplete"; exit 1; }
  elif [[ $v == *_floor ]]; then
    [[ $(bytes_of "$table") == $((table_blocks * 512)) ]] || { say "bench: the writes are incomplete"; exit 1; }
  elif [[ $(wc -l < "$table") != $((records + 2)) ]]; then
    say "bench: $v wrote $(wc -l < "$table") lines, not $((records + 2))"
    exit 1
  fi
  [[ $v == kelvor ]] && output_bytes=$(bytes_of "$table")
  # The first table of each arithmetic kind is kept: both kinds must give the same bytes.
  if ((round == 0)); then
    case $v in
      kelvor) mv "$table" "$dir/X87.TXT" ;;
      kelvor_no87) mv "$table" "$dir/SOFT.TXT" ;;
      kelvor_single) mv "$table" "$dir/ONE.TXT" ;;
      gamtool) mv "$table" "$dir/GAMTOOL-1.TXT" ;;
      kelvor_pair) mv "$table" "$dir/PAIR.TXT" ;;
    esac
  fi
  wall[$v,$round]=$ns
  rss[$v,$round]=$kib
}
say ""
say "== end to end: $records records ($input_bytes bytes), $runs interleaved runs =="
output_bytes=0
for ((round = 0; round < runs; ++round)); do
  for ((i = 0; i < ${#variants[@]}; ++i)); do
    run_variant "${variants[(i + round) % ${#variants[@]}]}"
  done
  say "  round $((round + 1)) of $runs done"
done
rm -f "$dir/BASE.TXT" "$dir/AWK.TXT" "$dir/COPY.TXT" "$dir/GAMTOOL.TXT" "$dir/WRITES.TXT" "$dir/PLOT.png"
if cmp -s "$dir/X87.TXT" "$dir/SOFT.TXT"; then
  kinds_verdict="the same bytes"
else
  kinds_verdict="DIFFERENT: compare $dir/X87.TXT and $dir/SOFT.TXT"
fi
if cmp -s "$dir/X87.TXT" "$dir/ONE.TXT" && cmp -s "$dir/X87.TXT" "$dir/PAIR.TXT"; then
  threads_verdict="the same bytes"
else
  threads_verdict="DIFFERENT: compare $dir/X87.TXT with $dir/ONE.TXT and $dir/PAIR.TXT"
fi
if ((with_gamtool == 0)); then
  gamtool_verdict="the same bytes"
elif cmp -s "$dir/X87.TXT" "$dir/GAMTOOL-1.TXT"; then
  gamtool_verdict="the same bytes"
else
  gamtool_verdict="DIFFERENT: compare $dir/X87.TXT and $dir/GAMTOOL-1.TXT"
fi
[[ $kinds_verdict == "the same bytes" && $threads_verdict == "the same bytes" &&
   $gamtool_verdict == "the same bytes" ]] &&
  rm -f "$dir/X87.TXT" "$dir/SOFT.TXT" "$dir/ONE.TXT" "$dir/PAIR.TXT" "$dir/GAMTOOL-1.TXT"

# The whole process where users are: a small file with the answers piped in, beside the naive converter on
# the same file, and an answer of Enter alone beside /bin/true, interleaved in the same way.  These runs last
# a millisecond or two, so there are many more of them.
small_dir=$data/$small_records
small_variants=(small_kelvor small_baseline enter true)
run_small() {
  local v=$1 out
  rm -f "$small_dir/OUT.TXT" "$small_dir/BASE.TXT"
  case $v in
    small_kelvor) out=$("$measure" run --cwd "$small_dir" --pipe "$small_dir/answers" -- "$kelvor") ;;
    small_baseline) out=$("$measure" run --cwd "$small_dir" -- "$baseline" BENCH.GAM BASE.TXT) ;;
    enter) out=$("$measure" run --cwd "$small_dir" --pipe "$small_dir/enter" -- "$kelvor") ;;
    true) out=$("$measure" run --cwd "$small_dir" -- /bin/true) ;;
  esac
  read -r ns kib status <<< "$out"
  [[ $status == 0 ]] || { say "bench: $v ended with status $status"; exit 1; }
  case $v in
    small_kelvor) [[ $(wc -l < "$small_dir/OUT.TXT") == $((small_records + 2)) ]] || { say "bench: $v wrote too few lines"; exit 1; } ;;
    small_baseline) [[ $(wc -l < "$small_dir/BASE.TXT") == $((small_records + 2)) ]] || { say "bench: $v wrote too few lines"; exit 1; } ;;
  esac
  wall[$v,$round]=$ns
  rss[$v,$round]=$kib
}
say "== whole process: $small_records records with piped answers, Enter alone; $small_runs interleaved runs =="
for ((round = 0; round < small_runs; ++round)); do
  for ((i = 0; i < ${#small_variants[@]}; ++i)); do
    run_small "${small_variants[(i + round) % ${#small_variants[@]}]}"
  done
done
rm -f "$small_dir/OUT.TXT" "$small_dir/BASE.TXT"

# Medians of the wall times and peaks, and of the per-round ratios.
median_of() { local v=$1 r n=${2:-$runs}; for ((r = 0; r < n; ++r)); do echo "${wall[$v,$r]}"; done | median; }
median_rss() { local v=$1 r; for ((r = 0; r < runs; ++r)); do echo "${rss[$v,$r]}"; done | median; }
ratio_of() {
  local a=$1 b=$2 r n=${3:-$runs}
  for ((r = 0; r < n; ++r)); do awk -v x="${wall[$a,$r]}" -v y="${wall[$b,$r]}" 'BEGIN { print x / y }'; done |
    median
}

# 4. Time to the first question: kelvor started with a pipe on its standard input, timed until "? ".
say "== time to the first question, $first_runs starts =="
# Beside it, in turns of a tenth, the floors: a program linked as kelvor is that asks at once, and the
# same with the C++ run time's exception support in it.
first_kelvor=() first_floor_times=() first_floor_cxx_times=()
first_turn() { "$measure" first-output --cwd "$dir" --runs $(((first_runs + 9) / 10)) -- "$1" | awk '{ print $1 }'; }
for ((turn = 0; turn < 10; ++turn)); do
  first_kelvor+=("$(first_turn "$kelvor")")
  first_floor_times+=("$(first_turn "$first_floor")")
  first_floor_cxx_times+=("$(first_turn "$first_floor_cxx")")
done
read -r first_median first_min first_p90 <<< \
  "$("$measure" first-output --cwd "$dir" --runs "$first_runs" -- "$kelvor")"
first_turns=$(printf '%s\n' "${first_kelvor[@]}" | median)
first_floor_median=$(printf '%s\n' "${first_floor_times[@]}" | median)
first_floor_cxx_median=$(printf '%s\n' "${first_floor_cxx_times[@]}" | median)

# 5. Peak resident memory against the size of the input.
small_rss=$(for ((r = 0; r < runs; ++r)); do
  "$measure" run --cwd "$data/10000" --stdin "$data/10000/answers" -- "$kelvor" | awk '{ print $2 }'
done | median)
rm -f "$data/10000/OUT.TXT"

# 6. Heap allocations of a whole run (valgrind's count): on one thread for 1,000 and for 10,000 records,
#    and with the helper threads, which start from 128 KiB of input on, for 10,000 and for 100,000.
allocs_1k=n/a allocs_10k=n/a allocs_threads_10k=n/a allocs_threads_100k=n/a
if command -v valgrind > /dev/null; then
  say "== heap allocations under valgrind =="
  allocs_of() {
    (cd "$data/$1" && KELVOR_THREADS=$2 valgrind --tool=memcheck "$kelvor" < answers 2>&1 > /dev/null) |
      sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
    rm -f "$data/$1/OUT.TXT"
  }
  allocs_1k=$(allocs_of 1000 1)
  allocs_10k=$(allocs_of 10000 1)
  allocs_threads_10k=$(allocs_of 10000 4)
  allocs_threads_100k=$(allocs_of 100000 4)
fi

# 7. System calls of one run on the table files: every read of the input and every write of the table asks
#    for 512 bytes (the last write for the rest), one read finds the end, and nothing else is read or written.
strace_summary="" strace_verdict="strace not found"
if command -v strace > /dev/null; then
  say "== system calls of one run (strace) =="
  # Every thread: the input is read ahead on a thread of its own.
  (cd "$dir" && strace -f -c -e trace=read,write -o "$data/strace-c.txt" "$kelvor" < answers > /dev/null)
  strace_summary=$(sed -n '/calls/,$p' "$data/strace-c.txt")
  rm -f "$data"/strace.log*
  (cd "$dir" && strace -ff -e trace=openat,openat2,read,write -o "$data/strace.log" "$kelvor" < answers > /dev/null)
  # One file per thread.  The handles are found in all of them; the thread that opens the input counts from
  # that opening on (before it, the same handle numbers were the libraries being loaded), the others from
  # their start.  The awk program reads the files twice: first for the openings, then to count.
  logs=("$data"/strace.log.*)
  handle_of() { sed -n "s/^openat2\{0,1\}(.*\"$1\".* = \([0-9]*\)\$/\1/p" "${logs[@]}" | head -n 1; }
  strace_verdict=$(awk -v in_bytes="$input_bytes" -v out_bytes="$(bytes_of "$dir/OUT.TXT")" \
                       -v fd_in="$(handle_of 'BENCH\.GAM')" -v fd_out="$(handle_of 'OUT\.TXT')" -v files=${#logs[@]} '
    FNR == 1 { ++file; counting = !(FILENAME in opener) }
    file <= files { if (/^openat2?\(.*"BENCH\.GAM"/) opener[FILENAME] = 1; next }
    /^openat2?\(.*"BENCH\.GAM"/ { counting = 1 }
    !counting { next }
    /^read\(/ {
      split($0, a, /[(,]/); fd = a[2]
      if (fd_in != "" && fd == fd_in) {
        ++reads
        if ($0 !~ /, 512\) += /) ++odd_reads
      }
    }
    /^write\(/ {
      split($0, a, /[(,]/); fd = a[2]
      if (fd_out != "" && fd == fd_out) {
        ++writes
        if ($0 !~ /, 512\) += 512$/) ++odd_writes
      }
    }
    END {
      want_reads = int((in_bytes + 511) / 512) + 1
      want_writes = int((out_bytes + 511) / 512)
      # Only the last write may be shorter than 512 bytes.
      ok = reads == want_reads && writes == want_writes && odd_reads == 0 && odd_writes <= (out_bytes % 512 ? 1 : 0)
      printf "input %d reads (rule: %d), output %d writes (rule: %d), other sizes: %d reads, %d writes: %s",
             reads, want_reads, writes, want_writes, odd_reads, odd_writes, ok ? "as the rules say" : "MISMATCH"
    }' "${logs[@]}" "${logs[@]}")
  rm -f "${logs[@]}"
  rm -f "$dir/OUT.TXT"
fi

# 8. The table.
csv=$data/micro.csv
# With repetitions the medians, else the single runs.
suffix=_median
(( micro_repetitions > 1 )) || suffix=""
micro_ns() {  # the median time in ns of a micro-benchmark, or nan
  awk -F, -v name="\"$1$suffix\"" '
    $1 == name { f = $5 == "us" ? 1000 : $5 == "ms" ? 1e6 : 1; print $3 * f; found = 1 }
    END { if (!found) print "nan" }' "$csv"
}
micro_label() {
  awk -F, -v name="\"$1$suffix\"" '
    NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "label") c = i }
    $1 == name && c { gsub(/"/, "", $c); print $c }' "$csv"
}
verdict() {
  awk -v v="$1" -v t="$2" 'BEGIN { if (v == "nan") print "-"; else print (v + 0 <= t + 0 ? "ok" : "MISSED") }'
}

row() { printf '  %-34s %14s   %-14s %s\n' "$@"; }
echo
echo "=============================================================================================="
revision=unknown
if command -v git > /dev/null && git -C "$source_dir" rev-parse --short HEAD > /dev/null 2>&1; then
  revision=$(git -C "$source_dir" rev-parse --short HEAD)
  [[ -z $(git -C "$source_dir/.." status --porcelain -- src) ]] || revision+=" with changes in src/"
fi
echo " kelvor benchmark table   $(date -u +%Y-%m-%dT%H:%MZ)   $(nproc) cores   $(uname -r)"
echo " revision $revision"
echo "=============================================================================================="
echo " micro-benchmarks (median ns per operation)"
row "benchmark" "ns" "target" "verdict"
grep -o "^\"[^\"]*$suffix\"," "$csv" | sed "s/^\"//; s/$suffix\",\$//" | while read -r name; do
  ns=$(micro_ns "$name")
  target=""
  case $name in
    format_single/*) target=20 ;;
    scan_single/x87/14.2 | scan_single/x87/-45 | scan_single/x87/0.5 | scan_single/x87/123.456) target=20 ;;
    convert_reflection/program) target=40 ;;
  esac
  extra=""
  if [[ $name == record_loop/* ]]; then
    extra="  $(micro_label "$name")"
  fi
  if [[ -n $target ]]; then
    row "$name" "$(printf '%.1f' "$ns")" "<= $target" "$(verdict "$ns" "$target")$extra"
  else
    row "$name" "$(printf '%.1f' "$ns")" "" "$extra"
  fi
done

echo
echo " end to end: $records records, input $input_bytes bytes, table $output_bytes bytes; median of $runs runs"
printf '  %-30s %10s %14s %12s\n' "program" "wall ms" "records/s" "peak RSS KiB"
label_of() {
  case $1 in
    kelvor) echo "kelvor" ;;
    kelvor_no87) echo "kelvor, NO87 set (software)" ;;
    kelvor_single) echo "kelvor, KELVOR_THREADS=1" ;;
    gamtool) echo "gamtool table -j 1" ;;
    gamtool_plot) echo "gamtool plot, PNG" ;;
    gamtool_check) echo "gamtool check" ;;
    baseline) echo "naive C++ converter" ;;
    kelvor_pair) echo "kelvor, taskset -c $pair" ;;
    baseline_pair) echo "naive C++, taskset -c $pair" ;;
    small_kelvor) echo "kelvor, $small_records records" ;;
    small_baseline) echo "naive C++, $small_records records" ;;
    enter) echo "kelvor, Enter alone" ;;
    true) echo "/bin/true" ;;
    awk) echo "awk script" ;;
    floor) echo "floor: dd bs=512 copy" ;;
    write_floor) echo "the table's writes alone: dd" ;;
    io_floor) echo "one thread's reads and writes" ;;
  esac
}
for v in "${variants[@]}"; do
  ns=$(median_of "$v")
  printf '  %-30s %10.1f %14.0f %12s\n' "$(label_of "$v")" "$(awk -v n="$ns" 'BEGIN { print n / 1e6 }')" \
    "$(awk -v n="$ns" -v r="$records" 'BEGIN { print r / (n / 1e9) }')" "$(median_rss "$v")"
done

echo " whole process, median of $small_runs runs"
printf '  %-30s %10s\n' "program" "wall ms"
for v in "${small_variants[@]}"; do
  printf '  %-30s %10.3f\n' "$(label_of "$v")" "$(awk -v n="$(median_of "$v" "$small_runs")" 'BEGIN { print n / 1e6 }')"
done

echo
echo " targets (ratios are medians of the per-round ratios, measured side by side)"
row "measure" "value" "target" "verdict"
ratio_row() {  # label, a, b, target[, rounds]
  local r
  r=$(ratio_of "$2" "$3" "${5:-$runs}")
  row "$1" "$(printf '%.2f' "$r")" "<= $4" "$(verdict "$r" "$4")"
}
beyond_per_record() {  # the median wall time of a beyond that of b, per record
  awk -v k="$(median_of "$1")" -v f="$(median_of "$2")" -v n="$records" 'BEGIN { printf "%.0f ns", (k - f) / n }'
}
ratio_row "$small_records records, piped / naive C++" small_kelvor small_baseline 1.0 "$small_runs"
ratio_row "Enter alone / /bin/true" enter true 1.3 "$small_runs"
ratio_row "kelvor / naive C++" kelvor baseline 0.8
ratio_row "kelvor one thread / naive C++" kelvor_single baseline 0.9
r=$(ratio_of io_floor baseline)
row "  its reads and writes alone / naive" "$(printf '%.2f' "$r")" "" \
  "(the least one thread can take: $input_blocks blocks read, $table_blocks written)"
row "  one thread beyond them, per record" "$(beyond_per_record kelvor_single io_floor)" "" \
  "(the scans, the computation and the texts)"
ratio_row "two processors: kelvor / naive C++" kelvor_pair baseline_pair 0.6
ratio_row "kelvor / floor" kelvor floor 0.7
r=$(ratio_of write_floor floor)
row "  the table's writes alone / floor" "$(printf '%.2f' "$r")" "" \
  "(the least the writing thread can take: $table_blocks writes of 512 bytes)"
r=$(ratio_of kelvor write_floor)
row "  kelvor / the table's writes alone" "$(printf '%.2f' "$r")" "" "(1.0 is the writes without a gap)"
ratio_row "kelvor NO87 / kelvor" kelvor_no87 kelvor 1.3
r=$(ratio_of kelvor_single kelvor)
row "kelvor one thread / kelvor" "$(printf '%.2f' "$r")" "" "(what the helper threads gain)"
if ((with_gamtool)); then
  r=$(ratio_of gamtool kelvor_single)
  row "gamtool table / kelvor one thread" "$(printf '%.2f' "$r")" "<= 1.05" "$(verdict "$r" 1.05)"
  ratio_row "gamtool plot / gamtool table -j 1" gamtool_plot gamtool 5
  plot_rss=$(median_rss gamtool_plot)
  row "  its peak RSS" "$plot_rss KiB" "<= 131072 KiB" "$(verdict "$plot_rss" 131072)"
  r=$(ratio_of gamtool_check gamtool)
  row "gamtool check / gamtool table -j 1" "$(printf '%.2f' "$r")" "" "(one reading, the bytes watched)"
  check_rss=$(median_rss gamtool_check)
  row "  its peak RSS" "$check_rss KiB" "<= 8192 KiB" "$(verdict "$check_rss" 8192)"
fi
row "kelvor beyond the floor, per record" "$(beyond_per_record kelvor floor)" "" \
  "(what the per-record work costs end to end)"
if [[ $with_awk == 1 ]]; then
  r=$(ratio_of awk kelvor); row "awk script / kelvor" "$(printf '%.2f' "$r")" "" "(how much slower awk is)"
fi
big_rss=$(median_rss kelvor)
row "peak RSS, $records records" "$big_rss KiB" "<= 4096 KiB" "$(verdict "$big_rss" 4096)"
# The same memory whatever the input: the medians within 256 KiB.  The peak of one and the same run varies
# by some 400 KiB from start to start: where the libraries' pages fall, and the kernel's resident counts,
# which each thread keeps on its own and adds up now and then.  Memory that grew with the input would be
# megabytes here, and tens of them for 10,000,000 records.
same=$(awk -v a="$big_rss" -v b="$small_rss" \
  'BEGIN { d = a - b; if (d < 0) d = -d; print d <= 256 ? "ok" : "MISSED" }')
row "peak RSS, 10000 records" "$small_rss KiB" "the same" "$same  (median of $runs runs)"
ms() { awk -v n="$1" 'BEGIN { printf "%.2f", n / 1e6 }'; }
row "time to first question (median)" "$(ms "$first_median") ms" "<= 0.5 ms" \
  "$(verdict "$first_median" 500000)  (min $(ms "$first_min"), p90 $(ms "$first_p90") ms)"
row "  the same, beside its floor" "$(ms "$first_turns") ms" "" \
  "(floor $(ms "$first_floor_median") ms: a program linked the same way that asks at once)"
row "  its floor with C++ exceptions" "$(ms "$first_floor_cxx_median") ms" "" \
  "(the same program holding the C++ run time's exception support)"
if [[ $allocs_1k != n/a ]]; then
  row "heap allocations, one thread" "$allocs_1k / $allocs_10k" "no growth" \
    "$([[ $allocs_1k == "$allocs_10k" ]] && echo ok || echo MISSED)  (1,000 / 10,000 records)"
  row "heap allocations, 4 threads" "$allocs_threads_10k / $allocs_threads_100k" "no growth" \
    "$([[ $allocs_threads_10k == "$allocs_threads_100k" ]] && echo ok || echo MISSED)  (10,000 / 100,000 records)"
fi
echo "  tables of the two arithmetic kinds: $kinds_verdict"
echo "  tables of one thread and of several: $threads_verdict"
((with_gamtool)) && echo "  tables of kelvor and of gamtool: $gamtool_verdict"
echo "  512-byte system calls: $strace_verdict"
if [[ -n $strace_summary ]]; then
  echo
  echo " strace -c -e trace=read,write, one run of kelvor on $records records (console and start-up included):"
  printf '%s\n' "$strace_summary" | sed 's/^/  /'
fi
echo "=============================================================================================="
