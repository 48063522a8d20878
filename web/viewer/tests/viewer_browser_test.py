#!/usr/bin/env python3
"""The viewer page (build/web/kestraline.html) in Debian's Chromium, headless,
served by a static server of this test's own on a free port, against
kestraline on our emulated PC.

The browser (viewer_browser.js, puppeteer-core) reaches no host but the
server's, so the page runs from its folder alone. Then:
- the page shows the sound notice until the first key;
- once the fade-in is over, the emulator's frame is our PC's frame of the
  opened view (every cell but the activity bar's), and the page's own
  screenshot shows the same status bar row where the player draws it;
- Down scrolls: the view's rows are those of the opened view moved up by
  whole rows, the rows that come in and the status bar as our PC shows
  them after Down;
- Esc reaches the program: the end screen stands (its cells have the colours
  of our PC's end text, over the rows above the DOS prompt), the program
  having ended;
- the browser ends with exit code 0, the driver too.
It prints the page's load time and the bytes it fetched.

usage: viewer_browser_test.py WEB_DIR NODE NODE_MODULES KESTRALINE OUT_DIR
       (OUT_DIR receives viewer_open.png, viewer_down.png, viewer_end.png:
       the page as Chromium showed it)
"""
import functools
import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "viewer", "assets", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "dos", "tests"))
from png_read import read_png  # noqa: E402
from dosbox_test import ACTIVITY_CELLS, CELL_HEIGHT, COLUMNS, GLYPH_WIDTH, ROWS, cells_of  # noqa: E402

PAGE = "kestraline.html"
CHROMIUM = "/usr/bin/chromium"
# Our PC: the same key after the view has opened, frames before and after.
PC_KEYS = "wait:3500 down wait:1000 esc"
PC_OPEN_MS, PC_DOWN_MS = 3400, 4400
# The viewer polls the keyboard port: a held Down scrolls one row each
# time round its loop. Our PC's tap scrolls PC_DOWN_ROWS; the browser's key,
# held DOWN_HOLD_MS of wall time, one row or two (SCROLLED_ROWS).
PC_DOWN_ROWS = 2
DOWN_HOLD_MS = 30
SCROLLED_ROWS = (1, 2)
STATUS_ROW = ROWS - 1
END_ROWS = 8                # the end screen above the cursor row, where DOS prints its prompt
BLANKS, FULL_BLOCK = (0x00, 0x20, 0xFF), 0xDB
PROMPT = "C:\\>"
# The VGA's 16 text colours as its DAC holds them by default (6 bits a component).
TEXT_COLOURS = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0), (42, 42, 42),
                (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21),
                (63, 63, 63)]
