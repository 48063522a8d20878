#!/usr/bin/env python3
"""A PEX file of the 16-bit form run by DOS itself: DOSBox 0.74 under Xvfb
runs it renamed to an .EXE, with its output redirected to a file. It must
print exactly the SDK line and CR LF, and leave errorlevel 1.
The errorlevel is read back as dos/tests/dosbox_test.py does.

usage: dosbox_pex_test.py FILE.PEX
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dos", "tests"))
from dosbox_test import DISPLAY_ATTEMPTS, exit_code_into, fail  # noqa: E402

EXPECTED_OUTPUT = b"ProBoard SDK 2.01\r\n"
EXPECTED_ERRORLEVEL = "1"
RUN_TIMEOUT_S = 60


def main():
    pex = sys.argv[1]
    for tool, package in (("dosbox", "dosbox"), ("xvfb-run", "xvfb"), ("xauth", "xauth")):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (Debian package {package}; `make test` installs it)")
    with tempfile.TemporaryDirectory() as work:
        drive = os.path.join(work, "c")
        os.makedirs(drive)
        shutil.copy(pex, os.path.join(drive, "PEX.EXE"))
        batch = ["@echo off", "PEX >OUT.TXT"] + exit_code_into("RC.TXT") + ["echo done>DONE.TXT", "exit"]
        with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as f:
            f.write("\n".join(batch) + "\n")
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(f"[sdl]\nfullscreen=false\noutput=surface\n[cpu]\ncputype=386\n[mixer]\nnosound=true\n"
                    f"[autoexec]\nmount c {drive}\nc:\nRUN.BAT\n")
        done = os.path.join(drive, "DONE.TXT")
        for attempt in range(DISPLAY_ATTEMPTS):
            try:
                run = subprocess.run(["xvfb-run", "-a", "dosbox", "-conf", conf], capture_output=True, text=True,
                                     timeout=RUN_TIMEOUT_S, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
            except subprocess.TimeoutExpired:
                fail(f"{os.path.basename(pex)} did not end in DOSBox within {RUN_TIMEOUT_S} s")
            if os.path.exists(done) and open(done).read().strip() == "done":
                break
        else:
            fail(f"DOSBox did not run the batch file under Xvfb ({DISPLAY_ATTEMPTS} attempts): "
                 + (run.stderr.strip() or run.stdout.strip())[-800:])
        output = open(os.path.join(drive, "OUT.TXT"), "rb").read()
        if output != EXPECTED_OUTPUT:
            fail(f"{os.path.basename(pex)} printed {output!r}, not {EXPECTED_OUTPUT!r}")
        rc = open(os.path.join(drive, "RC.TXT"), errors="replace").read().strip()
        if rc != EXPECTED_ERRORLEVEL:
            fail(f"{os.path.basename(pex)} left errorlevel {rc!r}, not {EXPECTED_ERRORLEVEL}")
    print(f"ok: {os.path.basename(pex)} run by DOS prints the SDK line and exits 1")


if __name__ == "__main__":
    main()
