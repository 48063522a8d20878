// Whole calls: a BBS home in a temporary folder, the probe PEX
// (probe_pex.cpp) and scripted callers. Most calls run in this process over
// a scripted line, as pexhost runs them on a pipe; the few where the process
// is the point (its command line, exit status and open files) start the
// pexhost binary with the script on standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_options.h"
#include "session/session.h"
#include "virtual_clock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct HostRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// A line that hands out scripted input, one piece per read (a piece longer
// than a read asks for over several reads), then ends as a pipe does; it
// records what is still unsent each time the host waits for the caller.
class ScriptedLine : public pexhost::CallerLine {
public:
    explicit ScriptedLine(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
    int read(std::span<uint8_t> buffer, int) override {
        unsent_at_wait_ += queued_.size();
        if (next_ == pieces_.size()) {
            ended_ = true;
            return -1;
        }
        const std::string& piece = pieces_[next_];
        const size_t n = std::min(piece.size() - taken_, buffer.size());
        std::copy_n(piece.begin() + static_cast<std::ptrdiff_t>(taken_), n, buffer.begin());
        taken_ += n;
        if (taken_ == piece.size()) {
            ++next_;
            taken_ = 0;
        }
        return static_cast<int>(n);
    }
    void write(std::span<const uint8_t> bytes) override {
        ++writes_;
        queued_.insert(queued_.end(), bytes.begin(), bytes.end());
    }
    void flush() override {
        if (queued_.empty()) return;
        ++sends_;
        sent_.append(queued_.begin(), queued_.end());
        queued_.clear();
    }
    bool connected() const override { return !ended_; }

    std::vector<std::string> pieces_;
    size_t next_ = 0, taken_ = 0;
    bool ended_ = false;
    std::vector<uint8_t> queued_;
    std::string sent_;
    size_t unsent_at_wait_ = 0;
    int writes_ = 0, sends_ = 0;
};

std::string read_all(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every test runs with the probe in either form: the ELF probe.pex of
// PEX_TEST_DIR, or the 16-bit PROBE.PEX put into HOME/pex (found first).
enum class Form { elf, dos };

class Session : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        home_ = fs::temp_directory_path() / ("pexhost_home_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(home_);
        write_file(home_ / "menus" / "main.mnu",
                   "# test menu\n"
                   "auto 5 welcome\n"
                   "P 60 probe all probe.ini\n"
                   "W 60 probe wait\n"
                   "D 60 probe deep 1\n"
                   "I 60 probe outer\n"
                   "C 1 chooser\n"
                   "O 1 runaway\n"
                   "Y 4\n"
                   "Y 60 probe keys\n"
                   "R 60 probe keys\n"
                   "B 5 bee\n"
                   "Z 5 zed\n"
                   "M 1 second\n"
                   "J 1 junk\n"
                   "X 1 nowhere\n"
                   "U 99 what\n"
                   "S 5 nosuchscreen\n"
                   "N 60 nosuchpex\n"
                   "H 60 nohead\n"
                   "K 60 badmagic\n"
                   "T 60 notelf\n"
                   "A 60 mzonly\n"
                   "7 60 Twin\n"
                   "E 3 echo external; echo two\n"
                   "V 3 env | sort; echo fds: $(ls /proc/self/fd)\n"
                   "F 3 sleep 4711 & echo door=$!\n"
                   "G 2\n");
        write_file(home_ / "menus" / "second.mnu", "auto 5 second\nQ 1 main\n");
        // A lightbar in small: the PEX reads the caller's key and hands it back.
        write_file(home_ / "menus" / "chooser.mnu", "auto 60 probe choose\nL 5 bee\nG 2\n");
        // Menus that jump on their own, with no key from the caller.
        write_file(home_ / "menus" / "runaway.mnu", "auto 5 zed\nauto 1 runaway\n");
        write_file(home_ / "menus" / "junk.mnu", "xx 5 a\nQ 1 main\nyy\n\x01\x02\x03\n");
        write_file(home_ / "text" / "WELCOME.ASC", "<welcome>");
        write_file(home_ / "text" / "second.ans", "<second>");
        write_file(home_ / "text" / "hello.ans", std::string("<hello>\x1a") + "SAUCE00" + std::string(121, ' '));
        write_file(home_ / "text" / "hello.asc", "<hello plain>");
        write_file(home_ / "text" / "bee.ans", "<bee>");
        write_file(home_ / "text" / "zed.ans", "<zed>");
        write_file(home_ / "probe.ini", "; probe\r\n[probe]\r\n  key = abcdefgh \r\n");
        write_file(home_ / "pex" / "notelf.pex", "this is no ELF file");
        // An MZ executable of 48 bytes (a 32-byte header, 16 bytes of NOPs) whose entry names no PEX header.
        std::string mz(48, '\x90');
        const uint8_t mz_header[32] = {'M', 'Z', 48, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        mz.replace(0, sizeof mz_header, reinterpret_cast<const char*>(mz_header), sizeof mz_header);
        write_file(home_ / "pex" / "mzonly.pex", mz);
        write_file(home_ / "pex" / "twin.pex", mz);  // two names that differ in case alone
        write_file(home_ / "pex" / "TWIN.PEX", mz);
        if (GetParam() == Form::dos)
            fs::copy_file(std::string(PEX_TEST_DIR) + "/PROBE.PEX", home_ / "pex" / "probe.pex");
    }
    void TearDown() override {
        fs::remove_all(home_);
        fs::remove_all(home_.string() + "_io");
    }

    // The call in this process, set up from the same command line as
    // pexhost sets it up on a pipe: keys decoded only with --console-keys,
    // UTF-8 only with --utf8.
    HostRun run(const std::string& input, std::vector<std::string> options = {}) {
        std::vector<std::string> words = {"pexhost", "--pex-dir", PEX_TEST_DIR};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(home_.string());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pexhost::HostOptions host;
        std::string error;
        HostRun result;
        if (!pexhost::parse_host_options(static_cast<int>(words.size()), argv.data(), host, error)) {
            ADD_FAILURE() << "bad test options: " << error;
            return result;
        }
        pexhost::SessionOptions& session = host.session;
        session.local_console = host.console_keys;
        session.utf8_output = host.coding == pexhost::OutputCoding::Utf8;
        FILE* messages = std::tmpfile();
        if (!messages) {
            ADD_FAILURE() << "no temporary file for the messages";
            return result;
        }
        session.message_fd = fileno(messages);
        ScriptedLine line(input.empty() ? std::vector<std::string>{} : std::vector<std::string>{input});
        result.exit_code = pexhost::run_session(session, line);
        result.out = line.sent_;
        std::rewind(messages);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, messages)) > 0;) result.err.append(buffer, n);
        std::fclose(messages);
        return result;
    }

    // The same call through the pexhost binary, the input on standard input.
    HostRun run_binary(const std::string& input, std::vector<std::string> options = {}) {
        const fs::path io = home_.string() + "_io";
        const fs::path in = io / "stdin", out = io / "stdout", err = io / "stderr";
        write_file(in, input);
        std::vector<std::string> words = {PEXHOST_PATH, "--pex-dir", PEX_TEST_DIR};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(home_.string());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A file pexhost was given open and that no door must get.
        posix_spawn_file_actions_addopen(&actions, inherited_fd, "/dev/null", O_RDONLY, 0);
        pid_t pid;
        HostRun result;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = read_all(out);
        result.err = read_all(err);
        return result;
    }

    static constexpr int inherited_fd = 7;
    fs::path home_;
};

