// pexhost --listen with lumette behind it, over real telnet on loopback: the
// caller's screen (through libvterm) shows the menu, the highlight moves
// with cursor keys however the line splits them, the chosen entry runs; and
// the faults a real line brings end every node cleanly.
//
// The BBS home is host/tests/telnet_e2e_home (see e2e_home_screen.h).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "e2e_home_screen.h"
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
using testing::wait_ms;
constexpr auto node_end_limit = std::chrono::milliseconds(testing::node_end_limit_ms);

using testing::highlighted;
using testing::menu_shown;
using testing::screen_has;

std::vector<std::string> pexhost_args(std::vector<std::string> extra, const std::string& home = E2E_HOME) {
    std::vector<std::string> args = {PEXHOST_PATH, "--listen",  "127.0.0.1:0", "--pex-dir",
                                     LUMETTE_DIR,  "--pex-dir", PROBE_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::vector<std::string> user = testing::serving_user_args();
    args.insert(args.end(), user.begin(), user.end());
    args.push_back(home);
    return args;
}

// The same home with lumette's 16-bit form, LUMETTE.PEX, as its lightbar.
class SixteenBitHome {
public:
    SixteenBitHome()
        : path_(std::filesystem::temp_directory_path() / ("telnet_e2e_home16_" + std::to_string(getpid()))) {
        namespace fs = std::filesystem;
        fs::remove_all(path_);
        fs::copy(E2E_HOME, path_, fs::copy_options::recursive);
        const fs::path menu = path_ / "menus" / "main.mnu";
        std::ifstream in(menu, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        const std::string line = "auto 60 lumette ";
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) text.replace(at, line.size(), "auto 60 LUMETTE.PEX ");
        std::ofstream(menu, std::ios::binary | std::ios::trunc) << text;
    }
    ~SixteenBitHome() { std::filesystem::remove_all(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

void expect_all_nodes_ended(ListenerProcess& listener) {
    EXPECT_TRUE(eventually([&] { return listener.count_log(" connect ") == listener.count_log(" end "); }))
        << listener.log();
    EXPECT_TRUE(listener.nodes_running().empty());
    // Whoever ended the call (caller, board, limit), the node exits 0.
    EXPECT_EQ(listener.unclean_ends(), std::vector<std::string>{}) << listener.log();
}

// The listener stops cleanly; in a sanitizer build, no node and not the
// listener reported a leak or a fault (their reports land in the log).
void expect_clean_stop(ListenerProcess& listener) {
    const int status = listener.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(listener.log().find("Sanitizer"), std::string::npos) << listener.log();
    EXPECT_EQ(listener.log().find("runtime error"), std::string::npos) << listener.log();
}

struct KeyRow {
    const char* name;
    std::vector<std::string> pieces;  // written one after the other
    int pause_ms;                     // between the pieces
    int item;                         // highlighted afterwards
};

TEST(TelnetEndToEnd, HighlightMovesHoweverTheLineSplitsKeys) {
    const KeyRow rows[] = {
        {"Down whole", {"\x1b[B"}, 0, 2},
        {"Right whole", {"\x1b[C"}, 0, 3},
        {"Down a byte at a time", {"\x1b", "[", "B"}, 30, 2},
        {"Down with the letter late", {"\x1b[", "B"}, 300, 2},
        {"Right, telnet commands inside",
         {"\x1b\xff\xf1[\xff\xf6"
          "C"},
         0,
         3},
        {"Down, then Right", {"\x1b[B", "\x1b[C"}, 50, 4},
        // Other forms of the cursor keys: as their letters B and C they
        // would highlight items 2 and 3.
        {"Right, Down in application cursor mode", {"\x1bOC\x1bOB"}, 0, 4},
        {"Down, Right in application cursor mode, split", {"\x1bOB\x1bO", "C"}, 20, 4},
        {"Ctrl-Down, Ctrl-Right", {"\x1b[1;5B\x1b[1;5C"}, 0, 4},
        {"Shift-Right, Shift-Down split in the modifier", {"\x1b[1;2C\x1b[1;", "2B"}, 20, 4},
        {"Down, Right and Up together, three forms", {"\x1b[B\x1bOC\x1b[1;3A"}, 0, 3},
        {"hotkey", {"c"}, 0, 3},
        {"Tab", {"\t"}, 0, 2},
        {"keypad 6", {"6"}, 0, 3},
    };
    ListenerProcess listener(pexhost_args({"--nodes", "2"}));
    ASSERT_NE(listener.port(), 0) << listener.log();
    for (const auto& row : rows) {
        TelnetTestClient caller(listener.port());
        ASSERT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms)) << row.name << "\n" << caller.data();
        for (const auto& piece : row.pieces) {
            caller.send(piece);
            if (row.pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(row.pause_ms));
        }
        EXPECT_TRUE(caller.wait_for([&] { return highlighted(caller) == row.item; }, wait_ms))
            << row.name << ": highlighted " << highlighted(caller);
        caller.hang_up();
    }
    expect_all_nodes_ended(listener);
    expect_clean_stop(listener);
}

// The same keys on a pipe (a script, the README's form) and at the local
// console (decoded there for the lightbar's key handler), all in one write,
// as a terminal sends keys typed fast or `tmux send-keys Down Right Up`:
// Down, Right and Up move the bar A -> B -> G -> C, however the terminal
// writes them, in both forms of the lightbar. A key lost or taken as its
// letter runs another entry.
TEST(TelnetEndToEnd, CursorKeysAsTerminalsSendThemOnAPipeAndAtTheConsole) {
    const char* forms[] = {"\x1b[%c", "\x1bO%c", "\x1b[1;5%c", "\x1b[1;2%c"};
    const SixteenBitHome sixteen_bit;
    int number = 0;
    for (const std::string& home : {std::string(E2E_HOME), sixteen_bit.path()}) {
        for (const char* form : forms) {
            std::string keys;
            for (const char final_byte : {'B', 'C', 'A'}) {
                char key[16];
                snprintf(key, sizeof key, form, final_byte);
                keys += key;
            }
            for (const char* options : {"", "--console-keys"}) {
                const std::string base = (std::filesystem::temp_directory_path() /
                                          ("pexhost_keys_" + std::to_string(getpid()) + "_" + std::to_string(number++)))
                                             .string();
                std::ofstream(base + ".in", std::ios::binary) << keys << "\r G";
                const std::string command = std::string(PEXHOST_PATH) + " --pex-dir " + LUMETTE_DIR + " " + options +
                                            " " + home + " < " + base + ".in > " + base + ".out 2>&1";
                const int status = std::system(command.c_str());
                std::ifstream in(base + ".out", std::ios::binary);
                const std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                std::filesystem::remove(base + ".in");
                std::filesystem::remove(base + ".out");
                const std::string what = home + " " + form + " " + options;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
                EXPECT_NE(out.find("ENTRY CHARLIE RUNS"), std::string::npos) << what;
                EXPECT_EQ(out.find("ENTRY BRAVO RUNS"), std::string::npos) << what;
            }
        }
    }
}

// A script on a pipe whose input has all been read (the lightbar reads on
// to its end) before the entry it chose runs: the door still runs to its
// end, and its output and the screen after it reach the script's reader.
TEST(TelnetEndToEnd, EndOfAScriptsInputCutsNoOutputShort) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("pexhost_script_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::copy(E2E_HOME, home, fs::copy_options::recursive);
    std::ofstream(home / "menus" / "main.mnu", std::ios::app) << "\nC 3 sleep 0.5; echo door done\n";
    const std::string command = "printf '\\033[C\\r G' | " + std::string(PEXHOST_PATH) + " --pex-dir " + LUMETTE_DIR +
                                " " + home.string() + " > " + (home / "out").string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(home / "out", std::ios::binary);
    const std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove_all(home);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(out.find("[charlie done]"), std::string::npos) << out;
    EXPECT_NE(out.find("door done"), std::string::npos) << out;
    EXPECT_NE(out.find("GOODBYE FROM THE TEST BBS"), std::string::npos) << out;
}

TEST(TelnetEndToEnd, ChosenEntryRunsAndTheMenuComesBack) {
    ListenerProcess listener(pexhost_args({}));
    TelnetTestClient caller(listener.port());
    ASSERT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms)) << caller.data();
    caller.send("\x1b[B");
    ASSERT_TRUE(caller.wait_for([&] { return highlighted(caller) == 2; }, wait_ms));
    caller.send("\r\n");  // Enter as plain telnet sends it: one CR
    EXPECT_TRUE(caller.wait_for([&] { return screen_has(caller, "ENTRY BRAVO RUNS"); }, wait_ms));
    EXPECT_TRUE(caller.wait_text("[bravo done]", wait_ms));
    caller.clear_data();
    caller.send(" ");
    EXPECT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms));
    caller.send("G");  // handed to the host at once: goodbye and log-off
    EXPECT_TRUE(caller.wait_closed(wait_ms));
    EXPECT_TRUE(screen_has(caller, "GOODBYE FROM THE TEST BBS"));
    EXPECT_TRUE(listener.wait_log("node 1 end", wait_ms));
    EXPECT_TRUE(listener.wait_log("exit 0", wait_ms));
}

