// Keys from the caller's line (ANSI cursor sequences decoded) and from the
// host's own keyboard (the pending special key), as one stream of key codes.
#pragma once

#include <cstdint>

// Reads after ESC before it counts as the Escape key alone: counted in
// calls of host_read_key, not in time.
constexpr int16_t ESC_WAIT_READS = 1000;

int16_t read_remote_key();  // 0 at once when no key waits