READY_TIMEOUT_S = 90        # wall time: Chromium up and the emulator running
PHASE_TIMEOUT_S = 90        # wall time for each view to come
POLL_S = 0.2
RESEND_S = 5                # a key that has changed nothing by then is pressed again
CLOSE_TIMEOUT_S = 60


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_ppm(path):
    data = open(path, "rb").read()
    magic, width, height, depth, body = data.split(maxsplit=4)
    assert magic == b"P6" and depth == b"255"
    width, height = int(width), int(height)
    rows = [[tuple(body[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)] for y in range(height)]
    return width, height, rows


def differences(seen, expected, rows=range(ROWS)):
    return sorted(k for k in expected if k[0] in rows and k not in ACTIVITY_CELLS and seen[k] != expected[k])


def end_screen_faults(seen, text):
    """Cells of the first END_ROWS rows whose colours are not those their
    character and attribute in the end text give."""
    faults = []
    for r in range(END_ROWS):
        for c in range(COLUMNS):
            char, attribute = text[160 * r + 2 * c], text[160 * r + 2 * c + 1]
            fg, bg = TEXT_COLOURS[attribute & 0x0F], TEXT_COLOURS[(attribute >> 4) & 0x07]
            colours = set(seen[(r, c)][0])
            allowed = {bg} if char in BLANKS else {fg} if char == FULL_BLOCK else {fg, bg}
            if not colours <= allowed:
                faults.append((r, c))
    return faults


def scroll_faults(seen, opened, pc_down, rows):
    """Cells of seen that are not the opened view moved up by rows: the rows
    that come in are those our PC shows after Down (PC_DOWN_ROWS)."""
    faults = []
    for r in range(STATUS_ROW):
        source = r + rows
        cell = opened if source < STATUS_ROW else pc_down
        if source >= STATUS_ROW:
            source -= PC_DOWN_ROWS
        faults += [(r, c) for c in range(COLUMNS) if seen[(r, c)] != cell[(source, c)]]
    return faults + differences(seen, pc_down, rows=[STATUS_ROW])


def prompt_faults(seen):
    """The prompt's cells (C:\\>) when they are not light grey on black."""
    return [(END_ROWS, c) for c in range(len(PROMPT))
            if seen[(END_ROWS, c)][0] != (TEXT_COLOURS[0], TEXT_COLOURS[7])]


# ---- our PC ----

def run_pc(kestraline, work):
    shots = {name: os.path.join(work, f"pc_{name}.png") for name in ("open", "down")}
    end_text = os.path.join(work, "pc_end.bin")
    run = subprocess.run([kestraline, "--headless", "--keys", PC_KEYS, "--max-seconds", "30",
                          "--shot", f"{PC_OPEN_MS}:{shots['open']}", "--shot", f"{PC_DOWN_MS}:{shots['down']}",
                          "--save-text", end_text], capture_output=True, timeout=120)
    if run.returncode != 0:
        fail(f"kestraline on our PC exited {run.returncode}: {run.stderr.decode(errors='replace')}")
    frames = {name: cells_of(read_png(path), path) for name, path in shots.items()}
    return frames, open(end_text, "rb").read()


# ---- the static server ----

class Served:
    """What the server sent: bytes, and requests that found no file."""

    def __init__(self):
        self.lock = threading.Lock()
        self.bytes = 0
        self.missing = []


class Handler(http.server.SimpleHTTPRequestHandler):
    served = None

    def copyfile(self, source, outputfile):
        start = source.tell()
        super().copyfile(source, outputfile)
        with self.served.lock:
            self.served.bytes += source.tell() - start

    def send_error(self, code, message=None, explain=None):
        with self.served.lock:
            self.served.missing.append((code, self.path))
        super().send_error(code, message, explain)

    def log_message(self, format, *args):
        pass


def start_server(web_dir, served):
    handler = functools.partial(Handler, directory=web_dir)
    Handler.served = served
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- the browser ----

class Browser:
    def __init__(self, node, modules, url, work):
        self.work = work
        self.process = subprocess.Popen([node, os.path.join(HERE, "viewer_browser.js"), modules, url],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.lines = queue.Queue()
        self.console = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, word, timeout):
        """The next report starting with word; page errors are kept aside."""
        deadline = time.time() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.time()))
            except queue.Empty:
                raise AssertionError(f"the browser driver sent no {word!r} within {timeout} s")
            if line is None:
                raise AssertionError(f"the browser driver ended before {word!r}: {self.process.stderr.read()[-800:]}")
            head, _, rest = line.partition(" ")
            if head == "console":
                self.console.append(json.loads(rest))
            elif head == "error":
                raise AssertionError("the browser driver: " + rest)
            elif head == word:
                return rest

    def send(self, command, word, timeout=PHASE_TIMEOUT_S):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.expect(word, timeout)

    def frame(self):
        path = os.path.join(self.work, "frame.ppm")
        self.send("frame " + path, "frame")
        return cells_of(read_ppm(path), "the emulator's frame")

    def wait_for(self, what, check, key=None, unmoved=None):
        """Frames until check(cells) gives no faults; what names the view.
        key is pressed first, and again every RESEND_S while unmoved(cells)
        says it has had no effect (a busy machine can hand a short key's
        press and release to the program as one)."""
        deadline, faults = time.time() + PHASE_TIMEOUT_S, None
        if key:
            self.send("key " + key, "key")
            pressed = time.time()
        while time.time() < deadline:
            seen = self.frame()
            faults = check(seen)
            if not faults:
                return seen
            if key and time.time() - pressed >= RESEND_S and unmoved(seen):
                self.send("key " + key, "key")
                pressed = time.time()
            time.sleep(POLL_S)
        raise AssertionError(f"{what} did not come: {len(faults)} cells differ, first {faults[:6]}")

    def shot(self, path):
        """The page's screenshot and the cells of the player's picture in it."""
        box = json.loads(self.send("shot " + path, "shot").partition(" ")[2])
        width, height, rows = read_png(path)
        x, y = round(box["x"]), round(box["y"])
        if (round(box["width"]), round(box["height"])) != (COLUMNS * GLYPH_WIDTH, ROWS * CELL_HEIGHT):
            raise AssertionError(f"the player's picture is {box['width']}x{box['height']}, not drawn 1:1")
        picture = [row[x:x + COLUMNS * GLYPH_WIDTH] for row in rows[y:y + ROWS * CELL_HEIGHT]]
        return cells_of((COLUMNS * GLYPH_WIDTH, ROWS * CELL_HEIGHT, picture), path)

    def close(self):
        """Quits the driver; returns how the browser ended (code, signal)."""
        closed = self.send("quit", "closed", CLOSE_TIMEOUT_S)
        self.process.stdin.close()
        try:
            code = self.process.wait(timeout=CLOSE_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the browser driver did not end within {CLOSE_TIMEOUT_S} s of quit")
        if code != 0:
            raise AssertionError(f"the browser driver exited {code}")
        return closed

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def drive(browser, expected, end_text, out_dir):
    """The page's views in turn; returns (ms to the running emulator, ms to the opened view)."""
    started = time.time()
    ready_ms = int(browser.expect("ready", READY_TIMEOUT_S))
    if browser.send("notice", "notice") != "visible":
        raise AssertionError("the page does not say that a key or a click starts the sound")
    opened = browser.wait_for("the opened view (status bar after the fade-in)",
                              lambda seen: differences(seen, expected["open"]))
    open_ms = int((time.time() - started) * 1000)
    page = browser.shot(os.path.join(out_dir, "viewer_open.png"))
    faults = differences(page, expected["open"], rows=[STATUS_ROW])
    if faults:
        raise AssertionError(f"the page's screenshot shows another status bar: cells {faults[:6]} differ")

    down = browser.wait_for("the view after Down, scrolled by whole rows",
                            lambda seen: min((scroll_faults(seen, opened, expected["down"], k) for k in SCROLLED_ROWS),
                                             key=len),
                            key=f"ArrowDown {DOWN_HOLD_MS}", unmoved=lambda seen: not differences(seen, opened))
    if browser.send("notice", "notice") != "hidden":
        raise AssertionError("the sound notice stays after the first key")
    browser.shot(os.path.join(out_dir, "viewer_down.png"))

    # Standing: the program has ended and DOS has printed its prompt below.
    # Until Esc has lit its cells, the status bar is the one after Down.
    browser.wait_for("the end screen after Esc, DOS's prompt below it",
                     lambda seen: end_screen_faults(seen, end_text) + prompt_faults(seen),
                     key="Escape", unmoved=lambda seen: not differences(seen, down, rows=[STATUS_ROW]))
    browser.shot(os.path.join(out_dir, "viewer_end.png"))
    return ready_ms, open_ms


def main():
    if len(sys.argv) != 6:
        fail("usage: viewer_browser_test.py WEB_DIR NODE NODE_MODULES KESTRALINE OUT_DIR")
    web_dir, node, modules, kestraline, out_dir = sys.argv[1:]
    if not os.path.exists(CHROMIUM):
        fail(f"{CHROMIUM} is not installed (Debian package chromium; `make test` installs it)")
    if not os.path.exists(os.path.join(web_dir, PAGE)):
        fail(f"{web_dir} holds no {PAGE}: build the target web_viewer (`make web`)")
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        expected, end_text = run_pc(kestraline, work)
        served = Served()
        server = start_server(web_dir, served)
        url = f"http://127.0.0.1:{server.server_address[1]}/{PAGE}"
        print("serving", web_dir, "at", url)
        browser = Browser(node, modules, url, work)
        try:
            ready_ms, open_ms = drive(browser, expected, end_text, out_dir)
            closed = browser.close()
        except AssertionError as e:
            browser.kill()
            fail(f"{e} (page errors: {browser.console[:4]})")
        finally:
            server.shutdown()
        if closed != "0 null":
            fail(f"Chromium ended with (code, signal) {closed}, not 0")
        if served.missing:
            fail(f"the page asked for files its folder does not hold: {served.missing}")
        if browser.console:
            fail(f"the page logged errors: {browser.console[:4]}")
    print(f"page load: {ready_ms} ms to a running emulator, {open_ms} ms to the opened view; "
          f"{served.bytes} bytes fetched")


if __name__ == "__main__":
    main()