// What a PEX reads from the host data: the ANSI bit (2) and the speed.
TEST(TelnetEndToEnd, CallsFlagsAndSpeedAsAPexSeesThem) {
    struct Row {
        std::vector<std::string> options;
        bool terminal_answers;
        const char* expected;  // on the screen, or in the plain text for a caller without ANSI
    } rows[] = {
        {{}, true, "flags=2 speed=38400"},
        {{"--node-speed", "9600"}, true, "flags=2 speed=9600"},
        {{"--ansi", "yes"}, false, "flags=2 speed=38400"},
    };
    for (const auto& row : rows) {
        ListenerProcess listener(pexhost_args(row.options));
        TelnetTestClient::Options options;
        options.answer_cursor_request = row.terminal_answers;
        TelnetTestClient caller(listener.port(), options);
        ASSERT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms)) << caller.data();
        caller.send("P");
        EXPECT_TRUE(caller.wait_text(row.expected, wait_ms)) << caller.data();
    }
}

// The keys a PEX reads with host_read_key: the caller's bytes and nothing
// of the telnet protocol around them.
TEST(TelnetEndToEnd, PexReadsOnlyTheCallersKeys) {
    ListenerProcess listener(pexhost_args({}));
    TelnetTestClient caller(listener.port());
    ASSERT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms)) << caller.data();
    caller.send("P");
    ASSERT_TRUE(caller.wait_text("eol:", wait_ms)) << caller.data();  // the probe PEX now reads keys
    caller.clear_data();
    const std::string pieces[] = {
        "\xff\xfb\x18"
        "a",                   // WILL TTYPE, then a
        "\xff\xfa\x1f\x00P"s,  // a subnegotiation begun...
        "\x00\x19\xff\xf0"
        "b"s,        // ...ended, then b
        "\xff\xff",  // one 255
        "\r\n",      // Enter
        "\xff\xf1\xff\xf6"
        "q",  // NOP, AYT, then q ends the loop
    };
    for (const auto& piece : pieces) {
        caller.send(piece);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(caller.wait_text("key=113", wait_ms)) << caller.data();
    std::string keys;
    for (size_t at = caller.data().find("key="); at != std::string::npos; at = caller.data().find("key=", at + 1)) {
        keys += caller.data().substr(at, caller.data().find('\r', at) - at) + " ";
    }
    EXPECT_EQ(keys, "key=97 key=98 key=-1 key=13 key=113 ");
}

