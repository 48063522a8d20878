"""Reads ANSI art (code page 437 text with ESC [ sequences) into a grid of text cells.

Handled, as ANSI editors write them: SGR colours (ESC[...m with 0, 1, 5, 22,
25, 30-37, 39, 40-47, 49, 90-97, 100-107; 5 and 100-107 set attribute bit 7,
which the viewer shows as blink and an iCE editor as a bright background),
cursor moves (ESC[nA/B/C/D, ESC[r;cH or f, ESC[s and ESC[u), ESC[2J, the
terminal modes ESC[?nh and ESC[?nl (ESC[?33h is iCE colours; the others
change nothing in the picture), CR, LF, the code page 437 symbols below 0x20
as characters, and the SUB (0x1A) that ends the art before a SAUCE record. A
character written into column 80 wraps to the next row, as in the viewers.
Anything else is refused so that the picture means the same in every viewer.
"""
import assetlib

COLUMNS = 80
ESC, CR, LF, SUB = 0x1B, 0x0D, 0x0A, 0x1A
BLANK_CELL = (0, 0x07)                  # never written: character 0, light grey on black
BLANK_CHARACTERS = (0x00, 0x20, 0xFF)   # drawn as empty glyphs
# Control bytes that terminals act on instead of drawing; the other codes
# below 0x20 draw their code page 437 symbol, as in the ANSI art viewers.
UNSHOWN_CONTROLS = (0x00, 0x07, 0x08, 0x09, 0x0B, 0x0C)


class Art:
    def __init__(self, source):
        self.source = source
        self.cells = {}                 # (row, column) -> (character, attribute)
        self.end = (0, 0)               # the cursor where the art ends
        self.ice_asked = False          # ESC[?33h or SGR 100-107: bright backgrounds meant

    @property
    def rows(self):
        """Rows up to the last one written or moved to; a line break at the very end opens no row."""
        end_row, end_col = self.end
        last_cursor_row = end_row if end_col > 0 else end_row - 1
        return 1 + max(max((r for r, _ in self.cells), default=-1), last_cursor_row)

    def cell(self, row, column):
        return self.cells.get((row, column), BLANK_CELL)

    def row_cells(self, row):
        return [self.cell(row, c) for c in range(COLUMNS)]

    def image(self, rows):
        """The cells of rows 0..rows-1 as bytes, character then attribute."""
        out = bytearray()
        for r in range(rows):
            for ch, attr in self.row_cells(r):
                out += bytes((ch, attr))
        return bytes(out)


BRIGHT_BACKGROUND = 8                   # attribute bit 7: blink, or iCE's bright background


def _sgr(art, params, fg, bg, bold, where, at):
    for p in params or [0]:
        if p == 0:
            fg, bg, bold = 7, 0, False
        elif p == 1:
            bold = True
        elif p == 22:
            bold = False
        elif p == 5:
            bg |= BRIGHT_BACKGROUND
        elif p == 25:
            bg &= ~BRIGHT_BACKGROUND
        elif 100 <= p <= 107:
            bg = (p - 100) | BRIGHT_BACKGROUND
            art.ice_asked = True
        elif 30 <= p <= 37:
            fg = p - 30
        elif p == 39:
            fg = 7
        elif 40 <= p <= 47:
            bg = (p - 40) | (bg & BRIGHT_BACKGROUND)
        elif p == 49:
            bg &= BRIGHT_BACKGROUND
        elif 90 <= p <= 97:
            fg, bold = p - 90, True
        else:
            assetlib.fail(art.source, "ANSI sequences in use", where, "SGR parameter %d is not handled" % p, at)
    return fg, bg, bold


ICE_MODE = 33                           # ESC[?33h: bright backgrounds instead of blink

# ANSI colour order (black red green yellow blue magenta cyan white) -> PC colour number
ANSI_TO_PC = (0, 4, 2, 6, 1, 5, 3, 7)


def read(path, data=None):
    if data is None:
        with open(path, "rb") as f:
            data = f.read()
    art = Art(path)
    row = col = 0
    fg, bg, bold = 7, 0, False
    line = 1
    saved = (0, 0)
    i = 0
    while i < len(data):
        b = data[i]
        where = "file line %d, byte %d (row %d, column %d)" % (line, i, row, col)
        at = (row + 1, min(col, COLUMNS - 1) + 1)
        if b == SUB:
            break
        if b == ESC:
            if i + 1 >= len(data) or data[i + 1] != ord("["):
                assetlib.fail(path, "ANSI sequences in use", where, "ESC not followed by '['", at)
            private = i + 2 < len(data) and data[i + 2] == ord("?")
            j = i + 3 if private else i + 2
            while j < len(data) and (chr(data[j]).isdigit() or data[j] == ord(";")):
                j += 1
            if j >= len(data):
                assetlib.fail(path, "ANSI sequences in use", where, "unfinished escape sequence", at)
            final = chr(data[j])
            text = data[(i + 3 if private else i + 2):j].decode("ascii")
            params = [int(p) if p else 0 for p in text.split(";")] if text else []
            n = params[0] if params and params[0] > 0 else 1
            if private and final in "hl":
                art.ice_asked = art.ice_asked or (final == "h" and ICE_MODE in params)
            elif private:
                assetlib.fail(path, "ANSI sequences in use", where, "sequence ESC[?%s%s is not handled" % (text, final), at)
            elif final == "m":
                fg, bg, bold = _sgr(art, params, fg, bg, bold, where, at)
            elif final == "s":
                saved = (row, col)
            elif final == "u":
                row, col = saved
            elif final == "J" and params == [2]:
                art.cells.clear()
                row = col = 0
            elif final == "A":
                row = max(0, row - n)
            elif final == "B":
                row += n
            elif final == "C":
                col = min(COLUMNS - 1, col + n)
            elif final == "D":
                col = max(0, col - n)
            elif final in "Hf":
                row = (params[0] if params and params[0] > 0 else 1) - 1
                col = (params[1] if len(params) > 1 and params[1] > 0 else 1) - 1
            else:
                assetlib.fail(path, "ANSI sequences in use", where, "sequence ESC[%s%s is not handled" % (text, final), at)
            i = j + 1
            continue
        if b == CR:
            col = 0
        elif b == LF:
            row += 1
            line += 1
        elif b in UNSHOWN_CONTROLS:
            assetlib.fail(path, "ANSI sequences in use", where,
                          "control byte 0x%02X (viewers disagree on it)" % b, at)
        else:
            if col >= COLUMNS:
                row, col = row + 1, 0
            pc_fg = ANSI_TO_PC[fg] + (8 if bold else 0)
            pc_bg = ANSI_TO_PC[bg & ~BRIGHT_BACKGROUND] | (bg & BRIGHT_BACKGROUND)
            art.cells[(row, col)] = (b, (pc_bg << 4) | pc_fg)
            col += 1
        i += 1
    art.end = (row, col)
    return art


def blank_on_black_to_stored_blank(art):
    """Blank space on a black background is stored as character 0, attribute 7."""
    for key, (ch, attr) in list(art.cells.items()):
        if ch in BLANK_CHARACTERS and attr >> 4 == 0:
            art.cells[key] = BLANK_CELL
