"""The three screens a packed viewer shows, read as artists save them, and
the rules the viewer sets them.

An .ans file is read by the asset build's ANSI reader (viewer/assets/tools/
ansi.py: code page 437, cursor moves, colours, blink and iCE), with its
SAUCE record shown; a .bin file is raw cells, 160 bytes a row. Blank space
on black in an .ans is stored as the viewer's own screen stores it
(character 0, attribute 7)."""
import ansi
import assetlib
import box_lines
import sauce

COLUMNS = ansi.COLUMNS
ROW_BYTES = COLUMNS * 2
BLINK = 0x80                     # attribute bit 7: blinks in the viewer (VGA mode 3 as the BIOS sets it)
RELEASE_MAX_ROWS = 203           # row 0, the image and its terminator fill the 32,768-byte text buffer
VIEW_ROWS = 24                   # rows above the status bar
END_ROWS = 12
END_CURSOR_ROW = 8               # from 0: the cursor stands here after exit, below the credit line
STATUS_ACTIVITY_COLUMNS = list(range(1, 10)) + list(range(70, 79))    # from 0: the activity bar
STATUS_INDICATOR_COLUMNS = (37, 39)                                     # scroll up and down indicators
STATUS_ESC_COLUMNS = (50, 51, 52)                                       # lit at exit
INDICATOR_ATTRIBUTES = (0x13, 0x1B)                                     # off and lit
MAX_JOIN_WARNINGS = 10           # then one line for the rest
MAX_ART_ROWS = 1000             # cursor moves past this are no screen of the viewer's
SAUCE_FONTS_OF_VGA = ("", "IBM VGA", "IBM VGA 437", "IBM VGA50", "IBM VGA50 437")


