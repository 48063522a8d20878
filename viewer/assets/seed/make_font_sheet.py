#!/usr/bin/env python3
"""One-off: writes the first viewer_font.txt glyph sheet. Not part of the build.

The face starts from Terminus 8x16 (console-setup-linux, Uni2-Terminus16,
GPL-2+/OFL) mapped onto code page 437 through the font's Unicode table, and is
reshaped into kestraline's own face: a taller x-height (lowercase one scan
line higher), heavier stems (one pixel wider where no counter closes) and an
oblique lean (the lower half of letters, digits and punctuation one pixel left). Symbols the source lacks, the shade
and block characters and the activity-bar glyphs are drawn here. After this
ran once, the sheet is the source and is edited by hand.

usage: make_font_sheet.py FONT.psf.gz OUT.txt
"""
import gzip
import struct
import sys

CP437_LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_char(n):
    if n < 32:
        return CP437_LOW[n]
    if n == 127:
        return "⌂"
    return bytes([n]).decode("cp437")


def load_psf(path):
    data = gzip.open(path).read()
    umap = {}
    if data[:2] == b"\x36\x04":                       # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        pos = 4 + count * height
        for i in range(count):
            while True:
                (code,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if code == 0xFFFF:
                    break
                if code != 0xFFFE:
                    umap.setdefault(chr(code), i)
        return glyphs, umap
    raise SystemExit("only PSF1 fonts are handled")


def art(*rows):
    """16 scan lines from rows of '#'/'.', centred vertically from line 0."""
    out = bytearray(16)
    for y, r in enumerate(rows):
        out[y] = int(r.replace("#", "1").replace(".", "0"), 2)
    return out


# Symbols that Terminus has no glyph for, drawn in the same weight.
DRAWN = {
    0x03: art("........", "........", "........", "........", ".##.##..", "#######.", "#######.", "#######.",
              ".#####..", "..###...", "...#....", "........"),
    0x05: art("........", "........", "........", "...##...", "..####..", "..####..", ".##..##.", "########",
              "########", ".##..##.", "...##...", "..####.."),
    0x06: art("........", "........", "........", "...##...", "..####..", ".######.", "########", "########",
              ".######.", "...##...", "...##...", "..####.."),
    0x08: art("########", "########", "########", "########", "########", "###..###", "##....##", "##....##",
              "###..###", "########", "########", "########", "########", "########", "########", "########"),
    0x09: art("........", "........", "........", "........", "..####..", ".##..##.", ".#....#.", ".#....#.",
              ".##..##.", "..####.."),
    0x0A: art("########", "########", "########", "########", "##....##", "#..##..#", "#.####.#", "#.####.#",
              "#..##..#", "##....##", "########", "########", "########", "########", "########", "########"),
    0x0B: art("........", "........", "...####.", ".....##.", "....#.#.", "..##..#.", ".#..#...", "#....#..",
              "#....#..", "#....#..", ".#..#...", "..##...."),
    0x0C: art("........", "........", "..####..", ".##..##.", ".#....#.", ".#....#.", ".##..##.", "..####..",
              "...##...", ".######.", "...##...", "...##..."),
    0x0D: art("........", "........", "...#####", "...##..#", "...#####", "...##...", "...##...", "...##...",
              "...##...", ".####...", "#####...", ".###...."),
    0x0E: art("........", "........", "..######", "..##..##", "..######", "..##..##", "..##..##", "..##..##",
              "..##..##", "####.###", "####.###", ".##..##."),
    0x10: art("........", "........", "#.......", "##......", "###.....", "####....", "#####...", "######..",
              "#####...", "####....", "###.....", "##......", "#......."),
    0x11: art("........", "........", ".......#", "......##", ".....###", "....####", "...#####", "..######",
              "...#####", "....####", ".....###", "......##", ".......#"),
    0x16: art("........", "........", "........", "........", "........", "........", "........", "........",
              "........", "#######.", "#######.", "#######."),
    # Activity-bar scale and scroll indicators: exact rows and columns.
    0x07: art("........", "........", "........", "........", "........", "...##...", "..####..", "..####..",
              "...##..."),
    0x04: art("........", "........", "........", "....#...", "...###..", "..#####.", ".#######", "..#####.",
              "...###..", "....#..."),
    0x1E: art("........", "........", "........", "....#...", "...###..", "...###..", "..#####.", "..#####.",
              ".#######", ".#######"),
    0x1F: art("........", "........", "........", ".#######", ".#######", "..#####.", "..#####.", "...###..",
              "...###..", "....#..."),
    0x2D: art("........", "........", "........", "........", "........", "........", "########"),
    0xF9: art("........", "........", "........", "........", "........", "........", "...##...", "...##..."),
    0xFA: art("........", "........", "........", "........", "........", "........", "........", "...##..."),
    0xFE: art("........", "........", "........", "........", "..#####.", "..#####.", "..#####.", "..#####.",
              "..#####.", "..#####."),
    # Shades and blocks, the whole cell.
    0xB0: bytes([0x88, 0x22] * 8),
    0xB1: bytes([0xAA, 0x55] * 8),
    0xB2: bytes([0x77, 0xDD] * 8),
    0xDB: bytes([0xFF] * 16),
    0xDC: bytes([0] * 8 + [0xFF] * 8),
    0xDD: bytes([0xF0] * 16),
    0xDE: bytes([0x0F] * 16),
    0xDF: bytes([0xFF] * 8 + [0] * 8),
}
EMPTY = (0x00, 0x20, 0xFF)

# Line drawing, 0xB3-0xDA: arms (up, down, left, right), 0 none, 1 single, 2 double.
BOX_ARMS = {
    0xB3: (1, 1, 0, 0), 0xB4: (1, 1, 1, 0), 0xB5: (1, 1, 2, 0), 0xB6: (2, 2, 1, 0), 0xB7: (0, 2, 1, 0),
    0xB8: (0, 1, 2, 0), 0xB9: (2, 2, 2, 0), 0xBA: (2, 2, 0, 0), 0xBB: (0, 2, 2, 0), 0xBC: (2, 0, 2, 0),
    0xBD: (2, 0, 1, 0), 0xBE: (1, 0, 2, 0), 0xBF: (0, 1, 1, 0), 0xC0: (1, 0, 0, 1), 0xC1: (1, 0, 1, 1),
    0xC2: (0, 1, 1, 1), 0xC3: (1, 1, 0, 1), 0xC4: (0, 0, 1, 1), 0xC5: (1, 1, 1, 1), 0xC6: (1, 1, 0, 2),
    0xC7: (2, 2, 0, 1), 0xC8: (2, 0, 0, 2), 0xC9: (0, 2, 0, 2), 0xCA: (2, 0, 2, 2), 0xCB: (0, 2, 2, 2),
    0xCC: (2, 2, 0, 2), 0xCD: (0, 0, 2, 2), 0xCE: (2, 2, 2, 2), 0xCF: (1, 0, 2, 2), 0xD0: (2, 0, 1, 1),
    0xD1: (0, 1, 2, 2), 0xD2: (0, 2, 1, 1), 0xD3: (2, 0, 0, 1), 0xD4: (1, 0, 0, 2), 0xD5: (0, 1, 0, 2),
    0xD6: (0, 2, 0, 1), 0xD7: (2, 2, 1, 1), 0xD8: (1, 1, 2, 2), 0xD9: (1, 0, 1, 0), 0xDA: (0, 1, 0, 1),
}
LINE_X = {1: (3, 3), 2: (2, 5)}        # columns of a single and a double vertical line
LINE_Y = {1: (7, 7), 2: (6, 9)}        # scan lines of a single and a double horizontal line


def box_glyph(arms):
    """Each arm is a band from its edge across the centre; double bands are then hollowed out."""
    up, down, left, right = arms
    lit = set()
    xs = [LINE_X[w] for w in (up, down) if w]
    ys = [LINE_Y[w] for w in (left, right) if w]
    cx0, cx1 = (min(a for a, _ in xs), max(b for _, b in xs)) if xs else (0, 7)
    cy0, cy1 = (min(a for a, _ in ys), max(b for _, b in ys)) if ys else (0, 15)
    bands, channels = [], []
    for w, x_range, y_range, ch_x, ch_y in (
            (up, LINE_X[up] if up else None, (0, cy1), None, (0, cy1 - 1)),
            (down, LINE_X[down] if down else None, (cy0, 15), None, (cy0 + 1, 15)),
            (left, None, LINE_Y[left] if left else None, (0, cx1 - 1), None),
            (right, None, LINE_Y[right] if right else None, (cx0 + 1, 7), None)):
        if not w:
            continue
        if x_range:                                  # a vertical arm
            bands.append((x_range, y_range))
            if w == 2:
                channels.append(((x_range[0] + 1, x_range[1] - 1), ch_y))
        else:                                        # a horizontal arm
            x_range = (0, cx1) if ch_x[0] == 0 else (cx0, 7)
            bands.append((x_range, y_range))
            if w == 2:
                channels.append((ch_x, (y_range[0] + 1, y_range[1] - 1)))
    for (x0, x1), (y0, y1) in bands:
        lit |= {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}
    for (x0, x1), (y0, y1) in channels:
        lit -= {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}
    out = bytearray(16)
    for x, y in lit:
        out[y] |= 0x80 >> x
    return out



def raise_x_height(glyph):
    """Duplicates one straight scan line of the x-region, moving all above it up a line."""
    if glyph[0]:
        return glyph
    for y in (7, 8, 6, 9, 10):
        if glyph[y] and (glyph[y] == glyph[y - 1] or glyph[y] == glyph[y + 1]):
            return bytearray(glyph[1:y + 1]) + bytearray(glyph[y:])
    return glyph


def embolden(glyph):
    """Widens every stroke by one pixel to the right unless that closes a one-pixel counter."""
    out = bytearray(16)
    for y, row in enumerate(glyph):
        out[y] = (row | ((row >> 1) & ~(row << 1))) & 0xFF
    return out



SLANT_LINE = 8                                      # scan lines from here on lean one pixel left


def slant(glyph):
    """An oblique: the lower half moves one pixel left (or, where that would cut, the upper half right)."""
    lower = any(row & 0x80 for row in glyph[SLANT_LINE:])
    upper = any(row & 0x01 for row in glyph[:SLANT_LINE])
    out = bytearray(glyph)
    if not lower:
        for y in range(SLANT_LINE, 16):
            out[y] = (glyph[y] << 1) & 0xFF
    elif not upper:
        for y in range(SLANT_LINE):
            out[y] = glyph[y] >> 1
    return out


def reshaped(n, glyph):
    if n in DRAWN:
        return bytearray(DRAWN[n])
    if n in EMPTY:
        return bytearray(16)
    if n in BOX_ARMS:
        return box_glyph(BOX_ARMS[n])
    if cp437_char(n).islower():
        glyph = raise_x_height(glyph)
    if 0x21 <= n <= 0x7E or 0x80 <= n <= 0xAF or 0xE0 <= n <= 0xFD:
        glyph = embolden(glyph)
    if cp437_char(n).isalnum() or (0x21 <= n <= 0x7E and n != 0x2D) or 0x80 <= n <= 0xA8:
        glyph = slant(glyph)
    return glyph


def main():
    glyphs, umap = load_psf(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("; kestraline viewer font: 256 glyphs of 8x16, code page 437 order.\n"
                  "; One block per glyph: a line 'glyph 0xNN  C' (C the character it\n"
                  "; stands for), then 16 scan lines of 8 pixels, top first;\n"
                  "; '#' is a lit pixel, '.' a dark one. Lines starting with ; are comments.\n"
                  "; Face derived from Terminus Font 8x16, Copyright (c) 2010 Dimitar Toshkov Zhekov,\n"
                  "; SIL Open Font License 1.1 (see OFL.txt); a modified version, not named Terminus.\n")
        for n in range(256):
            ch = cp437_char(n)
            source = umap.get(ch)
            glyph = bytearray(glyphs[source]) if source is not None else bytearray(16)
            glyph = reshaped(n, glyph)
            label = ch if ch.isprintable() and n not in EMPTY else ""
            out.write("\nglyph 0x%02X  %s\n" % (n, label))
            for row in glyph:
                out.write("".join("#" if row & (0x80 >> x) else "." for x in range(8)) + "\n")


if __name__ == "__main__":
    main()
