#!/usr/bin/env python3
"""HSC module: reads the score, checks the module's rules, writes the HSC-Tracker module.

Layout written: 128 instrument records of 12 bytes, an order list of 51 bytes
(the positions, then 0x80: jump back to position 0, then 0xFF), and the
patterns of 64 rows x 9 channels x (note, effect).
usage: build_hsc.py SCORE OUT.cpp OUT.hsc      the shipped module, with its rules
       build_hsc.py --module SCORE OUT.hsc    any module of the format (the player's tests)

A score for --module is held only to the format's own rules, and may say
more than the shipped one: the order list as written (pattern numbers,
"jump:N" for the jump to position N, "end", or a raw byte "xNN"), patterns
0..49 with rows left out (empty) and fewer than nine cells a row, "ins NN"
cells (instrument change), raw note bytes "xNN", and a fine tune
"tune=NN" (the record's last byte) on an instrument's channel line.
"""
import re

import assetlib

INSTRUMENTS = 128
INSTRUMENT_BYTES = 12
ORDER_BYTES = 51
POSITION_LIMIT = 50             # positions 0..49; the last order entry is never played
PATTERNS = 12
POSITIONS = 28
ROWS = 64
CHANNELS = 9
PATTERN_BYTES = ROWS * CHANNELS * 2
MODULE_BYTES = INSTRUMENTS * INSTRUMENT_BYTES + ORDER_BYTES + PATTERNS * PATTERN_BYTES   # 15,411
JUMP_TO_START = 0x80            # order entry: bit 7 set, go to position (entry & 0x7F)
ORDER_UNUSED = 0xFF
NOTE_OFF = 0x7F                 # "pause": key off
NOTE_FIRST, NOTE_LAST = 1, 96   # HSC note n sounds MIDI note n + 12 (12 = C1)
MIDI_OFFSET = 12
INSTRUMENT_CHANGE = 0x80        # cell note byte: the effect byte names the new instrument
MAX_PATTERNS = 50
ORDER_JUMP, ORDER_END = 0x80, 0xFF
FINE_TUNE_BYTE = 11
KSL_LOW_BIT = 0x40
SPEED_EFFECT = 0xF0             # Fx: x + 1 timer ticks per row
TICK_HZ = 18.2                  # the PC's timer tick, which drives the player
LOOP_SECONDS = (100, 140)       # about two minutes before the song repeats
LONGEST_HELD_NOTE_S = 8.0       # a sustained note held longer has been forgotten
SUSTAIN_BIT = 0x20              # carrier register 20: the note holds until released
# Byte of the 12-byte instrument record for each (operator, register family).
RECORD_BYTE = {
    ("carrier", 0x20): 0, ("modulator", 0x20): 1,
    ("carrier", 0x40): 2, ("modulator", 0x40): 3,
    ("carrier", 0x60): 4, ("modulator", 0x60): 5,
    ("carrier", 0x80): 6, ("modulator", 0x80): 7,
    ("channel", 0xC0): 8,
    ("carrier", 0xE0): 9, ("modulator", 0xE0): 10,
}
REGISTER_LIMIT = {0xC0: 0x0F, 0xE0: 0x03}    # feedback/connection; OPL2 has four waveforms
NOTE_NAMES = {"C-": 0, "C#": 1, "D-": 2, "D#": 3, "E-": 4, "F-": 5, "F#": 6, "G-": 7, "G#": 8,
              "A-": 9, "A#": 10, "B-": 11}


def tracker_level(value):
    """The tracker keeps register 40's two KSL bits the other way round: bit 6 set swaps them."""
    return value ^ ((value & KSL_LOW_BIT) << 1)


def raw_byte(text):
    m = re.fullmatch(r"x([0-9A-F]{2})", text)
    return int(m.group(1), 16) if m else None


def parse_note(text, where, source, free=False):
    if text == "---":
        return 0
    if text == "off":
        return NOTE_OFF
    if free and text == "ins":
        return INSTRUMENT_CHANGE
    if free and raw_byte(text) is not None:
        return raw_byte(text)
    m = re.fullmatch(r"([A-G][-#])([0-8])", text)
    if not m or m.group(1) not in NOTE_NAMES:
        assetlib.fail(source, "notes C-1 to C-8", where, "cannot read note %r" % text)
    n = 12 * (int(m.group(2)) + 1) + NOTE_NAMES[m.group(1)] - MIDI_OFFSET
    if not NOTE_FIRST <= n <= NOTE_LAST:
        assetlib.fail(source, "notes C#0 to C-8", where, "note %r is out of the player's range" % text)
    return n


