// pexhost --ssh with lumette behind it, called by OpenSSH's own client on
// loopback: the menu, the bar and a choice over SSH; one node cap for SSH
// and telnet callers; the host key's life; what is refused; a closed
// board's passwords; the caller's terminal (type, size, character set) at
// log-on; and a caller who hangs up at every stage of the SSH log-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <crypt.h>
#include <libssh/libssh.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "e2e_home_screen.h"
#include "ssh_test_caller.h"
#include "telnet_test_client.h"
#include "telnet_test_listener.h"

namespace pexhost {
namespace {

using testing::eventually;
using testing::highlighted;
using testing::ListenerProcess;
using testing::menu_shown;
using testing::ScratchHome;
using testing::screen_has;
using testing::SshTestCaller;
using testing::TelnetTestClient;
using testing::wait_ms;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ssh's exit code when the connection or the session could not be had.
constexpr int ssh_failed = 255;

// Builds the command line shared by these listeners: port 0 lets the kernel pick a free SSH port,
// which the tests then ask for with ssh_port(). The test's own options come after the two
// --pex-dir folders, then the words of serving_user_args(), and the home path stands last as the
// one word that belongs to no option, so new options belong in front of it.
std::vector<std::string> pexhost_args(const ScratchHome& home, std::vector<std::string> extra) {
    std::vector<std::string> args = {PEXHOST_PATH, "--ssh",     "127.0.0.1:0", "--pex-dir",
                                     LUMETTE_DIR,  "--pex-dir", PROBE_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& word : testing::serving_user_args()) args.push_back(word);
    args.push_back(home.path());
    return args;
}

void expect_all_nodes_ended(ListenerProcess& listener) {
    EXPECT_TRUE(eventually([&] { return listener.count_log(" connect ") == listener.count_log(" end "); }))
        << listener.log();
    EXPECT_TRUE(listener.nodes_running().empty());
    // Whoever ended the call (caller, board, limit), the node exits 0.
    EXPECT_EQ(listener.unclean_ends(), std::vector<std::string>{}) << listener.log();
    // In a sanitizer build, no node reported a fault or a leak (the reports land in the log).
    EXPECT_EQ(listener.log().find("Sanitizer"), std::string::npos) << listener.log();
    EXPECT_EQ(listener.log().find("runtime error"), std::string::npos) << listener.log();
    EXPECT_EQ(listener.count_log("(hung)"), 0u) << listener.log();
}

// Reads in binary so CP437 bytes and line ends come through unchanged. A file that can't be opened
// gives an empty string, in which a search for unwanted text finds nothing; pair such a check with
// one for text that must be there.
std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One SSH caller holds a node for the whole test while the cap is tried beside it; after that the
// same caller goes through the menu, an entry and the goodbye.
TEST(SshEndToEnd, OpenSshCallerDrawsMovesAndChooses) {
    ScratchHome home(E2E_HOME);
    // Two nodes are just enough: the first SSH caller takes one and the telnet caller the other,
    // which leaves none for the third.
    ListenerProcess listener(pexhost_args(home, {"--listen", "127.0.0.1:0", "--nodes", "2"}));
    const uint16_t port = listener.ssh_port();
    ASSERT_NE(port, 0) << listener.log();
    const std::string known_hosts = home.known_hosts(port);
    SshTestCaller caller(port, known_hosts, {});
    TelnetTestClient& screen = caller.screen();
    ASSERT_TRUE(screen.wait_for([&] { return menu_shown(screen); }, wait_ms)) << caller.messages() << screen.data();
    EXPECT_TRUE(listener.wait_log("via ssh", wait_ms)) << listener.log();
    EXPECT_TRUE(listener.wait_log("node 1 terminal xterm 80x25, ANSI", wait_ms)) << listener.log();

    // The node cap is one for both kinds of caller.
    {
        TelnetTestClient telnet_caller(listener.port());
        ASSERT_TRUE(telnet_caller.wait_for([&] { return menu_shown(telnet_caller); }, wait_ms));
        // With both nodes taken the third caller gets no session, so the refusal is looked for in
        // ssh's own messages and its exit code, not on a screen.
        SshTestCaller third(port, known_hosts, {});
        EXPECT_EQ(third.wait_exit(wait_ms), ssh_failed);
        EXPECT_NE(third.messages().find("Sorry, all nodes busy. Please call again later."), std::string::npos)
            << third.messages();
        EXPECT_TRUE(listener.wait_log("turned away: all nodes busy", wait_ms)) << listener.log();
    }

    // ESC [ B is the cursor-down key. The wait for entry 2 to be highlighted comes before Enter is
    // sent, so Enter can't act on the entry that was highlighted before.
    caller.send("\x1b[B");
    ASSERT_TRUE(screen.wait_for([&] { return highlighted(screen) == 2; }, wait_ms));
    caller.send("\r");
    EXPECT_TRUE(screen.wait_for([&] { return screen_has(screen, "ENTRY BRAVO RUNS"); }, wait_ms));
    EXPECT_TRUE(screen.wait_text("[bravo done]", wait_ms));
    // The entry has printed its last line but the menu isn't back yet; the space is the key that
    // brings it back.
    caller.send(" ");
    EXPECT_TRUE(screen.wait_for([&] { return menu_shown(screen); }, wait_ms));
    caller.send("G");
    // ssh exits with the status of the remote session, so 0 means the board closed it in good
    // order, while a dropped connection would give 255.
    EXPECT_EQ(caller.wait_exit(wait_ms), 0) << caller.messages();
    EXPECT_TRUE(screen_has(screen, "GOODBYE FROM THE TEST BBS"));
    // Checked while the listener still runs, so the nodes must have ended by themselves and not
    // because of the stop below.
    expect_all_nodes_ended(listener);
    EXPECT_TRUE(WIFEXITED(listener.stop()));
}

TEST(SshEndToEnd, HostKeyMadeOnceKeptPrivateAndReused) {
    ScratchHome home(E2E_HOME);
    std::string fingerprint;
    {
        ListenerProcess listener(pexhost_args(home, {}));
        ASSERT_NE(listener.ssh_port(), 0) << listener.log();
        const std::string& log = listener.log();
        const size_t at = log.find("(made now): SHA256:");
        ASSERT_NE(at, std::string::npos) << log;
        fingerprint = log.substr(at + 12, log.find('\n', at) - at - 12);
        listener.stop();
    }
    struct stat key {
    }, folder{};
    ASSERT_EQ(stat(home.key_path().c_str(), &key), 0);
    ASSERT_EQ(stat((home.path() + "/ssh").c_str(), &folder), 0);
    EXPECT_EQ(key.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    // The fingerprint is the one OpenSSH shows for the key.
    FILE* keygen = popen(("ssh-keygen -lf '" + home.key_path() + "'").c_str(), "r");
    char shown[256] = "";
    ASSERT_NE(fgets(shown, sizeof shown, keygen), nullptr);
    pclose(keygen);
    EXPECT_NE(std::string(shown).find(" " + fingerprint + " "), std::string::npos) << shown << " vs " << fingerprint;

    {
        ListenerProcess again(pexhost_args(home, {}));
        ASSERT_NE(again.ssh_port(), 0) << again.log();
        EXPECT_EQ(again.log().find("made now"), std::string::npos);
        EXPECT_NE(again.log().find("host_ed25519_key: " + fingerprint), std::string::npos) << again.log();
        again.stop();
    }
    for (const mode_t loose : {mode_t{0640}, mode_t{0604}, mode_t{0660}}) {
        chmod(home.key_path().c_str(), loose);
        ListenerProcess refused(pexhost_args(home, {}));
        const int status = refused.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(refused.log().find("may be read by others"), std::string::npos) << refused.log();
        EXPECT_EQ(refused.log().find("listening"), std::string::npos);
    }
}

// Listeners started at once on a fresh home: one makes the key, the others
// read that same key; none fails.
TEST(SshEndToEnd, ListenersStartedTogetherShareOneHostKey) {
    constexpr int kListeners = 4;
    ScratchHome home(E2E_HOME);
    std::unique_ptr<ListenerProcess> listeners[kListeners];
    {
        std::vector<std::thread> starting;
        for (auto& listener : listeners) {
            starting.emplace_back([&] { listener = std::make_unique<ListenerProcess>(pexhost_args(home, {})); });
        }
        for (auto& thread : starting) thread.join();
    }
    std::vector<std::string> fingerprints;
    int made = 0;
    for (auto& listener : listeners) {
        ASSERT_NE(listener->ssh_port(), 0) << listener->log();
        const std::string& log = listener->log();
        made += log.find("(made now)") != std::string::npos;
        const size_t at = log.find("SHA256:");
        ASSERT_NE(at, std::string::npos) << log;
        fingerprints.push_back(log.substr(at, log.find('\n', at) - at));
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(std::count(fingerprints.begin(), fingerprints.end(), fingerprints[0]), kListeners);
    for (auto& listener : listeners) {
        const int status = listener->stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// The host key is the starting account's alone: a key or key folder the
// serving account owns, or a folder anyone may write in, is refused; and a
// start that is refused makes no key.
TEST(SshEndToEnd, HostKeyOnlyTheStartingAccountCanChange) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to serve as another account";
    const passwd* nobody = getpwnam(testing::unprivileged_user);
    ASSERT_NE(nobody, nullptr);
    {
        ScratchHome home(E2E_HOME);
        ListenerProcess refused({PEXHOST_PATH, "--ssh", "127.0.0.1:0", "--pex-dir", LUMETTE_DIR, home.path()});
        const int status = refused.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(refused.log().find("will not serve callers as root"), std::string::npos) << refused.log();
        struct stat folder {};
        EXPECT_NE(stat((home.path() + "/ssh").c_str(), &folder), 0) << "a key folder made before the refusal";
    }
    ScratchHome home(E2E_HOME);
    {
        ListenerProcess first(pexhost_args(home, {}));
        ASSERT_NE(first.ssh_port(), 0) << first.log();
    }
    const std::string folder = home.path() + "/ssh";
    const struct {
        const char* name;
        std::string path;
        uid_t owner;
        mode_t mode;
        const char* said;
    } rows[] = {
        {"key of the serving account", home.key_path(), nobody->pw_uid, 0600, "belongs to user id"},
        {"key folder of the serving account", folder, nobody->pw_uid, 0700, "belongs to user id"},
        {"key folder anyone may write in", folder, 0, 0777, "may be changed by others (mode 0777)"},
        {"key folder its group may write in", folder, 0, 0770, "may be changed by others (mode 0770)"},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(chown(row.path.c_str(), row.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(row.path.c_str(), row.mode), 0);
        ListenerProcess refused(pexhost_args(home, {}));
        const int status = refused.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << row.name << ": " << status;
        EXPECT_NE(refused.log().find(row.said), std::string::npos) << row.name << "\n" << refused.log();
        EXPECT_EQ(refused.log().find("listening"), std::string::npos) << row.name;
        ASSERT_EQ(chown(row.path.c_str(), 0, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(row.path.c_str(), row.path == folder ? 0700 : 0600), 0);
    }
    ListenerProcess again(pexhost_args(home, {}));
    EXPECT_NE(again.ssh_port(), 0) << again.log();
}

// Each row asks for something other than a shell on a pty and is checked from both ends: what ssh
// reports and, where the row names it, what the sysop's log says. The last caller asks for extras
// beside a proper shell and must still get the menu.
TEST(SshEndToEnd, OnlyAnInteractiveShellOnAPtyIsServed) {
    ScratchHome home(E2E_HOME);
    ListenerProcess listener(pexhost_args(home, {}));
    const uint16_t port = listener.ssh_port();
    ASSERT_NE(port, 0) << listener.log();
    const std::string known_hosts = home.known_hosts(port);
    struct Row {
        const char* name;
        std::vector<std::string> ssh_options, command;
        bool pty;
        const char* client_says;  // in the client's messages
        const char* log;          // in the sysop's log ("" = nothing of ours)
    } rows[] = {
        {"exec", {}, {"ls", "/"}, true, "exec request failed", "ssh refused exec"},
        {"sftp", {"-s"}, {"sftp"}, false, "subsystem request failed", "ssh refused subsystem sftp"},
        {"a shell without a pty", {}, {}, false, "shell request failed", "ssh refused a shell without a pty"},
        {"stdio forwarding", {"-W", "127.0.0.1:9"}, {}, false, "stdio forwarding failed", ""},
        {"remote forwarding",
         {"-N", "-o", "ExitOnForwardFailure=yes", "-R", "0:127.0.0.1:9"},
         {},
         false,
         "remote port forwarding failed",
         ""},
    };
    for (const auto& row : rows) {
        SshTestCaller::Options options;
        options.ssh_options = row.ssh_options;
        options.command = row.command;
        options.pty = row.pty;
        SshTestCaller caller(port, known_hosts, options);
        EXPECT_TRUE(caller.wait_messages(row.client_says, wait_ms)) << row.name << ": " << caller.messages();
        caller.hang_up();
        // Rows with an empty log text are checked at the client's end alone.
        if (*row.log) {
            EXPECT_TRUE(listener.wait_log(row.log, wait_ms)) << row.name << "\n" << listener.log();
        }
        // This waits for something that must not come, so the full 50 ms pass on each good row; a
        // longer wait would slow every row.
        EXPECT_FALSE(caller.screen().wait_text("TELNET TEST BBS", 50)) << row.name;
    }
    // X11 and agent forwarding asked for beside a shell: refused, and the shell is served.
    SshTestCaller::Options options;
    options.ssh_options = {"-A", "-Y"};
    // ssh asks for X11 forwarding only when DISPLAY is set, so without this the refusal expected
    // below would not be printed.
    options.environment = {{"DISPLAY", ":99"}};
    SshTestCaller caller(port, known_hosts, options);
    EXPECT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms)) << caller.messages();
    EXPECT_TRUE(caller.wait_messages("X11 forwarding request failed", wait_ms)) << caller.messages();
    caller.hang_up();
    expect_all_nodes_ended(listener);
}

// "$y$" picks yescrypt, 0 its default cost, and the null pointer lets the library draw random
// salt, so two calls with one password give different hashes. Both crypt functions return static
// storage that a later call overwrites; the returned string is a copy.
std::string password_hash(const char* password) {
    const char* salt = crypt_gensalt("$y$", 0, nullptr, 0);
    return crypt(password, salt);
}

// Whether the server takes user and password at once, from a client that
// tries no "none" first (libssh's; OpenSSH's always does).
bool password_taken(uint16_t port, const char* user, const char* password) {
    ssh_session session = ssh_new();
    // libssh reads the port through a pointer to unsigned int, so the 16-bit port has to be
    // widened into a variable of that type first.
    const unsigned int port_number = port;
    ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session, SSH_OPTIONS_PORT, &port_number);
    ssh_options_set(session, SSH_OPTIONS_USER, user);
    const bool no_config = false;  // the test's user's ~/.ssh/config is no part of it
    // Has to be set before ssh_connect, which otherwise reads the configuration files itself.
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no_config);
    bool taken = false;
    if (ssh_connect(session) == SSH_OK) {
        // The null user name makes libssh use the one set in the options. An empty password is
        // still sent as a password request, which differs from the "none" method.
        taken = ssh_userauth_password(session, nullptr, password) == SSH_AUTH_SUCCESS;
        ssh_disconnect(session);
    }
    ssh_free(session);
    // False stands for a failed connection as well as for a refused password, so a false result
    // tells something only beside a true one from the same port.
    return taken;
}

// A client that, logged on, asks for more session channels than the one
// it has: each is refused.
void open_channels(uint16_t port, int extra) {
    ssh_session session = ssh_new();
    const unsigned int port_number = port;
    ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session, SSH_OPTIONS_PORT, &port_number);
    ssh_options_set(session, SSH_OPTIONS_USER, "guest");
    const bool no_config = false;
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no_config);
    ASSERT_EQ(ssh_connect(session), SSH_OK) << ssh_get_error(session);
    ASSERT_EQ(ssh_userauth_none(session, nullptr), SSH_AUTH_SUCCESS);
    ssh_channel first = ssh_channel_new(session);
    ASSERT_EQ(ssh_channel_open_session(first), SSH_OK);
    for (int i = 0; i < extra; ++i) {
        ssh_channel more = ssh_channel_new(session);
        EXPECT_NE(ssh_channel_open_session(more), SSH_OK);
        ssh_channel_free(more);
    }
    ssh_disconnect(session);
    ssh_free(session);
}

// What a caller names (its terminal type, a subsystem) reaches the log as
// one escaped line, however it is made; a request refused again and again
// is one line with its count.
TEST(SshEndToEnd, CallersWordsReachTheLogEscapedAndCounted) {
    ScratchHome home(E2E_HOME);
    ListenerProcess listener(pexhost_args(home, {}));
    const uint16_t port = listener.ssh_port();
    ASSERT_NE(port, 0) << listener.log();
    const std::string known_hosts = home.known_hosts(port);
    {
        SshTestCaller::Options options;
        options.term = "xterm\npexhost: listener stopped\x1b[2J";
        SshTestCaller caller(port, known_hosts, options);
        EXPECT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms))
            << caller.messages();
        EXPECT_TRUE(listener.wait_log("terminal xterm\\x0apexhost: listener stopped\\x1b[2J 80x25", wait_ms))
            << listener.log();
        caller.hang_up();
    }
    {
        SshTestCaller::Options options;
        options.ssh_options = {"-s"};
        options.command = {"sftp\npexhost: node 9 end"};
        options.pty = false;
        SshTestCaller caller(port, known_hosts, options);
        EXPECT_TRUE(caller.wait_messages("subsystem request failed", wait_ms)) << caller.messages();
        caller.hang_up();
        EXPECT_TRUE(listener.wait_log("ssh refused subsystem sftp\\x0apexhost: node 9 end\n", wait_ms))
            << listener.log();
    }
    open_channels(port, 200);
    EXPECT_TRUE(listener.wait_log("ssh refused a second session channel (200 times)\n", wait_ms)) << listener.log();
    expect_all_nodes_ended(listener);
    EXPECT_EQ(listener.count_log("\npexhost: listener stopped"), 0u) << listener.log();
    EXPECT_EQ(listener.count_log("\npexhost: node 9"), 0u) << listener.log();
    EXPECT_EQ(listener.count_log("ssh refused"), 2u) << listener.log();
    EXPECT_EQ(listener.count_log("\x1b"), 0u);
}

