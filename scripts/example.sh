#!/bin/sh
# Set-up, build, and the main job on the bundled example: the four reports
# of examples/sample.jsonl land in ./report.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target zacc-acct zacc-report
./build/bin/zacc-acct build examples/sample.jsonl -o build/sample.acct
./build/bin/zacc-report build/sample.acct --site-id EXAMPLE -o report
ls -l report
