// The log-on probes over a telnet line on a socket pair: what the terminal
// is asked, what its answers mean, and that no answer (on time or late)
// ever reaches the session as keys while the keys typed meanwhile do.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "nodes/logon.h"
#include "nodes/logon_line.h"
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

struct AnsiRow {
    const char* name;
    std::string answer;                      // what the caller's terminal sends after the request
    std::chrono::milliseconds answer_after;  // when it comes
    bool ansi;
    std::string keys;                  // what the session reads afterwards
    std::chrono::milliseconds waited;  // how long the probe waited
};

TEST(LogonLine, AnsiProbe) {
    const AnsiRow rows[] = {
        {"terminal answers", "\x1b[1;1R", 0ms, true, "", 0ms},
        {"terminal answers on a slow line", "\x1b[1;1R", 450ms, true, "", 450ms},
        {"keys around the answer", "a\x1b[25;80Rb", 0ms, true, "ab", 0ms},
        {"answer split by negotiation", "\x1b[2\xff\xfb\x18;3R", 0ms, true, "", 0ms},
        {"no answer", "", 0ms, false, "", 600ms},
        {"answer just too late", "\x1b[1;1R", 601ms, false, "", 600ms},
        {"keys but no answer", "q\x1b[A", 0ms, false, "q\x1b[A", 600ms},
        {"answer cut short", "\x1b[24;", 0ms, false, "\x1b[24;", 600ms},
    };
    for (const auto& row : rows) {
        SocketPair pair;
        VirtualClock clock;
        TelnetLine telnet(pair.server, {}, clock);
        LogonLine line(telnet, clock);
        clock.after(row.answer_after, [&] { pair.send(row.answer); });
        EXPECT_EQ(line.probe_ansi(600), row.ansi) << row.name;
        EXPECT_EQ(clock.elapsed(), row.waited) << row.name;
        EXPECT_EQ(pair.received().substr(0, 4), "\x1b[6n") << row.name;
        EXPECT_EQ(read_all(line, 20), row.keys) << row.name;
    }
}

struct CharsetRow {
    const char* name;
    std::string answers;  // the terminal's two reports, keys among them
    Charset charset;
    std::string keys;
    std::string wipe;  // what goes out after the question to erase the character
};

TEST(LogonLine, CharsetProbe) {
    const CharsetRow rows[] = {
        {"moved one column: UTF-8", "\x1b[3;1R\x1b[3;2R", Charset::utf8, "", "\x1b[3;1H\x1b[K"},
        {"moved two columns: CP437", "\x1b[3;1R\x1b[3;3R", Charset::cp437, "", "\x1b[3;1H\x1b[K"},
        {"keys between and after the answers", "x\x1b[1;5Ry\x1b[1;6Rz", Charset::utf8, "xyz", "\x1b[1;5H\x1b[K"},
        {"wrapped to the next row", "\x1b[1;80R\x1b[2;1R", Charset::cp437, "", "\x1b[1;80H\x1b[K"},
        {"one answer only", "\x1b[1;1R", Charset::cp437, "", "\x1b[1;1H\x1b[K"},
        {"no answer", "", Charset::cp437, "", "\r\x1b[K"},
    };
    for (const auto& row : rows) {
        SocketPair pair;
        VirtualClock clock;
        TelnetLine telnet(pair.server, {}, clock);
        LogonLine line(telnet, clock);
        pair.send(row.answers);
        EXPECT_EQ(line.probe_charset(300), row.charset) << row.name;
        EXPECT_EQ(pair.received(), "\x1b[6n\xc3\xa9\x1b[6n" + row.wipe) << row.name;
        EXPECT_EQ(read_all(line, 20), row.keys) << row.name;
    }
}

