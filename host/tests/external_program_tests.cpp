// Menu function 3's program and everything it starts end together: at the
// time limit and when the caller goes, also what it left in the background.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "session/external_program.h"

namespace pexhost {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Whether pid has ended (or is a zombie), waiting a moment for a SIGKILL
// sent to land.
bool gone(pid_t pid) {
    const auto deadline = Clock::now() + 1s;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_field, name, state;
        if (!(stat >> pid_field >> name >> state) || state == "Z") return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// The pids a command printed ("pids=A B").
std::vector<pid_t> pids_in(const std::string& output) {
    std::vector<pid_t> pids;
    const size_t at = output.find("pids=");
    if (at == std::string::npos) return pids;
    const char* p = output.c_str() + at + 5;
    char* end = nullptr;
    for (long pid = std::strtol(p, &end, 10); end != p; pid = std::strtol(p, &end, 10)) {
        pids.push_back(static_cast<pid_t>(pid));
        p = end;
    }
    return pids;
}

TEST(ExternalProgram, EveryProcessItStartedEndsWithTheRun) {
    const struct {
        const char* name;
        const char* command;
        int limit_ms;
        bool caller_stays;
    } rows[] = {
        {"time limit, two in the background", "sleep 4711 & a=$!; sleep 4712 & echo pids=$a $! $$; wait", 300, true},
        {"caller gone", "sleep 4713 & echo pids=$! $$; sleep 4714", 10'000, false},
    };
    for (const auto& row : rows) {
        std::string output;
        ExternalRun run;
        run.command = row.command;
        run.limit_ms = row.limit_ms;
        run.output = [&](const char* bytes, size_t count) { output.append(bytes, count); };
        run.caller_present = [&] { return row.caller_stays || output.find("pids=") == std::string::npos; };
        std::string error;
        const auto start = Clock::now();
        ASSERT_TRUE(run_external_program(run, error)) << error;
        EXPECT_LT(Clock::now() - start, 2s) << row.name;
        const std::vector<pid_t> pids = pids_in(output);
        ASSERT_FALSE(pids.empty()) << row.name << ": " << output;
        for (const pid_t pid : pids) EXPECT_TRUE(gone(pid)) << row.name << ": " << pid;
    }
}

}  // namespace
}  // namespace pexhost
