// The PEX of the polling benchmark: polls host_read_key until the caller
// presses q, then reports how many polls it made.
#include "pex_runtime.h"

static int poll_main(int, char**) {
    PexReadKeyFn read_key = PEX_SERVICE(PexReadKeyFn, PEX_SLOT_READ_KEY);
    long polls = 0;
    for (;;) {
        ++polls;
        if (read_key() == 'q') break;
    }
    PEX_SERVICE(PexPrintfFn, PEX_SLOT_PRINTF)("polls=%ld\r\n", polls);
    return 0;
}

PEX_DEFINE_HEADER(poll_main)