// A caller who floods the line while the probes wait: the answer is still
// found, and what is kept for the session is the type-ahead's worth.
TEST(LogonLine, KeysTypedDuringTheProbeAreBounded) {
    SocketPair pair;
    VirtualClock clock;
    TelnetLine telnet(pair.server, {}, clock);
    LogonLine line(telnet, clock);
    const std::string flood(100'000, 'x');
    pair.send(flood + "\x1b[1;1R");
    EXPECT_TRUE(line.probe_ansi(600));
    EXPECT_EQ(read_all(line, 0).size(), LogonLine::kKeptCapacity);
}

// A terminal that answers after the wait: the answer is still no key,
// however the line splits it; a key that only looks like its beginning
// reaches the session once the hold is over, and no later. The pieces
// come 30 ms apart, so each is a read of its own.
TEST(LogonLine, LateAnswerIsNoKey) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;  // sent 30 ms apart, from the probe's end on
        std::string keys;
        std::chrono::milliseconds last_key_at;  // when the session has them all
        bool answered;                          // the watch is over: a later answer is keys
    } rows[] = {
        {"in one read", {"x\x1b[24;80Ry"}, "xy", 0ms, true},
        {"split after ESC", {"x\x1b", "[24;80Ry"}, "xy", 30ms, true},
        {"split in the numbers", {"\x1b[2", "4;8", "0R"}, "", 0ms, true},
        {"a lone Escape key", {"\x1b"}, "\x1b", LogonLine::kLateReportHold, false},
        {"a cursor key", {"\x1b[", "A"}, "\x1b[A", 30ms, false},
        {"a cursor key split past the hold", {"\x1b[", "", "", "", "A"}, "\x1b[A", 120ms, false},
    };
    for (const auto& row : rows) {
        SocketPair pair;
        VirtualClock clock;
        TelnetLine telnet(pair.server, {}, clock);
        LogonLine line(telnet, clock);
        EXPECT_FALSE(line.probe_ansi(50));
        const auto probe_end = clock.now();
        for (size_t i = 0; i < row.pieces.size(); ++i) {
            const std::string piece = row.pieces[i];
            if (!piece.empty()) clock.after(30ms * static_cast<int>(i), [&pair, piece] { pair.send(piece); });
        }
        std::string keys;
        auto last_key_at = probe_end;
        uint8_t buffer[16];
        for (int n; (n = line.read(buffer, 200)) > 0; last_key_at = clock.now()) {
            keys.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        }
        EXPECT_EQ(keys, row.keys) << row.name;
        if (!row.keys.empty()) {
            EXPECT_EQ(last_key_at - probe_end, row.last_key_at) << row.name;
        }
        pair.send("\x1b[1;1R");  // only one answer is taken away
        EXPECT_EQ(read_all(line, 200), row.answered ? "\x1b[1;1R" : "") << row.name;
    }
}

// The character-set probe owes two answers: a first on time and a second
// late, or both late; each late one is taken away, and no more.
TEST(LogonLine, LateCharsetAnswersAreNoKeys) {
    const struct {
        const char* name;
        std::string on_time;
        std::vector<std::string> late;
        std::string keys;
    } rows[] = {
        {"second late", "\x1b[2;1R", {"a\x1b[2;2Rb"}, "ab"},
        {"both late, one read", "", {"\x1b[2;1R\x1b[2;2Rc"}, "c"},
        {"both late, split", "", {"\x1b[2;", "1R\x1b", "[2;2R", "d"}, "d"},
    };
    for (const auto& row : rows) {
        SocketPair pair;
        VirtualClock clock;
        TelnetLine telnet(pair.server, {}, clock);
        LogonLine line(telnet, clock);
        pair.send(row.on_time);
        EXPECT_EQ(line.probe_charset(80), Charset::cp437) << row.name;
        for (size_t i = 0; i < row.late.size(); ++i) {
            const std::string piece = row.late[i];
            clock.after(30ms * static_cast<int>(i), [&pair, piece] { pair.send(piece); });
        }
        EXPECT_EQ(read_all(line, 200), row.keys) << row.name;
        pair.send("\x1b[2;2R");
        EXPECT_EQ(read_all(line, 200), "\x1b[2;2R") << row.name;
    }
}