// Whether pid has ended (or is a zombie), waiting a moment for a SIGKILL
// sent to land.
bool process_gone(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_field, name, state;
        if (!(stat >> pid_field >> name >> state) || state == "Z") return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

pid_t door_pid(const std::string& out) {
    const size_t at = out.find("door=");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 5);
}

TEST_P(Session, ProbeCallsEveryServiceThroughTheHost) {
    // P runs the probe; its keys: Up (taken by its handler), F1 (offered,
    // not taken), F11 (no key of ours), a, e acute, q. Then G logs off
    // after the host has acted on the 15 keystrokes the probe stuffed.
    const HostRun r = run("P\x1b[A\x1b[11~\x1b[23~a\x82qG", {"--console-keys", "--seed", "7", "--speed", "2400"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const char* expected[] = {
        "<welcome>",
        "argc=3 argv1=all\r\n",
        "flags=2 speed=2400\r\n",
        "P\x82\r\n",
        "sprintf=-42|x|    7\r\n",
        "toupper=65,90,123,481\r\n",
        "atoi=123,0,-5,-25536,7\r\n",
        "strlen=5,0\r\n",
        "delay done\r\n",
        "ini=[abcde] guard=#\r\n",
        "ini absent=[]\r\n",
        "ini nofile=[]\r\n",
        "<hello>",
        "nested argc=4 one two\r\n",
        "back from nested\r\n",
        "eol:\x1b[K\r\n",
        "fkey=4800\r\nfkey=3b00\r\nkey=97\r\nkey=-126\r\nkey=113\r\n",
        "stuffed refused=0 last=1\r\n",
        "<welcome><bee><welcome><zed>",
    };
    const std::string no_ini =
        "pexhost: INI file " + (home_ / "no-such-file.ini").string() + " not found: its keys read as empty\n";
    size_t at = 0;
    for (const char* piece : expected) {
        const size_t found = r.out.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << piece << "\nafter: " << r.out.substr(at);
        at = found;
    }
    EXPECT_EQ(count(r.out, "not reached"), 0u);
    EXPECT_EQ(count(r.out, "SAUCE"), 0u);
    EXPECT_EQ(count(r.out, "<zed>"), 14u);  // the 16th keystroke was lost
    EXPECT_EQ(count(r.out, "<bee>"), 1u);
    EXPECT_EQ(r.err, no_ini);
}

TEST_P(Session, SeedMakesRandReproducible) {
    auto rand_line = [](const std::string& out) {
        const size_t at = out.find("rand=");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\r', at) - at);
    };
    const std::string a = rand_line(run("Pq", {"--seed", "7"}).out);
    const std::string b = rand_line(run("Pq", {"--seed", "7"}).out);
    const std::string c = rand_line(run("Pq", {"--seed", "8"}).out);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.find('-'), std::string::npos);  // never negative
}

TEST_P(Session, EndOfInputEndsThePexAndTheHostExitsZero) {
    const HostRun r = run_binary("W");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("probe waiting"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST_P(Session, MenusScreensAndCallerWithoutAnsi) {
    const HostRun r = run("MxQPqG", {"--no-ansi"});
    EXPECT_EQ(r.exit_code, 0);
    // Menu change, an unknown key ignored, back; the .asc form is preferred.
    EXPECT_NE(r.out.find("<welcome><second><welcome>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("flags=0 speed=0"), std::string::npos);
    EXPECT_NE(r.out.find("<hello plain>"), std::string::npos);
    EXPECT_NE(r.out.find("eol:\r\n"), std::string::npos);  // no ANSI: no clear sequence
}

TEST_P(Session, ExternalProgramOutputReachesTheCaller) {
    const HostRun r = run("EG");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("external\r\ntwo\r\n"), std::string::npos) << r.out;
}

// A door sees only the variables it can use, and only files 0-2 (3 is
// ls's own look at the folder).
TEST_P(Session, DoorGetsACleanEnvironmentAndNoFiles) {
    const HostRun r = run_binary("VG", {"--speed", "2400"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string expected = "HOME=" + fs::canonical(home_).string() +
                                 "\r\nPATH=/usr/local/bin:/usr/bin:/bin\r\nPEXHOST_CALLER=local\r\n"
                                 "PEXHOST_NODE=0\r\nPEXHOST_SPEED=2400\r\nPWD=" +
                                 fs::canonical(home_).string() + "\r\nTERM=ansi\r\nfds: 0 1 2 3\r\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

// A command the door leaves in the background ends with the door, at once.
TEST_P(Session, DoorEndsWithWhatItLeftBehind) {
    const auto start = std::chrono::steady_clock::now();
    const HostRun r = run("FG");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const pid_t left = door_pid(r.out);
    ASSERT_GT(left, 0) << r.out;
    EXPECT_TRUE(process_gone(left));
}

// A full disk: said once, and the call goes on to its end.
TEST_P(Session, TranscriptWriteFailureIsSaidOnce) {
    const HostRun r = run("BZEG", {"--transcript", "/dev/full"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("<bee>"), std::string::npos);
    EXPECT_NE(r.out.find("two\r\n"), std::string::npos);
    EXPECT_EQ(count(r.err, "cannot write transcript /dev/full"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
}

TEST_P(Session, BadCommandLineIsOneLine) {
    const HostRun r = run_binary("", {"--bogus"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "pexhost: unknown option --bogus (try --help)\n");
}

TEST_P(Session, TranscriptHoldsEveryByteRaw) {
    const fs::path transcript = home_ / "transcript.bin";
    const HostRun r = run("Pq", {"--transcript", transcript.string(), "--utf8"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string raw = read_all(transcript);
    EXPECT_NE(raw.find("P\x82\r\n"), std::string::npos);        // CP437 in the transcript
    EXPECT_NE(r.out.find("P\xC3\xA9\r\n"), std::string::npos);  // UTF-8 to the caller
}

TEST_P(Session, BadInputGivesOneLineAndTheCallGoesOn) {
    const struct {
        const char* keys;
        const char* message;
    } cases[] = {
        {"S", "screen 'nosuchscreen' not found"},
        {"N", "PEX 'nosuchpex' not found"},
        {"H", "has no pex_header"},
        {"K", "no PEX magic"},
        {"T", "it is no PEX file (neither an ELF shared object nor an MZ executable)"},
        {"A", "it is an MZ executable without a PEX header"},
        {"7", "/pex holds TWIN.PEX and twin.pex, which differ in case alone; write one of them as it is"},
        {"U", "unknown menu function 99"},
        {"X", "menu 'nowhere' not found"},
        {"JQ", "line 1: the key 'xx' is neither one character nor \"auto\" (and 2 more lines skipped)"},
        {"Pq", "no-such-file.ini not found: its keys read as empty"},
    };
    for (const auto& c : cases) {
        // Twice: the same problem is reported once in a call.
        const HostRun r = run(std::string(c.keys) + c.keys + "B");
        EXPECT_EQ(r.exit_code, 0) << c.keys;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.keys << ": " << r.err;
        EXPECT_EQ(count(r.err, "\n"), 1u) << c.keys << ": " << r.err;
        EXPECT_NE(r.out.find("<bee>"), std::string::npos) << c.keys;  // carried on
    }
}

TEST_P(Session, MissingHomeOrStartMenuEndsWithOneLine) {
    fs::remove(home_ / "menus" / "main.mnu");
    HostRun r = run_binary("");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("menu 'main' not found"), std::string::npos) << r.err;
    fs::remove_all(home_);
    r = run_binary("");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("is not a folder"), std::string::npos) << r.err;
}

TEST_P(Session, PexRunsNestEightDeepEachWithItsOwnState) {
    // Every level of the same PEX keeps its level and its argv[2] in module
    // state; a shared image would show the innermost level's everywhere.
    const HostRun r = run("D");
    EXPECT_EQ(r.exit_code, 0);
    std::string unwinding = "depth=8\r\n";
    for (int level = 8; level >= 1; --level)
        unwinding += "unwound=" + std::to_string(level) + " word=" + std::to_string(level) + "\r\n";
    EXPECT_NE(r.out.find(unwinding), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "depth=9"), 0u);
    EXPECT_NE(r.err.find("nested 8 deep"), std::string::npos) << r.err;
}

// A nested run that installs no key handler has its caller's: the outer
// probe's handler takes Up while the inner one reads keys, and is offered F1.
TEST_P(Session, ANestedRunKeepsItsCallersKeyHandler) {
    const HostRun r = run("I\x1b[A\x1b[11~qqG", {"--console-keys"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("fkey=4800\r\nfkey=3b00\r\nkey=113\r\nouter back\r\nouter key=113\r\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    // F2 makes the handler call end_plugin from inside the callback: the
    // nested run is ended there; the outer one goes on, and its handler is
    // called back again.
    const HostRun ended = run("I\x1b[12~\x1b[AqG", {"--console-keys"});
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
    EXPECT_NE(ended.out.find("fkey=3c00\r\nouter back\r\nfkey=4800\r\nouter key=113\r\n"), std::string::npos)
        << ended.out;
    EXPECT_EQ(ended.err, "");
    // The caller gone while the nested run reads: both runs are ended.
    const HostRun gone = run("I");
    EXPECT_EQ(gone.exit_code, 0);
    EXPECT_EQ(count(gone.out, "outer back"), 0u) << gone.out;
    EXPECT_EQ(gone.err, "");
}

TEST_P(Session, KeysHandedBackAfterTheCallersKeysNeverTripTheRunawayGuard) {
    // 150 choices made in the lightbar: each is a key from the keyboard
    // buffer, but the caller typed it.
    const HostRun r = run("C" + std::string(150, 'L') + "G");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(count(r.out, "<bee>"), 150u);
    EXPECT_EQ(r.err, "");
    // Menus that jump with no key at all are still ended.
    const HostRun loop = run("O");
    EXPECT_EQ(loop.exit_code, 0);
    EXPECT_NE(loop.err.find("menus ran 100 times without a key from the caller"), std::string::npos) << loop.err;
    EXPECT_EQ(count(loop.out, "<zed>"), 100u);
}

TEST_P(Session, AHandedBackKeyWithNoEntryReentersTheMenu) {
    // '0' makes the probe hand back character 0 (an item without a hotkey).
    const HostRun r = run("C0xLG");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("choose\r\nchoose\r\nchoose\r\n<bee>choose\r\n"), std::string::npos) << r.out;
}

TEST_P(Session, RemoteCursorKeysAtHostPromptsAreDroppedAndRawForAPex) {
    // Down, Left, Right, Up (SS3), PgUp and End (CSI K) at the menu prompt
    // would be the entries B, D, C, A, ~ and K if taken as letters; Up at
    // the pause must not reach the PEX after it. A PEX reads them raw.
    const HostRun r =
        run("\x1b[B\x1b[D\x1b[C\x1bOA\x1b[5~\x1b[K"
            "Y\x1b[Axq"
            "R\x1b[Aq"
            "G");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(count(r.out, "<bee>"), 0u) << r.out;
    EXPECT_EQ(count(r.out, "depth="), 0u);
    EXPECT_EQ(count(r.out, "choose"), 0u);
    EXPECT_EQ(r.err, "");  // K (a file that is no PEX) never ran
    EXPECT_NE(r.out.find("Press any key to continue...\r\nkey=113\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("key=27\r\nkey=91\r\nkey=65\r\nkey=113\r\n"), std::string::npos) << r.out;
}

TEST_P(Session, ALoneLineFeedIsEnter) {
    const HostRun r = run("Ra\nb\r\nqG");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("key=97\r\nkey=13\r\nkey=98\r\nkey=13\r\nkey=10\r\nkey=113\r\n"), std::string::npos) << r.out;
}

TEST_P(Session, OutputIsSentInBlocksBeforeEveryWait) {
    pexhost::SessionOptions options;
    options.home = home_.string();
    options.pex_dirs = {PEX_TEST_DIR};
    ScriptedLine line({"P", "q", "G"});
    EXPECT_EQ(pexhost::run_session(options, line), 0);
    EXPECT_NE(line.sent_.find("stuffed refused=0"), std::string::npos);
    EXPECT_EQ(line.unsent_at_wait_, 0u);  // nothing held back while waiting
    EXPECT_GT(line.writes_, 40);
    EXPECT_LT(line.sends_, line.writes_ / 4);  // whole blocks, not byte by byte
}

// A caller on the virtual clock: its keys come at set times, a read waits
// on the clock for the next one (or its timeout), the caller goes at a set
// time, and what the host sends is stamped with the time it went out.
class ClockedLine : public pexhost::CallerLine {
public:
    struct Key {
        std::chrono::milliseconds at;
        std::string bytes;
    };
    struct Sent {
        std::chrono::milliseconds at;
        std::string bytes;
    };

    ClockedLine(pexhost::testing::VirtualClock& clock, std::vector<Key> keys, std::chrono::milliseconds hang_up_at)
        : clock_(clock), start_(clock.now()), keys_(std::move(keys)), hang_up_at_(start_ + hang_up_at) {}

    int read(std::span<uint8_t> buffer, int timeout_ms) override {
        const auto deadline = clock_.now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (clock_.now() >= hang_up_at_) return -1;
            if (next_ < keys_.size() && start_ + keys_[next_].at <= clock_.now()) {
                const std::string& key = keys_[next_++].bytes;
                const size_t n = std::min(key.size(), buffer.size());
                std::copy_n(key.begin(), n, buffer.begin());
                return static_cast<int>(n);
            }
            auto next = hang_up_at_;
            if (next_ < keys_.size()) next = std::min(next, start_ + keys_[next_].at);
            if (next > deadline) {
                clock_.wait_until(deadline);
                return 0;
            }
            clock_.wait_until(next);
        }
    }
    void write(std::span<const uint8_t> bytes) override { queued_.append(bytes.begin(), bytes.end()); }
    void flush() override {
        if (queued_.empty()) return;
        sent_.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_), queued_});
        queued_.clear();
    }
    bool connected() const override { return clock_.now() < hang_up_at_; }

    // When the first piece of output holding text went out; -1 ms if none did.
    std::chrono::milliseconds sent_at(const std::string& text) const {
        for (const Sent& sent : sent_) {
            if (sent.bytes.find(text) != std::string::npos) return sent.at;
        }
        return std::chrono::milliseconds(-1);
    }

    std::vector<Sent> sent_;

private:
    pexhost::testing::VirtualClock& clock_;
    pexhost::HostClock::time_point start_;
    std::vector<Key> keys_;
    size_t next_ = 0;
    pexhost::HostClock::time_point hang_up_at_;
    std::string queued_;
};

// The local caller's idle time on the clock: the time runs from the last
// key, and the host's prompt looks at it after each of its waits (100 ms
// each, begun afresh by a key), once the time is more than passed.
TEST_P(Session, IdleLocalCallerIsHungUpOnTheClock) {
    using namespace std::chrono_literals;
    const struct {
        const char* name;
        int idle_s;
        std::vector<ClockedLine::Key> keys;
        std::chrono::milliseconds ends_at;
    } rows[] = {
        {"no key at all", 2, {}, 2100ms},
        {"a key restarts the time", 2, {{1000ms, "9"}}, 3100ms},
        {"two keys", 1, {{1000ms, "9"}, {1950ms, "9"}}, 3050ms},
        {"no idle time: the caller goes", 0, {{1000ms, "9"}}, 60000ms},
    };
    for (const auto& row : rows) {
        pexhost::SessionOptions options;
        options.home = home_.string();
        options.pex_dirs = {PEX_TEST_DIR};
        options.idle_timeout_s = row.idle_s;
        pexhost::testing::VirtualClock clock;
        ClockedLine line(clock, row.keys, 60s);
        EXPECT_EQ(pexhost::run_session(options, line, clock), 0) << row.name;
        EXPECT_EQ(clock.elapsed(), row.ends_at) << row.name;
    }
}

// A PEX's delay takes its time on the clock, and the output before it has
// gone out when it begins.
TEST_P(Session, PexDelayTakesItsTimeOnTheClock) {
    using namespace std::chrono_literals;
    pexhost::SessionOptions options;
    options.home = home_.string();
    options.pex_dirs = {PEX_TEST_DIR};
    pexhost::testing::VirtualClock clock;
    ClockedLine line(clock, {{500ms, "P"}, {1000ms, "q"}, {1500ms, "G"}}, 60s);
    EXPECT_EQ(pexhost::run_session(options, line, clock), 0);
    const auto before = line.sent_at("strlen=");
    EXPECT_EQ(before, 500ms);
    EXPECT_EQ(line.sent_at("delay done"), before + 20ms);
}

INSTANTIATE_TEST_SUITE_P(ProbeForm, Session, ::testing::Values(Form::elf, Form::dos),
                         [](const ::testing::TestParamInfo<Form>& form_info) {
                             return std::string(form_info.param == Form::elf ? "Elf" : "Dos");
                         });

TEST(PexFile, RunFromAShellPrintsTheBannerAndExitsOne) {
    const std::string path = std::string(PEX_TEST_DIR) + "/probe.pex";
    FILE* pipe = popen(path.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    const int status = pclose(pipe);
    EXPECT_EQ(std::string(buffer, n), "ProBoard SDK 2.01\r\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
