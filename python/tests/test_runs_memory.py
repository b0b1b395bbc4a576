"""zacc.runs on a large file within a memory bound: the frame's own bytes
(about 1.2 KB a run: the record's numbers, the texts' characters or
codes) and the file's pages, mapped as they are read, beside what the
interpreter and pandas hold before the call."""

import os
import subprocess
import sys

import pytest

from conftest import run_tool

CHILD = r"""
import resource, sys, zacc
zacc.runs(sys.argv[2])  # pandas' imports and the module's first use
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
runs = zacc.runs(sys.argv[1])
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(len(runs), before, after)
"""

# The frame's bytes a run under text="auto" (1,208), with room for the
# codes' columns of pandas' categoricals and the last huge page of each
# column.
RUN_BYTES = 1400


@pytest.mark.skipif("ASAN_OPTIONS" in os.environ, reason="the sanitizers' shadow memory")
def test_a_large_file_is_read_within_the_frame_and_the_file(tmp_path, files):
    path = tmp_path / "large.acc"
    run_tool("zacc-acct", "generate", "--records", 200000, "--ids", 300, "-o", path)
    out = subprocess.run([sys.executable, "-c", CHILD, str(path), str(files["first"])],
                         capture_output=True, text=True, check=True)
    rows, before, after = map(int, out.stdout.split())
    assert rows > 190000
    bound = before + path.stat().st_size + rows * RUN_BYTES + (64 << 20)
    assert after <= bound, (after - before) / rows
