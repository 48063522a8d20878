// The listener: accepts callers on the telnet, SSH and web addresses, gives each
// a node of its own (a forked process running the line's node runner) up to
// one cap for both, turns away the one over the cap, and keeps the sysop's log on stderr: one line per
// connect, disconnect and node end, never what a caller typed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "nodes/node_settings.h"

namespace pexhost {

inline constexpr char kDefaultListenAddress[] = "127.0.0.1";
inline constexpr int kDefaultNodeCount = 4;
inline constexpr int kDefaultCallsPerAddress = 2;

struct ListenOptions {
    bool telnet = true;                           // false: SSH callers only
    std::string address = kDefaultListenAddress;  // IPv4; another address is the sysop's choice
    uint16_t port = 0;                            // 0: the system picks one (logged)
    int nodes = kDefaultNodeCount;                // callers at once, telnet and SSH together
    int per_address = kDefaultCallsPerAddress;    // callers at once from one IP address; 0 = no limit
    std::string user;                             // started as root: nodes and doors run as this user
    NodeSettings node;
    // Each line's node runner, passed in by the front end (telnet's
    // run_node, SSH's run_ssh_node), so the listener needs no protocol.
    NodeRunner telnet_node = nullptr;
    // SSH callers on an address of their own, into the same nodes.
    bool ssh = false;
    std::string ssh_address = kDefaultListenAddress;
    uint16_t ssh_port = 0;
    NodeRunner ssh_node = nullptr;
    // Tells an SSH caller it is turned away (all nodes busy, too many calls
    // from its address), in a short-lived process of its own: the SSH
    // handshake comes first.
    void (*ssh_turn_away)(int socket_fd, std::string_view message) = nullptr;
    // Web callers on an address of their own, into the same nodes. Each
    // connection goes to web_front first, in a short-lived process of its
    // own (a page fetch takes no node); one it answers
    // kFrontGivesCaller is taken as a caller.
    bool web = false;
    std::string web_address = kDefaultListenAddress;
    uint16_t web_port = 0;
    NodeRunner web_node = nullptr;
    void (*web_turn_away)(int socket_fd, std::string_view message) = nullptr;
    int (*web_front)(int socket_fd) = nullptr;
    // Run once the ports are bound and the account to serve as is known to
    // be a fit one, still as the account that started pexhost (the SSH
    // host key, which the serving account must not be able to change).
    // False with a one-line reason in error: pexhost exits 1.
    std::function<bool(std::string& error)> prepare;
    // Run as the serving account, before listening: what every caller
    // needs ("" = all there), so a fault is found at the start, not by
    // every caller at log-on.
    std::function<std::string()> check_as_served;
};

// Told to the caller over the cap, then the line is hung up.
inline constexpr char kAllNodesBusyMessage[] = "\r\nSorry, all nodes busy. Please call again later.\r\n";
// Told to a caller whose address already has per_address calls.
std::string per_address_message(int per_address);

// Turned-away callers whose sockets linger at once (so the busy message is
// not lost to a reset); past this the oldest is closed at once.
inline constexpr size_t kTurnedAwayCapacity = 64;

// A turned-away caller gets this long to read the busy message before the
// line is closed; closing earlier, with the caller's negotiation (telnet) or
// key exchange (SSH) still unread, would reset the line and could lose the
// message.
inline constexpr int kBusyLingerMs = 2000;

// A web front's exit code for a connection that is a caller for a node.
inline constexpr int kFrontGivesCaller = 42;
// Web connections read by fronts at once; past this one is closed unread.
inline constexpr size_t kFrontCapacity = 64;

// A node still running this long after its caller hung up is killed; a node
// ends by itself well inside a second.
inline constexpr int kHungNodeGraceMs = 3000;

// Reads "ADDR:PORT" or "PORT" (address 127.0.0.1) into address and port.
// Returns false when it is neither.
bool parse_address_port(std::string_view text, std::string& address, uint16_t& port);
// The same into the telnet address of options.
bool parse_listen_address(std::string_view text, ListenOptions& options);

// Serves callers until SIGINT, SIGTERM or SIGHUP, then hangs up every node
// and returns 0. Returns 1 when it cannot serve: an address cannot be
// bound, --nodes exceeds what the open-file limit allows, or it runs as
// root without a user to become (and becomes it once bound). Logs
// "listening on ADDR:PORT (...)" (telnet) and "listening for ssh on
// ADDR:PORT (...)" and "listening for web on ADDR:PORT (...)" once bound. Its timers, and the nodes it starts, run on
// clock.
int run_listener(const ListenOptions& options, SessionRunner run, HostClock& clock = real_clock());

}  // namespace pexhost
