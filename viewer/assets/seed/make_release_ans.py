#!/usr/bin/env python3
"""One-off: writes the first release_screen.ans. Not part of the build.

The text below is laid out with a small markup: {X} switches the foreground
to colour X (one hex digit, 1..F, all on black); frames are drawn by the
helpers. The result is ordinary ANSI art; after this ran once the .ans file
is the source and is edited in an ANSI editor or by hand.
usage: make_release_ans.py OUT.ans
"""
import re
import sys

WIDTH = 79                 # column 79 stays empty so every row ends in CR LF
ROWS = 133
PC_TO_ANSI = (0, 4, 2, 6, 1, 5, 3, 7)

FRAME = 9                  # light blue frames
HEAD = 15                  # white headings
TEXT = 7                   # light grey body text
HI = 11                    # light cyan emphasis
KEY = 14                   # yellow keys and names
CODE = 10                  # light green file contents
NOTE = 8                   # dark grey comments
DOT = 3                    # cyan bullets


def parse(markup, colour=TEXT):
    """A line of markup -> list of (character, colour)."""
    out = []
    for part in re.split(r"(\{[0-9A-F]\})", markup):
        if re.fullmatch(r"\{[0-9A-F]\}", part):
            colour = int(part[1], 16)
        else:
            out += [(ch, colour) for ch in part]
    return out


def line(markup="", indent=0, colour=TEXT):
    return [(" ", TEXT)] * indent + parse(markup, colour)


def heading(title, number):
    """A section heading in a single-line frame with a shade tail."""
    inner = 74
    label = parse("{%X}%02d {%X}\u2502 {%X}%s" % (DOT, number, FRAME, HEAD, title))
    tail = parse("{1}\u2591\u2592\u2593")
    body = label + [(" ", TEXT)] * (inner - len(label) - len(tail) - 1) + tail + [(" ", TEXT)]
    return [
        line(" {%X}\u250c%s\u2510" % (FRAME, "\u2500" * (inner + 2))),
        line(" {%X}\u2502 " % FRAME) + body + line("{%X}\u2502" % FRAME),
        line(" {%X}\u2514%s\u2518" % (FRAME, "\u2500" * (inner + 2))),
    ]


def bullet(markup, indent=4):
    return line("{%X}\u25a0 {%X}" % (DOT, TEXT) + markup, indent)


def table(columns, rows, indent=3):
    """A framed table: columns is a list of (title, width); cells are markup."""
    def sep(left, mid, right, fill="\u2500"):
        return line("{%X}%s%s%s" % (FRAME, left, mid.join(fill * (w + 2) for _, w in columns), right), indent)

    def row(cells, colours):
        out = line("{%X}\u2502" % FRAME, indent)
        for (title, w), cell, colour in zip(columns, cells, colours):
            text = parse(cell, colour)
            if len(text) > w:
                raise SystemExit("table cell too wide: %r" % cell)
            out += [(" ", TEXT)] + text + [(" ", TEXT)] * (w - len(text) + 1) + parse("{%X}\u2502" % FRAME)
        return out

    out = [sep("\u250c", "\u252c", "\u2510")]
    out.append(row([t for t, _ in columns], [HEAD] * len(columns)))
    out.append(sep("\u251c", "\u253c", "\u2524"))
    for r in rows:
        out.append(row(r, [KEY, HI, TEXT]))
    out.append(sep("\u2514", "\u2534", "\u2518"))
    return out


