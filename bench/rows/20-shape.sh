# The every-account report by threads, and with --big by file size and
# by identifier count. Sourced by bench/run.sh.

f=$work/$main.acct
warm "$f"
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

if [ $big = 1 ]; then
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
