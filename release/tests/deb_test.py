#!/usr/bin/env python3
"""The host's Debian package, read but never installed on this machine.

  deb_test.py lintian DEB_DIR VERSION    lintian finds no error or warning
  deb_test.py unit DEB_DIR VERSION       pexhost.service: systemd-analyze verify
      says nothing of it (its commands pointed into the unpacked package), it
      runs as pexhost with the hardening it promises, and checks the home first
  deb_test.py unpacked DEB_DIR VERSION   the package's control fields, its
      files, --version of each program as unpacked, and a clean home check
      of the sample it seeds, run as the unit's ExecStartPre runs it
  deb_test.py service DEB_DIR VERSION    the unit's ExecStart as unpacked, with
      /etc/default/pexhost's options (on ports the system picks), on a copy
      of the sample home: it listens for telnet and SSH, makes the SSH host
      key in the home, takes a telnet call, and ends with exit 0 on SIGTERM
  deb_test.py seed DEB_DIR VERSION       postinst into another root
      (DPKG_ROOT): the first configure seeds the home from the sample, an
      upgrade's configure leaves a changed home as it is
  deb_test.py pack DEB_DIR VERSION ASSET_BUILD_DIR ASSET_SOURCE_DIR
      the unpacked kestraline pack on our own assets writes the package's
      KESTRAL.EXE byte for byte, leaves no bytecode in the package's folder,
      and with its script or template gone says which and exits 127
"""
import glob
import queue
import signal
import socket
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

UNIT = "usr/lib/systemd/system/pexhost.service"
HOME = "/var/lib/pexhost"
SAMPLE = "usr/share/pexhost/sample"
PEX_DIR = "usr/lib/pexhost/pex"
PACK_DATA = "usr/share/kestraline"
PACK_SCRIPT, PACK_TEMPLATE = PACK_DATA + "/pack/pack.py", PACK_DATA + "/KESTRAL.EXE"
FILES = ("usr/bin/pexhost", "usr/bin/kestraline", "usr/bin/pcrun", PEX_DIR + "/lumette.pex",
         PEX_DIR + "/clock.pex", PEX_DIR + "/LUMETTE.PEX", UNIT, "usr/lib/sysusers.d/pexhost.conf",
         "etc/default/pexhost", SAMPLE + "/menus/main.mnu", SAMPLE + "/lumette/main.lmn",
         "usr/share/doc/pexhost/copyright", "usr/share/doc/pexhost/changelog.gz",
         "usr/share/doc/pexhost/README.md", "usr/share/doc/pexhost/telnet.md", PACK_SCRIPT, PACK_TEMPLATE)
# The unit's own settings, each as the one value it must have.
UNIT_SETTINGS = {"User": "pexhost", "Group": "pexhost", "NoNewPrivileges": "yes", "ProtectSystem": "strict",
                 "PrivateTmp": "yes", "ReadWritePaths": HOME, "EnvironmentFile": "-/etc/default/pexhost"}
