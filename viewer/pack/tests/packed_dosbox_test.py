#!/usr/bin/env python3
"""The largest packed release (BIGREL.EXE: 203 rows, 50 patterns, a status
bar of its own) in DOSBox 0.74 on a display of its own, against the same file on our PC
(pcrun), with dos/tests/dosbox_test.py's machinery: `BIGREL /# >CREDIT.TXT`,
its exit code through errorlevel, SAVETEXT.COM saving the text memory after
it. DOSBox's screenshots must show our PC's frames of the opened view and of
the last page after End (the status bar included, but for the activity
bar's cells); the exit code is 0, CREDIT.TXT holds the credit line that our
PC prints for "/#", and the text memory at the end is our PC's.

usage: packed_dosbox_test.py BIGREL.EXE SAVETEXT.COM PCRUN OUT_DIR
       (OUT_DIR receives packed_dosbox.png, the last page as DOSBox shows it)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "dos", "tests"))
import dosbox_test as box_test  # noqa: E402
from dosbox_run import TOOLS, exit_code_into, drive_on_own_display, fail, require_tools, write_conf, write_drive  # noqa: E402

PC_PACE = "20000000"      # instructions a second, as DOSBox's fixed cycles
NAME = "BIGREL.EXE"


def write_dos_files(work, exe, savetext):
    batch = (["@echo off", "BIGREL /# >CREDIT.TXT"] + exit_code_into("RC.TXT") + ["SAVETEXT TEXT.BIN", "exit"])
    drive_c = write_drive(work, ((exe, NAME), (savetext, "SAVETEXT.COM")), batch)
    captures = os.path.join(work, "captures")
    os.makedirs(captures)
    write_conf(work, drive_c, {"dosbox": {"captures": captures},
                               "render": {"frameskip": "0", "aspect": "false", "scaler": "none"}})


def drive(work):
    """Runs on the display of DISPLAY; writes RESULT (ok or the reason) in work."""
    expected = {k: box_test.cells(os.path.join(work, k + ".png")) for k in ("open", "last_page")}
    result = "ok"
    try:
        box = box_test.Dosbox(work)
    except Exception as e:  # the display or DOSBox did not come up
        open(os.path.join(work, "START_FAILED"), "w").write(str(e))
        return
    try:
        box.wait_for_view(expected["open"])
        last_page = box.wait_for_view(expected["last_page"], key=["Down", "End"])
        shutil.copy(last_page, os.path.join(work, "packed_dosbox.png"))
        if not box.escape_until_ended(box_test.EXIT_TIMEOUT_S):
            result = "DOSBox did not end after Esc: the viewer or the batch file hangs"
    except AssertionError as e:
        result = str(e)
    finally:
        box.stop()
    open(os.path.join(work, "RESULT"), "w").write(result)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
        return
    exe, savetext, pcrun, out_dir = sys.argv[1:5]
    require_tools(TOOLS + (("xdotool", "xdotool"),))
    with tempfile.TemporaryDirectory() as work:
        pc_end_text, pc_credit = box_test.run_pc(pcrun, work, program=("--ips", PC_PACE, exe))
        write_dos_files(work, exe, savetext)
        drive_on_own_display(os.path.abspath(__file__), work, box_test.PHASE_TIMEOUT_S * 2 + box_test.EXIT_TIMEOUT_S + 60)
        result = open(os.path.join(work, "RESULT")).read()
        if result != "ok":
            log = open(os.path.join(work, "dosbox.log"), errors="replace").read()[-800:]
            fail(result + "\nDOSBox log:\n" + log)
        os.makedirs(out_dir, exist_ok=True)
        shutil.copy(os.path.join(work, "packed_dosbox.png"), os.path.join(out_dir, "packed_dosbox.png"))
        drive_c = os.path.join(work, "c")
        rc = open(os.path.join(drive_c, "RC.TXT"), errors="replace").read().strip()
        if rc != "0":
            fail(f"{NAME} exited with errorlevel {rc!r}, not 0")
        credit = open(os.path.join(drive_c, "CREDIT.TXT"), "rb").read()
        if credit != pc_credit.encode("cp437") + b"\r\n":
            fail(f"BIGREL /# printed {credit!r}, our PC {pc_credit!r}")
        text = open(os.path.join(drive_c, "TEXT.BIN"), "rb").read()
        if text != pc_end_text:
            diff = [i for i in range(min(len(text), len(pc_end_text))) if text[i] != pc_end_text[i]]
            fail(f"text memory at the end differs from our PC's in {len(diff)} bytes, first at {diff[:8]}")
    print(f"ok: {NAME} in DOSBox shows and ends as on our PC")


if __name__ == "__main__":
    main()
