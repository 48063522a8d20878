// The listener with real callers on loopback and fake sessions behind the
// nodes: log-on (offers, ANSI probe), the caller's bytes as a session reads
// them, the node cap, crashes, hang-ups and floods. The real host behind the
// nodes is in telnet_e2e_tests.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "nodes/listener.h"
#include "telnet_test_client.h"
#include "telnet_test_listener.h"

namespace pexhost {
namespace {

using testing::ListenerProcess;
using testing::TelnetTestClient;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;

using testing::eventually;
using testing::node_end_limit_ms;
using testing::wait_ms;

// Writes the bytes by length, so text may hold any value, 255 included. It does not flush: a
// session calls line.flush() once its output is complete.
void say(CallerLine& line, std::string_view text) {
    line.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Greets with what the node set, then shows every byte it reads as [hex].
// A few bytes act: '!' logs off (exit 3), '~' crashes, '^' hangs without
// ever looking at the line, '@' spins on connected() as a PEX's polling
// loop does, '#' sends a 255 byte.
int key_echo_session(const SessionOptions& options, CallerLine& line, HostClock&) {
    char hello[64];
    snprintf(hello, sizeof hello, "hello ansi=%d speed=%u\r\n", options.ansi ? 1 : 0, options.connection_speed);
    say(line, hello);
    snprintf(hello, sizeof hello, "screen %dx%d utf8=%d\r\n", options.screen_columns, options.screen_rows,
             options.utf8_output ? 1 : 0);
    say(line, hello);
    line.flush();
    for (;;) {
        uint8_t keys[64];
        // A negative count means the line has ended, and the session returns 0. Zero means no key
        // yet, and the loop goes round again.
        const int n = line.read(keys, 10);
        if (n < 0) return 0;
        for (int i = 0; i < n; ++i) {
            switch (keys[i]) {
            // Exit code 3 differs from the 0 that a hang-up gives, so the log shows which way the
            // session ended.
            case '!':
                say(line, "bye\r\n");
                line.flush();
                return 3;
            case '~': std::abort(); break;
            case '^':
                // Nothing here reads the line or asks whether it is connected, so a hang-up goes
                // unnoticed and only a signal ends the process.
                for (;;) pause();
            case '@':
                // Reads nothing while it spins, so connected() itself has to find out that the
                // caller has gone.
                while (line.connected()) {
                }
                return 0;
            // The X after the 255 byte gives the test a mark to search for, both in the decoded
            // data and in the raw stream.
            case '#': say(line, "\xffX"); break;
            default: {
                char shown[8];
                // Two hex digits in brackets, such as [0d], keep control bytes visible and make
                // byte boundaries plain when a test compares whole strings.
                snprintf(shown, sizeof shown, "[%02x]", keys[i]);
                say(line, shown);
            }
            }
        }
        line.flush();
    }
}

// Greets, then reads until the line ends; acts on nothing.
int drain_session(const SessionOptions&, CallerLine& line, HostClock&) {
    say(line, "hello\r\n");
    line.flush();
    uint8_t keys[256];
    // Throws away what it reads, so random input cannot make it exit early or crash as the letters
    // of the echo session would.
    while (line.read(keys, 10) >= 0) {
    }
    return 0;
}

ListenOptions options_with(int nodes, AnsiMode ansi = AnsiMode::probe, uint32_t speed = kDefaultNodeSpeedBps) {
    ListenOptions options;
    options.nodes = nodes;
    options.node.ansi = ansi;
    options.node.speed_bps = speed;
    // Short, so that a terminal that never answers costs little time. The lower bound of 290 ms in
    // the ANSI test rests on this number.
    options.node.probe_ms = 300;
    options.per_address = 0;  // every test caller calls from 127.0.0.1
    return testing::serving_unprivileged(options);
}

// Every node that started has ended, and none is left running; in a
// sanitizer build no node reported a leak or a fault.
void expect_all_nodes_ended(ListenerProcess& listener) {
    // Looks once and does not wait, so a test must first have waited for its last " end " line.
    EXPECT_TRUE(listener.nodes_running().empty());
    // The blanks around the word matter: " connect " does not match inside " disconnect ", so the
    // two counts stay apart.
    EXPECT_EQ(listener.count_log(" connect "), listener.count_log(" end "));
    EXPECT_EQ(listener.count_log(" connect "), listener.count_log(" disconnect "));
    EXPECT_EQ(listener.count_log("Sanitizer"), 0u) << listener.log();
}

TEST(Listener, OffersProbesAndGreets) {
    ListenerProcess listener(options_with(2), key_echo_session);
    ASSERT_NE(listener.port(), 0);
    TelnetTestClient caller(listener.port());
    ASSERT_TRUE(caller.wait_text("hello ansi=1 speed=38400", wait_ms)) << caller.data();
    // Six offers of 3 bytes and the 4-byte cursor request make 22: WILL ECHO, SGA and BINARY, DO
    // SGA, BINARY and NAWS, then ESC [6n. The s suffix keeps the zero bytes, at which a plain C
    // string would stop.
    EXPECT_EQ(caller.raw().substr(0, 22),
              "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00\xff\xfd\x1f\x1b[6n"s);
    caller.send("!");
    EXPECT_TRUE(caller.wait_text("bye", wait_ms));
    EXPECT_TRUE(caller.wait_closed(wait_ms));
    EXPECT_TRUE(listener.wait_log("node 1 end 127.0.0.1:", wait_ms));
    EXPECT_TRUE(listener.wait_log("exit 3", wait_ms));
    // A wait of 0 because these lines must already be in the log once the end line is.
    EXPECT_TRUE(listener.wait_log("node 1 connect 127.0.0.1:", 0));
    EXPECT_TRUE(listener.wait_log("node 1 disconnect 127.0.0.1:", 0));
    expect_all_nodes_ended(listener);
}

TEST(Listener, AnsiBitAndSpeedFromTheSettings) {
    struct Row {
        AnsiMode mode;
        bool terminal_answers;
        uint32_t speed;
        const char* hello;
        // Whether the cursor request is sent at all. With a fixed yes or no it must not be, even
        // when the terminal would answer, as in the last row.
        bool probed;
    } rows[] = {
        {AnsiMode::probe, true, 2400, "hello ansi=1 speed=2400", true},
        {AnsiMode::probe, false, 38400, "hello ansi=0 speed=38400", true},
        {AnsiMode::yes, false, 115200, "hello ansi=1 speed=115200", false},
        {AnsiMode::no, true, 38400, "hello ansi=0 speed=38400", false},
    };
    for (const auto& row : rows) {
        ListenOptions options = options_with(1, row.mode, row.speed);
        options.node.charset = CharsetMode::cp437;  // only the ANSI probe asks
        // Mode and speed belong to the listener's options, so each row starts a listener of its
        // own.
        ListenerProcess listener(options, key_echo_session);
        TelnetTestClient::Options client;
        client.answer_cursor_request = row.terminal_answers;
        TelnetTestClient caller(listener.port(), client);
        // Taken after the caller has connected, when the node may already be waiting; hence 290 ms
        // below and not the full 300.
        const auto start = Clock::now();
        EXPECT_TRUE(caller.wait_text(row.hello, wait_ms)) << row.hello << ": " << caller.data();
        EXPECT_EQ(caller.data().find("\x1b[6n") != std::string::npos, row.probed) << row.hello;
        if (row.probed && !row.terminal_answers) {
            EXPECT_GE(Clock::now() - start, 290ms);  // the probe waited (our clock started a little late)
        }
    }
}

struct BytesRow {
    const char* name;
    std::vector<std::string> pieces;  // sent with a pause between them
    std::string session_reads;        // as the echo session shows them
};

// Takes the length apart from the text, since a std::string made from "\r\0" alone would stop
// before the zero byte.
std::string S(const char* text, size_t size) { return std::string(text, size); }

// Telnet commands, doubled 255 bytes and line ends have to be decoded the same way wherever the
// stream is cut. Each row sends its pieces apart and compares the whole echo, so a byte too many
// fails as well as one too few.
TEST(Listener, TheSessionReadsOnlyTheCallersBytes) {
    // Literals such as "\x18" "b" are split because a hex escape takes in every hex digit after
    // it. In the row with CR NUL and CR LF, the last LF arrives alone but still belongs to the CR
    // before it, so three line ends give three [0d].
    const BytesRow rows[] = {
        {"cursor key whole", {"\x1b[A"}, "[1b][5b][41]"},
        {"cursor key split", {"\x1b", "[", "B"}, "[1b][5b][42]"},
        {"IAC IAC and CP437", {"\xff\xff\xdb"}, "[ff][db]"},
        {"CR NUL and CR LF", {S("\r\0", 2), "\r\n", "\r", "\n"}, "[0d][0d][0d]"},
        {"negotiation split between keys",
         {"a\xff", "\xfd",
          "\x18"
          "b"},
         "[61][62]"},
        {"subnegotiation split",
         {"\xff\xfa\x1f", S("\x00\x50\x00", 3), "\xff",
          "\xf0"
          "z"},
         "[7a]"},
        {"commands in a sequence",
         {"\x1b\xff\xf1[\xff\xf6"
          "C"},
         "[1b][5b][43]"},
    };
    // Two nodes let the next row's caller in while the node of the one before is still ending.
    ListenerProcess listener(options_with(2), key_echo_session);
    for (const auto& row : rows) {
        TelnetTestClient caller(listener.port());
        ASSERT_TRUE(caller.wait_text("speed=38400\r\n", wait_ms)) << row.name;
        // Drops the greeting, so that the data compared below is the echo alone.
        caller.clear_data();
        for (const auto& piece : row.pieces) {
            caller.send(piece);
            // The pause makes the pieces likely to arrive in separate reads, so the decoder must
            // carry its state from one to the next.
            std::this_thread::sleep_for(30ms);
        }
        // Lets late bytes come in before the exact comparison; waiting for the expected text alone
        // would miss extra output.
        caller.settle(100);
        EXPECT_EQ(caller.data(), row.session_reads) << row.name;
    }
}

TEST(Listener, RefusesWhatItDoesNotDoAndDoubles255) {
    ListenerProcess listener(options_with(1), key_echo_session);
    TelnetTestClient caller(listener.port());
    ASSERT_TRUE(caller.wait_text("speed=38400\r\n", wait_ms));
    // IAC DO 24 and IAC WILL 34 ask for two options the listener refuses, and the '#' makes the
    // session send a 255 byte. Its echo tells the test when to look at the raw stream.
    caller.send("\xff\xfd\x18\xff\xfb\x22#");
    ASSERT_TRUE(caller.wait_text("\xffX", wait_ms));
    EXPECT_NE(caller.raw().find("\xff\xfc\x18"), std::string::npos);  // WONT TTYPE
    EXPECT_NE(caller.raw().find("\xff\xfe\x22"), std::string::npos);  // DONT LINEMODE
    // On the wire the 255 is doubled, while the client's decoded data, waited for above, shows it
    // once.
    EXPECT_NE(caller.raw().find("\xff\xff"
                                "X"),
              std::string::npos);
}

// What a node learns of the caller's terminal at log-on: the window size
// from NAWS (a small one is told once), the character set from how far a
// UTF-8 character moved the cursor.
TEST(Listener, TerminalSizeAndCharsetReachTheSession) {
    using Charset = TelnetTestClient::Charset;
    // The forced rows pair a mode with a terminal of the other kind, to show that the setting wins
    // over what the terminal is. Without NAWS the session gets 0x0, meaning unknown, and that does
    // not count as a small screen.
    struct Row {
        const char* name;
        CharsetMode mode;
        Charset terminal;
        bool answers, reports_window;
        int columns, rows;
        const char* screen;
        bool told_small;
    } rows[] = {
        {"UTF-8 terminal, 80x25", CharsetMode::automatic, Charset::utf8, true, true, 80, 25, "screen 80x25 utf8=1",
         false},
        {"CP437 terminal, 132x43", CharsetMode::automatic, Charset::cp437, true, true, 132, 43, "screen 132x43 utf8=0",
         false},
        {"no answer: CP437", CharsetMode::automatic, Charset::utf8, false, true, 80, 25, "screen 80x25 utf8=0", false},
        {"forced UTF-8", CharsetMode::utf8, Charset::cp437, true, true, 80, 25, "screen 80x25 utf8=1", false},
        {"forced CP437", CharsetMode::cp437, Charset::utf8, true, true, 80, 25, "screen 80x25 utf8=0", false},
        {"no NAWS", CharsetMode::automatic, Charset::utf8, true, false, 80, 25, "screen 0x0 utf8=1", false},
        {"small terminal told", CharsetMode::automatic, Charset::utf8, true, true, 80, 24, "screen 80x24 utf8=1", true},
    };
    for (const auto& row : rows) {
        ListenOptions options = options_with(1);
        options.node.charset = row.mode;
        ListenerProcess listener(options, key_echo_session);
        TelnetTestClient::Options client;
        client.charset = row.terminal;
        // One switch silences the answers to cursor requests altogether, so in the row without
        // answers the automatic choice has nothing to measure and falls back to CP437.
        client.answer_cursor_request = row.answers;
        client.report_window = row.reports_window;
        client.columns = row.columns;
        client.rows = row.rows;
        TelnetTestClient caller(listener.port(), client);
        EXPECT_TRUE(caller.wait_text(row.screen, wait_ms)) << row.name << ": " << caller.data();
        // The text names 80x24, the only small size in the table. It is searched after the
        // session's screen line has come, so a notice sent before the session is already in the
        // data.
        const bool told = caller.data().find("drawn for 80x25; your terminal is 80x24.") != std::string::npos;
        EXPECT_EQ(told, row.told_small) << row.name;
        // Logs off from inside, so that the caller's close below is the node's doing and not the
        // test's.
        caller.send("!");
        EXPECT_TRUE(caller.wait_closed(wait_ms)) << row.name;
        EXPECT_TRUE(listener.wait_log("node 1 terminal", wait_ms)) << row.name;
    }
}

TEST(Listener, OneOverTheCapIsTurnedAway) {
    ListenerProcess listener(options_with(2), key_echo_session);
    // Both greetings are awaited below before the third call, so the two nodes are certainly taken
    // by then.
    TelnetTestClient first(listener.port()), second(listener.port());
    ASSERT_TRUE(first.wait_text("hello", wait_ms));
    ASSERT_TRUE(second.wait_text("hello", wait_ms));
    {
        TelnetTestClient third(listener.port());
        EXPECT_TRUE(third.wait_text("all nodes busy", wait_ms));
        EXPECT_TRUE(third.wait_closed(wait_ms));
        EXPECT_EQ(third.data().find("hello"), std::string::npos);
    }
    EXPECT_TRUE(listener.wait_log("turned away: all nodes busy", wait_ms));
    first.send("!");
    // The node is free only when its process has ended, not when its caller says goodbye. Without
    // this wait the fourth caller could still be turned away.
    ASSERT_TRUE(listener.wait_log("node 1 end", wait_ms));
    TelnetTestClient fourth(listener.port());
    EXPECT_TRUE(fourth.wait_text("hello", wait_ms));
    EXPECT_TRUE(listener.wait_log("node 1 connect", wait_ms));
    second.hang_up();
    fourth.hang_up();
    EXPECT_TRUE(listener.wait_log("node 2 end", wait_ms));
    // Three and not four: the first, second and fourth callers had nodes, while the third was
    // turned away without one.
    EXPECT_TRUE(eventually([&] { return listener.count_log(" end ") == 3; }));
    expect_all_nodes_ended(listener);
}

// More turned-away callers than the listener keeps lingering: each still
// gets the message, the listener's open files stay bounded, and all are
// closed again once the crowd has gone.
TEST(Listener, CrowdOverTheCap) {
    ListenerProcess listener(options_with(1), key_echo_session);
    // Counted before the first call, as the level to which the listener must return in the end.
    const int fds_before = listener.open_fds();
    TelnetTestClient inside(listener.port());
    ASSERT_TRUE(inside.wait_text("hello", wait_ms));
    std::vector<std::unique_ptr<TelnetTestClient>> crowd;
    int most_fds = 0;
    for (size_t i = 0; i < kTurnedAwayCapacity + 10; ++i) {
        crowd.push_back(std::make_unique<TelnetTestClient>(listener.port()));
        EXPECT_TRUE(crowd.back()->wait_text("all nodes busy", wait_ms)) << i;
        // Measured after each caller, because the peak may come before the last one.
        most_fds = std::max(most_fds, listener.open_fds());
    }
    // The 1 is for the caller inside. The rest may be at most the lingering callers, though 10
    // more than that capacity have called.
    EXPECT_LE(most_fds, fds_before + 1 + static_cast<int>(kTurnedAwayCapacity));
    crowd.clear();
    // The node in use must still work after the crowd has gone.
    inside.send("a");
    EXPECT_TRUE(inside.wait_text("[61]", wait_ms));
    inside.hang_up();
    // The listener learns of closed sockets a little later than the test closes them, so the count
    // is polled.
    EXPECT_TRUE(eventually([&] { return listener.open_fds() == fds_before; })) << listener.open_fds();
}

TEST(Listener, NodeCrashLeavesTheOthersServing) {
    ListenerProcess listener(options_with(2), key_echo_session);
    TelnetTestClient crashing(listener.port()), other(listener.port());
    ASSERT_TRUE(crashing.wait_text("hello", wait_ms));
    ASSERT_TRUE(other.wait_text("hello", wait_ms));
    // The session calls abort(), which ends its process with signal 6, the number looked for in
    // the log.
    crashing.send("~");
    EXPECT_TRUE(crashing.wait_closed(wait_ms));
    EXPECT_TRUE(listener.wait_log("killed by signal 6", wait_ms));
    other.send("a");
    EXPECT_TRUE(other.wait_text("[61]", wait_ms));
    // The other caller still holds one of the two nodes, so this one gets in only if the crashed
    // node's place is free again.
    TelnetTestClient next(listener.port());
    EXPECT_TRUE(next.wait_text("hello", wait_ms));
}

// A node in a PEX's polling loop when the caller hangs up ends at once; one
// that never looks at its line is killed after the grace time.
TEST(Listener, HangUpEndsTheNode) {
    struct Row {
        const char* key;
        // The longest time from hang-up to the end of the node. Only the session that never looks
        // at its line is allowed the grace time on top.
        int within_ms;
        const char* end;
    } rows[] = {
        {"@", node_end_limit_ms, "exit 0"},
        {"a", node_end_limit_ms, "exit 0"},
        {"^", kHungNodeGraceMs + node_end_limit_ms, "killed by signal 9 (hung)"},
    };
    for (const auto& row : rows) {
        ListenerProcess listener(options_with(1), key_echo_session);
        TelnetTestClient caller(listener.port());
        ASSERT_TRUE(caller.wait_text("hello", wait_ms));
        caller.send(row.key);
        // Gives the session time to act on the key, so that the hang-up finds it in the loop the
        // row is about.
        std::this_thread::sleep_for(50ms);
        const auto start = Clock::now();
        caller.hang_up();
        // Waits 500 ms past the limit, so that an end that is slightly late fails the time check
        // below and not the search in the log.
        EXPECT_TRUE(listener.wait_log("node 1 end", row.within_ms + 500)) << row.key;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(row.within_ms)) << row.key;
        EXPECT_TRUE(listener.wait_log(row.end, 0)) << row.key << listener.log();
        expect_all_nodes_ended(listener);
    }
}

// SIGHUP reloads nothing: it stops the listener as SIGTERM and Ctrl-C do.
TEST(Listener, StopHangsUpEveryNode) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        ListenerProcess listener(options_with(2), key_echo_session);
        TelnetTestClient first(listener.port()), second(listener.port());
        ASSERT_TRUE(first.wait_text("hello", wait_ms));
        ASSERT_TRUE(second.wait_text("hello", wait_ms));
        const pid_t pid = listener.pid();
        // Returns the process's wait status, which tells a normal exit with code 0 from death by
        // the signal just sent.
        const int status = listener.stop(signal_number);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal_number << ": " << status;
        EXPECT_TRUE(first.wait_closed(wait_ms));
        EXPECT_TRUE(second.wait_closed(wait_ms));
        EXPECT_EQ(listener.count_log(" end "), 2u) << signal_number;
        EXPECT_EQ(listener.count_log("listener stopped"), 1u) << signal_number;
        // Signal 0 delivers nothing and only asks whether the process exists. A dead process not
        // yet waited for would still answer, so this also shows that stop() has collected it.
        EXPECT_NE(kill(pid, 0), 0);  // gone, and its nodes with it (they were its children)
    }
}

