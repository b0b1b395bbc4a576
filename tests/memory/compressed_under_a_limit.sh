#!/bin/sh
# Generates an accounting file of more than 1 GB, compresses it with zstd
# and with gzip (their fastest levels: the time goes to reading), and
# reports on each under a limit of 512 MiB on the tool's address space,
# where holding the content whole cannot succeed: the reports must be
# those of the plain file, byte for byte.
#
# usage: compressed_under_a_limit.sh ZACC_ACCT ZACC_REPORT plain|sanitized
set -eu
acct=$1
report=$2
build=$3

if [ "$build" = sanitized ]; then
  echo "skipped: AddressSanitizer reserves more address space than the limit leaves"
  exit 77
fi
for tool in zstd gzip; do
  command -v "$tool" > /dev/null || { echo "skipped: no $tool here"; exit 77; }
done

limit_kib=524288  # 512 MiB
dir=$(mktemp -d "${TMPDIR:-/tmp}/zacc-memory.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# 700,000 runs of the full layout: some 1.02 GB.
"$acct" generate --records 700000 --ids 50 --seed 7 -o "$dir/runs.acct"
size=$(wc -c < "$dir/runs.acct")
[ "$size" -ge 1000000000 ] || { echo "generated only $size bytes"; exit 1; }
zstd -1 -q -T1 "$dir/runs.acct" -o "$dir/runs.zst"
gzip -1 -c "$dir/runs.acct" > "$dir/runs.gz"

digest() { (cd "$1" && sha256sum -- *); }

plain_status=0
"$report" "$dir/runs.acct" -o "$dir/plain" -q 2> "$dir/plain.err" || plain_status=$?
expected=$(digest "$dir/plain")
rm "$dir/runs.acct"

status=0
for kind in zst gz; do
  # The limit is the subshell's, and so the tool's alone.
  kind_status=0
  (ulimit -v "$limit_kib" && exec "$report" "$dir/runs.$kind" -o "$dir/$kind" -q) \
    2> "$dir/$kind.err" || kind_status=$?
  if [ "$kind_status" -ne "$plain_status" ]; then
    echo "$kind: exit status $kind_status, the plain file's $plain_status"
    status=1
  fi
  if ! cmp -s "$dir/plain.err" "$dir/$kind.err"; then
    echo "$kind: standard error differs from the plain file's:"
    cat "$dir/$kind.err"
    status=1
  fi
  if [ "$(digest "$dir/$kind")" != "$expected" ]; then
    echo "$kind: the reports differ from the plain file's"
    status=1
  fi
done
exit $status
