"""An HSC-Tracker module as a file, and the rules under which the viewer's
player plays it in place (the same as viewer/hsc_module.cpp's): 128
instruments of 12 bytes, an order list of 51 entries, whole patterns of
1,152 bytes, at most 50, and an order list that names only patterns there."""
ORDER_OFFSET = 128 * 12
ORDER_ENTRIES = 51
PATTERNS_OFFSET = ORDER_OFFSET + ORDER_ENTRIES       # 1,587
PATTERN_BYTES = 64 * 9 * 2                           # 1,152
MAX_PATTERNS = 50
POSITIONS = 50                                       # the 51st entry is never reached
ORDER_MARKER = 0x80                                  # 0x80..0xB1 jump to the position in the low bits
ORDER_END_FIRST = 0xB2                               # and above: the song ends (starts again)
MAX_MODULE_BYTES = PATTERNS_OFFSET + MAX_PATTERNS * PATTERN_BYTES   # 59,187


def read(path, findings):
    """The module's bytes, or None after an error."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_MODULE_BYTES + 1)
    except OSError as e:
        findings.error(path, 0, 0, "cannot be read (%s): check the path" % e.strerror)
        return None
    if len(data) > MAX_MODULE_BYTES:
        findings.error(path, 0, MAX_MODULE_BYTES, "larger than %d bytes, the size of 50 patterns, the most an "
                       "HSC module holds: is it an HSC-Tracker module?" % MAX_MODULE_BYTES)
        return None
    if len(data) < PATTERNS_OFFSET + PATTERN_BYTES or (len(data) - PATTERNS_OFFSET) % PATTERN_BYTES:
        findings.error(path, 0, len(data), "%d bytes is not 1,587 + 1,152 x patterns: the module is cut short, "
                       "has bytes after its last pattern, or is no HSC-Tracker module; save it again from the "
                       "tracker" % len(data))
        return None
    patterns = (len(data) - PATTERNS_OFFSET) // PATTERN_BYTES
    order = data[ORDER_OFFSET:ORDER_OFFSET + ORDER_ENTRIES]
    positions = 0
    while positions < ORDER_ENTRIES and not order[positions] & ORDER_MARKER:
        positions += 1
    if positions == 0:
        findings.error(path, 0, ORDER_OFFSET, "order position 0 holds no pattern: the song has nothing to play")
        return None
    ok = True
    for i in range(positions):
        if order[i] >= patterns:
            findings.error(path, 0, ORDER_OFFSET + i, "order position %d plays pattern %d, but the module has "
                           "patterns 0 to %d: add the pattern or change the order list" % (i, order[i], patterns - 1))
            ok = False
    if positions < POSITIONS and order[positions] < ORDER_END_FIRST and \
            order[positions] & ~ORDER_MARKER >= positions:
        findings.error(path, 0, ORDER_OFFSET + positions, "order position %d jumps to position %d, past the %d "
                       "positions that play patterns: jump to one of them" % (positions, order[positions] & 0x7F,
                                                                             positions))
        ok = False
    return data if ok else None
