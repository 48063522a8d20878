#!/usr/bin/env python3
"""The release archive as a DOS user meets it: unpacked into the folder that
DOSBox 0.74 (on a display of its own) mounts as C:, both programs run from there.

RUN.BAT, the only file added besides SAVETEXT.COM (which saves the text
memory afterwards), runs LUMETTE.PEX under an .EXE name (DOS runs nothing
else), its output redirected, then KESTRAL.EXE; Esc goes to the DOSBox
window with xdotool, again each second, until DOSBox has ended. Then:
- LUMETTE.PEX printed exactly the SDK line and CR LF, errorlevel 1,
- KESTRAL.EXE ended with errorlevel 0, leaving its end screen: the text
  memory is byte for byte what kestraline on our emulated PC leaves after
  Esc, and it names the release's version.

usage: archive_dosbox_test.py ARCHIVE SAVETEXT.COM KESTRALINE VERSION
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dos", "tests"))
from dosbox_run import TOOLS, exit_code_into, drive_on_own_display, fail, require_tools, write_conf  # noqa: E402
from dosbox_test import Dosbox  # noqa: E402

PEX_OUTPUT = b"ProBoard SDK 2.01\r\n"      # what a PEX run by DOS prints (plugin/tests/dosbox_pex_test.py)
PEX_ERRORLEVEL = "1"
PC_KEYS = "wait:3500 esc"                  # our PC: the view opened, then Esc
EXIT_TIMEOUT_S = 120                       # wall time for DOSBox to run RUN.BAT to its end
ESC_EVERY_S = 1.0
COLUMNS, ROWS = 80, 25


def write_drive(work, archive, savetext):
    drive = os.path.join(work, "c")
    os.makedirs(drive)
    with zipfile.ZipFile(archive) as z:
        z.extractall(drive)
    shutil.copy(savetext, os.path.join(drive, "SAVETEXT.COM"))
    batch = (["@echo off", "copy LUMETTE.PEX LUMTEST.EXE >NUL", "LUMTEST >PEXOUT.TXT"] + exit_code_into("PEXRC.TXT")
             + ["del LUMTEST.EXE", "KESTRAL"] + exit_code_into("RC.TXT") + ["SAVETEXT TEXT.BIN", "exit"])
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as f:
        f.write("\n".join(batch) + "\n")
    os.makedirs(os.path.join(work, "captures"))
    write_conf(work, drive, {"dosbox": {"captures": os.path.join(work, "captures")}})
    return drive


def drive(work):
    """Runs on the display of DISPLAY; writes RESULT (ok or the reason) in work."""
    try:
        box = Dosbox(work)
    except Exception as e:  # the display or DOSBox did not come up
        open(os.path.join(work, "START_FAILED"), "w").write(str(e))
        return
    result = "ok"
    try:
        if not box.escape_until_ended(EXIT_TIMEOUT_S, ESC_EVERY_S):
            result = f"DOSBox had not ended {EXIT_TIMEOUT_S} s after the start: KESTRAL.EXE or RUN.BAT hangs"
    finally:
        box.stop()
    open(os.path.join(work, "RESULT"), "w").write(result)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
        return
    archive, savetext, kestraline, version = sys.argv[1:5]
    require_tools(TOOLS + (("xdotool", "xdotool"),))
    with tempfile.TemporaryDirectory() as work:
        pc_end = os.path.join(work, "pc_end.bin")
        run = subprocess.run([kestraline, "--headless", "--keys", PC_KEYS, "--max-seconds", "30", "--save-text", pc_end],
                             capture_output=True, timeout=120)
        if run.returncode != 0:
            fail(f"kestraline on our PC exited {run.returncode}: {run.stderr.decode(errors='replace')}")
        c = write_drive(work, archive, savetext)
        drive_on_own_display(os.path.abspath(__file__), work, EXIT_TIMEOUT_S + 90)
        result = open(os.path.join(work, "RESULT")).read()
        if result != "ok":
            fail(result + "\nDOSBox log:\n" + open(os.path.join(work, "dosbox.log"), errors="replace").read()[-800:])

        output = open(os.path.join(c, "PEXOUT.TXT"), "rb").read()
        if output != PEX_OUTPUT:
            fail(f"LUMETTE.PEX from the archive printed {output!r}, not {PEX_OUTPUT!r}")
        for program, file, expected in (("LUMETTE.PEX", "PEXRC.TXT", PEX_ERRORLEVEL), ("KESTRAL.EXE", "RC.TXT", "0")):
            rc = open(os.path.join(c, file), errors="replace").read().strip()
            if rc != expected:
                fail(f"{program} from the archive left errorlevel {rc!r}, not {expected}")
        text, expected = open(os.path.join(c, "TEXT.BIN"), "rb").read(), open(pc_end, "rb").read()
        if text != expected:
            diff = [i for i in range(min(len(text), len(expected))) if text[i] != expected[i]]
            fail(f"KESTRAL.EXE's end screen differs from our PC's in {len(diff)} bytes, first at {diff[:8]} "
                 f"({len(text)} and {len(expected)} bytes)")
        screen = bytes(text[0:2 * COLUMNS * ROWS:2]).decode("cp437")
        if f"v{version}" not in screen:
            fail(f"KESTRAL.EXE's end screen does not name v{version}, the release's version")
    print(f"ok: from the unpacked archive LUMETTE.PEX prints its line (errorlevel 1) and KESTRAL.EXE "
          f"ends on its end screen (errorlevel 0), v{version}")


if __name__ == "__main__":
    main()
