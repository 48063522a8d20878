#!/usr/bin/env python3
"""Tools that no one here wrote accept the assets.

- adplay (on libadplug) loads the module as HSC-Tracker, renders it once
  through to its loop point into a WAV: about two minutes long and never
  silent for more than two seconds.
- ansilove renders release_screen.ans to a PNG of the same 80x133 cells as
  the built image: blank where the image is blank, drawn in the cell's
  foreground colour where it is not.
Exits 77 (skipped) when a tool is missing.
usage: outside_tools_test.py MODULE.hsc RELEASE.ans RELEASE.bin
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_read import read_png  # noqa: E402

MODULE, RELEASE_ANS, RELEASE_BIN = sys.argv[1:4]
LOOP_SECONDS = (100, 140)
LONGEST_SILENCE_S = 2.0
WINDOW_S = 0.05
SILENCE_RMS = 30                   # of 32,767: about -60 dBFS
COLUMNS, ROWS, CELL_W, CELL_H = 80, 133, 8, 16
VGA_PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
               (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
               (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
               (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]


class Adplay(unittest.TestCase):
    @unittest.skipUnless(shutil.which("adplay"), "adplay not installed")
    def test_module_plays_as_hsc_for_about_two_minutes_without_gaps(self):
        with tempfile.TemporaryDirectory() as tmp:
            module = os.path.join(tmp, "kestraline.hsc")
            shutil.copy(MODULE, module)
            wav = os.path.join(tmp, "out.wav")
            run = subprocess.run(["adplay", "-v", "-o", "-O", "disk", "-d", wav, "-f", "22050", "--mono", module],
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn("HSC", run.stdout + run.stderr)
            with wave.open(wav) as w:
                rate, frames = w.getframerate(), w.getnframes()
                samples = array.array("h", w.readframes(frames))
        seconds = frames / rate
        self.assertGreaterEqual(seconds, LOOP_SECONDS[0])
        self.assertLessEqual(seconds, LOOP_SECONDS[1])
        window = int(rate * WINDOW_S)
        quiet_run = longest = 0
        for start in range(0, len(samples) - window, window):
            chunk = samples[start:start + window]
            rms = (sum(s * s for s in chunk) / window) ** 0.5
            quiet_run = quiet_run + 1 if rms < SILENCE_RMS else 0
            longest = max(longest, quiet_run)
        self.assertLess(longest * WINDOW_S, LONGEST_SILENCE_S, "a silent stretch of %.2f s" % (longest * WINDOW_S))


class Ansilove(unittest.TestCase):
    @unittest.skipUnless(shutil.which("ansilove"), "ansilove not installed")
    def test_release_screen_renders_to_the_same_cells(self):
        with tempfile.TemporaryDirectory() as tmp:
            png = os.path.join(tmp, "release.png")
            run = subprocess.run(["ansilove", "-o", png, RELEASE_ANS], capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            width, height, pixels = read_png(png)
        self.assertEqual((width, height), (COLUMNS * CELL_W, ROWS * CELL_H))
        with open(RELEASE_BIN, "rb") as f:
            image = f.read()
        for row in range(ROWS):
            for col in range(COLUMNS):
                ch, attr = image[(row * COLUMNS + col) * 2:(row * COLUMNS + col) * 2 + 2]
                colours = {pixels[row * CELL_H + y][col * CELL_W + x] for y in range(CELL_H) for x in range(CELL_W)}
                where = "row %d, column %d" % (row, col)
                if ch in (0, 32, 255):
                    self.assertEqual(colours, {VGA_PALETTE[0]}, where)
                else:
                    self.assertIn(VGA_PALETTE[attr & 0x0F], colours, where)
                    self.assertLessEqual(colours, {VGA_PALETTE[0], VGA_PALETTE[attr & 0x0F]}, where)


if __name__ == "__main__":
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if len(result.skipped) == result.testsRun else 0)
