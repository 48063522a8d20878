// Menu function 3: a door (the sysop's shell command) run for the caller,
// its output shown as it comes, in an environment of the call's own.
#include "session/session_core.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "session/external_program.h"

namespace pexhost {
namespace {

constexpr char kDoorPath[] = "/usr/local/bin:/usr/bin:/bin";

}  // namespace

void Session::run_external(const std::string& command) {
    if (command.empty()) {
        message("menu function 3 without a command");
        return;
    }
    flush_output();
    ExternalRun run;
    run.command = command;
    run.folder = options_.home;
    run.limit_ms = kDoorLimitMs;
    run.output = [this](const char* bytes, size_t count) {
        send(bytes, count);
        flush_output();
    };
    run.caller_present = [this] { return line_.connected(); };
    run.environment = door_environment();
    std::string error;
    if (!run_external_program(run, error)) message("cannot run '" + command + "': " + error);
}

// A door gets only what it can use: where to find programs, its folder, the
// caller's terminal, and the call's node, caller and speed.
std::vector<std::string> Session::door_environment() const {
    char* absolute = realpath(options_.home.c_str(), nullptr);
    const std::string home = absolute ? absolute : options_.home;
    std::free(absolute);
    return {
        std::string("PATH=") + kDoorPath,
        "HOME=" + home,
        std::string("TERM=") + (options_.ansi ? "ansi" : "dumb"),
        "PEXHOST_NODE=" + std::to_string(options_.node),
        "PEXHOST_CALLER=" + (options_.caller_address.empty() ? std::string("local") : options_.caller_address),
        "PEXHOST_SPEED=" + std::to_string(options_.connection_speed),
    };
}

}  // namespace pexhost
