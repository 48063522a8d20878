#!/usr/bin/env python3
"""Cells that show every glyph of a font in a 16x16 table with hex labels, for docs/.

usage: font_sheet_cells.py OUT.bin
"""
import sys

LABEL, GLYPH, FRAME = 0x08, 0x0F, 0x01      # dark grey labels, white glyphs, blue rules


def main():
    rows = []
    header = [(0, 7)] * 6 + sum(([(ord("%X" % c), LABEL), (0, 7), (0, 7), (0, 7)] for c in range(16)), [])
    rows.append(header)
    rows.append([(0, 7)] * 80)
    for r in range(16):
        cells = [(0, 7), (0, 7), (ord("%X" % r), LABEL), (ord("0"), LABEL), (0, 7), (0, 7)]
        for c in range(16):
            cells += [(16 * r + c, GLYPH), (0, 7), (0, 7), (0, 7)]
        rows.append(cells)
    out = bytearray()
    for cells in rows:
        cells = (cells + [(0, 7)] * 80)[:80]
        for ch, attr in cells:
            out += bytes((ch, attr))
    open(sys.argv[1], "wb").write(out)


if __name__ == "__main__":
    main()
