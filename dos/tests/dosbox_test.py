#!/usr/bin/env python3
"""KESTRAL.EXE in DOSBox 0.74 under Xvfb, against kestraline on our emulated PC.

One DOSBox run (fixed cycles) of a batch file: RUNTEST.EXE (start-up and
interrupt stub, see runtime_test.cpp), then `KESTRAL /# >CREDIT.TXT`, each exit
code read back through errorlevel, then SAVETEXT.COM saves the text memory
the viewer left behind to TEXT.BIN. Keys go to the DOSBox
window with xdotool: Down and End once the view has opened, Esc once it
shows the last page. DOSBox's screenshots are decoded into cells and must
match our PC's frames of the same two moments: the opened view and the last
page (every cell but the activity bar's, which follows the music moment by
moment). Then:
- both exit codes are 0,
- CREDIT.TXT holds the credit line our PC prints for "/#",
- TEXT.BIN is byte for byte our PC's text memory at the end (the end screen),
- DOSBox's WAV capture has notes: in the first seconds from the first sound
  on never silent for long, and its loudness rises with each new note.
A DOSBox that cannot start (no Xvfb, no window) fails the test with the reason.

usage: dosbox_test.py KESTRAL.EXE SAVETEXT.COM RUNTEST.EXE KESTRALINE OUT_DIR
       (OUT_DIR receives kestral_dosbox.png, the last page as DOSBox shows it,
       and kestral_dosbox.wav, the sound of the whole run)
"""
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "viewer", "assets", "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_read import read_png  # noqa: E402
from dosbox_run import TOOLS, exit_code_into, drive_on_own_display, fail, require_tools, write_conf, write_drive  # noqa: E402

COLUMNS, ROWS, CELL_HEIGHT, GLYPH_WIDTH = 80, 25, 16, 8
# The activity bar: status bar columns 1..9 and 70..78; in the view the
# status bar is the bottom row.
ACTIVITY_CELLS = {(ROWS - 1, c) for c in list(range(1, 10)) + list(range(70, 79))}
# Our PC's run: the same keys at fixed virtual times, frames of the opened
# view (before Down) and of the last page (End done, before Esc).
PC_KEYS = "wait:3500 down wait:1000 end wait:9000 esc"
PC_OPEN_MS, PC_LAST_PAGE_MS = 3400, 13000
WINDOW_TIMEOUT_S = 30
PHASE_TIMEOUT_S = 90                # wall time for DOSBox to reach each view
RESEND_S = 10                       # a key sent again when the view has not come
EXIT_TIMEOUT_S = 90
KEY_HOLD_S = 0.2                    # long enough for a key loop that polls port 60h
SCREENSHOT_WAIT_S = 5
# Notes in the WAV capture: SOUND_S from the first sound on (the music starts
# after the first fade; Esc and the music's fade come only after the last
# page, later than that); 50 ms windows; a note's onset raises the loudness
# by half or more over the window before. The module opens with a chord
# every 1.75 s.
WINDOW_S = 0.05
SILENCE_RMS = 100                   # of 32,767
LONGEST_SILENCE_S = 1.0
SOUND_S = 6.0
MIN_ONSETS_PER_S = 0.5
HOTKEY_ATTEMPTS = 3
RUNTEST_CODES = {"1": "(a register changed under the timer tick)", "2": "(no timer tick reached the handler)",
                 "3": "(static constructors did not run)", "4": "(argc/argv came wrong)"}


# ---- cells from a screenshot ----

def cells(png):
    """Each cell as what it shows: its colours (6 bits a component, as the
    DAC holds them) and, for two colours, which pixels have the first."""
    return cells_of(read_png(png), png)


