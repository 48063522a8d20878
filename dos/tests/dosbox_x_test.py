#!/usr/bin/env python3
"""KESTRAL.EXE in DOSBox-X (the WebAssembly core of the npm package
"emulators", run by node from the build tree: nothing is fetched), the one
outside emulator that passes Ctrl+Break to DOS (DOSBox 0.74 never does).

- Break: `KESTRAL` with 16 words and then `/#`: the credit line shows that the
  last word was found. Ctrl+Break as soon as it is printed (the opening fade),
  then Ctrl+Break and Ctrl+C once the view is open (it matches our PC's), then
  End: the view still moves to the last page, and Esc ends it. Its exit code
  is 0, the text memory it leaves is our PC's end screen byte for byte,
  VECTORS prints INT 1Bh, 1Ch and 23h as they were before it, and RUNTEST
  (started next, its timer tick hooked) exits 0: the machine goes on.
- Hercules and CGA: one line, "This program needs a VGA.", and errorlevel 1,
  at once; a 286: "This program needs a 386 or later." and errorlevel 1.
A run in which the core itself crashes is started again (CORE_ATTEMPTS).

usage: dosbox_x_test.py KESTRAL.EXE SAVETEXT.COM RUNTEST.EXE VECTORS.COM KESTRALINE NODE NODE_MODULES DRIVER.JS
"""
import json
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import CYCLES, exit_code_into, fail, write_drive  # noqa: E402
from dosbox_test import cells, cells_of, differences, run_pc  # noqa: E402

# js-dos key codes (the emulator's own numbering, GLFW's).
KEY_CTRL, KEY_PAUSE, KEY_C, KEY_END, KEY_ESC = 341, 284, 67, 269, 256
KEY_HOLD_S = 0.2                    # long enough for a key loop that polls port 60h
START_TIMEOUT_S = 60                # the core compiled and DOS at its prompt
PHASE_TIMEOUT_S = 120               # wall time for each view, each line and the batch's end
RESEND_S = 10                       # a key sent again when the view has not come
COMMAND_TIMEOUT_S = 30
QUIT_TIMEOUT_S = 30
# The core itself now and then dies of a WebAssembly trap under load only
# (a few runs in a hundred with eight at once): "null function or function
# signature mismatch" in device_CON::Write, and once "unreachable" while
# Ctrl+Break was pressed. Such a run is started again; anything else fails
# at once.
CORE_CRASHES = ("RuntimeError: null function or function signature mismatch", "RuntimeError: unreachable")
CORE_ATTEMPTS = 3
DONE = "BATCH-DONE"                 # the batch file's last line prints it
WORDS = " ".join("abcdefghijklmnop")  # 16 words before /#
NEEDS_VGA = "This program needs a VGA."
NEEDS_386 = "This program needs a 386 or later."
VECTORS_LINE = re.compile(r"^1B=[0-9A-F]{4}:[0-9A-F]{4} 1C=[0-9A-F]{4}:[0-9A-F]{4} 23=[0-9A-F]{4}:[0-9A-F]{4}$")


def exit_code_kept():
    """Batch lines that keep the last program's exit code in RC, printing
    nothing (the batch file echoes it later). DOS output is read from the
    console here, not from redirected files, with which the core's crash
    (CORE_CRASHES) came far more often."""
    return exit_code_into("NUL")[:-1]


def shown(printed, name):
    values = [line[len(name) + 1:] for line in printed.splitlines() if line.startswith(name + "=")]
    return values[0] if len(values) == 1 else repr(values)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    if magic != b"P6" or depth != b"255" or len(pixels) < width * height * 3:
        fail(f"{path} is no frame of {width}x{height}")
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]
    return width, height, rows