def parse_order(words, where, source):
    order = []
    for w in words:
        if w == "end":
            order.append(ORDER_END)
        elif w.startswith("jump:") and w[5:].isdigit() and int(w[5:]) < POSITION_LIMIT:
            order.append(ORDER_JUMP | int(w[5:]))
        elif raw_byte(w) is not None:
            order.append(raw_byte(w))
        elif w.isdigit() and int(w) < ORDER_JUMP:
            order.append(int(w))
        else:
            assetlib.fail(source, "order entries", where, "cannot read %r" % w)
    if len(order) > ORDER_BYTES:
        assetlib.fail(source, "51 order entries", where, "has %d" % len(order))
    return order


def parse(source, free=False):
    instruments = {}
    order = None
    patterns = {}
    current_instrument = None
    current_pattern = None
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        line = raw.split(";", 1)[0].rstrip()
        where = "line %d" % number
        if not line.strip():
            continue
        words = line.split()
        if words[0] == "instrument":
            index = int(words[1])
            if not 0 <= index < INSTRUMENTS or index in instruments:
                assetlib.fail(source, "128 instrument records", where, "instrument number %s" % words[1])
            instruments[index] = bytearray(INSTRUMENT_BYTES)
            current_instrument, current_pattern = index, None
        elif words[0] in ("modulator", "carrier", "channel"):
            if current_instrument is None:
                assetlib.fail(source, "instruments as register values", where, "no instrument above")
            for item in words[1:]:
                if free and words[0] == "channel" and item.startswith("tune="):
                    tune = raw_byte("x" + item[5:])
                    if tune is None:
                        assetlib.fail(source, "instruments as register values", where, "cannot read %r" % item)
                    instruments[current_instrument][FINE_TUNE_BYTE] = tune
                    continue
                m = re.fullmatch(r"([0-9A-F]{2})=([0-9A-F]{2})", item)
                if not m:
                    assetlib.fail(source, "instruments as register values", where, "cannot read %r" % item)
                family, value = int(m.group(1), 16), int(m.group(2), 16)
                key = (words[0], family)
                if key not in RECORD_BYTE:
                    assetlib.fail(source, "instruments as register values", where,
                                  "register %02X is not one of the %s's" % (family, words[0]))
                if value > REGISTER_LIMIT.get(family, 0xFF):
                    assetlib.fail(source, "OPL2 register values", where, "%02X=%02X is out of range" % (family, value))
                instruments[current_instrument][RECORD_BYTE[key]] = tracker_level(value) if family == 0x40 else value
        elif words[0] == "order":
            order = parse_order(words[1:], where, source) if free else [int(w) for w in words[1:]]
        elif words[0] == "pattern":
            index = int(words[1])
            if free and not 0 <= index < MAX_PATTERNS:
                assetlib.fail(source, "50 patterns", where, "pattern %d" % index)
            if index in patterns:
                assetlib.fail(source, "12 patterns", where, "pattern %d given twice" % index)
            patterns[index] = []
            current_pattern, current_instrument = index, None
        elif re.fullmatch(r"\d\d", words[0]):
            if current_pattern is None:
                assetlib.fail(source, "patterns of rows", where, "row outside a pattern")
            rows = patterns[current_pattern]
            if free and int(words[0]) >= ROWS:
                assetlib.fail(source, "64 rows a pattern", where, "row %s" % words[0])
            if free and len(rows) < int(words[0]):
                rows.extend([[(0, 0)] * CHANNELS for _ in range(int(words[0]) - len(rows))])
            if int(words[0]) != len(rows):
                assetlib.fail(source, "64 rows a pattern", where + ", pattern %d" % current_pattern,
                              "row %s where row %02d belongs" % (words[0], len(rows)))
            cells = [c.split() for c in line.split("|")[1:]]
            if free and len(cells) < CHANNELS:
                cells += [["---", ".."]] * (CHANNELS - len(cells))
            if len(cells) != CHANNELS or any(len(c) != 2 for c in cells):
                assetlib.fail(source, "9 channels a row", where, "expected 9 cells of note and effect")
            row = []
            for ch, (note, effect) in enumerate(cells):
                cell_where = "%s, pattern %d row %s channel %d" % (where, current_pattern, words[0], ch + 1)
                if not re.fullmatch(r"[0-9A-F]{2}|\.\.", effect):
                    assetlib.fail(source, "effects as two hex digits", cell_where, "cannot read %r" % effect)
                row.append((parse_note(note, cell_where, source, free), 0 if effect == ".." else int(effect, 16)))
            rows.append(row)
        else:
            assetlib.fail(source, "score syntax", where, "cannot read %r" % raw.strip())
    return instruments, order, patterns


