#!/usr/bin/env bash
# Whole-process benchmarks of zacc-report, page cache warm: each case is
# timed in the same hyperfine run as `cat FILE > /dev/null`, and reported as
# a ratio to it; then the two engines against each other, --json and --csv
# against the text reports alone, and the memory of the every-account
# report on the million-record file.
#
#   bench/run.sh [--build DIR] [--work DIR] [--runs N] [--quick] [--no-hyperfine]
#
#   --build DIR  build with bin/zacc-report and bin/zacc-acct (default
#                $ZACC_BENCH_BUILD, else build-bench in the tree; a Release
#                build is made there when the tools are missing)
#   --work DIR   where the accounting files and results go (default
#                $ZACC_BENCH_WORK, else bench/work; about 1.7 GB)
#   --runs N     timed runs per command (default 10)
#   --quick      the 100,000-record file only
#   --no-hyperfine  time with the shell's clock even when hyperfine is installed
#
# Results: the tables on standard output and in WORK/results.md.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${ZACC_BENCH_BUILD:-$repo/build-bench}
work=${ZACC_BENCH_WORK:-$repo/bench/work}
runs=10
quick=0
use_hyperfine=1

while [ $# -gt 0 ]; do
  case $1 in
  --build) build=$2; shift 2 ;;
  --work) work=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  --quick) quick=1; shift ;;
  --no-hyperfine) use_hyperfine=0; shift ;;
  -h | --help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "run.sh: unknown argument $1" >&2; exit 1 ;;
  esac
done

report=$build/bin/zacc-report
acct=$build/bin/zacc-acct
if [ ! -x "$report" ] || [ ! -x "$acct" ]; then
  echo "== building the tools (Release) in $build" >&2
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZACC_BUILD_TESTS=OFF >&2
  cmake --build "$build" -j2 --target zacc-report zacc-acct >&2
fi

have_hyperfine=0
[ $use_hyperfine = 1 ] && command -v hyperfine >/dev/null && have_hyperfine=1
gnu_time=
[ -x /usr/bin/time ] && /usr/bin/time -f %e true 2>/dev/null && gnu_time=/usr/bin/time
if [ $have_hyperfine = 0 ] && [ -z "${EPOCHREALTIME:-}" ]; then
  echo "run.sh: needs hyperfine (apt-get install hyperfine) or bash 5" >&2
  exit 1
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
results=$work/results.md
: >"$results"
say() { printf '%s\n' "$*" | tee -a "$results"; }

# All four reports are written and thrown away: the figures are of the
# reading, the accounting and the formatting, not of the disk.
outputs="--summary /dev/null --detail /dev/null --progress /dev/null --diagnostic /dev/null --quiet"

# ---- the accounting files ----------------------------------------------

