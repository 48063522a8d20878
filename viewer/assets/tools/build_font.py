#!/usr/bin/env python3
"""viewer_font: reads the glyph sheet, checks the font's rules, writes the constant.

usage: build_font.py SHEET.txt OUT.cpp OUT.bin
"""
import assetlib

GLYPHS = 256
LINES = 16
EMPTY_GLYPHS = (0x00, 0x20, 0xFF)      # drawn as blank space by the viewer
# The glyphs the activity bar and the scroll indicators rely on:
# code -> (first, last filled scan line), (first, last filled pixel column).
EXACT_GLYPHS = {
    0xFA: ((7, 7), (3, 4)),            # small dot
    0xF9: ((6, 7), (3, 4)),            # larger dot
    0x2D: ((6, 6), (0, 7)),            # thin dash across the cell
    0x07: ((5, 8), (2, 5)),            # filled circle
    0x04: ((3, 9), (1, 7)),            # diamond
    0xFE: ((4, 9), (2, 6)),            # solid square
    0x1E: ((3, 9), (1, 7)),            # filled triangle, point up
    0x1F: ((3, 9), (1, 7)),            # filled triangle, point down
}


def parse_sheet(path):
    """Returns 256 glyphs of 16 bytes; bit 7 of a byte is the leftmost pixel."""
    glyphs = {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.startswith(";"):
            i += 1
            continue
        words = line.split()
        if words[0] != "glyph" or len(words) < 2:
            assetlib.fail(path, "one block per glyph", "line %d" % (i + 1),
                          "expected 'glyph 0xNN', found %r" % line)
        try:
            code = int(words[1], 16)
        except ValueError:
            code = -1
        if not 0 <= code < GLYPHS:
            assetlib.fail(path, "256 glyphs", "line %d" % (i + 1), "bad glyph code %r" % words[1])
        if code in glyphs:
            assetlib.fail(path, "one block per glyph", "line %d" % (i + 1), "glyph 0x%02X given twice" % code)
        rows = bytearray()
        for k in range(LINES):
            n = i + 1 + k
            row = lines[n] if n < len(lines) else ""
            if len(row) != 8 or set(row) - set("#."):
                assetlib.fail(path, "8x16 glyphs", "line %d, glyph 0x%02X scan line %d" % (n + 1, code, k),
                              "expected 8 of '#' or '.', found %r" % row)
            rows.append(int(row.replace("#", "1").replace(".", "0"), 2))
        glyphs[code] = bytes(rows)
        i += 1 + LINES
    missing = [c for c in range(GLYPHS) if c not in glyphs]
    if missing:
        assetlib.fail(path, "256 glyphs", "glyph 0x%02X" % missing[0], "%d glyphs missing" % len(missing))
    return [glyphs[c] for c in range(GLYPHS)]


def filled_extent(glyph):
    lines = [y for y in range(LINES) if glyph[y]]
    columns = [x for x in range(8) if any(row & (0x80 >> x) for row in glyph)]
    return (lines[0], lines[-1]) if lines else None, (columns[0], columns[-1]) if columns else None


def check(path, glyphs):
    for code in EMPTY_GLYPHS:
        if any(glyphs[code]):
            assetlib.fail(path, "glyphs 0, 32 and 255 are empty", "glyph 0x%02X" % code, "has lit pixels")
    for code, (lines, columns) in EXACT_GLYPHS.items():
        got_lines, got_columns = filled_extent(glyphs[code])
        if got_lines != lines or got_columns != columns:
            assetlib.fail(path, "activity-bar and indicator glyphs", "glyph 0x%02X" % code,
                          "fills scan lines %s and columns %s, must fill %s and %s"
                          % (got_lines, got_columns, lines, columns))
    blank = [c for c in range(GLYPHS) if c not in EMPTY_GLYPHS and not any(glyphs[c])]
    if blank:
        assetlib.fail(path, "whole code page 437 repertoire", "glyph 0x%02X" % blank[0], "is empty")


def main(args):
    sheet, out_cpp, out_bin = args
    glyphs = parse_sheet(sheet)
    check(sheet, glyphs)
    assetlib.write_constant(out_cpp, out_bin, "viewer_font", "VIEWER_FONT_BYTES", b"".join(glyphs),
                            "viewer_font.txt")


if __name__ == "__main__":
    assetlib.run(main)
