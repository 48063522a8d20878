#!/usr/bin/env python3
"""Cells that show a font for docs/: all 256 glyphs in a 16x16 table beside sample text.

usage: font_sheet_cells.py OUT.bin
"""
import sys

BLANK = (0, 7)
LABEL, GLYPH = 0x08, 0x0F
SAMPLES = [
    ("kestraline's face, 8x16, code page 437", 0x0B),
    ("", 7),
    ("The quick brown fox jumps over", 0x07),
    ("the lazy dog.  0123456789", 0x07),
    ("SPHINX OF BLACK QUARTZ, JUDGE MY VOW", 0x0F),
    ("", 7),
    ("\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8 \u00c4\u00c5\u00c9\u00e6\u00c6 "
     "\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc \u00e1\u00ed\u00f3\u00fa\u00f1\u00d1", 0x0E),
    ("\u00a2\u00a3\u00a5\u20a7\u0192 \u00bf\u00a1\u00ab\u00bb \u00bd\u00bc \u03b1\u00df\u0393\u03c0\u03a3"
     "\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4 \u221e\u2229\u2261\u00b1", 0x0E),
    ("", 7),
    ("\u250c\u2500\u252c\u2500\u2510 \u2554\u2550\u2566\u2550\u2557 \u2552\u2550\u2564\u2550\u2555 "
     "\u2553\u2500\u2565\u2500\u2556 \u2591\u2592\u2593\u2588\u2584\u2580", 0x09),
    ("\u251c\u2500\u253c\u2500\u2524 \u2560\u2550\u256c\u2550\u2563 \u255e\u2550\u256a\u2550\u2561 "
     "\u255f\u2500\u256b\u2500\u2562 \u2590\u258c\u25a0\u2219\u00b7", 0x09),
    ("\u2514\u2500\u2534\u2500\u2518 \u255a\u2550\u2569\u2550\u255d \u2558\u2550\u2567\u2550\u255b "
     "\u2559\u2500\u2568\u2500\u255c \u263a\u263b\u2665\u2666\u2663\u2660\u266a\u266b", 0x09),
    ("", 7),
    ("activity bar:  \u00b7 \u2219 - \u2022 \u2666 \u25a0", 0x03),
    ("scroll marks:  \u25b2 \u25bc", 0x03),
]
LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437(text):
    out = []
    for ch in text:
        if ch in LOW[1:]:
            out.append(LOW.index(ch))
        else:
            out.append(ch.encode("cp437")[0])
    return out


def main():
    rows = [[BLANK] * 80 for _ in range(18)]
    for c in range(16):
        rows[0][6 + 2 * c] = (ord("%X" % c), LABEL)
    for r in range(16):
        rows[r + 2][1] = (ord("%X" % r), LABEL)
        rows[r + 2][2] = (ord("0"), LABEL)
        for c in range(16):
            rows[r + 2][6 + 2 * c] = (16 * r + c, GLYPH)
    for k, (text, attr) in enumerate(SAMPLES):
        for i, code in enumerate(cp437(text)):
            if code != 32:
                rows[k + 2][41 + i] = (code, attr)
    out = bytearray()
    for cells in rows:
        for ch, attr in cells:
            out += bytes((ch, attr))
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
