#include "nodes/listener.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "session/door_group.h"
#include "sysop_log.h"

namespace pexhost {

namespace {

using Clock = HostClock;

// How long nodes get to end after the listener is stopped.
constexpr auto kStopGrace = std::chrono::seconds(2);
// How often a stopping listener looks for the nodes it told to end.
constexpr auto kStopReapInterval = std::chrono::milliseconds(10);
// How often timers are looked at while any is running.
constexpr int kTimerTickMs = 100;
// Out of file descriptors, the log says so at most this often.
constexpr auto kFdShortageLogInterval = std::chrono::seconds(1);
// Open files the listener needs besides one per node and the lingering
// turned-away callers: standard streams, the listening socket, the signal
// pipe, the reserve, and a margin.
constexpr int kListenerOwnFds = 16;
constexpr char kSomaxconnPath[] = "/proc/sys/net/core/somaxconn";

// The longest accept queue the system allows: a burst of callers larger
// than the queue would be answered by SYN cookies the listener never sees,
// and since the server speaks first, those callers would sit on a silent line.
int system_listen_backlog() {
    int backlog = SOMAXCONN;
    if (FILE* file = std::fopen(kSomaxconnPath, "re")) {
        if (std::fscanf(file, "%d", &backlog) != 1 || backlog < SOMAXCONN) backlog = SOMAXCONN;
        std::fclose(file);
    }
    return backlog;
}

int signal_pipe[2] = {-1, -1};

void on_signal(int number) {
    const int saved = errno;
    const auto byte = static_cast<uint8_t>(number);
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

double seconds_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

std::string host_name(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return host;
}

std::string peer_name(const sockaddr_in& address) {
    return host_name(address) + ":" + std::to_string(ntohs(address.sin_port));
}

// One address callers come in on, and how their nodes run.
struct Port {
    const char* protocol;  // "" for telnet, else named in the log
    std::string address;
    uint16_t port;
    NodeRunner run;
    void (*turn_away)(int fd, std::string_view message);  // nullptr: the message is sent as text
    int (*front)(int fd) = nullptr;                       // reads each connection first (web)
    int fd = -1;
    sockaddr_in bound{};
};

struct Caller {
    int fd;
    std::string host;  // IP address
    std::string peer;  // address:port
};

struct Node {
    pid_t pid = 0;  // 0: the node is free
    int fd = -1;    // the listener's copy of the caller's socket, to see the hang-up
    std::string host;
    std::string peer;
    Clock::time_point start;
    bool hung_up = false;  // the disconnect has been logged
    Clock::time_point hung_up_at;
    bool killed = false;
};

// A web connection being read by its front.
struct Front {
    pid_t pid;
    Caller caller;
    size_t port;  // index in ports_
};

struct Closing {
    int fd;
    Clock::time_point deadline;
};

class Listener {
public:
    Listener(const ListenOptions& options, SessionRunner run, HostClock& clock)
        : options_(options), run_(run), clock_(clock), nodes_(static_cast<size_t>(std::max(options.nodes, 1))) {
        if (options.telnet) ports_.push_back({"", options.address, options.port, options.telnet_node, nullptr});
        if (options.ssh) {
            ports_.push_back({"ssh", options.ssh_address, options.ssh_port, options.ssh_node, options.ssh_turn_away});
        }
        if (options.web) {
            ports_.push_back({"web", options.web_address, options.web_port, options.web_node, options.web_turn_away,
                              options.web_front});
        }
    }
    ~Listener();

    int serve();

private:
    bool runners_given();
    bool enough_open_files();
    bool share_door_groups();
    bool bind_address(Port& port);
    bool user_fit() const;  // the account to serve as is one to serve as (refusals logged)
    bool become_user();
    void log_listening(const Port& port);
    void accept_callers(const Port& port);
    void tell_waiting_callers_busy(const Port& port);
    void take_caller(const Caller& caller, const Port& port);
    void start_front(const Caller& caller, const Port& port);
    int calls_from(const std::string& host) const;
    void start_node(const Caller& caller, const Port& port);
    void turn_away(const Caller& caller, std::string_view message, const std::string& why, const Port& port);
    // In a forked child: keeps only the caller's socket, ends with the listener.
    void become_child();
    [[noreturn]] void run_child(int fd, int number, const Port& port);
    void note_hang_up(Node& node);
    void reap();
    void check_timers();
    void stop();

    ListenOptions options_;
    SessionRunner run_;
    HostClock& clock_;
    std::vector<Port> ports_;
    std::vector<Node> nodes_;
    std::vector<Closing> closing_;
    std::vector<Front> fronts_;
    std::vector<pid_t> turning_away_;            // processes telling SSH callers they are turned away
    std::atomic<pid_t>* door_groups_ = nullptr;  // one per node, shared with the nodes
    int reserve_fd_ = -1;                        // given up for a moment to tell callers all is busy when out of files
    bool stopping_ = false;
    Clock::time_point accept_paused_until_{};
    Clock::time_point fd_shortage_logged_{};
};

Listener::~Listener() {
    if (door_groups_) munmap(door_groups_, nodes_.size() * sizeof *door_groups_);
    if (reserve_fd_ >= 0) close(reserve_fd_);
}

// A node costs the listener one open file (its copy of the caller's
// socket). The limit is raised towards the system's hard limit as far as
// the nodes and the lingering turned-away callers need, no further (nodes
// and doors inherit it).
bool Listener::enough_open_files() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
    const rlim_t needed = nodes_.size() + kListenerOwnFds;
    const rlim_t wanted = std::min<rlim_t>(needed + kTurnedAwayCapacity, limit.rlim_max);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur >= needed) return true;
    log_line("cannot serve %zu nodes: they need %llu open files and the limit is %llu (ulimit -n)", nodes_.size(),
             static_cast<unsigned long long>(needed), static_cast<unsigned long long>(limit.rlim_cur));
    return false;
}

bool Listener::share_door_groups() {
    void* shared =
        mmap(nullptr, nodes_.size() * sizeof *door_groups_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        log_line("cannot share memory with the nodes: %s", strerror(errno));
        return false;
    }
    door_groups_ = new (shared) std::atomic<pid_t>[nodes_.size()]();
    // Doors whose node was killed come to the listener, not to init, and
    // are reaped with the nodes.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    return true;
}

bool Listener::bind_address(Port& port) {
    const std::string for_protocol = *port.protocol ? std::string(" for ") + port.protocol : "";
    sockaddr_in& address = port.bound;
    address.sin_family = AF_INET;
    address.sin_port = htons(port.port);
    if (inet_pton(AF_INET, port.address.c_str(), &address.sin_addr) != 1) {
        log_line("cannot listen%s on %s: not an IPv4 address", for_protocol.c_str(), port.address.c_str());
        return false;
    }
    port.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    setsockopt(port.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (port.fd < 0 || bind(port.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(port.fd, system_listen_backlog()) != 0) {
        log_line("cannot listen%s on %s:%u: %s", for_protocol.c_str(), port.address.c_str(), port.port,
                 strerror(errno));
        return false;
    }
    socklen_t size = sizeof address;
    getsockname(port.fd, reinterpret_cast<sockaddr*>(&address), &size);
    return true;
}

// Root binds the port (below 1024 if need be) and then serves as the user
// named: a node or door that a caller subverts has no privilege to use.
bool Listener::user_fit() const {
    const std::string& name = options_.user;
    if (geteuid() != 0) {
        const passwd* account = name.empty() ? nullptr : getpwnam(name.c_str());
        if (name.empty() || (account && account->pw_uid == geteuid())) return true;
        log_line(account ? "--user %s: only root can become another user" : "--user %s: no such user", name.c_str());
        return false;
    }
    if (name.empty()) {
        log_line(
            "will not serve callers as root: add --user NAME (an account without privileges) and "
            "nodes and doors run as NAME once the port is bound");
        return false;
    }
    const passwd* account = getpwnam(name.c_str());
    if (!account || account->pw_uid == 0) {
        log_line(account ? "--user %s: that is root; name an account without privileges" : "--user %s: no such user",
                 name.c_str());
        return false;
    }
    return true;
}

bool Listener::become_user() {
    const std::string& name = options_.user;
    // No process of the board (listener, node, door, whatever a door runs)
    // can gain privileges again, set-user-id programs included.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        log_line("cannot give up new privileges: %s", strerror(errno));
        return false;
    }
    if (geteuid() != 0) return true;
    const passwd* account = getpwnam(name.c_str());
    if (!account) return false;
    if (initgroups(account->pw_name, account->pw_gid) != 0 || setgid(account->pw_gid) != 0 ||
        setuid(account->pw_uid) != 0 || setuid(0) == 0) {
        log_line("cannot become user %s: %s", name.c_str(), strerror(errno));
        return false;
    }
    return true;
}

void Listener::log_listening(const Port& port) {
    const std::string per_address = options_.per_address > 0 ? std::to_string(options_.per_address) + " per address"
                                                             : std::string("no limit per address");
    const std::string call_time = options_.node.call_s > 0
                                      ? "calls up to " + std::to_string(options_.node.call_s / 60) + " min"
                                      : std::string("no call time limit");
    log_line("listening%s%s on %s (%zu nodes%s, %s, %s%s%s)", *port.protocol ? " for " : "", port.protocol,
             peer_name(port.bound).c_str(), nodes_.size(), ports_.size() > 1 ? " shared" : "", per_address.c_str(),
             call_time.c_str(), options_.user.empty() ? "" : ", as user ", options_.user.c_str());
}

void Listener::accept_callers(const Port& port) {
    for (;;) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        const int fd = accept4(port.fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (clock_.now() - fd_shortage_logged_ >= kFdShortageLogInterval) {
                    fd_shortage_logged_ = clock_.now();
                    log_line("cannot take a caller: %s (callers waiting are told all nodes are busy)", strerror(errno));
                }
                tell_waiting_callers_busy(port);
                accept_paused_until_ = clock_.now() + std::chrono::milliseconds(kTimerTickMs);
            }
            return;
        }
        const Caller caller{fd, host_name(address), peer_name(address)};
        if (port.front) {
            start_front(caller, port);
        } else {
            take_caller(caller, port);
        }
    }
}

