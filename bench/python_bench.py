#!/usr/bin/env python3
"""The Python package against the tools, on one accounting file (the
million-record one by default, made with zacc-acct generate when missing),
the page cache warm: zacc.runs (texts as categories and as bytes) against
`zacc-acct dump --format csv` and pandas' read_csv of it, zacc.read
against `zacc-report --no-text --json` and read_csv of its --csv tables,
zacc.usage against `zacc-acct usage --json` (by account, and by account
and user per month). Each case runs in a process of its own, best of N
runs; peak memory is that process's maximum resident set.

    bench/python_bench.py [--build DIR] [--file FILE] [--runs N]

DIR is a build with the package (DIR/python) and the tools (DIR/bin);
default build-bench, else build, in the tree. Debian's python3 runs it
(numpy and pandas from Debian).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CASE = r"""
import resource, sys, time
sys.path.insert(0, {python!r})
import pandas as pd, zacc
t = time.perf_counter()
{body}
elapsed = time.perf_counter() - t
print(elapsed, rows, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""

BODIES = {
    # The frames of runs are kept, as the frame of read_csv they are set
    # against: letting go of a gigabyte is not part of making it.
    "zacc.runs": "frame = zacc.runs({file!r}); rows = len(frame)",
    "zacc.runs text=bytes": "frame = zacc.runs({file!r}, text='bytes'); rows = len(frame)",
    "zacc.usage": "rows = len(zacc.usage({file!r}, jobs=1))",
    "zacc.usage by account,user per month": (
        "rows = len(zacc.usage({file!r}, by='account,user', per='month', jobs=1))"
    ),
    "read_csv of dump --format csv": (
        "frame = pd.read_csv({dump_csv!r}, low_memory=False); rows = len(frame)"
    ),
    "zacc.read": "rows = len(zacc.read({file!r}).identifiers)",
    "read_csv of zacc-report --csv": (
        "rows = sum(len(pd.read_csv(f'{csv_dir}/{{t}}.csv')) for t in "
        "('identifiers', 'classes', 'characteristics', 'resources', 'months'))"
    ),
}


def python_case(name, python, paths, runs):
    best = None
    for _ in range(runs):
        code = CASE.format(python=python, body=BODIES[name].format(**paths))
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
        elapsed, rows, rss = out.stdout.split()
        if best is None or float(elapsed) < best[0]:
            best = (float(elapsed), int(rows), int(rss))
    return best


def tool_case(argv, runs):
    best = None
    for _ in range(runs):
        t = time.perf_counter()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - t
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            sys.exit(f"python_bench: {argv[0]} failed ({child.returncode})")
        if best is None or elapsed < best[0]:
            best = (elapsed, None, usage.ru_maxrss)
    return best


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=None)
    p.add_argument("--file", default=None)
    p.add_argument("--runs", type=int, default=3)
    a = p.parse_args()
    build = a.build or next(
        (d for d in (os.path.join(REPO, "build-bench"), os.path.join(REPO, "build"))
         if os.path.isdir(os.path.join(d, "python", "zacc"))), None)
    if build is None:
        sys.exit("python_bench: no build with the package: give --build DIR")
    bin_dir, python = os.path.join(build, "bin"), os.path.join(build, "python")
    work = os.path.join(REPO, "bench", "work")
    os.makedirs(work, exist_ok=True)
    file = a.file or os.path.join(work, "python-1m.acc")
    if not os.path.exists(file):
        subprocess.run([os.path.join(bin_dir, "zacc-acct"), "generate", "--records", "1000000",
                        "--ids", "500", "-o", file], check=True)
    with tempfile.TemporaryDirectory(dir=work) as tmp:
        dump_csv, csv_dir = os.path.join(tmp, "dump.csv"), os.path.join(tmp, "csv")
        with open(dump_csv, "wb") as out:
            subprocess.run([os.path.join(bin_dir, "zacc-acct"), "dump", "--format", "csv", file],
                           stdout=out, check=True)
        subprocess.run([os.path.join(bin_dir, "zacc-report"), "--no-text", "-q", "--csv", csv_dir, file],
                       check=True)
        paths = {"file": file, "dump_csv": dump_csv, "csv_dir": csv_dir}
        rows = []
        runs_row = python_case("zacc.runs", python, paths, a.runs)
        rows.append(("zacc.runs", runs_row))
        bytes_row = python_case("zacc.runs text=bytes", python, paths, a.runs)
        rows.append(("zacc.runs text=bytes", bytes_row))
        rows.append(("zacc-acct dump --format csv", tool_case(
            [os.path.join(bin_dir, "zacc-acct"), "dump", "--format", "csv", file], a.runs)))
        rows.append(("read_csv of dump --format csv", python_case("read_csv of dump --format csv", python,
                                                                  paths, 1)))
        rows.append(("zacc.read", python_case("zacc.read", python, paths, a.runs)))
        rows.append(("zacc-report --no-text --json", tool_case(
            [os.path.join(bin_dir, "zacc-report"), "--no-text", "-q", "--json", "-", file], a.runs)))
        rows.append(("read_csv of zacc-report --csv", python_case("read_csv of zacc-report --csv", python,
                                                                  paths, a.runs)))
        acct = os.path.join(bin_dir, "zacc-acct")
        rows.append(("zacc.usage", python_case("zacc.usage", python, paths, a.runs)))
        rows.append(("zacc-acct usage --json -j 1", tool_case([acct, "usage", "--json", "-j", "1", file], a.runs)))
        rows.append(("zacc.usage by account,user per month",
                     python_case("zacc.usage by account,user per month", python, paths, a.runs)))
        rows.append(("zacc-acct usage --json --by account,user --per month -j 1", tool_case(
            [acct, "usage", "--json", "--by", "account,user", "--per", "month", "-j", "1", file], a.runs)))
    print(f"file: {file} ({os.path.getsize(file) / 1e9:.2f} GB), best of {a.runs}, page cache warm\n")
    print("| case | seconds | peak MiB |")
    print("|---|---:|---:|")
    for name, (elapsed, _, rss) in rows:
        print(f"| {name} | {elapsed:.2f} | {rss / 1024:.0f} |")
    for name, (elapsed, count, _) in (("zacc.runs", runs_row), ("zacc.runs text=bytes", bytes_row)):
        print(f"\n{name}: {count} rows in {elapsed:.2f} s: {count / elapsed / 1e6:.2f} million rows a second")


if __name__ == "__main__":
    main()
