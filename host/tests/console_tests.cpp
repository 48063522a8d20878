// pexhost on a terminal (a pseudo-terminal here): raw mode for the call,
// the terminal's key sequences decoded for the PEX's handler, CP437 shown
// as UTF-8, and the terminal's mode back after a signal ends the host.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 5000;  // generous: only reached when something is wrong

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("pexhost_console_" + std::to_string(getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_ / "menus");
        fs::create_directories(home_ / "text");
        std::ofstream(home_ / "menus" / "main.mnu") << "auto 5 welcome\nP 60 probe all probe.ini\nG 2\n";
        std::ofstream(home_ / "text" / "welcome.asc", std::ios::binary) << "<welcome \xB0>";
        std::ofstream(home_ / "text" / "hello.asc") << "<hello>";
    }
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        fs::remove_all(home_);
    }

    void start() {
        struct termios mode {};
        cfmakeraw(&mode);  // then back to a cooked terminal, as a shell has it
        mode.c_iflag = ICRNL | IXON;
        mode.c_oflag = OPOST | ONLCR;
        mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
        mode.c_cflag |= CS8 | CREAD;
        mode.c_cc[VINTR] = 3;
        mode.c_cc[VSUSP] = 26;
        mode.c_cc[VMIN] = 1;
        cfsetspeed(&mode, B38400);
        child_ = forkpty(&master_, nullptr, &mode, nullptr);
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            setenv("LANG", "C.UTF-8", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            const std::string home = home_.string();
            execl(PEXHOST_PATH, PEXHOST_PATH, "--pex-dir", PEX_TEST_DIR, home.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        cooked_ = mode;  // not read back: the host may have gone raw already
    }

    // Reads the host's output until it holds text (true) or time runs out.
    bool wait_for(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (out_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[1024];
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) return false;
            out_.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads what is waiting on the terminal into out_; false when nothing came.
    bool read_some(int timeout_ms) {
        char chunk[256];
        pollfd p{master_, POLLIN, 0};
        ssize_t n = 0;
        if (poll(&p, 1, timeout_ms) <= 0 || (n = read(master_, chunk, sizeof chunk)) <= 0) return false;
        out_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int wait_exit() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                while (read_some(0)) {
                }  // the last output may still wait on the terminal
                return status;
            }
            if (read_some(10)) continue;
            usleep(1000);  // the terminal has hung up; the exit is on its way
        }
        return -1;
    }

    fs::path home_;
    pid_t child_ = -1;
    int master_ = -1;
    struct termios cooked_ {};
    std::string out_;
};

TEST_F(Console, KeysDecodedAndScreensInUtf8) {
    start();
    ASSERT_TRUE(wait_for("<welcome \u2591>")) << out_;  // CP437 0xB0 as UTF-8
    struct termios during {};
    ASSERT_EQ(tcgetattr(master_, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);  // raw for the call
    type("P");
    ASSERT_TRUE(wait_for("eol:")) << out_;
    type("\x1b[A");  // Up: taken by the probe's handler
    ASSERT_TRUE(wait_for("fkey=4800")) << out_;
    type("\x1bOP");  // F1
    ASSERT_TRUE(wait_for("fkey=3b00")) << out_;
    type("a\x82q");
    ASSERT_TRUE(wait_for("key=97\r\nkey=-126\r\nkey=113")) << out_;
    EXPECT_NE(out_.find("P\u00e9"), std::string::npos);  // host_putc of CP437 0x82
    type("G");
    const int status = wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Console, TerminalModeComesBackOnEverySignal) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        start();
        ASSERT_TRUE(wait_for("<welcome")) << strsignal(signal_number);
        kill(child_, signal_number);
        const int status = wait_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal_number);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        struct termios after {};
        ASSERT_EQ(tcgetattr(master_, &after), 0);
        EXPECT_EQ(after.c_lflag, cooked_.c_lflag) << strsignal(signal_number);
        EXPECT_EQ(after.c_iflag, cooked_.c_iflag) << strsignal(signal_number);
        EXPECT_EQ(after.c_oflag, cooked_.c_oflag) << strsignal(signal_number);
        // The art is cleared, so the shell's prompt does not land in it.
        EXPECT_NE(out_.find("\x1b[2J\x1b[H"), std::string::npos) << strsignal(signal_number);
        close(master_);
        master_ = -1;
        out_.clear();
    }
}

}  // namespace