// A terminal that never answers the probe is a terminal without ANSI:
// lumette turns it away and the host's plain menu stands instead.
TEST(TelnetEndToEnd, NoAnsiGetsThePlainMenu) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        bool terminal_answers;
    } rows[] = {
        {"never answers the probe", {"--ansi-probe-ms", "300"}, false},
        {"ANSI forced off", {"--ansi", "no"}, true},
    };
    for (const auto& row : rows) {
        ListenerProcess listener(pexhost_args(row.options));
        TelnetTestClient::Options options;
        options.answer_cursor_request = row.terminal_answers;
        TelnetTestClient caller(listener.port(), options);
        EXPECT_TRUE(caller.wait_text("PLAIN MENU", wait_ms)) << row.name << caller.data();
        EXPECT_EQ(caller.data().find("Alpha"), std::string::npos) << row.name;
        caller.send("g");
        EXPECT_TRUE(caller.wait_closed(wait_ms)) << row.name;
        expect_all_nodes_ended(listener);
    }
}

// --charset decides for every caller: the terminal is not asked, whatever
// it would have said, and the screen comes in the character set given.
TEST(TelnetEndToEnd, CharsetGivenIsNotAsked) {
    using Charset = TelnetTestClient::Charset;
    const struct {
        const char* mode;
        Charset terminal;  // what the caller's terminal really takes
        const char* logged;
        const char* row2;  // how the caller's screen shows the box's second row
    } rows[] = {
        {"cp437", Charset::cp437, "ANSI, CP437", "\u2502 the lightbar below \u2502"},
        {"utf8", Charset::utf8, "ANSI, UTF-8", "\u2502 the lightbar below \u2502"},
        // Forced on a CP437 terminal: each UTF-8 byte of the box line is a glyph of its own.
        {"utf8", Charset::cp437, "ANSI, UTF-8", "\u0393\u00f6\u00e9 the lightbar below \u0393\u00f6\u00e9"},
    };
    for (const auto& row : rows) {
        ListenerProcess listener(pexhost_args({"--charset", row.mode}));
        TelnetTestClient::Options options;
        options.charset = row.terminal;
        TelnetTestClient caller(listener.port(), options);
        ASSERT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms)) << row.mode << caller.data();
        EXPECT_TRUE(listener.wait_log(row.logged, wait_ms)) << row.mode << listener.log();
        EXPECT_EQ(caller.row(2), row.row2) << row.mode;
        EXPECT_EQ(caller.data().find("\x1b[6n\xc3\xa9"), std::string::npos) << row.mode;  // no charset probe
        EXPECT_NE(caller.data().find("\x1b[6n"), std::string::npos) << row.mode;          // the ANSI probe still
    }
}

