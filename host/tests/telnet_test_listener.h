// A listener for tests, in a process of its own with its log on a pipe: the
// forked form runs run_listener with a fake session, the program form runs
// the pexhost binary. Either way the test learns the port from the log and
// can wait for log lines.
#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nodes/listener.h"

namespace pexhost::testing {

// How long a test gives a caller's screen or the listener's log to show what
// it waits for.
constexpr int wait_ms = 5000;

// A node ends within a second of its caller's hang-up; a sanitizer build
// adds its own exit work (the leak check) on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr int node_end_limit_ms = 3000;
#else
constexpr int node_end_limit_ms = 1000;
#endif

// Waits (bounded) for a condition that another process brings about.
template <class Done>
bool eventually(Done done, int timeout_ms = wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}
// The listener refuses to serve as root without a user to become: tests
// (root in a CI container, or not) serve as "nobody" when they run as root.
inline constexpr char unprivileged_user[] = "nobody";
std::vector<std::string> serving_user_args();  // {"--user", "nobody"} as root, else {}
ListenOptions serving_unprivileged(ListenOptions options);

// Moves this process into a network namespace of its own with its own
// loopback, up; false when the system does not allow it (no root). Only
// for a forked process: taking that loopback down (a link gone dead, with
// nothing refused and nothing arriving) touches no other test.
bool enter_private_loopback();
void set_loopback(bool up);

class ListenerProcess {
public:
    // run_listener(options, run) in a forked process; options.port is
    // taken as given (0 = any free port). before() runs first in that
    // process (to set a resource limit, say).
    ListenerProcess(const ListenOptions& options, SessionRunner run, void (*before)() = nullptr);
    // The program with these arguments (argv[0] is the program's path).
    explicit ListenerProcess(const std::vector<std::string>& argv);
    ~ListenerProcess();
    ListenerProcess(const ListenerProcess&) = delete;
    ListenerProcess& operator=(const ListenerProcess&) = delete;

    pid_t pid() const { return pid_; }
    uint16_t port() const { return port_; }  // 0 when it did not come up
    uint16_t ssh_port();                     // the same for SSH callers
    uint16_t web_port();                     // the same for web callers

    const std::string& log();  // what it has logged so far
    bool wait_log(std::string_view text, int timeout_ms);
    size_t count_log(std::string_view text);
    // The nodes' " end " lines that say anything but "exit 0" (a crash, a
    // kill), each in full.
    std::vector<std::string> unclean_ends();

    // The signal (SIGTERM unless told), then waits; returns the exit status
    // as waitpid gives it.
    int stop(int signal_number = 15);
    // The listener's children that are still alive (nodes).
    std::vector<pid_t> nodes_running() const;
    // Resident memory of the listener process, in KiB.
    long rss_kib() const;
    // File descriptors the listener process holds open.
    int open_fds() const;

private:
    template <typename Child>
    void start(Child child);
    void read_log(int timeout_ms);
    void wait_for_port();
    uint16_t logged_port(std::string_view mark, int timeout_ms);

    pid_t pid_ = -1;
    int log_fd_ = -1;
    uint16_t port_ = 0;
    std::string log_;
};

}  // namespace pexhost::testing