def cells_of(image, name):
    """cells() of an image given as (width, height, rows of RGB tuples)."""
    width, height, rows = image
    if height != ROWS * CELL_HEIGHT or width % COLUMNS:
        fail(f"{name}: {width}x{height} is not an 80x25 text screen")
    cell_width = width // COLUMNS
    grid = {}
    for r in range(ROWS):
        for c in range(COLUMNS):
            pixels = [tuple(v >> 2 for v in rows[r * CELL_HEIGHT + y][c * cell_width + x])
                      for y in range(CELL_HEIGHT) for x in range(GLYPH_WIDTH)]
            colours = sorted(set(pixels))
            if len(colours) == 2:
                grid[(r, c)] = (tuple(colours), tuple(p == colours[0] for p in pixels))
            else:
                grid[(r, c)] = (tuple(colours), None if len(colours) == 1 else tuple(pixels))
    return grid


def differences(seen, expected):
    return sorted(k for k in expected if k not in ACTIVITY_CELLS and seen[k] != expected[k])


# ---- our PC ----

def run_pc(kestraline, work, program=()):
    """Our PC's frames, end text and credit line; program: a DOS program
    for kestraline (pcrun) to run instead of its own."""
    shots = {name: os.path.join(work, name + ".png") for name in ("open", "last_page")}
    end_text = os.path.join(work, "pc_end.bin")
    run = subprocess.run([kestraline, "--headless", "--keys", PC_KEYS, "--max-seconds", "30",
                          "--shot", f"{PC_OPEN_MS}:{shots['open']}", "--shot", f"{PC_LAST_PAGE_MS}:{shots['last_page']}",
                          "--save-text", end_text, *program, "/#"], capture_output=True, timeout=120)
    if run.returncode != 0:
        fail(f"kestraline on our PC exited {run.returncode}: {run.stderr.decode(errors='replace')}")
    # The credit line is printed before the viewer takes the screen: stop the
    # PC that early and read it off the text memory.
    early = os.path.join(work, "pc_credit.bin")
    subprocess.run([kestraline, "--headless", "--max-seconds", "0.2", "--save-text", early, *program, "/#"],
                   capture_output=True, timeout=60)
    text = open(early, "rb").read()
    lines = [bytes(text[160 * r + 2 * c] for c in range(COLUMNS)).decode("cp437").rstrip() for r in range(ROWS)]
    credit = [line for line in lines if line.startswith("- ")]
    if len(credit) != 1:
        fail("our PC printed no single credit line for /#: " + repr(lines[:4]))
    return open(end_text, "rb").read(), credit[0]


# ---- DOSBox, run inside a display of its own (the --drive half of this script) ----

def write_dos_files(work, exe, savetext, runtest):
    programs = ((exe, "KESTRAL.EXE"), (savetext, "SAVETEXT.COM"), (runtest, "RUNTEST.EXE"))
    batch = (["@echo off", "RUNTEST  one   two"] + exit_code_into("RUNRC.TXT")
             + ["KESTRAL /# >CREDIT.TXT"] + exit_code_into("RC.TXT")
             + ["SAVETEXT TEXT.BIN", "exit"])
    drive = write_drive(work, programs, batch)
    captures = os.path.join(work, "captures")
    os.makedirs(captures)
    write_conf(work, drive, {"dosbox": {"captures": captures},
                             "render": {"frameskip": "0", "aspect": "false", "scaler": "none"},
                             "mixer": {"rate": "44100"},
                             "sblaster": {"sbtype": "none", "oplmode": "opl2"},
                             "speaker": {"tandy": "off"}})


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)


# Keys go through XTEST to the focused window (SDL ignores sent events).
def press(key):
    xdotool("keydown", key)
    time.sleep(KEY_HOLD_S)
    xdotool("keyup", key)


