#!/usr/bin/env python3
"""KERNELS.EXE in DOSBox 0.74 under Xvfb against the same kernels on the host.

DOSBox runs `KERNELS >K.TXT` from a batch file (exit code read back through
errorlevel); every "NAME XXXXXXXX" line must be the host's, and the timer
tick must have come while the kernels ran. A DOSBox that cannot start fails
the test with the reason.

usage: kernels_dosbox_test.py KERNELS.EXE HOST_SUMS_PROGRAM
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "dos", "tests"))
from dosbox_run import exit_code_into, fail, require_tools, run_batch, write_conf, write_drive  # noqa: E402

RUN_TIMEOUT_S = 120


def main():
    exe, host_sums = sys.argv[1:3]
    require_tools()
    host = subprocess.run([host_sums], capture_output=True, text=True, timeout=60)
    if host.returncode != 0 or not host.stdout.strip():
        fail(f"{host_sums} exited {host.returncode}: {host.stderr}")
    expected = host.stdout.split("\n")[:-1]
    with tempfile.TemporaryDirectory() as work:
        drive = write_drive(work, [(exe, "KERNELS.EXE")],
                            ["@echo off", "KERNELS >K.TXT"] + exit_code_into("RC.TXT") + ["exit"])
        run_batch(work, write_conf(work, drive), os.path.join(drive, "RC.TXT"), RUN_TIMEOUT_S, "KERNELS.EXE")
        rc = open(os.path.join(drive, "RC.TXT"), errors="replace").read().strip()
        seen = open(os.path.join(drive, "K.TXT"), errors="replace").read().replace("\r", "").split("\n")
        seen = [line for line in seen if line]
        if rc != "0":
            fail(f"KERNELS.EXE exited {rc} in DOSBox (1: no timer tick while the kernels ran); it printed {seen}")
        sums = [line for line in seen if not line.startswith("ticks ")]
        if sums != expected:
            wrong = [f"{h} on the host, {d} in DOSBox" for h, d in zip(expected, sums) if h != d]
            fail("the checksums differ: " + ("; ".join(wrong) or f"{len(sums)} lines for {len(expected)}"))
        print("DOSBox and the host agree:", ", ".join(expected), "|", [l for l in seen if l.startswith("ticks ")][0])


if __name__ == "__main__":
    main()
