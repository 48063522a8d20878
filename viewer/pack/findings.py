"""What kestraline pack finds in its inputs: one line each, FILE:ROW:COL:
error|warning|note: what, and what to do. Rows and columns count from 1, as
art editors show them; in files without rows (font, module) ROW is 0 and COL
the byte offset. Text from the files reaches the terminal only as printable
characters: control characters show as ?."""
import sys


def printable(text):
    """Outside text made safe for a terminal: control and format characters as ?."""
    return "".join(ch if ch.isprintable() else "?" for ch in text)


class Findings:
    def __init__(self, out=sys.stderr):
        self.out = out
        self.errors = 0
        self.warnings = 0

    def _say(self, kind, path, row, column, what):
        self.out.write(printable("%s:%d:%d: %s: %s" % (path, row, column, kind, what)) + "\n")

    def error(self, path, row, column, what):
        self.errors += 1
        self._say("error", path, row, column, what)

    def warning(self, path, row, column, what):
        self.warnings += 1
        self._say("warning", path, row, column, what)

    def note(self, path, row, column, what):
        self._say("note", path, row, column, what)