TEST(Logon, SmallScreenNotice) {
    struct Row {
        CallerTerminal terminal;
        std::string notice;
    } rows[] = {
        {{"", 0, 0}, ""},
        {{"xterm", 80, 25}, ""},
        {{"xterm", 132, 50}, ""},
        {{"xterm", 80, 24}, "\r\nThis board is drawn for 80x25; your terminal is 80x24.\r\n"},
        {{"", 40, 25}, "\r\nThis board is drawn for 80x25; your terminal is 40x25.\r\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(small_screen_notice(row.terminal), row.notice) << row.terminal.columns << "x" << row.terminal.rows;
    }
}

// What the call was started with, and when.
struct StartedCall {
    bool started = false;
    HostClock::time_point at;
    SessionOptions options;
};
StartedCall started_call;

int record_call(const SessionOptions& options, CallerLine&, HostClock& clock) {
    started_call = {true, clock.now(), options};
    return 0;
}

// The whole log-on on the clock: how long each probe and the small-screen
// notice hold the caller before the call starts, what the call is told,
// and a caller who goes meanwhile, whose call never starts.
TEST(Logon, ProbesAndNoticeTakeTheirTimeUnlessTheCallerGoes) {
    const std::string naws_80x24 = "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s;
    const struct {
        const char* name;
        std::string ansi_answer;      // at once ("" = none)
        std::string charset_answers;  // 10 ms later ("" = none)
        std::string window;           // before anything
        int hang_up_ms;               // -1 = stays
        bool started;
        std::chrono::milliseconds at;  // when the call starts, or the log-on ends
        bool ansi, utf8;
    } rows[] = {
        {"UTF-8 terminal", "\x1b[1;1R", "\x1b[1;1R\x1b[1;2R", "", -1, true, 10ms, true, true},
        {"CP437 terminal", "\x1b[1;1R", "\x1b[1;1R\x1b[1;3R", "", -1, true, 10ms, true, false},
        {"terminal without ANSI", "", "", "", -1, true, 1500ms, false, false},
        {"no answer to the charset probe", "\x1b[1;1R", "", "", -1, true, 1500ms, true, false},
        {"80x24: the notice stays", "\x1b[1;1R", "\x1b[1;1R\x1b[1;2R", naws_80x24, -1, true, 1510ms, true, true},
        {"goes in the ANSI probe", "", "", "", 200, false, 200ms, false, false},
        {"goes in the charset probe", "\x1b[1;1R", "", "", 700, false, 700ms, false, false},
        // The notice looks for the hang-up every watch interval from its start at 10 ms on.
        {"goes during the notice", "\x1b[1;1R", "\x1b[1;1R\x1b[1;2R", naws_80x24, 300, false, 310ms, false, false},
    };
    for (const auto& row : rows) {
        SocketPair pair;
        VirtualClock clock;
        TelnetLine telnet(pair.server, {}, clock);
        pair.send(row.window + row.ansi_answer);
        if (!row.charset_answers.empty()) clock.after(10ms, [&] { pair.send(row.charset_answers); });
        if (row.hang_up_ms >= 0) clock.after(std::chrono::milliseconds(row.hang_up_ms), [&] { pair.hang_up(); });
        NodeSettings settings;
        settings.probe_ms = 1500;
        started_call = {};
        EXPECT_EQ(run_logged_on_call(telnet, 1, "", settings, record_call, clock), 0) << row.name;
        EXPECT_EQ(started_call.started, row.started) << row.name;
        const auto ended = row.started ? started_call.at : clock.now();
        EXPECT_EQ(ended - VirtualClock::start, row.at) << row.name;
        if (row.started) {
            EXPECT_EQ(started_call.options.ansi, row.ansi) << row.name;
            EXPECT_EQ(started_call.options.utf8_output, row.utf8) << row.name;
        }
    }
}

}  // namespace
}  // namespace pexhost
