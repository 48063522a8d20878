/*
 * Runs ssh on a pseudo-terminal whose output feeds a screen object, while its stderr goes down a
 * separate pipe into messages_. Nothing reads in the background: both streams move only while a
 * test calls a method that reads or waits, so the waiting loops serve the two in turn. pid_ and
 * messages_fd_ double as state, where -1 means no client left to reap and no pipe left to read.
 */
#include "ssh_test_caller.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pexhost::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// mkdtemp replaces the six X's in place, so pattern itself becomes the folder's name. A failure
// gives "", which the destructors test for before they run rm -rf.
std::string temporary_folder(const char* name) {
    std::string pattern = std::string("/tmp/") + name + "XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : "";
}

}  // namespace

ScratchHome::ScratchHome(const std::string& from) : path_(temporary_folder("pexhost-ssh-home-")) {
    std::system(("cp -r '" + from + "/.' '" + path_ + "'").c_str());
    // Nodes may run as an unprivileged user (tests run as root serve as
    // one): they read the home and write transcripts into it.
    chmod(path_.c_str(), 0777);
}

ScratchHome::~ScratchHome() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
}

std::string ScratchHome::known_hosts(uint16_t port) const {
    // The private key must already be in the home, as its public half is derived from it here;
    // ssh-keygen's output also brings the newline that ends the entry.
    const std::string key = command_output("ssh-keygen -y -f '" + key_path() + "'");
    const std::string path = path_ + "/known_hosts";
    std::ofstream(path) << "[127.0.0.1]:" << port << " " << key;
    return path;
}

SshTestCaller::SshTestCaller(uint16_t port, const std::string& known_hosts, Options options) {
    std::vector<std::string> args = {"ssh",       "-F",
                                     "/dev/null", options.pty ? "-tt" : "-T",
                                     "-p",        std::to_string(port),
                                     "-o",        "UserKnownHostsFile=" + known_hosts,
                                     "-o",        "GlobalKnownHostsFile=/dev/null",
                                     "-o",        "StrictHostKeyChecking=yes",
                                     "-o",        "PubkeyAuthentication=no",
                                     "-o",        "NumberOfPasswordPrompts=1"};
    // ssh keeps the first value it gets for an option, so these can add settings but not override
    // the ones above.
    args.insert(args.end(), options.ssh_options.begin(), options.ssh_options.end());
    args.push_back(options.user + "@127.0.0.1");
    args.insert(args.end(), options.command.begin(), options.command.end());
    if (!options.password.empty()) {
        askpass_dir_ = temporary_folder("pexhost-askpass-");
        const std::string script = askpass_dir_ + "/askpass";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '" << options.password << "'\n";
        chmod(script.c_str(), 0700);
    }
    int messages[2];
    // Close-on-exec drops both pipe ends when ssh starts; the copy dup2 puts on stderr does not
    // inherit the flag and stays open.
    if (pipe2(messages, O_CLOEXEC) != 0) return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.terminal.rows);
    size.ws_col = static_cast<unsigned short>(options.terminal.columns);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        dup2(messages[1], STDERR_FILENO);
        setenv("TERM", options.term.c_str(), 1);
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        if (!askpass_dir_.empty()) {
            setenv("SSH_ASKPASS", (askpass_dir_ + "/askpass").c_str(), 1);
            // Without "force" ssh would ask on the pty, since it has a terminal there, and the
            // script would not be run.
            setenv("SSH_ASKPASS_REQUIRE", "force", 1);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("ssh", argv.data());
        _exit(127);
    }
    // The parent must give up its write end, or the pipe would never report its end and the
    // draining loop in wait_exit would not finish.
    close(messages[1]);
    messages_fd_ = messages[0];
    screen_ = TelnetTestClient::on_stream(master_, options.terminal);
}

SshTestCaller::~SshTestCaller() {
    hang_up();
    screen_.reset();
    if (messages_fd_ >= 0) close(messages_fd_);
    if (!askpass_dir_.empty()) std::system(("rm -rf '" + askpass_dir_ + "'").c_str());
}

// Takes at most one buffer per call and waits no longer than timeout_ms for it. End of file or a
// read error closes the pipe and sets messages_fd_ to -1, which ends the callers' loops.
void SshTestCaller::read_messages(int timeout_ms) {
    if (messages_fd_ < 0) return;
    pollfd p{messages_fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(messages_fd_, buffer, sizeof buffer);
    if (n <= 0) {
        close(messages_fd_);
        messages_fd_ = -1;
        return;
    }
    messages_.append(buffer, static_cast<size_t>(n));
}

const std::string& SshTestCaller::messages() {
    read_messages(0);
    return messages_;
}

bool SshTestCaller::wait_messages(std::string_view text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The search covers everything since the start, so text that came earlier matches at once.
    // Each pass waits 20 ms at most for messages, so the screen gets its turn even with seconds
    // left.
    while (messages_.find(text) == std::string::npos && messages_fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        // The screen is read too, so the client is never stuck on a full pty.
        screen_->settle(1, 1);
        read_messages(static_cast<int>(std::min<long long>(left, 20)));
    }
    return messages_.find(text) != std::string::npos;
}

void SshTestCaller::hang_up() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // Makes a second hang-up do nothing, and a later wait_exit return -1 at once.
    pid_ = -1;
}

int SshTestCaller::wait_exit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            screen_->settle(20, 1000);                     // what it wrote to the terminal before it went
            while (messages_fd_ >= 0) read_messages(100);  // the client's last words
            // An ssh that could not be executed shows up here as 127, from the child's _exit.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (Clock::now() >= deadline) return -1;
        screen_->settle(1, 1);
        read_messages(10);
    }
    return -1;
}

}  // namespace pexhost::testing