def check(source, instruments, order, patterns):
    if sorted(patterns) != list(range(PATTERNS)):
        assetlib.fail(source, "12 patterns", "patterns", "found %s" % sorted(patterns))
    for p, rows in sorted(patterns.items()):
        if len(rows) != ROWS:
            assetlib.fail(source, "64 rows a pattern", "pattern %d" % p, "has %d rows" % len(rows))
        speed = rows[0]
        if not any(effect & 0xF0 == SPEED_EFFECT for _, effect in speed):
            assetlib.fail(source, "tempo set by the module", "pattern %d row 00" % p,
                          "sets no speed (Fx), so it would play at the speed of the one before")
    if order is None or len(order) != POSITIONS:
        assetlib.fail(source, "28 order positions", "order", "has %s positions" % (len(order) if order else 0))
    for pos, p in enumerate(order):
        if not 0 <= p < PATTERNS:
            assetlib.fail(source, "order over 12 patterns", "order position %d" % pos, "pattern %d" % p)
    for ch in range(CHANNELS):
        if not any(row[ch][0] not in (0, NOTE_OFF) for rows in patterns.values() for row in rows):
            assetlib.fail(source, "music over all nine channels", "channel %d" % (ch + 1), "plays no note")
    ticks = 0
    speed = 2
    for p in order:
        for row in patterns[p]:
            for _, effect in row:
                if effect & 0xF0 == SPEED_EFFECT:
                    speed = (effect & 0x0F) + 1
            ticks += speed
    seconds = ticks / TICK_HZ
    if not LOOP_SECONDS[0] <= seconds <= LOOP_SECONDS[1]:
        assetlib.fail(source, "about two minutes before it repeats", "order",
                      "the song lasts %.1f s" % seconds)
    check_held_notes(source, instruments, order, patterns)
    return seconds


def check_held_notes(source, instruments, order, patterns):
    """Plays the order twice (so across the loop) and finds sustained notes never released."""
    sustains = [bool(instruments.get(ch, bytes(INSTRUMENT_BYTES))[0] & SUSTAIN_BIT) for ch in range(CHANNELS)]
    held_since = [None] * CHANNELS          # (seconds, position, row) of the sounding note
    now, speed = 0.0, 2
    for lap in range(2):
        for pos, p in enumerate(order):
            for r, row in enumerate(patterns[p]):
                for _, effect in row:
                    if effect & 0xF0 == SPEED_EFFECT:
                        speed = (effect & 0x0F) + 1
                for ch, (note, _) in enumerate(row):
                    if note == NOTE_OFF:
                        held_since[ch] = None
                    elif note:
                        held_since[ch] = (now, pos, r) if sustains[ch] else None
                    if held_since[ch] and now - held_since[ch][0] > LONGEST_HELD_NOTE_S:
                        assetlib.fail(source, "no hanging notes", "channel %d, order position %d row %02d"
                                      % (ch + 1, held_since[ch][1], held_since[ch][2]),
                                      "the note is still held %.0f s later (order position %d row %02d)"
                                      % (LONGEST_HELD_NOTE_S, pos, r))
                now += speed / TICK_HZ


def module_bytes(instruments, order, patterns):
    out = bytearray()
    for i in range(INSTRUMENTS):
        out += instruments.get(i, bytes(INSTRUMENT_BYTES))
    order_list = bytes(order) + bytes([JUMP_TO_START])
    out += order_list + bytes([ORDER_UNUSED] * (ORDER_BYTES - len(order_list)))
    for p in range(PATTERNS):
        for row in patterns[p]:
            for note, effect in row:
                out += bytes((note, effect))
    assert len(out) == MODULE_BYTES
    return bytes(out)


def free_module_bytes(instruments, order, patterns):
    """Any module of the format: the order as written, patterns 0 up to the highest given."""
    out = bytearray()
    for i in range(INSTRUMENTS):
        out += instruments.get(i, bytes(INSTRUMENT_BYTES))
    order = order or []
    out += bytes(order) + bytes([ORDER_UNUSED] * (ORDER_BYTES - len(order)))
    for p in range(max(patterns) + 1 if patterns else 0):
        rows = patterns.get(p, [])
        rows = rows + [[(0, 0)] * CHANNELS] * (ROWS - len(rows))
        for row in rows:
            for note, effect in row:
                out += bytes((note, effect))
    return bytes(out)


def main(args):
    if args and args[0] == "--module":
        _, source, out_hsc = args
        assetlib.write_if_changed(out_hsc, free_module_bytes(*parse(source, free=True)))
        return
    source, out_cpp, out_hsc = args
    instruments, order, patterns = parse(source)
    check(source, instruments, order, patterns)
    assetlib.write_constant(out_cpp, out_hsc, "hsc_module", "HSC_MODULE_BYTES",
                            module_bytes(instruments, order, patterns), "kestraline.score", far=True)


if __name__ == "__main__":
    assetlib.run(main)
