# zacc-acct load into the history, against (c) on one thread; one month
# out of a ten-year history, against usage on that month's file. Sourced by
# bench/run.sh (alone with --history). ZACC_BENCH_HISTORY_RECORDS sets the
# records of that history (default 10000000: some 25 GB of SQLite file,
# made only when the disk has room).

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
  # The runs are interleaved, so the last may have been c1 with the file
  # removed before it: one more load for its size.
  [ -f "$db" ] || "$acct" load "$f" --db "$db" -q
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
history_rows

# One month out of a history of ten years (a file a month, loaded a year
# at a time, each year's files removed once loaded), read back with
# usage --db, against usage on that month's file alone. A history of the
# same size left in WORK by a run with ZACC_BENCH_KEEP_HISTORY=1 is used
# again (brought to this build's schema by a load that adds nothing), and
# kept again; else it is removed at the end (some 25 GB).
history_month_rows() {
  local n=${ZACC_BENCH_HISTORY_RECORDS:-10000000} db=$work/month-history.db
  local per_month=$((n / 120)) need avail
  local made=$db.records month_file=$work/month-2020-6.acct
  say "| zacc-acct usage, one month of $per_month records | time | against usage on the month's file | target |"
  say "|---|---:|---:|---:|"
  local f
  if [ -f "$db" ] && [ -f "$month_file" ] && [ "$(cat "$made" 2>/dev/null)" = "$n" ]; then
    echo "== using $db again ($n records)" >&2
    "$acct" load "$month_file" --db "$db" -q
  else
    need=$((n * 2600 + per_month * 12 * 1500))
    avail=$(df -B1 --output=avail "$work" | tail -n 1)
    if [ "$avail" -lt $((need + need / 5)) ]; then
      say "| out of a history of $n records | - | - | skipped: $((need >> 30)) GiB needed, $((avail >> 30)) GiB free (ZACC_BENCH_HISTORY_RECORDS) |"
      say ""
      return
    fi
    rm -f "$db" "$db-journal" "$made"
    make_month_history "$n" "$db"
    echo "$n" >"$made"
  fi
  f=$month_file
  warm "$f" "$db"
  local m="usage --month 2020-06 --by account,user -P -j 1"
  time_commands "$work/history-month.csv" "$runs" "" \
    "file" "$acct $m $f" \
    "history" "$acct $m --db $db"
  if ! cmp -s <($acct $m "$f") <($acct $m --db "$db"); then
    say "| out of a history of $n records | - | - | FAILED: the figures differ |"
  else
    local r
    r=$(ratio "$work/history-month.csv" history file)
    say "| out of a SQLite history of $n records ($(($(stat -c %s "$db") >> 20)) MiB) | $(seconds "$(median_of "$work/history-month.csv" history)") | $r | ≤ 2× ($(met "$r" 2)) |"
  fi
  say ""
  [ "${ZACC_BENCH_KEEP_HISTORY:-0}" = 1 ] || rm -f "$db" "$db-journal" "$made" "$f"
}

# The history of history_month_rows: N records, a file a month over ten
# years, into DB.
make_month_history() {
  local n=$1 db=$2 per_month=$(($1 / 120))
  local year month files f
  for year in $(seq 2015 2024); do
    files=()
    for month in $(seq 1 12); do
      f=$work/month-$year-$month.acct
      "$acct" generate --records "$per_month" --ids 200 --seed "$year$month" \
        --from "$year-$month-01" --to "$(date -d "$year-$month-01 +1 month -1 day" +%F)" -o "$f" >&2
      files+=("$f")
    done
    echo "== loading $year into $db" >&2
    "$acct" load "${files[@]}" --db "$db" -q
    for f in "${files[@]}"; do [ "$f" = "$work/month-2020-6.acct" ] || rm -f "$f"; done
  done
}
history_month_rows
