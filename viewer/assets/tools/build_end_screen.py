#!/usr/bin/env python3
"""end_screen: reads end_screen.ans, checks the end screen's rules, writes the constant.

usage: build_end_screen.py end_screen.ans OUT.cpp OUT.bin
"""
import ansi
import assetlib

ROWS = 12
LOGO_ROWS = range(1, 6)
CREDIT_ROW = 7
BLANK_ROWS = (0, 6, 8, 9, 10, 11)            # row 8 holds the cursor after exit
LOGO_CHARACTERS = (0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF) + ansi.BLANK_CHARACTERS
CREDIT_WORDS = (b"KESTRALINE", b"v1.1", b"2026")
BLINK_BIT = 0x80                              # the adapter blinks these by default


def check(source, art):
    if art.rows != ROWS:
        assetlib.fail(source, "12 rows", "row %d" % (art.rows - 1), "the screen has %d rows" % art.rows)
    for (r, c), (ch, attr) in sorted(art.cells.items()):
        if c >= ansi.COLUMNS:
            assetlib.fail(source, "rows of 80 cells", "row %d, column %d" % (r, c), "beyond column 79")
        if attr & BLINK_BIT:
            assetlib.fail(source, "background colours 0 to 7", "row %d, column %d" % (r, c),
                          "attribute 0x%02X would blink" % attr)
    for r in BLANK_ROWS:
        for c, cell in enumerate(art.row_cells(r)):
            if cell != ansi.BLANK_CELL:
                assetlib.fail(source, "blank rows with attribute 7", "row %d, column %d" % (r, c),
                              "cell is 0x%02X/0x%02X, must be character 0, attribute 7" % cell)
    foregrounds, backgrounds = set(), set()
    for r in LOGO_ROWS:
        for c, (ch, attr) in enumerate(art.row_cells(r)):
            if ch not in LOGO_CHARACTERS:
                assetlib.fail(source, "logo of shade and block characters", "row %d, column %d" % (r, c),
                              "character 0x%02X" % ch)
            if ch not in ansi.BLANK_CHARACTERS:
                foregrounds.add(attr & 0x0F)
            if ch != 0xDB:
                backgrounds.add(attr >> 4)
    if len(foregrounds) < 2 or len(backgrounds) < 2:
        assetlib.fail(source, "logo in several colours", "rows 1 to 5",
                      "%d foreground and %d background colours" % (len(foregrounds), len(backgrounds)))
    credit = art.row_cells(CREDIT_ROW)
    lit = [c for c, (ch, _) in enumerate(credit) if ch not in ansi.BLANK_CHARACTERS]
    if not lit:
        assetlib.fail(source, "credit line in row 7", "row 7", "is empty")
    left, right = lit[0], ansi.COLUMNS - 1 - lit[-1]
    if abs(left - right) > 1:
        assetlib.fail(source, "centred credit line", "row 7",
                      "%d blank columns on the left, %d on the right" % (left, right))
    text = bytes(ch for ch, _ in credit)
    for word in CREDIT_WORDS:
        if word not in text:
            assetlib.fail(source, "credit line names program, version and year", "row 7",
                          "%r is missing" % word.decode())


def main(args):
    source, out_cpp, out_bin = args
    art = ansi.read(source)
    ansi.blank_on_black_to_stored_blank(art)
    check(source, art)
    assetlib.write_constant(out_cpp, out_bin, "end_screen", "END_SCREEN_BYTES", art.image(ROWS), "end_screen.ans")


if __name__ == "__main__":
    assetlib.run(main)
