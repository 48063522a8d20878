#!/usr/bin/env python3
"""One-off: writes the first kestraline.score from the arrangement below. Not part of the build.

The tune ("Kestrel Line", A minor, 136.5 beats a minute) is arranged here in
sixteenth-note steps; this turns it into tracker rows. Patterns at speed 2
(2 ticks a row) hold four bars at one row a sixteenth, patterns at speed 1
hold two bars at two rows a sixteenth, so the beat stays the same while the
arpeggios can run in 32nds. After this ran once the score is the source.
usage: compose.py OUT.score
"""
import sys

NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
SEMI = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8, "A": 9, "A#": 10, "B": 11}
LEAD, ECHO, ARP, PAD1, PAD2, BASS, KICK, SNARE, HAT = range(9)
CHANNEL_NAMES = ["lead", "echo", "arp", "pad 1", "pad 2", "bass", "kick", "snare", "hihat"]
OFF = "off"


def midi(name):
    """'A4' -> 69, 'G#5' -> 80."""
    pitch, octave = name[:-1], int(name[-1])
    return 12 * (octave + 1) + SEMI[pitch]


def note_text(m):
    return "%s%d" % (NAMES[m % 12], m // 12 - 1)


# Chords: (bass root, pad voices low..high, arpeggio tones)
CHORDS = {
    "Am": ("A1", ["A3", "C4", "E4"], ["A4", "C5", "E5", "A5"]),
    "F":  ("F1", ["A3", "C4", "F4"], ["F4", "A4", "C5", "F5"]),
    "C":  ("C2", ["G3", "C4", "E4"], ["C5", "E5", "G5", "C6"]),
    "G":  ("G1", ["G3", "B3", "D4"], ["G4", "B4", "D5", "G5"]),
    "Dm": ("D2", ["A3", "D4", "F4"], ["D5", "F5", "A5", "D6"]),
    "E":  ("E1", ["G#3", "B3", "E4"], ["E4", "G#4", "B4", "E5"]),
    "Em": ("E2", ["G3", "B3", "E4"], ["E4", "G4", "B4", "E5"]),
}


class Pattern:
    def __init__(self, number, title, speed, chords):
        self.number, self.title, self.speed, self.chords = number, title, speed, chords
        self.per_step = 2 if speed == 1 else 1          # rows per sixteenth
        self.bars = 64 // (16 * self.per_step)
        assert len(chords) == self.bars
        self.cells = [[None] * 9 for _ in range(64)]
        self.effects = [[None] * 9 for _ in range(64)]
        self.effects[0][HAT] = "F%d" % (self.speed - 1)

    def put(self, ch, step, note, sub=0):
        row = step * self.per_step + sub
        if 0 <= row < 64:
            self.cells[row][ch] = note

    def line(self, ch, notes, start_step=0):
        """notes: list of (name or None for a rest, length in sixteenths)."""
        step = start_step
        for name, length in notes:
            self.put(ch, step, OFF if name is None else midi(name))
            step += length
        return step


def melody(text):
    """'E5:4 A5:2 -:2' -> [('E5', 4), ('A5', 2), (None, 2)]"""
    out = []
    for item in text.split():
        name, length = item.split(":")
        out.append((None if name == "-" else name, int(length)))
    return out


SCALE = [midi(n) for n in ("A2", "B2", "C3", "D3", "E3", "F3", "G3")]


def third_below(name):
    m = midi(name)
    pcs = [s % 12 for s in SCALE]
    pc = m % 12
    if pc == 8:                                # G# in the dominant: a third below is E
        return note_text(m - 4).replace("-", "")
    i = pcs.index(pc)
    target = pcs[(i - 2) % 7]
    d = (pc - target) % 12
    return note_text(m - d).replace("-", "")


def harmony(notes):
    return [(None if n is None else third_below(n), l) for n, l in notes]


def echo(notes, delay):
    return [(None, delay)] + notes


def pads(p, voices=(ECHO, PAD1, PAD2)):
    for bar, chord in enumerate(p.chords):
        for ch, name in zip(voices, CHORDS[chord][1] if len(voices) == 3 else CHORDS[chord][1][1:]):
            p.put(ch, bar * 16, midi(name))


def arp(p, rate_rows=1, bars=None, octave_up=0):
    for bar, chord in enumerate(p.chords):
        if bars is not None and bar not in bars:
            continue
        tones = [midi(n) + 12 * octave_up for n in CHORDS[chord][2]]
        cycle = tones + [tones[2], tones[1]]
        rows = 16 * p.per_step
        for k in range(0, rows, rate_rows):
            p.cells[bar * rows + k][ARP] = cycle[(k // rate_rows) % len(cycle)]


def bass_octaves(p, bars=None):
    for bar, chord in enumerate(p.chords):
        if bars is not None and bar not in bars:
            continue
        root = midi(CHORDS[chord][0])
        for k, step in enumerate((0, 2, 4, 6, 8, 10, 12, 14)):
            p.put(BASS, bar * 16 + step, root + (12 if k % 2 else 0))
            p.put(BASS, bar * 16 + step + 1, OFF)


def bass_long(p):
    for bar, chord in enumerate(p.chords):
        p.put(BASS, bar * 16, midi(CHORDS[chord][0]))


def drums(p, kick=True, snare=True, hats="eighths", bars=None, fill=False):
    for bar in range(p.bars):
        if bars is not None and bar not in bars:
            continue
        base = bar * 16
        if kick:
            for s in (0, 4, 8, 12):
                p.put(KICK, base + s, midi("C3"))
            if bar % 2 == 1:
                p.put(KICK, base + 14, midi("C3"))
        if snare:
            for s in (4, 12):
                p.put(SNARE, base + s, midi("D4"))
        if hats == "eighths":
            for s in (2, 6, 10, 14):
                p.put(HAT, base + s, midi("C7"))
        elif hats == "sixteenths":
            for s in range(16):
                p.put(HAT, base + s, midi("C7") if s % 2 == 0 else midi("A6"))
        elif hats == "quarters":
            for s in (0, 4, 8, 12):
                p.put(HAT, base + s, midi("C7"))
    if fill:                                     # snare roll over the last half bar
        last = (p.bars - 1) * 16
        for s in range(8, 16):
            p.put(SNARE, last + s, midi("D4"))
            if p.per_step == 2 and s >= 12:
                p.put(SNARE, last + s, midi("D4"), sub=1)


VERSE = [
    "E5:4 A5:2 G5:2 E5:4 C5:2 D5:2",
    "C5:6 A4:2 C5:2 D5:2 E5:2 F5:2",
    "G5:4 E5:2 C5:2 G5:4 A5:2 G5:2",
    "D5:8 B4:4 D5:2 G5:2",
    "A5:4 G5:2 E5:2 A5:2 B5:2 C6:4",
    "A5:6 F5:2 C5:4 F5:2 G5:2",
    "A5:4 F5:2 D5:2 F5:4 E5:2 D5:2",
    "E5:4 G#5:4 B5:4 -:4",
]
CHORUS = [
    "C6:4 A5:4 F5:2 A5:2 C6:2 D6:2",
    "B5:6 G5:2 D5:4 G5:2 A5:2",
    "B5:4 G5:4 E5:2 G5:2 B5:2 C6:2",
    "A5:12 E5:2 G5:2",
]
TURN = [
    "D6:4 C6:2 A5:2 F5:4 A5:4",
    "E5:4 G#5:2 B5:2 E6:4 D6:2 B5:2",
]
BREAK = [
    "E5:8 A5:8",
    "F5:8 C5:8",
    "E5:8 G5:4 C6:4",
    "B5:12 -:4",
]


def lead(p, bars_text, with_echo=None):
    notes = []
    for t in bars_text:
        notes += melody(t)
    p.line(LEAD, notes)
    if with_echo == "echo":
        p.line(ECHO, echo(notes, 3))
    elif with_echo == "harmony":
        p.line(ECHO, harmony(notes))


def build():
    pats = []
    # 0: intro, pads and a slow arpeggio
    p = Pattern(0, "intro: pads and arpeggio", 2, ["Am", "F", "C", "G"])
    pads(p)
    arp(p, rate_rows=1)
    bass_long(p)
    pats.append(p)
    # 1: intro build, the beat comes in
    p = Pattern(1, "intro build: the beat comes in", 2, ["Am", "F", "C", "G"])
    pads(p, (PAD1, PAD2))
    arp(p, rate_rows=1)
    bass_octaves(p)
    drums(p, snare=False, bars=(0, 1, 2))
    drums(p, kick=True, snare=False, hats="sixteenths", bars=(3,), fill=True)
    p.line(ECHO, melody("E5:16 F5:16 G5:16 B5:16"))
    pats.append(p)
    # 2, 3: groove
    for n, chords in ((2, ["Am", "F"]), (3, ["C", "G"])):
        p = Pattern(n, "groove: %s %s" % tuple(chords), 1, chords)
        pads(p)
        arp(p)
        bass_octaves(p)
        drums(p)
        pats.append(p)
    # 4..7: verse, lead with its echo
    for n, chords, bars in ((4, ["Am", "F"], VERSE[0:2]), (5, ["C", "G"], VERSE[2:4]),
                            (6, ["Am", "F"], VERSE[4:6]), (7, ["Dm", "E"], VERSE[6:8])):
        p = Pattern(n, "verse: %s %s" % tuple(chords), 1, chords)
        pads(p, (PAD1, PAD2))
        arp(p, rate_rows=2)                     # sixteenths here, so the lead stands out
        bass_octaves(p)
        drums(p)
        lead(p, bars, "echo")
        pats.append(p)
    # 8, 9: chorus, lead in thirds
    for n, chords, bars in ((8, ["F", "G"], CHORUS[0:2]), (9, ["Em", "Am"], CHORUS[2:4])):
        p = Pattern(n, "chorus: %s %s" % tuple(chords), 1, chords)
        pads(p, (PAD1, PAD2))
        arp(p, octave_up=0)
        bass_octaves(p)
        drums(p, hats="sixteenths")
        lead(p, bars, "harmony")
        pats.append(p)
    # 10: breakdown, no drums
    p = Pattern(10, "breakdown: the tune slowed down, no drums", 2, ["Am", "F", "C", "G"])
    pads(p, (PAD1, PAD2))
    arp(p, rate_rows=2)
    bass_long(p)
    drums(p, kick=False, snare=False, hats="quarters")
    lead(p, BREAK, "echo")
    pats.append(p)
    # 11: turnaround with a snare roll
    p = Pattern(11, "turnaround: Dm E with a snare roll", 1, ["Dm", "E"])
    pads(p, (PAD1, PAD2))
    arp(p)
    bass_octaves(p)
    drums(p, fill=True)
    lead(p, TURN, "harmony")
    pats.append(p)
    # A voice that rests for a whole pattern is released at its start, so that
    # no note of the pattern before (or of the song's end, on the loop) hangs on.
    for p in pats:
        for ch in (LEAD, ECHO, ARP, PAD1, PAD2, BASS):
            if all(p.cells[r][ch] is None for r in range(64)):
                p.cells[0][ch] = OFF
            elif p.cells[0][ch] is None and ch in (LEAD, ECHO):
                p.cells[0][ch] = OFF
    order = [0, 1, 2, 3, 2, 3, 4, 5, 6, 7, 8, 9, 8, 11, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 9, 2, 11]
    return pats, order


INSTRUMENTS = [
    # name, modulator (20 40 60 80 E0), carrier (20 40 60 80 E0), C0, comment
    ("lead", (0x21, 0x18, 0xF2, 0x54, 0x01), (0x61, 0x00, 0xF2, 0x35, 0x00), 0x0A,
     "bright lead: half-sine modulator, feedback 5, vibrato on the carrier"),
    ("echo", (0x21, 0x20, 0xF2, 0x54, 0x01), (0x61, 0x0C, 0xF2, 0x36, 0x00), 0x0A,
     "the lead's echo and second voice: softer, less bright"),
    ("arp", (0x02, 0x20, 0xF5, 0x28, 0x00), (0x01, 0x0E, 0xF5, 0x27, 0x00), 0x06,
     "pluck: no sustain, decays on its own"),
    ("pad 1", (0x21, 0x26, 0x62, 0x14, 0x00), (0x61, 0x0E, 0x52, 0x15, 0x00), 0x04,
     "pad: slow attack and release"),
    ("pad 2", (0x22, 0x2A, 0x62, 0x14, 0x00), (0x61, 0x0E, 0x52, 0x15, 0x00), 0x04,
     "pad, one octave of colour more on the modulator"),
    ("bass", (0x21, 0x16, 0xF4, 0x86, 0x00), (0x21, 0x00, 0xF3, 0x48, 0x00), 0x0C,
     "bass: growling modulator, feedback 6"),
    ("kick", (0x01, 0x12, 0xF9, 0xFF, 0x00), (0x00, 0x00, 0xF7, 0xF8, 0x00), 0x08,
     "kick: carrier an octave under the note, modulator click dies fast"),
    ("snare", (0x0C, 0x00, 0xF7, 0xF8, 0x00), (0x02, 0x06, 0xF8, 0xF8, 0x00), 0x0F,
     "snare: noisy modulator (feedback 7) heard beside the carrier"),
    ("hihat", (0x0F, 0x04, 0xFA, 0xFA, 0x00), (0x0F, 0x12, 0xFA, 0xFA, 0x00), 0x0F,
     "hi-hat: both operators at x15, feedback 7, very short"),
]


def write(path):
    pats, order = build()
    out = []
    out.append("; kestraline theme (\"Kestrel Line\"), an HSC-Tracker score.")
    out.append(";")
    out.append("; Instruments: OPL2 register values of the modulator and carrier operator")
    out.append("; (20: tremolo/vibrato/sustain/KSR/multiple, 40: key scale/attenuation,")
    out.append("; 60: attack/decay, 80: sustain level/release, E0: waveform) and of the")
    out.append("; channel (C0: feedback/connection). Instrument n plays on channel n+1 from")
    out.append("; the start; instruments not listed are all zero.")
    out.append(";")
    out.append("; Patterns: 64 rows of 9 channels; a cell is a note (C-4, C#4 ... with")
    out.append("; C-4 the middle C), '---' for none or 'off' to release, then an effect in")
    out.append("; two hex digits or '..'. Fx sets the speed to x+1 timer ticks a row; every")
    out.append("; pattern sets its own in row 00 so the loop back to the start keeps time.")
    out.append("")
    for i, (name, mod, car, c0, comment) in enumerate(INSTRUMENTS):
        out.append("instrument %d   ; %s" % (i, comment))
        out.append("    modulator  " + " ".join("%02X=%02X" % (r, v) for r, v in zip((0x20, 0x40, 0x60, 0x80, 0xE0), mod)))
        out.append("    carrier    " + " ".join("%02X=%02X" % (r, v) for r, v in zip((0x20, 0x40, 0x60, 0x80, 0xE0), car)))
        out.append("    channel    C0=%02X" % c0)
        out.append("")
    out.append("; 28 positions; after the last the song jumps back to position 0.")
    out.append("order " + " ".join(str(o) for o in order))
    out.append("")
    header = ";row |" + "|".join(" %-7s" % n for n in CHANNEL_NAMES)
    for p in pats:
        out.append("pattern %d   ; %s, speed %d" % (p.number, p.title, p.speed))
        out.append(header)
        for r in range(64):
            cells = []
            for ch in range(9):
                n = p.cells[r][ch]
                e = p.effects[r][ch]
                nt = "---" if n is None else ("off" if n == OFF else note_text(n))
                cells.append(" %s %s " % (nt, e if e else ".."))
            out.append("  %02d |" % r + "|".join(cells))
        out.append("")
    open(path, "w").write("\n".join(out))


if __name__ == "__main__":
    write(sys.argv[1])
