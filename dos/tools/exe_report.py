#!/usr/bin/env python3
"""Prints a small-model .EXE's size and the free room in its two segments
(and the far asset segments, where it has them), from the symbols exe.ld
defines, and checks the header the script wrote."""
import os
import struct
import subprocess
import sys

SEGMENT = 0x10000


def symbols(elf):
    out = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def main():
    elf, exe = sys.argv[1], sys.argv[2]
    s = symbols(elf)
    size = os.path.getsize(exe)
    header = open(exe, "rb").read(32)
    magic, last, pages = struct.unpack_from("<HHH", header)
    if magic != 0x5A4D or pages * 512 - (512 - last if last else 0) != size:
        sys.exit(f"{exe}: the MZ header does not describe the file ({size} bytes)")
    code = s["__code_bytes"]
    data = s["__data_end"]
    bss = s["__bss_end"] - s["__bss_start"]
    top = s["__stack_top"]
    stack = top - s["__stack_bottom"]
    name = os.path.basename(exe)
    print(f"{name}: {size} bytes; code segment {code} bytes, {SEGMENT - code} free; "
          f"data segment {data} bytes of data, {bss} of bss, {stack} of stack, {SEGMENT - top} free")
    if s.get("__far_bytes"):
        module_start = s["__hsc_module_paragraph"] * 16
        release = module_start - s["__release_screen_paragraph"] * 16
        print(f"{name}: far segments: release screen {release} bytes, module {s['__hsc_module_bytes']} bytes")


if __name__ == "__main__":
    main()
