#!/bin/sh
# Folds what long runs found into the corpus kept in the repository:
#   fuzz/keep_corpus.sh TARGET
# merges fuzz/corpus/TARGET, the run corpus (BUILD/corpus/TARGET, or
# $ZACC_FUZZ_CORPUS/TARGET) and the fresh seeds into a new fuzz/corpus/TARGET
# with libFuzzer's -merge=1: the fewest, smallest inputs that keep every
# feature, each at most 8 KiB as the runs make them.
set -eu
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: fuzz/keep_corpus.sh framing|report|build|date|compressed" >&2; exit 2; }
target=$1
case $target in
  framing | report | compressed) binary=fuzz_$target ;;
  build) binary=fuzz_acct_build ;;
  date) binary=fuzz_date_text ;;
  *) echo "fuzz/keep_corpus.sh: no target \"$target\"" >&2; exit 2 ;;
esac
build=${ZACC_FUZZ_BUILD:-build-fuzz}
corpus=${ZACC_FUZZ_CORPUS:-$build/corpus}
kept=fuzz/corpus/$target
[ -x "$build/bin/$binary" ] || { echo "fuzz/keep_corpus.sh: no $build/bin/$binary" >&2; exit 2; }
[ -d "$build/seeds/$target" ] || ./fuzz/make_seeds.sh "$build" "$build/seeds"
new=$(mktemp -d "$build/kept-$target.XXXXXX")
mkdir -p "$kept" "$corpus/$target"
"$build/bin/$binary" -merge=1 -max_len=8192 -close_fd_mask=2 "$new" "$kept" "$corpus/$target" \
  "$build/seeds/$target"
rm -rf "$kept"
mv "$new" "$kept"
chmod 755 "$kept"
echo "$kept: $(ls "$kept" | wc -l) inputs, $(cat "$kept"/* | wc -c) bytes"
