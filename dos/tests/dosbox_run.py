"""What every DOSBox test here shares: DOSBox 0.74 under Xvfb runs RUN.BAT
from a folder mounted as C:, at fixed cycles, and the test reads back what
the batch file left there (exit codes through errorlevel, redirected output).
"""
import os
import shutil
import subprocess
import sys

CYCLES = 20000          # fixed: instructions per emulated millisecond
DISPLAY_ATTEMPTS = 2    # xvfb-run sometimes fails to open its display
XVFB_SCREEN = "-screen 0 1024x768x24"
TOOLS = (("dosbox", "dosbox"), ("xvfb-run", "xvfb"), ("xauth", "xauth"))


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


def run_batch(work, conf, done_file, timeout_s, what):
    """Runs DOSBox on conf under Xvfb until done_file exists (a batch file
    that ran writes it last); a display that does not come up is tried again."""
    for _ in range(DISPLAY_ATTEMPTS):
        try:
            run = subprocess.run(["xvfb-run", "-a", "-s", XVFB_SCREEN, "dosbox", "-conf", conf],
                                 capture_output=True, text=True, timeout=timeout_s,
                                 env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        except subprocess.TimeoutExpired:
            fail(f"{what} did not end in DOSBox within {timeout_s} s")
        if os.path.exists(done_file):
            return
    fail(f"DOSBox could not run {what} under Xvfb ({DISPLAY_ATTEMPTS} attempts): "
         + (run.stderr.strip() or run.stdout.strip())[-600:])
