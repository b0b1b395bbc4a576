# Compressed inputs: (c) on the same file as zstd and as gzip, each against 1.3 times its decompressor writing to
# /dev/null plus the plain file's report (target: at most that), and its
# peak anonymous memory (target: at most 256 MiB whatever the file's size)
# and the most room its files without names in TMPDIR took (the content
# kept for the reports, and any spilled spools).
# Sourced by bench/run.sh.

# tmpdir_peak command...: the most bytes allocated at once to the
# command's open files without a name (deleted, or never named) in
# TMPDIR, in MiB, sampled until it ends.
tmpdir_peak() {
  "$@" >/dev/null &
  local pid=$! peak=0 sum fd target dir=${TMPDIR:-/tmp}
  while [ -r "/proc/$pid/status" ]; do
    sum=0
    for fd in /proc/"$pid"/fd/*; do
      target=$(readlink "$fd" 2>/dev/null) || continue
      case $target in
      "$dir"/*" (deleted)") sum=$((sum + $(stat -L -c '%b * %B' "$fd" 2>/dev/null || echo 0))) ;;
      esac
    done
    [ "$sum" -gt "$peak" ] && peak=$sum
    grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && break
    sleep 0.01
  done
  wait "$pid" || true
  awk -v b="$peak" 'BEGIN { printf "%.0f MiB", b / 1048576 }'
}

compressed_rows() {
  local f=$work/$main.acct tool
  for tool in zstd gzip; do
    if ! command -v $tool >/dev/null; then
      say "| compressed inputs | skipped: no $tool here |"
      say ""
      return
    fi
  done
  # The .zst as the engine section makes it; gzip at its fastest level.
  [ "$f.zst" -nt "$f" ] || { echo "== compressing $f" >&2; zstd -q -T0 -f "$f" -o "$f.zst"; }
  [ "$f.gz" -nt "$f" ] || { echo "== compressing $f (gzip -1)" >&2; gzip -1 -c "$f" >"$f.gz"; }
  warm "$f" "$f.zst" "$f.gz"
  echo "== $main file: compressed inputs" >&2
  time_commands "$work/compressed.csv" "$runs" "" \
    "plain" "$report $f $outputs" \
    "zstd-dc" "zstd -dc $f.zst > /dev/null" \
    "zst" "$report $f.zst $outputs" \
    "gzip-dc" "gzip -dc $f.gz > /dev/null" \
    "gz" "$report $f.gz $outputs"
  local csv=$work/compressed.csv plain kind
  plain=$(median_of "$csv" plain)
  say "| (c) every account, $(records_of "$main") records ($(($(stat -c %s "$f") >> 20)) MiB) | time | decompressor to /dev/null | against 1.3 × decompressor + plain report | target | against decompressor + plain report | peak anonymous memory | peak TMPDIR room |"
  say "|---|---:|---:|---:|---:|---:|---:|---:|"
  for kind in zst:zstd gz:gzip; do
    local name=${kind%%:*} tool=${kind#*:} t d r r1 anon room
    t=$(median_of "$csv" "$name")
    d=$(median_of "$csv" "$tool-dc")
    r=$(awk -v t="$t" -v d="$d" -v p="$plain" 'BEGIN { printf "%.2fx", t / (1.3 * d + p) }')
    r1=$(awk -v t="$t" -v d="$d" -v p="$plain" 'BEGIN { printf "%.2fx", t / (d + p) }')
    # shellcheck disable=SC2086
    read -r anon _ < <(sample "$report" "$f.$name" $outputs)
    # shellcheck disable=SC2086
    room=$(tmpdir_peak "$report" "$f.$name" $outputs)
    say "| $tool input ($(($(stat -c %s "$f.$name") >> 20)) MiB) | $(seconds "$t") | $(seconds "$d") | $r | ≤ 1× ($(met "$r" 1)) | $r1 | $(awk -v k="$anon" 'BEGIN { printf "%.1f MiB", k / 1024 }') (≤ 256 MiB: $(awk -v k="$anon" 'BEGIN { print (k <= 262144 ? "met" : "missed") }')) | $room |"
  done
  say ""
  say "The plain file's report: $(seconds "$plain")."
  say ""
}
compressed_rows
