#!/usr/bin/env python3
"""Each asset build step refuses a source that breaks one of its rules, naming rule and place.

Every case takes a shipped source, changes it in one way and runs the build
step on it; the step must fail with a message holding the rule and the place.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
TOOLS = os.path.join(ASSETS, "tools")


def replace(old, new):
    def change(data):
        assert old in data, old
        return data.replace(old, new, 1)
    return change


def prepend(extra):
    return lambda data: data[:4] + extra + data[4:] if data.startswith(b"\x1b[0m") else extra + data


def before_sub(extra):
    """Art edit: extra drawn after the image, before the SUB that ends it."""
    def change(data):
        body, sauce = data.split(b"\x1a", 1)
        return body + extra + b"\x1a" + sauce
    return change


def cut_last_line(data):
    body = data.split(b"\x1a")[0]
    return body[:body.rindex(b"\r\n")]


def in_every_row(column, cell):
    """Score edit: the given channel column of every pattern row becomes `cell`."""
    def change(data):
        out = []
        for line in data.decode().split("\n"):
            if re.match(r"  \d\d \|", line):
                parts = line.split("|")
                parts[column] = cell
                line = "|".join(parts)
            out.append(line)
        return "\n".join(out).encode()
    return change


def glyph_line(code, line, row):
    def change(data):
        text = data.decode()
        head = "glyph 0x%02X" % code
        start = text.index(head)
        lines = text[start:].split("\n")
        lines[1 + line] = row
        return (text[:start] + "\n".join(lines)).encode()
    return change


def drop_glyph(code):
    def change(data):
        text = data.decode()
        start = text.index("glyph 0x%02X" % code)
        end = text.index("\nglyph", start)
        return (text[:start] + text[end + 1:]).encode()
    return change


def all_speeds_to_2(data):
    return re.sub(rb"(\|[^|]*) F0 ", rb"\1 F1 ", data)


# (build step, source, change, words the message must hold)
CASES = [
    ("build_release_screen.py", "release_screen.ans", lambda d: d, None),
    ("build_release_screen.py", "release_screen.ans", cut_last_line, ["exactly 133 rows", "has 131 rows"]),
    ("build_release_screen.py", "release_screen.ans", prepend(b"\x1b[0;30mX"),
     ["never an attribute 0", "row 0, column 0"]),
    ("build_release_screen.py", "release_screen.ans", prepend(b"\x1b[0;37;44mX"),
     ["foreground colours on black", "row 0, column 0"]),
    ("build_release_screen.py", "release_screen.ans", lambda d: d.split(b"\x1a")[0] + b"\r\nx" * 71,
     ["at most 203 rows", "row 203"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[11;76H\x1b[0;34m\xb0"),
     ["nothing in colour 1, the status bar's violet", "row 10, column 75"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[1;9H\x1b[0;1;30m\xdc"),
     ["a blank row above the logo", "row 0, column 8"]),
    ("build_release_screen.py", "release_screen.ans", prepend(b"\x1b[2K"), ["ANSI sequences in use", "byte 4"]),
    ("build_release_screen.py", "release_screen.ans", prepend(b"\x09"), ["ANSI sequences in use", "0x09"]),
    ("build_release_screen.py", "release_screen.ans", replace(b"CREDITS", b"THANKS!"),
     ["release information", "CREDITS"]),
    ("build_release_screen.py", "release_screen.ans", lambda d: d.replace(b"tagback", b"tagbakk"),
     ["reference table of the menu definition keys", "tagback"]),
    # Line-drawing characters join: an arm meets a line of its kind coming back.
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[11;78H\x1b[0;1;34m\xb3 "),
     ["line-drawing characters join", "row 9, column 78", "downward line of \u2510 (0xBF) meets a blank cell"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[10;7H\x1b[0;1;34m\xc4"),
     ["line-drawing characters join", "row 10, column 6", "upward line of \u2502 (0xB3) meets no line of \u2500"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[12;7H\x1b[0;1;34m\xc4"),
     ["line-drawing characters join", "row 10, column 6", "downward line of \u2502"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[10;20H\x1b[0;1;34m\xcd"),
     ["line-drawing characters join", "row 9, column 18", "rightward line of \u2500 (0xC4) meets a double line"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[15;80H\x1b[0;1;34m\xb3"),
     ["line-drawing characters join", "row 14, column 79", "upward line of \u2502 (0xB3) meets a blank cell"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[13;40H\x1b[0;1;34m\xc4\xb3"),
     ["line-drawing characters join", "row 12, column 39", "rightward line of \u2500 (0xC4) meets no line"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[1;1H\x1b[0;1;34m\xc0"),
     ["line-drawing characters join", "row 0, column 0", "meets the edge of the image"]),
    ("build_release_screen.py", "release_screen.ans", before_sub(b"\x1b[13;40H\x1b[0;1;34m\xc4\xc4 \xcd"),
     None),   # a rule in running text may end in a blank cell
    ("build_status_bar.py", "status_bar.ans", lambda d: d, None),
    ("build_status_bar.py", "status_bar.ans", replace(b"EXiTS", b"EXITS"), ["status bar layout", "column 57"]),
    ("build_status_bar.py", "status_bar.ans", replace(b"\x1e", b"^"), ["status bar layout", "column 37"]),
    ("build_status_bar.py", "status_bar.ans", lambda d: d + b"\r\n ", ["one row of 80 cells"]),
    ("build_end_screen.py", "end_screen.ans", lambda d: d, None),
    ("build_end_screen.py", "end_screen.ans", lambda d: d + b"\x1b[9;5HX",
     ["blank rows with attribute 7", "row 8, column 4"]),
    ("build_end_screen.py", "end_screen.ans", lambda d: d + b"\x1b[3;2HA",
     ["logo of shade and block characters", "row 2, column 1"]),
    ("build_end_screen.py", "end_screen.ans", lambda d: d + b"\x1b[4;2H\x1b[0;5;33m\xdb",
     ["background colours 0 to 7", "would blink"]),
    ("build_end_screen.py", "end_screen.ans", replace(b"KESTRALINE v1.1", b"    KESTRALINE v1.1"),
     ["centred credit line", "row 7"]),
    ("build_end_screen.py", "end_screen.ans", replace(b"2026", b"1999"), ["credit line names", "2026"]),
    ("build_end_screen.py", "end_screen.ans", lambda d: d + b"\r\n\r\n", ["12 rows", "row 12"]),
    ("build_font.py", "viewer_font.txt", lambda d: d, None),
    ("build_font.py", "viewer_font.txt", glyph_line(0x20, 3, "...#...."),
     ["glyphs 0, 32 and 255 are empty", "glyph 0x20"]),
    ("build_font.py", "viewer_font.txt", glyph_line(0xFA, 8, "...##..."),
     ["activity-bar and indicator glyphs", "glyph 0xFA"]),
    ("build_font.py", "viewer_font.txt", glyph_line(0x1E, 3, "........"),
     ["activity-bar and indicator glyphs", "glyph 0x1E"]),
    ("build_font.py", "viewer_font.txt", glyph_line(0x41, 4, "..#x#..."), ["8x16 glyphs", "glyph 0x41 scan line 4"]),
    ("build_font.py", "viewer_font.txt", drop_glyph(0x7A), ["256 glyphs", "glyph 0x7A"]),
    ("build_font.py", "viewer_font.txt",
     lambda d: re.sub(rb"(glyph 0x42  B\n)(?:.*\n){16}", lambda m: m.group(1) + b"........\n" * 16, d),
     ["whole code page 437 repertoire", "glyph 0x42"]),
    ("build_hsc.py", "kestraline.score", lambda d: d, None),
    ("build_hsc.py", "kestraline.score", lambda d: re.sub(rb"order ((?:\d+ ){27})\d+", rb"order \1", d).replace(
        b"order 0 1 2 3 2 3 4 5 6 7 8 9 8 11 10 1 2 3 4 5 6 7 8 9 8 9 2 ", b"order 0 1 2 3 2 3 4 5 6 7 8 9 8 11 10 1 2 3 4 5 6 7 8 9 8 9 2"),
     ["28 order positions"]),
    ("build_hsc.py", "kestraline.score", replace(b"order 0 1", b"order 12 1"), ["order over 12 patterns", "position 0"]),
    ("build_hsc.py", "kestraline.score", lambda d: re.sub(rb"\n  17 \|[^\n]*", b"", d, count=1),
     ["64 rows a pattern", "pattern 0"]),
    ("build_hsc.py", "kestraline.score", lambda d: re.sub(rb"(pattern 3 [^\n]*\n[^\n]*\n  00 \|[^\n]*) F0 ", rb"\1 .. ", d),
     ["tempo set by the module", "pattern 3 row 00"]),
    ("build_hsc.py", "kestraline.score", replace(b"A-4 ..", b"H-4 .."), ["notes", "cannot read note"]),
    ("build_hsc.py", "kestraline.score", replace(b"E0=01", b"E0=04"), ["OPL2 register values", "E0=04"]),
    ("build_hsc.py", "kestraline.score", all_speeds_to_2, ["about two minutes", "lasts"]),
    ("build_hsc.py", "kestraline.score", in_every_row(7, " --- .. "), ["music over all nine channels", "channel 7"]),
    ("build_hsc.py", "kestraline.score", lambda d: d.replace(b"  00 | off ..", b"  00 | --- .."),
     ["no hanging notes", "channel 1, order position 27"]),
]


class BrokenSources(unittest.TestCase):
    def test_each_broken_rule_is_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            for n, (tool, source, change, words) in enumerate(CASES):
                with self.subTest(case=n, tool=tool, words=words):
                    with open(os.path.join(ASSETS, source), "rb") as f:
                        data = change(f.read())
                    path = os.path.join(tmp, "case%d_%s" % (n, source))
                    with open(path, "wb") as f:
                        f.write(data)
                    run = subprocess.run([sys.executable, os.path.join(TOOLS, tool), path,
                                          os.path.join(tmp, "out.cpp"), os.path.join(tmp, "out.bin")],
                                         capture_output=True, text=True)
                    if words is None:
                        self.assertEqual(run.returncode, 0, run.stderr)
                        continue
                    self.assertEqual(run.returncode, 1, "accepted; stderr: %s" % run.stderr)
                    for word in words:
                        self.assertIn(word, run.stderr)


if __name__ == "__main__":
    unittest.main()
