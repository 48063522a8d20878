// The progress line of a long export (--video headless): how much of the
// run is written and how much faster than real time, on stderr when it is a
// terminal, replaced in place about twice a wall second and left as the
// last figure when the export ends. Short exports show none.
#pragma once

#include <chrono>

#include "core/machine.h"

namespace pc {

class ExportProgress {
public:
    // enabled false: nothing is ever printed.
    explicit ExportProgress(bool enabled);
    // The export has reached virtual time written.
    void update(Nanoseconds written);
    // Ends the line, if one was printed.
    void end();

private:
    using WallClock = std::chrono::steady_clock;
    bool enabled_;
    WallClock::time_point started_;
    WallClock::time_point next_;
    Nanoseconds first_ = 0;
    bool have_first_ = false;
};

}  // namespace pc
