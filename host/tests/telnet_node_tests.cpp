// One telnet node in-process on the virtual clock, over a socket pair: the
// time limits a node keeps, what the caller is told, and what the node logs,
// at their exact times. (The listener's own tests, with real processes, are
// in listener_tests.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "socket_pair.h"
#include "telnet/telnet_node.h"
#include "virtual_clock.h"

namespace pexhost {
namespace {

using testing::SocketPair;
using testing::VirtualClock;
using namespace std::chrono_literals;

// Reads until the line ends, as a session waiting for keys does.
int reading_session(const SessionOptions&, CallerLine& line, HostClock&) {
    uint8_t keys[64];
    while (line.read(keys, 10) >= 0) {
    }
    return 0;
}

// A caller silent too long, and a call past its time however busy the
// caller is: each is told why, hung up at its time, and the node logs it.
TEST(TelnetNode, LimitsAreToldAndLogged) {
    const struct {
        const char* name;
        int idle_s, call_s;
        bool caller_types;  // a key every 100 ms
        const char* told;
        const char* logged;
        std::chrono::milliseconds ends_at;
    } rows[] = {
        {"idle", 1, 0, false, "No key for 1 second: hanging up.", "node 1 caller idle for 1 s: hung up", 1000ms},
        {"idle after the last key", 1, 0, true, "No key for 1 second: hanging up.",
         "node 1 caller idle for 1 s: hung up", 1500ms},
        {"call time", 0, 1, true, "Time is up", "node 1 call time of 1 s used up: hung up", 1000ms},
        {"call time, silent caller", 5, 2, false, "Time is up", "node 1 call time of 2 s used up: hung up", 2000ms},
    };
    for (const auto& row : rows) {
        SocketPair pair;
        VirtualClock clock;
        int keys_left = row.idle_s > 0 ? 5 : 1000;  // the idle caller stops typing after 500 ms
        std::function<void()> key = [&] {
            if (keys_left-- <= 0) return;
            pair.send("k");
            clock.after(100ms, key);
        };
        if (row.caller_types) clock.after(100ms, key);
        NodeSettings settings;
        settings.ansi = AnsiMode::yes;
        settings.charset = CharsetMode::cp437;
        settings.idle_s = row.idle_s;
        settings.call_s = row.call_s;
        ::testing::internal::CaptureStderr();
        const int code = run_node(pair.server, 1, settings, reading_session, clock);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 0) << row.name;
        EXPECT_EQ(clock.elapsed(), row.ends_at) << row.name;
        EXPECT_NE(pair.received().find(row.told), std::string::npos) << row.name;
        EXPECT_NE(log.find(row.logged), std::string::npos) << row.name << "\n" << log;
    }
}

}  // namespace
}  // namespace pexhost