ELF_MAGIC = b"\x7fELF"
LISTENER_WAIT_S = 30        # for each log line and the caller's first bytes
TELNET_IAC = 0xFF           # RFC 854: a negotiation starts with it
NOT_STARTED = 127           # kestraline pack without its script or template
# What the package depends on beyond the libraries it links: pack.py's interpreter.
NOT_LINKED_DEPENDS = {"python3"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def finish(what):
    if failures:
        print("FAIL:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("ok: " + what)


def the_deb(deb_dir, version):
    debs = glob.glob(os.path.join(deb_dir, f"pexhost_{version}_*.deb"))
    if len(debs) != 1:
        print(f"FAIL: {len(debs)} packages pexhost_{version}_*.deb in {deb_dir}, not one")
        sys.exit(1)
    return debs[0]


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, timeout=240, **kw)


def unpack(deb, root):
    done = run(["dpkg-deb", "-x", deb, root])
    if done.returncode != 0:
        print(f"FAIL: dpkg-deb -x exited {done.returncode}: {done.stderr.strip()}")
        sys.exit(1)


def unit_settings(path):
    """The unit's KEY=VALUE lines: {key: [values]}."""
    settings = {}
    for line in open(path):
        line = line.strip()
        if line and not line.startswith(("#", ";", "[")) and "=" in line:
            key, value = line.split("=", 1)
            settings.setdefault(key, []).append(value)
    return settings


def into(root, command, home=None, options=()):
    """A unit's command line with the package's paths taken into root, the
    home it names in place of the seed it would be made from (or home), and
    $PEXHOST_OPTIONS as options."""
    words = []
    for word in shlex.split(command):
        if word == "$PEXHOST_OPTIONS":
            words += options
            continue
        if word == HOME:
            word = home or os.path.join(root, SAMPLE)
        elif word.startswith("/usr/"):
            word = root + word
        words.append(word)
    return words


def linked_packages(root):
    """The Debian packages holding the libraries the package's ELF files
    name as NEEDED, found where this machine's loader finds them."""
    libraries = {}                                  # the loader's path: its names in dpkg's database
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or open(path, "rb").read(4) != ELF_MAGIC:
                continue
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", run(["readelf", "-d", path]).stdout)
            listed = run(["ldd", path]).stdout
            found = dict(re.findall(r"^\s*(\S+) => (/\S+)", listed, flags=re.M))
            # The loader itself (NEEDED by code that uses thread-local
            # storage through __tls_get_addr) is listed by its path alone.
            for loader in re.findall(r"^\s*(/\S+) \(0x", listed, flags=re.M):
                found.setdefault(os.path.basename(loader), loader)
            for library in needed:
                check(library in found, f"{path}: {library} is not found on this machine")
                if library in found:
                    real = os.path.realpath(found[library])   # merged /usr: dpkg knows one of these
                    libraries[found[library]] = {real, found[library], real.removeprefix("/usr"), "/usr" + real}
    candidates = sorted(set().union(*libraries.values())) if libraries else []
    owners = {}
    for line in run(["dpkg-query", "-S"] + candidates).stdout.splitlines():
        if ": " in line:
            packages, path = line.split(": ", 1)
            owners[path] = {p.strip().split(":")[0] for p in packages.split(",")}
    result = set()
    for library, names in libraries.items():
        held = set().union(*(owners.get(n, set()) for n in names))
        check(held, f"no package holds {library}")
        result |= held
    return result


def lintian(deb):
    done = run(["lintian", "--tag-display-limit", "0", deb])
    tags = [line for line in done.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
    faults = [line for line in tags if line.startswith(("E: ", "W: "))]
    check(not faults, f"lintian found {len(faults)} errors and warnings:\n    " + "\n    ".join(faults))
    check(done.returncode in (0, 2) or not faults, f"lintian exited {done.returncode}: {done.stderr.strip()[-400:]}")
    finish(f"lintian: no errors or warnings ({len(tags)} other tags: " + "; ".join(tags) + ")")


def unit(deb):
    with tempfile.TemporaryDirectory() as root:
        unpack(deb, root)
        settings = unit_settings(os.path.join(root, UNIT))
        for key, value in UNIT_SETTINGS.items():
            check(settings.get(key) == [value], f"{key}= is {settings.get(key)}, not {value!r}")
        pre = settings.get("ExecStartPre", [""])
        check(len(pre) == 1 and shlex.split(pre[0])[:2] == ["/usr/bin/pexhost", "check"],
              f"ExecStartPre= is {pre}, not the home check")
        start = settings.get("ExecStart", [""])
        check(len(start) == 1 and start[0].startswith("/usr/bin/pexhost ") and start[0].endswith(" " + HOME),
              f"ExecStart= is {start}, not pexhost on {HOME}")
        # verify wants the commands to exist: they are pointed into the unpacked package.
        text = open(os.path.join(root, UNIT)).read()
        text = re.sub(r"^(ExecStart(?:Pre)?=)/usr/", lambda m: m.group(1) + root + "/usr/", text, flags=re.M)
        verified = os.path.join(root, "pexhost.service")
        open(verified, "w").write(text)
        done = run(["systemd-analyze", "verify", "--man=no", verified])
        said = (done.stdout + done.stderr).strip()
        check(done.returncode == 0 and not said, f"systemd-analyze verify exited {done.returncode}: {said}")
    finish("pexhost.service: verified, runs as pexhost, hardened, checks the home first")


def unpacked(deb, version):
    fields = {}
    for name in ("Package", "Version", "Depends", "Pre-Depends", "Recommends"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    check(fields["Package"] == "pexhost" and fields["Version"] == version,
          f"package {fields['Package']} {fields['Version']}, not pexhost {version}")
    check(not fields["Pre-Depends"] and not fields["Recommends"], "the package asks for more than its libraries")
    control = run(["dpkg-deb", "--ctrl-tarfile", deb]).returncode == 0
    check(control, "no control archive")
    with tempfile.TemporaryDirectory() as root:
        unpack(deb, root)
        subprocess.run(["dpkg-deb", "-e", deb, os.path.join(root, "DEBIAN")], check=True)
        check(open(os.path.join(root, "DEBIAN", "conffiles")).read().split() == ["/etc/default/pexhost"],
              "the conffiles are not /etc/default/pexhost alone")
        for path in FILES:
            check(os.path.isfile(os.path.join(root, path)), f"the package has no {path}")
        check(not os.path.exists(os.path.join(root, SAMPLE, "ssh")), "the sample home carries an SSH host key")
        depends = {d.split()[0] for d in fields["Depends"].split(",") if d.strip()}
        linked = linked_packages(root)
        check(depends == linked | NOT_LINKED_DEPENDS,
              f"Depends: {sorted(depends)}, but the programs link the libraries of {sorted(linked)}"
              f" and kestraline pack runs {sorted(NOT_LINKED_DEPENDS)}")
        for program in ("pexhost", "kestraline", "pcrun"):
            done = run([os.path.join(root, "usr/bin", program), "--version"])
            check(done.returncode == 0 and done.stdout == f"{program} {version}\n",
                  f"unpacked {program} --version: exit {done.returncode}, {done.stdout!r} {done.stderr.strip()!r}")
        pre = unit_settings(os.path.join(root, UNIT))["ExecStartPre"][0]
        done = run(into(root, pre))
        said = (done.stdout + done.stderr).strip()
        check(done.returncode == 0 and re.search(r": 0 errors, 0 warnings \(", said) and len(said.splitlines()) == 1,
              f"the unit's home check of the sample home: exit {done.returncode}:\n    " + said.replace("\n", "\n    "))
    finish(f"unpacked: the files, --version {version}, the sample home checks clean ({said})")


def default_options(root):
    """PEXHOST_OPTIONS as /etc/default/pexhost sets it, split as systemd's $VAR does."""
    for line in open(os.path.join(root, "etc/default/pexhost")):
        if line.startswith("PEXHOST_OPTIONS="):
            return shlex.split(shlex.split(line.split("=", 1)[1])[0])
    return []


def any_port(options):
    """The same options, the listener's ports left to the system (logged)."""
    out = list(options)
    for i, word in enumerate(out[:-1]):
        if word in ("--listen", "--ssh"):
            out[i + 1] = out[i + 1].rsplit(":", 1)[0] + ":0" if ":" in out[i + 1] else "0"
    return out


def service(deb):
    with tempfile.TemporaryDirectory() as root:
        unpack(deb, root)
        home = os.path.join(root, "home")
        shutil.copytree(os.path.join(root, SAMPLE), home)
        options = any_port(default_options(root))
        check("--listen" in options and "--ssh" in options, f"/etc/default/pexhost's options {options} do not listen")
        if os.geteuid() == 0:   # the unit's account is not here: a test as root serves as nobody
            options += ["--user", "nobody"]
            for folder, _, _ in os.walk(root):
                os.chmod(folder, 0o755)
        command = into(root, unit_settings(os.path.join(root, UNIT))["ExecStart"][0], home, options)
        listener = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line) for line in listener.stderr] + [lines.put(None)],
                         daemon=True).start()
        log = []

        def wait_for(pattern):
            deadline = time.monotonic() + LISTENER_WAIT_S
            while time.monotonic() < deadline:
                try:
                    line = lines.get(timeout=max(0.0, deadline - time.monotonic()))
                except queue.Empty:
                    break
                if line is None:
                    break
                log.append(line.rstrip())
                found = re.search(pattern, line)
                if found:
                    return found
            return None

        try:
            telnet = wait_for(r"listening on 127\.0\.0\.1:(\d+) ")
            ssh = telnet and wait_for(r"listening for ssh on 127\.0\.0\.1:(\d+) ")
            check(telnet and ssh, "the listener did not log both ports")
            check(os.path.exists(os.path.join(home, "ssh")), "no SSH host key was made in the home's ssh/")
            if telnet:
                with socket.create_connection(("127.0.0.1", int(telnet.group(1))), timeout=LISTENER_WAIT_S) as caller:
                    first = caller.recv(64)
                check(first[:1] == bytes([TELNET_IAC]), f"the telnet caller got {first!r}, not the log-on's negotiation")
        finally:
            listener.send_signal(signal.SIGTERM)
            try:
                code = listener.wait(timeout=LISTENER_WAIT_S)
            except subprocess.TimeoutExpired:
                listener.kill()
                code = listener.wait()
        wait_for(r"listener stopped")
        check(code == 0, f"the listener ended with {code} on SIGTERM, not 0")
        if failures:
            failures.append("its log:\n    " + "\n    ".join(log))
    finish("the unit's ExecStart with /etc/default/pexhost's options serves telnet and SSH, ends cleanly on SIGTERM")


