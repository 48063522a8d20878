"""A built KESTRAL.EXE as the template of a packed viewer.

The file (dos/exe.ld): a 32-byte MZ header, the code segment, the data
segment in its whole extent (data, then bss and stack as zeros), the release
screen from a paragraph of its own, the module from the next paragraph. The
asset table in the data segment (dos/asset_table.asm), found by its mark,
gives the far segments' paragraphs from the code segment's start, the
module's length and the data-segment offsets of the three near assets.
A packed viewer keeps header fields, code and data segment byte for byte,
but for the near assets, the asset table and the header's file size."""
import struct

HEADER_BYTES = 32
MZ = 0x5A4D
PAGE_BYTES = 512
PARAGRAPH = 16
SEGMENT_BYTES = 0x10000
TABLE_MARK = b"KESTRALINE ASSET"
TABLE_VERSION = 1
# After the mark: version, release screen paragraph, module paragraph,
# module bytes, status bar, end screen, font (data-segment offsets).
TABLE_LAYOUT = "<7H"
STATUS_BAR_BYTES, END_SCREEN_BYTES, FONT_BYTES = 160, 1920, 4096


class TemplateError(Exception):
    pass


class Template:
    def __init__(self, data):
        if len(data) < HEADER_BYTES or struct.unpack_from("<H", data)[0] != MZ:
            raise TemplateError("not an MZ executable")
        self.data = bytes(data)
        header = struct.unpack_from("<14H", data)
        (_, last, pages, relocations, header_paragraphs, _, _, ss, _, _, _, cs, _, _) = header
        if relocations or header_paragraphs * PARAGRAPH != HEADER_BYTES or cs != 0:
            raise TemplateError("not a kestraline viewer (its header is not the one dos/exe.ld writes)")
        if pages * PAGE_BYTES - ((PAGE_BYTES - last) if last else 0) != len(data):
            raise TemplateError("the MZ header does not describe the file (cut short?)")
        self.code_bytes = ss * PARAGRAPH
        data_start = HEADER_BYTES + self.code_bytes
        at = self.data.find(TABLE_MARK, data_start)
        if at < 0:
            raise TemplateError("no asset table: a viewer built before far assets, or no kestraline viewer")
        self.table_at = at + len(TABLE_MARK)
        (version, self.release_paragraph, module_paragraph, self.module_bytes,
         status_bar, end_screen, font) = struct.unpack_from(TABLE_LAYOUT, self.data, self.table_at)
        if version != TABLE_VERSION:
            raise TemplateError("asset table version %d; this kestraline packs version %d" % (version, TABLE_VERSION))
        self.near = {"status_bar": (status_bar, STATUS_BAR_BYTES), "end_screen": (end_screen, END_SCREEN_BYTES),
                     "font": (font, FONT_BYTES)}
        self.release_start = HEADER_BYTES + self.release_paragraph * PARAGRAPH
        self.data_segment_bytes = self.release_start - data_start
        module_start = HEADER_BYTES + module_paragraph * PARAGRAPH
        if module_start + self.module_bytes != len(data) or module_start < self.release_start:
            raise TemplateError("its asset table does not describe the file")
        self.release_screen = self.data[self.release_start:module_start]
        self.module = self.data[module_start:]

    def near_asset(self, name):
        offset, size = self.near[name]
        start = HEADER_BYTES + self.code_bytes + offset
        return self.data[start:start + size]

    def pack(self, release_image, module, status_bar=None, end_screen=None, font=None):
        """The packed viewer's bytes; the release image holds its terminator."""
        out = bytearray(self.data[:self.release_start])
        for name, asset in (("status_bar", status_bar), ("end_screen", end_screen), ("font", font)):
            if asset is not None:
                offset, size = self.near[name]
                assert len(asset) == size
                start = HEADER_BYTES + self.code_bytes + offset
                out[start:start + size] = asset
        release = bytes(release_image) + bytes(-len(release_image) % PARAGRAPH)
        module_paragraph = self.release_paragraph + len(release) // PARAGRAPH
        struct.pack_into("<3H", out, self.table_at + 2, self.release_paragraph, module_paragraph, len(module))
        out += release + bytes(module)
        struct.pack_into("<2H", out, 2, len(out) % PAGE_BYTES, (len(out) + PAGE_BYTES - 1) // PAGE_BYTES)
        return bytes(out)