class Screen:
    def __init__(self, path, image, ice):
        self.path = path
        self.image = bytearray(image)        # cells, character then attribute
        self.ice = ice                       # True: bright backgrounds meant, False: blink, None: not said

    @property
    def rows(self):
        return (len(self.image) // 2 + COLUMNS - 1) // COLUMNS

    def cell(self, row, column):
        i = 2 * (row * COLUMNS + column)
        return (self.image[i], self.image[i + 1]) if i + 1 < len(self.image) else (0, 7)

    def pad_to(self, rows):
        self.image += bytes(ansi.BLANK_CELL) * (rows * COLUMNS - len(self.image) // 2)


def _without_sauce(data):
    """The bytes before a SAUCE record, its comment block and the EOF byte."""
    record = sauce.read(data)
    if not record:
        return data
    end = len(data) - sauce.RECORD_BYTES
    comments = data[end - 5 - 64 * record.comment_lines:end] if record.comment_lines else b""
    if comments[:5] == b"COMNT":
        end -= len(comments)
    if end > 0 and data[end - 1] == ansi.SUB:
        end -= 1
    return data[:end]


def read(path, findings):
    """The screen in path, or None after an error; the SAUCE record is shown as a note."""
    try:
        with open(path, "rb") as f:
            data = f.read(1 << 20)
            if f.read(1):
                findings.error(path, 0, 0, "larger than 1 MiB: no screen of the viewer is; give the screen file")
                return None
    except OSError as e:
        findings.error(path, 0, 0, "cannot be read (%s): check the path" % e.strerror)
        return None
    record = sauce.read(data)
    ice = None
    if record:
        ice = record.ice
        findings.note(path, 0, 0, "SAUCE: '%s' by '%s' of '%s', %d columns, font '%s', %s" % (
            record.title, record.author, record.group, record.width, record.font,
            "iCE colours (bright backgrounds)" if record.ice else "blink"))
        if record.width > COLUMNS:
            findings.error(path, 0, 0, "drawn %d columns wide, the viewer shows 80: redraw it 80 columns wide"
                           % record.width)
        if record.font not in SAUCE_FONTS_OF_VGA:
            findings.warning(path, 0, 0, "drawn for the font '%s'; the viewer shows it in its own 8x16 font "
                             "(or the one given with --font)" % record.font)
    if path.lower().endswith(".bin"):
        cells = _without_sauce(data)
        if len(cells) % ROW_BYTES:
            findings.error(path, len(cells) // ROW_BYTES + 1, len(cells) % ROW_BYTES // 2 + 1,
                           "%d bytes is no whole number of 160-byte rows: a .bin holds 80 cells of character "
                           "and attribute a row" % len(cells))
            return None
        return Screen(path, cells, ice)
    try:
        art = ansi.read(path, data)
    except assetlib.RuleBroken as e:
        row, column = e.at or (0, 0)
        findings.error(path, row, column, "%s: save it again as plain ANSI (colours, cursor moves, CP437)"
                       % e.detail)
        return None
    if art.rows > MAX_ART_ROWS:
        findings.error(path, art.rows, 1, "the art reaches row %d, past any screen of the viewer (203 rows at "
                       "most): check its cursor moves" % art.rows)
        return None
    if ice is None and art.ice_asked:
        ice = True
    ansi.blank_on_black_to_stored_blank(art)
    return Screen(path, art.image(art.rows), ice)


def check_backgrounds(screen, findings):
    """Attribute bit 7 blinks in the viewer; an iCE editor showed it as a bright background."""
    blinking = [i for i in range(1, len(screen.image), 2) if screen.image[i] & BLINK]
    if not blinking:
        return
    i = blinking[0] // 2
    row, column, attribute = i // COLUMNS + 1, i % COLUMNS + 1, screen.image[blinking[0]]
    background = attribute >> 4
    what = ("background %d (%d cells) is a bright background in the editor (iCE colours) but "
            "blinks on background %d in the viewer" % (background, len(blinking), background & 7))
    if screen.ice:
        findings.error(screen.path, row, column, what + ": recolour those cells with backgrounds 0 to 7")
    elif screen.ice is None:
        findings.warning(screen.path, row, column, "attribute 0x%02X (%d cells) blinks in the "
                         "viewer; if the editor showed a bright background there (iCE colours), recolour "
                         "with backgrounds 0 to 7" % (attribute, len(blinking)))


def check_joins(screen, findings):
    joins = box_lines.broken_joins(lambda r, c: screen.cell(r, c)[0], screen.rows, COLUMNS)
    for count, (row, column, what, next_row, next_column) in enumerate(joins):
        if count == MAX_JOIN_WARNINGS:
            rest = 1 + sum(1 for _ in joins)
            findings.warning(screen.path, row + 1, column + 1, "and %d more line-drawing cells that do not join"
                             % rest)
            return
        findings.warning(screen.path, row + 1, column + 1, "line-drawing characters do not join: %s at row %d, "
                         "column %d: fix the frame or use a block character" % (what, next_row + 1, next_column + 1))


def check_release_screen(screen, findings):
    """Rows, the terminator rule, backgrounds and joins; pads a short screen."""
    if screen.rows > RELEASE_MAX_ROWS:
        findings.error(screen.path, RELEASE_MAX_ROWS + 1, 1, "the screen has %d rows; the viewer's text buffer "
                       "holds at most %d: cut it to %d rows" % (screen.rows, RELEASE_MAX_ROWS, RELEASE_MAX_ROWS))
        return
    cells = len(screen.image) // 2
    for i in range(cells - 1):
        if screen.image[2 * i + 1] == 0 and screen.image[2 * i + 2] == 0:
            findings.error(screen.path, i // COLUMNS + 1, i % COLUMNS + 1, "a cell of attribute 0 followed by a "
                           "character 0 ends the screen here: give this cell a colour (any attribute but 0) or "
                           "the next cell a character other than 0 (a blank is 32)")
            break
    check_backgrounds(screen, findings)
    check_joins(screen, findings)
    if screen.rows < VIEW_ROWS:
        findings.warning(screen.path, screen.rows, 1, "the screen has %d rows, fewer than the %d of the view: "
                         "padded with blank rows to %d" % (screen.rows, VIEW_ROWS, VIEW_ROWS))
        screen.pad_to(VIEW_ROWS)
    elif cells % COLUMNS:
        screen.pad_to(screen.rows)


def check_end_screen(screen, findings):
    if screen.rows > END_ROWS:
        findings.error(screen.path, END_ROWS + 1, 1, "the end screen has %d rows, the viewer shows %d: cut it to "
                       "%d rows" % (screen.rows, END_ROWS, END_ROWS))
        return
    screen.pad_to(END_ROWS)
    for column in range(COLUMNS):
        ch, attribute = screen.cell(END_CURSOR_ROW, column)
        if ch not in ansi.BLANK_CHARACTERS or attribute >> 4:
            findings.error(screen.path, END_CURSOR_ROW + 1, column + 1, "row %d must stay blank: the cursor and "
                           "the DOS prompt come there after the viewer ends, below the credit line: move this "
                           "cell up" % (END_CURSOR_ROW + 1))
            break
    check_backgrounds(screen, findings)
    check_joins(screen, findings)


def check_status_bar(screen, findings):
    if screen.rows > 1:
        findings.error(screen.path, 2, 1, "the status bar is one row of 80 cells; this has %d rows: keep row 1 "
                       "only" % screen.rows)
        return
    screen.pad_to(1)
    for column in STATUS_ACTIVITY_COLUMNS:
        ch, _ = screen.cell(0, column)
        if ch not in ansi.BLANK_CHARACTERS:
            findings.warning(screen.path, 1, column + 1, "columns 2-10 and 71-79 are the music activity bar's, "
                             "which draws over this character: leave them blank")
            break
    for column in STATUS_INDICATOR_COLUMNS + STATUS_ESC_COLUMNS:
        _, attribute = screen.cell(0, column)
        if attribute not in INDICATOR_ATTRIBUTES:
            role = "a scroll indicator" if column in STATUS_INDICATOR_COLUMNS else "lit when the viewer ends"
            findings.warning(screen.path, 1, column + 1, "column %d is %s: the viewer sets its attribute to 0x13 "
                             "and 0x1B (cyan, bright cyan on blue) over this 0x%02X: colour it 0x13"
                             % (column + 1, role, attribute))
    check_backgrounds(screen, findings)
