// The log-on probes over a telnet line on a socket pair: what the terminal
// is asked, what its answers mean, and that no answer (on time or late)
// ever reaches the session as keys while the keys typed meanwhile do.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "logon/logon.h"
#include "logon/logon_line.h"
#include "socket_pair.h"
#include "telnet/telnet_line.h"

namespace pexhost {
namespace {

using testing::read_all;
using testing::SocketPair;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;


struct AnsiRow {
    const char* name;
    std::string answer;   // what the caller's terminal sends after the request
    bool ansi;
    std::string keys;     // what the session reads afterwards
};

TEST(LogonLine, AnsiProbe) {
    const AnsiRow rows[] = {
        {"terminal answers", "\x1b[1;1R", true, ""},
        {"keys around the answer", "a\x1b[25;80Rb", true, "ab"},
        {"answer split by negotiation", "\x1b[2\xff\xfb\x18;3R", true, ""},
        {"no answer", "", false, ""},
        {"keys but no answer", "q\x1b[A", false, "q\x1b[A"},
        {"answer cut short", "\x1b[24;", false, "\x1b[24;"},
    };
    for (const auto& row : rows) {
        SocketPair pair;
        TelnetLine telnet(pair.server);
        LogonLine line(telnet);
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

struct CharsetRow {
    const char* name;
    std::string answers;  // the terminal's two reports, keys among them
    Charset charset;
    std::string keys;
    std::string wipe;     // what goes out after the question to erase the character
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
        TelnetLine telnet(pair.server);
        LogonLine line(telnet);
        pair.send(row.answers);
        EXPECT_EQ(line.probe_charset(300), row.charset) << row.name;
        EXPECT_EQ(pair.received(), "\x1b[6n\xc3\xa9\x1b[6n" + row.wipe) << row.name;
        EXPECT_EQ(read_all(line, 20), row.keys) << row.name;
    }
}

// A terminal that answers after the wait: the answer is still no key,
// however the line splits it; a key that only looks like its beginning
// reaches the session a moment later.
TEST(LogonLine, LateAnswerIsNoKey) {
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
        SocketPair pair;
        TelnetLine telnet(pair.server);
        LogonLine line(telnet);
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
        TelnetLine telnet(pair.server);
        LogonLine line(telnet);
        pair.send(row.on_time);
        EXPECT_EQ(line.probe_charset(80), Charset::cp437) << row.name;
        for (const std::string& piece : row.late) {
            pair.send(piece);
            std::this_thread::sleep_for(30ms);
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

}  // namespace
}  // namespace pexhost
