"""Fixtures of the package's tests: the tools of the same build, and
accounting files they generate."""

import os
import struct
import subprocess

import pytest

BIN = os.environ.get("ZACC_BIN", "")


def tool(name):
    return os.path.join(BIN, name)


def run_tool(name, *args, check=True):
    return subprocess.run([tool(name), *map(str, args)], capture_output=True, text=True, check=check)


@pytest.fixture(scope="session")
def files(tmp_path_factory):
    """Generated files: runs of several identifiers over a year, with
    abnormal ends, garbage and short records; the same gzipped; two halves
    of a file; a file damaged after some records."""
    d = tmp_path_factory.mktemp("accounting")
    out = {}
    out["year"] = d / "year.acc"
    run_tool("zacc-acct", "generate", "--records", 4000, "--ids", 9, "-o", out["year"])
    out["site"] = d / "site.acc"
    run_tool("zacc-acct", "generate", "--records", 3000, "--site-model", "--seed", 5, "-o", out["site"])
    subprocess.run(["gzip", "-k", str(out["year"])], check=True)
    out["gzip"] = d / "year.acc.gz"
    out["first"] = d / "first.acc"
    out["second"] = d / "second.acc"
    run_tool("zacc-acct", "generate", "--records", 1500, "--ids", 4, "--from", "2024-01-01", "--to", "2024-06-30", "-o", out["first"])
    run_tool("zacc-acct", "generate", "--records", 1500, "--ids", 4, "--from", "2024-07-01", "--to", "2024-12-31", "--seed", 2,
             "-o", out["second"])
    # Damage: a frame whose markers disagree after the first 100 frames.
    data = out["year"].read_bytes()
    at = 0
    for _ in range(100):
        (length,) = struct.unpack_from("<i", data, at)
        at += 8 + length
    out["damaged"] = d / "damaged.acc"
    out["damaged"].write_bytes(data[:at] + struct.pack("<i", 16) + bytes(16) + struct.pack("<i", 17) + data[at:])
    out["damage_offset"] = at
    out["text"] = d / "notes.acc"
    out["text"].write_text("these are notes, not runs\n")
    return out