void Listener::start_front(const Caller& caller, const Port& port) {
    const pid_t pid = fronts_.size() < kFrontCapacity ? fork() : -1;
    if (pid == 0) {
        become_child();
        std::_Exit(port.front(caller.fd));
    }
    if (pid < 0) {
        log_line("web %s closed unread: %zu requests being read already", caller.peer.c_str(), fronts_.size());
        close(caller.fd);
        return;
    }
    fronts_.push_back({pid, caller, static_cast<size_t>(&port - ports_.data())});
}

// Out of open files, the callers waiting to be taken would wait in
// silence; the reserve descriptor makes room for one at a time to hear
// that all nodes are busy.
void Listener::tell_waiting_callers_busy(const Port& port) {
    while (reserve_fd_ >= 0) {
        close(reserve_fd_);
        sockaddr_in address{};
        socklen_t size = sizeof address;
        const int fd = accept4(port.fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t n =
                send(fd, kAllNodesBusyMessage, sizeof kAllNodesBusyMessage - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            shutdown(fd, SHUT_WR);
            close(fd);
        }
        reserve_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
    }
}

int Listener::calls_from(const std::string& host) const {
    int calls = 0;
    for (const Node& node : nodes_) {
        if (node.pid != 0 && !node.hung_up && node.host == host) ++calls;
    }
    return calls;
}

void Listener::take_caller(const Caller& caller, const Port& port) {
    size_t free = 0;
    while (free < nodes_.size() && nodes_[free].pid != 0) ++free;
    if (free == nodes_.size()) {
        turn_away(caller, kAllNodesBusyMessage, "all nodes busy", port);
    } else if (options_.per_address > 0 && calls_from(caller.host) >= options_.per_address) {
        turn_away(caller, per_address_message(options_.per_address),
                  std::to_string(options_.per_address) + (options_.per_address == 1 ? " call" : " calls") + " from " +
                      caller.host + " already",
                  port);
    } else {
        start_node(caller, port);
    }
}

void Listener::start_node(const Caller& caller, const Port& port) {
    size_t slot = 0;
    while (nodes_[slot].pid != 0) ++slot;
    const int number = static_cast<int>(slot) + 1;
    door_groups_[slot].store(0);
    const pid_t pid = fork();
    if (pid < 0) {
        log_line("cannot start node %d for %s: %s", number, caller.peer.c_str(), strerror(errno));
        turn_away(caller, kAllNodesBusyMessage, "no node could start", port);
        return;
    }
    if (pid == 0) run_child(caller.fd, number, port);
    Node& node = nodes_[slot];
    node = Node{};
    node.pid = pid;
    node.fd = caller.fd;
    node.host = caller.host;
    node.peer = caller.peer;
    node.start = clock_.now();
    log_line("node %d connect %s%s%s", number, caller.peer.c_str(), *port.protocol ? " via " : "", port.protocol);
}

void Listener::turn_away(const Caller& caller, std::string_view message, const std::string& why, const Port& port) {
    log_line("busy %s turned away: %s", caller.peer.c_str(), why.c_str());
    if (port.turn_away) {
        // As many at once as callers may linger; past that the caller is just closed.
        const pid_t pid = turning_away_.size() < kTurnedAwayCapacity ? fork() : -1;
        if (pid == 0) {
            become_child();
            port.turn_away(caller.fd, message);
            std::_Exit(0);
        }
        if (pid > 0) turning_away_.push_back(pid);
        close(caller.fd);
        return;
    }
    // The oldest lingering socket goes first, so that no more than the
    // capacity are ever open at once.
    if (closing_.size() == kTurnedAwayCapacity) {
        close(closing_.front().fd);
        closing_.erase(closing_.begin());
    }
    [[maybe_unused]] ssize_t n = send(caller.fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(caller.fd, SHUT_WR);
    closing_.push_back({caller.fd, clock_.now() + std::chrono::milliseconds(kBusyLingerMs)});
}

void Listener::become_child() {
    const pid_t listener = getppid();
    // A node ends with its listener, and it is the listener that stops it.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != listener) std::exit(0);
    signal(SIGCHLD, SIG_DFL);
    signal(SIGINT, SIG_IGN);
    // The child keeps only its own caller's socket.
    for (const Port& port : ports_) close(port.fd);
    if (reserve_fd_ >= 0) close(reserve_fd_);
    close(signal_pipe[0]);
    close(signal_pipe[1]);
    for (const Node& node : nodes_) {
        if (node.fd >= 0) close(node.fd);
    }
    for (const Closing& c : closing_) close(c.fd);
    for (const Front& front : fronts_) close(front.caller.fd);
}

void Listener::run_child(int fd, int number, const Port& port) {
    become_child();
    // The listener ends a door whose node died; a node told to end, or
    // orphaned, ends its door itself.
    share_door_group(&door_groups_[number - 1]);
    end_door_before_dying_of(SIGTERM);
    end_door_before_dying_of(SIGHUP);
    std::exit(port.run(fd, number, options_.node, run_, clock_));
}

void Listener::note_hang_up(Node& node) {
    if (node.hung_up) return;
    node.hung_up = true;
    node.hung_up_at = clock_.now();
    log_line("node %d disconnect %s after %.1f s", static_cast<int>(&node - nodes_.data()) + 1, node.peer.c_str(),
             seconds_between(node.start, node.hung_up_at));
}

void Listener::reap() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        std::erase(turning_away_, pid);
        for (auto front = fronts_.begin(); front != fronts_.end(); ++front) {
            if (front->pid != pid) continue;
            const Front done = *front;
            fronts_.erase(front);
            if (!stopping_ && WIFEXITED(status) && WEXITSTATUS(status) == kFrontGivesCaller) {
                take_caller(done.caller, ports_[done.port]);
            } else {
                close(done.caller.fd);
            }
            break;
        }
        for (Node& node : nodes_) {
            if (node.pid != pid) continue;
            note_hang_up(node);
            const int number = static_cast<int>(&node - nodes_.data()) + 1;
            end_door_in(door_groups_[number - 1]);
            if (WIFSIGNALED(status)) {
                log_line("node %d end %s after %.1f s, killed by signal %d%s", number, node.peer.c_str(),
                         seconds_between(node.start, clock_.now()), WTERMSIG(status), node.killed ? " (hung)" : "");
            } else {
                log_line("node %d end %s after %.1f s, exit %d", number, node.peer.c_str(),
                         seconds_between(node.start, clock_.now()), WEXITSTATUS(status));
            }
            close(node.fd);
            node = Node{};
        }
    }
}

