#!/usr/bin/env python3
"""Writes the DOS release archive: the same bytes from the same inputs, on
every build. Members keep the order given; each gets the release's date and
time, the DOS "archive" attribute and DOS as the system that made it, so
neither the build's clock, its umask nor the files' own dates get in.
Text members (README.TXT, FILE_ID.DIZ, *.LMN) are written from UTF-8 sources
as DOS reads them: @VERSION@ replaced, CP437, CR LF line ends.

usage: make_zip.py OUT.ZIP VERSION YYYY-MM-DD HH:MM NAME=SOURCE...
"""
import os
import sys
import zipfile

TEXT_SUFFIXES = (".TXT", ".DIZ", ".LMN")
DOS_ARCHIVE_ATTRIBUTE = 0x20      # the file attribute byte's "archive" bit
MADE_ON_DOS = 0                   # APPNOTE 4.4.2: version made by, upper byte 0 = MS-DOS
DEFLATE_LEVEL = 9


def dos_text(source, version):
    text = open(source, encoding="utf-8").read().replace("@VERSION@", version)
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp437")


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__.strip().splitlines()[-1])
    out, version, day, time = sys.argv[1:5]
    year, month, date = (int(part) for part in day.split("-"))
    hour, minute = (int(part) for part in time.split(":"))
    members = [arg.split("=", 1) for arg in sys.argv[5:]]
    partial = out + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, source in members:
            data = dos_text(source, version) if name.endswith(TEXT_SUFFIXES) else open(source, "rb").read()
            info = zipfile.ZipInfo(name, (year, month, date, hour, minute, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = MADE_ON_DOS
            info.external_attr = DOS_ARCHIVE_ATTRIBUTE
            archive.writestr(info, data, compresslevel=DEFLATE_LEVEL)
    os.replace(partial, out)


if __name__ == "__main__":
    main()