generate() {  # name records ids
  local file=$work/$1.acct stamp="$work/$1.stamp" want="records=$2 ids=$3 seed=1"
  if [ ! -f "$file" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    echo "== generating $file ($2 records, $3 accounts)" >&2
    "$acct" generate --records "$2" --ids "$3" --seed 1 -o "$file" >&2
    echo "$want" >"$stamp"
  fi
  # Identifier lists of the cases: the first 100 in the report's order, the
  # account with most records and the one with the median count.
  "$acct" ids --by account "$file" >"$work/$1.ids"
  cut -f1 "$work/$1.ids" | head -n 100 >"$work/$1.first100"
  sort -t "$(printf '\t')" -k2,2nr "$work/$1.ids" | head -n 1 | cut -f1 >"$work/$1.largest"
  sort -t "$(printf '\t')" -k2,2n "$work/$1.ids" |
    awk '{ line[NR] = $1 } END { print line[int((NR + 1) / 2)] }' >"$work/$1.median"
}

files="small"
[ $quick = 1 ] || files="big small"
generate small 100000 200
[ $quick = 1 ] || generate big 1000000 200

warm() {
  local need avail
  need=$(du -cb "$@" | tail -n 1 | cut -f1)
  avail=$(awk '/^MemAvailable/ { printf "%d", $2 * 1024 }' /proc/meminfo 2>/dev/null || echo 0)
  if [ "$avail" -gt 0 ] && [ "$avail" -lt $((need + need / 4)) ]; then
    echo "run.sh: warning: $((avail >> 20)) MiB available for $((need >> 20)) MiB of files;" \
      "the page cache may not hold them" >&2
  fi
  # The file is dropped from the cache first and read back whole: pages that
  # a mapping faulted back in one by one (after the system reclaimed some)
  # make every later mapping of the file several times dearer, for cat too.
  for f in "$@"; do
    sync "$f" 2>/dev/null || sync
    dd if="$f" iflag=nocache count=0 status=none 2>/dev/null || true
    cat "$f" >/dev/null
    cat "$f" >/dev/null
  done
}

# ---- timing ------------------------------------------------------------

# time_commands CSV RUNS name command [name command ...]: mean, standard
# deviation and median of each command in seconds, as hyperfine's CSV
# export has them.
time_commands() {
  local csv=$1 n=$2
  shift 2
  if [ $have_hyperfine = 1 ]; then
    local args=()
    while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
    hyperfine --style basic --warmup 2 --runs "$n" --export-csv "$csv" "${args[@]}" >&2
    return
  fi
  echo "command,mean,stddev,median" >"$csv"
  while [ $# -gt 0 ]; do
    local name=$1 cmd=$2
    shift 2
    sh -c "$cmd" >/dev/null 2>&1 || true
    for _ in $(seq "$n"); do
      local t0=$EPOCHREALTIME
      sh -c "$cmd" >/dev/null 2>&1
      local t1=$EPOCHREALTIME
      echo "${t1/,/.} ${t0/,/.}"
    done | awk '{ print $1 - $2 }' | sort -n | awk -v name="$name" '{ t[NR] = $1; s += $1; q += $1 * $1 }
      END {
        m = s / NR; v = q / NR - m * m; sd = v > 0 ? sqrt(v) : 0
        med = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%s,%f,%f,%f\n", name, m, sd, med
      }' >>"$csv"
  done
}

# ratio CSV A B: median(A) / median(B), with a spread from the relative
# standard deviations of both. Medians, because on a shared machine a few
# runs are slowed by others.
ratio() {
  awk -F, -v a="$2" -v b="$3" '
    NR > 1 { mean[$1] = $2; sd[$1] = $3; m[$1] = $4 }
    END {
      r = m[a] / m[b]
      e = r * sqrt((sd[a] / mean[a]) ^ 2 + (sd[b] / mean[b]) ^ 2)
      printf "%.2fx ± %.2f", r, e
    }' "$1"
}

cases() {  # file-name: the cases as name/command pairs, one per line
  local f=$work/$1.acct
  printf '%s\n' \
    "cat" "cat $f > /dev/null" \
    "a" "$report $f --id $(cat "$work/$1.median") $outputs" \
    "a-largest" "$report $f --id $(cat "$work/$1.largest") $outputs" \
    "a-no-survey" "$report $f --id $(cat "$work/$1.median") --file-period 2024-01-01:2024-12-31 $outputs" \
    "b" "$report $f --ids-file $work/$1.first100 $outputs" \
    "c" "$report $f $outputs" \
    "d" "$report $f --name-words 0 $outputs"
}

describe() {
  case $1 in
  a) echo "(a) one account, the median one ($(cat "$work/$2.median"))" ;;
  a-largest) echo "(a) one account, the largest ($(cat "$work/$2.largest"))" ;;
  a-no-survey) echo "(a) median account, --file-period given (no survey pass)" ;;
  b) echo "(b) 100 accounts (the first 100 by name)" ;;
  c) echo "(c) every account (200)" ;;
  d) echo "(d) --name-words 0 (every record, one identifier)" ;;
  esac
}

say "# zacc-report against cat FILE > /dev/null"
say ""
say "$(nproc) CPUs visible, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(uname -sr)," \
  "$([ $have_hyperfine = 1 ] && hyperfine --version || echo "the shell's clock"), $runs runs per command."
say ""

for name in $files; do
  warm "$work/$name.acct"
  mapfile -t pairs < <(cases "$name")
  echo "== $name file: cases against cat" >&2
  time_commands "$work/$name.cases.csv" "$runs" "${pairs[@]}"
done

say "| case | 1,000,000 records | 100,000 records |"
say "|---|---:|---:|"
for c in a a-largest a-no-survey b c d; do
  big=-
  [ $quick = 1 ] || big=$(ratio "$work/big.cases.csv" "$c" cat)
  say "| $(describe "$c" small) | $big | $(ratio "$work/small.cases.csv" "$c" cat) |"
done
say ""

# ---- the engines -------------------------------------------------------

