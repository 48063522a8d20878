#!/usr/bin/env python3
"""One-off: writes the first end_screen.ans. Not part of the build.

The logo is drawn on a grid of half-cell pixels (two per cell, upper and
lower) and turned into the half and full block characters; the flanks are
shade ramps. After this ran once the .ans file is the source.
usage: make_end_screen_ans.py OUT.ans
"""
import sys

LETTERS = {
    "K": ["##..##", "##.##.", "####..", "###...", "####..", "##.##.", "##..##"],
    "E": ["######", "##....", "##....", "#####.", "##....", "##....", "######"],
    "S": [".#####", "##....", "##....", ".####.", "....##", "....##", "#####."],
    "T": ["######", "..##..", "..##..", "..##..", "..##..", "..##..", "..##.."],
    "R": ["#####.", "##..##", "##..##", "#####.", "##.##.", "##..##", "##..##"],
    "A": [".####.", "##..##", "##..##", "######", "##..##", "##..##", "##..##"],
    "L": ["##....", "##....", "##....", "##....", "##....", "##....", "######"],
    "I": ["######", "..##..", "..##..", "..##..", "..##..", "..##..", "######"],
    "N": ["##..##", "###.##", "######", "##.###", "##..##", "##..##", "##..##"],
}
WORD = "KESTRALINE"
# Colour of the letters by cell row (1..4): white, light cyan, cyan, light blue.
ROW_COLOUR = {1: 15, 2: 11, 3: 3, 4: 9}
SHADOW = 1                                  # blue, also usable as a background
PC_TO_ANSI = (0, 4, 2, 6, 1, 5, 3, 7)
UPPER, LOWER, FULL = 0xDF, 0xDC, 0xDB
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2


def logo_pixels():
    """Pixel rows 0..9 (cell rows 1..5), value: 'L' letter, 'S' shadow, None."""
    width = len(WORD) * 7 - 1
    pix = [[None] * (width + 1) for _ in range(10)]
    for i, ch in enumerate(WORD):
        for y, row in enumerate(LETTERS[ch]):
            for x, p in enumerate(row):
                if p == "#":
                    pix[y + 1][i * 7 + x] = "L"
    for y in range(9, 0, -1):                 # drop shadow, one pixel down and right
        for x in range(width, 0, -1):
            if pix[y][x] is None and pix[y - 1][x - 1] == "L":
                pix[y][x] = "S"
    return pix


def sgr(fg, bg):
    return "\x1b[0;%s%d;%dm" % ("1;" if fg >= 8 else "", 30 + PC_TO_ANSI[fg & 7], 40 + PC_TO_ANSI[bg])


def main():
    pix = logo_pixels()
    width = len(pix[0])
    left = (80 - width) // 2
    rows = []
    for cell_row in range(1, 6):
        cells = [None] * 80
        top, bottom = pix[2 * cell_row - 2], pix[2 * cell_row - 1]
        for x in range(width):
            colour = ROW_COLOUR.get(cell_row, 9)
            t = {"L": colour, "S": SHADOW, None: 0}[top[x]]
            b = {"L": colour, "S": SHADOW, None: 0}[bottom[x]]
            if t == b == 0:
                continue
            if t == b:
                cells[left + x] = (FULL, t, 0)
            elif b == 0 or (t >= 8 and b < 8):
                cells[left + x] = (UPPER, t, b)
            else:
                cells[left + x] = (LOWER, b, t)
        rows.append(cells)
    # Shade ramps that run into the logo from both edges, on the middle rows.
    ramp = [(LIGHT, 1, 0), (MEDIUM, 1, 0), (DARK, 1, 0), (LIGHT, 9, 1), (MEDIUM, 9, 1), (DARK, 9, 1)]
    for r, cells in enumerate(rows):
        if r in (1, 2):
            for k, cell in enumerate(ramp[:left - 1]):
                cells[k] = cell
                cells[79 - k] = cell
    credit = "KESTRALINE v1.1  \xfa  A LANTERNFISH RELEASE  \xfa  2026"
    out = "\x1b[0m\r\n"
    for cells in rows:
        cur = None
        line = ""
        skip = 0
        last = max((i for i, c in enumerate(cells) if c), default=-1)
        for i in range(last + 1):
            c = cells[i]
            if c is None:
                skip += 1
                continue
            if skip:
                line += "\x1b[%dC" % skip
                skip = 0
            ch, fg, bg = c
            if (fg, bg) != cur:
                line += sgr(fg, bg)
                cur = (fg, bg)
            line += chr(ch)
        out += line + "\x1b[0m\r\n"
    out += "\r\n"
    pad = (80 - len(credit)) // 2
    parts = credit.split("\xfa")
    out += " " * pad + sgr(15, 0) + parts[0] + sgr(8, 0) + "\xfa" + sgr(11, 0) + parts[1] + sgr(8, 0) + "\xfa" + sgr(3, 0) + parts[2]
    out += "\x1b[0m\r\n"
    out += "\r\n" * 3 + " "              # rows 8..11 stay blank; the space marks row 11
    with open(sys.argv[1], "wb") as f:
        f.write(out.encode("latin-1"))


if __name__ == "__main__":
    main()
