# The engine's table: every case of the every-account and one-account
# report beside its floor, measured in the same interleaved run, against
# the engine's targets. Sourced by bench/run.sh.

limited_bytes=
f=$work/$main.acct
median=$(cat "$work/$main.median")
warm "$f"
echo "== $main file: the cases, cat and the floors" >&2
time_commands "$work/engine.csv" "$runs" "" \
  "cat" "cat $f > /dev/null" \
  "walk1" "$floor_walk $f $median 1" \
  "walk8" "$floor_walk $f $median 8" \
  "format1" "$floor_format $f 1 > /dev/null" \
  "format8" "$floor_format $f 8 > /dev/null" \
  "format1u" "$floor_format --unordered $f 1 > /dev/null" \
  "format8u" "$floor_format --unordered $f 8 > /dev/null" \
  "a" "$report $f --id $median $outputs" \
  "a-period" "$report $f --id $median --file-period 2024-01-01:2024-12-31 $outputs" \
  "c1" "$report $f -j 1 $outputs" \
  "c8" "$report $f -j 8 $outputs"
csv=$work/engine.csv
to_cat() { ratio "$csv" "$1" cat | cut -d' ' -f1; }
engine_row() {  # label case floor-text target
  local r
  r=$(ratio "$csv" "$2" cat)
  say "| $1 | $r ($(seconds "$(median_of "$csv" "$2")")) | $3 | ≤ $4× | $(met "$r" "$4") |"
}
say "## The engine: $(records_of "$main") records, $(ids_of "$main") accounts, reports to /dev/null"
say ""
say "| case | now, against cat | floor in the same run | target | |"
say "|---|---:|---:|---:|---|"
walk_floor="walk $(to_cat walk1) (1 thread), $(to_cat walk8) (8)"
engine_row "(a) one account ($median), survey included" a "$walk_floor" 0.2
engine_row "(a') file period given" a-period "$walk_floor" 0.15
engine_row "(c) every account, \`-j 1\`" c1 "walk + format $(to_cat format1) (statistics not included)" 4
engine_row "(c) every account, \`-j 8\`" c8 "walk + format $(to_cat format8) (8 threads)" 1.0

# 4,000,000 records: the time a record with 8 threads.
if [ $big = 1 ]; then
  warm "$work/huge.acct"
  echo "== huge file: (c) with 8 threads and its floor" >&2
  time_commands "$work/engine-huge.csv" 3 "" \
    "cat" "cat $work/huge.acct > /dev/null" \
    "format8" "$floor_format $work/huge.acct 8 > /dev/null" \
    "format8u" "$floor_format --unordered $work/huge.acct 8 > /dev/null" \
    "c8" "$report $work/huge.acct -j 8 $outputs"
  n=$(records_of huge)
  t=$(median_of "$work/engine-huge.csv" c8)
  ns=$(awk -v s="$t" -v n="$n" 'BEGIN { printf "%.0f", s / n * 1e9 }')
  say "| (c) $n records, \`-j 8\` | $ns ns a record ($(seconds "$t"), $(ratio "$work/engine-huge.csv" c8 cat | cut -d' ' -f1) cat) | walk + format $(per_record "$(median_of "$work/engine-huge.csv" format8)" "$n") a record ($(per_record "$(median_of "$work/engine-huge.csv" format8u)" "$n") with the lines not held) | ≤ 100 ns a record | $(awk -v a="$ns" 'BEGIN { print (a <= 100 ? "met" : "missed") }') |"

  # 30,000 identifiers against the 200 of the main file, both cached.
  warm "$work/ids30000.acct" "$f"
  echo "== 30,000 accounts against 200" >&2
  time_commands "$work/engine-ids.csv" 5 "" \
    "c200" "$report $f -j 8 $outputs" \
    "c30000" "$report $work/ids30000.acct -j 8 $outputs"
  r=$(ratio "$work/engine-ids.csv" c30000 c200)
  say "| (c) 30,000 identifiers, \`-j 8\`, against the 200-identifier run | $r ($(seconds "$(median_of "$work/engine-ids.csv" c30000)")) | - | ≤ 1.5× | $(met "$r" 1.5) |"
else
  say "| (c) 4,000,000 records, \`-j 8\` | - | - | ≤ 100 ns a record | skipped: run with --big |"
  say "| (c) 30,000 identifiers, \`-j 8\`, against the 200-identifier run | - | - | ≤ 1.5× | skipped: run with --big |"