def seed(deb, version):
    with tempfile.TemporaryDirectory() as root:
        unpack(deb, root)
        subprocess.run(["dpkg-deb", "-e", deb, os.path.join(root, "DEBIAN")], check=True)
        postinst = os.path.join(root, "DEBIAN", "postinst")
        home = os.path.join(root, HOME.lstrip("/"))
        os.makedirs(os.path.dirname(home))
        env = dict(os.environ, DPKG_ROOT=root)
        first = run(["sh", postinst, "configure", ""], env=env)
        check(first.returncode == 0, f"postinst configure (first install) exited {first.returncode}: {first.stderr}")
        if shutil.which("systemd-sysusers"):
            passwd = os.path.join(root, "etc", "passwd")
            lines = open(passwd).read().splitlines() if os.path.exists(passwd) else []
            check(any(line.startswith("pexhost:") and line.split(":")[5] == HOME for line in lines),
                  "systemd-sysusers made no account pexhost with its home in " + HOME)
        sample_menu = open(os.path.join(root, SAMPLE, "menus", "main.mnu")).read()
        menu = os.path.join(home, "menus", "main.mnu")
        check(os.path.isfile(menu) and open(menu).read() == sample_menu, "the first configure did not seed the home")
        if os.path.isfile(menu):
            open(menu, "a").write("# the sysop's own line\n")
            os.remove(os.path.join(home, "text", "chat.ans"))
            again = run(["sh", postinst, "configure", version], env=env)
            check(again.returncode == 0, f"postinst configure (upgrade) exited {again.returncode}: {again.stderr}")
            check(open(menu).read() == sample_menu + "# the sysop's own line\n"
                  and not os.path.exists(os.path.join(home, "text", "chat.ans")),
                  "an upgrade's configure changed the sysop's home")
            check(not os.path.exists(home + ".new"), "postinst left its half-made home behind")
    finish("postinst: the home seeded on the first install, left alone on an upgrade")