class Dosbox:
    def __init__(self, work):
        self.work = work
        self.captures = os.path.join(work, "captures")
        self.log = open(os.path.join(work, "dosbox.log"), "w")
        self.process = subprocess.Popen(["dosbox", "-conf", os.path.join(work, "dosbox.conf")],
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        deadline, windows = time.time() + WINDOW_TIMEOUT_S, []
        while not windows:
            if not self.running():
                self.log.flush()
                log = open(self.log.name, errors="replace").read().strip()[-600:]
                raise RuntimeError(f"DOSBox exited with {self.process.returncode} before its window appeared: {log}")
            if time.time() > deadline:
                self.stop()
                raise RuntimeError(f"no DOSBox window appeared within {WINDOW_TIMEOUT_S} s")
            windows = xdotool("search", "--class", "dosbox").stdout.split()
            time.sleep(0.2)
        self.window = windows[-1]
        xdotool("windowfocus", "--sync", self.window)

    def running(self):
        return self.process.poll() is None

    def hotkey(self, keys):
        xdotool("key", keys)

    def screenshot(self):
        before = set(self.captured(".png"))
        self.hotkey("ctrl+F5")
        deadline = time.time() + SCREENSHOT_WAIT_S
        while time.time() < deadline:
            new = set(self.captured(".png")) - before
            if new:
                path = os.path.join(self.captures, new.pop())
                time.sleep(0.2)             # written in one go, but let it finish
                return path
            time.sleep(0.1)
        return None

    def captured(self, extension):
        return [f for f in os.listdir(self.captures) if f.endswith(extension)]

    def start_wav_capture(self):
        """Ctrl+F6 once DOSBox takes hotkeys (a screenshot came), until the
        WAV file is there; it runs on until DOSBox ends, which closes it."""
        deadline = time.time() + PHASE_TIMEOUT_S
        while not self.screenshot():
            if time.time() > deadline or not self.running():
                raise AssertionError("DOSBox gave no screenshot")
        for _ in range(HOTKEY_ATTEMPTS):
            self.hotkey("ctrl+F6")
            waited = time.time() + SCREENSHOT_WAIT_S
            while time.time() < waited:
                if self.captured(".wav"):
                    return
                time.sleep(0.1)
        raise AssertionError("DOSBox started no WAV capture")

    def wait_for_view(self, expected, key=None):
        """Screenshots until one shows the expected cells; key is sent first
        and again every RESEND_S while the view has not come."""
        deadline, last_key, last = time.time() + PHASE_TIMEOUT_S, 0.0, None
        while time.time() < deadline and self.running():
            if key and time.time() - last_key >= RESEND_S:
                for k in key:
                    press(k)
                last_key = time.time()
            shot = self.screenshot()
            if shot:
                last = (shot, differences(cells(shot), expected))
                if not last[1]:
                    return shot
            time.sleep(0.3)
        if last is None:
            raise AssertionError("DOSBox gave no screenshot")
        shot, diff = last
        raise AssertionError(f"{len(diff)} cells differ from our PC's frame, first {diff[:6]} (last screenshot {shot})")

    def escape_until_ended(self, timeout_s, every_s=1.0):
        """Presses Esc every every_s until DOSBox ends (the viewer, then the
        batch file's exit); whether it ended within timeout_s."""
        deadline = time.time() + timeout_s
        while self.running() and time.time() < deadline:
            press("Escape")
            time.sleep(every_s)
        return not self.running()

    def stop(self):
        if self.running():
            self.process.kill()
        self.process.wait()
        self.log.close()


def drive(work):
    """Runs on the display of DISPLAY; writes RESULT (ok or the reason) in work."""
    expected = {k: cells(os.path.join(work, k + ".png")) for k in ("open", "last_page")}
    result = "ok"
    try:
        box = Dosbox(work)
    except Exception as e:  # the display or DOSBox did not come up
        open(os.path.join(work, "START_FAILED"), "w").write(str(e))
        return
    try:
        box.start_wav_capture()
        box.wait_for_view(expected["open"])
        last_page = box.wait_for_view(expected["last_page"], key=["Down", "End"])
        shutil.copy(last_page, os.path.join(work, "kestral_dosbox.png"))
        if not box.escape_until_ended(EXIT_TIMEOUT_S):
            result = "DOSBox did not end after Esc: the viewer or the batch file hangs"
    except AssertionError as e:
        result = str(e)
    finally:
        box.stop()
    open(os.path.join(work, "RESULT"), "w").write(result)


# ---- checks on what the DOSBox run left ----

def check_wav(path):
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    mono = samples[::channels]
    n = int(rate * WINDOW_S)
    rms = [math.sqrt(sum(x * x for x in mono[i:i + n]) / n) for i in range(0, len(mono) - n + 1, n)]
    sounding = [i for i, v in enumerate(rms) if v >= SILENCE_RMS]
    if not sounding:
        fail("DOSBox's AdLib stayed silent: the music did not play")
    rms = rms[sounding[0]:sounding[0] + int(SOUND_S / WINDOW_S)]
    seconds = len(rms) * WINDOW_S
    if seconds < SOUND_S:
        fail(f"the WAV capture has only {seconds:.1f} s of music")
    silence = longest = 0
    for v in rms:
        silence = silence + 1 if v < SILENCE_RMS else 0
        longest = max(longest, silence)
    if longest * WINDOW_S > LONGEST_SILENCE_S:
        fail(f"DOSBox's AdLib was silent for {longest * WINDOW_S:.1f} s while the viewer played")
    onsets = sum(1 for a, b in zip(rms, rms[1:]) if b > SILENCE_RMS and b > 1.5 * a)
    if onsets < MIN_ONSETS_PER_S * seconds:
        fail(f"{onsets} note onsets in {seconds:.1f} s of DOSBox's AdLib: no notes")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--drive":
        drive(sys.argv[2])
        return
    exe, savetext, runtest, kestraline, out_dir = sys.argv[1:6]
    require_tools(TOOLS + (("xdotool", "xdotool"),))
    with tempfile.TemporaryDirectory() as work:
        pc_end_text, pc_credit = run_pc(kestraline, work)
        write_dos_files(work, exe, savetext, runtest)
        drive_on_own_display(os.path.abspath(__file__), work, PHASE_TIMEOUT_S * 2 + EXIT_TIMEOUT_S + 60)
        result = open(os.path.join(work, "RESULT")).read()
        if result != "ok":
            log = open(os.path.join(work, "dosbox.log"), errors="replace").read()[-800:]
            fail(result + "\nDOSBox log:\n" + log)
        os.makedirs(out_dir, exist_ok=True)
        shutil.copy(os.path.join(work, "kestral_dosbox.png"), os.path.join(out_dir, "kestral_dosbox.png"))

        drive_c = os.path.join(work, "c")
        for program, file, meaning in (("RUNTEST.EXE", "RUNRC.TXT", RUNTEST_CODES), ("KESTRAL.EXE", "RC.TXT", {})):
            rc = open(os.path.join(drive_c, file), errors="replace").read().strip()
            if rc != "0":
                fail(f"{program} exited with errorlevel {rc!r}, not 0 {meaning.get(rc, '')}")
        credit = open(os.path.join(drive_c, "CREDIT.TXT"), "rb").read()
        if credit != pc_credit.encode("cp437") + b"\r\n":
            fail(f"KESTRAL /# printed {credit!r}, our PC {pc_credit!r}")
        text = open(os.path.join(drive_c, "TEXT.BIN"), "rb").read()
        if text != pc_end_text:
            diff = [i for i in range(min(len(text), len(pc_end_text))) if text[i] != pc_end_text[i]]
            fail(f"text memory at the end differs from our PC's in {len(diff)} bytes, first at offsets {diff[:8]} "
                 f"({len(text)} and {len(pc_end_text)} bytes)")
        wavs = [f for f in os.listdir(os.path.join(work, "captures")) if f.endswith(".wav")]
        if len(wavs) != 1:
            fail(f"DOSBox wrote {len(wavs)} WAV captures, not one")
        shutil.copy(os.path.join(work, "captures", wavs[0]), os.path.join(out_dir, "kestral_dosbox.wav"))
        check_wav(os.path.join(work, "captures", wavs[0]))
    print("ok: KESTRAL.EXE in DOSBox shows and ends as on our PC")


if __name__ == "__main__":
    main()
