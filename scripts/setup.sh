#!/bin/sh
# Installs what a fresh Debian machine lacks for building and testing zacc.
set -eu
cd "$(dirname "$0")/.."
packages="cmake g++ make pkg-config zlib1g-dev libzstd-dev zstd libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev gfortran clang libclang-rt-dev help2man libjs-chart.js python3 python3-jsonschema"
# The rates files of zacc-acct (TOML).
packages="$packages libtomlplusplus-dev"
# The history databases of zacc-acct load (SQLite; PostgreSQL, its server for the tests).
packages="$packages libsqlite3-dev sqlite3 libpq-dev postgresql"
# The Python package (pybind11) and its tests (pandas, numpy, pytest).
packages="$packages pybind11-dev python3-dev python3-pandas python3-numpy python3-pytest"
./scripts/require-packages.sh $packages