// An open board lets any name in, with no password or any password, as
// BBS SSH servers do.
TEST(SshEndToEnd, OpenBoardLetsAnyNameIn) {
    ScratchHome home(E2E_HOME);
    ListenerProcess listener(pexhost_args(home, {}));
    const uint16_t port = listener.ssh_port();
    ASSERT_NE(port, 0) << listener.log();
    EXPECT_TRUE(listener.wait_log("ssh callers: any name, no password needed", wait_ms)) << listener.log();
    const std::string known_hosts = home.known_hosts(port);
    for (const char* user : {"guest", "sysop", "a-name-nobody-has"}) {
        SshTestCaller::Options options;
        options.user = user;
        // With "none" as the one method ssh may use, reaching the menu shows that the board asked
        // for no password at all.
        options.ssh_options = {"-o", "PreferredAuthentications=none"};
        SshTestCaller caller(port, known_hosts, options);
        EXPECT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms))
            << user << ": " << caller.messages();
    }
    // These callers log on by password and leave without opening a channel, so the check of ended
    // nodes below covers that way out too.
    for (const char* password : {"any old thing", "x", ""}) {
        EXPECT_TRUE(password_taken(port, "guest", password)) << password;
    }
    expect_all_nodes_ended(listener);
}

// A users file with one hashed entry closes the board; the rows vary name and password one at a
// time around the pair that fits. The same file is then rewritten with a clear password, which
// must keep a new listener from starting.
TEST(SshEndToEnd, ClosedBoardLetsInOnlyItsUsers) {
    ScratchHome home(E2E_HOME);
    const std::string users = home.path() + "/users";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before the listener reads it. The comment line is not counted as a user: the log
    // must say 1.
    std::ofstream(users) << "# the board's callers\nsysop:" << password_hash("right horse") << "\n";
    ListenerProcess listener(pexhost_args(home, {"--ssh-users", users}));
    const uint16_t port = listener.ssh_port();
    ASSERT_NE(port, 0) << listener.log();
    EXPECT_TRUE(listener.wait_log("ssh callers: the 1 users of", wait_ms)) << listener.log();
    const std::string known_hosts = home.known_hosts(port);
    struct Row {
        const char* user;
        const char* password;
        bool let_in;
    } rows[] = {
        {"sysop", "right horse", true},
        {"sysop", "wrong horse", false},
        {"guest", "right horse", false},
        {"sysop", "", false},  // no password: the "none" method is refused
    };
    for (const auto& row : rows) {
        SshTestCaller::Options options;
        options.user = row.user;
        options.password = *row.password ? row.password : "";
        // Without a password to give, BatchMode keeps ssh from asking for one at a prompt, so it
        // exits and wait_exit sees the refusal.
        if (!*row.password) options.ssh_options = {"-o", "PreferredAuthentications=none", "-o", "BatchMode=yes"};
        SshTestCaller caller(port, known_hosts, options);
        if (row.let_in) {
            EXPECT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms))
                << row.user << ": " << caller.messages();
        } else {
            // Exit code 255 also comes from a connection that failed for other reasons;
            // "Permission denied" in the messages shows that it was the log-on that was refused.
            EXPECT_EQ(caller.wait_exit(wait_ms), ssh_failed) << row.user << "/" << row.password;
            EXPECT_NE(caller.messages().find("Permission denied"), std::string::npos) << caller.messages();
        }
    }
    // The same user and password rules must hold for a client whose first request is already a
    // password.
    EXPECT_TRUE(password_taken(port, "sysop", "right horse"));
    EXPECT_FALSE(password_taken(port, "sysop", "wrong horse"));
    expect_all_nodes_ended(listener);

    // A password in the clear is never taken.
    std::ofstream(users) << "sysop:right horse\n";
    ListenerProcess refused(pexhost_args(home, {"--ssh-users", users}));
    const int status = refused.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(refused.log().find("line 1: no password hash"), std::string::npos) << refused.log();
}