fi

# Under the memory limit: each run starts with the file dropped from the
# cache, timed with the bytes it read from storage (median of 3); the
# floor is the walk on 8 threads under the same limit.
if [ -n "$cgroup" ]; then
  echo "== $main file: (c), cat and the walk under a $limit_mib MiB limit" >&2
  size=$(stat -c %s "$f")
  read -r cat_s cat_bytes < <(limited_runs "$f" cat "$f")
  # shellcheck disable=SC2086
  read -r c_s c_bytes < <(limited_runs "$f" "$report" "$f" $outputs)
  read -r w_s w_bytes < <(limited_runs "$f" "$floor_walk" "$f" "$median" 8)
  r=$(awk -v a="$c_s" -v b="$cat_s" 'BEGIN { printf "%.2fx", a / b }')
  rb=$(awk -v b="$c_bytes" -v s="$size" 'BEGIN { printf "%.2fx", b / s }')
  say "| (c) under a $limit_mib MiB memory limit, file ($((size >> 20)) MiB) dropped first | $r cat under the limit ($(seconds "$c_s") against $(seconds "$cat_s")), $rb the file read from storage | one walk: $(awk -v a="$w_s" -v b="$cat_s" 'BEGIN { printf "%.2fx", a / b }'), $(awk -v b="$w_bytes" -v s="$size" 'BEGIN { printf "%.2fx", b / s }') the file | ≤ 1.5×, ≤ 1.1× the file | $(met "$r" 1.5), $(met "$rb" 1.1) |"
  limited_bytes="| $(ids_of "$main") identifiers, under the $limit_mib MiB limit | - | $((c_bytes >> 20)) MiB, $rb the file (cat: $((cat_bytes >> 20)) MiB) |"
else
  say "| (c) under a $limit_mib MiB memory limit, file dropped first | - | - | ≤ 1.5×, ≤ 1.1× the file | skipped: $no_cgroup |"
fi

# From .zst: against decompressing it alone plus the plain run, and the
# anonymous memory it takes.
if command -v zstd >/dev/null; then
  z=$work/$main.acct.zst
  if [ ! -f "$z" ] || [ "$z" -ot "$f" ]; then
    echo "== compressing $f" >&2
    zstd -q -T0 -f "$f" -o "$z"
  fi
  warm "$f" "$z"
  echo "== $main file: (c) from .zst" >&2
  time_commands "$work/engine-zst.csv" "$runs" "" \
    "cat" "cat $f > /dev/null" \
    "unzstd" "zstd -dc $z > /dev/null" \
    "c8" "$report $f -j 8 $outputs" \
    "c8-zst" "$report $z -j 8 $outputs"
  zcsv=$work/engine-zst.csv
  # shellcheck disable=SC2086
  read -r anon _ < <(sample "$report" "$z" -j 8 $outputs)
  zr=$(awk -v z="$(median_of "$zcsv" c8-zst)" -v d="$(median_of "$zcsv" unzstd)" -v p="$(median_of "$zcsv" c8)" \
    'BEGIN { printf "%.2fx", z / (d + p) }')
  mib=$(awk -v k="$anon" 'BEGIN { printf "%.1f", k / 1024 }')
  say "| (c) from \`.zst\`, \`-j 8\` | $(ratio "$zcsv" c8-zst cat | cut -d' ' -f1) ($(seconds "$(median_of "$zcsv" c8-zst)")), $zr (decompression + plain run), $mib MiB anonymous | decompression alone $(ratio "$zcsv" unzstd cat | cut -d' ' -f1) | ≤ 1.1× (decompression + plain run), ≤ 64 MiB | $(met "$zr" 1.1), $(awk -v m="$mib" 'BEGIN { print (m <= 64 ? "met" : "missed") }') |"
else
  say "| (c) from \`.zst\` | - | - | ≤ 1.1×, ≤ 64 MiB | skipped: no zstd |"
fi
say ""
say "cat itself: $(seconds "$(median_of "$csv" cat)") (page cache warm). The format floor with each" \
  "account's lines going out as they come rather than held to the end (\`floor_format --unordered\`):" \
  "$(to_cat format1u) on one thread, $(to_cat format8u) on 8."
say ""