// A burst far larger than a short accept queue, arriving while the
// listener is busy: every caller hears from it (the greeting or the busy
// message). With a short queue, callers let in by SYN cookies the listener
// never saw would wait on a silent line.
TEST(Listener, BurstOfCallersAllHearFromTheListener) {
    constexpr int burst = 300;
    ListenerProcess listener(options_with(1), drain_session);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A stopped process accepts nobody, so the callers pile up in the kernel's queue, which
    // completes their handshakes by itself.
    kill(listener.pid(), SIGSTOP);
    std::vector<pollfd> callers;
    for (int i = 0; i < burst; ++i) {
        // Non-blocking, so connect() returns at once and the whole burst goes out without waiting
        // for the earlier callers.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        callers.push_back({fd, POLLIN, 0});
    }
    std::this_thread::sleep_for(300ms);  // the handshakes, by the system alone
    kill(listener.pid(), SIGCONT);
    int heard = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    while (heard < burst && Clock::now() < deadline) {
        poll(callers.data(), callers.size(), 50);
        for (pollfd& caller : callers) {
            // A caller already heard has fd -1, which poll() skips and reports with no events. It
            // is therefore neither read nor counted twice.
            if (caller.fd < 0 || caller.revents == 0) continue;
            char byte;
            // One byte is enough, as the greeting and the busy message both count as being heard.
            if (recv(caller.fd, &byte, 1, MSG_DONTWAIT) > 0) {
                ++heard;
                close(caller.fd);
                caller.fd = -1;
            }
        }
    }
    for (const pollfd& caller : callers) {
        if (caller.fd >= 0) close(caller.fd);
    }
    EXPECT_EQ(heard, burst);
}

