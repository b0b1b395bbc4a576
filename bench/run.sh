#!/usr/bin/env bash
# Whole-process benchmarks of zacc-report. Each timed case runs in the same
# hyperfine run as `cat FILE > /dev/null` and is reported as a ratio to it:
# with the page cache warm, and under a memory limit (a cgroup made and
# removed here) with the file dropped from the cache before every run. Then
# the every-account report by threads, by file size and by identifier
# count, the bytes it reads from storage under the limit, and its memory.
#
#   bench/run.sh [--build DIR] [--work DIR] [--runs N] [--quick] [--no-hyperfine]
#
#   --build DIR  build with bin/zacc-report and bin/zacc-acct (default
#                $ZACC_BENCH_BUILD, else build-bench in the tree; a Release
#                build is made there when the tools are missing)
#   --work DIR   where the accounting files and results go (default
#                $ZACC_BENCH_WORK, else bench/work; about 14 GB)
#   --runs N     timed runs per command (default 10)
#   --quick      the 100,000-record file only, no memory limit
#   --no-hyperfine  time with the shell's clock even when hyperfine is installed
#   --history    only the loads into the history (SQLite; PostgreSQL too when
#                run inside scripts/with-postgresql.sh)
#
# Results: the tables on standard output and in WORK/results.md.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${ZACC_BENCH_BUILD:-$repo/build-bench}
work=${ZACC_BENCH_WORK:-$repo/bench/work}
runs=10
quick=0
use_hyperfine=1
history_only=0
limit_mib=400

while [ $# -gt 0 ]; do
  case $1 in
  --build) build=$2; shift 2 ;;
  --work) work=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  --quick) quick=1; shift ;;
  --no-hyperfine) use_hyperfine=0; shift ;;
  --history) history_only=1; shift ;;
  -h | --help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
  # The account with the median count of records, for the one-account cases.
  "$acct" ids --by account "$file" >"$work/$1.ids"
  sort -t "$(printf '\t')" -k2,2n "$work/$1.ids" |
    awk '{ line[NR] = $1 } END { print line[int((NR + 1) / 2)] }' >"$work/$1.median"
}

records_of() { cut -d' ' -f1 "$work/$1.stamp" | cut -d= -f2; }

if [ $history_only = 1 ]; then
  generate big 1000000 200
  main=big
else
  generate small 100000 200
  if [ $quick = 0 ]; then
    generate big 1000000 200
    generate huge 4000000 200
    generate ids10 1000000 10
    generate ids5000 1000000 5000
    generate ids30000 1000000 30000
    main=big
  else
    main=small
  fi
fi

# Drops the file from the page cache: a later mapping then reads it in
# large pieces, as a first reading does.
drop() { dd if="$1" iflag=nocache count=0 status=none 2>/dev/null || true; }
warm() {
  local need avail f
  need=$(du -cb "$@" | tail -n 1 | cut -f1)
  avail=$(awk '/^MemAvailable/ { printf "%d", $2 * 1024 }' /proc/meminfo 2>/dev/null || echo 0)
  if [ "$avail" -gt 0 ] && [ "$avail" -lt $((need + need / 4)) ]; then
    echo "run.sh: warning: $((avail >> 20)) MiB available for $((need >> 20)) MiB of files;" \
      "the page cache may not hold them" >&2
  fi
  # Read back whole after the drop: pages that a mapping faulted back in one
  # by one (after the system reclaimed some) make every later mapping of
  # the file several times dearer, for cat too.
  for f in "$@"; do
    sync "$f" 2>/dev/null || sync
    drop "$f"
    cat "$f" >/dev/null
    cat "$f" >/dev/null
  done
}

# ---- the memory limit ----------------------------------------------------

