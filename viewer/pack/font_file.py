"""The viewer's font as a file: 4,096 raw bytes (256 glyphs of 16 scan
lines) or a PC Screen Font, version 1 or 2, of 8x16 glyphs. The glyphs are
taken by position as code page 437; the glyph rules are the asset build's
(viewer/assets/tools/build_font.py), here warnings."""
import struct

import build_font

GLYPHS = build_font.GLYPHS
GLYPH_BYTES = build_font.LINES
FONT_BYTES = GLYPHS * GLYPH_BYTES
PSF1_MAGIC = b"\x36\x04"
PSF1_MODE_512 = 0x01
PSF1_MODE_UNICODE = 0x02
PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF2_UNICODE = 0x01
MAX_FONT_FILE_BYTES = 1 << 20
GLYPH_NAMES = {0xFA: "small dot", 0xF9: "larger dot", 0x2D: "dash", 0x07: "filled circle", 0x04: "diamond",
               0xFE: "solid square", 0x1E: "up triangle", 0x1F: "down triangle"}


def _glyphs(path, data, findings):
    if data[:2] == PSF1_MAGIC and len(data) >= 4:
        mode, height = data[2], data[3]
        count = 512 if mode & PSF1_MODE_512 else 256
        if height != GLYPH_BYTES:
            findings.error(path, 0, 3, "a PSF1 font of 8x%d glyphs; the viewer needs 8x16" % height)
            return None
        glyphs, unicode_table = data[4:4 + count * height], mode & PSF1_MODE_UNICODE
    elif data[:4] == PSF2_MAGIC and len(data) >= 32:
        _, _, header, flags, count, size, height, width = struct.unpack_from("<4s7I", data)
        if width != 8 or height != GLYPH_BYTES or size != GLYPH_BYTES:
            findings.error(path, 0, 24, "a PSF2 font of %dx%d glyphs; the viewer needs 8x16" % (width, height))
            return None
        if count < GLYPHS:
            findings.error(path, 0, 16, "a PSF2 font of %d glyphs; the viewer needs 256" % count)
            return None
        glyphs, unicode_table = data[header:header + count * size], flags & PSF2_UNICODE
    elif len(data) == FONT_BYTES:
        return data
    else:
        findings.error(path, 0, 0, "%d bytes is neither a raw 8x16 font (4,096 bytes) nor a PSF: give one of "
                       "those" % len(data))
        return None
    if len(glyphs) < FONT_BYTES:
        findings.error(path, 0, len(data), "the font file is cut short: its glyphs end early")
        return None
    if count > GLYPHS:
        findings.warning(path, 0, 0, "%d glyphs; the viewer loads the first 256" % count)
    if unicode_table:
        findings.note(path, 0, 0, "its Unicode table is not used: glyph n shows code page 437 character n")
    return glyphs[:FONT_BYTES]


def read(path, findings):
    """The 4,096 font bytes, or None after an error."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_FONT_FILE_BYTES + 1)
    except OSError as e:
        findings.error(path, 0, 0, "cannot be read (%s): check the path" % e.strerror)
        return None
    if len(data) > MAX_FONT_FILE_BYTES:
        findings.error(path, 0, 0, "larger than 1 MiB: no 8x16 font is")
        return None
    font = _glyphs(path, data, findings)
    if font is None:
        return None
    glyph = [font[n * GLYPH_BYTES:(n + 1) * GLYPH_BYTES] for n in range(GLYPHS)]
    for code in build_font.EMPTY_GLYPHS:
        if any(glyph[code]):
            findings.warning(path, 0, code * GLYPH_BYTES, "glyph 0x%02X is not empty: the viewer draws blank "
                             "space with glyphs 0, 32 and 255, so it shows on every blank cell" % code)
    for code, (lines, columns) in build_font.EXACT_GLYPHS.items():
        got_lines, got_columns = build_font.filled_extent(glyph[code])
        if (got_lines, got_columns) != (lines, columns):
            findings.warning(path, 0, code * GLYPH_BYTES, "glyph 0x%02X (%s) fills scan lines %s and columns %s; "
                             "the activity bar and the indicators draw with it as lines %d-%d, columns %d-%d"
                             % (code, GLYPH_NAMES[code], got_lines, got_columns, lines[0], lines[1],
                                columns[0], columns[1]))
    return font
