// The entry of every program that runs on the emulated PC: parses and
// checks the PC's options (options.h) before anything is opened, answers
// --help and --version, starts the PC with a DOS prompt on its screen, runs
// the DOS program in the window or headless, and, when stdout is a
// terminal, prints the text screen the program left. Every message is one
// line after the program's name (report.h).
#pragma once

#include <string>

#include "frontend/options.h"

namespace pc {

// What --help and --version say of the DOS program itself.
struct ProgramInfo {
    const char* version = nullptr;  // "kestraline 1.1"
    const char* usage = nullptr;    // the program's own arguments, one a line
};

// program is the DOS program's entry (dos_main for the viewer). Returns the
// exit code for main(): the program's, 0 after --help or --version, 2 for a
// bad command line, or the front end's (headless.h, window.h).
int pc_main(int argc, char** argv, int (*program)(int, char**), const ProgramInfo& info = {});

// What pc_main does once the options are checked (the key script too):
// runs program on a fresh PC as DOS runs `command args` (args from
// options.program_args), with the prompt, in the window or headless, and
// the screen left printed on a terminal. Returns the program's exit code
// or the front end's.
int run_on_pc(PcOptions options, const std::string& command, int (*program)(int, char**));

}  // namespace pc
