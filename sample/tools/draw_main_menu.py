#!/usr/bin/env python3
"""Draws the sample board's main-menu screen, text/main.ans: CP437, 80x24
(the rows of the smallest usual terminal; row 25 of the PC screen stays
blank and is not sent, so it cannot overwrite row 24 on such a terminal),
ANSI colours, each row placed with a cursor sequence so that no terminal
wraps or scrolls. The item labels stand exactly where lumette/main.lmn puts
its items, so the lightbar lies over them. Run from sample/: it rewrites
text/main.ans."""

ESC = "\x1b"
W, H = 80, 25
SENT_ROWS = 24

# PC colour numbers (0..15) as ANSI SGR, the same mapping lumette uses.
ANSI_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(fg, bg):
    bright = 1 if fg >= 8 else 0
    return f"{ESC}[{bright};3{ANSI_ORDER[fg & 7]};4{ANSI_ORDER[bg]}m"


cells = [[(" ", 7, 0) for _ in range(W)] for _ in range(H)]


def put(x, y, text, fg, bg=0):
    """x, y count from 1 like the cursor sequence."""
    for k, ch in enumerate(text):
        if 1 <= x + k <= W and 1 <= y <= H:
            cells[y - 1][x + k - 1] = (ch, fg, bg)


def box(x1, y1, x2, y2, fg, double=True):
    h, v, tl, tr, bl, br = ("═", "║", "╔", "╗", "╚", "╝") if double else ("─", "│", "┌", "┐", "└", "┘")
    put(x1, y1, tl + h * (x2 - x1 - 1) + tr, fg)
    put(x1, y2, bl + h * (x2 - x1 - 1) + br, fg)
    for y in range(y1 + 1, y2):
        put(x1, y, v, fg)
        put(x2, y, v, fg)


# Outer frame and the title band.
box(1, 1, 80, 22, 1)
for y in range(2, 7):
    put(2, y, "░" * 78, 1)

# The board's name in block letters (5 rows), shaded from the top.
GLYPHS = {
    "N": ["█   █", "██  █", "█ █ █", "█  ██", "█   █"],
    "I": ["███", " █ ", " █ ", " █ ", "███"],
    "G": [" ███ ", "█    ", "█  ██", "█   █", " ███ "],
    "H": ["█   █", "█   █", "█████", "█   █", "█   █"],
    "T": ["█████", "  █  ", "  █  ", "  █  ", "  █  "],
    "J": ["  ███", "   █ ", "   █ ", "█  █ ", " ██  "],
    "A": [" ███ ", "█   █", "█████", "█   █", "█   █"],
    "R": ["████ ", "█   █", "████ ", "█  █ ", "█   █"],
    "B": ["████ ", "█   █", "████ ", "█   █", "████ "],
    "O": [" ███ ", "█   █", "█   █", "█   █", " ███ "],
    "U": ["█   █", "█   █", "█   █", "█   █", " ███ "],
    " ": ["  ", "  ", "  ", "  ", "  "],
}
word = "HARBOUR"
width = sum(len(GLYPHS[c][0]) + 1 for c in word) - 1
x0 = (W - width) // 2 + 1
shades = [15, 11, 11, 3, 3]
for row in range(5):
    x = x0
    for c in word:
        for k, pix in enumerate(GLYPHS[c][row]):
            if pix == "█":
                put(x + k, 2 + row, "█", shades[row], 0)
        x += len(GLYPHS[c][0]) + 1
put(x0 - 12, 4, "the quiet", 14)
put(x0 + width + 2, 6, "bbs", 14)

put(2, 7, "▀" * 78, 1)
put(14, 8, "·  main menu  ·  a small BBS served by pexhost  ·  on air  ·", 8)

# The two columns of entries: the labels lumette's items cover.
LEFT = [("M", "Message areas"), ("F", "File areas"), ("B", "Bulletins"), ("W", "Who is online")]
RIGHT = [("D", "Door games"), ("U", "Your settings"), ("C", "Chat with sysop"), ("G", "Goodbye (log off)")]
box(8, 9, 37, 19, 9, double=False)
box(44, 9, 73, 19, 9, double=False)
put(10, 9, "┤ Conference ├", 9)
put(46, 9, "┤ Leisure ├", 9)
for n, (key, label) in enumerate(LEFT):
    y = 11 + 2 * n
    put(11, y, "▐", 8)
    put(12, y, f" {key}  {label:<19}", 7)
for n, (key, label) in enumerate(RIGHT):
    y = 11 + 2 * n
    put(47, y, "▐", 8)
    put(48, y, f" {key}  {label:<19}", 7)

# Row 23 is the roller's (lumette paints its information line there), then the help line.
put(8, 21, "last caller: Wren of Ashgrove  ·  calls today: 37  ·  new mail: 2", 8)
put(5, 24, "arrows or keypad 8 2 4 6 · Tab · hotkeys move · Enter chooses · Esc redraws", 3)


def row_bytes(y):
    out = f"{ESC}[{y};1H"
    last = None
    for x in range(W if y < SENT_ROWS else W - 1):   # the last cell of the last row would scroll
        ch, fg, bg = cells[y - 1][x]
        if (fg, bg) != last:
            out += sgr(fg, bg)
            last = (fg, bg)
        out += ch
    return out


text = f"{ESC}[0m{ESC}[2J" + "".join(row_bytes(y) for y in range(1, SENT_ROWS + 1)) + f"{ESC}[0m"
with open("text/main.ans", "wb") as f:
    f.write(text.encode("cp437"))
