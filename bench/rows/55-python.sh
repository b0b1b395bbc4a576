# The Python package: zacc.read, zacc.runs and zacc.usage against the tools'
# --json, dump and usage, and pandas' read_csv of the CSV tables
# (bench/python_bench.py: time and peak memory), where the build has the
# package and Debian's python3 has pandas. Sourced by bench/run.sh.

[ -d "$build/python/zacc" ] || cmake --build "$build" -j2 --target _zacc >&2 2>/dev/null || true
if [ -d "$build/python/zacc" ] && /usr/bin/python3 -c "import pandas" 2>/dev/null; then
  echo "== $main file: the Python package" >&2
  warm "$work/$main.acct"
  /usr/bin/python3 "$repo/bench/python_bench.py" --build "$build" --file "$work/$main.acct" \
    --runs 3 | tee -a "$results"
  say ""
else
  say "The Python package: not in this build (or no pandas for /usr/bin/python3): no rows."
  say ""
fi
