// Web nodes under the listener with a stand-in session: the limits every
// line shares (an idle caller, a call's time) end a web call as they end a
// telnet one, told first, logged, and with a normal close.
#include <gtest/gtest.h>

#include <string>

#include <sys/wait.h>

#include "nodes/line_watch.h"
#include "nodes/listener.h"
#include "telnet_test_listener.h"
#include "web/web_front.h"
#include "web/web_node.h"
#include "web_test_caller.h"

namespace pexhost {
namespace {

using testing::eventually;
using testing::ListenerProcess;
using testing::wait_ms;
using testing::WebTestCaller;

constexpr int kCloseNormal = 1000;

// Greets, then reads until the line ends.
int drain_session(const SessionOptions&, CallerLine& line, HostClock&) {
    // A result of 0 or more from read keeps the loop below going and the keys are dropped; only a
    // negative one ends it. The session never leaves on its own, so what ends the call in these
    // tests is the line.
    const std::string hello = "hello\r\n";
    line.write({reinterpret_cast<const uint8_t*>(hello.data()), hello.size()});
    line.flush();
    uint8_t keys[256];
    while (line.read(keys, 10) >= 0) {
    }
    return 0;
}

ListenOptions web_options(int idle_s, int call_s) {
    ListenOptions options;
    options.telnet = false;
    options.web = true;
    options.web_node = web::run_web_node;
    options.web_turn_away = web::turn_away_caller;
    options.web_front = web::serve_front;
    // No extra origins are listed. The test's caller sends no Origin header by default, so
    // origin_allowed lets it in.
    options.prepare = [](std::string& error) { return web::prepare_web(WEB_ROOT, {}, error); };
    options.per_address = 0;
    options.node.ansi = AnsiMode::yes;
    options.node.idle_s = idle_s;
    options.node.call_s = call_s;
    return testing::serving_unprivileged(options);
}

TEST(WebNode, LimitsEndTheCallToldAndLogged) {
    struct Case {
        const char* name;
        int idle_s, call_s;
        std::string notice;
        const char* logged;
    };
    // Each row sets one limit to 1 s and the other to 0, so the notice and the log text show which
    // of the two ended the call.
    const Case cases[] = {
        {"idle", 1, 0, idle_notice(1), "caller idle for 1 s: hung up"},
        {"call time", 0, 1, time_up_notice(1), "call time of 1 s used up: hung up"},
    };
    for (const Case& row : cases) {
        // A new listener for each row keeps the log to that row's call, so "node 1 end" cannot be
        // matched by the row before.
        ListenerProcess listener(web_options(row.idle_s, row.call_s), drain_session);
        const uint16_t port = listener.web_port();
        ASSERT_NE(port, 0) << row.name << listener.log();
        WebTestCaller caller(port);
        // This has to hold before screen() is used: without an upgrade the caller has no terminal,
        // and screen() would dereference a null pointer.
        ASSERT_TRUE(caller.upgraded()) << row.name;
        EXPECT_TRUE(caller.screen().wait_text("hello", wait_ms)) << row.name;
        EXPECT_TRUE(caller.screen().wait_text(row.notice, wait_ms)) << row.name << caller.screen().data();
        EXPECT_TRUE(caller.wait_closed(wait_ms)) << row.name;
        // Read after wait_closed, because the code stays 0 until the caller's I/O thread has seen
        // the line end.
        EXPECT_EQ(caller.close_code(), kCloseNormal) << row.name;
        EXPECT_TRUE(listener.wait_log(row.logged, wait_ms)) << row.name << listener.log();
        EXPECT_TRUE(listener.wait_log("node 1 end", wait_ms)) << row.name << listener.log();
        EXPECT_EQ(listener.unclean_ends(), std::vector<std::string>{}) << row.name;
        EXPECT_TRUE(WIFEXITED(listener.stop())) << row.name;
    }
}

}  // namespace
}  // namespace pexhost