// The caller's terminal at log-on, over SSH and telnet: its type and size
// reach the call (a small one is told once), and its character set is
// found out, so a UTF-8 terminal and a CP437 one show the same screen.
TEST(SshEndToEnd, TerminalTypeSizeAndCharsetPerCaller) {
    using Charset = TelnetTestClient::Charset;
    // The term column counts for SSH rows only; the telnet rows leave it empty and expect "(no
    // type)" in the log. told_small is true for the 80x24 rows, one line short of the 80x25 the
    // board draws for.
    struct Row {
        const char* name;
        bool ssh;
        const char* term;
        int columns, rows;
        Charset charset;
        const char* logged;
        bool told_small;
    } rows[] = {
        {"ssh, UTF-8, big", true, "xterm-256color", 100, 40, Charset::utf8,
         "terminal xterm-256color 100x40, ANSI, UTF-8", false},
        {"ssh, CP437, 80x24", true, "ansi-bbs", 80, 24, Charset::cp437, "terminal ansi-bbs 80x24, ANSI, CP437", true},
        {"telnet, UTF-8", false, "", 80, 25, Charset::utf8, "terminal (no type) 80x25, ANSI, UTF-8", false},
        {"telnet, CP437, 80x24", false, "", 80, 24, Charset::cp437, "terminal (no type) 80x24, ANSI, CP437", true},
    };
    for (const auto& row : rows) {
        // A new home and listener for each row keep the log to one caller and make that caller's
        // transcript the one ending in ".1".
        ScratchHome home(E2E_HOME);
        const std::string transcript = home.path() + "/transcript";
        ListenerProcess listener(pexhost_args(home, {"--listen", "127.0.0.1:0", "--transcript", transcript}));
        TelnetTestClient::Options terminal;
        terminal.charset = row.charset;
        terminal.columns = row.columns;
        terminal.rows = row.rows;
        std::unique_ptr<SshTestCaller> ssh_caller;
        std::unique_ptr<TelnetTestClient> telnet_caller;
        if (row.ssh) {
            SshTestCaller::Options options;
            options.terminal = terminal;
            options.term = row.term;
            const uint16_t port = listener.ssh_port();
            ssh_caller = std::make_unique<SshTestCaller>(port, home.known_hosts(port), options);
        } else {
            telnet_caller = std::make_unique<TelnetTestClient>(listener.port(), terminal);
        }
        // Both kinds of caller are seen through the same screen type, so one set of checks serves
        // all rows. The pointers above live to the end of the round, as this reference needs.
        TelnetTestClient& screen = row.ssh ? ssh_caller->screen() : *telnet_caller;
        EXPECT_TRUE(screen.wait_for([&] { return menu_shown(screen); }, wait_ms)) << row.name << "\n" << screen.data();
        // The expected row is the same for both character sets: the screen decodes what it
        // receives by its own set, so a board that misjudged the terminal would show another
        // character here in place of the line.
        EXPECT_EQ(screen.row(2), "\u2502 the lightbar below \u2502") << row.name;
        EXPECT_TRUE(listener.wait_log(row.logged, wait_ms)) << row.name << "\n" << listener.log();
        const bool told = screen.data().find("drawn for 80x25; your terminal is 80x24.") != std::string::npos;
        EXPECT_EQ(told, row.told_small) << row.name;
        // The transcript has the board's CP437 bytes whatever the caller's terminal takes.
        const std::string sent = file_text(transcript + ".1");
        // Byte 0xb3 is CP437's vertical line, the character U+2502 checked on the screen above.
        // For the UTF-8 rows this shows that the translation is made for the caller and not in the
        // transcript.
        EXPECT_NE(sent.find("\xb3 the lightbar below \xb3"), std::string::npos) << row.name;
        // ESC [6n asks a terminal for its cursor position. The search above has shown the
        // transcript isn't empty, so not finding the question here means it was left out.
        EXPECT_EQ(sent.find("\x1b[6n"), std::string::npos) << row.name;
    }
}

