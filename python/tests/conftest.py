"""Fixtures of the package's tests: the tools of the same build, and
accounting files they generate."""

import json
import os
import random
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
    out["awkward"] = awkward_file(d, out["site"])
    out["cut"] = cut_file(d, out["year"])
    out["text"] = d / "notes.acc"
    out["text"].write_text("these are notes, not runs\n")
    return out


def cut_file(d, source):
    """The records of `source`, the full ones cut short but for every
    seventh: to the record kind and a few words more, and one mid-word
    (more runs than a file of whole records of its size holds)."""
    data = source.read_bytes()
    out = bytearray()
    at = n = 0
    while at < len(data):
        (length,) = struct.unpack_from("<i", data, at)
        payload = data[at + 4:at + 4 + length]
        if length >= 1472 and n % 7 != 0:
            payload = payload[:112 + 8 * (n % 5) + (3 if n % 11 == 0 else 0)]
        out += struct.pack("<i", len(payload)) + payload + struct.pack("<i", len(payload))
        at += 8 + length
        n += 1
    path = d / "cut.acc"
    path.write_bytes(bytes(out))
    return path


def awkward_file(d, source):
    """The runs of `source` made awkward: blank identifiers, names holding
    separators, quotes and line breaks, dates the calendar lacks, CPU times
    outside the accepted range, abnormal ends, huge VFRU and resource units,
    runs of no class."""
    rng = random.Random(26)
    lines = run_tool("zacc-acct", "dump", source).stdout.splitlines()
    out = []
    for line in lines:
        r = json.loads(line)
        if r["layout"] == "full":
            pick = rng.random()
            if pick < 0.05:
                r["account_no"] = ""
            elif pick < 0.10:
                r["user_name"] = rng.choice(['O"NEIL, J', "A|B", "LINE\nBREAK", "  LEAD", "=SUM(1)"])
            elif pick < 0.14:
                r["run_month"], r["run_day"] = rng.choice([(13, 1), (2, 30), (0, 0), (4, 31)])
            elif pick < 0.18:
                r["sp_cpu_seconds"] = rng.choice([-1.0, 100000.5, 1e300, 0.0])
                r["it_cpu_seconds"] = rng.choice([-3.0, 250000.0, 7.25])
            elif pick < 0.22:
                r["sp_return_code"] = 32
                r["vfru_used"] = rng.choice([1.0e7, 2.5e9, 0.1])
            elif pick < 0.26:
                r["resource_units"][rng.randrange(100)] = 1.0e30
                r["resource_usage"][rng.randrange(100)] = 32767
            elif pick < 0.30:
                r["run_type_code"], r["edit_flag"] = rng.choice([(0, 0), (999999, 5), (-1, -1)])
            elif pick < 0.33:
                r["project_name"] = ""
        out.append(json.dumps(r))
    jsonl = d / "awkward.jsonl"
    jsonl.write_text("\n".join(out) + "\n")
    path = d / "awkward.acc"
    run_tool("zacc-acct", "build", jsonl, "-o", path)
    return path
