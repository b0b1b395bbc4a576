# The helpers of bench/run.sh and its sections (sourced; needs repo, work,
# acct, runs, cpus, limit_mib and results set).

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
  if [ ! -s "$work/$1.median" ] || [ "$work/$1.median" -ot "$file" ]; then
    "$acct" ids --by account "$file" >"$work/$1.ids"
    sort -t "$(printf '\t')" -k2,2n "$work/$1.ids" |
      awk '{ line[NR] = $1 } END { print line[int((NR + 1) / 2)] }' >"$work/$1.median"
  fi
}
records_of() { cut -d' ' -f1 "$work/$1.stamp" | cut -d= -f2; }
ids_of() { cut -d' ' -f2 "$work/$1.stamp" | cut -d= -f2; }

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

# A memory cgroup of limit_mib (v2, else v1), removed on exit. Empty
# `cgroup` with `no_cgroup` saying why when none can be made.
cgroup= no_cgroup="the quick run has no memory limit"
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

# ---- timing ------------------------------------------------------------

# time_commands CSV RUNS PREPARE name command [name command ...]: mean,
# standard deviation and median of each command in seconds (CSV:
# command,mean,stddev,median), the commands run in turn in a new random
# order each round, pinned; PREPARE (may be "") runs before every run.
time_commands() {
  local csv=$1 n=$2 prepare=$3
  shift 3
  local args=(--csv "$csv" --rounds "$n")
  [ -n "$prepare" ] && args+=(--prepare "$prepare")
  [ -n "$cpus" ] && args+=(--cpus "$cpus")
  python3 "$repo/bench/interleave.py" "${args[@]}" "$@"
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
# "peak-RssAnon-KiB last-read_bytes". The command's own output is thrown
# away.
sample() {
  "$@" >/dev/null &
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

# limited_runs FILE command...: "seconds read_bytes" of the median of 3
# runs in the memory cgroup, FILE dropped from the cache before each.
limited_runs() {
  local file=$1 k t0 t1 line
  shift
  for k in 1 2 3; do
    drop "$file"
    t0=$EPOCHREALTIME
    line=$(sample sh -c "echo \$\$ > $cgroup/cgroup.procs && exec $* > /dev/null 2>&1")
    t1=$EPOCHREALTIME
    echo "$(awk -v a="${t1/,/.}" -v b="${t0/,/.}" 'BEGIN { print a - b }') ${line#* }"
  done | sort -n | sed -n 2p
}