def pack(deb, built, sources):
    """kestraline pack as installed: the package's own files, wherever it is."""
    ours = ["--screen", os.path.join(sources, "release_screen.ans"), "--music", os.path.join(built, "kestraline.hsc")]
    given = ["--font", os.path.join(built, "viewer_font.bin"), "--end", os.path.join(sources, "end_screen.ans"),
             "--status", os.path.join(sources, "status_bar.ans")]
    with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as work:
        unpack(deb, root)
        kestraline = os.path.join(root, "usr/bin/kestraline")
        template = open(os.path.join(root, PACK_TEMPLATE), "rb").read()
        for extra in ([], given):
            out = os.path.join(work, "OURS.EXE")
            done = run([kestraline, "pack"] + ours + extra + ["-o", out], cwd=work)
            check(done.returncode == 0 and os.path.isfile(out) and open(out, "rb").read() == template,
                  f"our assets packed with {extra}: exit {done.returncode}, not the package's KESTRAL.EXE:"
                  f" {done.stderr.strip()}")
        caches = [f for f, _, _ in os.walk(os.path.join(root, PACK_DATA)) if os.path.basename(f) == "__pycache__"]
        check(not caches, f"kestraline pack wrote bytecode into the package's folder: {caches}")
        # (what is gone, its line on stderr)
        for gone, said in ((PACK_TEMPLATE, "kestraline pack: the viewer template "),
                           (PACK_SCRIPT, "kestraline pack: the packer ")):
            path = os.path.join(root, gone)
            os.rename(path, path + ".gone")
            out = os.path.join(work, "GONE.EXE")
            done = run([kestraline, "pack"] + ours + ["-o", out], cwd=work)
            expected = said + path + " cannot be read (No such file or directory): reinstall kestraline"
            check(done.returncode == NOT_STARTED and done.stderr.startswith(expected) and not os.path.exists(out)
                  and len(done.stderr.splitlines()) == 1,
                  f"without {gone}: exit {done.returncode}, {done.stderr!r}, not {NOT_STARTED} and {expected!r}")
            os.rename(path + ".gone", path)
    finish("kestraline pack as unpacked: our assets give its KESTRAL.EXE; without its script or template, exit 127")


def main():
    mode, deb_dir, version = sys.argv[1:4]
    deb = the_deb(deb_dir, version)
    {"lintian": lambda: lintian(deb), "unit": lambda: unit(deb), "unpacked": lambda: unpacked(deb, version),
     "service": lambda: service(deb), "seed": lambda: seed(deb, version),
     "pack": lambda: pack(deb, *sys.argv[4:6])}[mode]()


if __name__ == "__main__":
    main()
