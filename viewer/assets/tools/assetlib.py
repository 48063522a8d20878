"""Shared by the asset build steps: error reports and the generated C++ file."""
import os
import sys


class RuleBroken(Exception):
    """A source breaks one of its asset's rules; the message names rule and place.
    at is the cell (row, column, both from 1) where known, for kestraline pack."""

    def __init__(self, message, detail="", at=None):
        super().__init__(message)
        self.detail = detail
        self.at = at


def fail(source, rule, where, detail, at=None):
    raise RuleBroken("%s: %s: rule '%s' broken: %s" % (source, where, rule, detail), detail, at)


def run(main):
    """Runs a build step; a broken rule ends it with the message and exit status 1."""
    try:
        main(sys.argv[1:])
    except RuleBroken as e:
        sys.stderr.write("error: %s\n" % e)
        sys.exit(1)


def write_if_changed(path, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_constant(cpp_path, bin_path, name, size_name, data, source, far=False):
    """Writes the constant as a C++ array (for the program) and as raw bytes (for tools);
    a far one in its own section, which the DOS link puts in a segment of its own."""
    lines = ["// Generated from %s by the asset build; edit the source, not this file." % source,
             '#include "assets.h"',
             "",
             ("FAR_ASSET(\"%s\") " % name if far else "") + "const uint8_t %s[%s] = {" % (name, size_name)]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    write_if_changed(cpp_path, "\n".join(lines) + "\n")
    write_if_changed(bin_path, bytes(data))