# A memory cgroup of limit_mib (v2, else v1), removed on exit; `limited CMD`
# runs CMD in it. Empty `cgroup` with `no_cgroup` saying why when none can
# be made.
cgroup= no_cgroup=
make_cgroup() {
  local name=zacc-bench-$$
  if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
    if grep -qw memory /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null &&
      mkdir "/sys/fs/cgroup/$name" 2>/dev/null; then
      cgroup=/sys/fs/cgroup/$name
      echo $((limit_mib << 20)) >"$cgroup/memory.max"
      echo 0 >"$cgroup/memory.swap.max" 2>/dev/null || true
      return
    fi
    no_cgroup="cgroup v2 without the memory controller for children, or no right to make one"
  elif [ -d /sys/fs/cgroup/memory ] && mkdir "/sys/fs/cgroup/memory/$name" 2>/dev/null; then
    cgroup=/sys/fs/cgroup/memory/$name
    echo $((limit_mib << 20)) >"$cgroup/memory.limit_in_bytes"
    return
  else
    no_cgroup="no memory cgroup (v1 or v2) can be made here (needs root)"
  fi
}
remove_cgroup() {
  [ -n "$cgroup" ] || return 0
  # Its processes are gone by now; the page cache it was charged goes to
  # the parent.
  rmdir "$cgroup" 2>/dev/null || true
}
trap remove_cgroup EXIT
limited() { echo "sh -c 'echo \$\$ > $cgroup/cgroup.procs && exec $*'"; }
[ $quick = 1 ] || make_cgroup

# ---- timing ------------------------------------------------------------

