# zacc-acct usage against cat, and its memory per group (with --big).
# Sourced by bench/run.sh.

# The usage tables of the same file against cat, on one thread and with
# 8, and the grouping by two kinds and a month against one kind; beside
# them the floor of walking the mapped file at all (bench/floor_walk.cpp),
# which the targets are to be read against.
f=$work/$main.acct
median=$(cat "$work/$main.median")
warm "$f"
echo "== $main file: zacc-acct usage" >&2
time_commands "$work/usage.csv" "$runs" "" \
  "cat" "cat $f > /dev/null" \
  "walk1" "$floor_walk $f $median 1" \
  "walk8" "$floor_walk $f $median 8" \
  "u-account-j1" "$acct usage $f --by account -j 1 > /dev/null" \
  "u-account-j8" "$acct usage $f --by account -j 8 > /dev/null" \
  "u-user-month" "$acct usage $f --by account,user --per month -j 8 > /dev/null"
r1=$(ratio "$work/usage.csv" u-account-j1 cat)
r8=$(ratio "$work/usage.csv" u-account-j8 cat)
r2=$(ratio "$work/usage.csv" u-user-month u-account-j8)
w1=$(ratio "$work/usage.csv" walk1 cat)
w8=$(ratio "$work/usage.csv" walk8 cat)
say "| zacc-acct usage, $(records_of "$main") records | time | ratio | target | |"
say "|---|---:|---:|---:|---|"
say "| --by account -j 1, against cat | $(seconds "$(median_of "$work/usage.csv" u-account-j1)") | $r1 | ≤ 1.5× | $(met "$r1" 1.5) |"
say "| --by account -j 8, against cat | $(seconds "$(median_of "$work/usage.csv" u-account-j8)") | $r8 | ≤ 0.5× | $(met "$r8" 0.5) |"
say "| --by account,user --per month -j 8, against --by account -j 8 | $(seconds "$(median_of "$work/usage.csv" u-user-month)") | $r2 | ≤ 1.5× | $(met "$r2" 1.5) |"
say "| the floor: the mapped file walked on 1 thread, against cat | $(seconds "$(median_of "$work/usage.csv" walk1)") | $w1 | | |"
say "| the floor: the mapped file walked on 8 threads, against cat | $(seconds "$(median_of "$work/usage.csv" walk8)") | $w8 | | |"
say ""
if [ $big = 1 ]; then
  # Memory per group: the difference between 30,000 and 10 accounts.
  read -r few _ < <(sample "$acct" usage "$work/ids10.acct" --by account -o runs)
  read -r many _ < <(sample "$acct" usage "$work/ids30000.acct" --by account -o runs)
  say "zacc-acct usage --by account: peak anonymous memory $((few >> 10)) MiB with 10 accounts," \
    "$((many >> 10)) MiB with 30,000: $(awk -v a="$few" -v b="$many" 'BEGIN { printf "%.1f KiB", (b - a) / 29990 }') a group."
  # With a field by resource type, a group keeps its resource set too.
  read -r few _ < <(sample "$acct" usage "$work/ids10.acct" --by account -o runs,units_stmbal)
  read -r many _ < <(sample "$acct" usage "$work/ids30000.acct" --by account -o runs,units_stmbal)
  say "With a field by resource type (-o runs,units_stmbal): $((few >> 10)) MiB and $((many >> 10)) MiB:" \
    "$(awk -v a="$few" -v b="$many" 'BEGIN { printf "%.1f KiB", (b - a) / 29990 }') a group."
  say ""
fi
