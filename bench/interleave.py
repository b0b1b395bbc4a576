#!/usr/bin/env python3
"""The every-account report with and without the figures in full, in turn.

A hyperfine run times its commands one after the other, and on a quiet
machine their differences (a few per cent) drown in the drift between the
first command and the last. Here every round runs each case once, in a new
random order, and the medians over the rounds are compared.

  bench/interleave.py [--build DIR] [--work DIR] [--rounds N]

DIR defaults are those of run.sh (build-bench and bench/work in the tree);
the accounting file is WORK/big.acct as run.sh makes it.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"))
parser.add_argument("--work", default=os.path.join(here, "work"))
parser.add_argument("--rounds", type=int, default=30)
args = parser.parse_args()

report = os.path.join(args.build, "bin", "zacc-report")
accounting = os.path.join(args.work, "big.acct")
if not os.path.exists(accounting):
    sys.exit(f"interleave.py: {accounting} is missing (bench/run.sh makes it)")
text = ["--summary", "/dev/null", "--detail", "/dev/null", "--progress", "/dev/null",
        "--diagnostic", "/dev/null", "--quiet"]
work = args.work
cases = {
    "text reports alone": [],
    "with --json": ["--json", f"{work}/figures.json"],
    "with --csv": ["--csv", f"{work}/figures-csv"],
    "with --html": ["--html", f"{work}/figures.html"],
    "with --json --csv": ["--json", f"{work}/figures.json", "--csv", f"{work}/figures-csv"],
}
times = {name: [] for name in cases}
for _ in range(args.rounds):
    order = list(cases)
    random.shuffle(order)
    for name in order:
        start = time.perf_counter()
        subprocess.run([report, accounting] + text + cases[name], stderr=subprocess.DEVNULL,
                       check=True)
        times[name].append(time.perf_counter() - start)

base = statistics.median(times["text reports alone"])
print(f"| (c) every account, {args.rounds} rounds | median | against the text alone |")
print("|---|---:|---:|")
for name, t in times.items():
    m = statistics.median(t)
    print(f"| {name} | {m:.3f} s | {m / base:.2f}x |")