# The sequential engine reads the whole file once per identifier; on the
# million-record file that is some ten seconds a run, so it gets 3 runs.
engines() {  # file-name runs
  local f=$work/$1.acct
  warm "$f"
  echo "== $1 file: batch against sequential" >&2
  time_commands "$work/$1.engines.csv" "$2" \
    "b-batch" "$report $f --ids-file $work/$1.first100 --engine batch $outputs" \
    "b-sequential" "$report $f --ids-file $work/$1.first100 --engine sequential $outputs" \
    "c-batch" "$report $f --engine batch $outputs" \
    "c-sequential" "$report $f --engine sequential $outputs"
}

engines small "$runs"
[ $quick = 1 ] || engines big 3

say "| sequential engine / batch engine | 1,000,000 records | 100,000 records |"
say "|---|---:|---:|"
for c in b c; do
  big=-
  [ $quick = 1 ] || big=$(ratio "$work/big.engines.csv" "$c-sequential" "$c-batch")
  say "| $(describe "$c" small) | $big | $(ratio "$work/small.engines.csv" "$c-sequential" "$c-batch") |"
done
say ""

# ---- the figures in full ------------------------------------------------

# (c) with --json or --csv (without per-run rows) against the text reports
# alone: the JSON and the tables go to files in WORK, the text to /dev/null.
figures() {  # file-name runs
  local f=$work/$1.acct
  warm "$f"
  echo "== $1 file: the figures in full against the text alone" >&2
  time_commands "$work/$1.figures.csv" "$2" \
    "c-text" "$report $f $outputs" \
    "c-json" "$report $f $outputs --json $work/figures.json" \
    "c-csv" "$report $f $outputs --csv $work/figures-csv" \
    "c-json-csv" "$report $f $outputs --json $work/figures.json --csv $work/figures-csv"
}

figures small "$runs"
[ $quick = 1 ] || figures big "$runs"

say "| (c) every account, with / text reports alone | 1,000,000 records | 100,000 records |"
say "|---|---:|---:|"
for c in json csv json-csv; do
  big=-
  [ $quick = 1 ] || big=$(ratio "$work/big.figures.csv" "c-$c" c-text)
  say "| --${c/-/ --} | $big | $(ratio "$work/small.figures.csv" "c-$c" c-text) |"
done
say ""

# ---- memory ------------------------------------------------------------

# Peak memory of (c). The maximum resident set counts the file's mapped
# pages; the anonymous part (heap, stacks, buffers) is sampled from
# /proc/PID/status while the report runs.
name=big
[ $quick = 0 ] || name=small
f=$work/$name.acct
warm "$f"
echo "== memory of (c) on $name" >&2
# shellcheck disable=SC2086
"$report" "$f" $outputs &
pid=$!
peak_anon=0 peak_file=0
while [ -r "/proc/$pid/status" ]; do
  read -r anon file < <(awk '/^RssAnon/ { a = $2 } /^RssFile/ { f = $2 }
    END { print a + 0, f + 0 }' "/proc/$pid/status" 2>/dev/null || echo "0 0")
  [ "$anon" -gt "$peak_anon" ] && peak_anon=$anon
  [ "$file" -gt "$peak_file" ] && peak_file=$file
  grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && break
  sleep 0.005
done
wait "$pid"

max_rss="- (needs GNU time: apt-get install time)"
if [ -n "$gnu_time" ]; then
  # shellcheck disable=SC2086
  "$gnu_time" -v -o "$work/time-v.out" "$report" "$f" $outputs
  max_rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f MiB", $2 / 1024 }' "$work/time-v.out")
fi
heap=-
if command -v heaptrack >/dev/null && command -v heaptrack_print >/dev/null; then
  rm -f "$work"/heaptrack.*
  # shellcheck disable=SC2086
  heaptrack -o "$work/heaptrack" "$report" "$f" $outputs >/dev/null 2>&1 || true
  for trace in "$work"/heaptrack.*; do
    [ -f "$trace" ] && heap=$(heaptrack_print "$trace" 2>/dev/null |
      awk -F': ' '/peak heap memory consumption/ { print $2 }')
  done
  rm -f "$work"/heaptrack.*
fi

say "| (c) every account, $(cut -d' ' -f1 "$work/$name.stamp" | cut -d= -f2) records | |"
say "|---|---:|"
say "| maximum resident set (/usr/bin/time -v; file pages included) | $max_rss |"
say "| peak anonymous memory (RssAnon, sampled) | $(awk -v k="$peak_anon" 'BEGIN { printf "%.1f MiB", k / 1024 }') |"
say "| peak file-backed memory (RssFile, sampled) | $(awk -v k="$peak_file" 'BEGIN { printf "%.1f MiB", k / 1024 }') |"
say "| peak heap (heaptrack) | ${heap:--} |"
say ""
echo "results: $results" >&2
