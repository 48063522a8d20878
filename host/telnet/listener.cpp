/*
 * Takes callers on its IPv4 ports and forks one process for each, up to a number of nodes that the
 * ports share. One poll loop watches a signal pipe, the listening sockets, the nodes' sockets and
 * the lingering turned-away callers. The signal handler only writes to the pipe, so the tables are
 * changed by the loop alone. A caller gets the lowest free node or is turned away, and a node is
 * free again only when its process has been reaped, which can be some time after the hang-up.
 * SIGINT or SIGTERM ends the loop, and the nodes are stopped before it returns.
 */
#include "listener.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pexhost {

namespace {

using Clock = std::chrono::steady_clock;

// A turned-away caller gets this long to read the busy message before the
// socket is closed; closing earlier, with the caller's negotiation still
// unread, would reset the line and could lose the message.
constexpr auto busy_linger = std::chrono::seconds(2);
// How long nodes get to end after the listener is stopped.
constexpr auto stop_grace = std::chrono::seconds(2);
// How often timers are looked at while any is running.
constexpr int timer_tick_ms = 100;
constexpr int listen_backlog = 64;

// Global because a signal handler is given no object to work on. serve() opens both ends, and a
// forked child closes its copies.
int signal_pipe[2] = {-1, -1};

void on_signal(int number) {
    // The write may change errno while the interrupted code is about to read it, so the old value
    // is put back.
    const int saved = errno;
    const auto byte = static_cast<uint8_t>(number);
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One write per line, so nodes' and the listener's lines never mix.
    std::string text = std::string("pexhost: ") + line + "\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string peer_name(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

// One address callers come in on, and how their nodes run.
struct Port {
    const char* protocol;     // "" for telnet, else named in the log
    std::string address;
    uint16_t port;
    NodeRunner run;
    void (*turn_away)(int fd);  // nullptr: the busy message is sent as text
    int fd = -1;
};

// A slot of the node table; its index plus one is the node's number in the log. The pid is set
// after the fork and goes back to 0 in reap(). Between the two, hung_up marks a node whose caller
// has gone but whose process still runs.
struct Node {
    pid_t pid = 0;            // 0: the node is free
    int fd = -1;              // the listener's copy of the caller's socket, to see the hang-up
    std::string peer;
    Clock::time_point start;
    bool hung_up = false;     // the disconnect has been logged
    Clock::time_point hung_up_at;
    // Set with the SIGKILL, so that check_timers() sends it once and the end line can say the node
    // hung.
    bool killed = false;
};

// A caller turned away with plain text, whose socket the listener still owns. New ones join at the
// back, so the front one is the oldest.
struct Closing {
    int fd;
    Clock::time_point deadline;
};

class Listener {
public:
    // A node count of 0 or less still gives one node. The table is never resized, so pointers into
    // it hold and a node's number can be worked out from its address.
    Listener(const ListenOptions& options, SessionRunner run)
        : options_(options), run_(run), nodes_(static_cast<size_t>(std::max(options.nodes, 1))) {
        if (options.telnet) ports_.push_back({"", options.address, options.port, run_node, nullptr});
        if (options.ssh) {
            ports_.push_back({"ssh", options.ssh_address, options.ssh_port, options.ssh_node, options.ssh_turn_away});
        }
    }

    int serve();

private:
    bool bind_address(Port& port);
    void accept_callers(const Port& port);
    void start_node(int fd, const std::string& peer, const Port& port);
    // Takes over fd: it is closed here or put in closing_ to be closed later.
    void turn_away(int fd, const std::string& peer, const char* why, const Port& port);
    // In a forked child: keeps only the caller's socket, ends with the listener.
    void become_child();
    [[noreturn]] void run_child(int fd, int number, const Port& port);
    void note_hang_up(Node& node);
    void reap();
    void check_timers();
    void stop();

    ListenOptions options_;
    SessionRunner run_;
    std::vector<Port> ports_;
    std::vector<Node> nodes_;
    std::vector<Closing> closing_;
    std::vector<pid_t> turning_away_;   // processes telling SSH callers all nodes are busy
    bool stopping_ = false;
    // Until this time the ports are not polled for callers. It starts at the clock's epoch, so
    // accepting begins at once.
    Clock::time_point accept_paused_until_{};
};

bool Listener::bind_address(Port& port) {
    const std::string for_protocol = *port.protocol ? std::string(" for ") + port.protocol : "";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port.port);
    if (inet_pton(AF_INET, port.address.c_str(), &address.sin_addr) != 1) {
        log_line("cannot listen%s on %s: not an IPv4 address", for_protocol.c_str(), port.address.c_str());
        return false;
    }
    // Non-blocking, so that the loop in accept_callers() ends when no caller is waiting instead of
    // stopping the whole listener.
    port.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    // Lets a restarted listener bind while connections of the earlier run are still in TIME_WAIT.
    setsockopt(port.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (port.fd < 0 || bind(port.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(port.fd, listen_backlog) != 0) {
        log_line("cannot listen%s on %s:%u: %s", for_protocol.c_str(), port.address.c_str(), port.port,
                 strerror(errno));
        return false;
    }
    // Port 0 lets the system choose one, so the address is read back and the log shows the real
    // port.
    socklen_t size = sizeof address;
    getsockname(port.fd, reinterpret_cast<sockaddr*>(&address), &size);
    log_line("listening%s on %s (%zu nodes%s)", for_protocol.c_str(), peer_name(address).c_str(), nodes_.size(),
             ports_.size() > 1 ? ", shared" : "");
    return true;
}

void Listener::accept_callers(const Port& port) {
    for (;;) {
        // The caller about to be taken will be turned away: the oldest
        // lingering one goes first, so open files never pass the cap.
        const bool all_busy = std::all_of(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.pid != 0; });
        if (all_busy && closing_.size() == turned_away_capacity) {
            close(closing_.front().fd);
            closing_.erase(closing_.begin());
        }
        sockaddr_in address{};
        socklen_t size = sizeof address;
        // On Linux the new socket does not inherit the port's non-blocking mode, so the listener's
        // own send() and recv() on it pass MSG_DONTWAIT.
        const int fd = accept4(port.fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
        if (fd < 0) {
            // The port stays readable while the caller waits in the queue, and poll() would return
            // at once again and again. Accepting therefore rests for one tick of 100 ms. Other
            // errors, an empty queue among them, just end the loop.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                log_line("cannot take a caller: %s", strerror(errno));
                accept_paused_until_ = Clock::now() + std::chrono::milliseconds(timer_tick_ms);
            }
            return;
        }
        start_node(fd, peer_name(address), port);
    }
}

void Listener::start_node(int fd, const std::string& peer, const Port& port) {
    // The lowest free slot is taken: with nodes 1 and 3 busy, the next caller gets node 2.
    size_t slot = 0;
    while (slot < nodes_.size() && nodes_[slot].pid != 0) ++slot;
    if (slot == nodes_.size()) {
        turn_away(fd, peer, "all nodes busy", port);
        return;
    }
    const int number = static_cast<int>(slot) + 1;
    const pid_t pid = fork();
    if (pid < 0) {
        log_line("cannot start node %d for %s: %s", number, peer.c_str(), strerror(errno));
        turn_away(fd, peer, "no node could start", port);
        return;
    }
    // run_child() does not return, so only the listener goes on from here.
    if (pid == 0) run_child(fd, number, port);
    Node& node = nodes_[slot];
    node = Node{};
    node.pid = pid;
    node.fd = fd;
    node.peer = peer;
    node.start = Clock::now();
    log_line("node %d connect %s%s%s", number, peer.c_str(), *port.protocol ? " via " : "", port.protocol);
}

void Listener::turn_away(int fd, const std::string& peer, const char* why, const Port& port) {
    log_line("busy %s turned away: %s", peer.c_str(), why);
    if (port.turn_away) {
        // As many at once as callers may linger; past that the caller is just closed.
        const pid_t pid = turning_away_.size() < turned_away_capacity ? fork() : -1;
        if (pid == 0) {
            become_child();
            port.turn_away(fd);
            // Ends without flushing stdio or running exit handlers, which the child has copied
            // from the listener.
            std::_Exit(0);
        }
        if (pid > 0) turning_away_.push_back(pid);
        // The child has its own copy of the socket, so this does not end the connection while it
        // is still talking.
        close(fd);
        return;
    }
    [[maybe_unused]] ssize_t n =
        send(fd, all_nodes_busy_message, sizeof all_nodes_busy_message - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    // Closes the sending side only: the caller sees the end of the message, while the loop can go
    // on reading what it sends.
    shutdown(fd, SHUT_WR);
    // accept_callers() makes room only when all nodes are busy. A caller whose fork failed also
    // comes here, with other nodes perhaps free, so the cap is kept here too.
    if (closing_.size() == turned_away_capacity) {
        close(closing_.front().fd);
        closing_.erase(closing_.begin());
    }
    closing_.push_back({fd, Clock::now() + busy_linger});
}

void Listener::become_child() {
    const pid_t listener = getppid();
    // A node ends with its listener, and it is the listener that stops it.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    // If the listener ended before prctl() took effect, its death signal will not come. The
    // changed parent shows this, and the child ends by itself.
    if (getppid() != listener) std::exit(0);
    // The listener's handler must go before the pipe is closed below, as it writes there. SIGINT
    // is ignored because Ctrl-C reaches the whole process group at a terminal, and the listener
    // then ends its nodes with SIGHUP.
    signal(SIGCHLD, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_IGN);
    // The node keeps only its own caller's socket.
    for (const Port& p : ports_) close(p.fd);
    close(signal_pipe[0]);
    close(signal_pipe[1]);
    // A copy left open here would keep another caller's connection up after that caller's node and
    // the listener had closed theirs.
    for (const Node& node : nodes_) {
        if (node.fd >= 0) close(node.fd);
    }
    for (const Closing& c : closing_) close(c.fd);
}

void Listener::run_child(int fd, int number, const Port& port) {
    become_child();
    std::exit(port.run(fd, number, options_.node, run_));
}

void Listener::note_hang_up(Node& node) {
    // Both the poll loop and reap() come here. The first call logs and sets the time that the
    // grace period is counted from; later ones change nothing.
    if (node.hung_up) return;
    node.hung_up = true;
    node.hung_up_at = Clock::now();
    log_line("node %d disconnect %s after %.1f s", static_cast<int>(&node - nodes_.data()) + 1,
             node.peer.c_str(), seconds_since(node.start));
}

void Listener::reap() {
    int status = 0;
    pid_t pid;
    // Signals of one kind merge while pending, so one SIGCHLD can stand for several ended
    // children; all of them are collected.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        std::erase(turning_away_, pid);
        for (Node& node : nodes_) {
            if (node.pid != pid) continue;
            // A node may end while its caller is still connected; the disconnect line is then
            // logged here, before the end line.
            note_hang_up(node);
            const int number = static_cast<int>(&node - nodes_.data()) + 1;
            if (WIFSIGNALED(status)) {
                log_line("node %d end %s after %.1f s, killed by signal %d%s", number, node.peer.c_str(),
                         seconds_since(node.start), WTERMSIG(status), node.killed ? " (hung)" : "");
            } else {
                log_line("node %d end %s after %.1f s, exit %d", number, node.peer.c_str(),
                         seconds_since(node.start), WEXITSTATUS(status));
            }
            // The listener's copy holds the connection open until now. Clearing the slot
            // afterwards makes the node free for the next caller.
            close(node.fd);
            node = Node{};
        }
    }
}

void Listener::check_timers() {
    const auto now = Clock::now();
    for (size_t i = 0; i < closing_.size();) {
        if (now >= closing_[i].deadline) {
            close(closing_[i].fd);
            closing_.erase(closing_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (Node& node : nodes_) {
        // Only a node whose caller has gone is killed; one with its caller still there has no time
        // limit here. The slot stays taken until reap() collects the process.
        if (node.pid != 0 && node.hung_up && !node.killed &&
            now - node.hung_up_at >= std::chrono::milliseconds(hung_node_grace_ms)) {
            node.killed = true;
            kill(node.pid, SIGKILL);
        }
    }
}

// The ports close first so that no new caller comes in. Nodes get SIGHUP and up to two seconds,
// looked at every 10 ms, and those still running are then killed.
void Listener::stop() {
    for (Port& port : ports_) {
        close(port.fd);
        port.fd = -1;
    }
    for (const Node& node : nodes_) {
        if (node.pid != 0) kill(node.pid, SIGHUP);
    }
    const auto deadline = Clock::now() + stop_grace;
    auto running = [&] {
        for (const Node& node : nodes_) {
            if (node.pid != 0) return true;
        }
        return false;
    };
    while (running() && Clock::now() < deadline) {
        usleep(10'000);
        reap();
    }
    for (Node& node : nodes_) {
        if (node.pid != 0) {
            node.killed = true;
            kill(node.pid, SIGKILL);
            waitpid(node.pid, nullptr, 0);
        }
    }
    reap();
    // These get no grace of their own. A pid stays in the list until it is reaped, so it cannot
    // have passed to another process.
    for (const pid_t pid : turning_away_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    turning_away_.clear();
    for (const Closing& c : closing_) close(c.fd);
    closing_.clear();
    log_line("listener stopped");
}

int Listener::serve() {
    // Opened before the handlers are set, as they write to it. Being non-blocking, it cannot hold
    // up a handler, and the reading loop below ends when it is empty.
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction action{};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    struct sigaction old_chld{}, old_int{}, old_term{};
    sigaction(SIGCHLD, &action, &old_chld);
    sigaction(SIGINT, &action, &old_int);
    sigaction(SIGTERM, &action, &old_term);
    // Writing to a caller that has gone then fails with an error instead of ending the process.
    // Forked children inherit this.
    signal(SIGPIPE, SIG_IGN);

    bool bound = !ports_.empty();
    // After the first port that fails, the others are not tried.
    for (Port& port : ports_) bound = bound && bind_address(port);
    std::vector<pollfd> polled;
    std::vector<Node*> polled_nodes;
    while (bound && !stopping_) {
        polled.clear();
        polled_nodes.clear();
        const bool accepting = Clock::now() >= accept_paused_until_;
        // The order is fixed: the pipe at 0, the ports from 1, then the nodes from first_node and
        // the lingering callers from first_closing. The code after poll() finds its entries by
        // these positions.
        polled.push_back({signal_pipe[0], POLLIN, 0});
        // While accepting rests, a port stays in the list with no events asked for, so that the
        // positions still match ports_.
        for (const Port& port : ports_) polled.push_back({port.fd, static_cast<short>(accepting ? POLLIN : 0), 0});
        const size_t first_node = polled.size();
        bool timers = !closing_.empty() || !accepting;
        for (Node& node : nodes_) {
            if (node.pid == 0) continue;
            if (node.hung_up) {
                timers = true;  // POLLHUP would be reported again and again
                continue;
            }
            // Asks only for the caller's hang-up. What the caller types is for the node to read,
            // and POLLIN would wake the listener for it.
            polled.push_back({node.fd, POLLRDHUP, 0});
            polled_nodes.push_back(&node);
        }
        const size_t first_closing = polled.size();
        for (const Closing& c : closing_) polled.push_back({c.fd, POLLIN, 0});

        // Without timers it sleeps until something happens. A signal that comes just before poll()
        // is not missed, since its byte is already in the pipe.
        const int ready = poll(polled.data(), polled.size(), timers ? timer_tick_ms : -1);
        // After EINTR every revents is still 0 from the setup above, so the pass goes on and
        // merely reaps and looks at the timers.
        if (ready < 0 && errno != EINTR) break;

        if (polled[0].revents & POLLIN) {
            uint8_t signals[64];
            ssize_t n;
            while ((n = ::read(signal_pipe[0], signals, sizeof signals)) > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (signals[i] == SIGINT || signals[i] == SIGTERM) stopping_ = true;
                }
            }
        }
        reap();
        for (size_t i = 0; i < polled_nodes.size(); ++i) {
            // reap() has just run and may have freed the slot, so the pid is looked at again.
            if (polled[first_node + i].revents != 0 && polled_nodes[i]->pid != 0) note_hang_up(*polled_nodes[i]);
        }
        // Turned-away callers: what they send is read and dropped until they go.
        for (size_t i = first_closing; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            uint8_t drain[512];
            if (recv(polled[i].fd, drain, sizeof drain, MSG_DONTWAIT) <= 0) {
                for (Closing& c : closing_) {
                    // The caller has gone or its socket failed; a deadline of now lets
                    // check_timers() close it in this same pass.
                    if (c.fd == polled[i].fd) c.deadline = Clock::now();
                }
            }
        }
        check_timers();
        // New callers come last. Accepting can close a lingering socket and get the same
        // descriptor number back for a new caller, which the poll results above would then be
        // wrongly matched to.
        for (size_t i = 0; i < ports_.size(); ++i) {
            if (polled[1 + i].revents & POLLIN) accept_callers(ports_[i]);
        }
    }
    if (bound) stop();
    // When a port failed, stop() has not run, so whatever sockets were opened are closed here.
    for (const Port& port : ports_) {
        if (!bound && port.fd >= 0) close(port.fd);
    }

    sigaction(SIGCHLD, &old_chld, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    close(signal_pipe[0]);
    close(signal_pipe[1]);
    return bound ? 0 : 1;
}

}  // namespace

bool parse_listen_address(std::string_view text, ListenOptions& options) {
    return parse_address_port(text, options.address, options.port);
}

bool parse_address_port(std::string_view text, std::string& address_out, uint16_t& port_out) {
    std::string_view address = default_listen_address;
    std::string_view port = text;
    // "2323" alone keeps the default address, and ":2323" leaves an empty one that becomes the
    // default below.
    if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole text must be a number: "23x" stops early and is refused, and "70000" is past the
    // last port. 0 passes.
    if (error != std::errc{} || end != port.data() + port.size() || port.empty() || value > 65535) return false;
    in_addr check{};
    std::string host(address.empty() || address == "localhost" ? std::string_view(default_listen_address)
                                                                : address);
    if (inet_pton(AF_INET, host.c_str(), &check) != 1) return false;
    // Written only after every check, so a refused text leaves the caller's values as they were.
    address_out = host;
    port_out = static_cast<uint16_t>(value);
    return true;
}

// Blocks for the listener's whole life. Returns 1 when the signal pipe or a port could not be set
// up, or no port was asked for, else 0.
int run_listener(const ListenOptions& options, SessionRunner run) {
    Listener listener(options, run);
    return listener.serve();
}

}  // namespace pexhost
