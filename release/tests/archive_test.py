#!/usr/bin/env python3
"""The DOS release archive, as a sysop and a board's file lister get it.

  archive_test.py contents ARCHIVE VERSION DATE TIME KESTRAL.EXE LUMETTE.PEX
      the members and nothing else, in upper-case 8.3 names, each dated DATE
      TIME and made on DOS; the programs byte for byte the build's; the texts
      CP437 with CR LF; README.TXT at most 79 columns and saying what a sysop
      needs; FILE_ID.DIZ at most 10 lines of at most 45 columns, its first
      line the name and version, its second a summary.
  archive_test.py reproducible MAKE_ZIP ARCHIVE VERSION DATE TIME NAME=SOURCE...
      make_zip.py run again on copies of the sources with other dates and
      modes, in another time zone and umask, writes the same bytes.
  archive_test.py sample PEXHOST ARCHIVE
      a board made of the archive's LUMETTE.PEX, LUMETTE.LMN and the menu
      entries README.TXT shows passes pexhost's home check without a finding.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

MEMBERS = ("FILE_ID.DIZ", "README.TXT", "KESTRAL.EXE", "LUMETTE.PEX", "LUMETTE.LMN")
TEXTS = ("FILE_ID.DIZ", "README.TXT", "LUMETTE.LMN")
DOS_NAME = re.compile(r"^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$")
README_COLUMNS = 79
DIZ_LINES, DIZ_COLUMNS = 10, 45          # the FILE_ID.DIZ convention of file listers
MADE_ON_DOS = 0
# What README.TXT must tell: the files, the menu entry, the viewer, its /# line.
README_MUST_SAY = ("LUMETTE.PEX", "LUMETTE.LMN", "KESTRAL.EXE", "FILE_ID.DIZ", "function 60",
                   "LUMETTE.PEX LUMETTE.LMN", "KESTRAL /#", "credit line")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def finish(what):
    if failures:
        print("FAIL:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("ok: " + what)


def text_lines(name, data):
    """The member's lines, decoded as CP437, each checked to end in CR LF."""
    check(data.endswith(b"\r\n"), f"{name} does not end with CR LF")
    body = data[:-2] if data.endswith(b"\r\n") else data
    lines = body.split(b"\r\n")
    for number, line in enumerate(lines, 1):
        check(b"\r" not in line and b"\n" not in line, f"{name} line {number}: a bare CR or LF (DOS wants CR LF)")
        check(b"@VERSION@" not in line, f"{name} line {number}: @VERSION@ was not replaced")
    return [line.decode("cp437") for line in lines]


def contents(archive, version, day, time, kestral_exe, lumette_pex):
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        check(sorted(names) == sorted(MEMBERS), f"members {names}, not {list(MEMBERS)}")
        check(z.testzip() is None, "a member's CRC does not match")
        stamp = tuple(int(p) for p in day.split("-")) + tuple(int(p) for p in time.split(":")) + (0,)
        for info in infos:
            check(DOS_NAME.match(info.filename), f"{info.filename} is no upper-case 8.3 DOS name")
            check(info.date_time == stamp, f"{info.filename} is dated {info.date_time}, not {stamp}")
            check(info.create_system == MADE_ON_DOS, f"{info.filename} says it was made on system {info.create_system}")
        data = {name: z.read(name) for name in names}
    if failures:
        finish("")
    check(data["KESTRAL.EXE"] == open(kestral_exe, "rb").read(), "KESTRAL.EXE is not the build's")
    check(data["LUMETTE.PEX"] == open(lumette_pex, "rb").read(), "LUMETTE.PEX is not the build's")
    texts = {name: text_lines(name, data[name]) for name in TEXTS}

    for number, line in enumerate(texts["README.TXT"], 1):
        check(len(line) <= README_COLUMNS, f"README.TXT line {number} has {len(line)} columns: {line!r}")
    readme = "\n".join(texts["README.TXT"])
    for words in README_MUST_SAY:
        check(words in re.sub(r"\s+", " ", readme), f"README.TXT does not say {words!r}")
    check(f"v{version}" in readme.splitlines()[1], f"README.TXT's title names no v{version}")

    diz = texts["FILE_ID.DIZ"]
    check(len(diz) <= DIZ_LINES, f"FILE_ID.DIZ has {len(diz)} lines, at most {DIZ_LINES} are shown")
    for number, line in enumerate(diz, 1):
        check(len(line) <= DIZ_COLUMNS, f"FILE_ID.DIZ line {number} has {len(line)} columns: {line!r}")
    check(diz[0].upper().startswith("LUMETTE") and f"v{version}" in diz[0],
          f"FILE_ID.DIZ's first line is not the name and v{version}: {diz[0]!r}")
    check(len(diz) > 1 and len(diz[1].split()) >= 3, "FILE_ID.DIZ's second line is no one-line summary")
    check(f"@VERSION@" not in texts["LUMETTE.LMN"][0] and version in texts["LUMETTE.LMN"][0],
          "LUMETTE.LMN's first line names no version")
    finish(f"{archive}: {len(names)} members, FILE_ID.DIZ {len(diz)} lines of at most "
           f"{max(len(line) for line in diz)} columns")


