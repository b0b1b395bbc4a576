#!/bin/sh
# The fuzz step of CI: installs clang if missing, builds the libFuzzer
# targets (build-fuzz, or $ZACC_FUZZ_BUILD), makes fresh seeds and runs each
# target for a short, bounded time on a fresh corpus seeded with the one kept
# in the repository (fuzz/corpus/TARGET). Fails on any finding.
#   scripts/fuzz-ci.sh [SECONDS_PER_TARGET]      (default 30)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${ZACC_FUZZ_BUILD:-build-fuzz}

packages="cmake make clang libclang-rt-dev libcli11-dev nlohmann-json3-dev libjs-chart.js zlib1g-dev libzstd-dev"
./scripts/require-packages.sh $packages

# Two build jobs at most: the targets are few and CI machines are shared.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZACC_FUZZ=ON -DZACC_BUILD_TESTS=OFF
cmake --build "$build" -j 2 --target fuzz_framing fuzz_report fuzz_acct_build fuzz_date_text \
  fuzz_compressed zacc_fuzz_seeds zacc-acct

rm -rf "$build/seeds" "$build/ci-corpus" "$build/findings"
./fuzz/make_seeds.sh "$build" "$build/seeds"
status=0
for target in framing report build date compressed; do
  log="$build/fuzz-$target.log"
  if ZACC_FUZZ_BUILD=$build ZACC_FUZZ_CORPUS=$build/ci-corpus ./fuzz/run.sh "$target" "$seconds" \
    >"$log" 2>&1; then
    echo "fuzz $target: $(grep -E '^stat::number_of_executed_units' "$log" | tr -dc 0-9) executions, no finding"
  else
    echo "fuzz $target: FINDING (log $log, input in $build/findings/):"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
