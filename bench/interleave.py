#!/usr/bin/env python3
"""Times commands in turn: each round runs every command once, in a new
random order, and the medians over the rounds are compared.

A run that times its commands one after the other lets the drift of a
shared machine (other processes, the page cache, the clock speed) fall
between the first command and the last; run in turn, every command sees
the same drift.

  bench/interleave.py --csv OUT [--rounds N] [--prepare CMD] [--cpus LIST]
                      NAME COMMAND [NAME COMMAND ...]

Each COMMAND is run by /bin/sh with its standard output and error thrown
away; PREPARE (if given) runs before each of them, untimed. The commands
run pinned to LIST (as taskset takes it: 0-11,14), by default the first
twelve processors this process may use (all of them when fewer). OUT
gets a CSV row per command: command,mean,stddev,median (seconds), as
bench/run.sh reads it. A command that fails stops the run.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import time


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        cpus.update(range(int(lo), int(hi or lo) + 1))
    return cpus


parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--csv", required=True)
parser.add_argument("--rounds", type=int, default=10)
parser.add_argument("--prepare")
parser.add_argument("--cpus")
parser.add_argument("cases", nargs="+", help="NAME COMMAND pairs")
args = parser.parse_args()
if len(args.cases) % 2:
    sys.exit("interleave.py: every NAME needs its COMMAND")
cases = dict(zip(args.cases[::2], args.cases[1::2]))

if hasattr(os, "sched_setaffinity"):
    allowed = sorted(os.sched_getaffinity(0))
    os.sched_setaffinity(0, cpu_list(args.cpus) if args.cpus else allowed[:12])


def run(command):
    return subprocess.run(["/bin/sh", "-c", command], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


for name, command in cases.items():  # one untimed run each: caches, and a failure found early
    if run(command) != 0:
        sys.exit(f"interleave.py: {name} failed: {command}")
times = {name: [] for name in cases}
for _ in range(args.rounds):
    order = list(cases)
    random.shuffle(order)
    for name in order:
        if args.prepare:
            run(args.prepare)
        start = time.perf_counter()
        status = run(cases[name])
        times[name].append(time.perf_counter() - start)
        if status != 0:
            sys.exit(f"interleave.py: {name} failed: {cases[name]}")

with open(args.csv, "w") as out:
    out.write("command,mean,stddev,median\n")
    for name, t in times.items():
        sd = statistics.stdev(t) if len(t) > 1 else 0.0
        out.write(f"{name},{statistics.mean(t):.6f},{sd:.6f},{statistics.median(t):.6f}\n")
        print(f"{name}: median {statistics.median(t):.3f} s over {len(t)} rounds", file=sys.stderr)
