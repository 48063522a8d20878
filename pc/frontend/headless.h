// The headless front end (--headless): runs the program on the virtual
// clock as fast as the host allows, with the key script and what the
// options record (recording.h). The run ends at the time limit
// (--max-seconds, kDefaultHeadlessSeconds unless given) with
// kTimeLimitExitCode and a note; after the program it goes on only while
// shots are still to be taken.
#pragma once

#include "frontend/options.h"
#include "frontend/recording.h"
#include "pc.h"

namespace pc {

// Runs program(argc, argv) on pc; returns its exit code, kTimeLimitExitCode
// at the time limit, 2 for a bad key script, or 1 when an output file could
// not be written or a shot was never taken (each with a one-line message).
int run_headless(Pc& pc, const PcOptions& options, int (*program)(int, char**), int argc, char** argv);

}  // namespace pc
