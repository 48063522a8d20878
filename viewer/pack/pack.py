#!/usr/bin/env python3
"""kestraline pack: a DOS viewer of your own from a built KESTRAL.EXE.

usage: kestraline pack --screen SCREEN.ans|.bin --music TUNE.hsc [--font FONT.psf|FONT.bin]
                       [--end END.ans|.bin] [--status BAR.ans|.bin] -o OUT.EXE [--template KESTRAL.EXE]

Every input is read and checked before anything is written; each finding is
one line FILE:ROW:COL: error|warning|note: ... on stderr. With an error
nothing is written and the exit status is 1; a mistake in the command line
gives 2. docs/pack.md has every input form and rule.
"""
import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "assets", "tools"))

import findings as findings_module  # noqa: E402
import font_file  # noqa: E402
import hsc_file  # noqa: E402
import screens  # noqa: E402
import viewer_exe  # noqa: E402

TERMINATOR = bytes((0, 0))
CONVENTIONAL_BYTES = 640 * 1024
PSP_BYTES = 256
EXIT_FINDINGS, EXIT_USAGE = 1, 2


class Arguments(argparse.ArgumentParser):
    def error(self, message):
        sys.stderr.write("kestraline pack: %s (see kestraline pack --help)\n" % findings_module.printable(message))
        sys.exit(EXIT_USAGE)


def arguments(argv):
    parser = Arguments(prog="kestraline pack", description="Writes a DOS release viewer with your screen, music "
                       "and font, from a built KESTRAL.EXE.")
    parser.add_argument("--screen", required=True, help="the release screen: .ans, or .bin of 160-byte rows; "
                        "24 to 203 rows")
    parser.add_argument("--music", required=True, help="the HSC-Tracker module")
    parser.add_argument("--font", help="8x16 font: 4,096 raw bytes or a PSF (1 or 2); default the viewer's own")
    parser.add_argument("--end", help="the end screen, 12 rows; default the viewer's own")
    parser.add_argument("--status", help="the status bar, one row; default the viewer's own")
    parser.add_argument("-o", "--output", required=True, help="the DOS program to write")
    parser.add_argument("--template", required=True, help="the built KESTRAL.EXE (kestraline gives its own)")
    return parser.parse_args(argv)


def read_template(path, findings):
    try:
        with open(path, "rb") as f:
            data = f.read(4 * viewer_exe.SEGMENT_BYTES)
        return viewer_exe.Template(data)
    except OSError as e:
        findings.error(path, 0, 0, "the template cannot be read (%s): build KESTRAL.EXE (make build) or give "
                       "--template" % e.strerror)
    except viewer_exe.TemplateError as e:
        findings.error(path, 0, 0, "the template is no kestraline viewer: %s" % e)
    return None


def read_screen(path, check, findings):
    screen = screens.read(path, findings)
    if screen is not None:
        errors = findings.errors
        check(screen, findings)
        if findings.errors == errors:
            return bytes(screen.image)
    return None


def write(path, data):
    """Whole or not at all: a temporary file beside it, renamed."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".pack-")
    try:
        with os.fdopen(handle, "wb") as f:
            f.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    started = time.monotonic()
    args = arguments(argv)
    findings = findings_module.Findings()
    template = read_template(args.template, findings)
    if os.path.abspath(args.output) == os.path.abspath(args.template):
        findings.error(args.output, 0, 0, "the output would overwrite the template: write another file")
    release = read_screen(args.screen, screens.check_release_screen, findings)
    module = hsc_file.read(args.music, findings)
    font = font_file.read(args.font, findings) if args.font else None
    end = read_screen(args.end, screens.check_end_screen, findings) if args.end else None
    status = read_screen(args.status, screens.check_status_bar, findings) if args.status else None
    if findings.errors:
        sys.stderr.write("kestraline pack: %d error(s), %d warning(s): nothing written\n"
                         % (findings.errors, findings.warnings))
        return EXIT_FINDINGS
    image = release + TERMINATOR
    packed = template.pack(image, module, status_bar=status, end_screen=end, font=font)
    try:
        write(args.output, packed)
    except OSError as e:
        findings.error(args.output, 0, 0, "cannot be written (%s)" % e.strerror)
        return EXIT_FINDINGS
    rows = len(release) // screens.ROW_BYTES
    memory = len(packed) - viewer_exe.HEADER_BYTES + PSP_BYTES
    print("%s: %d bytes: code %d, data segment %d (data, bss and stack), release screen %d (%d rows, End shows "
          "top row %d), module %d (%d patterns); takes %d bytes of DOS memory, %d of 640 KiB left; packed in %d ms"
          % (findings_module.printable(args.output), len(packed), template.code_bytes, template.data_segment_bytes,
             len(image), rows, rows - screens.VIEW_ROWS, len(module),
             (len(module) - hsc_file.PATTERNS_OFFSET) // hsc_file.PATTERN_BYTES, memory,
             CONVENTIONAL_BYTES - memory, (time.monotonic() - started) * 1000))
    if findings.warnings:
        print("%d warning(s)" % findings.warnings)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