# time_commands CSV RUNS PREPARE name command [name command ...]: mean,
# standard deviation and median of each command in seconds, as hyperfine's
# CSV export has them; PREPARE (may be "") runs before every run.
time_commands() {
  local csv=$1 n=$2 prepare=$3
  shift 3
  if [ $have_hyperfine = 1 ]; then
    local args=()
    [ -n "$prepare" ] && args+=(--prepare "$prepare")
    while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
    hyperfine --style basic --warmup 1 --runs "$n" --export-csv "$csv" "${args[@]}" >&2
    return
  fi
  echo "command,mean,stddev,median" >"$csv"
  while [ $# -gt 0 ]; do
    local name=$1 cmd=$2
    shift 2
    sh -c "$cmd" >/dev/null 2>&1 || true
    for _ in $(seq "$n"); do
      [ -n "$prepare" ] && sh -c "$prepare"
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
median_of() { awk -F, -v a="$2" 'NR > 1 && $1 == a { print $4 }' "$1"; }
seconds() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }
per_record() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.0f ns", s / n * 1e9 }'; }

met() {  # ratio-text target
  awk -v r="${1%%x*}" -v t="$2" 'BEGIN { print (r <= t ? "met" : "missed") }'
}

# Samples /proc/PID/status and /proc/PID/io of a command until it ends:
# "peak-RssAnon-KiB last-read_bytes".
sample() {
  "$@" &
  local pid=$! peak=0 bytes=0 anon b
  while [ -r "/proc/$pid/status" ]; do
    anon=$(awk '/^RssAnon/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    b=$(awk '/^read_bytes/ { print $2 }' "/proc/$pid/io" 2>/dev/null || echo 0)
    [ -n "$anon" ] && [ "$anon" -gt "$peak" ] && peak=$anon
    [ -n "$b" ] && [ "$b" -gt "$bytes" ] && bytes=$b
    grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && break
    sleep 0.002
  done
  wait "$pid" || true
  echo "$peak $bytes"
}

say "# zacc-report against cat FILE > /dev/null"
say ""
say "$(nproc) CPUs visible, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(uname -sr)," \
  "$([ $have_hyperfine = 1 ] && hyperfine --version || echo "the shell's clock"), $runs runs per command;" \
  "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)."
say ""

# ---- the history: zacc-acct load --------------------------------------

# A million records into a new SQLite file (and a new PostgreSQL history
# when a server is there), against the every-account report on one thread.
history_rows() {
  local f=$work/$main.acct db=$work/history.db pg=${ZACC_TEST_POSTGRESQL:-}
  local n=$((runs < 3 ? runs : 3))
  warm "$f"
  echo "== $main file: zacc-acct load" >&2
  time_commands "$work/history.csv" "$n" "rm -f $db $db-journal" \
    "c1" "$report $f -j 1 $outputs" \
    "sqlite" "$acct load $f --db $db -q"
  local records size
  records=$(records_of "$main")
  size=$(stat -c %s "$db")
  say "| zacc-acct load, $records records | time | against (c) on 1 thread | target | size |"
  say "|---|---:|---:|---:|---:|"
  local r
  r=$(ratio "$work/history.csv" sqlite c1)
  say "| into a new SQLite file | $(seconds "$(median_of "$work/history.csv" sqlite)") | $r | ≤ 10× ($(met "$r" 10)) | $(awk -v b="$size" -v n="$records" 'BEGIN { printf "%.2f GB per million records", b / n * 1e6 / 1e9 }') |"
  if [ -n "$pg" ]; then
    local drop="psql -q -X '$pg' -c 'DROP TABLE IF EXISTS runs, loads, sources, zacc_history CASCADE' >/dev/null 2>&1"
    time_commands "$work/history-pg.csv" "$n" "$drop" "postgresql" "$acct load $f --db '$pg' -q"
    size=$(psql -X -A -t "$pg" -c "SELECT pg_total_relation_size('runs')")
    say "| into a new PostgreSQL history (COPY), server on this machine | $(seconds "$(median_of "$work/history-pg.csv" postgresql)") | $(awk -v a="$(median_of "$work/history-pg.csv" postgresql)" -v b="$(median_of "$work/history.csv" c1)" 'BEGIN { printf "%.2fx", a / b }') | - | $(awk -v b="$size" -v n="$records" 'BEGIN { printf "%.2f GB per million records", b / n * 1e6 / 1e9 }') |"
  else
    say "| into PostgreSQL | - | - | - | skipped: no server (run inside scripts/with-postgresql.sh) |"
  fi
  say ""
  rm -f "$db"
}
if [ $history_only = 1 ]; then
  history_rows
  echo "results: $results" >&2
  exit 0
fi

# ---- the five cases against their targets ------------------------------

f=$work/$main.acct
median=$(cat "$work/$main.median")
warm "$f"
echo "== $main file: the cases against cat" >&2
time_commands "$work/cases.csv" "$runs" "" \
  "cat" "cat $f > /dev/null" \
  "a" "$report $f --id $median $outputs" \
  "a-period" "$report $f --id $median --file-period 2024-01-01:2024-12-31 $outputs" \
  "c1" "$report $f -j 1 $outputs" \
  "c8" "$report $f -j 8 $outputs"

# Under the limit, each run starts with the file dropped from the cache and
# is timed here, with the bytes it read from storage: the median of 3 runs.
limited_runs() {  # command...: "seconds read_bytes" of the median run
  local k t0 t1 line
  for k in 1 2 3; do
    drop "$f"
    t0=$EPOCHREALTIME
    line=$(sample sh -c "echo \$\$ > $cgroup/cgroup.procs && exec $* > /dev/null")
    t1=$EPOCHREALTIME
    echo "$(awk -v a="${t1/,/.}" -v b="${t0/,/.}" 'BEGIN { print a - b }') ${line#* }"
  done | sort -n | sed -n 2p
}
limited_row="| (c) every account under a $limit_mib MiB memory limit, file dropped from the cache before each run | - | ≤ 4× | skipped: ${no_cgroup:-the quick run has no memory limit} |"
limited_bytes=
if [ -n "$cgroup" ]; then
  echo "== $main file: (c) and cat under a $limit_mib MiB limit" >&2
  read -r cat_s cat_bytes < <(limited_runs cat "$f")
  # shellcheck disable=SC2086
  read -r c_s c_bytes < <(limited_runs "$report" "$f" $outputs)
  r=$(awk -v a="$c_s" -v b="$cat_s" 'BEGIN { printf "%.2fx", a / b }')
  size=$(stat -c %s "$f")
  limited_row="| (c) every account under a $limit_mib MiB memory limit, file ($((size >> 20)) MiB) dropped from the cache before each run | $r ($(seconds "$c_s") against $(seconds "$cat_s")) | ≤ 4× | $(met "$r" 4) |"
  limited_bytes="| 200 identifiers, under the $limit_mib MiB limit | - | $((c_bytes >> 20)) MiB, $(awk -v b="$c_bytes" -v s="$size" 'BEGIN { printf "%.2f", b / s }')× the file (target ≤ 2.2×; cat: $((cat_bytes >> 20)) MiB) |"
fi

say "| case ($(records_of "$main") records, 200 accounts) | against cat | target | |"
say "|---|---:|---:|---|"
row() {  # label name target
  local r
  r=$(ratio "$work/cases.csv" "$2" cat)
  say "| $1 | $r | ≤ $3× | $(met "$r" "$3") |"
}
row "(a) one account ($median), file period not given (survey included)" a 0.6
row "(a') one account, --file-period given" a-period 0.45
row "(c) every account, 1 thread" c1 6
row "(c) every account, 8 threads" c8 3
say "$limited_row"
say ""
say "cat itself: $(seconds "$(median_of "$work/cases.csv" cat)") (page cache warm)."
say ""

# ---- (c) by threads ------------------------------------------------------

echo "== $main file: (c) by threads" >&2
time_commands "$work/jobs.csv" "$runs" "" \
  "j1" "$report $f -j 1 $outputs" \
  "j2" "$report $f -j 2 $outputs" \
  "j4" "$report $f -j 4 $outputs" \
  "j8" "$report $f -j 8 $outputs"
say "| (c) every account, $(records_of "$main") records | time | against 1 thread |"
say "|---|---:|---:|"
for j in 1 2 4 8; do
  say "| --jobs $j | $(seconds "$(median_of "$work/jobs.csv" j$j)") | $(ratio "$work/jobs.csv" j$j j1) |"
done
say ""

# ---- (c) by file size and by identifier count -----------------------------

if [ $quick = 0 ]; then
  echo "== (c) by file size" >&2
  warm "$work/small.acct"
  time_commands "$work/size-small.csv" "$runs" "" "c" "$report $work/small.acct $outputs"
  warm "$work/huge.acct"
  time_commands "$work/size-huge.csv" 3 "" "c" "$report $work/huge.acct $outputs"
  say "| (c) every account (200), default threads | time | per record |"
  say "|---|---:|---:|"
  for pair in small:size-small big:jobs huge:size-huge; do
    name=${pair%%:*} csv=$work/${pair#*:}.csv
    t=$(median_of "$csv" "$([ "$name" = big ] && echo j8 || echo c)")
    say "| $(records_of "$name") records | $(seconds "$t") | $(per_record "$t" "$(records_of "$name")") |"
  done
  say ""

  echo "== (c) by identifier count" >&2
  say "| (c) 1,000,000 records, default threads | time |"
  say "|---|---:|"
  for ids in 10 200 5000 30000; do
    name=ids$ids
    [ $ids = 200 ] && name=big
    warm "$work/$name.acct"
    time_commands "$work/ids$ids.csv" 5 "" "c" "$report $work/$name.acct $outputs"
    say "| $ids identifiers | $(seconds "$(median_of "$work/ids$ids.csv" c)") |"
  done
  say ""
fi

# ---- the figures in full ------------------------------------------------

# (c) with --json or --csv (without per-run rows) against the text reports
# alone: the JSON and the tables go to files in WORK, the text to /dev/null.
warm "$work/$main.acct"
echo "== $main file: the figures in full against the text alone" >&2
time_commands "$work/figures.csv" "$runs" "" \
  "c-text" "$report $work/$main.acct $outputs" \
  "c-json" "$report $work/$main.acct $outputs --json $work/figures.json" \
  "c-csv" "$report $work/$main.acct $outputs --csv $work/figures-csv" \
  "c-json-csv" "$report $work/$main.acct $outputs --json $work/figures.json --csv $work/figures-csv" \
  "c-html" "$report $work/$main.acct $outputs --html $work/figures.html"
say "| (c) every account, $(records_of "$main") records, with / text reports alone | |"
say "|---|---:|"
for c in json csv json-csv html; do
  say "| --${c/-/ --} | $(ratio "$work/figures.csv" "c-$c" c-text) |"
done
say ""
say "The HTML page of $(cut -d' ' -f2 "$work/$main.stamp" | cut -d= -f2) identifiers: $(($(stat -c %s "$work/figures.html") >> 10)) KiB (target: under 2 MB)."
say ""

# ---- zacc-acct usage ----------------------------------------------------

# The usage tables of the same file against cat, on one thread and with
# 8, and the grouping by two kinds and a month against one kind.
f=$work/$main.acct
warm "$f"
echo "== $main file: zacc-acct usage" >&2
time_commands "$work/usage.csv" "$runs" "" \
  "cat" "cat $f > /dev/null" \
  "u-account-j1" "$acct usage $f --by account -j 1 > /dev/null" \
  "u-account-j8" "$acct usage $f --by account -j 8 > /dev/null" \
  "u-user-month" "$acct usage $f --by account,user --per month -j 8 > /dev/null"
r1=$(ratio "$work/usage.csv" u-account-j1 cat)
r8=$(ratio "$work/usage.csv" u-account-j8 cat)
r2=$(ratio "$work/usage.csv" u-user-month u-account-j8)
say "| zacc-acct usage, $(records_of "$main") records | time | ratio | target | |"
say "|---|---:|---:|---:|---|"
say "| --by account -j 1, against cat | $(seconds "$(median_of "$work/usage.csv" u-account-j1)") | $r1 | ≤ 1.5× | $(met "$r1" 1.5) |"
say "| --by account -j 8, against cat | $(seconds "$(median_of "$work/usage.csv" u-account-j8)") | $r8 | ≤ 0.5× | $(met "$r8" 0.5) |"
say "| --by account,user --per month -j 8, against --by account -j 8 | $(seconds "$(median_of "$work/usage.csv" u-user-month)") | $r2 | ≤ 1.5× | $(met "$r2" 1.5) |"
say ""
if [ $quick = 0 ]; then
  # Memory per group: the difference between 30,000 and 10 accounts.
  read -r few _ < <(sample "$acct" usage "$work/ids10.acct" --by account -o runs)
  read -r many _ < <(sample "$acct" usage "$work/ids30000.acct" --by account -o runs)
  say "zacc-acct usage --by account: peak anonymous memory $((few >> 10)) MiB with 10 accounts," \
    "$((many >> 10)) MiB with 30,000: $(awk -v a="$few" -v b="$many" 'BEGIN { printf "%.1f KiB", (b - a) / 29990 }') a group."
  say ""
fi
history_rows

# ---- the Python package --------------------------------------------------

# zacc.read, zacc.runs and zacc.usage on the same file against the tools'
# --json, dump and usage, and pandas' read_csv of the CSV tables
# (bench/python_bench.py), where the build has the package.
[ -d "$build/python/zacc" ] || cmake --build "$build" -j2 --target _zacc >&2 2>/dev/null || true
if [ -d "$build/python/zacc" ] && /usr/bin/python3 -c "import pandas" 2>/dev/null; then
  echo "== $main file: the Python package" >&2
  /usr/bin/python3 "$repo/bench/python_bench.py" --build "$build" --file "$work/$main.acct" \
    --runs 3 | tee -a "$results"
  say ""
fi

# ---- storage and memory --------------------------------------------------

say "| (c) every account | peak anonymous memory (RssAnon, sampled) | read from storage (read_bytes) |"
say "|---|---:|---:|"
for name in $main $([ $quick = 0 ] && echo ids30000); do
  warm "$work/$name.acct"
  # shellcheck disable=SC2086
  read -r anon _ < <(sample "$report" "$work/$name.acct" $outputs)
  say "| $(cut -d' ' -f2 "$work/$name.stamp" | cut -d= -f2) identifiers, page cache warm | $(awk -v k="$anon" 'BEGIN { printf "%.1f MiB", k / 1024 }') | - |"
done
[ -n "$limited_bytes" ] && say "$limited_bytes"
say ""
say "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "results: $results" >&2
