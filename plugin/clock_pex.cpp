// clock.pex, the sample board's small cycle PEX: shows the time of day at
// the column and row given as its arguments (default: top right), in cyan
// on black. lumette runs it at start and at each turn of its attract cycle.
#include <cstdlib>
#include <ctime>

#include "pex_runtime.h"

namespace {

constexpr int DEFAULT_COLUMN = 70, DEFAULT_ROW = 8;

int clock_entry(int argc, char** argv) {
    const int column = argc > 1 ? std::atoi(argv[1]) : DEFAULT_COLUMN;
    const int row = argc > 2 ? std::atoi(argv[2]) : DEFAULT_ROW;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    PEX_SERVICE(PexPrintfFn, PEX_SLOT_PRINTF)
    ("\x1b[%d;%dH\x1b[0;36m\x1b[40m%02d:%02d", row, column, local.tm_hour, local.tm_min);
    return 0;
}

}  // namespace

PEX_DEFINE_HEADER(clock_entry)
