#!/usr/bin/env python3
"""KERNELS.EXE in DOSBox 0.74 under Xvfb against the same kernels on the host.

DOSBox runs `KERNELS >K.TXT` from a batch file (exit code read back through
errorlevel); every "NAME XXXXXXXX" line must be the host's, and the timer
tick must have come while the kernels ran. A DOSBox that cannot start fails
the test with the reason.

usage: kernels_dosbox_test.py KERNELS.EXE HOST_SUMS_PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile

CYCLES = 20000          # fixed: instructions per emulated millisecond
RUN_TIMEOUT_S = 120
DISPLAY_ATTEMPTS = 2    # xvfb-run sometimes fails to open its display


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def write_dos_files(work, exe):
    drive = os.path.join(work, "c")
    os.makedirs(drive)
    shutil.copy(exe, os.path.join(drive, "KERNELS.EXE"))
    # if errorlevel N is true for N and below: ascending, the last one set wins.
    batch = (["@echo off", "KERNELS >K.TXT", "set RC=none"] + [f"if errorlevel {n} set RC={n}" for n in range(256)]
             + ["echo %RC%>RC.TXT", "exit"])
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as f:
        f.write("\n".join(batch) + "\n")
    with open(os.path.join(work, "dosbox.conf"), "w") as f:
        f.write(f"""[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=fixed {CYCLES}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c {drive}
c:
RUN.BAT
""")
    return drive


def main():
    exe, host_sums = sys.argv[1:3]
    for tool, package in (("dosbox", "dosbox"), ("xvfb-run", "xvfb"), ("xauth", "xauth")):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (Debian package {package}; `make test` installs it)")
    host = subprocess.run([host_sums], capture_output=True, text=True, timeout=60)
    if host.returncode != 0 or not host.stdout.strip():
        fail(f"{host_sums} exited {host.returncode}: {host.stderr}")
    expected = host.stdout.split("\n")[:-1]
    with tempfile.TemporaryDirectory() as work:
        drive = write_dos_files(work, exe)
        for _ in range(DISPLAY_ATTEMPTS):
            run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                                  "dosbox", "-conf", os.path.join(work, "dosbox.conf")],
                                 capture_output=True, text=True, timeout=RUN_TIMEOUT_S,
                                 env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
            if os.path.exists(os.path.join(drive, "RC.TXT")):
                break
        else:
            fail(f"DOSBox could not run KERNELS.EXE under Xvfb ({DISPLAY_ATTEMPTS} attempts): "
                 + (run.stderr.strip() or run.stdout.strip())[-600:])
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
