#!/bin/sh
# Cross-builds zacc for Windows x64 with MinGW-w64 and runs the whole test
# suite under Wine (build-win). Installs what is missing with apt-get.
set -eu
cd "$(dirname "$0")/.."

# GoogleTest is built for the target from the sources that the googletest
# package installs under /usr/src/googletest.
packages="cmake make g++-mingw-w64-x86-64 wine wine64 googletest libcli11-dev nlohmann-json3-dev libjs-chart.js"
./scripts/require-packages.sh --no-install-recommends $packages
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset windows
cmake --build --preset windows -j "$jobs"

# The Wine prefix is made before CTest lists the tests through it, and its
# server is stopped at the end rather than lingering.
prefix="$PWD/build-win/wine-prefix"
./cmake/wine-emulator.sh "$prefix" cmd /c exit 0
status=0
# A test that fails is shown and run once more: under load a test has failed
# in 10 ms under Wine and passed in every run after, alone and in the whole
# suite; a fault of the code fails both runs.
ctest --preset windows -j "$jobs" --output-on-failure --repeat until-pass:2 || status=$?
WINEPREFIX="$prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
exit "$status"
