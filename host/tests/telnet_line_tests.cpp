// TelnetLine over a socket pair: what the session reads, what goes out on
// the wire and when, and how the end of a call shows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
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
#include "virtual_clock.h"

namespace pexhost {
namespace {

using testing::read_all;
using testing::SocketPair;
using testing::VirtualClock;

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
    VirtualClock clock;
    TelnetLine line(pair.server, {}, clock);
    pair.send(
        std::string("\xff\xfd\x18"
                    "a\r\0b\xff\xff",
                    9));
    EXPECT_EQ(read_all(line, 50), std::string("a\rb\xff"));
    EXPECT_EQ(pair.received(), "\xff\xfc\x18");
    // Negotiation alone is no key: the wait runs out with nothing.
    pair.send("\xff\xfb\x1f");
    uint8_t buffer[8];
    const auto start = clock.now();
    EXPECT_EQ(line.read(buffer, 30), 0);
    EXPECT_EQ(clock.now() - start, 30ms);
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
    VirtualClock clock;
    TelnetLine line(pair.server, {}, clock);
    pair.send("xy");
    pair.hang_up();
    EXPECT_EQ(read_all(line, 50), "xy");
    uint8_t buffer[8];
    EXPECT_EQ(line.read(buffer, 50), -1);
    EXPECT_FALSE(line.connected());
}

// A session that only writes and waits (a fade) learns of the hang-up
// through connected(): at once when a write fails, and at the latest one
// watch interval after the hang-up when nothing is written.
TEST(TelnetLine, HangUpShowsWithoutReading) {
    const struct {
        const char* name;
        bool writes;
        std::chrono::milliseconds shows_after;
    } rows[] = {
        {"writing", true, 0ms},
        {"only asking", false, HangupWatch::kInterval},
    };
    for (const auto& row : rows) {
        SocketPair pair;
        VirtualClock clock;
        TelnetLine line(pair.server, {}, clock);
        EXPECT_TRUE(line.connected()) << row.name;
        pair.hang_up();
        const auto start = clock.now();
        while (line.connected() && clock.now() - start < 1s) {
            if (row.writes) {
                line.write(bytes("fade step"));
                line.flush();
            }
            if (line.connected()) clock.advance(5ms);
        }
        EXPECT_FALSE(line.connected()) << row.name;
        EXPECT_EQ(clock.now() - start, row.shows_after) << row.name;
    }
}

TEST(TelnetLine, CallerWhoNeverReadsIsLostAfterTheStall) {
    SocketPair pair;
    VirtualClock clock;
    TelnetLine line(pair.server, {.stall_ms = 200}, clock);
    const std::string screen(TelnetLine::kFlushThresholdBytes, 'x');
    for (int i = 0; i < 200 && line.connected(); ++i) line.write(bytes(screen));
    line.flush();
    EXPECT_FALSE(line.connected());
    EXPECT_EQ(clock.elapsed(), 200ms);
}

// A caller whose program takes a little now and then but never catches
// up: no single wait for room runs out, yet the call is lost once the
// output has waited stall_ms, and what waits for the caller stays bounded.
TEST(TelnetLine, CallerWhoTakesOnlyACrackAtATimeIsLost) {
    SocketPair pair = SocketPair::tcp();
    VirtualClock clock;
    TelnetLine line(pair.server, {.stall_ms = 300}, clock);
    size_t taken = 0;
    std::function<void()> trickle = [&] {
        char buffer[256];
        const ssize_t n = recv(pair.caller, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) taken += static_cast<size_t>(n);
        clock.after(5ms, trickle);
    };
    clock.after(5ms, trickle);
    const std::string step(1024, 'x');
    while (line.connected() && clock.elapsed() < 3s) {
        line.write(bytes(step));
        line.flush();
    }
    int unsent = 0;
    ioctl(pair.server, SIOCOUTQ, &unsent);
    EXPECT_FALSE(line.connected());
    EXPECT_EQ(clock.elapsed(), 300ms);
    EXPECT_GT(taken, 0u);  // the caller did take some
    EXPECT_LT(unsent, 1 << 20);
}

TEST(TelnetLine, CallTimeIsUsedUpWhateverTheCallerSends) {
    SocketPair pair;
    VirtualClock clock;
    TelnetLine line(pair.server, {.stall_ms = 1000, .call_s = 1}, clock);
    std::function<void()> key = [&] {
        pair.send("k");  // a key every 100 ms: no idle caller
        clock.after(100ms, key);
    };
    clock.after(100ms, key);
    uint8_t buffer[8];
    int n = 0;
    int keys = 0;
    while (n >= 0 && clock.elapsed() < 3s) {
        n = line.read(buffer, 1000);
        if (n > 0) keys += n;
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(clock.elapsed(), 1s);
    EXPECT_EQ(keys, 10);
    EXPECT_TRUE(line.hung_up_time_up());
    EXPECT_NE(pair.received().find(time_up_notice(1)), std::string::npos);
    EXPECT_EQ(time_up_notice(1800), "\r\n\r\nTime is up: a call lasts at most 30 minutes. Call again soon!\r\n");
}

TEST(TelnetLine, IdleCallerIsToldAndHungUp) {
    SocketPair pair;
    VirtualClock clock;
    TelnetLine line(pair.server, {.stall_ms = 1000, .idle_s = 1}, clock);
    uint8_t buffer[8];
    clock.advance(600ms);
    pair.send("k");  // a key restarts the idle time
    EXPECT_EQ(line.read(buffer, 10), 1);
    const auto key_at = clock.now();
    int n = 0;
    while ((n = line.read(buffer, 10)) == 0 && clock.now() - key_at < 3s) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(clock.now() - key_at, 1s);
    EXPECT_TRUE(line.hung_up_idle());
    EXPECT_EQ(pair.received(), idle_notice(1));
    EXPECT_EQ(idle_notice(600), "\r\n\r\nNo key for 10 minutes: hanging up. Call again soon!\r\n");
}

}  // namespace
}  // namespace pexhost
