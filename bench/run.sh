#!/usr/bin/env bash
# Whole-process benchmarks of the tools. Every timed case runs in the same
# interleaved run (bench/interleave.py: each round every command once, in a
# new random order; medians) as `cat FILE > /dev/null` and, where the
# engine has one, the floor program that does the least the case must do
# (bench/floor_walk.cpp, bench/floor_format.cpp), so that each figure is
# read against what was measured beside it. The rows come in sections, one
# file each in bench/rows/, run in the order of their names.
#
#   bench/run.sh [--build DIR] [--work DIR] [--runs N] [--quick] [--big]
#                [--only WORD] [--cpus LIST] [--history]
#
#   --build DIR  build with bin/zacc-report, bin/zacc-acct and the floors
#                (default $ZACC_BENCH_BUILD, else build-bench in the tree;
#                a Release build is made there when one is missing)
#   --work DIR   where the accounting files and results go (default
#                $ZACC_BENCH_WORK, else bench/work; 5 GB, 17 GB with --big)
#   --runs N     rounds of each interleaved run (default 10)
#   --quick      the 100,000-record file only, no memory limit
#   --big        also the rows of 4,000,000 records and of 10, 5,000 and
#                30,000 accounts (their files, 12 GB, are made once; not
#                with --quick)
#   --only WORD  only the sections whose file name holds WORD (engine,
#                shape, figures, compressed, usage, history, memory)
#   --cpus LIST  the processors the timed commands are pinned to (as
#                taskset takes them; default the first twelve available)
#   --history    the same as --only history
#
# Results: the tables on standard output and in WORK/results.md.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${ZACC_BENCH_BUILD:-$repo/build-bench}
work=${ZACC_BENCH_WORK:-$repo/bench/work}
runs=10
quick=0
big=0
only=
cpus=
limit_mib=400

while [ $# -gt 0 ]; do
  case $1 in
  --build) build=$2; shift 2 ;;
  --work) work=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  --quick) quick=1; shift ;;
  --big) big=1; shift ;;
  --only) only=$2; shift 2 ;;
  --cpus) cpus=$2; shift 2 ;;
  --history) only=history; shift ;;
  --no-hyperfine) shift ;;  # the runs are interleaved, never by hyperfine
  -h | --help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "run.sh: unknown argument $1" >&2; exit 1 ;;
  esac
done

if [ $quick = 1 ] && [ $big = 1 ]; then
  echo "run.sh: --quick and --big exclude each other" >&2
  exit 1
fi

report=$build/bin/zacc-report
acct=$build/bin/zacc-acct
floor_walk=$build/bin/floor_walk
floor_format=$build/bin/floor_format
if [ ! -x "$report" ] || [ ! -x "$acct" ] || [ ! -x "$floor_walk" ] || [ ! -x "$floor_format" ]; then
  echo "== building the tools and the floors (Release) in $build" >&2
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZACC_BUILD_TESTS=OFF \
    -DZACC_BUILD_BENCH=ON >&2
  cmake --build "$build" -j2 --target zacc-report zacc-acct floor_walk floor_format >&2
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
results=$work/results.md
: >"$results"

# shellcheck source=bench/run_helpers.sh
. "$repo/bench/run_helpers.sh"

# ---- the accounting files ----------------------------------------------

generate small 100000 200
if [ $quick = 0 ]; then
  generate big 1000000 200
  main=big
else
  main=small
fi
if [ $big = 1 ]; then
  generate huge 4000000 200
  generate ids10 1000000 10
  generate ids5000 1000000 5000
  generate ids30000 1000000 30000
fi
[ $quick = 1 ] || make_cgroup

say "# The tools against cat FILE > /dev/null and the floors"
say ""
say "$(nproc) CPUs visible, commands pinned to ${cpus:-the first twelve of them}," \
  "$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(uname -sr), $runs rounds;" \
  "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)."
say ""

for section in "$repo"/bench/rows/*.sh; do
  name=$(basename "$section" .sh)
  if [ -n "$only" ] && [[ $name != *"$only"* ]]; then continue; fi
  # shellcheck source=/dev/null
  . "$section"
done

say "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "results: $results" >&2
