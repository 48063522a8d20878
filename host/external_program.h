// Menu function 3: a shell command of the sysop's whose output (standard
// output and error) is shown to the caller, bare LF turned into CR LF. It
// gets no input from the caller and is stopped after a time limit.
#pragma once

#include <functional>
#include <string>

namespace pexhost {

struct ExternalRun {
    std::string command;
    std::string folder;            // working folder (the BBS home)
    int limit_ms = 30000;          // then the program is killed
    std::function<void(const char* bytes, size_t count)> output;
    std::function<bool()> caller_present;   // false: stop at once
};

// false with a one-line reason when the program could not be started.
bool run_external_program(const ExternalRun& run, std::string& error);

}  // namespace pexhost
