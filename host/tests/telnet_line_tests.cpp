// TelnetLine over a socket pair: what the session reads, what goes out on
// the wire and when, and how the end of a call shows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <atomic>
#include <vector>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "telnet/telnet_line.h"

namespace pexhost {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;

std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Pair {
    int server = -1, caller = -1;
    Pair() {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        server = fds[0];
        caller = fds[1];
    }
    // A TCP connection on loopback instead, the caller's receive buffer
    // kept small.
    static Pair tcp() {
        Pair pair;
        close(pair.server);
        close(pair.caller);
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        pair.caller = socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        connect(pair.caller, reinterpret_cast<sockaddr*>(&address), size);
        pair.server = accept(listener, nullptr, nullptr);
        close(listener);
        return pair;
    }
    Pair(Pair&& other) noexcept : server(other.server), caller(other.caller) { other.caller = -1; }
    ~Pair() {
        if (caller >= 0) close(caller);
    }
    void send(std::string_view text) const { ::send(caller, text.data(), text.size(), MSG_NOSIGNAL); }
    // What has reached the caller within timeout_ms.
    std::string received(int timeout_ms = 50) const {
        std::string got;
        pollfd p{caller, POLLIN, 0};
        while (poll(&p, 1, timeout_ms) > 0) {
            char buffer[65536];
            const ssize_t n = recv(caller, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
            timeout_ms = 10;
        }
        return got;
    }
    void hang_up() {
        close(caller);
        caller = -1;
    }
};

std::string read_all(TelnetLine& line, int timeout_ms) {
    std::string got;
    uint8_t buffer[16];
    for (;;) {
        const int n = line.read(buffer, timeout_ms);
        if (n <= 0) break;
        got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    return got;
}

TEST(TelnetLine, OutputWaitsForFlushAndGoesOutEscaped) {
    Pair pair;
    TelnetLine line(pair.server);
    for (char c : std::string("menu\xff")) line.write(bytes(std::string_view(&c, 1)));
    EXPECT_EQ(pair.received(), "");
    line.flush();
    EXPECT_EQ(pair.received(), "menu\xff\xff");
}

TEST(TelnetLine, OpensWithOffers) {
    Pair pair;
    TelnetLine line(pair.server);
    line.open();
    EXPECT_EQ(pair.received(), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00"s);
}

TEST(TelnetLine, ReadsOnlyTheCallersBytesAndAnswersAtOnce) {
    Pair pair;
    TelnetLine line(pair.server);
    pair.send(std::string("\xff\xfd\x18" "a\r\0b\xff\xff", 9));
    EXPECT_EQ(read_all(line, 50), std::string("a\rb\xff"));
    EXPECT_EQ(pair.received(), "\xff\xfc\x18");
    // Negotiation alone is no key: the wait runs out with nothing.
    pair.send("\xff\xfb\x1f");
    uint8_t buffer[8];
    EXPECT_EQ(line.read(buffer, 30), 0);
}

TEST(TelnetLine, SmallReadsKeepTheRestInOrder) {
    Pair pair;
    TelnetLine line(pair.server);
    pair.send("abcdef");
    std::string got;
    uint8_t one[1];
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(line.read(one, 50), 1);
        got += static_cast<char>(one[0]);
    }
    EXPECT_EQ(got, "abcdef");
}

TEST(TelnetLine, HangUpEndsReadsAfterTheLastBytes) {
    Pair pair;
    TelnetLine line(pair.server);
    pair.send("xy");
    pair.hang_up();
    EXPECT_EQ(read_all(line, 50), "xy");
    uint8_t buffer[8];
    EXPECT_EQ(line.read(buffer, 50), -1);
    EXPECT_FALSE(line.connected());
}

// A session that only writes and waits (a fade) learns of the hang-up
// through connected(), without reading.
TEST(TelnetLine, HangUpShowsWithoutReading) {
    Pair pair;
    TelnetLine line(pair.server);
    EXPECT_TRUE(line.connected());
    pair.hang_up();
    const auto start = Clock::now();
    while (line.connected() && Clock::now() - start < 1s) {
        line.write(bytes("fade step"));
        line.flush();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(line.connected());
    EXPECT_LT(Clock::now() - start, 500ms);
}

TEST(TelnetLine, CallerWhoNeverReadsIsLostAfterTheStall) {
    Pair pair;
    TelnetLine line(pair.server, {.stall_ms = 200});
    const std::string screen(TelnetLine::flush_threshold_bytes, 'x');
    const auto start = Clock::now();
    for (int i = 0; i < 200 && line.connected(); ++i) line.write(bytes(screen));
    line.flush();
    EXPECT_FALSE(line.connected());
    EXPECT_LT(Clock::now() - start, 2s);
}

// A caller whose program takes a little now and then but never catches
// up: no single wait for room runs out, yet the call is lost once the
// output has waited stall_ms, and what waits for the caller stays bounded.
TEST(TelnetLine, CallerWhoTakesOnlyACrackAtATimeIsLost) {
    Pair pair = Pair::tcp();
    TelnetLine line(pair.server, {.stall_ms = 300});
    std::atomic<bool> reading{true};
    std::thread trickle([&] {
        char buffer[256];
        while (reading) {
            [[maybe_unused]] ssize_t n = recv(pair.caller, buffer, sizeof buffer, MSG_DONTWAIT);
            std::this_thread::sleep_for(5ms);
        }
    });
    const std::string step(1024, 'x');
    const auto start = Clock::now();
    while (line.connected() && Clock::now() - start < 3s) {
        line.write(bytes(step));
        line.flush();
    }
    const auto lost_after = Clock::now() - start;
    int unsent = 0;
    ioctl(pair.server, SIOCOUTQ, &unsent);
    reading = false;
    trickle.join();
    EXPECT_FALSE(line.connected());
    EXPECT_LT(lost_after, 2s);
    EXPECT_LT(unsent, 1 << 20);
}

TEST(TelnetLine, CallTimeIsUsedUpWhateverTheCallerSends) {
    Pair pair;
    TelnetLine line(pair.server, {.stall_ms = 1000, .call_s = 1});
    uint8_t buffer[8];
    const auto start = Clock::now();
    int n = 0;
    while (n >= 0 && Clock::now() - start < 3s) {
        pair.send("k");  // a key every 100 ms: no idle caller
        n = line.read(buffer, 100);
    }
    EXPECT_EQ(n, -1);
    EXPECT_GE(Clock::now() - start, 1s);
    EXPECT_LT(Clock::now() - start, 1500ms);
    EXPECT_TRUE(line.hung_up_time_up());
    EXPECT_NE(pair.received().find(time_up_notice(1)), std::string::npos);
    EXPECT_EQ(time_up_notice(1800), "\r\n\r\nTime is up: a call lasts at most 30 minutes. Call again soon!\r\n");
}

TEST(TelnetLine, IdleCallerIsToldAndHungUp) {
    Pair pair;
    TelnetLine line(pair.server, {.stall_ms = 1000, .idle_s = 1});
    uint8_t buffer[8];
    std::this_thread::sleep_for(600ms);
    pair.send("k");  // a key restarts the idle time
    EXPECT_EQ(line.read(buffer, 10), 1);
    const auto start = Clock::now();
    int n = 0;
    while ((n = line.read(buffer, 10)) == 0 && Clock::now() - start < 3s) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_GE(Clock::now() - start, 1s);
    EXPECT_TRUE(line.hung_up_idle());
    EXPECT_EQ(pair.received(), idle_notice(1));
    EXPECT_EQ(idle_notice(600), "\r\n\r\nNo key for 10 minutes: hanging up. Call again soon!\r\n");
}

struct ProbeRow {
    const char* name;
    std::string answer;   // what the caller's terminal sends after the request
    bool ansi;
    std::string keys;     // what the session reads afterwards
};

TEST(TelnetLine, AnsiProbe) {
    const ProbeRow rows[] = {
        {"terminal answers", "\x1b[1;1R", true, ""},
        {"keys around the answer", "a\x1b[25;80Rb", true, "ab"},
        {"answer split by negotiation", "\x1b[2\xff\xfb\x18;3R", true, ""},
        {"no answer", "", false, ""},
        {"keys but no answer", "q\x1b[A", false, "q\x1b[A"},
        {"answer cut short", "\x1b[24;", false, "\x1b[24;"},
    };
    for (const auto& row : rows) {
        Pair pair;
        TelnetLine line(pair.server);
        pair.send(row.answer);
        const auto start = Clock::now();
        EXPECT_EQ(line.probe_ansi(600), row.ansi) << row.name;
        const auto waited = Clock::now() - start;
        if (row.ansi) {
            EXPECT_LT(waited, 500ms) << row.name;  // an answer ends the wait
        } else {
            EXPECT_GE(waited, 600ms) << row.name;
        }
        EXPECT_EQ(pair.received().substr(0, 4), "\x1b[6n") << row.name;
        EXPECT_EQ(read_all(line, 20), row.keys) << row.name;
    }
}

// A terminal that answers after the wait: the answer is still no key,
// however the line splits it; a key that only looks like its beginning
// reaches the session a moment later.
TEST(TelnetLine, LateProbeAnswerIsNoKey) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;   // sent with a pause between them
        std::string keys;
        bool answered;   // the watch is over: a later answer is keys
    } rows[] = {
        {"in one read", {"x\x1b[24;80Ry"}, "xy", true},
        {"split after ESC", {"x\x1b", "[24;80Ry"}, "xy", true},
        {"split in the numbers", {"\x1b[2", "4;8", "0R"}, "", true},
        {"a lone Escape key", {"\x1b"}, "\x1b", false},
        {"a cursor key", {"\x1b[", "A"}, "\x1b[A", false},
    };
    for (const auto& row : rows) {
        Pair pair;
        TelnetLine line(pair.server);
        EXPECT_FALSE(line.probe_ansi(50));
        for (const std::string& piece : row.pieces) {
            pair.send(piece);
            std::this_thread::sleep_for(30ms);
        }
        EXPECT_EQ(read_all(line, 200), row.keys) << row.name;
        pair.send("\x1b[1;1R");  // only one answer is taken away
        EXPECT_EQ(read_all(line, 200), row.answered ? "\x1b[1;1R" : "") << row.name;
    }
}

}  // namespace
}  // namespace pexhost
