"""Ctrl-C during a pass: the pass stops where it is, everything it held is
released, and KeyboardInterrupt is raised; the next pass works."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest

from conftest import BIN, run_tool

CHILD = r"""
import sys, zacc
kind, path, small = sys.argv[1:4]
calls = {
    "runs": lambda p: zacc.runs(p),
    "usage": lambda p: zacc.usage(p, by="account,user", per="day"),
    "read": lambda p: zacc.read(p, by="user"),
}
# Once on the small file first, so that what pandas imports on its first
# use is imported before the signal can come (an import cut short by it
# leaves a module half made for the call after the interrupt).
calls[kind](small)
print("reading", flush=True)
try:
    while True:
        calls[kind](path)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print(int(zacc.usage(small)["runs"].iloc[-1]), flush=True)
"""


class Feeder(threading.Thread):
    """Writes an accounting file's bytes into a named pipe again and again,
    slowly, until stopped: an input without end."""

    def __init__(self, fifo, data):
        super().__init__(daemon=True)
        self.fifo, self.data, self.stop = fifo, data, threading.Event()

    def run(self):
        try:
            with open(self.fifo, "wb", buffering=0) as pipe:
                while not self.stop.is_set():
                    pipe.write(self.data)
                    time.sleep(0.02)
        except (BrokenPipeError, OSError):
            pass


@pytest.mark.parametrize("kind", ["runs", "usage", "read"])
def test_ctrl_c_stops_a_pass(files, tmp_path, kind):
    env = dict(os.environ)
    feeder = None
    if kind == "read":
        # A regular file read again and again (the survey reads a pipe to
        # its end before the pass).
        path = files["year"]
    else:
        path = tmp_path / "endless.acc"
        os.mkfifo(path)
        feeder = Feeder(path, files["year"].read_bytes())
        feeder.start()
    child = subprocess.Popen([sys.executable, "-c", CHILD, kind, str(path), str(files["year"])],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert child.stdout.readline() == "reading\n"
        time.sleep(0.5)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=10)
        took = time.monotonic() - sent
    finally:
        if feeder:
            feeder.stop.set()
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err
    assert out.splitlines()[0] == "interrupted"
    runs = run_tool("zacc-acct", "usage", "-P", "-n", "-o", "runs", files["year"]).stdout.splitlines()[-1]
    assert out.splitlines()[1] == runs.split("|")[-1]
    assert took < 2.0, took
