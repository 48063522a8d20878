#!/usr/bin/env python3
"""release_screen: reads release_screen.ans, checks the image's rules, writes the constant.

The image is its rows of 80 cells followed by the terminator (character 0,
attribute 0), which copy_release_screen stops at.
usage: build_release_screen.py release_screen.ans OUT.cpp OUT.bin
"""
import ansi
import assetlib
import box_lines

ROWS = 133                       # the shipped image
MAX_ROWS = 203                   # row 0, the image and the terminator fit in 32,768 bytes
TERMINATOR = bytes((0, 0))
ROW_BYTES = ansi.COLUMNS * 2
TEXT_BUFFER_BYTES = 32768
MIN_FOREGROUNDS = 3              # several foreground colours
# The viewer turns colour register 1 into the status bar's dark violet, in
# which anything drawn here would hardly show.
STATUS_VIOLET = 1
# Words the release information must mention, by topic.
TOPICS = (
    (b"lumette", "the menu plug-in"),
    (b"kestraline", "the viewer"),
    (b"v1.1", "the version"),
    (b"WHAT'S NEW", "what is new"),
    (b"INSTALLING", "installing the lightbar menu"),
    (b"MENU DEFINITION KEYS", "the key reference"),
    (b"VIEWER'S KEYS", "the viewer's keys"),
    (b"REQUIREMENTS", "requirements"),
    (b"CREDITS", "credits"),
)
# Every key of the menu definition file appears in the reference table.
MENU_KEYS = (b"ansi", b"pex", b"inf", b"inf_N", b"fadeout", b"aftercol", b"rolly", b"rolline", b"infdelay",
             b"away", b"tagcolor", b"tagback", b"normcolor", b"normback", b"items", b"dead", b"fade", b"fkeys",
             b"l_delay", b"o_delay", b"pex_N", b"fade_N", b"x_N", b"y_N", b"k_N", b"t_N")
FRAME_CHARACTERS = set(box_lines.ARMS)


def check_cells(source, image):
    """The rules of the cell sequence itself; image is the rows without the terminator."""
    cells = len(image) // 2
    rows = (cells + ansi.COLUMNS - 1) // ansi.COLUMNS
    if rows > MAX_ROWS:
        assetlib.fail(source, "at most 203 rows", "row %d" % MAX_ROWS,
                      "%d rows would run past the %d-byte text buffer" % (rows, TEXT_BUFFER_BYTES))
    for i in range(cells):
        ch, attr = image[2 * i], image[2 * i + 1]
        where = "row %d, column %d" % (i // ansi.COLUMNS, i % ansi.COLUMNS)
        if attr == 0:
            assetlib.fail(source, "never an attribute 0", where, "character 0x%02X has attribute 0" % ch)
        if attr >= 0x10:
            assetlib.fail(source, "foreground colours on black", where, "attribute 0x%02X has a background" % attr)
        if attr == STATUS_VIOLET and ch not in ansi.BLANK_CHARACTERS:
            assetlib.fail(source, "nothing in colour 1, the status bar's violet", where,
                          "character 0x%02X is drawn in colour 1" % ch)


def check_content(source, art):
    if art.rows != ROWS:
        assetlib.fail(source, "exactly 133 rows", "row %d" % (art.rows - 1), "the image has %d rows" % art.rows)
    for (r, c) in art.cells:
        if c >= ansi.COLUMNS:
            assetlib.fail(source, "rows of 80 cells", "row %d, column %d" % (r, c), "beyond column 79")
    text = b"\n".join(bytes(ch or 32 for ch, _ in art.row_cells(r)) for r in range(art.rows))
    for word, topic in TOPICS:
        if word not in text:
            assetlib.fail(source, "release information", "whole image", "%s (%r) is missing" % (topic, word.decode()))
    for key in MENU_KEYS:
        if key not in text:
            assetlib.fail(source, "reference table of the menu definition keys", "whole image",
                          "key %r is missing" % key.decode())
    if not any(ch in FRAME_CHARACTERS for ch, _ in art.cells.values()):
        assetlib.fail(source, "headings in frames of line-drawing characters", "whole image", "no frame")
    box_lines.check_joins(source, lambda r, c: art.cell(r, c)[0], art.rows, ansi.COLUMNS)
    drawn = [c for c in range(ansi.COLUMNS) if art.cell(0, c)[0] not in ansi.BLANK_CHARACTERS]
    if drawn:
        assetlib.fail(source, "a blank row above the logo", "row 0, column %d" % drawn[0], "row 0 is drawn on")
    colours = {attr & 0x0F for ch, attr in art.cells.values() if ch not in ansi.BLANK_CHARACTERS}
    if len(colours) < MIN_FOREGROUNDS:
        assetlib.fail(source, "several foreground colours", "whole image", "only %d colours" % len(colours))
    blank = [cell for r in range(art.rows) for cell in art.row_cells(r) if cell[0] in ansi.BLANK_CHARACTERS]
    stored = sum(1 for cell in blank if cell == ansi.BLANK_CELL)
    if stored * 2 <= len(blank):
        assetlib.fail(source, "most blank space is character 0 with attribute 7", "whole image",
                      "%d of %d blank cells" % (stored, len(blank)))


def main(args):
    source, out_cpp, out_bin = args
    art = ansi.read(source)
    ansi.blank_on_black_to_stored_blank(art)
    image = art.image(art.rows)
    check_cells(source, image)
    check_content(source, art)
    assetlib.write_constant(out_cpp, out_bin, "release_screen", "RELEASE_SCREEN_BYTES", image + TERMINATOR,
                            "release_screen.ans", far=True)


if __name__ == "__main__":
    assetlib.run(main)