// The keys a PEX reads after the log-on probes, over telnet and SSH, from
// a UTF-8 terminal (libvterm) and a CP437 one: the caller's keys and none
// of the terminal's answers, also when the character-set answers come
// late (a slow line), among the keys and split between them.
TEST(SshEndToEnd, ProbeAnswersNeverReachAPexAsKeys) {
    using Charset = TelnetTestClient::Charset;
    // In the late rows the terminal is a UTF-8 one but CP437 is expected in the log, since the
    // character-set probe ends without an answer.
    struct Row {
        const char* name;
        bool ssh;
        Charset charset;
        bool late;  // the character-set probe's two answers come after its wait
        const char* logged;
    } rows[] = {
        {"telnet, UTF-8", false, Charset::utf8, false, "ANSI, UTF-8"},
        {"telnet, CP437", false, Charset::cp437, false, "ANSI, CP437"},
        {"ssh, UTF-8", true, Charset::utf8, false, "ANSI, UTF-8"},
        {"ssh, CP437", true, Charset::cp437, false, "ANSI, CP437"},
        {"telnet, answers late", false, Charset::utf8, true, "ANSI, CP437"},
        {"ssh, answers late", true, Charset::utf8, true, "ANSI, CP437"},
    };
    ScratchHome home(E2E_HOME);
    // One listener serves all the rows, so its log grows from row to row and the checks below go
    // by counts.
    ListenerProcess listener(pexhost_args(home, {"--listen", "127.0.0.1:0", "--ansi-probe-ms", "300"}));
    const uint16_t ssh_port = listener.ssh_port();
    ASSERT_NE(ssh_port, 0) << listener.log();
    const std::string known_hosts = home.known_hosts(ssh_port);
    size_t calls = 0;
    // Counts how many rows so far expect each log text. "ANSI, CP437" fits four of the six rows,
    // so the last row must wait for its fourth appearance; a plain search would be met at once by
    // an earlier caller's line.
    std::map<std::string, size_t> terminals_logged;
    for (const auto& row : rows) {
        TelnetTestClient::Options terminal;
        terminal.charset = row.charset;
        if (row.late) terminal.answers_on_time = 1;  // the ANSI probe's answer only
        std::unique_ptr<SshTestCaller> ssh_caller;
        std::unique_ptr<TelnetTestClient> telnet_caller;
        if (row.ssh) {
            SshTestCaller::Options options;
            options.terminal = terminal;
            ssh_caller = std::make_unique<SshTestCaller>(ssh_port, known_hosts, options);
        } else {
            telnet_caller = std::make_unique<TelnetTestClient>(listener.port(), terminal);
        }
        TelnetTestClient& screen = row.ssh ? ssh_caller->screen() : *telnet_caller;
        ++calls;
        ASSERT_TRUE(screen.wait_for([&] { return menu_shown(screen); }, wait_ms)) << row.name << "\n" << screen.data();
        const size_t logged = ++terminals_logged[row.logged];
        EXPECT_TRUE(eventually([&] { return listener.count_log(row.logged) == logged; })) << row.name << listener.log();
        screen.send("P");
        ASSERT_TRUE(screen.wait_text("eol:", wait_ms)) << row.name << "\n" << screen.data();
        // Drops the output up to the prompt, so the search for "key=" below sees only what the
        // typed pieces produce.
        screen.clear_data();
        const std::string late = screen.late_answers();
        EXPECT_EQ(late.size() > 0, row.late) << row.name;
        // Cuts the withheld answers at bytes 3 and 8 with keys around them. Two answers such as
        // ESC [1;1R and ESC [1;3R go out as "a" ESC [1, then ;1R ESC [, then 1;3R "b" Enter: both
        // are split, and the middle piece holds the end of one and the start of the next. The late
        // answers must be at least 8 bytes long, as substr throws when it starts past the end.
        const std::vector<std::string> pieces =
            row.late ? std::vector<std::string>{"a" + late.substr(0, 3), late.substr(3, 5), late.substr(8) + "b\r", "q"}
                     : std::vector<std::string>{"a", "b\r", "q"};
        for (const std::string& piece : pieces) {
            screen.send(piece);
            // The pause lets the pieces arrive as separate reads; sent back to back they could
            // join into one, and the split answers would not be tried.
            std::this_thread::sleep_for(20ms);
        }
        // "q" is code 113 and is sent last, so once it is reported the keys before it have been
        // reported too, and the list below is complete.
        ASSERT_TRUE(screen.wait_text("key=113", wait_ms)) << row.name << "\n" << screen.data();
        std::string keys;
        // Gathers each "key=" up to its carriage return, in order. An answer byte taken for a key
        // would add an entry, such as key=27 for ESC, and the comparison would fail.
        for (size_t at = screen.data().find("key="); at != std::string::npos; at = screen.data().find("key=", at + 1)) {
            keys += screen.data().substr(at, screen.data().find('\r', at) - at) + " ";
        }
        EXPECT_EQ(keys, "key=97 key=98 key=13 key=113 ") << row.name;
        screen.hang_up();
        // Waits for this call to end before the next row connects, so the number of ended calls
        // stays equal to the number of rows done.
        EXPECT_TRUE(eventually([&] { return listener.count_log(" end ") == calls; })) << row.name << listener.log();
    }
}

