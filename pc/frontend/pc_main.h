// The entry of every program that runs on the emulated PC: parses the PC's
// options (options.h), starts the PC with a DOS prompt on its screen, runs
// the DOS program in the window or headless, and, when stdout is a
// terminal, prints the text screen the program left.
#pragma once

namespace pc {

// program is the DOS program's entry (dos_main for the viewer). Returns the
// exit code for main(): the program's, or 2 for a bad option.
int pc_main(int argc, char** argv, int (*program)(int, char**));

}  // namespace pc
