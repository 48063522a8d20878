// Menu function 3: a shell command of the sysop's whose output (standard
// output and error) is shown to the caller, bare LF turned into CR LF. It
// gets no input from the caller and is stopped after a time limit.
//
// The command runs in a process group of its own, with a small clean
// environment and no open files but 0-2, and the whole group is ended when
// the run ends: at the time limit, at the caller's hang-up, when the shell
// has exited (a command it left behind in the background goes too) and when
// the process that started it ends (door_group.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pexhost {

// How long a door may run before it is killed.
inline constexpr int kDoorLimitMs = 30'000;

struct ExternalRun {
    std::string command;
    std::string folder;                    // working folder (the BBS home)
    int limit_ms = kDoorLimitMs;           // then the program is killed
    std::vector<std::string> environment;  // NAME=VALUE, all the program gets
    std::function<void(const char* bytes, size_t count)> output;
    std::function<bool()> caller_present;  // false: stop at once
};

// false with a one-line reason when the program could not be started.
bool run_external_program(const ExternalRun& run, std::string& error);

}  // namespace pexhost
