/*
 * Checks how command lines become HostOptions, for a single local caller and for runs that listen
 * for telnet, SSH or web callers. Nearly every test hands its words to the parse helper, which
 * builds an argv for parse_host_options, and then reads the filled options or the error text.
 * Tables hold the variants, and each row gets fresh options so that no setting leaks into the
 * next. The listen address parser is also called directly. No socket is opened here; only parsing
 * is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_options.h"
#include "nodes/listener.h"

namespace pexhost {
namespace {

// Puts a program name in front, because argument parsing starts after argv[0]. The pointers are
// taken only after that insert, which may move the strings. They point into words, this function's
// own copy, so they stay valid and writable until the call returns. No null pointer ends the
// array, so the parser must go by the count.
bool parse(std::vector<std::string> words, HostOptions& options, std::string& error) {
    words.insert(words.begin(), "pexhost");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return parse_host_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(HostOptions, ReadsEveryOption) {
    HostOptions o;
    std::string error;
    // Values come both as a separate word and after an equals sign, so both spellings are covered
    // in one command line.
    ASSERT_TRUE(parse({"--speed", "2400", "--no-ansi", "--seed=7", "--transcript", "t.bin", "--poll-ms", "5",
                       "--pex-dir", "a", "--pex-dir=b", "--cp437", "--console-keys", "--idle-timeout", "60", "home"},
                      o, error))
        << error;
    EXPECT_EQ(o.session.home, "home");
    EXPECT_EQ(o.session.connection_speed, 2400u);
    EXPECT_FALSE(o.session.ansi);
    // A flag apart from the number tells a given seed from none at all; the defaults test expects
    // it to be false.
    EXPECT_TRUE(o.session.seeded);
    EXPECT_EQ(o.session.seed, 7u);
    EXPECT_EQ(o.session.transcript_path, "t.bin");
    EXPECT_EQ(o.session.poll_ms, 5);
    // Repeating --pex-dir adds to the list in command line order; it does not replace the earlier
    // folder.
    EXPECT_EQ(o.session.pex_dirs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.coding, OutputCoding::Cp437);
    EXPECT_TRUE(o.console_keys);
    // This option is in seconds and is stored as given, unlike --idle-minutes and --call-minutes,
    // which are converted.
    EXPECT_EQ(o.session.idle_timeout_s, 60);
}

TEST(HostOptions, CheckStartMenuAndPreview) {
    // The check is asked for by a leading bare word or by --check, and the word is then not taken
    // as HOME. Only the exact word counts, so ./check still names a folder. The start menu stays
    // "main" unless --menu changes it, with or without a check.
    const struct {
        std::vector<std::string> words;
        bool check;
        const char* start_menu;
        const char* show;
    } cases[] = {
        {{"home"}, false, "main", ""},
        {{"--menu", "doors", "home"}, false, "doors", ""},
        {{"check", "home"}, true, "main", ""},
        {{"--check", "--menu=doors", "home"}, true, "doors", ""},
        {{"check", "--show", "lumette/main.lmn", "home"}, true, "main", "lumette/main.lmn"},
        {{"./check"}, false, "main", ""},  // a home of that name
    };
    for (const auto& c : cases) {
        HostOptions o;
        std::string error;
        ASSERT_TRUE(parse(c.words, o, error)) << error;
        EXPECT_EQ(o.check, c.check) << c.words.front();
        EXPECT_EQ(o.session.start_menu, c.start_menu);
        EXPECT_EQ(o.show_path, c.show);
    }
}

TEST(HostOptions, DefaultsAreALocalAnsiCall) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"sample"}, o, error));
    // Speed 0 stands for the local console, which is why --node-speed refuses 0 for remote
    // callers.
    EXPECT_EQ(o.session.connection_speed, 0u);
    EXPECT_TRUE(o.session.ansi);
    EXPECT_FALSE(o.session.seeded);
    EXPECT_EQ(o.session.poll_ms, 1);
    EXPECT_TRUE(o.session.pex_dirs.empty());
    EXPECT_EQ(o.coding, OutputCoding::Automatic);
}

TEST(HostOptions, RefusesBadCommandLines) {
    // An option that needs a value takes the next word whatever it is: in "--seed home" the word
    // home is used up as the seed and fails as a number. A flag such as --no-ansi refuses a value,
    // and an empty value after an equals sign is refused too. The check clashes with call options
    // in either order, as the last row puts --seed before --check.
    const std::vector<std::vector<std::string>> cases = {
        {},  // no HOME
        {"--speed", "fast", "home"},
        {"--speed", "-1", "home"},
        {"--speed", "4294967296", "home"},  // one more than 32 bits hold
        {"--poll-ms", "1001", "home"},
        {"--seed", "home"},  // "home" is no number
        {"--poll-ms"},
        {"--no-ansi=1", "home"},
        {"--bogus", "home"},
        {"home", "other"},
        {"--transcript=", "home"},
        {"check"},  // no HOME to check
        {"--menu=", "home"},
        {"check", "--listen", "2323", "home"},
        {"check", "--speed", "2400", "home"},  // the check runs no call
        {"--seed", "1", "--check", "home"},
    };
    for (const auto& words : cases) {
        HostOptions o;
        std::string error;
        // The words are joined only to label a failure; the row with no words gives an empty
        // label.
        std::string line;
        for (const auto& w : words) line += w + " ";
        EXPECT_FALSE(parse(words, o, error)) << line;
        // A refusal must also leave a message, since the caller has nothing else to show the user.
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(HostOptions, UsageNamesTheCallersOptions) {
    // Only the option names are searched for, so the wording and layout of the usage text can
    // change freely.
    const std::string usage = host_usage();
    for (const char* name : {"--speed", "--no-ansi", "--seed", "--transcript", "--poll-ms", "--pex-dir"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

// The options of telnet callers: what each sets, its default, what it refuses.
TEST(TelnetOptions, Defaults) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--listen", "2323", "home"}, o, error)) << error;
    EXPECT_TRUE(o.listening);
    EXPECT_EQ(o.listen.address, "127.0.0.1");
    EXPECT_EQ(o.listen.port, 2323);
    EXPECT_EQ(o.listen.nodes, 4);
    EXPECT_EQ(o.listen.node.speed_bps, 38400u);
    EXPECT_EQ(o.listen.node.ansi, AnsiMode::probe);
    EXPECT_EQ(o.listen.node.probe_ms, 1500);
    // Limits are held in seconds although the options take minutes: 600 is ten minutes.
    EXPECT_EQ(o.listen.node.idle_s, 600);
    EXPECT_EQ(o.listen.node.charset, CharsetMode::automatic);
    EXPECT_TRUE(o.listen.telnet);
    EXPECT_FALSE(o.listen.ssh);
    // Zero means that no --call-minutes limit was given.
    EXPECT_EQ(o.listen.node.call_s, 0);
    EXPECT_EQ(o.listen.per_address, 2);
    EXPECT_EQ(o.listen.user, "");

    // A separate object is needed, because the first one already has listening set.
    HostOptions local;
    ASSERT_TRUE(parse({"home"}, local, error));
    EXPECT_FALSE(local.listening);
}

TEST(TelnetOptions, EachSetsItsField) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(
        parse({"--listen=0.0.0.0:23", "--nodes", "16", "--node-speed", "115200", "--ansi", "no", "--ansi-probe-ms",
               "400", "--idle-minutes", "0", "--call-minutes", "30", "--per-address", "0", "--user", "bbs", "home"},
              o, error))
        << error;
    EXPECT_EQ(o.listen.address, "0.0.0.0");
    EXPECT_EQ(o.listen.port, 23);
    EXPECT_EQ(o.listen.nodes, 16);
    EXPECT_EQ(o.listen.node.speed_bps, 115200u);
    EXPECT_EQ(o.listen.node.ansi, AnsiMode::no);
    EXPECT_EQ(o.listen.node.probe_ms, 400);
    EXPECT_EQ(o.listen.node.idle_s, 0);
    // 30 minutes times 60 gives 1800 seconds. The idle limit of 0 above stays 0 and is accepted as
    // a value.
    EXPECT_EQ(o.listen.node.call_s, 1800);
    EXPECT_EQ(o.listen.per_address, 0);
    EXPECT_EQ(o.listen.user, "bbs");
}

// SSH beside telnet or alone, and the character set of every node.
TEST(TelnetOptions, SshAndCharset) {
    // With --ssh alone, telnet must end up false, so telnet is on only when --listen is given too.
    // The --utf8 and --cp437 switches set the same field as --charset, and in the row that gives
    // two of them the later one wins: --utf8 followed by --charset auto ends as automatic.
    struct Row {
        std::vector<std::string> words;
        bool telnet, ssh;
        const char* ssh_address;
        uint16_t ssh_port;
        CharsetMode charset;
        const char* users;
    } rows[] = {
        {{"--ssh", "2222"}, false, true, "127.0.0.1", 2222, CharsetMode::automatic, ""},
        {{"--ssh", "0.0.0.0:22", "--listen", "23"}, true, true, "0.0.0.0", 22, CharsetMode::automatic, ""},
        {{"--ssh", "2222", "--ssh-users", "users.txt"},
         false,
         true,
         "127.0.0.1",
         2222,
         CharsetMode::automatic,
         "users.txt"},
        {{"--listen", "23", "--charset", "cp437"}, true, false, "127.0.0.1", 0, CharsetMode::cp437, ""},
        {{"--listen", "23", "--charset=utf8"}, true, false, "127.0.0.1", 0, CharsetMode::utf8, ""},
        {{"--listen", "23", "--utf8"}, true, false, "127.0.0.1", 0, CharsetMode::utf8, ""},
        {{"--listen", "23", "--cp437"}, true, false, "127.0.0.1", 0, CharsetMode::cp437, ""},
        {{"--listen", "23", "--utf8", "--charset", "auto"}, true, false, "127.0.0.1", 0, CharsetMode::automatic, ""},
    };
    // The row is copied, not referenced, because HOME is appended to its words.
    for (auto row : rows) {
        row.words.push_back("home");
        HostOptions o;
        std::string error;
        ASSERT_TRUE(parse(row.words, o, error)) << row.words[0] << ": " << error;
        EXPECT_TRUE(o.listening);
        EXPECT_EQ(o.listen.telnet, row.telnet) << row.words[0];
        EXPECT_EQ(o.listen.ssh, row.ssh) << row.words[0];
        // Rows without --ssh carry only filler for the SSH address and port, so those are not
        // compared.
        if (row.ssh) {
            EXPECT_EQ(o.listen.ssh_address, row.ssh_address);
            EXPECT_EQ(o.listen.ssh_port, row.ssh_port);
        }
        EXPECT_EQ(o.listen.node.charset, row.charset) << row.words[0];
        EXPECT_EQ(o.ssh_users, row.users);
    }
}

// Web callers alone or beside telnet, their page's folder and other origins.
TEST(TelnetOptions, Web) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--web", "0.0.0.0:8080", "--listen", "23", "--web-root", "page", "--web-origin",
                       "https://bbs.example.org", "--web-origin", "https://other.example.org", "home"},
                      o, error))
        << error;
    // Web and telnet can listen together, and asking for both must not switch SSH on.
    EXPECT_TRUE(o.listening && o.listen.web && o.listen.telnet && !o.listen.ssh);
    EXPECT_EQ(o.listen.web_address, "0.0.0.0");
    EXPECT_EQ(o.listen.web_port, 8080);
    EXPECT_EQ(o.web_root, "page");
    // Each --web-origin adds one entry, and the order is kept.
    EXPECT_EQ(o.web_origins, (std::vector<std::string>{"https://bbs.example.org", "https://other.example.org"}));
    HostOptions alone;
    ASSERT_TRUE(parse({"--web", "8080", "--nodes", "8", "home"}, alone, error)) << error;
    // A bare port is enough for --web, and it listens on the loopback address, as --listen and
    // --ssh do.
    EXPECT_TRUE(alone.listening && alone.listen.web && !alone.listen.telnet && !alone.listen.ssh);
    EXPECT_EQ(alone.listen.web_address, "127.0.0.1");
    EXPECT_EQ(alone.web_root, "");
}

TEST(TelnetOptions, RefusedValues) {
    // Each row is an option and one bad value. Several sit just past a limit: 65536 is one above
    // the highest port, and 1441 is one minute more than a day (24 times 60 is 1440). The empty
    // strings are real arguments of zero length, not missing ones.
    const std::vector<std::string> rows[] = {
        {"--listen", "host.example:23"},  // a name, not an IPv4 address
        {"--listen", "127.0.0.1:"},
        {"--listen", "127.0.0.1:65536"},
        {"--listen", "127.0.0.1:23x"},
        {"--listen", "::1:23"},
        {"--nodes", "0"},
        {"--nodes", "1001"},
        {"--node-speed", "0"},  // 0 would be the local console
        {"--ansi", "maybe"},
        {"--ansi-probe-ms", "0"},
        {"--idle-minutes", "-1"},
        {"--idle-minutes", "1441"},
        {"--ssh", "localhost:"},
        {"--ssh", "22222222"},
        {"--web", "8080x"},
        {"--web", "example.org:80"},
        {"--charset", "latin1"},
        {"--ssh-users", ""},
        {"--call-minutes", "-1"},
        {"--call-minutes", "1441"},
        {"--per-address", "x"},
        {"--per-address", "1001"},
        {"--user", ""},
    };
    for (auto row : rows) {
        row.push_back("home");
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parse(row, o, error)) << row[0] << " " << row[1];
        // The message has to name the option at fault, so that a long command line can be
        // corrected.
        EXPECT_NE(error.find(row[0]), std::string::npos) << error;
    }
}

TEST(HostOptions, OptionsOfTheOtherKindOfRunAreRefused) {
    // Messages are compared whole, so rewording one means changing its row. Where the other kind
    // of run has a counterpart option, the message names it. The general rule comes before the
    // narrower one: --ssh-users with no listener gets the message about all three listeners, and
    // with --listen alone the one about --ssh. Order on the command line does not matter, as
    // --no-ansi is refused even before --listen.
    const struct {
        std::vector<std::string> words;
        const char* error;
    } rows[] = {
        {{"--nodes", "8"}, "--nodes applies only with --listen, --ssh or --web"},
        {{"--node-speed", "2400"},
         "--node-speed applies only with --listen, --ssh or --web (the local caller: --speed)"},
        {{"--ansi", "no"}, "--ansi applies only with --listen, --ssh or --web (the local caller: --no-ansi)"},
        {{"--ansi-probe-ms", "400"}, "--ansi-probe-ms applies only with --listen, --ssh or --web"},
        {{"--idle-minutes", "5"},
         "--idle-minutes applies only with --listen, --ssh or --web (the local caller: --idle-timeout)"},
        {{"--per-address", "1"}, "--per-address applies only with --listen, --ssh or --web"},
        {{"--call-minutes", "5"}, "--call-minutes applies only with --listen, --ssh or --web"},
        {{"--user", "bbs"}, "--user applies only with --listen, --ssh or --web"},
        {{"--listen", "2323", "--speed", "2400"},
         "--speed does not apply with --listen, --ssh or --web (remote callers: --node-speed)"},
        {{"--no-ansi", "--listen", "2323"},
         "--no-ansi does not apply with --listen, --ssh or --web (remote callers: --ansi no)"},
        {{"--listen", "2323", "--console-keys"}, "--console-keys does not apply with --listen, --ssh or --web"},
        {{"--listen", "2323", "--idle-timeout", "9"},
         "--idle-timeout does not apply with --listen, --ssh or --web (remote callers: --idle-minutes)"},
        {{"--charset", "utf8"},
         "--charset applies only with --listen, --ssh or --web (the local caller: --utf8 or --cp437)"},
        {{"--ssh-users", "users.txt"}, "--ssh-users applies only with --listen, --ssh or --web"},
        {{"--listen", "23", "--ssh-users", "users.txt"}, "--ssh-users applies only with --ssh"},
        {{"--web-root", "web"}, "--web-root applies only with --listen, --ssh or --web"},
        {{"--listen", "23", "--web-root", "web"}, "--web-root applies only with --web"},
        {{"--ssh", "22", "--web-origin", "https://bbs.example.org"}, "--web-origin applies only with --web"},
    };
    for (auto row : rows) {
        row.words.push_back("home");
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parse(row.words, o, error)) << row.error;
        EXPECT_EQ(error, row.error);
    }
}

TEST(TelnetOptions, ListenAddressForms) {
    // A missing host, with or without the colon, gives the loopback address, and localhost is
    // turned into its number although other names are refused. Port 0 is accepted here; to the
    // system it means any free port. 65535 is the highest port that fits.
    struct Row {
        const char* text;
        const char* address;
        uint16_t port;
    } rows[] = {
        {"23", "127.0.0.1", 23},
        {":2323", "127.0.0.1", 2323},
        {"localhost:2323", "127.0.0.1", 2323},
        {"10.0.0.5:0", "10.0.0.5", 0},
        {"127.0.0.1:65535", "127.0.0.1", 65535},
    };
    for (const auto& row : rows) {
        ListenOptions options;
        ASSERT_TRUE(parse_listen_address(row.text, options)) << row.text;
        EXPECT_EQ(options.address, row.address) << row.text;
        EXPECT_EQ(options.port, row.port) << row.text;
    }
}

}  // namespace
}  // namespace pexhost
