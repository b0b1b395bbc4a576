#!/bin/sh
# Runs one fuzz target of a fuzz build for a while:
#   fuzz/run.sh TARGET SECONDS [LIBFUZZER_OPTION...]
# TARGET is framing, report, build, date or compressed. The build directory
# is build-fuzz, or $ZACC_FUZZ_BUILD; it must be configured and built already
# (scripts/fuzz-ci.sh does both, or see fuzz/README.md). Seeds are made in
# BUILD/seeds when missing; the corpus kept in the repository
# (fuzz/corpus/TARGET) seeds every run too; the corpus grows in
# $ZACC_FUZZ_CORPUS (default BUILD/corpus) and is kept between runs. An input
# that crashes, leaks or hangs is written to BUILD/findings/ and the script
# exits non-zero. Extra options go to
# libFuzzer, e.g. -fork=2 to use two processes.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: fuzz/run.sh framing|report|build|date|compressed SECONDS [LIBFUZZER_OPTION...]" >&2; exit 2; }
target=$1
seconds=$2
shift 2
case $target in
  framing | report) binary=fuzz_$target ;;
  build) binary=fuzz_acct_build ;;
  date) binary=fuzz_date_text ;;
  compressed) binary=fuzz_compressed ;;
  *) echo "fuzz/run.sh: no target \"$target\" (framing, report, build, date or compressed)" >&2; exit 2 ;;
esac
build=${ZACC_FUZZ_BUILD:-build-fuzz}
corpus=${ZACC_FUZZ_CORPUS:-$build/corpus}
[ -x "$build/bin/$binary" ] || { echo "fuzz/run.sh: no $build/bin/$binary: build the fuzz targets first" >&2; exit 2; }
[ -d "$build/seeds/$target" ] || ./fuzz/make_seeds.sh "$build" "$build/seeds"
mkdir -p "$corpus/$target" "$build/findings"
kept=fuzz/corpus/$target
[ -d "$kept" ] || kept=

# Inputs up to 8 KiB hold several whole records (about 1.5 KiB framed) or
# JSON lines; longer ones mostly repeat what shorter ones reach, slower.
# -timeout and -rss_limit_mb are far above what a sound run needs, so that
# only a hang or runaway memory trips them. -close_fd_mask=2 discards what the
# code under test writes on stderr (a damage message for most inputs);
# libFuzzer and the sanitizers still report. Run the binary on a finding's
# input without it to see the target's own message.
# With -jobs=N, libFuzzer writes each job's output to fuzz-N.log in the
# working directory: that is a folder of this run's own, BUILD/logs/TARGET-
# and the time it started, so every path is made absolute.
root=$(pwd)
abs() { case $1 in /*) echo "$1" ;; *) echo "$root/$1" ;; esac; }
build=$(abs "$build")
corpus=$(abs "$corpus")
[ -z "$kept" ] || kept=$(abs "$kept")
logs=$build/logs/$target-$(date +%Y%m%d-%H%M%S)-$$
mkdir -p "$logs"
cd "$logs"
"$build/bin/$binary" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$@" \
  "$corpus/$target" "$build/seeds/$target" $kept
