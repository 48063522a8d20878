// The headless front end (--headless): runs the program on the virtual
// clock as fast as the host allows, with the key script, the frame trace,
// shots, frame files and the WAV file of the options.
//
//   --trace FILE   one line a displayed frame:
//                  F<frame> t=<ms> start=<start address> preset=<preset row scan> split=<line compare>
//                  t is the moment of its first line in virtual milliseconds
//                  with three decimals; the values are those it was shown
//                  with, the line compare as at its first line.
//   --shot MS:FILE.png   the frame on view at virtual time MS: the last one
//                  whose first line began at or before MS (also after the
//                  program has ended, while the time limit allows; a shot
//                  past the limit is reported on stderr).
//   --frames DIR   every displayed frame as DIR/<frame, 6 digits>.png.
//   --max-seconds N  the program is ended at N virtual seconds with exit
//                  code kTimeLimitExitCode and a note on stderr.
#pragma once

#include "frontend/options.h"
#include "pc.h"

namespace pc {

constexpr int kTimeLimitExitCode = 124;   // as timeout(1) ends a command

// Runs program(argc, argv) on pc; returns its exit code, kTimeLimitExitCode
// at the time limit, or 1 when an output file could not be written (with a
// one-line message on stderr).
int run_headless(Pc& pc, const PcOptions& options, int (*program)(int, char**), int argc, char** argv);

}  // namespace pc
