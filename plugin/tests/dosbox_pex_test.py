#!/usr/bin/env python3
"""A PEX file of the 16-bit form run by DOS itself: DOSBox 0.74 under Xvfb
runs it renamed to an .EXE, with its output redirected to a file. It must
print exactly the SDK line and CR LF, and leave errorlevel 1.
The drive, the batch file's exit code and the run are dos/tests/dosbox_run.py's.

usage: dosbox_pex_test.py FILE.PEX
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dos", "tests"))
from dosbox_run import exit_code_into, fail, require_tools, run_batch, write_conf, write_drive  # noqa: E402

EXPECTED_OUTPUT = b"ProBoard SDK 2.01\r\n"
EXPECTED_ERRORLEVEL = "1"
RUN_TIMEOUT_S = 60


def main():
    pex = sys.argv[1]
    name = os.path.basename(pex)
    require_tools()
    with tempfile.TemporaryDirectory() as work:
        batch = ["@echo off", "PEX >OUT.TXT"] + exit_code_into("RC.TXT") + ["echo done>DONE.TXT", "exit"]
        drive = write_drive(work, [(pex, "PEX.EXE")], batch)
        conf = write_conf(work, drive)
        run_batch(work, conf, os.path.join(drive, "DONE.TXT"), RUN_TIMEOUT_S, name)
        output = open(os.path.join(drive, "OUT.TXT"), "rb").read()
        if output != EXPECTED_OUTPUT:
            fail(f"{name} printed {output!r}, not {EXPECTED_OUTPUT!r}")
        rc = open(os.path.join(drive, "RC.TXT"), errors="replace").read().strip()
        if rc != EXPECTED_ERRORLEVEL:
            fail(f"{name} left errorlevel {rc!r}, not {EXPECTED_ERRORLEVEL}")
    print(f"ok: {name} run by DOS prints the SDK line and exits 1")


if __name__ == "__main__":
    main()
