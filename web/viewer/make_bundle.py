#!/usr/bin/env python3
"""kestraline.jsdos, the bundle the viewer page plays: a zip holding
KESTRAL.EXE and .jsdos/dosbox.conf, whose autoexec starts it at fixed cycles.

The same KESTRAL.EXE always gives the same bytes: fixed entry times and
order, so a rebuild changes the file only when the program changed.

usage: make_bundle.py KESTRAL.EXE OUT.jsdos
"""
import sys
import zipfile

# Instructions per emulated millisecond: from 20,000 on, the scroll lands
# frame for frame as on a PC (measured in DOSBox); fixed, so every run alike.
CYCLES = 20000
ZIP_TIME = (1980, 1, 1, 0, 0, 0)  # the earliest a zip entry can hold
CONF = f"""[sdl]
autolock=false

[dosbox]
machine=svga_s3
memsize=16

[cpu]
core=normal
cputype=386
cycles=fixed {CYCLES}

[sblaster]
oplmode=opl2

[autoexec]
@echo off
mount c .
c:
KESTRAL.EXE
"""


def entry(name):
    info = zipfile.ZipInfo(name, ZIP_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    return info


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: make_bundle.py KESTRAL.EXE OUT.jsdos\n")
        return 2
    exe, out = sys.argv[1:]
    try:
        program = open(exe, "rb").read()
    except OSError as e:
        sys.stderr.write(f"make_bundle.py: cannot read {exe}: {e.strerror}\n")
        return 1
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry(".jsdos/dosbox.conf"), CONF.replace("\n", "\r\n"))
        z.writestr(entry("KESTRAL.EXE"), program)
    return 0


if __name__ == "__main__":
    sys.exit(main())