def offline():
    """`unshare -n` where this user may make a network namespace (root): the
    core then runs with no network at all, as it must be able to."""
    try:
        ok = subprocess.run(["unshare", "-n", "true"], capture_output=True, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        ok = False
    return ["unshare", "-n"] if ok else []


class CoreCrash(AssertionError):
    pass


class DosboxX:
    """One DOSBox-X run of conf on the drive, through dosbox_x_run.js."""

    def __init__(self, node, modules, driver, drive, conf, work, prefix):
        self.work = work
        self.log = open(os.path.join(work, "node.log"), "w")
        self.process = subprocess.Popen(prefix + [node, driver, modules, drive, conf], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.reports = queue.Queue()
        self.printed = ""
        threading.Thread(target=self._read, daemon=True).start()
        self.expect("ready", START_TIMEOUT_S)

    def _read(self):
        for line in self.process.stdout:
            self.reports.put(line.rstrip("\n"))
        self.reports.put(None)

    def report(self, deadline):
        """The next report before deadline (None when none came); DOS's
        output is kept in printed."""
        try:
            line = self.reports.get(timeout=max(0.0, deadline - time.time()))
        except queue.Empty:
            return None
        if line is None:
            self.process.wait()
            raise self.failure(f"the DOSBox-X driver ended with {self.process.returncode}")
        if line.startswith("stdout "):
            self.printed += json.loads(line[len("stdout "):]) + "\n"
        elif line.startswith("error "):
            raise AssertionError("DOSBox-X driver: " + line)
        return line

    def expect(self, prefix, timeout_s):
        deadline = time.time() + timeout_s
        while time.time() < deadline:
            line = self.report(deadline)
            if line is not None and line.startswith(prefix):
                return line
        raise AssertionError(f"no '{prefix}' from DOSBox-X within {timeout_s} s; DOS printed {self.printed[-400:]!r}")

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_printed(self, text, timeout_s=PHASE_TIMEOUT_S):
        deadline = time.time() + timeout_s
        while text not in self.printed:
            if time.time() > deadline:
                raise AssertionError(f"DOS never printed {text!r} within {timeout_s} s: {self.printed[-600:]!r}")
            self.report(min(deadline, time.time() + 0.5))

    def keys(self, *codes):
        """Pressed in order, held together, let go in reverse order."""
        for code in codes:
            self.send(f"key {code} down")
            time.sleep(KEY_HOLD_S)
        for code in reversed(codes):
            self.send(f"key {code} up")
            time.sleep(KEY_HOLD_S)

    def screen(self):
        path = os.path.join(self.work, "frame.ppm")
        self.send(f"shot {path}")
        self.expect("shot ", COMMAND_TIMEOUT_S)
        return cells_of(read_ppm(path), "DOSBox-X's frame")

    def wait_for_view(self, expected, key=None):
        """Frames until one shows the expected cells; key is sent first and
        again every RESEND_S while the view has not come."""
        deadline, last_key, diff = time.time() + PHASE_TIMEOUT_S, 0.0, None
        while time.time() < deadline:
            if key and time.time() - last_key >= RESEND_S:
                self.keys(key)
                last_key = time.time()
            diff = differences(self.screen(), expected)
            if not diff:
                return
            self.report(time.time() + 0.3)
        raise AssertionError(f"{len(diff)} cells differ from our PC's frame, first {diff[:6]}")

    def fetch(self, name):
        path = os.path.join(self.work, name)
        self.send(f"fetch {name} {path}")
        line = self.expect("", COMMAND_TIMEOUT_S)
        while not (line.startswith("fetched ") or line.startswith("missing ")):
            line = self.expect("", COMMAND_TIMEOUT_S)
        if line.startswith("missing "):
            raise AssertionError(f"the batch file left no {name}; DOS printed {self.printed[-400:]!r}")
        with open(path, "rb") as f:
            return f.read()

    def quit(self):
        """Ends the run; the driver must exit with 0."""
        if self.process.poll() is None:
            self.send("quit")
            try:
                self.process.wait(timeout=QUIT_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise AssertionError(f"the DOSBox-X driver did not end within {QUIT_TIMEOUT_S} s of quit")
        if self.process.returncode != 0:
            raise self.failure(f"the DOSBox-X driver exited with {self.process.returncode}")
        self.log.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if not self.log.closed:
            self.log.close()

    def failure(self, what):
        """The driver's end as an exception: CoreCrash when the core itself
        trapped (told by the whole log: a trap's stack trace pushes its name
        out of the tail shown), else AssertionError."""
        self.log.flush()
        log = open(self.log.name, errors="replace").read()
        crash = CoreCrash if any(c in log for c in CORE_CRASHES) else AssertionError
        return crash(f"{what}: " + log[-600:])


def write_conf(work, drive, machine="svga_s3", cputype="386"):
    lines = ["[dosbox]", f"machine={machine}", "memsize=16",
             "[cpu]", "core=normal", f"cputype={cputype}", f"cycles=fixed {CYCLES}",
             "[autoexec]", "mount c .", "c:", "RUN.BAT"]
    path = os.path.join(work, "dosbox.conf")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def run_case(name, tools, prefix, programs, batch, conf_args, body):
    """A run in a folder of its own: body(box) drives it and checks."""
    for attempt in range(1, CORE_ATTEMPTS + 1):
        with tempfile.TemporaryDirectory() as work:
            drive = write_drive(work, programs, ["@echo off"] + batch + [f"echo {DONE}"])
            conf = write_conf(work, drive, **conf_args)
            box = None
            try:
                box = DosboxX(*tools, drive, conf, work, prefix)
                body(box)
                box.quit()
                return
            except CoreCrash as e:
                if attempt == CORE_ATTEMPTS:
                    fail(f"{name}: the core crashed in all {CORE_ATTEMPTS} runs: {e}")
                print(f"{name}: the core crashed (run {attempt} of {CORE_ATTEMPTS}), starting again")
            except AssertionError as e:
                fail(f"{name}: {e}")
            finally:
                if box:
                    box.kill()


def main():
    exe, savetext, runtest, vectors, kestraline, node, modules, driver = sys.argv[1:9]
    tools = (node, modules, driver)
    prefix = offline()
    with tempfile.TemporaryDirectory() as pc_work:
        pc_end_text, pc_credit = run_pc(kestraline, pc_work)
        expected = {k: cells(os.path.join(pc_work, k + ".png")) for k in ("open", "last_page")}

    programs = ((exe, "KESTRAL.EXE"), (savetext, "SAVETEXT.COM"), (runtest, "RUNTEST.EXE"), (vectors, "VECTORS.COM"))
    # SAVETEXT before anything prints below the end screen.
    batch = (["VECTORS", f"KESTRAL {WORDS} /#"] + exit_code_kept() + ["SAVETEXT TEXT.BIN", "echo KESTRAL=%RC%",
             "VECTORS", "RUNTEST  one   two"] + exit_code_kept() + ["echo RUNTEST=%RC%"])

    def breaks_do_nothing(box):
        box.wait_printed(pc_credit)
        box.keys(KEY_CTRL, KEY_PAUSE)       # during the opening fade
        box.wait_for_view(expected["open"])
        box.keys(KEY_CTRL, KEY_PAUSE)
        box.keys(KEY_CTRL, KEY_C)
        box.wait_for_view(expected["last_page"], key=KEY_END)
        box.keys(KEY_ESC)
        box.wait_printed(DONE)
        rc = shown(box.printed, "KESTRAL")
        if rc != "0":
            raise AssertionError(f"KESTRAL.EXE exited with errorlevel {rc}, not 0")
        text = box.fetch("TEXT.BIN")
        if text != pc_end_text:
            diff = [i for i in range(min(len(text), len(pc_end_text))) if text[i] != pc_end_text[i]]
            raise AssertionError(f"text memory at the end differs from our PC's in {len(diff)} bytes, first at "
                                 f"offsets {diff[:8]} ({len(text)} and {len(pc_end_text)} bytes)")
        vectors = [line for line in box.printed.splitlines() if VECTORS_LINE.match(line)]
        if len(vectors) != 2 or vectors[0] != vectors[1]:
            raise AssertionError(f"vectors before and after KESTRAL.EXE: {vectors!r}")
        runrc = shown(box.printed, "RUNTEST")
        if runrc != "0":
            raise AssertionError(f"RUNTEST.EXE after KESTRAL.EXE exited with errorlevel {runrc}, not 0")
        if "^C" in box.printed:
            raise AssertionError("DOS saw a Ctrl+C: " + box.printed[-400:])

    run_case("Ctrl+Break and Ctrl+C", tools, prefix, programs, batch, {}, breaks_do_nothing)

    def refused(line):
        def check(box):
            box.wait_printed(DONE)
            rc = shown(box.printed, "KESTRAL")
            said = [s for s in box.printed.splitlines() if s.startswith("This program")]
            if said != [line] or rc != "1":
                raise AssertionError(f"KESTRAL.EXE said {said!r} and exited with errorlevel {rc}")
        return check

    refusals = (("machine=hercules", {"machine": "hercules"}, NEEDS_VGA),
                ("machine=cga", {"machine": "cga"}, NEEDS_VGA),
                ("cputype=286", {"cputype": "286"}, NEEDS_386))
    for name, conf_args, line in refusals:
        run_case(name, tools, prefix, ((exe, "KESTRAL.EXE"),), ["KESTRAL /#"] + exit_code_kept() + ["echo KESTRAL=%RC%"], conf_args,
                 refused(line))
    print("ok" + (" (no network)" if prefix else "") + ": KESTRAL.EXE in DOSBox-X ignores Ctrl+Break and Ctrl+C, gives back its vectors, "
          "finds /# after 16 words and refuses a non-VGA machine and a 286")


if __name__ == "__main__":
    main()
