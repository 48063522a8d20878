#!/usr/bin/env python3
"""Makes a 4,096-byte code page 437 font from a console font, for the pictures in docs/.

The console fonts carry a Unicode table; each code page 437 code takes the
glyph of its Unicode character. Codes the font lacks take the glyph of the
fallback font. Used to show the end screen as the adapter's built-in face
shows it (the VGA face of console-setup-linux stands in for that ROM font).

usage: psf_to_cp437.py FONT.psf.gz FALLBACK.bin OUT.bin
"""
import gzip
import struct
import sys

CP437_LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_char(n):
    if n < 32:
        return CP437_LOW[n]
    if n == 127:
        return "⌂"
    return bytes([n]).decode("cp437")


def main():
    data = gzip.open(sys.argv[1]).read()
    if data[:2] != b"\x36\x04" or data[3] != 16:
        raise SystemExit("psf_to_cp437: %s is not an 8x16 PSF1 font" % sys.argv[1])
    count = 512 if data[2] & 1 else 256
    glyphs = [data[4 + i * 16:4 + (i + 1) * 16] for i in range(count)]
    umap, pos = {}, 4 + count * 16
    for i in range(count):
        while True:
            (code,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if code == 0xFFFF:
                break
            if code != 0xFFFE:
                umap.setdefault(chr(code), i)
    fallback = open(sys.argv[2], "rb").read()
    out = bytearray()
    for n in range(256):
        index = umap.get(cp437_char(n)) if n not in (0, 32, 255) else None
        out += glyphs[index] if index is not None else fallback[16 * n:16 * n + 16]
    open(sys.argv[3], "wb").write(out)


if __name__ == "__main__":
    main()
