"""Line-drawing characters of code page 437 and the rule that they join.

Each character 0xB3-0xDA is described by its arms: the line it draws from the
cell's centre up, down, left and right, 0 for none, 1 single, 2 double. Two
neighbouring cells join when the arm of one that points at the other meets an
arm of the same kind coming back.
"""
import assetlib
from ansi import BLANK_CHARACTERS

UP, DOWN, LEFT, RIGHT = range(4)
OPPOSITE = (DOWN, UP, RIGHT, LEFT)
STEP = ((-1, 0), (1, 0), (0, -1), (0, 1))          # (rows, columns) to the neighbour
DIRECTION_NAMES = ("upward", "downward", "leftward", "rightward")
KIND_NAMES = ("no line", "a single line", "a double line")

# character: (up, down, left, right)
ARMS = {
    0xB3: (1, 1, 0, 0), 0xB4: (1, 1, 1, 0), 0xB5: (1, 1, 2, 0), 0xB6: (2, 2, 1, 0),
    0xB7: (0, 2, 1, 0), 0xB8: (0, 1, 2, 0), 0xB9: (2, 2, 2, 0), 0xBA: (2, 2, 0, 0),
    0xBB: (0, 2, 2, 0), 0xBC: (2, 0, 2, 0), 0xBD: (2, 0, 1, 0), 0xBE: (1, 0, 2, 0),
    0xBF: (0, 1, 1, 0), 0xC0: (1, 0, 0, 1), 0xC1: (1, 0, 1, 1), 0xC2: (0, 1, 1, 1),
    0xC3: (1, 1, 0, 1), 0xC4: (0, 0, 1, 1), 0xC5: (1, 1, 1, 1), 0xC6: (1, 1, 0, 2),
    0xC7: (2, 2, 0, 1), 0xC8: (2, 0, 0, 2), 0xC9: (0, 2, 0, 2), 0xCA: (2, 0, 2, 2),
    0xCB: (0, 2, 2, 2), 0xCC: (2, 2, 0, 2), 0xCD: (0, 0, 2, 2), 0xCE: (2, 2, 2, 2),
    0xCF: (1, 0, 2, 2), 0xD0: (2, 0, 1, 1), 0xD1: (0, 1, 2, 2), 0xD2: (0, 2, 1, 1),
    0xD3: (2, 0, 0, 1), 0xD4: (1, 0, 0, 2), 0xD5: (0, 1, 0, 2), 0xD6: (0, 2, 0, 1),
    0xD7: (2, 2, 1, 1), 0xD8: (1, 1, 2, 2), 0xD9: (1, 0, 1, 0), 0xDA: (0, 1, 0, 1),
}
# A horizontal rule drawn in running text (──── release ────) may end in a
# cell without lines; every other arm has to meet a line.
FREE_ENDED = {0xC4, 0xCD}


def _name(ch):
    if ch in BLANK_CHARACTERS:
        return "a blank cell"
    return "%s (0x%02X)" % (bytes((ch,)).decode("cp437"), ch)


def broken_joins(character_at, rows, columns):
    """Yields (row, column, what, neighbour row, neighbour column) for every arm
    that meets no line, or a line of the other kind. character_at(row, column)
    gives the character of a cell."""
    for r in range(rows):
        for c in range(columns):
            ch = character_at(r, c)
            arms = ARMS.get(ch)
            if not arms:
                continue
            for direction, kind in enumerate(arms):
                if not kind:
                    continue
                nr, nc = r + STEP[direction][0], c + STEP[direction][1]
                inside = 0 <= nr < rows and 0 <= nc < columns
                neighbour = character_at(nr, nc) if inside else None
                if neighbour not in ARMS:
                    if ch in FREE_ENDED and direction in (LEFT, RIGHT):
                        continue
                    met = "the edge of the image" if not inside else _name(neighbour)
                    yield r, c, "the %s line of %s meets %s" % (DIRECTION_NAMES[direction], _name(ch), met), nr, nc
                elif ARMS[neighbour][OPPOSITE[direction]] != kind:
                    back = ARMS[neighbour][OPPOSITE[direction]]
                    yield r, c, "the %s line of %s meets %s of %s" % (
                        DIRECTION_NAMES[direction], _name(ch), KIND_NAMES[back], _name(neighbour)), nr, nc


def check_joins(source, character_at, rows, columns):
    """Fails on the first arm that meets no line, or a line of the other kind."""
    for r, c, what, nr, nc in broken_joins(character_at, rows, columns):
        assetlib.fail(source, "line-drawing characters join", "row %d, column %d" % (r, c),
                      "%s at row %d, column %d" % (what, nr, nc))
