#!/usr/bin/env python3
"""kestraline.jsdos as the build wrote it: KESTRAL.EXE of the build beside
.jsdos/dosbox.conf, whose [cpu] runs at fixed cycles of 20,000 or more (the
scroll is frame-exact from there) and whose autoexec ends by starting the
program; made again from the same KESTRAL.EXE, the same bytes. A missing
program or a wrong command line is one message and a non-zero exit.

usage: bundle_test.py MAKE_BUNDLE.py KESTRAL.EXE kestraline.jsdos
"""
import os
import subprocess
import sys
import tempfile
import zipfile

MIN_CYCLES = 20000
CONF = ".jsdos/dosbox.conf"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def sections(conf):
    """{section: [lines]} of a DOSBox configuration, comments dropped."""
    found, current = {}, None
    for line in conf.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = found.setdefault(line[1:-1].lower(), [])
        elif current is not None:
            current.append(line)
    return found


def check_bundle(path, exe):
    with zipfile.ZipFile(path) as z:
        names = sorted(z.namelist())
        if names != sorted([CONF, "KESTRAL.EXE"]):
            fail(f"{path} holds {names}")
        if z.read("KESTRAL.EXE") != open(exe, "rb").read():
            fail(f"{path}'s KESTRAL.EXE is not the build's")
        conf = sections(z.read(CONF).decode("ascii"))
    cpu = dict(line.split("=", 1) for line in conf.get("cpu", []))
    words = cpu.get("cycles", "").split()
    if len(words) != 2 or words[0] != "fixed" or not words[1].isdigit() or int(words[1]) < MIN_CYCLES:
        fail(f"[cpu] cycles={cpu.get('cycles')!r}: not fixed at {MIN_CYCLES} or more")
    autoexec = [line.lstrip("@").lower() for line in conf.get("autoexec", [])]
    if not autoexec or autoexec[-1].split()[0] not in ("kestral", "kestral.exe"):
        fail(f"the autoexec does not end by starting KESTRAL.EXE: {autoexec}")


def make(script, *args):
    return subprocess.run([sys.executable, script, *args], capture_output=True, text=True, timeout=60)


def main():
    script, exe, built = sys.argv[1:4]
    check_bundle(built, exe)
    with tempfile.TemporaryDirectory() as work:
        again = [os.path.join(work, f"again{i}.jsdos") for i in range(2)]
        for path in again:
            run = make(script, exe, path)
            if run.returncode != 0:
                fail(f"make_bundle.py exited {run.returncode}: {run.stderr}")
            if open(path, "rb").read() != open(built, "rb").read():
                fail("the bundle made again from the same KESTRAL.EXE differs from the build's")
        mistakes = ((("only-one-argument",), 2, "usage:"),
                    ((os.path.join(work, "NONE.EXE"), os.path.join(work, "x.jsdos")), 1, "cannot read"))
        for args, code, message in mistakes:
            run = make(script, *args)
            if run.returncode != code or message not in run.stderr or len(run.stderr.splitlines()) != 1:
                fail(f"make_bundle.py {args}: exit {run.returncode}, {run.stderr!r}; "
                     f"wanted exit {code} and one line with {message!r}")
        if os.path.exists(os.path.join(work, "x.jsdos")):
            fail("make_bundle.py left a bundle behind for a program it could not read")


if __name__ == "__main__":
    main()
