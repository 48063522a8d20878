// pexhost --web with lumette behind it, called by a WebSocket client on
// loopback that relays to a terminal, as the board's page does: the menu,
// the bar and a choice; one node cap for web and telnet callers; the page
// and the refusals over HTTP; what the caller sends that closes the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>

#include "e2e_home_screen.h"
#include "ssh_test_caller.h"
#include "telnet_test_client.h"
#include "telnet_test_listener.h"
#include "web_test_caller.h"

namespace pexhost {
namespace {

using testing::eventually;
using testing::highlighted;
using testing::http_request;
using testing::ListenerProcess;
using testing::menu_shown;
using testing::ScratchHome;
using testing::screen_has;
using testing::TelnetTestClient;
using testing::wait_ms;
using testing::WebTestCaller;

// The close codes a server sends (RFC 6455, 7.4.1).
constexpr int kCloseNormal = 1000;
constexpr int kCloseUnacceptableData = 1003;
constexpr int kCloseTooBig = 1009;

std::vector<std::string> pexhost_args(const ScratchHome& home, std::vector<std::string> extra) {
    std::vector<std::string> args = {PEXHOST_PATH, "--web",     "127.0.0.1:0", "--web-root", WEB_ROOT,
                                     "--pex-dir",  LUMETTE_DIR, "--pex-dir",   PROBE_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& word : testing::serving_user_args()) args.push_back(word);
    args.push_back(home.path());
    return args;
}

void expect_all_nodes_ended(ListenerProcess& listener) {
    EXPECT_TRUE(eventually([&] { return listener.count_log(" connect ") == listener.count_log(" end "); }))
        << listener.log();
    // Fronts too (the processes that read a request) end with their connection.
    EXPECT_TRUE(eventually([&] { return listener.nodes_running().empty(); }));
    EXPECT_EQ(listener.unclean_ends(), std::vector<std::string>{}) << listener.log();
    EXPECT_EQ(listener.log().find("Sanitizer"), std::string::npos) << listener.log();
    EXPECT_EQ(listener.log().find("runtime error"), std::string::npos) << listener.log();
    EXPECT_EQ(listener.count_log("(hung)"), 0u) << listener.log();
}

WebTestCaller::Options calling_from(std::string origin, std::string subprotocol = "") {
    WebTestCaller::Options options;
    options.origin = std::move(origin);
    options.subprotocol = std::move(subprotocol);
    return options;
}

std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(WebEndToEnd, WebCallerDrawsMovesAndChooses) {
    ScratchHome home(E2E_HOME);
    ListenerProcess listener(pexhost_args(home, {"--listen", "127.0.0.1:0", "--nodes", "2"}));
    const uint16_t port = listener.web_port();
    ASSERT_NE(port, 0) << listener.log();
    WebTestCaller caller(port, calling_from("http://127.0.0.1:" + std::to_string(port), "telnet"));
    ASSERT_TRUE(caller.upgraded()) << listener.log();
    EXPECT_EQ(caller.subprotocol(), "telnet");
    TelnetTestClient& screen = caller.screen();
    ASSERT_TRUE(screen.wait_for([&] { return menu_shown(screen); }, wait_ms)) << screen.data() << listener.log();
    EXPECT_TRUE(listener.wait_log("via web", wait_ms)) << listener.log();
    // The page's terminal told its size over telnet, and takes UTF-8.
    EXPECT_TRUE(listener.wait_log("node 1 terminal (no type) 80x25, ANSI, UTF-8", wait_ms)) << listener.log();

    // The node cap is one for both kinds of caller: the third is told so
    // on its line, which then closes.
    {
        TelnetTestClient telnet_caller(listener.port());
        ASSERT_TRUE(telnet_caller.wait_for([&] { return menu_shown(telnet_caller); }, wait_ms));
        WebTestCaller third(port);
        ASSERT_TRUE(third.upgraded());
        EXPECT_TRUE(third.screen().wait_text("Sorry, all nodes busy. Please call again later.", wait_ms))
            << third.screen().data();
        EXPECT_TRUE(third.wait_closed(wait_ms));
        EXPECT_EQ(third.close_code(), kCloseNormal);
        EXPECT_TRUE(listener.wait_log("turned away: all nodes busy", wait_ms)) << listener.log();
    }

    caller.send("\x1b[B");
    ASSERT_TRUE(screen.wait_for([&] { return highlighted(screen) == 2; }, wait_ms));
    caller.send("\r");
    EXPECT_TRUE(screen.wait_for([&] { return screen_has(screen, "ENTRY BRAVO RUNS"); }, wait_ms));
    EXPECT_TRUE(screen.wait_text("[bravo done]", wait_ms));
    caller.send(" ");
    EXPECT_TRUE(screen.wait_for([&] { return menu_shown(screen); }, wait_ms));
    // The tab closes: the page closes the line, and the node ends.
    caller.hang_up();
    EXPECT_TRUE(caller.wait_closed(wait_ms));
    EXPECT_TRUE(listener.wait_log("node 1 end", wait_ms)) << listener.log();
    expect_all_nodes_ended(listener);
    EXPECT_TRUE(WIFEXITED(listener.stop()));
}

// The sample board as shipped, as the board's page meets it: the bar on
// Message areas (row 11), Down moves it to File areas (row 13), Enter
// shows the file areas screen, and the page closing ends the node.
TEST(WebEndToEnd, SampleBoardDownAndEnterShowTheFileAreas) {
    constexpr int bar_column = 12 - 1, messages_row = 11 - 1, files_row = 13 - 1, bar_background = 1;
    std::vector<std::string> args = {PEXHOST_PATH, "--web",     "127.0.0.1:0", "--web-root",
                                     WEB_ROOT,     "--pex-dir", LUMETTE_DIR};
    for (const std::string& word : testing::serving_user_args()) args.push_back(word);
    args.push_back(SAMPLE_HOME);
    ListenerProcess listener(args);
    const uint16_t port = listener.web_port();
    ASSERT_NE(port, 0) << listener.log();
    WebTestCaller::Options options = calling_from("http://127.0.0.1:" + std::to_string(port));
    options.terminal.charset = TelnetTestClient::Charset::utf8;
    WebTestCaller caller(port, options);
    ASSERT_TRUE(caller.upgraded());
    TelnetTestClient& screen = caller.screen();
    auto on_bar = [&](int row) { return screen.background(bar_column, row) == bar_background; };
    ASSERT_TRUE(screen.wait_for([&] { return on_bar(messages_row) && !on_bar(files_row); }, wait_ms)) << screen.data();
    caller.send("\x1b[B");
    ASSERT_TRUE(screen.wait_for([&] { return on_bar(files_row) && !on_bar(messages_row); }, wait_ms));
    caller.send("\r");
    EXPECT_TRUE(screen.wait_for(
        [&] { return screen_has(screen, "File areas") && screen_has(screen, "Downloads open again"); }, wait_ms))
        << screen.data();
    caller.hang_up();
    EXPECT_TRUE(caller.wait_closed(wait_ms));
    expect_all_nodes_ended(listener);
    EXPECT_TRUE(WIFEXITED(listener.stop()));
}

// Every answer but the line itself comes over plain HTTP, on one
// connection each, and takes no node.
TEST(WebEndToEnd, PageServedAndRequestsRefusedWithTheirStatus) {
    ScratchHome home(E2E_HOME);
    ListenerProcess listener(pexhost_args(home, {"--web-origin", "https://bbs.example.org", "--nodes", "1"}));
    const uint16_t port = listener.web_port();
    ASSERT_NE(port, 0) << listener.log();
    const std::string page = file_text(WEB_ROOT "/index.html");
    ASSERT_FALSE(page.empty());
    const std::vector<std::pair<std::string, std::string>> upgrade = {
        {"Connection", "Upgrade"},
        {"Upgrade", "websocket"},
        {"Sec-WebSocket-Version", "13"},
        {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    struct Case {
        const char* name;
        const char* method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    };
    auto with = [](std::vector<std::pair<std::string, std::string>> headers, std::string key, std::string value) {
        headers.emplace_back(std::move(key), std::move(value));
        return headers;
    };
    const Case cases[] = {
        {"the page", "GET", "/", {}, 200},
        {"the page by name, with a query", "GET", "/index.html?x=1", {}, 200},
        {"HEAD", "HEAD", "/", {}, 200},
        {"dot-dot out of the folder", "GET", "/../index.html", {}, 404},
        {"dot-dot escaped", "GET", "/%2e%2e/etc/passwd", {}, 404},
        {"a hidden name", "GET", "/.git", {}, 404},
        {"no such file", "GET", "/nosuch.js", {}, 404},
        {"a folder", "GET", "//", {}, 404},
        {"POST", "POST", "/", {{"Content-Length", "0"}}, 405},
        {"DELETE", "DELETE", "/index.html", {}, 405},
        {"the line without an upgrade", "GET", "/ws", {}, 426},
        {"another page's Origin", "GET", "/ws", with(upgrade, "Origin", "http://evil.example"), 403},
        {"a look-alike of the page's Origin", "GET", "/ws", with(upgrade, "Origin", "http://127.0.0.1.evil.example"),
         403},
    };
    for (const Case& row : cases) {
        const testing::HttpAnswer answer = http_request(port, row.method, row.target, row.headers);
        EXPECT_EQ(answer.status, row.status) << row.name;
        if (row.status == 200) {
            EXPECT_EQ(answer.body, std::string(row.method) == "GET" ? page : "") << row.name;
            EXPECT_EQ(answer.header("Content-Type"), "text/html; charset=utf-8") << row.name;
        }
        if (row.status == 426) {
            EXPECT_EQ(answer.header("Upgrade"), "websocket") << row.name;
        }
    }
    // The caller's words reach the log escaped.
    EXPECT_EQ(http_request(port, "GET", "/ws", with(upgrade, "Origin", "http://\xff\xfe\\")).status, 403);
    EXPECT_TRUE(listener.wait_log("Origin \"http://\\xff\\xfe\\\\\" not allowed", wait_ms)) << listener.log();
    EXPECT_EQ(listener.log().find('\xff'), std::string::npos);

    // Origins let in: the page's own, one listed, and none (not a browser).
    // One node: each caller hangs up before the next.
    for (const std::string& origin :
         {"http://127.0.0.1:" + std::to_string(port), std::string("https://bbs.example.org"), std::string()}) {
        WebTestCaller caller(port, calling_from(origin));
        EXPECT_TRUE(caller.upgraded()) << origin;
        if (!caller.upgraded()) continue;
        EXPECT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms)) << origin;
        caller.hang_up();
        EXPECT_TRUE(caller.wait_closed(wait_ms)) << origin;
        EXPECT_TRUE(eventually([&] { return listener.count_log(" connect ") == listener.count_log(" end "); }));
    }
    EXPECT_EQ(listener.count_log(" connect "), 3u) << "pages took no node: " << listener.log();
    {
        WebTestCaller refused(port, calling_from("http://evil.example"));
        EXPECT_FALSE(refused.upgraded());
    }
    expect_all_nodes_ended(listener);
    EXPECT_TRUE(WIFEXITED(listener.stop()));
}

// Files in folders of the page's folder are served; a link out of it is not.
TEST(WebEndToEnd, OnlyFilesInsideThePageFolderAreServed) {
    char made[] = "/tmp/web_root_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::filesystem::path folder = made;
    const std::filesystem::path root = folder / "board";
    std::filesystem::create_directories(root / "@xterm");
    std::ofstream(root / "index.html") << "<html>the page</html>";
    std::ofstream(root / "@xterm" / "xterm.js") << "// the terminal";
    std::ofstream(folder / "secret.txt") << "not for callers";
    std::filesystem::create_symlink(folder / "secret.txt", root / "out.txt");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::filesystem::permissions(entry.path(),
                                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    }
    std::filesystem::permissions(folder, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    ScratchHome home(E2E_HOME);
    ListenerProcess listener(pexhost_args(home, {"--web-root", root.string()}));
    const uint16_t port = listener.web_port();
    ASSERT_NE(port, 0) << listener.log();
    struct Case {
        const char* target;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"/", 200, "<html>the page</html>"},  {"/@xterm/xterm.js", 200, "// the terminal"},
        {"/%40xterm/xterm.js", 404, nullptr}, {"/out.txt", 404, nullptr},
        {"/@xterm/../out.txt", 404, nullptr}, {"/@xterm", 404, nullptr},
    };
    for (const Case& row : cases) {
        const testing::HttpAnswer answer = http_request(port, "GET", row.target);
        EXPECT_EQ(answer.status, row.status) << row.target;
        if (row.body) {
            EXPECT_EQ(answer.body, row.body) << row.target;
        }
    }
    EXPECT_EQ(http_request(port, "GET", "/@xterm/xterm.js").header("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_TRUE(eventually([&] { return listener.nodes_running().empty(); }));
    EXPECT_TRUE(WIFEXITED(listener.stop()));
    std::filesystem::remove_all(folder);
}

// A text message or one over the size cap closes the line with its code;
// none of it reaches the PEX, and the node ends cleanly, as it does when
// the caller's socket just goes.
TEST(WebEndToEnd, WhatTheCallerMayNotSendClosesTheLine) {
    ScratchHome home(E2E_HOME);
    ListenerProcess listener(pexhost_args(home, {"--nodes", "1"}));
    const uint16_t port = listener.web_port();
    ASSERT_NE(port, 0) << listener.log();
    struct Case {
        const char* name;
        std::string message;
        bool text;
        int close_code;
        const char* logged;
    };
    const Case cases[] = {
        {"a text frame", "G", true, kCloseUnacceptableData, "the caller sent a text frame"},
        {"one byte over the cap", std::string(4097, 'G'), false, kCloseTooBig,
         "the caller sent a message over 4096 bytes"},
    };
    for (const Case& row : cases) {
        WebTestCaller caller(port);
        ASSERT_TRUE(caller.upgraded()) << row.name;
        ASSERT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms))
            << row.name << listener.log();
        caller.send_message(row.message, row.text);
        EXPECT_TRUE(caller.wait_closed(wait_ms)) << row.name;
        EXPECT_EQ(caller.close_code(), row.close_code) << row.name;
        // "G" is the menu's good-bye: had it reached the PEX, the good-bye screen would show.
        EXPECT_FALSE(screen_has(caller.screen(), "GOODBYE FROM THE TEST BBS")) << row.name;
        EXPECT_TRUE(listener.wait_log(row.logged, wait_ms)) << row.name << listener.log();
        EXPECT_TRUE(eventually([&] { return listener.count_log(" connect ") == listener.count_log(" end "); }));
    }
    // The largest message allowed is the caller's keys.
    {
        WebTestCaller caller(port);
        ASSERT_TRUE(caller.upgraded());
        ASSERT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms)) << listener.log();
        caller.send_message(std::string(4095, '\0') + "G", false);
        EXPECT_TRUE(caller.screen().wait_text("GOODBYE FROM THE TEST BBS", wait_ms)) << caller.screen().data();
        EXPECT_TRUE(caller.wait_closed(wait_ms));
    }
    EXPECT_TRUE(eventually([&] { return listener.count_log(" connect ") == listener.count_log(" end "); }));
    // Carrier lost: the caller's socket closes with no close frame.
    const size_t disconnects = listener.count_log(" disconnect ");
    {
        WebTestCaller caller(port);
        ASSERT_TRUE(caller.upgraded());
        ASSERT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms)) << listener.log();
    }
    EXPECT_TRUE(eventually([&] { return listener.count_log(" disconnect ") > disconnects; })) << listener.log();
    expect_all_nodes_ended(listener);
    EXPECT_TRUE(WIFEXITED(listener.stop()));
}

}  // namespace
}  // namespace pexhost
