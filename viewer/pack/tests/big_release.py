#!/usr/bin/env python3
"""The largest release a packed viewer holds, as an artist would hand it in:
BIG.ANS, a release screen of 203 rows (each row names its number, between
two frame edges, with a SAUCE record), BIG.HSC, an HSC-Tracker module of
50 patterns (59,187 bytes) whose pattern p plays note p + 1 on channel 1 for
one row, then breaks to the next (so all 50 are heard within 50 ticks), and
BAR.ANS, a status bar of its own.

usage: big_release.py OUT_DIR
"""
import os
import struct
import sys

ROWS = 203
PATTERNS = 50
INSTRUMENT = bytes((0x01, 0x01, 0x10, 0x00, 0xF2, 0xF2, 0x54, 0x54, 0x00, 0x00, 0x00, 0x00))
SPEED_ONE = 0xF0        # effect: one tick a row
PATTERN_BREAK = 0x01    # effect: on to the next position after this row
ORDER_END = 0xFF
BAR_TEXT = "BIG RELEASE: 203 ROWS"
BAR_TEXT_COLUMN = 12   # clear of the activity bar and the indicators


def sauce(title, ice=False):
    return b"\x1a" + struct.pack("<5s2s35s20s20s8sIBBHHHHBB22s", b"SAUCE", b"00", title.encode(), b"pack test",
                                 b"kestraline", b"20270101", 0, 1, 1, 80, ROWS, 0, 0, 0, 1 if ice else 0,
                                 b"IBM VGA")


def screen():
    out = bytearray(b"\x1b[0;1;36m\xc9" + b"\xcd" * 78 + b"\xbb\r\n")
    for r in range(1, ROWS - 1):
        text = " row %03d of %d " % (r, ROWS)
        out += b"\x1b[0;1;36m\xba\x1b[0;37m" + text.encode() + b"\x1b[%dC" % (78 - len(text))
        out += b"\x1b[1;36m\xba\x1b[0m\r\n"
    out += b"\x1b[1;36m\xc8" + b"\xcd" * 78 + b"\xbc\x1b[0m"
    return bytes(out) + sauce("203 rows")


def module():
    instruments = INSTRUMENT * 128
    order = bytes(range(PATTERNS)) + bytes((ORDER_END,))
    patterns = bytearray()
    for p in range(PATTERNS):
        pattern = bytearray(64 * 9 * 2)
        pattern[0:6] = bytes((p + 1, 0, 0, PATTERN_BREAK, 0, SPEED_ONE))
        patterns += pattern
    return instruments + order + bytes(patterns)


def status_bar():
    side = BAR_TEXT_COLUMN
    # cyan on blue where the viewer lights the indicators and ESC
    return (b"\x1b[0;36;44m" + b" " * side + b"\x1b[1;33m" + BAR_TEXT.encode() + b"\x1b[0;36;44m"
            + b" " * (80 - side - len(BAR_TEXT)) + b"\x1b[0m")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, data in (("BIG.ANS", screen()), ("BIG.HSC", module()), ("BAR.ANS", status_bar())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
