# zacc-acct load into the history, against (c) on one thread. Sourced by
# bench/run.sh (alone with --history).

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
history_rows
