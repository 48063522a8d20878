// The SSH side of the listener: made ready once before listening (the host
// key, the closed board's users), then one node per SSH caller, the same
// nodes as telnet callers get (forked by the listener, one cap for both).
#pragma once

#include <string>
#include <string_view>

#include "nodes/node_settings.h"

namespace pexhost::ssh {

// Loads or makes HOME/ssh/host_ed25519_key and logs its fingerprint; reads
// users_file when one is given (a closed board). False with a one-line
// reason in error.
bool prepare_server(const std::string& home, const std::string& users_file, std::string& error);

// Runs one SSH caller on a connected socket (which it owns): the SSH
// log-on, then the call. Returns the node's exit code.
int run_ssh_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run, HostClock& clock);

// Tells an SSH caller it is turned away (the node cap, its address's
// calls): the key exchange, then the message as an authentication banner
// (OpenSSH's client shows it) and the line closes. Bounded: gives up after
// kBusyLimitS.
inline constexpr int kBusyLimitS = 10;
void turn_away_caller(int socket_fd, std::string_view message);

}  // namespace pexhost::ssh
