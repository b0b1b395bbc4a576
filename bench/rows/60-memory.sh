# Peak anonymous memory of (c), and what it reads from storage under the
# limit (the engine section's row has the time). Sourced by bench/run.sh.

say "| (c) every account | peak anonymous memory (RssAnon, sampled) | read from storage (read_bytes) |"
say "|---|---:|---:|"
for name in $main $([ $big = 1 ] && echo ids30000); do
  warm "$work/$name.acct"
  # shellcheck disable=SC2086
  read -r anon _ < <(sample "$report" "$work/$name.acct" $outputs)
  say "| $(cut -d' ' -f2 "$work/$name.stamp" | cut -d= -f2) identifiers, page cache warm | $(awk -v k="$anon" 'BEGIN { printf "%.1f MiB", k / 1024 }') | - |"
done
[ -n "${limited_bytes:-}" ] && say "$limited_bytes"
say ""
