"""The SAUCE record that art editors append to a screen file: 128 bytes at
the end (after an EOF byte and an optional comment block), of which the
viewer maker reads the data type, the width, the iCE flag and the font name."""
import struct

RECORD_BYTES = 128
MARK = b"SAUCE00"
# ID, version, title, author, group, date, file size, data type, file type,
# TInfo1..4, comment lines, flags, font name
LAYOUT = "<5s2s35s20s20s8sIBBHHHHBB22s"
DATA_TYPE_CHARACTER = 1
FLAG_ICE = 0x01                    # TFlags bit 0: bright backgrounds, not blink


def _text(field):
    return field.split(b"\0")[0].decode("latin-1").strip()


class Sauce:
    def __init__(self, record):
        (_, _, title, author, group, _, _, self.data_type, self.file_type,
         self.width, self.height, _, _, self.comment_lines, self.flags, font) = struct.unpack(LAYOUT, record)
        self.title, self.author, self.group, self.font = _text(title), _text(author), _text(group), _text(font)

    @property
    def ice(self):
        return bool(self.flags & FLAG_ICE)


def read(data):
    """The file's SAUCE record, or None."""
    if len(data) < RECORD_BYTES or data[-RECORD_BYTES:][:len(MARK)] != MARK:
        return None
    return Sauce(data[-RECORD_BYTES:])
