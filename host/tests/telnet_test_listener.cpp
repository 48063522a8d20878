/*
 * Runs a listener as a child process and learns about it from outside: its stderr comes through a
 * pipe into log_, where ports and node ends are searched for as text, while /proc gives its
 * children, descriptors and memory. Starting one waits until the log says it is listening or the
 * start timeout passes. The log grows only when a method here reads it, and stop() ends the
 * process first and then collects the rest.
 */
#include "telnet_test_listener.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "telnet/telnet_node.h"

namespace pexhost::testing {

namespace {
using Clock = std::chrono::steady_clock;
constexpr int start_timeout_ms = 10'000;
}  // namespace

// Forks; the child sends its stderr (the listener's log) into a pipe and runs
// child(), which does not return. The parent keeps the pipe's reading end.
template <typename Child>
void ListenerProcess::start(Child child) {
    int fds[2];
    // Close-on-exec: a listener started at the same time by another thread
    // does not keep this one's log open (dup2 makes the child's stderr of it).
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        child();
    }
    // While the parent held a writing end of its own, reading would never come to the end of the
    // log.
    close(fds[1]);
    log_fd_ = fds[0];
    wait_for_port();
}

std::vector<std::string> serving_user_args() {
    if (geteuid() != 0) return {};
    return {"--user", unprivileged_user};
}

ListenOptions serving_unprivileged(ListenOptions options) {
    if (geteuid() == 0) options.user = unprivileged_user;
    return options;
}

void set_loopback(bool up) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        ioctl(fd, SIOCSIFFLAGS, &request);
    }
    close(fd);
}

// Only the calling thread and what it forks later get the new network. Its loopback starts down,
// so nothing could connect over it before it is raised. False means the system refused, as it does
// without the privilege.
bool enter_private_loopback() {
    if (unshare(CLONE_NEWNET) != 0) return false;
    set_loopback(true);
    return true;
}

ListenerProcess::ListenerProcess(const ListenOptions& options, SessionRunner run, void (*before)()) {
    start([&] {
        // Runs in the child, so what it changes in its own process does not touch the test.
        if (before) before();
        ListenOptions telnet = options;
        if (!telnet.telnet_node) telnet.telnet_node = run_node;
        std::exit(run_listener(telnet, run));
    });
}

ListenerProcess::ListenerProcess(const std::vector<std::string>& argv) {
    start([&] {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and the unwritten stdio buffers that the fork copied from
        // the test process.
        _exit(127);
    });
}

ListenerProcess::~ListenerProcess() {
    stop();
    if (log_fd_ >= 0) close(log_fd_);
}

void ListenerProcess::read_log(int timeout_ms) {
    if (log_fd_ < 0) return;
    pollfd p{log_fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(log_fd_, buffer, sizeof buffer);
    if (n > 0) {
        log_.append(buffer, static_cast<size_t>(n));
    } else {
        // End of file or an error: -1 tells the waiting loops that no more log will come.
        close(log_fd_);
        log_fd_ = -1;
    }
}

void ListenerProcess::wait_for_port() {
    // Telnet's line comes first when there is one; an SSH-only listener has none.
    if (!wait_log("listening ", start_timeout_ms)) return;
    // The wait above has already read the line, so a timeout of 0 is enough; without a telnet line
    // the port is 0.
    port_ = logged_port("listening on ", 0);
}

uint16_t ListenerProcess::logged_port(std::string_view mark, int timeout_ms) {
    if (!wait_log(mark, timeout_ms)) return 0;
    const size_t at = log_.find(mark);
    const size_t colon = log_.find(':', at + mark.size());
    // In "listening on HOST:2323" the first colon after the mark leads to 2323, and atoi stops at
    // the first character that is no digit.
    return static_cast<uint16_t>(std::atoi(log_.c_str() + colon + 1));
}

uint16_t ListenerProcess::ssh_port() { return logged_port("listening for ssh on ", start_timeout_ms); }
uint16_t ListenerProcess::web_port() { return logged_port("listening for web on ", start_timeout_ms); }

const std::string& ListenerProcess::log() {
    read_log(0);
    return log_;
}

bool ListenerProcess::wait_log(std::string_view text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (log_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A closed log cannot grow, so the wait ends early, for example when the listener died at
        // start.
        if (left <= 0 || log_fd_ < 0) return log_.find(text) != std::string::npos;
        read_log(static_cast<int>(left));
    }
    return true;
}

size_t ListenerProcess::count_log(std::string_view text) {
    read_log(0);
    size_t count = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++count;
    return count;
}

std::vector<std::string> ListenerProcess::unclean_ends() {
    read_log(0);
    std::vector<std::string> found;
    for (size_t at = log_.find(" end "); at != std::string::npos; at = log_.find(" end ", at + 1)) {
        const size_t from = log_.rfind('\n', at) + 1;  // npos + 1 is 0
        const std::string line = log_.substr(from, log_.find('\n', at) - from);
        const std::string_view node = "pexhost: node ";
        // In "pexhost: node 12 end ..." the prefix is 14 characters and " end " begins at 16, just
        // where the digits stop, so the line counts. A line that merely contains " end " elsewhere
        // fails this test.
        const bool end_line = line.starts_with(node) && at - from > node.size() &&
                              line.find_first_not_of("0123456789", node.size()) == at - from;
        if (end_line && !line.ends_with(", exit 0")) found.push_back(line);
    }
    return found;
}

// Gives the status as waitpid() reports it, to be read with WIFEXITED and the like, or -1 when
// nothing is running, so a second call does no harm.
int ListenerProcess::stop(int signal_number) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal_number);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // The rest of the log, to its end (nodes hold the pipe too).
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (log_fd_ >= 0 && Clock::now() < deadline) read_log(100);
    return status;
}

std::vector<pid_t> ListenerProcess::nodes_running() const {
    std::vector<pid_t> children;
    if (pid_ <= 0) return children;
    // The kernel lists here the direct children of the main thread, not their own children.
    std::ifstream file("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    pid_t child;
    while (file >> child) children.push_back(child);
    return children;
}

int ListenerProcess::open_fds() const {
    const std::string path = "/proc/" + std::to_string(pid_) + "/fd";
    DIR* dir = opendir(path.c_str());
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        // Leaves out the entries for the directory itself and its parent. The descriptor opened
        // here belongs to the test process and is not counted.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

long ListenerProcess::rss_kib() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        // "VmRSS:" is 6 characters long; atol skips the blanks after it and stops before the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace pexhost::testing