def banner():
    inner = WIDTH - 2
    ramp = "{1}\u2591\u2592\u2593{9}\u2588{1}\u2593\u2592\u2591"

    def framed(markup, ends=False):
        text = parse(markup)
        if ends:
            side = parse(ramp)
            middle = inner - 2 * len(side) - 2
            pad = middle - len(text)
            body = [(" ", TEXT)] + side + [(" ", TEXT)] * (pad // 2) + text + [(" ", TEXT)] * (pad - pad // 2) + side + [(" ", TEXT)]
        else:
            pad = inner - len(text)
            body = [(" ", TEXT)] * (pad // 2) + text + [(" ", TEXT)] * (pad - pad // 2)
        return line("{%X}\u2551" % FRAME) + body + line("{%X}\u2551" % FRAME)
    return [
        line("{%X}\u2554%s\u2557" % (FRAME, "\u2550" * inner)),
        framed("", ends=True),
        framed("{B}L U M E T T E   {3}\u00b7\u2219\u00b7   {B}K E S T R A L I N E"),
        framed("{8}\u2500\u2500\u2500\u2500 {F}release v1.1 {8}\u2500\u2500\u2500\u2500"),
        framed("{7}a lightbar menu for the BBS host, and the viewer you are reading now"),
        framed("", ends=True),
        line("{%X}\u255a%s\u255d" % (FRAME, "\u2550" * inner)),
    ]


def content():
    r = []
    r += banner()
    r += [line()]
    r += heading("THE PACKAGE", 1)
    r += [line("This release holds two programs that are built from one source tree and", 3)]
    r += [line("shipped together. They share no code and never talk to each other.", 3)]
    r += [line()]
    r += [line("{F}\u0010 lumette{7}, the lightbar menu. The BBS host runs it as a plug-in (a PEX)", 3)]
    r += [line("when a caller takes a menu entry. It shows the menu's ANSI screen, draws", 5)]
    r += [line("the menu items over it and lets the caller move a highlight bar with the", 5)]
    r += [line("cursor keys, the keypad digits, Tab and hotkeys. Enter hands the chosen", 5)]
    r += [line("item's hotkey back to the host, which acts on it as if it were typed.", 5)]
    r += [line()]
    r += [line("{F}\u0010 kestraline{7}, this release viewer. It shows these notes on a VGA in", 3)]
    r += [line("80-column colour text, scrolls them smoothly a row or a page at a time,", 5)]
    r += [line("plays its own tune on an AdLib and bows out with an end screen.", 5)]
    r += [line()]
    r += heading("WHAT'S NEW IN v1.1", 2)
    r += [bullet("{B}Dead mode{7}: terminals that send cursor keys as bare letters or scan")]
    r += [line("codes (A/B/C/D, H/P/M/K) now steer the bar. Set {A}dead=1{7}.", 6)]
    r += [bullet("{B}Hand-off keys{7}: keys listed in {A}fkeys{7} go straight to the host.")]
    r += [bullet("{B}Exit effects{7}: fade the items out on Enter and wipe or scroll the")]
    r += [line("screen away ({A}fadeout{7}, {A}away{7}, {A}aftercol{7}).", 6)]
    r += [bullet("{B}Attract cycle{7}: colour fades over the items, an information line")]
    r += [line("with a running glint, and up to five extra PEXes between rounds.", 6)]
    r += [bullet("{B}Separate pacing{7} for local and remote callers ({A}l_delay{7}, {A}o_delay{7}).")]
    r += [bullet("{B}Up to 99 items{7} per menu, each with its own fade-in colour run.")]
    r += [bullet("{B}kestraline{7}: split-screen status bar, music activity bar, a new")]
    r += [line("typeface and a new two-minute tune.", 6)]
    r += [line()]
    r += heading("INSTALLING THE LIGHTBAR MENU", 3)
    r += [line("{3}1.{7} Copy {E}LUMETTE.PEX{7} into the PEX directory of the BBS host.", 3)]
    r += [line("{3}2.{7} Write a menu definition file for each host menu that is to get a", 3)]
    r += [line("lightbar, e.g. {E}MENUS\\MAIN.LBM{7} (see the example and the key table).", 6)]
    r += [line("{3}3.{7} In the host's menu editor, give that menu an entry that runs the", 3)]
    r += [line("plug-in in place of the screen the menu used to show:", 6)]
    r += [line()]
    r += [line("{8}function  {A}60{8} (run a PEX)      {8}data  {A}LUMETTE MENUS\\MAIN.LBM", 9)]
    r += [line()]
    r += [line("The plug-in shows the screen itself, draws the items and leaves the", 6)]
    r += [line("chosen hotkey for the host's own menu keys. Test it from the console.", 6)]
    r += [line()]
    r += [line("{F}An example menu definition, MENUS\\MAIN.LBM:", 3)]
    r += [line()]
    example = [
        "{8}; the screen behind the items, shown with host menu function 5",
        "{A}ansi=MAIN",
        "{A}items=4",
        "{A}x_1=30   y_1=8    k_1=M   t_1= Message areas  ",
        "{A}x_2=30   y_2=10   k_2=F   t_2= File areas     ",
        "{A}x_3=30   y_3=12   k_3=D   t_3= Door games     ",
        "{A}x_4=30   y_4=14   k_4=G   t_4= Goodbye        ",
        "{A}tagcolor=15   tagback=1   normcolor=7   normback=0",
        "{8}; items fade in through dark grey and grey to white",
        "{A}inf=3   inf_1=8   inf_2=7   inf_3=15   infdelay=40",
        "{8}; attract colours and the information line on row 23",
        "{A}fade=3   fade_1=9   fade_2=11   fade_3=15",
        "{A}rolly=23   rolline=Welcome aboard - press a hotkey or use the arrows!",
        "{A}l_delay=3000   o_delay=800   fkeys=!   fadeout=1   away=1",
    ]
    r += [line(e, 5) for e in example]
    r += [line()]
    r += [line("{8}In the file each key stands on a line of its own; absent keys read 0.", 5)]
    r += [line()]
    r += heading("MENU DEFINITION KEYS", 4)
    keys = [
        ("ansi", "text", "screen file shown behind the items"),
        ("pex", "text", "PEX (and arguments) run once after the screen"),
        ("inf", "0..99", "number of fade-in colours; 0: draw at once"),
        ("inf_N", "colour", "fade-in colours, in the order shown"),
        ("fadeout", "1 / 0", "1: items fade out backwards on Enter"),
        ("aftercol", "colour", "colour of the final screen clear"),
        ("rolly", "row", "screen row of the information line"),
        ("rolline", "text", "text of the information line (78 chars)"),
        ("infdelay", "number", "pause after each fade and away step"),
        ("away", "0..3", "exit: 1 wipe down, 2 scroll off, 3 wipe up"),
        ("tagcolor", "colour", "highlight colour; 0: fade-highlight mode"),
        ("tagback", "colour", "background of the highlighted item"),
        ("normcolor", "colour", "colour of the other items"),
        ("normback", "colour", "background of the other items and fades"),
        ("items", "0..99", "number of items"),
        ("dead", "1 / 0", "1: bare letters steer the bar (dead mode)"),
        ("fade", "0..99", "number of attract colours; 0: no attract"),
        ("fkeys", "text", "keys handed straight to the host"),
        ("l_delay", "number", "passes between attract steps, local call"),
        ("o_delay", "number", "passes between attract steps, remote call"),
        ("pex_N", "text", "PEXes 1..5, all run at each attract wrap"),
        ("fade_N", "colour", "attract colours, in the order shown"),
        ("x_N, y_N", "col, row", "position of item N (1..79, 1..24)"),
        ("k_N", "char", "hotkey of item N: the host menu key"),
        ("t_N", "text", "text drawn for item N"),
    ]
    r += table([("key", 10), ("value", 8), ("meaning", 47)], keys)
    r += [line("{8}N counts from 1. Colours: 0..15 foreground, 0..7 background.", 5)]
    r += [line()]
    r += heading("THE VIEWER'S KEYS", 5)
    vkeys = [
        ("Up / Down", "one row up or down"),
        ("PgUp / PgDn", "a page (24 rows) up or down"),
        ("Home / End", "to the first or the last page"),
        ("Esc", "leave, with the end screen"),
    ]
    for k, m in vkeys:
        r += [line("{E}%-12s{3}\u00b7\u00b7 {7}%s" % (k, m), 5)]
    r += [line("{8}Hold a key to keep moving. {E}kestraline /#{8} shows the player's credits.", 5)]
    r += [line()]
    r += heading("REQUIREMENTS", 6)
    r += [bullet("{F}lumette{7}: the BBS host ({E}pexhost{7}) or another with PEX support;")]
    r += [line("callers with ANSI terminals.", 6)]
    r += [bullet("{F}kestraline{7}: an IBM PC compatible with a VGA, DOS, and optionally")]
    r += [line("an AdLib or compatible FM card at port 388h for the music.", 6)]
    r += [line()]
    r += heading("CREDITS", 7)
    credits = [
        ("code, menu plug-in", "Tobias Wrenfield"),
        ("code, viewer and effects", "Ilka Marsh"),
        ("music", "Desmond Arle"),
        ("ANSI art and typeface", "Noor Vellacott"),
        ("testing on real boards", "Pia Sandqvist, Rune Halloway"),
    ]
    for role, who in credits:
        r += [line("{3}%-27s{8}\u00b7\u00b7\u00b7 {F}%s" % (role, who), 5)]
    return r


def footer():
    text = parse("{8}\u2500\u2500{9}\u2500\u2500{B}\u2500\u2500 {F}a lanternfish release {B}\u2500\u2500{9}\u2500\u2500{8}\u2500\u2500 {3}2026 {8}\u2500\u2500")
    pad = (WIDTH - len(text)) // 2
    return [[(" ", TEXT)] * pad + text]


def encode(rows):
    out = bytearray(b"\x1b[0m")
    for n, cells in enumerate(rows):
        last = max((i for i, (ch, _) in enumerate(cells) if ch != " "), default=-1)
        if last >= WIDTH:
            raise SystemExit("row %d is too wide" % n)
        current = None
        i = 0
        while i <= last:
            ch, colour = cells[i]
            if ch == " ":
                j = i
                while j <= last and cells[j][0] == " ":
                    j += 1
                out += b"\x1b[%dC" % (j - i) if j - i > 3 else b" " * (j - i)
                i = j
                continue
            if colour != current:
                out += b"\x1b[0;%s%dm" % (b"1;" if colour >= 8 else b"", 30 + PC_TO_ANSI[colour & 7])
                current = colour
            out += ch.encode("cp437")
            i += 1
        if n + 1 < len(rows):
            out += b"\x1b[0m\r\n"
    out += b"\x1b[0m"
    return bytes(out)


def sauce(size, rows):
    def field(text, n):
        return text.encode("cp437").ljust(n, b" ")
    record = b"SAUCE00" + field("kestraline v1.1 release notes", 35) + field("Noor Vellacott", 20)
    record += field("lanternfish", 20) + b"20261222" + size.to_bytes(4, "little")
    record += bytes([1, 1]) + (80).to_bytes(2, "little") + rows.to_bytes(2, "little") + bytes(4)
    record += bytes([0, 0b0100]) + "IBM VGA".encode().ljust(22, b"\0")
    assert len(record) == 128
    return b"\x1a" + record


def main():
    rows = content()
    filler = ROWS - 1 - len(rows)
    if filler < 1:
        raise SystemExit("content has %d rows, %d fit" % (len(rows), ROWS - 2))
    rows += [line()] * filler + footer()
    data = encode(rows)
    with open(sys.argv[1], "wb") as f:
        f.write(data + sauce(len(data), ROWS))
    print("rows of content:", ROWS - 1 - filler, "filler:", filler)


if __name__ == "__main__":
    main()