// A caller whose program goes away at each stage of the log-on: every node
// ends by itself, soon, and the listener serves on.
TEST(SshEndToEnd, HangUpsAtEveryStageEndTheNode) {
    ScratchHome home(E2E_HOME);
    // With a single node, a caller who left it occupied would block the next stage, so each stage
    // also shows that the one before gave its node back.
    ListenerProcess listener(pexhost_args(home, {"--nodes", "1"}));
    const uint16_t port = listener.ssh_port();
    ASSERT_NE(port, 0) << listener.log();
    const std::string known_hosts = home.known_hosts(port);
    const char* stages[] = {
        "SSH2_MSG_KEXINIT sent",             // during the key exchange
        "SSH2_MSG_SERVICE_ACCEPT received",  // before authentication
        "Authenticated to",                  // before the channel
        "Entering interactive session",      // with the shell asked for, in the probes
        "",                                  // at the menu
    };
    size_t ended = 0;
    for (const char* stage : stages) {
        SshTestCaller::Options options;
        // The stages are recognised by ssh's debug lines, which it prints only with -v.
        options.ssh_options = {"-v"};
        SshTestCaller caller(port, known_hosts, options);
        if (*stage) {
            ASSERT_TRUE(caller.wait_messages(stage, wait_ms)) << stage << "\n" << caller.messages();
        } else {
            ASSERT_TRUE(caller.screen().wait_for([&] { return menu_shown(caller.screen()); }, wait_ms));
        }
        caller.hang_up();
        ++ended;
        // The clock starts after the hang-up. The wait below and the comparison with
        // node_end_limit_ms are separate limits: the first finds a node that doesn't end, the
        // second one that ends too late.
        const auto gone = Clock::now();
        EXPECT_TRUE(eventually([&] { return listener.count_log(" end ") == ended; })) << stage << "\n"
                                                                                      << listener.log();
        EXPECT_LT(Clock::now() - gone, std::chrono::milliseconds(testing::node_end_limit_ms)) << stage;
    }
    // In the character-set probe: the terminal has answered the ANSI probe only.
    {
        SshTestCaller::Options options;
        // The first question is answered and the later answers are held back. An entry in
        // late_answers() therefore shows that the character-set question has reached the terminal
        // and the board is waiting on it.
        options.terminal.answers_on_time = 1;
        SshTestCaller caller(port, known_hosts, options);
        ASSERT_TRUE(caller.screen().wait_for([&] { return caller.screen().late_answers().size() > 0; }, wait_ms))
            << caller.messages();
        caller.hang_up();
        ++ended;
        const auto gone = Clock::now();
        EXPECT_TRUE(eventually([&] { return listener.count_log(" end ") == ended; })) << listener.log();
        EXPECT_LT(Clock::now() - gone, std::chrono::milliseconds(testing::node_end_limit_ms));
    }
    // A connection that never speaks SSH, and one that sends its version and goes.
    for (const char* sent : {"", "SSH-2.0-test\r\n"}) {
        TelnetTestClient::Options raw;
        // Without negotiation the test client is a bare socket, so no telnet bytes go to the SSH
        // port and the server gets just the text sent here, or nothing at all in the first round.
        raw.negotiate = false;
        TelnetTestClient socket_only(port, raw);
        socket_only.send(sent);
        socket_only.hang_up();
        ++ended;
        // The count carries on from above: five stages and the probe make six, so these two
        // connections must bring it to seven and eight.
        EXPECT_TRUE(eventually([&] { return listener.count_log(" end ") == ended; })) << sent << listener.log();
    }
    expect_all_nodes_ended(listener);
    // Comes after the check of ended nodes because this caller stays connected. Getting the menu
    // on the only node shows that the listener outlived all the hang-ups.
    SshTestCaller last(port, known_hosts, {});
    EXPECT_TRUE(last.screen().wait_for([&] { return menu_shown(last.screen()); }, wait_ms));
}

}  // namespace
}  // namespace pexhost