TEST(Listener, CallsPerAddressAreLimited) {
    ListenOptions options = options_with(3);
    // Three nodes but one call per address: two nodes are still free when the second caller is
    // refused, so the reason can only be the address.
    options.per_address = 1;
    ListenerProcess listener(options, key_echo_session);
    EXPECT_TRUE(listener.wait_log("(3 nodes, 1 per address, no call time limit", 0)) << listener.log();
    TelnetTestClient first(listener.port());
    ASSERT_TRUE(first.wait_text("hello", wait_ms));
    {
        TelnetTestClient second(listener.port());
        EXPECT_TRUE(second.wait_text(per_address_message(1), wait_ms)) << second.data();
        EXPECT_TRUE(second.wait_closed(wait_ms));
        EXPECT_EQ(second.data().find("hello"), std::string::npos);
    }
    EXPECT_TRUE(listener.wait_log("turned away: 1 call from 127.0.0.1 already", wait_ms)) << listener.log();
    first.send("!");
    // The first call counts against the address until its node has ended, so the third caller must
    // wait for that.
    ASSERT_TRUE(listener.wait_log("node 1 end", wait_ms));
    TelnetTestClient third(listener.port());
    EXPECT_TRUE(third.wait_text("hello", wait_ms));
}

void limit_open_files() {
    // Soft and hard limit are both 40, so a process without privileges cannot raise it again. It
    // must apply to the listener and not to the test, which holds up to 51 callers itself.
    const rlimit limit{40, 40};
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Out of open files: the log says so at most once a second, and the
// callers waiting still hear that all nodes are busy.
TEST(Listener, OutOfOpenFilesCallersHearBusy) {
    ListenerProcess listener(options_with(1), key_echo_session, limit_open_files);
    ASSERT_NE(listener.port(), 0) << listener.log();
    TelnetTestClient inside(listener.port());
    ASSERT_TRUE(inside.wait_text("hello", wait_ms));
    std::vector<std::unique_ptr<TelnetTestClient>> crowd;
    const auto start = Clock::now();
    // More callers than the listener may have files open, all kept connected, so it is sure to
    // reach the limit.
    for (int i = 0; i < 50; ++i) {
        crowd.push_back(std::make_unique<TelnetTestClient>(listener.port()));
        EXPECT_TRUE(crowd.back()->wait_text("all nodes busy", wait_ms)) << i;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t said = listener.count_log("cannot take a caller: Too many open files");
    EXPECT_GE(said, 1u);
    // The first line may come at once and then one a second: if the crowd took 2.4 seconds, up to
    // 3 lines are allowed.
    EXPECT_LE(said, static_cast<size_t>(seconds) + 1) << listener.log();
    crowd.clear();
    inside.send("a");
    EXPECT_TRUE(inside.wait_text("[61]", wait_ms));
}

TEST(Listener, MoreNodesThanOpenFilesAllowIsRefusedAtStart) {
    ListenerProcess listener(options_with(100), key_echo_session, limit_open_files);
    // Port 0 is how the helper shows that the listener never began to serve.
    EXPECT_EQ(listener.port(), 0);
    const int status = listener.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // Compares the whole log, so the refusal must be the only thing said. It has to name both
    // numbers: 116 files for 100 nodes, against a limit of 40.
    EXPECT_EQ(listener.log(),
              "pexhost: cannot serve 100 nodes: they need 116 open files and the limit is 40 "
              "(ulimit -n)\n");
}

int uid_session(const SessionOptions&, CallerLine& line, HostClock& clock) {
    // Shows the real and the effective user id, as a process that changed only the effective one
    // could go back to root.
    say(line, "uid=" + std::to_string(getuid()) + " euid=" + std::to_string(geteuid()) +
                  " no_new_privs=" + std::to_string(prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0)) + "\r\n");
    line.flush();
    // Stays on the line until the caller leaves. Empty options will do, because drain_session does
    // not look at them.
    return drain_session({}, line, clock);
}

// Root binds, then serves as the user named; never as root.
TEST(Listener, ServesAsTheUserNamedNeverAsRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
    const passwd* nobody = getpwnam(testing::unprivileged_user);
    ASSERT_NE(nobody, nullptr);
    const struct {
        const char* user;
        const char* log;  // "": it serves
    } rows[] = {
        {"", "will not serve callers as root: add --user NAME"},
        {"root", "--user root: that is root"},
        {"no-such-user-here", "--user no-such-user-here: no such user"},
        {testing::unprivileged_user, ""},
    };
    for (const auto& row : rows) {
        ListenOptions options = options_with(1);
        // Replaces the user that options_with() may have chosen, which the row with the empty name
        // depends on.
        options.user = row.user;
        ListenerProcess listener(options, uid_session);
        // A refusal has to come before any port is served, and the process then exits with 1.
        if (*row.log) {
            EXPECT_EQ(listener.port(), 0) << row.user;
            EXPECT_TRUE(listener.wait_log(row.log, wait_ms)) << listener.log();
            const int status = listener.stop();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << row.user;
            continue;
        }
        TelnetTestClient caller(listener.port());
        const std::string id = std::to_string(nobody->pw_uid);
        // Nor can it gain privileges again (a set-user-id program a door runs).
        EXPECT_TRUE(caller.wait_text("uid=" + id + " euid=" + id + " no_new_privs=1", wait_ms))
            << caller.data() << listener.log();
    }
}

// A link gone silently (the test's own loopback taken down: nothing
// arrives and nothing is refused) ends its node after the dead-link time.
int dead_link_ms() {
    ListenOptions options = options_with(1);
    options.node.dead_link_s = 2;
    ListenerProcess listener(options, drain_session);
    TelnetTestClient caller(listener.port());
    // Negative results tell the failures apart: -1 for no greeting, -2 for a node still running
    // after 10 seconds. In DeadLinkEndsTheNode, -3 means no private network and -4 that the child
    // reported nothing.
    if (!caller.wait_text("hello", wait_ms)) return -1;
    // With the interface down no FIN or RST can reach the node, so silence is all it has to judge
    // by.
    testing::set_loopback(false);
    const auto start = Clock::now();
    if (!listener.wait_log("node 1 end", 10'000)) return -2;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    listener.stop();
    return static_cast<int>(took.count());
}

TEST(Listener, DeadLinkEndsTheNode) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The child alone enters the private network and takes its loopback down, so the other tests
    // keep theirs.
    const pid_t child = fork();
    if (child == 0) {
        int ms = -3;
        if (testing::enter_private_loopback()) ms = dead_link_ms();
        [[maybe_unused]] ssize_t n = write(report[1], &ms, sizeof ms);
        // _exit() skips the exit handlers and buffered output copied from the parent, and keeps
        // the child from going on with the tests.
        _exit(0);
    }
    // With the parent's write end closed, read() returns even if the child dies without writing,
    // and ms stays at -4.
    close(report[1]);
    int ms = -4;
    [[maybe_unused]] ssize_t n = read(report[0], &ms, sizeof ms);
    close(report[0]);
    waitpid(child, nullptr, 0);
    if (ms == -3) GTEST_SKIP() << "no network namespace of our own (needs root)";
    // Too early is wrong as well: the node must sit through some silence first. The negative
    // failure codes also end here, except -3, which skips the test.
    EXPECT_GE(ms, 1000);
    // 2 seconds of dead-link time, 1 second of slack and the grace time for a node that has to be
    // killed.
    EXPECT_LT(ms, 2000 + 1000 + kHungNodeGraceMs) << ms;
}

// Adds whole units, so the result can be a little longer than size: 100,000 with a 6-byte unit
// gives 100,002 bytes, and no command is cut in half. The unit must not be empty, or the loop
// would never end.
std::string flood(const std::string& unit, size_t size) {
    std::string out;
    while (out.size() < size) out += unit;
    return out;
}

TEST(Listener, FloodsReachTheSessionAsNothing) {
    ListenerProcess listener(options_with(1), key_echo_session);
    const std::string floods[] = {
        flood("\xff\xf1", 100'000),                            // IAC NOP
        flood("\xff\xfd\x18\xff\xfb\x1f", 100'000),            // refused options, asked again and again
        "\xff\xfa\x18" + flood("\x01", 100'000) + "\xff\xf0",  // one long subnegotiation
    };
    // Callers so far, which is also the number of ended nodes to wait for: 0 before the first
    // flood, 1 before the second.
    size_t calls = 0;
    for (const auto& bytes : floods) {
        // One node: the last caller's node must have ended.
        ASSERT_TRUE(eventually([&] { return listener.count_log(" end ") >= calls; }));
        ++calls;
        TelnetTestClient caller(listener.port());
        ASSERT_TRUE(caller.wait_text("speed=38400\r\n", wait_ms)) << caller.data() << listener.log();
        caller.clear_data();
        caller.send(bytes);
        // The key follows the flood on the same line, so its echo shows that the listener got
        // through all of it and still knows where a command ends.
        caller.send("z");
        EXPECT_TRUE(caller.wait_text("[7a]", wait_ms));
        caller.settle(50);
        EXPECT_EQ(caller.data(), "[7a]");
    }
}

TEST(Listener, RandomBytesAndManyCallersLeaveNothingBehind) {
    ListenerProcess listener(options_with(3), drain_session);
    const int fds_before = listener.open_fds();
    // A fixed seed sends the same noise on every run, so a failure can be repeated.
    std::mt19937 random(4);
    for (int call = 0; call < 12; ++call) {
        // Three nodes: wait for one to be free (its process ended, not only its caller).
        ASSERT_TRUE(eventually([&] { return listener.count_log(" end ") + 3 > static_cast<size_t>(call); }));
        TelnetTestClient caller(listener.port());
        ASSERT_TRUE(caller.wait_text("hello", wait_ms)) << call;
        std::string noise(static_cast<size_t>(20'000 + call * 1000), '\0');
        // Any byte value may come up, including 255 and the broken commands that follow from it.
        for (char& c : noise) c = static_cast<char>(random());
        caller.send(noise);
        // Hangs up right after sending, so the node may meet the end of the line with input still
        // unread.
        caller.hang_up();
    }
    // Twelve calls have been made, so at least 10 must have ended before one of the three nodes is
    // free for the last caller.
    ASSERT_TRUE(eventually([&] { return listener.count_log(" end ") + 3 > 12; }));
    TelnetTestClient last(listener.port());
    EXPECT_TRUE(last.wait_text("hello", wait_ms));
    last.hang_up();
    EXPECT_TRUE(eventually([&] { return listener.count_log(" end ") == 13; }));
    expect_all_nodes_ended(listener);
    // Twelve noisy calls and the last one make 13, and each session must have returned by itself
    // on the hang-up, without a crash or a kill.
    EXPECT_EQ(listener.count_log("exit 0"), 13u);
    EXPECT_EQ(listener.open_fds(), fds_before);  // every caller's socket closed again
}

}  // namespace
}  // namespace pexhost
