# The figures in full: (c) with --json, --csv, --html against the text
# alone. Sourced by bench/run.sh.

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
