#!/usr/bin/env python3
"""kestraline pack, run as a user runs it:
- our own five assets packed give KESTRAL.EXE byte for byte (given, and by default);
- the largest release (BIGREL.EXE, made by the build) has the sizes its parts add up to;
- a table of bad inputs: each prints its one line FILE:ROW:COL: error|warning: ...,
  ends with its exit status, and with an error writes nothing.

usage: pack_test.py KESTRALINE KESTRAL.EXE ASSET_BUILD_DIR ASSET_SOURCE_DIR BIGREL.EXE
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

KESTRALINE = KESTRAL = BUILT = SOURCES = BIG = None
RUN_TIMEOUT_S = 60
HEADER_BYTES = 32
BIG_SCREEN_BYTES = 203 * 160 + 2
BIG_MODULE_BYTES = 1587 + 50 * 1152


def cells(rows, character=ord("x"), attribute=0x07):
    return bytes((character, attribute)) * (80 * rows)


def with_cell(image, row, column, cell):
    i = 2 * (80 * (row - 1) + column - 1)
    return image[:i] + bytes(cell) + image[i + 2:]


def sauce(width=80, ice=False, font=b"IBM VGA", title=b"t"):
    return b"\x1a" + struct.pack("<5s2s35s20s20s8sIBBHHHHBB22s", b"SAUCE", b"00", title, b"a", b"g", b"20270101",
                                 0, 1, 1, width, 25, 0, 0, 0, 1 if ice else 0, font)


def ans_rows(rows):
    return b"".join(b"row %d\r\n" % r for r in range(rows))


def module(patterns=2, order=None):
    order = order if order is not None else bytes(range(patterns)) + b"\xff" * (51 - patterns)
    return bytes(1536) + bytes(order) + bytes(1152 * patterns)


def our_font():
    with open(os.path.join(BUILT, "viewer_font.bin"), "rb") as f:
        return bytearray(f.read())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def psf2(width=8, height=16, glyphs=256, change=None):
    font = our_font()
    if change:
        code, glyph = change
        font[16 * code:16 * code + 16] = glyph
    body = bytes(font[:glyphs * 16]) if height == 16 else bytes(glyphs * height)
    return struct.pack("<4s7I", b"\x72\xb5\x4a\x86", 0, 32, 0, glyphs, height * ((width + 7) // 8), height,
                       width) + body


def psf1(change=None):
    font = our_font()
    if change:
        code, glyph = change
        font[16 * code:16 * code + 16] = glyph
    return b"\x36\x04\x00\x10" + bytes(font)


GOOD = {"S.ans": ans_rows(30), "M.hsc": module()}
DOT = bytes(16)[:8] + b"\x18" + bytes(7)          # the small dot one scan line low
# (name, files over GOOD, options, exit status, the line expected on stderr: prefix and part)
def cases():
    return [
        ("terminator rule", {"S.bin": with_cell(with_cell(cells(30), 3, 5, (0x41, 0)), 3, 6, (0, 7))},
         ["--screen", "S.bin"], 1, "S.bin:3:5: error: a cell of attribute 0 followed by a character 0"),
        ("one row more than fits", {"S.ans": ans_rows(204)}, [], 1,
         "S.ans:204:1: error: the screen has 204 rows; the viewer's text buffer holds at most 203"),
        ("short screen padded", {"S.ans": ans_rows(10)}, [], 0,
         "S.ans:10:1: warning: the screen has 10 rows, fewer than the 24 of the view: padded"),
        ("bin of part rows", {"S.bin": cells(30)[:-6]}, ["--screen", "S.bin"], 1,
         "S.bin:30:78: error: 4794 bytes is no whole number of 160-byte rows"),
        ("iCE background blinks", {"S.ans": b"ab\x1b[5;44mc\x1b[0m\r\n" + ans_rows(30) + sauce(ice=True)}, [], 1,
         "S.ans:1:3: error: background 9 (1 cells) is a bright background in the editor (iCE"),
        ("bright background by SGR 104", {"S.ans": b"\r\nab\x1b[104mc\r\n" + ans_rows(30)}, [], 1,
         "S.ans:2:3: error: background 9"),
        ("blink, nothing said", {"S.ans": b"\x1b[5;32mX\x1b[0m\r\n" + ans_rows(30)}, [], 0,
         "S.ans:1:1: warning: attribute 0x82 (1 cells) blinks in the viewer"),
        ("sequence not handled", {"S.ans": b"\r\n\r\nab\x1b[2K" + ans_rows(30)}, [], 1,
         "S.ans:3:3: error: sequence ESC[2K is not handled"),
        ("cursor moved far down", {"S.ans": b"\x1b[99999999B"}, [], 1,
         "S.ans:99999999:1: error: the art reaches row 99999999, past any screen of the viewer"),
        ("SAUCE title with control characters", {"S.ans": ans_rows(30) + sauce(title=b"\x1b[2Jgone")}, [], 0,
         "S.ans:0:0: note: SAUCE: '?[2Jgone' by 'a'"),
        ("SAUCE wider than 80", {"S.ans": ans_rows(30) + sauce(width=132)}, [], 1,
         "S.ans:0:0: error: drawn 132 columns wide, the viewer shows 80"),
        ("SAUCE font", {"S.ans": ans_rows(30) + sauce(font=b"Amiga Topaz 1")}, [], 0,
         "S.ans:0:0: warning: drawn for the font 'Amiga Topaz 1'"),
        ("lines that do not join", {"S.ans": b"\r\n  \xc4\xc4\xbf\r\n" + ans_rows(30)}, [], 0,
         "S.ans:2:5: warning: line-drawing characters do not join: the downward line of"),
        ("end screen too tall", {"E.ans": ans_rows(13)}, ["--end", "E.ans"], 1,
         "E.ans:13:1: error: the end screen has 13 rows, the viewer shows 12"),
        ("end screen's row below the credit line", {"E.ans": b"\r\n" * 8 + b"   C:\\>"}, ["--end", "E.ans"], 1,
         "E.ans:9:4: error: row 9 must stay blank"),
        ("status bar of two rows", {"B.ans": b"a\r\nb"}, ["--status", "B.ans"], 1,
         "B.ans:2:1: error: the status bar is one row of 80 cells; this has 2 rows"),
        ("status bar under the activity bar", {"B.ans": b"\x1b[0;36;44m   MY BAR"}, ["--status", "B.ans"], 0,
         "B.ans:1:4: warning: columns 2-10 and 71-79 are the music activity bar's"),
        ("status bar's up indicator", {"B.ans": b"\x1b[37C\x1b[0;37;40m\x1e"}, ["--status", "B.ans"], 0,
         "B.ans:1:38: warning: column 38 is a scroll indicator"),
        ("font of no known form", {"F.bin": bytes(4000)}, ["--font", "F.bin"], 1,
         "F.bin:0:0: error: 4000 bytes is neither a raw 8x16 font (4,096 bytes) nor a PSF"),
        ("PSF2 of 8x14", {"F.psf": psf2(height=14)}, ["--font", "F.psf"], 1,
         "F.psf:0:24: error: a PSF2 font of 8x14 glyphs; the viewer needs 8x16"),
        ("PSF2 of 255 glyphs", {"F.psf": psf2(glyphs=255)}, ["--font", "F.psf"], 1,
         "F.psf:0:16: error: a PSF2 font of 255 glyphs; the viewer needs 256"),
        ("PSF1 with the activity bar's dot moved", {"F.psf": psf1(change=(0xFA, DOT))}, ["--font", "F.psf"], 0,
         "F.psf:0:4000: warning: glyph 0xFA (small dot) fills scan lines (8, 8) and columns (3, 4)"),
        ("PSF2 with glyph 0 drawn", {"F.psf": psf2(change=(0, b"\xff" * 16))}, ["--font", "F.psf"], 0,
         "F.psf:0:0: warning: glyph 0x00 is not empty"),
        ("module of part of a pattern", {"M.hsc": module()[:-100]}, [], 1,
         "M.hsc:0:3791: error: 3791 bytes is not 1,587 + 1,152 x patterns"),
        ("module of 51 patterns", {"M.hsc": module(patterns=50) + bytes(1152)}, [], 1,
         "M.hsc:0:59187: error: larger than 59187 bytes"),
        ("order names a pattern not there", {"M.hsc": module(order=b"\x00\x05" + b"\xff" * 49)}, [], 1,
         "M.hsc:0:1537: error: order position 1 plays pattern 5, but the module has patterns 0 to 1"),
        ("order jumps past its patterns", {"M.hsc": module(order=b"\x00\x01\x85" + b"\xff" * 48)}, [], 1,
         "M.hsc:0:1538: error: order position 2 jumps to position 5"),
        ("order of nothing", {"M.hsc": module(order=b"\xff" * 51)}, [], 1,
         "M.hsc:0:1536: error: order position 0 holds no pattern"),
        ("file not there", {}, ["--music", "NONE.hsc"], 1, "NONE.hsc:0:0: error: cannot be read (No such file"),
        ("template no viewer", {"T.EXE": b"MZ" + bytes(100)}, ["--template", "T.EXE"], 1,
         "T.EXE:0:0: error: the template is no kestraline viewer"),
        ("output over the template", {"T.EXE": None}, ["--template", "T.EXE", "-o", "T.EXE"], 1,
         "T.EXE:0:0: error: the output would overwrite the template"),
        ("option missing", {}, ["--music"], 2, "kestraline pack: argument --music: expected one argument"),
    ]


def pack(folder, options):
    return subprocess.run([KESTRALINE, "pack"] + options, cwd=folder, capture_output=True, text=True,
                          timeout=RUN_TIMEOUT_S)


class Pack(unittest.TestCase):
    def test_our_own_assets_give_kestral_exe_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as work:
            given = ["--font", os.path.join(BUILT, "viewer_font.bin"), "--end",
                     os.path.join(SOURCES, "end_screen.ans"), "--status", os.path.join(SOURCES, "status_bar.ans")]
            for extra in (given, []):
                out = os.path.join(work, "OURS.EXE")
                run = pack(work, ["--screen", os.path.join(SOURCES, "release_screen.ans"), "--music",
                                  os.path.join(BUILT, "kestraline.hsc"), "-o", out] + extra)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertNotIn("warning", run.stderr)
                self.assertTrue(read(out) == read(KESTRAL), "differs from KESTRAL.EXE with %s" % extra)

    def test_the_largest_release_is_its_parts(self):
        big, ours = read(BIG), read(KESTRAL)
        code = struct.unpack_from("<H", ours, 14)[0] * 16
        self.assertEqual(big[:2], b"MZ")
        self.assertEqual(big[HEADER_BYTES:HEADER_BYTES + code], ours[HEADER_BYTES:HEADER_BYTES + code],
                         "the code byte for byte")
        screen_start = len(ours) - 15411 - (21282 + 14)
        padded = BIG_SCREEN_BYTES + (-BIG_SCREEN_BYTES % 16)
        self.assertEqual(len(big), screen_start + padded + BIG_MODULE_BYTES)
        self.assertEqual(big[screen_start + BIG_SCREEN_BYTES - 2:screen_start + BIG_SCREEN_BYTES], b"\0\0")
        last, pages = struct.unpack_from("<HH", big, 2)
        self.assertEqual(pages * 512 - (512 - last if last else 0), len(big))

    def test_each_bad_input_gives_its_line_and_exit_status(self):
        for name, files, options, status, line in cases():
            with self.subTest(case=name), tempfile.TemporaryDirectory() as work:
                for file, data in dict(GOOD, **files).items():
                    with open(os.path.join(work, file), "wb") as f:
                        f.write(data if data is not None else read(KESTRAL))
                given = ["--screen", "S.ans", "--music", "M.hsc", "-o", "OUT.EXE"]
                run = pack(work, given + options)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertTrue(any(l.startswith(line) for l in run.stderr.splitlines()),
                                "no line %r in:\n%s" % (line, run.stderr))
                written = os.path.exists(os.path.join(work, "OUT.EXE"))
                self.assertEqual(written, status == 0, "written with status %d" % status)


if __name__ == "__main__":
    KESTRALINE, KESTRAL, BUILT, SOURCES, BIG = sys.argv[1:6]
    unittest.main(argv=sys.argv[:1])
