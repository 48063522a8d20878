// The entry of every program that runs on the emulated PC: parses the PC's
// options (options.h), starts the PC with a DOS prompt on its screen, runs
// the DOS program in the window or headless, and, when stdout is a
// terminal, prints the text screen the program left.
#pragma once

#include <string>

#include "frontend/options.h"

namespace pc {

// Runs program on a fresh PC as DOS runs `command args` (args from
// options.program_args): the prompt, the window or headless, and the
// screen left printed on a terminal. Returns the program's exit code.
int run_on_pc(const PcOptions& options, const std::string& command, int (*program)(int, char**));

// program is the DOS program's entry (dos_main for the viewer). Returns the
// exit code for main(): the program's, or 2 for a bad option.
int pc_main(int argc, char** argv, int (*program)(int, char**));

}  // namespace pc
