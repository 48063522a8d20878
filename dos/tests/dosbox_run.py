"""What every DOSBox test here shares: DOSBox 0.74 on an X display of the
test's own (Xvfb) runs RUN.BAT from a folder mounted as C:, at fixed cycles,
and the test reads back what the batch file left there (exit codes through
errorlevel, redirected output).
"""
import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CYCLES = 20000          # fixed: instructions per emulated millisecond
XVFB_SCREEN = ["-screen", "0", "1024x768x24"]
DISPLAY_START_S = 30    # generous: Xvfb answers within a second
DISPLAY_STOP_S = 10
TOOLS = (("dosbox", "dosbox"), ("Xvfb", "xvfb"), ("xdpyinfo", "x11-utils"))
# An X server resets itself when its last client leaves, and refuses
# connections meanwhile: without -noreset, DOSBox connecting just as
# xdpyinfo left found the display closed on a loaded machine ("Couldn't open
# X11 display", 4 runs in 5 on two busy cores).
XVFB_NO_RESET = "-noreset"
# SDL's words when DOSBox cannot open the display it is given. DOSBox has run
# nothing by then, so the run is tried again on a new display, at most
# DISPLAY_ATTEMPTS times in all.
DISPLAY_REFUSED = "Couldn't open X11 display"
DISPLAY_ATTEMPTS = 3


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def require_tools(tools=TOOLS):
    for tool, package in tools:
        if not shutil.which(tool):
            fail(f"{tool} is not installed (Debian package {package}; `make test` installs it)")


def exit_code_into(file):
    """Batch lines that write the last program's exit code to file."""
    # if errorlevel N is true for N and below: ascending, the last one set wins.
    return (["set RC=none"] + [f"if errorlevel {n} set RC={n}" for n in range(256)]
            + [f"echo %RC%>{file}"])


def write_drive(work, programs, batch):
    """Drive C: in work/c with the programs (source path, DOS name) and
    RUN.BAT of the given lines; returns the drive's folder."""
    drive = os.path.join(work, "c")
    os.makedirs(drive)
    for source, name in programs:
        shutil.copy(source, os.path.join(drive, name))
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="\r\n") as f:
        f.write("\n".join(batch) + "\n")
    return drive


BASE_CONF = {
    "sdl": {"fullscreen": "false", "output": "surface"},
    "dosbox": {"machine": "svga_s3", "memsize": "16"},
    "cpu": {"core": "normal", "cputype": "386", "cycles": f"fixed {CYCLES}"},
    "mixer": {"nosound": "true"},
    "speaker": {"pcspeaker": "false"},
}


def write_conf(work, drive, more=None):
    """work/dosbox.conf: a 386 with VGA at fixed cycles and no sound, plus
    the settings in more ({section: {key: value}}); RUN.BAT started from C:."""
    sections = {name: dict(keys) for name, keys in BASE_CONF.items()}
    for name, keys in (more or {}).items():
        sections.setdefault(name, {}).update(keys)
    lines = []
    for name, keys in sections.items():
        lines += [f"[{name}]"] + [f"{key}={value}" for key, value in keys.items()]
    lines += ["[autoexec]", f"mount c {drive}", "c:", "RUN.BAT"]
    path = os.path.join(work, "dosbox.conf")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


@contextlib.contextmanager
def own_display():
    """An X display for this test alone: Xvfb takes a display number no
    other server holds and says which (-displayfd: no race over lock files
    in /tmp with other programs' servers), and the display is handed out
    only once xdpyinfo has had an answer from it. Yields the environment
    for programs that are to use it; Xvfb is ended afterwards and how it
    ended is checked."""
    read_end, write_end = os.pipe()
    with tempfile.TemporaryFile() as log:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", XVFB_NO_RESET] + XVFB_SCREEN,
                                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write_end)

        def xvfb_said():
            log.seek(0)
            return log.read().decode(errors="replace").strip()[-600:]

        try:
            deadline = time.monotonic() + DISPLAY_START_S
            number = b""
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    fail(f"Xvfb gave no display within {DISPLAY_START_S} s: {xvfb_said()}")
                number += chunk
            env = dict(os.environ, DISPLAY=":" + number.decode().strip(), SDL_AUDIODRIVER="dummy")
            env.pop("XAUTHORITY", None)
            # Xvfb says its number once it listens; xdpyinfo shows it serves.
            while subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode != 0:
                if xvfb.poll() is not None or time.monotonic() > deadline:
                    fail(f"display {env['DISPLAY']} did not answer: {xvfb_said()}")
                select.select([], [], [], 0.05)  # the next question, not a wait for a guess
            yield env
        finally:
            os.close(read_end)
            if xvfb.poll() is None:
                xvfb.terminate()
            try:
                code = xvfb.wait(timeout=DISPLAY_STOP_S)
            except subprocess.TimeoutExpired:
                xvfb.kill()
                xvfb.wait()
                fail(f"Xvfb did not end within {DISPLAY_STOP_S} s of SIGTERM")
            if code not in (0, -signal.SIGTERM):
                fail(f"Xvfb ended with {code}: {xvfb_said()}")


def run_batch(work, conf, done_file, timeout_s, what):
    """Runs DOSBox on conf on a display of its own until done_file exists
    (a batch file that ran writes it last)."""
    for _ in range(DISPLAY_ATTEMPTS):
        with own_display() as env:
            try:
                run = subprocess.run(["dosbox", "-conf", conf], capture_output=True, text=True, timeout=timeout_s,
                                     env=env)
            except subprocess.TimeoutExpired:
                fail(f"{what} did not end in DOSBox within {timeout_s} s")
        said = (run.stderr.strip() or run.stdout.strip())[-600:]
        if os.path.exists(done_file) or DISPLAY_REFUSED not in said:
            break
    if not os.path.exists(done_file):
        fail(f"DOSBox did not run {what} (exit {run.returncode}): {said}")


def drive_on_own_display(script, work, timeout_s):
    """Runs `script --drive work` (the half of a test that starts DOSBox and
    drives it with xdotool) on a display of its own, until it leaves RESULT
    in work; START_FAILED in work says why DOSBox did not come up."""
    started, result = os.path.join(work, "START_FAILED"), os.path.join(work, "RESULT")
    for _ in range(DISPLAY_ATTEMPTS):
        for stale in (started, result):
            if os.path.exists(stale):
                os.remove(stale)
        with own_display() as env:
            run = subprocess.run([sys.executable, script, "--drive", work], env=env,
                                 capture_output=True, text=True, timeout=timeout_s)
        if os.path.exists(result):
            return
        reason = (open(started).read() if os.path.exists(started)
                  else (run.stderr.strip() or run.stdout.strip() or f"the driving script exited {run.returncode}"))
        if DISPLAY_REFUSED not in reason:
            break
    fail(f"DOSBox could not be started: {reason}")
