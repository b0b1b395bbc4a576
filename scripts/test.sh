#!/bin/sh
# Set-up, build and the whole test suite: a normal build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, the engine's tests
# under ThreadSanitizer, the Windows x64
# cross-build under Wine, and a short bounded run of each fuzz target.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

# The browser the HTML report's test opens: large (some 140 MB to fetch,
# 300 MB installed), so here for testing only, not in setup.sh. Its
# recommendations (printing, notifications) serve no headless test.
./scripts/require-packages.sh --no-install-recommends chromium

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# The history's tests need a PostgreSQL server: one of their own, stopped
# whatever happens (a skipped PostgreSQL test fails in CI).
./scripts/with-postgresql.sh ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZACC_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ./scripts/with-postgresql.sh ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The threads under ThreadSanitizer: the thread group, the survey's ranges,
# the engine tests, the usage layer's walk over ranges and the history's
# load (its sorting and hashing threads).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZACC_SANITIZE_THREADS=ON
cmake --build build-tsan -j "$jobs" --target boundary_tests threads_tests survey_tests \
  usage_tests history_tests
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/bin/threads_tests
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/bin/survey_tests --gtest_filter='survey_bytes.*'
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/bin/usage_tests
# (SQLite's loads: the threads are the same for both databases, and the
# PostgreSQL client library is not built with the sanitizer.)
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/bin/history_tests \
  --gtest_filter='-*/postgresql:load_target.*:cut_load_postgresql.*'
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/bin/boundary_tests \
  --gtest_filter='engines.*:driver.*:progress.*'

./scripts/test-windows.sh
./scripts/fuzz-ci.sh
