// TelnetLine over a socket pair: what the session reads, what goes out on
// the wire and when, and how the end of a call shows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <poll.h>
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
    EXPECT_EQ(pair.received(), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00\xff\xfd\x1f"s);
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

}  // namespace
}  // namespace pexhost
