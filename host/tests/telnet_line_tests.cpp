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

#include "socket_pair.h"
#include "telnet/telnet_line.h"

namespace pexhost {
namespace {

using testing::read_all;
using testing::SocketPair;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;

std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(TelnetLine, OutputWaitsForFlushAndGoesOutEscaped) {
    SocketPair pair;
    TelnetLine line(pair.server);
    for (char c : std::string("menu\xff")) line.write(bytes(std::string_view(&c, 1)));
    EXPECT_EQ(pair.received(), "");
    line.flush();
    EXPECT_EQ(pair.received(), "menu\xff\xff");
}

TEST(TelnetLine, OpensWithOffers) {
    SocketPair pair;
    TelnetLine line(pair.server);
    line.open();
    EXPECT_EQ(pair.received(), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x03\xff\xfd\x00\xff\xfd\x1f"s);
}

TEST(TelnetLine, ReadsOnlyTheCallersBytesAndAnswersAtOnce) {
    SocketPair pair;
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
    SocketPair pair;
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
    SocketPair pair;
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
    SocketPair pair;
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
    SocketPair pair;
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
    SocketPair pair = SocketPair::tcp();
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
    SocketPair pair;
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
    SocketPair pair;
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
