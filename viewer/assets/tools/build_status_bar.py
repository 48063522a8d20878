#!/usr/bin/env python3
"""status_bar: reads status_bar.ans (one row of ANSI art), checks it cell by cell, writes the constant.

usage: build_status_bar.py status_bar.ans OUT.cpp OUT.bin
"""
import ansi
import assetlib

# The viewer's bottom line, column by column: (first, last, characters, attribute).
# "" stands for blanks (character 32). 0x1E and 0x1F are the scroll indicators.
LAYOUT = (
    (0, 12, "", 0x1C),                  # light red on blue
    (13, 16, "", 0x1F),                 # white on blue
    (17, 17, "-", 0x13),                # cyan on blue
    (18, 18, "", 0x1F),
    (19, 28, "KESTRALINE", 0x18),       # dark grey on blue
    (29, 29, "", 0x1F),
    (30, 33, "v1.1", 0x18),
    (34, 35, "", 0x1F),
    (36, 36, "[", 0x18),
    (37, 37, "\x1e", 0x13),             # up indicator
    (38, 38, ",", 0x18),
    (39, 39, "\x1f", 0x13),             # down indicator
    (40, 40, "]", 0x18),
    (41, 41, "", 0x1F),
    (42, 47, "MOVES,", 0x18),
    (48, 48, "", 0x1F),
    (49, 49, "[", 0x18),
    (50, 52, "ESC", 0x13),
    (53, 53, "]", 0x18),
    (54, 54, "", 0x1F),
    (55, 59, "EXiTS", 0x18),
    (60, 60, "", 0x1F),
    (61, 61, "-", 0x13),
    (62, 79, "", 0x1F),
)


def expected_cells():
    cells = []
    for first, last, text, attr in LAYOUT:
        chars = text.encode("latin-1") if text else b" " * (last - first + 1)
        assert len(chars) == last - first + 1 and len(cells) == first
        cells += [(c, attr) for c in chars]
    assert len(cells) == ansi.COLUMNS
    return cells


def main(args):
    source, out_cpp, out_bin = args
    art = ansi.read(source)
    if art.rows != 1:
        assetlib.fail(source, "one row of 80 cells", "row %d" % (art.rows - 1), "the bar has %d rows" % art.rows)
    got = art.row_cells(0)
    for col, (want, have) in enumerate(zip(expected_cells(), got)):
        if want != have:
            assetlib.fail(source, "status bar layout", "column %d" % col,
                          "cell is character 0x%02X attribute 0x%02X, must be 0x%02X attribute 0x%02X"
                          % (have + want))
    assetlib.write_constant(out_cpp, out_bin, "status_bar", "STATUS_BAR_BYTES", art.image(1), "status_bar.ans")


if __name__ == "__main__":
    assetlib.run(main)
