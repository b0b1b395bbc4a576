#!/bin/sh
# Seed corpora of the fuzz targets, made fresh from the tools (nothing binary
# is checked in):
#   fuzz/make_seeds.sh BUILD_DIR CORPUS_DIR
# BUILD_DIR is a fuzz build (it has bin/zacc-acct and bin/zacc_fuzz_seeds);
# CORPUS_DIR gets framing/, report/, build/, date/ and compressed/.
set -eu
build=$1
corpus=$2
acct=$build/bin/zacc-acct
mkdir -p "$corpus/framing" "$corpus/report" "$corpus/build" "$corpus/date" "$corpus/compressed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Small generated files over a few identifiers, with every kind of record the
# generator makes (damaged and short ones included): records ids seed kind.
generated=""
for params in "3 1 1 account" "8 2 7 account" "12 3 11 logon" "20 4 5 project" \
            "6 2 9 project-name" "10 3 3 user"; do
  set -- $params
  file="$work/gen_$1_$2_$3_$4.acct"
  "$acct" generate --records "$1" --ids "$2" --seed "$3" --by "$4" -o "$file"
  "$acct" dump "$file" > "$corpus/build/dump_$1_$2_$3_$4.jsonl"
  "$acct" dump --format csv "$file" > "$corpus/build/dump_$1_$2_$3_$4.csv"
  generated="$generated $file"
done

# shellcheck disable=SC2086
"$build/bin/zacc_fuzz_seeds" "$corpus/framing" "$corpus/report" "$corpus/build" $generated

# Dates and periods: three bytes choosing today (2024-06-15), then the text.
n=0
for text in 2024-06-15 2024-6-5 20240615 6/15/2024 1/5/24 240615 2023-02-29 0000-01-01 9999-12-31 \
            today now yesterday now-30d now-1day now-9999999days now-d 2024-13 2024-3 2024 24; do
  n=$((n + 1))
  printf '\176\105\013%s' "$text" > "$corpus/date/text_$n"
done

# Compressed inputs: a mode byte (gzip or zstd; whole, in two members, cut
# short, as the second of two files, or raw), a cut position of 320, then
# each framing seed as the payload.
for seed in "$corpus"/framing/*; do
  for mode in 000 001 004 005 010 011 020 021 002 003; do
    printf "\\$mode\\100\\001" > "$corpus/compressed/$(basename "$seed")_$mode"
    cat "$seed" >> "$corpus/compressed/$(basename "$seed")_$mode"
  done
done