std::string flood_of(const std::string& unit, size_t size) {
    std::string out;
    while (out.size() < size) out += unit;
    return out;
}

std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Callers who hang up at the worst moments: every node ends within a second
// of the hang-up, and the listener goes on serving; with lumette in either
// form (the 16-bit one is ended from inside the x86 CPU's run).
void hang_ups_end_the_node(const std::string& home) {
    enum Wait { nothing, charset_probe, first_item, menu };
    struct Row {
        const char* name;
        Wait wait;           // what the caller sees before going on
        std::string before;  // sent before the hang-up
        int pause_ms;        // between that and the hang-up
    } rows[] = {
        {"mid-fade on the way out", menu, "\r", 60},
        {"mid-fade on the way in", first_item, "", 0},
        {"after ESC", menu, "\x1b", 20},
        {"after ESC [", menu, "\x1b[", 20},
        {"during an IAC flood", menu, std::string(50'000, '\xff'), 0},
        {"in a subnegotiation", menu, "\xff\xfa\x18" + std::string(10'000, 'x'), 0},
        {"after random bytes", menu, random_bytes(50'000, 7), 0},
        {"before answering the probe", nothing, "", 0},
        {"in the character-set probe", charset_probe, "", 0},
        {"having sent only IAC commands", nothing, flood_of("\xff\xf1\xff\xfd\x18", 60'000), 100},
    };
    ListenerProcess listener(pexhost_args({"--nodes", "2"}, home));
    size_t ended = 0;
    for (const auto& row : rows) {
        ASSERT_TRUE(eventually([&] { return listener.count_log(" end ") == ended; })) << row.name;
        TelnetTestClient::Options options;
        options.answer_cursor_request = row.wait != nothing;
        if (row.wait == charset_probe) options.answers_on_time = 1;  // the ANSI probe's answer only
        TelnetTestClient caller(listener.port(), options);
        if (row.wait == charset_probe) {
            ASSERT_TRUE(caller.wait_for([&] { return caller.late_answers().size() > 0; }, wait_ms)) << row.name;
        }
        if (row.wait == first_item) {
            ASSERT_TRUE(caller.wait_text(testing::home_items[0].text, wait_ms)) << row.name;
        }
        if (row.wait == menu) {
            ASSERT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms)) << row.name;
        }
        caller.send(row.before);
        std::this_thread::sleep_for(std::chrono::milliseconds(row.pause_ms));
        const auto hung_up = Clock::now();
        caller.hang_up();
        ++ended;
        EXPECT_TRUE(eventually([&] { return listener.count_log(" end ") == ended; }, wait_ms)) << row.name;
        EXPECT_LT(Clock::now() - hung_up, node_end_limit) << row.name;
    }
    EXPECT_EQ(listener.count_log("exit 0"), ended) << listener.log();
    expect_all_nodes_ended(listener);
    TelnetTestClient next(listener.port());
    EXPECT_TRUE(next.wait_for([&] { return menu_shown(next); }, wait_ms));
    next.hang_up();
    expect_all_nodes_ended(listener);
    expect_clean_stop(listener);
}

TEST(TelnetEndToEnd, HangUpsAtTheWorstMomentsEndTheNode) { hang_ups_end_the_node(E2E_HOME); }

TEST(TelnetEndToEnd, HangUpsAtTheWorstMomentsEndTheNodeWithTheSixteenBitLumette) {
    const SixteenBitHome home;
    hang_ups_end_the_node(home.path());
}

TEST(TelnetEndToEnd, MoreCallersThanNodes) {
    ListenerProcess listener(pexhost_args({"--nodes", "2"}));
    TelnetTestClient first(listener.port()), second(listener.port());
    ASSERT_TRUE(first.wait_for([&] { return menu_shown(first); }, wait_ms));
    ASSERT_TRUE(second.wait_for([&] { return menu_shown(second); }, wait_ms));
    for (int i = 0; i < 3; ++i) {
        TelnetTestClient over(listener.port());
        EXPECT_TRUE(over.wait_text("all nodes busy", wait_ms));
        EXPECT_TRUE(over.wait_closed(wait_ms));
    }
    // The two in the menu carry on, each with a menu of its own.
    first.send("\x1b[B");
    second.send("\x1b[C");
    EXPECT_TRUE(first.wait_for([&] { return highlighted(first) == 2; }, wait_ms));
    EXPECT_TRUE(second.wait_for([&] { return highlighted(second) == 3; }, wait_ms));
    first.hang_up();
    second.hang_up();
    expect_all_nodes_ended(listener);
    EXPECT_EQ(listener.count_log("turned away"), 3u);
    expect_clean_stop(listener);
}

bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    return !(stat >> pid_field >> name >> state) || state == "Z";
}

// The door of the test home (D) leaves a command in the background and
// waits; however its node ends, nothing it started is left running. The
// door tells what it was given: node, caller, speed, and the user it runs
// as (not root).
TEST(TelnetEndToEnd, DoorsEndWithTheirNode) {
    enum End { caller_hangs_up, node_killed, listener_stopped, listener_hung_up, listener_killed };
    const struct {
        const char* name;
        End end;
    } rows[] = {
        {"caller hangs up", caller_hangs_up},   {"node killed", node_killed},
        {"listener stopped", listener_stopped}, {"listener sent SIGHUP", listener_hung_up},
        {"listener killed", listener_killed},
    };
    for (const auto& row : rows) {
        ListenerProcess listener(pexhost_args({"--node-speed", "9600"}));
        TelnetTestClient caller(listener.port());
        ASSERT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms)) << row.name << caller.data();
        const std::vector<pid_t> nodes = listener.nodes_running();
        ASSERT_EQ(nodes.size(), 1u);
        caller.send("D");
        ASSERT_TRUE(caller.wait_text(" end", wait_ms)) << row.name << caller.data();
        const std::string& shown = caller.data();
        const size_t at = shown.find("door=");
        ASSERT_NE(at, std::string::npos) << shown;
        const pid_t door = std::atoi(shown.c_str() + at + 5);
        const passwd* serving = geteuid() == 0 ? getpwnam(testing::unprivileged_user) : getpwuid(geteuid());
        ASSERT_NE(serving, nullptr);
        const std::string uid = std::to_string(serving->pw_uid);
        EXPECT_NE(shown.find("node=1 caller=127.0.0.1 speed=9600 uid=" + uid + " end"), std::string::npos) << shown;
        switch (row.end) {
        case caller_hangs_up: caller.hang_up(); break;
        case node_killed: kill(nodes[0], SIGKILL); break;
        case listener_stopped: listener.stop(SIGTERM); break;
        case listener_hung_up: listener.stop(SIGHUP); break;
        case listener_killed: listener.stop(SIGKILL); break;  // its nodes are told by the system
        }
        EXPECT_TRUE(eventually([&] { return process_gone(door); }, testing::node_end_limit_ms)) << row.name;
        if (row.end == listener_killed) continue;
        EXPECT_TRUE(listener.wait_log("node 1 end", wait_ms)) << row.name;
        if (row.end >= listener_stopped) {
            EXPECT_TRUE(listener.wait_log("listener stopped", wait_ms)) << row.name;
        }
    }
}

// A home no caller could use is found before listening: one line, exit 1.
TEST(TelnetEndToEnd, UnusableHomeIsRefusedBeforeListening) {
    const struct {
        std::vector<std::string> args;
        const char* said;
    } rows[] = {
        {{"/nonexistent/home"}, "HOME '/nonexistent/home' is not a folder"},
        {{E2E_HOME "/menus/main.mnu"}, "is not a folder"},
        {{E2E_HOME "/text"}, "has no start menu menus/main.mnu"},
        {{"--transcript", "/nonexistent/t", E2E_HOME}, "--transcript '/nonexistent/t': no folder /nonexistent"},
        {{"--transcript", "/tmp", E2E_HOME}, "--transcript '/tmp' is a folder"},
        {{"--pex-dir", "/nonexistent", E2E_HOME}, "--pex-dir '/nonexistent' is not a folder"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {PEXHOST_PATH, "--listen", "127.0.0.1:0"};
        for (const std::string& word : testing::serving_user_args()) args.push_back(word);
        args.insert(args.end(), row.args.begin(), row.args.end());
        ListenerProcess listener(args);
        EXPECT_EQ(listener.port(), 0) << row.said;
        const int status = listener.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << row.said;
        EXPECT_EQ(listener.count_log("\n"), 1u) << listener.log();
        EXPECT_NE(listener.log().find(row.said), std::string::npos) << listener.log();
    }
}

// Started as root to serve as another account, the board is checked as
// that account: a home or a transcript folder only root may use is
// refused at the start with what the account cannot do, not found by each
// caller at log-on.
TEST(TelnetEndToEnd, StartChecksAreTheServingAccounts) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to serve as another account";
    namespace fs = std::filesystem;
    const fs::path root_only = fs::temp_directory_path() / ("pexhost_root_only_" + std::to_string(getpid()));
    fs::remove_all(root_only);
    fs::create_directories(root_only);
    fs::copy(E2E_HOME, root_only / "home", fs::copy_options::recursive);
    fs::create_directories(root_only / "transcripts");
    fs::permissions(root_only, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string home = (root_only / "home").string();
    const struct {
        const char* name;
        fs::path closed;  // made 0700 for the row
        std::vector<std::string> args;
        std::string said;
    } rows[] = {
        {"home only root reads", root_only / "home", {home}, "HOME '" + home + "' cannot be read: Permission denied"},
        {"menus only root reads", root_only / "home" / "menus", {home}, "cannot be read: Permission denied"},
        {"transcripts only root writes",
         root_only / "transcripts",
         {"--transcript", (root_only / "transcripts" / "call").string(), home},
         "cannot write in " + (root_only / "transcripts").string()},
    };
    for (const auto& row : rows) {
        const fs::perms before = fs::status(row.closed).permissions();
        fs::permissions(row.closed, fs::perms::owner_all);
        std::vector<std::string> args = {PEXHOST_PATH, "--listen", "127.0.0.1:0", "--pex-dir", LUMETTE_DIR};
        for (const std::string& word : testing::serving_user_args()) args.push_back(word);
        args.insert(args.end(), row.args.begin(), row.args.end());
        ListenerProcess listener(args);
        EXPECT_EQ(listener.port(), 0) << row.name;
        const int status = listener.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << row.name << ": " << status;
        EXPECT_EQ(listener.count_log("\n"), 1u) << listener.log();
        EXPECT_NE(listener.log().find(row.said), std::string::npos) << row.name << "\n" << listener.log();
        fs::permissions(row.closed, before);
    }
    fs::remove_all(root_only);
}

// A home taken away from under a listening board: each caller is told the
// board cannot take the call, in one line, and let go; the log says why.
TEST(TelnetEndToEnd, HomeRemovedUnderTheListenerLetsCallersGoWithALine) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("pexhost_gone_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::copy(E2E_HOME, home, fs::copy_options::recursive);
    ListenerProcess listener(pexhost_args({"--nodes", "2"}, home.string()));
    ASSERT_NE(listener.port(), 0) << listener.log();
    fs::remove_all(home);
    for (int call = 1; call <= 2; ++call) {
        TelnetTestClient caller(listener.port());
        EXPECT_TRUE(caller.wait_text("This board cannot take calls just now. Please call again later.", wait_ms))
            << caller.data();
        EXPECT_TRUE(caller.wait_closed(wait_ms));
    }
    EXPECT_TRUE(eventually([&] { return listener.count_log(", exit 1") == 2; })) << listener.log();
    EXPECT_EQ(listener.count_log("is not a folder"), 2u) << listener.log();
    expect_clean_stop(listener);
}

// Every call on a node is kept in its transcript, each after a line that
// names the node, the time and the caller.
TEST(TelnetEndToEnd, TranscriptKeepsEveryCall) {
    const std::string folder = "/tmp/pexhost_transcripts_" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);  // the user nodes run as writes here
    ListenerProcess listener(pexhost_args({"--nodes", "1", "--transcript", folder + "/call"}));
    for (int call = 1; call <= 2; ++call) {
        ASSERT_TRUE(eventually([&] { return listener.count_log(" end ") == static_cast<size_t>(call - 1); }));
        TelnetTestClient caller(listener.port());
        ASSERT_TRUE(caller.wait_for([&] { return menu_shown(caller); }, wait_ms)) << call;
        caller.send("G");
        EXPECT_TRUE(caller.wait_closed(wait_ms));
    }
    ASSERT_TRUE(eventually([&] { return listener.count_log(" end ") == 2; }));
    std::ifstream file(folder + "/call.1", std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t headers = 0, goodbyes = 0;
    for (size_t at = kept.find("--- node 1, "); at != std::string::npos; at = kept.find("--- node 1, ", at + 1)) {
        ++headers;
        EXPECT_NE(kept.find(" UTC, caller 127.0.0.1 ---\r\n", at), std::string::npos);
    }
    for (size_t at = kept.find("GOODBYE FROM"); at != std::string::npos; at = kept.find("GOODBYE FROM", at + 1)) {
        ++goodbyes;
    }
    EXPECT_EQ(headers, 2u);
    EXPECT_EQ(goodbyes, 2u);
    std::filesystem::remove_all(folder);
}

// The sample BBS as shipped: its lightbar comes up over telnet and Down
// moves the bar to the item below item 1 (positions read from its file).
TEST(TelnetEndToEnd, SampleBbsOverTelnet) {
    std::ifstream file(SAMPLE_HOME "/lumette/main.lmn");
    if (!file) GTEST_SKIP() << "no sample lightbar";
    std::map<std::string, int> keys;
    std::map<std::string, std::string> texts;
    for (std::string line; std::getline(file, line);) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == ';' || equals == std::string::npos) continue;
        keys[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        texts[line.substr(0, equals)] = line.substr(equals + 1, line.find_last_not_of("\r") - equals);
    }
    const int first_x = keys["x_1"], first_y = keys["y_1"], back = keys["tagback"];
    int below = 0;
    for (int i = 2; i <= keys["items"]; ++i) {
        const std::string n = std::to_string(i);
        if (keys["x_" + n] == first_x && keys["y_" + n] > first_y &&
            (below == 0 || keys["y_" + n] < keys["y_" + std::to_string(below)])) {
            below = i;
        }
    }
    ASSERT_NE(below, 0);
    auto on_bar = [&](const TelnetTestClient& caller, int item) {
        const std::string n = std::to_string(item);
        return caller.background(keys["x_" + n] - 1, keys["y_" + n] - 1) == back;
    };
    std::vector<std::string> args = {PEXHOST_PATH, "--listen", "127.0.0.1:0", "--pex-dir", LUMETTE_DIR};
    for (const std::string& word : testing::serving_user_args()) args.push_back(word);
    args.push_back(SAMPLE_HOME);
    ListenerProcess listener(args);
    TelnetTestClient caller(listener.port());
    ASSERT_TRUE(caller.wait_for([&] { return on_bar(caller, 1) && !on_bar(caller, below); }, wait_ms)) << caller.data();
    caller.send("\x1b[B");
    EXPECT_TRUE(caller.wait_for([&] { return on_bar(caller, below) && !on_bar(caller, 1); }, wait_ms));
    // The sample's item texts are quoted to keep a blank at each end: the
    // bar covers the last one too.
    const std::string text = texts["t_" + std::to_string(below)];
    ASSERT_TRUE(text.size() > 2 && text.front() == '"' && text.back() == '"') << text;
    const int last_column = keys["x_" + std::to_string(below)] + static_cast<int>(text.size()) - 3;
    EXPECT_EQ(caller.background(last_column - 1, keys["y_" + std::to_string(below)] - 1), back);
    caller.hang_up();
    expect_all_nodes_ended(listener);
}

}  // namespace
}  // namespace pexhost