void Listener::check_timers() {
    const auto now = clock_.now();
    for (size_t i = 0; i < closing_.size();) {
        if (now >= closing_[i].deadline) {
            close(closing_[i].fd);
            closing_.erase(closing_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (Node& node : nodes_) {
        if (node.pid != 0 && node.hung_up && !node.killed &&
            now - node.hung_up_at >= std::chrono::milliseconds(kHungNodeGraceMs)) {
            node.killed = true;
            kill(node.pid, SIGKILL);
        }
    }
}

void Listener::stop() {
    for (Port& port : ports_) {
        close(port.fd);
        port.fd = -1;
    }
    for (const Node& node : nodes_) {
        if (node.pid != 0) kill(node.pid, SIGHUP);
    }
    const auto deadline = clock_.now() + kStopGrace;
    auto running = [&] {
        for (const Node& node : nodes_) {
            if (node.pid != 0) return true;
        }
        return false;
    };
    while (running() && clock_.now() < deadline) {
        clock_.wait_until(clock_.now() + kStopReapInterval);
        reap();
    }
    for (Node& node : nodes_) {
        if (node.pid != 0) {
            node.killed = true;
            kill(node.pid, SIGKILL);
            waitpid(node.pid, nullptr, 0);
            end_door_in(door_groups_[&node - nodes_.data()]);
        }
    }
    reap();
    for (const pid_t pid : turning_away_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    turning_away_.clear();
    for (const Front& front : fronts_) {
        kill(front.pid, SIGKILL);
        waitpid(front.pid, nullptr, 0);
        close(front.caller.fd);
    }
    fronts_.clear();
    for (const Closing& c : closing_) close(c.fd);
    closing_.clear();
    log_line("listener stopped");
}

// Each line's runner comes from the front end; one left out is its mistake.
bool Listener::runners_given() {
    for (const Port& port : ports_) {
        if (!port.run) {
            log_line("no node runner for %s callers", *port.protocol ? port.protocol : "telnet");
            return false;
        }
    }
    return true;
}

int Listener::serve() {
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    struct sigaction old_chld {
    }, old_int{}, old_term{}, old_hup{};
    sigaction(SIGCHLD, &action, &old_chld);
    sigaction(SIGINT, &action, &old_int);
    sigaction(SIGTERM, &action, &old_term);
    sigaction(SIGHUP, &action, &old_hup);
    signal(SIGPIPE, SIG_IGN);

    reserve_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    bool bound = !ports_.empty() && runners_given() && enough_open_files() && share_door_groups();
    for (Port& port : ports_) bound = bound && bind_address(port);
    bound = bound && user_fit();
    if (bound && options_.prepare) {
        std::string error;
        bound = options_.prepare(error);
        if (!bound) log_line("%s", error.c_str());
    }
    bound = bound && become_user();
    if (bound && options_.check_as_served) {
        const std::string why = options_.check_as_served();
        bound = why.empty();
        if (!bound) log_line("%s", why.c_str());
    }
    if (bound) {
        for (const Port& port : ports_) log_listening(port);
    }
    std::vector<pollfd> polled;
    std::vector<Node*> polled_nodes;
    while (bound && !stopping_) {
        polled.clear();
        polled_nodes.clear();
        const bool accepting = clock_.now() >= accept_paused_until_;
        polled.push_back({signal_pipe[0], POLLIN, 0});
        for (const Port& port : ports_) polled.push_back({port.fd, static_cast<short>(accepting ? POLLIN : 0), 0});
        const size_t first_node = polled.size();
        bool timers = !closing_.empty() || !accepting;
        for (Node& node : nodes_) {
            if (node.pid == 0) continue;
            if (node.hung_up) {
                timers = true;  // POLLHUP would be reported again and again
                continue;
            }
            polled.push_back({node.fd, POLLRDHUP, 0});
            polled_nodes.push_back(&node);
        }
        const size_t first_closing = polled.size();
        for (const Closing& c : closing_) polled.push_back({c.fd, POLLIN, 0});

        const int ready =
            clock_.poll_until(polled.data(), polled.size(),
                              timers ? clock_.now() + std::chrono::milliseconds(kTimerTickMs) : Clock::kNever);
        if (ready < 0 && errno != EINTR) break;

        if (polled[0].revents & POLLIN) {
            uint8_t signals[64];
            ssize_t n;
            while ((n = ::read(signal_pipe[0], signals, sizeof signals)) > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    // Nothing is reloaded: SIGHUP (the sysop's terminal gone) stops as SIGTERM does.
                    if (signals[i] == SIGINT || signals[i] == SIGTERM || signals[i] == SIGHUP) stopping_ = true;
                }
            }
        }
        reap();
        for (size_t i = 0; i < polled_nodes.size(); ++i) {
            if (polled[first_node + i].revents != 0 && polled_nodes[i]->pid != 0) note_hang_up(*polled_nodes[i]);
        }
        // Turned-away callers: what they send is read and dropped until they go.
        for (size_t i = first_closing; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            uint8_t drain[512];
            if (recv(polled[i].fd, drain, sizeof drain, MSG_DONTWAIT) <= 0) {
                for (Closing& c : closing_) {
                    if (c.fd == polled[i].fd) c.deadline = clock_.now();
                }
            }
        }
        check_timers();
        for (size_t i = 0; i < ports_.size(); ++i) {
            if (polled[1 + i].revents & POLLIN) accept_callers(ports_[i]);
        }
    }
    if (bound) stop();
    for (const Port& port : ports_) {
        if (!bound && port.fd >= 0) close(port.fd);
    }

    sigaction(SIGCHLD, &old_chld, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    close(signal_pipe[0]);
    close(signal_pipe[1]);
    return bound ? 0 : 1;
}

}  // namespace

bool parse_listen_address(std::string_view text, ListenOptions& options) {
    return parse_address_port(text, options.address, options.port);
}

bool parse_address_port(std::string_view text, std::string& address_out, uint16_t& port_out) {
    std::string_view address = kDefaultListenAddress;
    std::string_view port = text;
    if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc{} || end != port.data() + port.size() || port.empty() || value > 65535) return false;
    in_addr check{};
    std::string host(address.empty() || address == "localhost" ? std::string_view(kDefaultListenAddress) : address);
    if (inet_pton(AF_INET, host.c_str(), &check) != 1) return false;
    address_out = host;
    port_out = static_cast<uint16_t>(value);
    return true;
}

std::string per_address_message(int per_address) {
    return "\r\nSorry, " + std::to_string(per_address) + (per_address == 1 ? " call" : " calls") +
           " at once from one address is the most. Please call again later.\r\n";
}

int run_listener(const ListenOptions& options, SessionRunner run, HostClock& clock) {
    Listener listener(options, run, clock);
    return listener.serve();
}

}  // namespace pexhost