def reproducible(make_zip, archive, version, day, time, members):
    built = open(archive, "rb").read()
    with tempfile.TemporaryDirectory() as work:
        copies = []
        for n, member in enumerate(members):
            name, source = member.split("=", 1)
            copy = os.path.join(work, f"{n}_{os.path.basename(source)}")
            shutil.copyfile(source, copy)
            os.chmod(copy, 0o600 if n % 2 else 0o755)
            os.utime(copy, (1_000_000_000 + n * 86_400 * 400,) * 2)   # years apart
            copies.append(f"{name}={copy}")
        for zone, mask in (("UTC", 0o022), ("Pacific/Kiritimati", 0o077)):
            again = os.path.join(work, f"again_{mask:o}.zip")
            old_mask = os.umask(mask)
            run = subprocess.run([sys.executable, make_zip, again, version, day, time] + copies,
                                 env=dict(os.environ, TZ=zone), capture_output=True, text=True)
            os.umask(old_mask)
            check(run.returncode == 0, f"make_zip.py exited {run.returncode}: {run.stderr.strip()}")
            if run.returncode == 0:
                rebuilt = open(again, "rb").read()
                first = next((i for i, (a, b) in enumerate(zip(built, rebuilt)) if a != b), min(len(built), len(rebuilt)))
                check(rebuilt == built, f"TZ={zone} umask {mask:o}: {len(rebuilt)} bytes against the build's "
                                        f"{len(built)}, first difference at offset {first}")
    finish(f"{archive}: the same {len(built)} bytes again from copies dated otherwise")


def sample(pexhost, archive):
    with tempfile.TemporaryDirectory() as home:
        for folder in ("menus", "text", "pex"):
            os.makedirs(os.path.join(home, folder))
        with zipfile.ZipFile(archive) as z:
            for name in ("LUMETTE.PEX", "LUMETTE.LMN"):
                open(os.path.join(home, "pex" if name.endswith(".PEX") else "", name), "wb").write(z.read(name))
        # The lightbar's menu: the README's entries, and one for each item's hotkey.
        menu = ["auto 60 LUMETTE.PEX LUMETTE.LMN", "auto 5  main", "M 1 messages", "F 5 main", "B 5 main", "G 2"]
        open(os.path.join(home, "menus", "main.mnu"), "w").write("\n".join(menu) + "\n")
        open(os.path.join(home, "menus", "messages.mnu"), "w").write("auto 5 main\nQ 1 main\n")
        open(os.path.join(home, "text", "main.ans"), "wb").write(b"\x1b[2J\x1b[0;37mMain menu\r\n")
        open(os.path.join(home, "text", "main.asc"), "wb").write(b"Main menu\r\n")
        run = subprocess.run([pexhost, "check", home], capture_output=True, text=True)
        findings = (run.stdout + run.stderr).strip()
        check(run.returncode == 0, f"pexhost check exited {run.returncode}")
        check(" error: " not in findings and " warning: " not in findings,
              "the home check found:\n    " + findings.replace("\n", "\n    "))
    finish("the archive's LUMETTE.LMN and LUMETTE.PEX pass the home check")


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "contents":
        contents(*args)
    elif mode == "reproducible":
        reproducible(args[0], args[1], args[2], args[3], args[4], args[5:])
    elif mode == "sample":
        sample(*args)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
