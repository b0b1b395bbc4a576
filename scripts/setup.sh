#!/bin/sh
# Installs what a fresh Debian machine lacks for building and testing zacc.
set -eu
cd "$(dirname "$0")/.."
packages="cmake g++ make pkg-config zlib1g-dev libzstd-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev gfortran clang libclang-rt-dev help2man libjs-chart.js python3 python3-jsonschema"
# The rates files of zacc-acct (TOML).
packages="$packages libtomlplusplus-dev"
./scripts/require-packages.sh $packages
